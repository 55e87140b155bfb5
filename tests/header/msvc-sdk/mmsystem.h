/* A stand-in for the Windows SDK's mmsystem.h: one function of it. */
#ifndef _INC_MMSYSTEM
#define _INC_MMSYSTEM

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif
WINAPI_IMPORT DWORD WINAPI timeGetTime(void);
#ifdef __cplusplus
}
#endif

#endif
