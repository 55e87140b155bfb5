/* A glad 2 WGL program: a legacy context, gladLoadWGL, a 3.3 core debug
 * context through wglCreateContextAttribsARB, gladLoaderLoadGL, the version
 * and extension flags, a debug callback and a triangle read back. Built
 * unchanged against Brisel46's glad/gl.h and glad/wgl.h. */
#include <windows.h>

#include <glad/gl.h>
#include <glad/wgl.h>

#include <stdio.h>
#include <stdlib.h>

#include "triangle_check.h"

/* Loads in two stages, because the function that creates a core context is itself an extension
   reachable only under a current context. A bootstrap context serves to load the WGL functions,
   then gives way to the 3.3 core context, under which the GL functions are loaded. The debug
   message and the triangle are checked in turn, and a failed check returns at once, leaving
   cleanup to process exit. */
static int debug_messages = 0;

/* Counts messages for main, which expects exactly one. */
static void GLAD_API_PTR on_debug_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                          const GLchar *message, const void *user) {
    (void)source; (void)type; (void)id; (void)severity; (void)length; (void)user;
    ++debug_messages;
    printf("debug message: %s\n", message);
}

int main(void) {
    const int width = 64, height = 64;
    WNDCLASSA window_class;
    HWND window;
    HDC dc;
    PIXELFORMATDESCRIPTOR format;
    HGLRC bootstrap, context;
    int wgl_version, version;
    /* Name and value pairs, ended by the single zero. */
    int attributes[] = {
        WGL_CONTEXT_MAJOR_VERSION_ARB, 3,
        WGL_CONTEXT_MINOR_VERSION_ARB, 3,
        WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
        WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_DEBUG_BIT_ARB,
        0,
    };

    ZeroMemory(&window_class, sizeof window_class);
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(NULL);
    window_class.lpszClassName = "glad_wgl";
    RegisterClassA(&window_class);
    /* A popup has no frame, so the client area is the full 64 x 64 that the triangle check is
       told. */
    window = CreateWindowExA(0, "glad_wgl", "glad WGL", WS_POPUP, 0, 0, width, height, NULL, NULL,
                             window_class.hInstance, NULL);
    dc = GetDC(window);

    ZeroMemory(&format, sizeof format);
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    /* The format must be set before wglCreateContext, and can be set only once for a window. */
    SetPixelFormat(dc, ChoosePixelFormat(dc, &format), &format);

    bootstrap = wglCreateContext(dc);
    wglMakeCurrent(dc, bootstrap);
    wgl_version = gladLoadWGL(dc, (GLADloadfunc) wglGetProcAddress);
    if (!wgl_version) {
        printf("failed to load WGL\n");
        return EXIT_FAILURE;
    }
    printf("WGL %d.%d\n", GLAD_VERSION_MAJOR(wgl_version), GLAD_VERSION_MINOR(wgl_version));
    /* Checked before the call below, whose pointer is usable only if the driver has the extension. */
    if (!GLAD_WGL_ARB_create_context || !GLAD_WGL_ARB_create_context_profile) {
        printf("no WGL_ARB_create_context_profile\n");
        return EXIT_FAILURE;
    }

    context = wglCreateContextAttribsARB(dc, NULL, attributes);
    if (!context) {
        printf("no OpenGL 3.3 core context\n");
        return EXIT_FAILURE;
    }
    wglMakeCurrent(dc, context);
    /* Safe to drop only now that the core context has replaced it as the current one. */
    wglDeleteContext(bootstrap);

    version = gladLoaderLoadGL();
    if (!version) {
        printf("failed to load OpenGL\n");
        return EXIT_FAILURE;
    }
    printf("OpenGL %d.%d\n", GLAD_VERSION_MAJOR(version), GLAD_VERSION_MINOR(version));
    /* Tests the flag and the returned number separately, so the two must agree. */
    if (!GLAD_GL_VERSION_3_3 || version < GLAD_MAKE_VERSION(3, 3)) {
        printf("OpenGL 3.3 is missing\n");
        return EXIT_FAILURE;
    }
    if (GLAD_GL_KHR_debug) {
        glEnable(GL_DEBUG_OUTPUT);
        /* Makes the callback run before glDebugMessageInsert returns, so the count can be tested
           right after it. */
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(on_debug_message, NULL);
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1, GL_DEBUG_SEVERITY_NOTIFICATION,
                             -1, "hello from the program");
    }
    if (!GLAD_GL_KHR_debug || debug_messages != 1) {
        printf("no debug message\n");
        return EXIT_FAILURE;
    }
    /* Detaches the callback, so that messages raised while drawing are neither printed nor
       counted. */
    glDebugMessageCallback(NULL, NULL);

    /* Read back before SwapBuffers, which leaves the back buffer undefined. */
    if (!draw_and_check_triangle(width, height)) return EXIT_FAILURE;
    SwapBuffers(dc);

    /* Undone in reverse: the context is released, then deleted, and the device context and window
       follow. No GL call may come after the unload. */
    wglMakeCurrent(NULL, NULL);
    wglDeleteContext(context);
    gladLoaderUnloadGL();
    ReleaseDC(window, dc);
    DestroyWindow(window);
    printf("glad program: ok\n");
    return EXIT_SUCCESS;
}
