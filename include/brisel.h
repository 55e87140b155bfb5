/*
 * Brisel: the OpenGL 1.2 to 2.0 functions and several hundred ARB, EXT and
 * vendor extension functions, exported under their standard names.
 *
 * How an application uses it:
 *   1. Create a rendering context and make it current on the calling thread.
 *   2. Call glExtensionSupported (any name) or any presence flag once. That
 *      looks up every driver function the context offers.
 *   3. Call the GL functions directly, as declared by GL/glext.h. Until step 2
 *      has found a function, calling it does nothing and returns 0, null or
 *      false. A later query, say under a richer context, finds the rest.
 *
 * In a core-profile context, where the driver gives no GL_EXTENSIONS string,
 * the query reads the context's indexed names (glGetStringi) instead.
 *
 * Answers of glExtensionSupported are remembered for the life of the process.
 * Queries are serialised internally; forwarders may run on any thread.
 */
#ifndef BRISEL_H
#define BRISEL_H

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#endif

#include <GL/gl.h>
#ifndef GL_GLEXT_PROTOTYPES
#  define GL_GLEXT_PROTOTYPES 1
#endif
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

#ifdef __cplusplus
extern "C" {
#endif

/** Whether the driver behind the current context lists the GL or WGL
 *  extension `name` (e.g. "GL_ARB_multitexture", "WGL_ARB_pbuffer"), in its
 *  GL_EXTENSIONS string or, in a core profile, among its glGetStringi names.
 *  Also looks up every GL function still missing. Returns false for null,
 *  empty or space-holding names, and when no context is current. */
BRISEL_API bool BRISEL_CALL glExtensionSupported(const char* name);

/** The text of the last failed function lookup, "" until one fails. The
 *  storage is the library's: read it in place, never free it. */
BRISEL_API const char* BRISEL_CALL glGetErrorX(void);

/** The driver's GL_VERSION, GL_VENDOR and GL_RENDERER strings for the current
 *  context, exactly as glGetString returns them (null without a context). */
BRISEL_API const char* BRISEL_CALL glVersion(void);
BRISEL_API const char* BRISEL_CALL glVendor(void);
BRISEL_API const char* BRISEL_CALL glRenderer(void);

/* The published prototype of every forwarder. glext.h declares them too, but
 * the mingw-w64 gl.h claims GL_EXT_vertex_array and GL_EXT_paletted_texture
 * without declaring their functions, so glext.h skips 13 of them there. */
#include "brisel_prototypes.inc"

/** Presence flags: HasGL_ARB_shadow() is glExtensionSupported("GL_ARB_shadow"). */
#define PRESENCE_FLAG(extension) BRISEL_API bool BRISEL_CALL Has##extension(void);
#include "brisel_presence_flags.inc"
#undef PRESENCE_FLAG

#ifdef __cplusplus
}
#endif

#endif /* BRISEL_H */
