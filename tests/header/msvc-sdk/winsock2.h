/* A stand-in for the Windows SDK's winsock2.h: it defines winsock.h's guard,
 * which keeps winsock.h out after it, and fails after winsock.h, as the SDK's
 * does, on a type both define. */
#ifndef _WINSOCK2API_
#define _WINSOCK2API_
#define _WINSOCKAPI_

#include <windows.h>

typedef struct fd_set {
    UINT fd_count;
    UINT_PTR fd_array[64];
} fd_set;
typedef HANDLE WSAEVENT;

#ifdef __cplusplus
extern "C" {
#endif
WINAPI_IMPORT WSAEVENT WINAPI WSACreateEvent(void);
#ifdef __cplusplus
}
#endif

#endif
