/*
 * Brisel: the OpenGL 1.2 to 2.0 functions and several hundred ARB, EXT and
 * vendor extension functions, exported under their standard names.
 *
 * How an application uses it:
 *   1. Create a rendering context and make it current on the calling thread.
 *   2. Call glExtensionSupported (any name) or any presence flag once. That
 *      looks up every driver function the context offers.
 *   3. Call the GL functions directly. Until step 2 has found a function,
 *      calling it does nothing and returns 0, null or false. A later query,
 *      say under a richer context, finds the rest.
 *
 * In a core-profile or forward-compatible context, which has no
 * GL_EXTENSIONS string, the query reads the context's indexed names
 * (glGetStringi) instead.
 *
 * Answers of glExtensionSupported are remembered for the life of the process.
 * Queries are serialised internally; forwarders may run on any thread.
 *
 * This header declares exactly the functions Brisel.dll exports, with
 * dllimport, so that every call goes straight through the import address
 * table. GL/glext.h is included for its types, enums and PFN...PROC typedefs
 * only: a GL function outside Brisel's table is not declared, and naming one
 * is a compile error. Fetch such functions with wglGetProcAddress into
 * variables of your own; they may bear the standard names.
 */
#ifndef BRISEL_H
#define BRISEL_H

/* With it glext.h would declare some 2,600 functions: most of them are not in
 * Brisel, so that a call compiles and then fails to link, and the others
 * without dllimport, at odds with the declarations below. */
#if defined(GL_GLEXT_PROTOTYPES) && !defined(BRISEL_BUILDING)
#  error "brisel.h declares the GL functions Brisel exports: do not define GL_GLEXT_PROTOTYPES with it, and fetch functions outside Brisel with wglGetProcAddress"
#endif

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#endif

#include <GL/gl.h>
#include <GL/glext.h>

#ifndef __cplusplus
#  include <stdbool.h>
#endif

#if defined(BRISEL_BUILDING)
#  if defined(_WIN32)
#    define BRISEL_API /* exported through the module definition file */
#  else
#    define BRISEL_API __attribute__((visibility("default")))
#  endif
#elif defined(_WIN32)
#  define BRISEL_API __declspec(dllimport)
#else
#  define BRISEL_API
#endif

#ifdef _WIN32
#  define BRISEL_CALL __cdecl
#else
#  define BRISEL_CALL
#endif

/* C has not allowed calls to undeclared functions since C99, but GCC before
 * 14, clang in MSVC mode and MSVC only warn about one, and the link then
 * fails with a bare "undefined reference". So in C this header makes that
 * warning an error for the rest of the file: a GL function outside Brisel is
 * refused where it is named. (With GCC or clang, #pragma GCC diagnostic
 * warning "-Wimplicit-function-declaration" after the #include undoes it.) */
#if !defined(__cplusplus) && !defined(BRISEL_BUILDING)
#  if (defined(__clang__) || (defined(__GNUC__) && __GNUC__ < 14)) && \
      defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L
#    pragma GCC diagnostic error "-Wimplicit-function-declaration"
#  elif defined(_MSC_VER) && !defined(__clang__)
#    pragma warning(error : 4013) /* 'name' undefined; assuming extern returning int */
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Whether the driver behind the current context lists the GL or WGL
 *  extension `name` (e.g. "GL_ARB_multitexture", "WGL_ARB_pbuffer"), in its
 *  GL_EXTENSIONS string or, in a core profile, among its glGetStringi names.
 *  Also looks up every GL function still missing. Returns false for null,
 *  empty or space-holding names, and when no context is current. */
BRISEL_API bool BRISEL_CALL glExtensionSupported(const char* name);

/** The text of the last failed function lookup in table order, "" until one
 *  fails: it names a function of the table, not the extension last asked
 *  for. The storage is the library's: read it in place, never free it. Each
 *  text stays as it is until the library is unloaded; a later failure is a
 *  new text at a new address. */
BRISEL_API const char* BRISEL_CALL glGetErrorX(void);

/** The driver's GL_VERSION, GL_VENDOR and GL_RENDERER strings for the current
 *  context, exactly as glGetString returns them (null without a context). */
BRISEL_API const char* BRISEL_CALL glVersion(void);
BRISEL_API const char* BRISEL_CALL glVendor(void);
BRISEL_API const char* BRISEL_CALL glRenderer(void);

/* The 1086 GL functions Brisel exports, with their published prototypes
 * (APIENTRY: stdcall on 32-bit Windows). */
#include "brisel_prototypes.inc"

/** Presence flags: HasGL_ARB_shadow() is glExtensionSupported("GL_ARB_shadow"). */
#define PRESENCE_FLAG(extension) BRISEL_API bool BRISEL_CALL Has##extension(void);
#include "brisel_presence_flags.inc"
#undef PRESENCE_FLAG

#ifdef __cplusplus
}
#endif

#endif /* BRISEL_H */
