#pragma once
// A hidden window with a rendering context of its own, for tests that need the
// real driver behind WGL. Nothing here goes through Brisel.

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

class GlWindow {
public:
    enum class Profile {
        Compatibility,  // wglCreateContext: the driver's richest legacy context
        Core,           // wglCreateContextAttribsARB, 3.2 core: no GL_EXTENSIONS string
        // With a version only: the core profile with the forward-compatible
        // flag, and OpenGL ES (WGL_EXT_create_context_es2_profile).
        ForwardCompatible,
        Es,
    };

    static constexpr int Width = 64;
    static constexpr int Height = 64;

    // Creates the window, its pixel format and context, and makes the context
    // current on the calling thread. On failure ok() is false and error() names
    // the step that failed; whatever was made is released again.
    explicit GlWindow(Profile profile = Profile::Compatibility);
    // The same, with a context of OpenGL (or OpenGL ES) `major`.`minor` made
    // by wglCreateContextAttribsARB in `profile`.
    GlWindow(int major, int minor, Profile profile);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }

    HWND window() const { return window_; }
    HDC dc() const { return dc_; }
    HGLRC context() const { return context_; }

    // Makes this window's context current again, after another one was.
    bool MakeCurrent() const;

private:
    bool Fail(const char* step);
    bool Create(Profile profile);
    bool Create(Profile profile, int major, int minor, bool with_attributes);
    void Destroy();

    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
    std::string error_;
};

// The GoogleTest form: stops the test, loudly, when no context can be had.
#define ASSERT_GL_WINDOW(window) ASSERT_TRUE((window).ok()) << (window).error()
