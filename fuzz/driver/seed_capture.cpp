// Writes the driver fuzzer's seeds from what the real driver answers under
// each kind of context it makes: one file a context, in the fuzzer's input
// form (driver_fuzzer.cpp), every answer the sound one. Run under Wine:
//   scripts/wine-run.sh build/win64/driver_seed_capture.exe fuzz/corpus/driver
// Prints each context's version; a kind the driver cannot make is left out.
// Mesa makes its newest version of a profile whatever version is asked for,
// so the kinds it never gives (2.1, 3.1, ES 2.0 and 1.1) are its lists under
// the version texts of those kinds, in files named "...-as-...".
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "gl_window.h"

#include <GL/glext.h>

namespace {

std::string Text(GLenum token) {
    const auto* text = reinterpret_cast<const char*>(glGetString(token));
    return text ? text : "";
}

GLint Integer(GLenum token) {
    GLint value = 0;
    glGetIntegerv(token, &value);
    return value;
}

std::string Join(const std::vector<std::string>& names, const char* separator) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : separator) + name;
    return joined;
}

// The names a seed asks: some of each list, a name only the GL list holds,
// the flags' commonest, a prefix of a listed name, and one nothing lists.
std::vector<std::string> NamesToAsk(const std::vector<std::string>& indexed, const std::vector<std::string>& gl,
                                    const std::vector<std::string>& wgl) {
    std::vector<std::string> names;
    const auto some = [&](const std::vector<std::string>& list) {
        if (list.empty()) return;
        names.push_back(list.front());
        names.push_back(list[list.size() / 2]);
        names.push_back(list.back());
    };
    some(indexed);
    some(wgl);
    for (const std::string& name : gl) {
        if (std::find(indexed.begin(), indexed.end(), name) == indexed.end()) {
            names.push_back(name);
            break;
        }
    }
    if (!gl.empty() && indexed.empty()) some(gl);
    names.push_back("GL_ARB_multitexture");
    names.push_back("GL_ARB_imaging");
    if (!names.empty()) names.push_back(names.front().substr(0, names.front().size() - 1));
    names.push_back("GL_BRISEL_listed_nowhere");
    if (names.size() > 16) names.resize(16);
    return names;
}

enum Line { Version, Settings = 6 };
using Lines = std::vector<std::string>;

bool Write(const char* directory, const char* file, const Lines& lines) {
    if (lines.empty()) return false;
    const std::string path = std::string(directory) + "/" + file;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
    return true;
}

Lines As(Lines lines, const char* version, const char* settings) {
    if (lines.empty()) return lines;
    lines[Version] = version;
    lines[Settings] = settings;
    return lines;
}

// The lines of the current context of `window`, or none.
Lines Capture(const char* file, const GlWindow& window, bool es) {
    if (!window.ok()) {
        std::printf("%s: %s\n", file, window.error().c_str());
        return {};
    }
    const std::string version = Text(GL_VERSION);
    int major = 0, minor = 0;
    std::sscanf(version.c_str(), "%d.%d", &major, &minor);
    std::string settings;
    if (!es && major >= 3 && (Integer(GL_CONTEXT_FLAGS) & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT)) settings += "fc ";
    if (!es && (major > 3 || (major == 3 && minor >= 2))) {
        const GLint mask = Integer(GL_CONTEXT_PROFILE_MASK);
        if (mask & GL_CONTEXT_CORE_PROFILE_BIT) settings += "core ";
        if (mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) settings += "compat ";
    }
    const std::string gl_list = driver::GlExtensions(), wgl_list = driver::WglExtensions();
    const std::vector<std::string> indexed = driver::IndexedNames();
    const std::vector<std::string> names = NamesToAsk(indexed, driver::WordsOf(gl_list), driver::WordsOf(wgl_list));
    std::printf("%s: %s, %zu indexed names, GL list %zu bytes, WGL list %zu bytes\n", file, version.c_str(),
                indexed.size(), gl_list.size(), wgl_list.size());
    return {version,  Text(GL_RENDERER), Text(GL_VENDOR), gl_list, Join(indexed, "\t"),
            wgl_list, settings,          Join(names, " "), ""};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: driver_seed_capture DIRECTORY\n");
        return 2;
    }
    using Profile = GlWindow::Profile;
    const char* const directory = argv[1];
    const Lines legacy = Capture("mesa-legacy", GlWindow(Profile::Compatibility), false);
    const Lines compatibility = Capture("mesa-compatibility-4.5", GlWindow(4, 5, Profile::Compatibility), false);
    const Lines core = Capture("mesa-core-4.5", GlWindow(4, 5, Profile::Core), false);
    const Lines forward = Capture("mesa-forward-compatible", GlWindow(3, 3, Profile::ForwardCompatible), false);
    const Lines es = Capture("mesa-es-3.2", GlWindow(3, 2, Profile::Es), true);
    int written = Write(directory, "mesa-legacy", legacy) + Write(directory, "mesa-compatibility-4.5", compatibility) +
                  Write(directory, "mesa-core-4.5", core) + Write(directory, "mesa-forward-compatible", forward) +
                  Write(directory, "mesa-es-3.2", es);
    written += Write(directory, "mesa-legacy-as-2.1", As(legacy, "2.1 Mesa 22.3.6", ""));
    // Without GL_ARB_compatibility among its indexed names, and with it.
    written += Write(directory, "mesa-core-as-3.1", As(core, "3.1 Mesa 22.3.6", ""));
    written += Write(directory, "mesa-compatibility-as-3.1", As(compatibility, "3.1 Mesa 22.3.6", ""));
    written += Write(directory, "mesa-es-as-2.0", As(es, "OpenGL ES 2.0 Mesa 22.3.6", ""));
    written += Write(directory, "mesa-es-as-1.1", As(es, "OpenGL ES-CM 1.1 Mesa 22.3.6", "no-stringi"));
    return written ? 0 : 1;
}
