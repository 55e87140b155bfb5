/* A glad 1 program that reads glad's variables where glad's own hold: before
 * the first load with a context current, on a thread with no context after a
 * load on another, after a load under a second context of another version
 * (OpenGL ES 3.2 after 4.5), and after a load with no context current. Built
 * unchanged against Brisel46's glad/glad.h, windows.h first. */
#include <windows.h>

#include <glad/glad.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct reading {
    int version_1_0, version_3_2, version_4_0, version_4_5, khr_debug;
    int major, minor;
};

static struct reading read_variables(void) {
    struct reading r;
    r.version_1_0 = GLAD_GL_VERSION_1_0;
    r.version_3_2 = GLAD_GL_VERSION_3_2;
    r.version_4_0 = GLAD_GL_VERSION_4_0;
    r.version_4_5 = GLAD_GL_VERSION_4_5;
    r.khr_debug = GLAD_GL_KHR_debug;
    r.major = GLVersion.major;
    r.minor = GLVersion.minor;
    return r;
}

static DWORD WINAPI read_without_a_context(LPVOID out) {
    if (wglGetCurrentContext() != NULL) return 1;
    *(struct reading *)out = read_variables();
    return 0;
}

static struct reading read_on_another_thread(void) {
    struct reading r;
    DWORD result = 1;
    HANDLE thread;
    memset(&r, 0xff, sizeof r);
    thread = CreateThread(NULL, 0, read_without_a_context, &r, 0, NULL);
    if (!thread || WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeThread(thread, &result) ||
        result != 0) {
        printf("the reading thread failed\n");
        exit(EXIT_FAILURE);
    }
    CloseHandle(thread);
    return r;
}

static int failures = 0;

static void expect(const char *what, struct reading got, struct reading want) {
    const int right = memcmp(&got, &want, sizeof got) == 0;
    printf("%s %s: 1.0 %d, 3.2 %d, 4.0 %d, 4.5 %d, KHR_debug %d, GLVersion %d.%d", right ? "ok" : "FAIL", what,
           got.version_1_0, got.version_3_2, got.version_4_0, got.version_4_5, got.khr_debug, got.major, got.minor);
    if (!right) {
        printf(" (expected 1.0 %d, 3.2 %d, 4.0 %d, 4.5 %d, KHR_debug %d, GLVersion %d.%d)", want.version_1_0,
               want.version_3_2, want.version_4_0, want.version_4_5, want.khr_debug, want.major, want.minor);
        ++failures;
    }
    printf("\n");
}

int main(void) {
    static const struct reading nothing = {0, 0, 0, 0, 0, 0, 0};
    static const struct reading compatibility_4_5 = {1, 1, 1, 1, 1, 4, 5};
    WNDCLASSA window_class;
    HWND window;
    HDC dc;
    PIXELFORMATDESCRIPTOR format;
    HGLRC legacy, es;
    struct reading es_3_2, es_after_unload;
    int es_attributes[] = {
        WGL_CONTEXT_MAJOR_VERSION_ARB, 3,
        WGL_CONTEXT_MINOR_VERSION_ARB, 2,
        WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_ES2_PROFILE_BIT_EXT,
        0,
    };

    ZeroMemory(&window_class, sizeof window_class);
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(NULL);
    window_class.lpszClassName = "glad_variables";
    RegisterClassA(&window_class);
    window = CreateWindowExA(0, "glad_variables", "glad variables", WS_POPUP, 0, 0, 64, 64, NULL, NULL,
                             window_class.hInstance, NULL);
    dc = GetDC(window);
    ZeroMemory(&format, sizeof format);
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.iLayerType = PFD_MAIN_PLANE;
    SetPixelFormat(dc, ChoosePixelFormat(dc, &format), &format);
    legacy = wglCreateContext(dc);
    wglMakeCurrent(dc, legacy);

    /* A context is current, but nothing has loaded yet. */
    expect("before the first load", read_variables(), nothing);

    if (!gladLoadGL()) {
        printf("failed to load OpenGL\n");
        return EXIT_FAILURE;
    }
    expect("after a load under the 4.5 context", read_variables(), compatibility_4_5);
    expect("on a thread with no context", read_on_another_thread(), compatibility_4_5);

    es = wglCreateContextAttribsARB(dc, NULL, es_attributes);
    if (!es) {
        printf("no OpenGL ES 3.2 context\n");
        return EXIT_FAILURE;
    }
    wglMakeCurrent(dc, es);
    if (!gladLoadGL()) {
        printf("failed to load OpenGL ES\n");
        return EXIT_FAILURE;
    }
    es_3_2 = read_variables();
    {
        /* The versions up to ES 3.2's numbers, as glad's; the ES context's
         * extension list is the driver's to choose. */
        struct reading want = {1, 1, 0, 0, 0, 3, 2};
        want.khr_debug = es_3_2.khr_debug;
        expect("after a load under the ES 3.2 context", es_3_2, want);
    }
    expect("on a thread with no context, after it", read_on_another_thread(), es_3_2);

    /* As after glfwMakeContextCurrent(NULL): the variables stay; glad 1's
     * load sets GLVersion to 0.0 first and fails. */
    wglMakeCurrent(NULL, NULL);
    expect("with no context current", read_variables(), es_3_2);
    if (gladLoadGL()) {
        printf("FAIL gladLoadGL() without a context succeeded\n");
        ++failures;
    }
    es_after_unload = es_3_2;
    es_after_unload.major = 0;
    es_after_unload.minor = 0;
    expect("after a load with no context current", read_variables(), es_after_unload);

    wglDeleteContext(es);
    wglDeleteContext(legacy);
    ReleaseDC(window, dc);
    DestroyWindow(window);
    if (failures) return EXIT_FAILURE;
    printf("glad program: ok\n");
    return EXIT_SUCCESS;
}
