// A program built as any program of the library is, with no knowledge of the
// checking mode: it makes the mistake its command line names, under a legacy
// or a core context, and says on standard output what it did and saw. The
// library, with BRISEL_DEBUG=gl, writes its own lines to standard error.
//
//   brisel_checking_probe[46] legacy|core <mistake>
#include <cstdio>
#include <cstring>
#include <string>

#include "gl_window.h"

#ifdef BRISEL_COMPLETE_TABLE
#  include <brisel46.h>
#else
#  include <brisel.h>
#endif

namespace {

void Say(const std::string& text) {
    std::fputs(("probe: " + text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Calls that do not pass through the library: opengl32.dll's own, fetched by
// name, which no import table leads anywhere else.
template <class F>
F Opengl32(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("opengl32.dll"), name)));
}

// What the program's own glGetError sees, read until GL_NO_ERROR.
std::string OwnErrors() {
    std::string seen;
    for (int i = 0; i < 8; ++i) {
        char code[16];
        const GLenum error = glGetError();
        std::snprintf(code, sizeof code, "0x%X", error);
        seen += (seen.empty() ? "" : " ") + std::string(code);
        if (error == GL_NO_ERROR) break;
    }
    return seen;
}

void APIENTRY OwnCallback(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void* user) {
    if (type == GL_DEBUG_TYPE_ERROR) {
        ++*static_cast<int*>(const_cast<void*>(user));
        Say(std::string("own callback: ") + message);
    }
}

using MessageCallbackFn = void(APIENTRY*)(GLDEBUGPROC, const void*);

int Mistake(const std::string& mistake, bool core) {
    if (mistake == "none") {
        glBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    } else if (mistake == "bad_enum") {
        glBindBuffer(GL_ARRAY_BUFFER_BINDING, 7);
    } else if (mistake == "uniform_without_program") {
        glUniform1f(0, 1.5f);
    } else if (mistake == "enable") {
        glEnable(0xFFFF);
    } else if (mistake == "clear_bits") {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | 0x8);
    } else if (mistake == "draw_without_vertex_array") {
        glDrawArrays(GL_TRIANGLES, 0, 3);
    } else if (mistake == "two_pending") {
        // One error through the program's imports, one raised where the
        // library cannot see, then a call that raises nothing.
        glEnable(0xFFFF);
        Opengl32<void(APIENTRY*)(GLfloat)>("glLineWidth")(-1.0f);
        glBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
    } else if (mistake == "begin_end") {
        glBegin(GL_TRIANGLES);
        glMultiTexCoord2f(GL_TEXTURE0, 0.5f, 0.5f);
        glVertexAttrib3f(1, 1.0f, 2.0f, 3.0f);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(1.0f, 0.0f, 0.0f);
        glVertex3f(0.0f, 1.0f, 0.0f);
        glEnd();
    } else if (mistake == "error_inside_begin_end") {
        glBegin(GL_TRIANGLES);
        glMultiTexCoord2f(GL_TEXTURE0, 0.5f, 0.5f);
        glBindBuffer(GL_ARRAY_BUFFER, 0);  // not allowed between glBegin and glEnd
        glEnd();
    } else if (mistake == "own_callback") {
        // Brisel.dll's table has no glDebugMessageCallback: the driver's, by name.
        const auto set_callback = reinterpret_cast<MessageCallbackFn>(
            reinterpret_cast<void*>(wglGetProcAddress("glDebugMessageCallback")));
        if (!set_callback) return 10;
        static int errors = 0;
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        set_callback(&OwnCallback, &errors);
        glEnable(0xFFFF);
        Say("own callback calls " + std::to_string(errors));
    } else if (mistake == "callback_set_behind") {
        // The program's callback set through the driver's own pointer, which
        // no import table leads anywhere else, then many calls, then a mistake.
        const auto get_proc_address = Opengl32<PROC(WINAPI*)(LPCSTR)>("wglGetProcAddress");
        const auto set_callback = reinterpret_cast<MessageCallbackFn>(
            reinterpret_cast<void*>(get_proc_address("glDebugMessageCallback")));
        if (!set_callback) return 10;
        static int errors = 0;
        set_callback(&OwnCallback, &errors);
        for (int i = 0; i < 3000; ++i) glBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
        glBindBuffer(GL_ARRAY_BUFFER_BINDING, 7);
#ifdef BRISEL_COMPLETE_TABLE
    } else if (mistake == "report_callback") {
        // The program's own callback in place of the default line.
        static std::string received;
        glSetErrorReportCallback(
            [](const BriselGLErrorReport* report, void* user) {
                *static_cast<std::string*>(user) += std::string(report->error_name) + " " + report->function + "(" +
                                                    report->arguments + ") pending " + std::to_string(report->pending) +
                                                    " message " + (*report->message ? "yes" : "no") + "; ";
            },
            &received);
        glBindBuffer(GL_ARRAY_BUFFER_BINDING, 7);
        Opengl32<void(APIENTRY*)(GLfloat)>("glLineWidth")(-1.0f);
        glBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
        Say("reports " + received);
        glSetErrorReportCallback(nullptr, nullptr);
#endif
    } else {
        return 11;
    }
    (void)core;
    Say("own glGetError " + OwnErrors());
    return 0;
}

HGLRC CoreDebugContext(HDC dc) {
    using CreateFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);
    const auto create =
        reinterpret_cast<CreateFn>(reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    if (!create) return nullptr;
    const int attributes[] = {0x2091, 4, 0x2092, 5, 0x9126, 0x1, 0x2094, 0x1, 0};  // 4.5 core, debug
    return create(dc, nullptr, attributes);
}

int RunOnThread(const std::string& mistake) {
    GlWindow window;
    if (!window.ok()) return 20;
    briselLoadGL();
    return Mistake(mistake, false);
}

DWORD WINAPI ThreadMain(void* mistake) { return static_cast<DWORD>(RunOnThread(*static_cast<std::string*>(mistake))); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string profile = argv[1];
    const std::string mistake = argv[2];
    Say("thread " + std::to_string(GetCurrentThreadId()));
    if (profile == "threads") {
        // Two threads, each with a context of its own, make the mistake at once.
        HANDLE threads[2];
        std::string mistakes[2] = {mistake, mistake};
        for (int i = 0; i < 2; ++i) {
            DWORD id = 0;
            threads[i] = CreateThread(nullptr, 0, &ThreadMain, &mistakes[i], 0, &id);
            if (!threads[i]) return 3;
            Say("thread " + std::to_string(id));
        }
        WaitForMultipleObjects(2, threads, TRUE, INFINITE);
        for (HANDLE thread : threads) {
            DWORD code = 1;
            GetExitCodeThread(thread, &code);
            if (code != 0) return static_cast<int>(code);
        }
        return 0;
    }
    GlWindow window;
    if (!window.ok()) return 4;
    HGLRC core = nullptr;
    if (profile == "core") {
        briselLoadGL();
        core = CoreDebugContext(window.dc());
        if (!core || !wglMakeCurrent(window.dc(), core)) return 5;
    } else if (profile != "legacy") {
        return 6;
    }
    if (briselLoadGL() == 0) return 7;
    const int result = Mistake(mistake, core != nullptr);
    if (core) {
        window.MakeCurrent();
        wglDeleteContext(core);
    }
    return result;
}
