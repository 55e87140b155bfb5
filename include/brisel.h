/*
 * Brisel: the OpenGL 1.2 to 2.0 functions and several hundred ARB, EXT and
 * vendor extension functions, exported under their standard names.
 *
 * How an application uses it:
 *   1. Create a rendering context and make it current on the calling thread.
 *   2. Call briselLoadGL() once: it looks up every driver function the
 *      context offers and returns the context's OpenGL version (0 without a
 *      context). Any query does the same lookups: glExtensionSupported (any
 *      name) or a presence flag.
 *   3. Call the GL functions directly. Until step 2 has found a function,
 *      calling it does nothing and returns 0, null or false. A later query,
 *      say under a richer context, finds the rest.
 *
 * In a core-profile or forward-compatible context, which has no
 * GL_EXTENSIONS string, the query reads the context's indexed names
 * (glGetStringi) instead.
 *
 * Brisel.dll remembers the answers of glExtensionSupported for the life of
 * the process (Brisel46.dll: for each context, see brisel46.h). Queries are
 * serialised internally; forwarders may run on any thread.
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

/* The release of Brisel this header belongs to. */
#define BRISEL_VERSION_MAJOR 0
#define BRISEL_VERSION_MINOR 3
#define BRISEL_VERSION_PATCH 0

/* With it glext.h would declare some 2,600 functions: most of them are not in
 * Brisel, so that a call compiles and then fails to link, and the others
 * without dllimport, at odds with the declarations below. brisel46.h, which
 * declares them all, refuses it in its own words. */
#if defined(GL_GLEXT_PROTOTYPES) && !defined(BRISEL_BUILDING) && !defined(BRISEL46_H)
#  error "brisel.h declares the GL functions Brisel exports: do not define GL_GLEXT_PROTOTYPES with it, and fetch functions outside Brisel with wglGetProcAddress"
#endif

/* windows.h as the application would include it itself: its own
 * WIN32_LEAN_AND_MEAN, NOMINMAX and the like hold, and this header defines
 * none of them. Only the winsock.h that the full windows.h pulls in is held
 * back (through the guard it shares with winsock2.h, undefined again after),
 * so that winsock2.h may still follow: after winsock.h the Windows SDK's
 * winsock2.h fails with redefinitions and mingw-w64's warns. */
#if defined(_WIN32) && defined(BRISEL46_H) && defined(BRISEL_NO_WINDOWS_H) && !defined(_WINDOWS_)
/* brisel46.h without windows.h: GL/gl.h and glext.h need two of its words.
 * APIENTRY stays, spelt as windows.h spells it (so that windows.h may still
 * follow without a redefinition), and WINAPI with it; WINGDIAPI only while
 * gl.h is read. */
#  ifndef APIENTRY
#    ifndef WINAPI
#      define WINAPI __stdcall
#    endif
#    define APIENTRY WINAPI
#  endif
#  ifndef WINGDIAPI
#    define WINGDIAPI __declspec(dllimport)
#    define BRISEL_DEFINES_WINGDIAPI
#  endif
#elif defined(_WIN32)
#  ifndef _WINSOCKAPI_
#    define _WINSOCKAPI_
#    define BRISEL_HOLDS_BACK_WINSOCK_H
#  endif
#  include <windows.h>
#  ifdef BRISEL_HOLDS_BACK_WINSOCK_H
#    undef _WINSOCKAPI_
#    undef BRISEL_HOLDS_BACK_WINSOCK_H
#  endif
#endif

#include <GL/gl.h>
#ifdef BRISEL_DEFINES_WINGDIAPI
#  undef WINGDIAPI
#  undef BRISEL_DEFINES_WINGDIAPI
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

/* This header's own functions are static and, where the language has the
 * word, inline; C90 has not, but GCC, clang and MSVC take __inline there. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#  define BRISEL_INLINE inline
#elif defined(__GNUC__) || defined(_MSC_VER)
#  define BRISEL_INLINE __inline
#else
#  define BRISEL_INLINE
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
 *  empty or space-holding names. Without a current context it looks nothing
 *  up and returns a stored answer, or false for a name it has none for. */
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

/** An OpenGL version as briselLoadGL returns it, major * 10000 + minor:
 *  BRISEL_GL_VERSION(3, 3) is 30003, and versions compare as numbers. */
#define BRISEL_GL_VERSION(major, minor) ((major) * 10000 + (minor))
#define BRISEL_GL_VERSION_MAJOR(version) ((version) / 10000)
#define BRISEL_GL_VERSION_MINOR(version) ((version) % 10000)

/** Looks up every GL function the current context offers, as any query does,
 *  and returns the context's version from its GL_VERSION text (glVersion()):
 *  40005 for "4.5 (Core Profile) Mesa 22.3.6", 20001 for "2.1 Mesa ...", and
 *  for an OpenGL ES context its ES version, 30002 for "OpenGL ES 3.2 ...".
 *  0 when no context is current, or its text does not start with a version.
 *  Call it after making a context current, where a pointer loader's
 *  initialisation stood. Not an export of the DLL: the header's own code. */
static BRISEL_INLINE int briselLoadGL(void)
{
    static const char es_prefix[] = "OpenGL ES";
    const char *text;
    int major = 0, minor = 0, digits, i;

    /* No extension has the empty name: the query looks up and answers false. */
    (void)glExtensionSupported("");
    text = glVersion();
    if (!text) return 0;
    /* "OpenGL ES 3.2 ...", and for ES 1.x "OpenGL ES-CM 1.1 ...". */
    for (i = 0; es_prefix[i] != '\0' && text[i] == es_prefix[i]; ++i) {
    }
    if (es_prefix[i] == '\0') {
        text += i;
        while (*text != '\0' && *text != ' ') ++text;
        while (*text == ' ') ++text;
    }
    /* At most four digits each: the minor version must stay below 10000. */
    for (digits = 0; *text >= '0' && *text <= '9'; ++text) {
        if (++digits <= 4) major = major * 10 + (*text - '0');
    }
    if (digits == 0 || digits > 4 || *text++ != '.') return 0;
    for (digits = 0; *text >= '0' && *text <= '9'; ++text) {
        if (++digits <= 4) minor = minor * 10 + (*text - '0');
    }
    if (digits == 0 || digits > 4) return 0;
    return BRISEL_GL_VERSION(major, minor);
}

#ifdef __cplusplus
}
#endif

#endif /* BRISEL_H */
