/* An application built against an installed Brisel, as users build theirs:
 * through the CMake package, through pkg-config, and in MSVC mode against
 * Brisel.lib. It makes a context, asks a query and a flag, calls stdcall
 * forwarders with arguments and reads the error text, and prints
 * "consumer: ok" or what went wrong.
 *
 * It needs no C runtime, so that the MSVC-mode build links with none (this
 * machine has none): Win32 calls only, and with CONSUMER_OWN_ENTRY an entry
 * point of its own. */
#include <windows.h>

#include <brisel.h>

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

static int starts_with(const char *text, const char *prefix)
{
    while (*prefix && *text == *prefix) ++text, ++prefix;
    return *prefix == 0;
}

/* The stack pointer, to see that a stdcall forwarder pops exactly the bytes
 * the prototype's caller pushed. Only 32-bit has callee-popped arguments. */
#if defined(__i386__)
#  define READ_STACK_POINTER(value) __asm__ __volatile__("movl %%esp, %0" : "=r"(value))
#else
#  define READ_STACK_POINTER(value) ((value) = 0)
#endif

static int make_context(void)
{
    WNDCLASSA window_class;
    PIXELFORMATDESCRIPTOR format;
    BYTE *bytes;
    unsigned i;
    HWND window;
    HDC dc;
    HGLRC context;
    int chosen;

    /* No struct initialiser: the compiler would call memset, which lives in
     * the C runtime. */
    for (bytes = (BYTE *)&window_class, i = 0; i < sizeof window_class; ++i) bytes[i] = 0;
    for (bytes = (BYTE *)&format, i = 0; i < sizeof format; ++i) bytes[i] = 0;

    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(NULL);
    window_class.lpszClassName = "BriselConsumer";
    if (!RegisterClassA(&window_class)) return 0;
    window = CreateWindowExA(0, "BriselConsumer", "consumer", WS_POPUP, 0, 0, 64, 64, NULL, NULL,
                             window_class.hInstance, NULL);
    if (!window || !(dc = GetDC(window))) return 0;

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

static int run(void)
{
    size_t stack_before, stack_after;
    GLfloat color[4];
    GLdouble attribute[4];
    const char *error_text;

    if (glCreateProgram() != 0) return fail("glCreateProgram forwarded before any query");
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

    /* No driver offers every function of the table. */
    error_text = glGetErrorX();
    if (!error_text || !starts_with(error_text, "Failed to install extension <"))
        return fail("glGetErrorX names no failed lookup");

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
