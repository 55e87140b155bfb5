/* A stand-in for the Windows SDK's windows.h in the header checks: the package
 * tests' stand-in for what GL/gl.h and the headers need, and what the SDK's
 * windows.h pulls in besides unless WIN32_LEAN_AND_MEAN is defined, among it
 * mmsystem.h and winsock.h. */
#ifndef _WINDOWS_
#define _WINDOWS_

#include "windows_base.h"

#ifndef WIN32_LEAN_AND_MEAN
#  include <mmsystem.h>
#  include <winsock.h>
#endif

#endif
