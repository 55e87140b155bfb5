/* The GLFW calls of GLFW/glfw3.h over Win32 and WGL, as GLFW makes them: a
 * window of the class style CS_OWNDC, a pixel format from ChoosePixelFormat,
 * and a context from wglCreateContextAttribsARB, fetched under a legacy
 * context, whenever a version, profile or debug context is asked for. It
 * knows nothing of the loader the program uses. */
#include "GLFW/glfw3.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <GL/gl.h>
#include <GL/wglext.h>

#include <stdlib.h>

/* Keeps one heap record per window, tying its handle, device context, GL context and close flag
   together. glfwInit must come first: it registers the window class and resets the hints, which
   then stay in force from window to window until changed. glfwCreateWindow turns size and hints
   into a record and stores its address in the window's user data, so that window_procedure can
   raise the close flag while glfwPollEvents dispatches messages. The caller owns the record until
   glfwDestroyWindow; report passes errors to the callback, if one is set. */
struct GLFWwindow {
    HWND window;
    HDC dc;
    HGLRC context;
    int should_close;
};

static const char window_class[] = "GlfwStandIn";
static GLFWerrorfun error_callback;
static struct {
    int visible, major, minor, profile, forward, debug;
} hints;
static int initialised;

static void report(int code, const char *description) {
    if (error_callback) error_callback(code, description);
}

/* Version 1.0 with any profile stands for no particular request, and context_as_hinted then keeps
   the legacy context. Since glfwInit calls this, hints set before it are lost. */
static void default_hints(void) {
    hints.visible = GLFW_TRUE;
    hints.major = 1;
    hints.minor = 0;
    hints.profile = GLFW_OPENGL_ANY_PROFILE;
    hints.forward = GLFW_FALSE;
    hints.debug = GLFW_FALSE;
}

static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        /* Null until glfwCreateWindow has stored the record, as messages already arrive during
           CreateWindowExA. */
        GLFWwindow *handle = (GLFWwindow *)GetWindowLongPtrA(window, GWLP_USERDATA);
        if (handle) handle->should_close = GLFW_TRUE;
        /* Not passed on: DefWindowProc answers WM_CLOSE by destroying the window, while the
           program still holds its record. */
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

/* wglGetProcAddress answers 1, 2, 3 or -1 for some missing names on some drivers. */
static PROC wgl_function(const char *name) {
    /* Needs a current context; without one wglGetProcAddress finds nothing. */
    PROC proc = wglGetProcAddress(name);
    const INT_PTR value = (INT_PTR)proc;
    return value == 1 || value == 2 || value == 3 || value == -1 ? NULL : proc;
}

int glfwInit(void) {
    WNDCLASSA description;
    if (initialised) return GLFW_TRUE;
    ZeroMemory(&description, sizeof description);
    /* A private device context for each window lets the record keep its dc, with the pixel format
       set on it, for the window's whole life. */
    description.style = CS_OWNDC;
    description.lpfnWndProc = window_procedure;
    description.hInstance = GetModuleHandleA(NULL);
    description.lpszClassName = window_class;
    if (!RegisterClassA(&description)) {
        report(0x00010008, "RegisterClass failed");
        return GLFW_FALSE;
    }
    default_hints();
    initialised = GLFW_TRUE;
    return GLFW_TRUE;
}

void glfwTerminate(void) {
    if (!initialised) return;
    /* Windows have to be destroyed before this, because Windows refuses to unregister a class that
       still has any. */
    UnregisterClassA(window_class, GetModuleHandleA(NULL));
    initialised = GLFW_FALSE;
}

GLFWerrorfun glfwSetErrorCallback(GLFWerrorfun callback) {
    GLFWerrorfun previous = error_callback;
    error_callback = callback;
    return previous;
}

void glfwWindowHint(int hint, int value) {
    switch (hint) {
    case GLFW_VISIBLE: hints.visible = value; break;
    case GLFW_CONTEXT_VERSION_MAJOR: hints.major = value; break;
    case GLFW_CONTEXT_VERSION_MINOR: hints.minor = value; break;
    case GLFW_OPENGL_PROFILE: hints.profile = value; break;
    case GLFW_OPENGL_FORWARD_COMPAT: hints.forward = value; break;
    case GLFW_OPENGL_DEBUG_CONTEXT: hints.debug = value; break;
    default: report(0x00010003, "unknown window hint"); break;
    }
}

/* The context the hints ask for on `dc`, whose legacy context is current. */
static HGLRC context_as_hinted(HDC dc, HGLRC legacy) {
    PFNWGLCREATECONTEXTATTRIBSARBPROC create_context;
    int attributes[16], n = 0;
    HGLRC context;
    /* With untouched hints the driver picks the version of the legacy context; glfw_glad1.c takes
       this path and then checks for 3.3 itself. */
    if (hints.major == 1 && hints.minor == 0 && hints.profile == GLFW_OPENGL_ANY_PROFILE && !hints.forward &&
        !hints.debug) {
        return legacy;
    }
    create_context = (PFNWGLCREATECONTEXTATTRIBSARBPROC)(void (*)(void))wgl_function("wglCreateContextAttribsARB");
    if (!create_context) {
        report(0x00010006, "WGL: wglCreateContextAttribsARB is missing");
        return NULL;
    }
    /* Name and value pairs, closed by a zero. At most four pairs are written, so 3.3 core with
       debug fills eight entries, the zero lands at index 8, and 16 are enough. */
    attributes[n++] = WGL_CONTEXT_MAJOR_VERSION_ARB;
    attributes[n++] = hints.major;
    attributes[n++] = WGL_CONTEXT_MINOR_VERSION_ARB;
    attributes[n++] = hints.minor;
    if (hints.profile != GLFW_OPENGL_ANY_PROFILE) {
        attributes[n++] = WGL_CONTEXT_PROFILE_MASK_ARB;
        attributes[n++] = hints.profile == GLFW_OPENGL_CORE_PROFILE ? WGL_CONTEXT_CORE_PROFILE_BIT_ARB
                                                                    : WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB;
    }
    /* Both flags share one attribute, so their bits are combined; with neither set the pair is
       left out. */
    if (hints.forward || hints.debug) {
        attributes[n++] = WGL_CONTEXT_FLAGS_ARB;
        attributes[n++] = (hints.forward ? WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0) |
                          (hints.debug ? WGL_CONTEXT_DEBUG_BIT_ARB : 0);
    }
    attributes[n] = 0;
    context = create_context(dc, NULL, attributes);
    if (!context) report(0x00010007, "WGL: the driver refused the context");
    return context;
}

/* Returns a window whose context is not current, so the caller must call glfwMakeContextCurrent
   before any GL call. The monitor and share arguments are ignored: no full screen, no shared
   objects. */
GLFWwindow *glfwCreateWindow(int width, int height, const char *title, GLFWmonitor *monitor, GLFWwindow *share) {
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    RECT frame;
    PIXELFORMATDESCRIPTOR wanted;
    int format;
    HGLRC legacy;
    GLFWwindow *window;
    (void)monitor;
    (void)share;
    if (!initialised) {
        report(0x00010001, "GLFW is not initialised");
        return NULL;
    }
    window = (GLFWwindow *)calloc(1, sizeof *window);
    if (!window) return NULL;
    frame.left = frame.top = 0;
    frame.right = width;
    frame.bottom = height;
    /* Grows the wanted client area to the outer size CreateWindowExA expects. With borders of 8
       pixels a width of 96 gives left -8 and right 104, so the window is made 112 wide. */
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    window->window = CreateWindowExA(0, window_class, title, style, 0, 0, frame.right - frame.left,
                                     frame.bottom - frame.top, NULL, NULL, GetModuleHandleA(NULL), NULL);
    if (!window->window) goto failed;
    SetWindowLongPtrA(window->window, GWLP_USERDATA, (LONG_PTR)window);
    window->dc = GetDC(window->window);

    ZeroMemory(&wanted, sizeof wanted);
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 24;
    wanted.cAlphaBits = 8;
    wanted.cDepthBits = 24;
    wanted.cStencilBits = 8;
    format = ChoosePixelFormat(window->dc, &wanted);
    /* Has to precede wglCreateContext, which needs a pixel format on the device context. Windows
       lets a window's format be set only once. */
    if (!format || !SetPixelFormat(window->dc, format, &wanted)) goto failed;

    legacy = wglCreateContext(window->dc);
    /* Made current so that context_as_hinted can look up wglCreateContextAttribsARB. */
    if (!legacy || !wglMakeCurrent(window->dc, legacy)) goto failed;
    window->context = context_as_hinted(window->dc, legacy);
    wglMakeCurrent(NULL, NULL);
    /* Equal handles mean the legacy context is the result and must live. Otherwise it was only a
       means to fetch the function, and goes even if the hinted context failed. */
    if (window->context != legacy) wglDeleteContext(legacy);
    if (!window->context) goto failed;
    if (hints.visible) ShowWindow(window->window, SW_SHOWNORMAL);
    return window;

failed:
    report(0x00010008, "the window or its context could not be made");
    /* Copes with a half-built record: calloc left the unset handles null, and each is tested
       before its release. */
    glfwDestroyWindow(window);
    return NULL;
}

void glfwDestroyWindow(GLFWwindow *window) {
    if (!window) return;
    if (window->context) {
        /* Released from this thread first if current, then deleted, before the device context and
           window it was made for. */
        if (wglGetCurrentContext() == window->context) wglMakeCurrent(NULL, NULL);
        wglDeleteContext(window->context);
    }
    if (window->dc) ReleaseDC(window->window, window->dc);
    if (window->window) DestroyWindow(window->window);
    free(window);
}

void glfwMakeContextCurrent(GLFWwindow *window) {
    /* A null window detaches the thread's current context. */
    if (!(window ? wglMakeCurrent(window->dc, window->context) : wglMakeCurrent(NULL, NULL))) {
        report(0x00010008, "WGL: wglMakeCurrent failed");
    }
}

/* As GLFW answers: the driver's function, or else opengl32.dll's own export. */
GLFWglproc glfwGetProcAddress(const char *procname) {
    PROC proc = wgl_function(procname);
    /* wglGetProcAddress returns null for the OpenGL 1.1 functions, such as glClear, which
       opengl32.dll exports itself. */
    if (!proc) proc = GetProcAddress(GetModuleHandleA("opengl32.dll"), procname);
    return (GLFWglproc)(void (*)(void))proc;
}

void glfwSwapInterval(int interval) {
    PFNWGLSWAPINTERVALEXTPROC swap_interval =
        (PFNWGLSWAPINTERVALEXTPROC)(void (*)(void))wgl_function("wglSwapIntervalEXT");
    /* Acts on the current context's window; a driver without the extension is passed over
       silently. */
    if (swap_interval) swap_interval(interval);
}

int glfwWindowShouldClose(GLFWwindow *window) { return window->should_close; }

void glfwSetWindowShouldClose(GLFWwindow *window, int value) { window->should_close = value; }

void glfwGetFramebufferSize(GLFWwindow *window, int *width, int *height) {
    RECT area;
    GetClientRect(window->window, &area);
    if (width) *width = area.right - area.left;
    if (height) *height = area.bottom - area.top;
}

void glfwSwapBuffers(GLFWwindow *window) { SwapBuffers(window->dc); }

void glfwPollEvents(void) {
    MSG message;
    /* Takes messages for all windows of the calling thread and returns once the queue is empty,
       without waiting. */
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
