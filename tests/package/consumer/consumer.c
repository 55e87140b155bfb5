/* An application built against an installed Brisel, as users build theirs:
 * through the CMake package, through pkg-config, and in MSVC mode against
 * the .lib. It makes a context, asks a query and a flag, calls stdcall
 * forwarders with arguments and reads the error text, and prints
 * "consumer: ok" or what went wrong.
 *
 * Built with CONSUMER_BRISEL46 it is the same program against brisel46.h and
 * Brisel46.dll, and then goes on as a modern program does, with what only
 * Brisel46 exports: a core-profile context from wglChoosePixelFormatARB and
 * wglCreateContextAttribsARB, and OpenGL 3 functions called in it.
 *
 * It needs no C runtime, so that the MSVC-mode build links with none (this
 * machine has none): Win32 calls only, and with CONSUMER_OWN_ENTRY an entry
 * point of its own. */
#include <windows.h>

#ifdef CONSUMER_BRISEL46
#  include <brisel46.h>
#else
#  include <brisel.h>
#endif

static void say(const char *text)
{
    DWORD length = 0, written;
    while (text[length]) ++length;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

static int fail(const char *what)
{
    say("consumer: ");
    say(what);
    say("\n");
    return 1;
}

#ifndef CONSUMER_BRISEL46
static int starts_with(const char *text, const char *prefix)
{
    while (*prefix && *text == *prefix) ++text, ++prefix;
    return *prefix == 0;
}
#endif

/* The stack pointer, to see that a stdcall forwarder pops exactly the bytes
 * the prototype's caller pushed. Only 32-bit has callee-popped arguments. */
#if defined(__i386__)
#  define READ_STACK_POINTER(value) __asm__ __volatile__("movl %%esp, %0" : "=r"(value))
#else
#  define READ_STACK_POINTER(value) ((value) = 0)
#endif

/* No struct initialiser: the compiler would call memset, which lives in the
 * C runtime. */
static void clear(void *object, unsigned size)
{
    BYTE *bytes = (BYTE *)object;
    while (size--) *bytes++ = 0;
}

/* A hidden window whose device context keeps its pixel format. */
static HDC create_window_dc(void)
{
    static WORD window_class_atom;
    HWND window;

    if (!window_class_atom) {
        WNDCLASSA window_class;
        clear(&window_class, sizeof window_class);
        window_class.style = CS_OWNDC;
        window_class.lpfnWndProc = DefWindowProcA;
        window_class.hInstance = GetModuleHandleA(NULL);
        window_class.lpszClassName = "BriselConsumer";
        if (!(window_class_atom = RegisterClassA(&window_class))) return NULL;
    }
    window = CreateWindowExA(0, "BriselConsumer", "consumer", WS_POPUP, 0, 0, 64, 64, NULL, NULL,
                             GetModuleHandleA(NULL), NULL);
    return window ? GetDC(window) : NULL;
}

/* A legacy context, current. */
static int make_context(void)
{
    PIXELFORMATDESCRIPTOR format;
    HDC dc = create_window_dc();
    HGLRC context;
    int chosen;

    if (!dc) return 0;
    clear(&format, sizeof format);
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    chosen = ChoosePixelFormat(dc, &format);
    if (!chosen || !SetPixelFormat(dc, chosen, &format)) return 0;
    context = wglCreateContext(dc);
    return context && wglMakeCurrent(dc, context);
}

#ifdef CONSUMER_BRISEL46
/* A 3.3 core-profile context on a window of its own, current, made as
 * examples/core_triangle.c makes it: the pixel format and the context from
 * WGL extension functions that Brisel46 exports. */
static const char *make_core_context(void)
{
    static const int format_attributes[] = {
        WGL_DRAW_TO_WINDOW_ARB, GL_TRUE,
        WGL_SUPPORT_OPENGL_ARB, GL_TRUE,
        WGL_DOUBLE_BUFFER_ARB,  GL_TRUE,
        WGL_PIXEL_TYPE_ARB,     WGL_TYPE_RGBA_ARB,
        WGL_COLOR_BITS_ARB,     24,
        0,
    };
    static const int context_attributes[] = {
        WGL_CONTEXT_MAJOR_VERSION_ARB, 3,
        WGL_CONTEXT_MINOR_VERSION_ARB, 3,
        WGL_CONTEXT_PROFILE_MASK_ARB,  WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
        0,
    };
    PIXELFORMATDESCRIPTOR described;
    HDC dc = create_window_dc();
    HGLRC context;
    int format = 0;
    UINT count = 0;

    if (!dc) return "no second window";
    if (!wglChoosePixelFormatARB(dc, format_attributes, NULL, 1, &format, &count) || count == 0)
        return "wglChoosePixelFormatARB chose no pixel format";
    if (!DescribePixelFormat(dc, format, sizeof described, &described) || !SetPixelFormat(dc, format, &described))
        return "the chosen pixel format cannot be set";
    context = wglCreateContextAttribsARB(dc, NULL, context_attributes);
    if (!context) return "wglCreateContextAttribsARB made no 3.3 core-profile context";
    if (!wglMakeCurrent(dc, context)) return "the core-profile context cannot be made current";
    return NULL;
}

/* What only Brisel46 has: the core-profile context, then OpenGL 3 functions
 * in it, with results and a 64-bit argument. */
static int run_core_profile(void)
{
    size_t stack_before, stack_after;
    const char *fault;
    GLint value = 0;
    GLuint vertex_array = 0;
    GLsync fence;
    GLenum waited;

    if (!glExtensionSupported("WGL_ARB_create_context_profile"))
        return fail("WGL_ARB_create_context_profile not found");
    if ((fault = make_core_context()) != NULL) return fail(fault);
    /* The new context's functions are looked up by a query made in it. */
    if (!glExtensionSupported("GL_ARB_vertex_array_object")) return fail("GL_ARB_vertex_array_object not found");

    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &value);
    if (!(value & GL_CONTEXT_CORE_PROFILE_BIT)) return fail("the context is not a core profile");
    glGetIntegerv(GL_MAJOR_VERSION, &value);
    if (value < 3) return fail("the core-profile context is older than OpenGL 3");
    if (!glGetStringi(GL_EXTENSIONS, 0)) return fail("glGetStringi gave no extension name");

    glGenVertexArrays(1, &vertex_array);
    glBindVertexArray(vertex_array);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    if (!vertex_array || !glIsVertexArray(vertex_array) || (GLuint)value != vertex_array)
        return fail("glGenVertexArrays and glBindVertexArray did not reach the driver");

    /* A GLuint64 timeout: 16 bytes of arguments on 32-bit. */
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!fence) return fail("glFenceSync gave no sync object");
    READ_STACK_POINTER(stack_before);
    waited = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, (GLuint64)60 * 1000 * 1000 * 1000);
    READ_STACK_POINTER(stack_after);
    if (stack_before != stack_after) return fail("the stack moved across glClientWaitSync");
    if (waited != GL_ALREADY_SIGNALED && waited != GL_CONDITION_SATISFIED)
        return fail("glClientWaitSync did not see the fence signalled");
    glDeleteSync(fence);

    say("consumer: core profile, OpenGL ");
    say(glVersion() ? glVersion() : "(no version)");
    say("\n");
    return 0;
}
#endif

static int run(void)
{
    size_t stack_before, stack_after;
    GLfloat color[4];
    GLdouble attribute[4];
    const char *error_text;

    if (glCreateProgram() != 0) return fail("glCreateProgram forwarded before any query");
#ifdef CONSUMER_BRISEL46
    if (wglCreateContextAttribsARB(NULL, NULL, NULL) != NULL)
        return fail("wglCreateContextAttribsARB forwarded before any query");
#endif
    if (!make_context()) return fail("no OpenGL context");

    if (!glExtensionSupported("GL_ARB_vertex_buffer_object")) return fail("GL_ARB_vertex_buffer_object not found");
    if (!HasGL_ARB_multitexture()) return fail("HasGL_ARB_multitexture is false");

    /* 16 and 36 bytes of arguments, floats and doubles. */
    READ_STACK_POINTER(stack_before);
    glBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
    glVertexAttrib4d(1, 2.0, -4.0, 0.5, 8.0);
    READ_STACK_POINTER(stack_after);
    if (stack_before != stack_after) return fail("the stack moved across stdcall forwarders");

    glGetFloatv(GL_BLEND_COLOR, color);
    if (color[0] != 0.25f || color[1] != 0.5f || color[2] != 0.75f || color[3] != 1.0f)
        return fail("glBlendColor did not reach the driver");
    glGetVertexAttribdv(1, GL_CURRENT_VERTEX_ATTRIB, attribute);
    if (attribute[0] != 2.0 || attribute[1] != -4.0 || attribute[2] != 0.5 || attribute[3] != 8.0)
        return fail("glVertexAttrib4d did not reach the driver");
    if (glCreateProgram() == 0) return fail("glCreateProgram returned 0 after the query");

    error_text = glGetErrorX();
#ifdef CONSUMER_BRISEL46
    /* Brisel46 asks only for what the context offers, all of which Mesa has. */
    if (!error_text || error_text[0] != '\0') return fail("glGetErrorX names a failed lookup on a sound driver");
#else
    /* No driver offers every function of the table. */
    if (!error_text || !starts_with(error_text, "Failed to install extension <"))
        return fail("glGetErrorX names no failed lookup");
#endif

#ifdef CONSUMER_BRISEL46
    if (run_core_profile() != 0) return 1;
#endif
    say("consumer: ok\n");
    return 0;
}

#ifdef CONSUMER_OWN_ENTRY
/* What an MSVC-mode compiler expects of the C runtime it does not have. */
int _fltused;

void consumer_entry(void) { ExitProcess((UINT)run()); }
#else
int main(void) { return run(); }
#endif
