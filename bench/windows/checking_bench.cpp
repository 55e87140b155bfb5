// The checking mode's cost on the real driver (Mesa under Wine): a checked
// call of Brisel46.dll, run with BRISEL_DEBUG=gl, against the same call
// through glad 2's --debug loader with its default callbacks, which reads
// glGetError once after each call; and both against the driver's own pointer.
// Samples of each are taken in turn, and each ratio is the median of the
// ratios of samples taken side by side.
//
//   checking_bench [--brief]     (run with BRISEL_DEBUG=gl)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gl_window.h"

#include <brisel46.h>

#include "glad_debug_calls.h"
#include "shader_program.h"

namespace {

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class Call>
double Sample(const Call& call, unsigned calls) {
    const double start = Now();
    for (unsigned i = 0; i < calls; ++i) call(i);
    return (Now() - start) / calls;
}

std::string Time(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    return text;
}

using BindVertexArrayFn = void(APIENTRY*)(GLuint);
using Uniform1fFn = void(APIENTRY*)(GLint, GLfloat);

// One window and context, with what the timed calls need made in it.
struct Scene {
    GlWindow window;
    GLuint arrays[2] = {};
    GLint scale = -1;

    bool Make() {
        if (!window.ok() || !window.MakeCurrent()) return false;
        glGenVertexArrays(2, arrays);
        std::string log;
        const GLuint program = LinkProgram(
            "#version 130\nuniform float scale;\nin vec4 position;\nvoid main() { gl_Position = position * scale; }\n",
            "#version 130\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n", &log);
        if (!program) {
            std::fprintf(stderr, "checking_bench: %s\n", log.c_str());
            return false;
        }
        glUseProgram(program);
        scale = glGetUniformLocation(program, "scale");
        return scale >= 0;
    }
};

struct Figures {
    std::vector<double> checked, glad, driver_checked, driver_plain;
    std::vector<double> checked_by_glad, checked_by_driver, glad_by_driver, driver_by_driver;
};

void Row(const char* what, const Figures& f) {
    std::printf("| %s, checked (BRISEL_DEBUG=gl) / glad 2 --debug | %s | %s | %.2f | <= 1.00: %s |\n", what,
                Time(Median(f.checked)).c_str(), Time(Median(f.glad)).c_str(), Median(f.checked_by_glad),
                Median(f.checked_by_glad) <= 1.0 ? "met" : "missed");
    std::printf("| %s, checked / the driver's pointer, in the checked context | %s | %s | %.2f | |\n", what,
                Time(Median(f.checked)).c_str(), Time(Median(f.driver_checked)).c_str(), Median(f.checked_by_driver));
    std::printf("| %s, the driver's pointer in the checked context / in a plain one | %s | %s | %.2f | |\n", what,
                Time(Median(f.driver_checked)).c_str(), Time(Median(f.driver_plain)).c_str(),
                Median(f.driver_by_driver));
    std::printf("| %s, glad 2 --debug / the driver's pointer, in a plain context | %s | %s | %.2f | |\n", what,
                Time(Median(f.glad)).c_str(), Time(Median(f.driver_plain)).c_str(), Median(f.glad_by_driver));
}

// The checked call and the driver's in the context the mode checks, glad's
// and the driver's in one no call through the library ever reached, where
// the mode set nothing up: each as a program with that loader would run.
template <class Checked, class Glad, class Driver>
Figures Measure(const Scene& checked_scene, const Scene& plain_scene, Checked checked, Glad glad, Driver driver,
                int rounds, unsigned calls) {
    Figures f;
    for (int round = 0; round < rounds; ++round) {
        checked_scene.window.MakeCurrent();
        const double c = Sample([&](unsigned i) { checked(checked_scene, i); }, calls);
        const double dc = Sample([&](unsigned i) { driver(checked_scene, i); }, calls);
        plain_scene.window.MakeCurrent();
        const double g = Sample([&](unsigned i) { glad(plain_scene, i); }, calls);
        const double dp = Sample([&](unsigned i) { driver(plain_scene, i); }, calls);
        f.checked.push_back(c);
        f.glad.push_back(g);
        f.driver_checked.push_back(dc);
        f.driver_plain.push_back(dp);
        f.checked_by_glad.push_back(c / g);
        f.checked_by_driver.push_back(c / dc);
        f.glad_by_driver.push_back(g / dp);
        f.driver_by_driver.push_back(dc / dp);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const bool brief = argc > 1 && std::strcmp(argv[1], "--brief") == 0;
    const int rounds = brief ? 3 : 41;
    const unsigned calls = brief ? 2000 : 50000;
    const char* arch = sizeof(void*) == 8 ? "64-bit" : "32-bit";

    // The plain scene is made through glad's pointers alone, after the checked one.
    Scene checked_scene;
    if (!checked_scene.window.ok() || !checked_scene.window.MakeCurrent() || briselLoadGL() < BRISEL_GL_VERSION(3, 0) ||
        !checked_scene.Make()) {
        std::fprintf(stderr, "checking_bench: no OpenGL 3.0 context for the checked calls\n");
        return 1;
    }
    const bool checking = glSetErrorReportCallback(nullptr, nullptr) != 0;
    Scene plain_scene;
    GladDebugCalls glad = {};
    if (!plain_scene.window.ok() || !plain_scene.window.MakeCurrent() || !GladDebugLoad(&glad) ||
        !GladDebugMakeScene(&plain_scene.arrays[0], &plain_scene.scale)) {
        std::fprintf(stderr, "checking_bench: glad's loader or scene failed\n");
        return 1;
    }
    // The driver's own pointers: the checking mode answers this program's
    // imported wglGetProcAddress with its wrappers, opengl32.dll's export
    // fetched by name is the driver's.
    const auto get_proc_address = reinterpret_cast<PROC(WINAPI*)(LPCSTR)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("opengl32.dll"), "wglGetProcAddress")));
    const auto driver_bind = reinterpret_cast<BindVertexArrayFn>(reinterpret_cast<void*>(get_proc_address("glBindVertexArray")));
    const auto driver_uniform = reinterpret_cast<Uniform1fFn>(reinterpret_cast<void*>(get_proc_address("glUniform1f")));
    if (!driver_bind || !driver_uniform) return 1;

    const Figures bind = Measure(
        checked_scene, plain_scene, [](const Scene& s, unsigned i) { glBindVertexArray(s.arrays[i & 1]); },
        [&](const Scene& s, unsigned i) { glad.bind_vertex_array(s.arrays[i & 1]); },
        [&](const Scene& s, unsigned i) { driver_bind(s.arrays[i & 1]); }, rounds, calls);
    const Figures uniform = Measure(
        checked_scene, plain_scene,
        [](const Scene& s, unsigned i) { glUniform1f(s.scale, static_cast<GLfloat>(i & 7)); },
        [&](const Scene& s, unsigned i) { glad.uniform1f(s.scale, static_cast<GLfloat>(i & 7)); },
        [&](const Scene& s, unsigned i) { driver_uniform(s.scale, static_cast<GLfloat>(i & 7)); }, rounds, calls);
    checked_scene.window.MakeCurrent();
    if (glGetError() != GL_NO_ERROR) {
        std::fprintf(stderr, "checking_bench: the timed calls raised an error\n");
        return 1;
    }

    std::printf("Brisel46.dll, checking mode %s\n", checking ? "on" : "OFF (set BRISEL_DEBUG=gl)");
    std::printf("\n| Wine %s figure | %s | baseline | ratio | target |\n|---|---|---|---|---|\n", arch,
                "measured");
    Row("glBindVertexArray", bind);
    Row("glUniform1f", uniform);
    std::printf("(medians of %d samples taken in turn; the ratio is the median of the paired ratios; "
                "%u calls a sample)\n", rounds, calls);
    return checking ? 0 : 1;
}
