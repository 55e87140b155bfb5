/* A glad 2 WGL program as Visual Studio builds it: a legacy context,
 * gladLoaderLoadWGL, a 3.3 core debug context through
 * wglCreateContextAttribsARB, gladLoadGL, the version and extension flags, a
 * debug callback and a clear read back. Built unchanged against Brisel46's
 * glad/gl.h and glad/wgl.h by clang in MSVC mode.
 *
 * It needs no C runtime (this machine has none for MSVC mode): Win32 calls
 * only, and an entry point of its own. */
#include <windows.h>

#include <glad/gl.h>
#include <glad/wgl.h>

static void say(const char *text)
{
    DWORD length = 0, written;
    while (text[length]) ++length;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

static int fail(const char *what)
{
    say("glad program: ");
    say(what);
    say("\n");
    return 1;
}

/* No struct initialiser: the compiler would call memset, of the C runtime. */
static void clear(void *object, unsigned size)
{
    BYTE *bytes = (BYTE *)object;
    while (size--) *bytes++ = 0;
}

static int debug_messages = 0;

static void GLAD_API_PTR on_debug_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                          const GLchar *message, const void *user)
{
    (void)source; (void)type; (void)id; (void)severity; (void)length; (void)message; (void)user;
    ++debug_messages;
}

static int run(void)
{
    static const int attributes[] = {
        WGL_CONTEXT_MAJOR_VERSION_ARB, 3,
        WGL_CONTEXT_MINOR_VERSION_ARB, 3,
        WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
        WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_DEBUG_BIT_ARB,
        0,
    };
    WNDCLASSA window_class;
    PIXELFORMATDESCRIPTOR format;
    HWND window;
    HDC dc;
    HGLRC bootstrap, context;
    GLubyte pixel[4];
    int version;

    clear(&window_class, sizeof window_class);
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(NULL);
    window_class.lpszClassName = "glad_msvc";
    RegisterClassA(&window_class);
    window = CreateWindowExA(0, "glad_msvc", "glad", WS_POPUP, 0, 0, 16, 16, NULL, NULL, window_class.hInstance, NULL);
    dc = GetDC(window);
    clear(&format, sizeof format);
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.iLayerType = PFD_MAIN_PLANE;
    if (!SetPixelFormat(dc, ChoosePixelFormat(dc, &format), &format)) return fail("no pixel format");

    bootstrap = wglCreateContext(dc);
    wglMakeCurrent(dc, bootstrap);
    if (!gladLoaderLoadWGL(dc)) return fail("failed to load WGL");
    if (!GLAD_WGL_ARB_create_context_profile) return fail("no WGL_ARB_create_context_profile");
    context = wglCreateContextAttribsARB(dc, NULL, attributes);
    if (!context) return fail("no OpenGL 3.3 core context");
    wglMakeCurrent(dc, context);

    version = gladLoadGL((GLADloadfunc) wglGetProcAddress);
    if (!version) return fail("failed to load OpenGL");
    if (GLAD_VERSION_MAJOR(version) < 3 || !GLAD_GL_VERSION_3_3) return fail("OpenGL 3.3 is missing");
    if (!GLAD_GL_KHR_debug) return fail("no GL_KHR_debug");
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(on_debug_message, NULL);
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                         "hello");
    if (debug_messages != 1) return fail("no debug message");

    glClearColor(1.0f, 0.6f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    if (pixel[0] != 255 || pixel[1] != 153 || pixel[2] != 51) return fail("the clear colour is not read back");
    if (glGetError() != GL_NO_ERROR) return fail("a GL error");
    gladLoaderUnloadGL();
    say("glad program: ok\n");
    return 0;
}

/* What an MSVC-mode compiler expects of the C runtime it does not have. */
int _fltused;

void program_entry(void) { ExitProcess((UINT)run()); }
