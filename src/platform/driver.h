#pragma once
// The driver interface: the one place that names the OpenGL runtime's and
// WGL's operations. On Windows they come from opengl32.dll; the host build
// links a substitute driver that defines the same C functions.

#include <cstdint>

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
// The host build has no windows.h: the Windows types that the driver
// interface and the complete table's WGL functions name, at their Windows sizes.
struct HDC__;
typedef HDC__* HDC;
typedef std::intptr_t (*PROC)();
#  define WINAPI
#  define BRISEL_HOST_HANDLE(name) \
    struct name##__;                \
    typedef name##__* name
BRISEL_HOST_HANDLE(HGLRC);
BRISEL_HOST_HANDLE(HENHMETAFILE);
BRISEL_HOST_HANDLE(HPBUFFERARB);
BRISEL_HOST_HANDLE(HPBUFFEREXT);
BRISEL_HOST_HANDLE(HGPUNV);
BRISEL_HOST_HANDLE(HPVIDEODEV);
BRISEL_HOST_HANDLE(HVIDEOINPUTDEVICENV);
BRISEL_HOST_HANDLE(HVIDEOOUTPUTDEVICENV);
#  undef BRISEL_HOST_HANDLE
typedef void* HANDLE;
typedef void* LPVOID;
typedef const char* LPCSTR;
typedef void VOID;
typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
typedef std::int32_t INT32;
typedef std::int64_t INT64;
typedef std::uint32_t DWORD;
typedef std::uint32_t COLORREF;
typedef unsigned short USHORT;
typedef float FLOAT;
typedef struct _GPU_DEVICE* PGPU_DEVICE;
extern "C" PROC wglGetProcAddress(const char* name);
extern "C" HDC wglGetCurrentDC();
extern "C" HGLRC wglGetCurrentContext();
#endif

#include <GL/gl.h>

// A driver function of any prototype, as stored before it is called.
using DriverProc = void (*)();
using ExtensionsStringFn = const char*(WINAPI*)(HDC);
// wglGetExtensionsStringEXT, which some drivers offer in its place.
using ExtensionsStringExtFn = const char*(WINAPI*)();
// glGetStringi: core-profile contexts list their extensions only one by one.
using IndexedStringFn = const GLubyte*(WINAPI*)(GLenum, GLuint);

// The driver's address for a function name, or null when it has none.
// Some Windows drivers answer 1, 2, 3 or -1 instead of null for a name they
// do not offer; calling such a value crashes the application.
inline DriverProc LookUpDriverProc(const char* name) {
    const auto value = reinterpret_cast<std::uintptr_t>(wglGetProcAddress(name));
    return value + 1 <= 4 ? nullptr : reinterpret_cast<DriverProc>(value);
}

// glGetString for one of GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS.
inline const char* DriverString(GLenum token) {
    return reinterpret_cast<const char*>(glGetString(token));
}

inline HDC DriverCurrentDC() { return wglGetCurrentDC(); }
inline HGLRC DriverCurrentContext() { return wglGetCurrentContext(); }

// glGetIntegerv for one value. The caller asks only for what the context's
// version has: any other token raises GL_INVALID_ENUM in the context (and a
// debug message), and leaves the value at 0.
inline GLint DriverInteger(GLenum token) {
    GLint value = 0;
    glGetIntegerv(token, &value);
    return value;
}

// The values the query reads to tell what kind of context is current.
namespace driver_token {
constexpr GLenum NumExtensions = 0x821D;       // OpenGL 3.0
constexpr GLenum ContextFlags = 0x821E;        // OpenGL 3.0
constexpr GLenum ContextProfileMask = 0x9126;  // OpenGL 3.2
constexpr GLint ForwardCompatibleBit = 0x1;    // in ContextFlags
constexpr GLint CoreProfileBit = 0x1;          // in ContextProfileMask
}  // namespace driver_token
