#pragma once
// What the driver itself says, asked directly through opengl32 and WGL, so the
// tests can hold Brisel's answers against it.

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <GL/gl.h>

#include <cstddef>
#include <string>
#include <vector>

namespace driver {

// glGetString(GL_EXTENSIONS) for the current context; "" when it has none.
std::string GlExtensions();

// wglGetExtensionsStringARB for the current context's device context; "" when
// the driver offers no such function.
std::string WglExtensions();

// glGetStringi(GL_EXTENSIONS, i) for every index below GL_NUM_EXTENSIONS,
// "(null)" for a null answer; empty without glGetStringi.
std::vector<std::string> IndexedNames();

// The names of a list, split at spaces, in list order.
std::vector<std::string> WordsOf(const std::string& list);

bool Lists(const std::string& list, const std::string& name);

// glGetDoublev for `pname`: its first `count` values.
std::vector<double> State(GLenum pname, std::size_t count);

// wglGetProcAddress for `name`, with the answers 1, 2, 3 and -1 that some
// drivers give for a missing function taken as null.
PROC Lookup(const char* name);

template <class F>
F Function(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(Lookup(name)));
}

}  // namespace driver
