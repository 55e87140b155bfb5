/*
 * Builds a window, its pixel format and a WGL context, in that order because one step needs the
 * result of the step before. Both constructors end in the four-argument Create, which stores what
 * it makes in the members and returns through Fail when a step goes wrong. The constructor then
 * calls Destroy, which releases whatever members were set. A context of a chosen version takes a
 * detour through a temporary legacy context.
 */
#include "gl_window.h"

#include <GL/gl.h>
#include <GL/wglext.h>

#include <cstdio>

namespace {

const char WindowClassName[] = "BriselTestWindow";

// CS_OWNDC: the device context, and with it the pixel format, lives as long as
// the window, so the context stays usable between calls.
bool RegisterWindowClass() {
    // Runs once per process, since registering the same class name again would fail; later windows
    // reuse the first result, even a failed one.
    static const bool registered = [] {
        WNDCLASSA window_class = {};
        window_class.style = CS_OWNDC;
        window_class.lpfnWndProc = DefWindowProcA;
        window_class.hInstance = GetModuleHandleA(nullptr);
        window_class.lpszClassName = WindowClassName;
        return RegisterClassA(&window_class) != 0;
    }();
    return registered;
}

}  // namespace

GlWindow::GlWindow(Profile profile) {
    if (!Create(profile)) Destroy();
}

GlWindow::GlWindow(int major, int minor, Profile profile) {
    if (!Create(profile, major, minor, true)) Destroy();
}

GlWindow::~GlWindow() { Destroy(); }

bool GlWindow::MakeCurrent() const { return wglMakeCurrent(dc_, context_) != FALSE; }

bool GlWindow::Fail(const char* step) {
    char text[256];
    std::snprintf(text, sizeof text, "no OpenGL context for the tests: %s failed (GetLastError %lu)", step,
                  static_cast<unsigned long>(GetLastError()));
    // Stored before the constructor calls Destroy, whose own calls could change the last error.
    error_ = text;
    return false;
}

// The 3.2 counts only for Core; another profile given without a version takes the legacy context,
// and the numbers go unused.
bool GlWindow::Create(Profile profile) { return Create(profile, 3, 2, profile == Profile::Core); }

bool GlWindow::Create(Profile profile, int major, int minor, bool with_attributes) {
    if (!RegisterWindowClass()) return Fail("RegisterClass");
    // Never shown: rendering goes to the back buffer and is read from there.
    // A pop-up has no frame, so its client area is the whole window.
    window_ = CreateWindowExA(0, WindowClassName, "Brisel test", WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                              Width, Height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window_) return Fail("CreateWindow");
    dc_ = GetDC(window_);
    if (!dc_) return Fail("GetDC");

    PIXELFORMATDESCRIPTOR wanted = {};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 24;
    wanted.cAlphaBits = 8;
    wanted.cDepthBits = 24;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(dc_, &wanted);
    if (format == 0) return Fail("ChoosePixelFormat");
    PIXELFORMATDESCRIPTOR chosen = {};
    // ChoosePixelFormat returns the nearest match rather than an exact one, so the descriptor is
    // read back for the format really chosen.
    DescribePixelFormat(dc_, format, sizeof chosen, &chosen);
    if (!SetPixelFormat(dc_, format, &chosen)) return Fail("SetPixelFormat");

    HGLRC legacy = wglCreateContext(dc_);
    if (!legacy) return Fail("wglCreateContext");
    if (!wglMakeCurrent(dc_, legacy)) {
        // The legacy context is still only a local here, so Destroy would not find it and it must
        // be deleted on the spot.
        wglDeleteContext(legacy);
        return Fail("wglMakeCurrent");
    }
    if (!with_attributes) {
        context_ = legacy;
        return true;
    }

    // A core context can only be asked for through a function that a current
    // context has looked up.
    const auto create_with_attributes = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    HGLRC made = nullptr;
    if (create_with_attributes) {
        // ForwardCompatible falls through to the core bit and differs from Core only in its flag:
        // 3.3 ForwardCompatible asks for major 3, minor 3, the core bit and the forward-compatible
        // flag. The final 0 ends the attribute list.
        const int profile_bit = profile == Profile::Compatibility ? WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB
                                : profile == Profile::Es          ? 0x4  // WGL_CONTEXT_ES2_PROFILE_BIT_EXT
                                                                  : WGL_CONTEXT_CORE_PROFILE_BIT_ARB;
        const int flags = profile == Profile::ForwardCompatible ? WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0;
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, major, WGL_CONTEXT_MINOR_VERSION_ARB, minor,
                                  WGL_CONTEXT_PROFILE_MASK_ARB, profile_bit, WGL_CONTEXT_FLAGS_ARB, flags, 0};
        made = create_with_attributes(dc_, nullptr, attributes);
    }
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    // Null both when the lookup found no function and when the driver refused the request, so the
    // two share one message.
    if (!made) {
        char step[80];
        // Indexed by the value of Profile, so the order must follow the enum: Es is 3 and gives
        // "ES".
        static const char* const names[] = {"compatibility", "core", "forward-compatible", "ES"};
        std::snprintf(step, sizeof step, "wglCreateContextAttribsARB (%d.%d %s)", major, minor,
                      names[static_cast<int>(profile)]);
        return Fail(step);
    }
    if (!wglMakeCurrent(dc_, made)) {
        wglDeleteContext(made);
        return Fail("wglMakeCurrent (the context made with attributes)");
    }
    // Set only once the context is current, because ok() reads this member as success.
    context_ = made;
    return true;
}

// Releases in reverse order of creation, as ReleaseDC needs the window. Members are nulled on the
// way, so the destructor's call after a failed constructor does nothing more.
void GlWindow::Destroy() {
    if (context_) {
        // Leaves another window's context current if that is what this thread is using.
        if (wglGetCurrentContext() == context_) wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(context_);
        context_ = nullptr;
    }
    if (dc_) {
        ReleaseDC(window_, dc_);
        dc_ = nullptr;
    }
    if (window_) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
}
