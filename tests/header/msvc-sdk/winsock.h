/* A stand-in for the Windows SDK's winsock.h: its guard, which winsock2.h
 * defines too, and a type winsock2.h defines again, so that winsock2.h after
 * it fails as the SDK's does. */
#ifndef _WINSOCKAPI_
#define _WINSOCKAPI_

#include <windows.h>

typedef UINT_PTR SOCKET;
typedef struct fd_set {
    UINT fd_count;
    SOCKET fd_array[64];
} fd_set;

#endif
