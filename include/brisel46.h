/*
 * Brisel46: every OpenGL function beyond OpenGL 1.1 that the Khronos registry
 * lists (OpenGL 1.2 to 4.6 and every extension) and every WGL extension
 * function, exported by Brisel46.dll under their standard names.
 *
 * It is Brisel.dll's library with a complete table: the same utilities,
 * presence flags, query, error text and calling order (see brisel.h), and
 * these functions besides. Include this header instead of brisel.h and link
 * Brisel46.dll: the functions of brisel.h are declared here too.
 *
 * Its query looks up only what the current context offers: the functions
 * of every OpenGL version up to the context's and of every GL and WGL
 * extension it lists (less, in a core profile, what the core profile
 * dropped). It does so once for each of the last 16 contexts it was asked
 * under, and answers each name for the context that asks, from that
 * context's own lists; without a current context a query looks nothing up
 * and answers what the context asked last has stored (false for the rest).
 * glGetErrorX names the last function the context offers that the driver
 * did not give ("" on a sound driver).
 *
 * How an application creates a modern context with no function pointer:
 *   1. Make a legacy context current (ChoosePixelFormat, wglCreateContext),
 *      on a window of its own if the real one needs a pixel format that
 *      only wglChoosePixelFormatARB can give.
 *   2. Call briselLoadGL() (or any query) once: that looks up every
 *      function this context offers, wglChoosePixelFormatARB and
 *      wglCreateContextAttribsARB among them.
 *   3. Choose the pixel format with wglChoosePixelFormatARB, create the
 *      context with wglCreateContextAttribsARB, make it current, and call
 *      briselLoadGL() once more, so that the new context's functions are
 *      looked up too; it returns the new context's version.
 *
 * With BRISEL_NO_WINDOWS_H defined before it, this header includes no
 * windows.h (and none of winsock.h, mmsystem.h, their macros and names):
 * a program that makes its context through GLFW or SDL needs none to call GL.
 * It then defines APIENTRY and WINAPI as windows.h does, so that windows.h may
 * still come before or after it, and declares the WGL functions only where
 * windows.h came first (or include brisel46_wgl_prototypes.inc after it).
 * The glad headers of include/brisel-glad include it so.
 *
 * The declarations are the registry's prototypes, with dllimport. A function
 * outside the table (OpenGL 1.0 and 1.1, WGL 1.0) is opengl32.dll's own; any
 * other name is a compile error, as with brisel.h.
 */
#ifndef BRISEL46_H
#define BRISEL46_H

/* With them glext.h and wglext.h would declare the functions a second time,
 * without dllimport, at odds with the declarations below (MSVC: inconsistent
 * DLL linkage). brisel.h leaves GL_GLEXT_PROTOTYPES to this text here. */
#if defined(GL_GLEXT_PROTOTYPES) && !defined(BRISEL_BUILDING)
#  error "brisel46.h declares every GL function of the registry, as Brisel46 exports it: do not define GL_GLEXT_PROTOTYPES with it"
#endif
#if defined(WGL_WGLEXT_PROTOTYPES) && !defined(BRISEL_BUILDING)
#  error "brisel46.h declares the WGL functions Brisel46 exports: do not define WGL_WGLEXT_PROTOTYPES with it"
#endif

#include "brisel.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Brisel46's query looks up only what the current context offers: the
 *  functions of every OpenGL version up to its own and of every GL and WGL
 *  extension it lists. This looks up every function still missing once
 *  under the current context, whatever its lists say, for drivers that give
 *  functions without listing their extension. Returns how many it found; 0
 *  without a current context and at a second call under the same context. */
BRISEL_API unsigned BRISEL_CALL glLookUpEveryFunction(void);

/** The checking mode (BRISEL_DEBUG=gl in the environment as the library
 *  loads) reports every GL error a call raises, once, at that call. Each
 *  report, as a callback set here receives it in place of the default line
 *  to the debugger and standard error. The texts stay readable during the
 *  callback only. */
typedef struct BriselGLErrorReport {
    unsigned int size;        /* sizeof(BriselGLErrorReport) */
    GLenum error;             /* GL_INVALID_ENUM ... */
    const char* error_name;   /* "GL_INVALID_ENUM", or "" for a code without a name */
    const char* function;     /* "glBindBuffer" */
    const char* arguments;    /* "GL_ARRAY_BUFFER, 7" */
    const char* message;      /* the driver's own message, or "" */
    const char* line;         /* the default line, ended by a newline */
    GLuint64 call;            /* the call's number on its thread */
    unsigned int thread;      /* the calling thread's id */
    int pending;              /* 1: pending before the call, raised by an earlier one */
} BriselGLErrorReport;
typedef void (BRISEL_CALL *BriselGLErrorCallback)(const BriselGLErrorReport* report, void* user);
/** Sets the callback (null: the default line again), called on the thread
 *  of the call. Returns whether the checking mode is on; off, the callback
 *  is kept but never called. */
BRISEL_API int BRISEL_CALL glSetErrorReportCallback(BriselGLErrorCallback callback, void* user);
/** With `on` nonzero, each report breaks into an attached debugger
 *  (DebugBreak, where IsDebuggerPresent); BRISEL_DEBUG=gl,break sets it at
 *  load. Returns whether the checking mode is on. */
BRISEL_API int BRISEL_CALL glBreakOnErrorReport(int on);

#include "brisel46_prototypes.inc"

#ifdef __cplusplus
}
#endif

/* The WGL functions, on windows.h's types: wherever windows.h is included,
 * which with BRISEL_NO_WINDOWS_H means before this header. */
#if !defined(BRISEL_NO_WINDOWS_H) || defined(_WINDOWS_)
#  include "brisel46_wgl_prototypes.inc"
#endif

#endif /* BRISEL46_H */
