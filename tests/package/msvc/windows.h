/* A stand-in for the Windows SDK's windows.h, for the MSVC-mode consumer: what
 * GL/gl.h, GL/wglext.h, brisel.h, brisel46.h and consumer.c need of it.
 * mingw-w64's own windows.h does not compile in clang's MSVC mode, and this
 * machine has no SDK. */
#ifndef BRISEL_STANDIN_WINDOWS_H
#define BRISEL_STANDIN_WINDOWS_H

#include <stddef.h>

/* Declares by hand the part of the Win32 interface that takes a program from a window class to a
   current OpenGL context. The calls build on one another: RegisterClassA, CreateWindowExA, GetDC,
   ChoosePixelFormat, SetPixelFormat, wglCreateContext, wglMakeCurrent, then wglGetProcAddress. The
   system DLLs fix the binary side, so type widths, field order and calling conventions must match
   theirs exactly. */
#define WINAPI __stdcall
#define CALLBACK __stdcall
#define APIENTRY WINAPI /* as the SDK spells it */
#define WINGDIAPI __declspec(dllimport)
#define WINAPI_IMPORT __declspec(dllimport)

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
/* long stays 32 bits on 64-bit Windows too, so DWORD and LONG keep one size on both targets. */
typedef unsigned long DWORD;
typedef unsigned int UINT;
typedef long LONG;
typedef void *HANDLE;
/* Pointers to distinct incomplete structs, so the compiler rejects an HDC passed as an HWND; a
   plain void pointer would let it through. */
typedef struct HWND__ *HWND;
typedef struct HDC__ *HDC;
typedef struct HGLRC__ *HGLRC;
typedef struct HINSTANCE__ *HINSTANCE;
typedef HINSTANCE HMODULE;
typedef void *HICON, *HCURSOR, *HBRUSH, *HMENU;
/* As wide as a pointer, 4 or 8 bytes by target; a long would cut a 64-bit pointer in half. */
typedef ptrdiff_t LONG_PTR;
typedef size_t UINT_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
/* GL/wglext.h's types besides. */
#define VOID void
typedef char CHAR;
typedef unsigned short USHORT;
typedef int INT;
typedef signed int INT32;
typedef signed __int64 INT64;
typedef float FLOAT;
typedef void *LPVOID;
typedef const CHAR *LPCSTR;
typedef DWORD COLORREF;
/* DECLARE_HANDLE(HENHMETAFILE) makes struct HENHMETAFILE__ and the pointer type HENHMETAFILE; the
   semicolon comes from the line that uses it. */
#define DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__ *name
DECLARE_HANDLE(HENHMETAFILE);
typedef struct tagRECT {
    LONG left, top, right, bottom;
} RECT;
typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
/* Carries no real signature: cast the pointer to the function's own type before calling it. */
typedef LONG_PTR(WINAPI *PROC)(void);

typedef struct {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char *lpszMenuName;
    const char *lpszClassName;
} WNDCLASSA;

/* Takes 40 bytes without padding: 4 for the two WORDs, 4 for dwFlags, 20 single bytes, then 12 for
   the masks, which start at offset 28. */
typedef struct {
    WORD nSize, nVersion;
    DWORD dwFlags;
    BYTE iPixelType, cColorBits, cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
    BYTE cAlphaBits, cAlphaShift, cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
    BYTE cDepthBits, cStencilBits, cAuxBuffers, iLayerType, bReserved;
    DWORD dwLayerMask, dwVisibleMask, dwDamageMask;
} PIXELFORMATDESCRIPTOR;

#define CS_OWNDC 0x0020
#define WS_POPUP 0x80000000L
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0
/* Wraps to 0xFFFFFFF5 as a DWORD. */
#define STD_OUTPUT_HANDLE ((DWORD)-11)

#ifdef __cplusplus
extern "C" {
#endif
/* kernel32 */
WINAPI_IMPORT HMODULE WINAPI GetModuleHandleA(const char *name);
WINAPI_IMPORT HANDLE WINAPI GetStdHandle(DWORD which);
WINAPI_IMPORT BOOL WINAPI WriteFile(HANDLE file, const void *data, DWORD size, DWORD *written, void *overlapped);
WINAPI_IMPORT void WINAPI ExitProcess(UINT code);
/* user32 */
WINAPI_IMPORT WORD WINAPI RegisterClassA(const WNDCLASSA *window_class);
WINAPI_IMPORT HWND WINAPI CreateWindowExA(DWORD ex_style, const char *class_name, const char *title, DWORD style,
                                          int x, int y, int width, int height, HWND parent, HMENU menu,
                                          HINSTANCE instance, void *param);
WINAPI_IMPORT LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
WINAPI_IMPORT HDC WINAPI GetDC(HWND window);
/* gdi32 */
WINAPI_IMPORT int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR *format);
WINAPI_IMPORT BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR *descriptor);
WINAPI_IMPORT int WINAPI DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR *descriptor);
/* opengl32 */
WINAPI_IMPORT HGLRC WINAPI wglCreateContext(HDC dc);
WINAPI_IMPORT BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context);
/* Needs a current context, and gives null for the OpenGL 1.1 functions that opengl32.dll exports
   itself. */
WINAPI_IMPORT PROC WINAPI wglGetProcAddress(const char *name);
#ifdef __cplusplus
}
#endif

#endif
