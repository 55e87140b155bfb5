/*
 * Asks the current context for its extension lists and state, and turns null answers into empty or
 * marked values the tests can compare. Functions beyond OpenGL 1.1 are fetched through Lookup at
 * each use, so a context must be current before they are asked for.
 */
#include "driver.h"

#include <GL/glext.h>
#include <GL/wglext.h>

#include <algorithm>
#include <cstdint>

namespace driver {

std::string GlExtensions() {
    const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return list ? list : "";
}

std::string WglExtensions() {
    const auto extensions_string = Function<PFNWGLGETEXTENSIONSSTRINGARBPROC>("wglGetExtensionsStringARB");
    if (!extensions_string) return "";
    const char* list = extensions_string(wglGetCurrentDC());
    return list ? list : "";
}

std::vector<std::string> IndexedNames() {
    const auto name_at = Function<PFNGLGETSTRINGIPROC>("glGetStringi");
    std::vector<std::string> names;
    if (!name_at) return names;
    // Stays 0 when the query fails, which leaves the list empty.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto name = reinterpret_cast<const char*>(name_at(GL_EXTENSIONS, static_cast<GLuint>(i)));
        names.push_back(name ? name : "(null)");
    }
    return names;
}

std::vector<std::string> WordsOf(const std::string& list) {
    std::vector<std::string> words;
    std::size_t start = 0;
    // Runs of spaces give no empty words: "a  b" yields "a", skips the empty stretch at 2, yields
    // "b" and stops with start at 5.
    while (start <= list.size()) {
        std::size_t end = list.find(' ', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) words.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

bool Lists(const std::string& list, const std::string& name) {
    // Compares whole words, since a plain substring search would find GL_EXT_texture inside
    // GL_EXT_texture3D.
    const std::vector<std::string> words = WordsOf(list);
    return std::find(words.begin(), words.end(), name) != words.end();
}

std::vector<double> State(GLenum pname, std::size_t count) {
    // The driver writes as many values as `pname` has, whatever `count` says, so `pname` may have
    // at most 16, the size of a 4x4 matrix.
    double values[16] = {};
    glGetDoublev(pname, values);
    return std::vector<double>(values, values + (count < 16 ? count : 16));
}

PROC Lookup(const char* name) {
    const PROC address = wglGetProcAddress(name);
    switch (reinterpret_cast<std::intptr_t>(address)) {
    case 1: case 2: case 3: case -1:
        return nullptr;
    default:
        return address;
    }
}

}  // namespace driver
