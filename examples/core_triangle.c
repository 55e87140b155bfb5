/* core_triangle: draws one triangle in an OpenGL 3.3 core-profile context,
 * made and used through Brisel46 with no function pointer, and writes the
 * picture to a PNG file.
 *
 *   core_triangle OUTPUT.png
 *
 * A core-profile context comes from wglCreateContextAttribsARB, a WGL
 * extension function, and those are found only under a current context. So:
 * a legacy context on a helper window first, one query (it looks up every
 * function the driver offers, the WGL ones too), then the real window's pixel
 * format and context, and one more query in the new context.
 */
#include <stdio.h>

#include "brisel46.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

enum { WIDTH = 128, HEIGHT = 128 };

static const char *const vertex_source =
    "#version 330 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

static const char *const fragment_source =
    "#version 330 core\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(0.2, 0.8, 0.4, 1.0); }\n";

/* x, y in clip space: the centre of the picture is inside the triangle. */
static const GLfloat triangle[] = {
    -0.8f, -0.8f,
     0.8f, -0.8f,
     0.0f,  0.8f,
};

/* A hidden window whose device context keeps its pixel format. */
static HWND create_window(void)
{
    static int registered;
    if (!registered) {
        WNDCLASSA window_class = {0};
        window_class.style = CS_OWNDC;
        window_class.lpfnWndProc = DefWindowProcA;
        window_class.hInstance = GetModuleHandleA(NULL);
        window_class.lpszClassName = "BriselCoreTriangle";
        registered = RegisterClassA(&window_class) != 0;
    }
    return CreateWindowA("BriselCoreTriangle", "core_triangle", WS_POPUP, 0, 0, WIDTH, HEIGHT,
                         NULL, NULL, GetModuleHandleA(NULL), NULL);
}

/* Step 1: a legacy context, current on the helper window's device context. */
static HGLRC create_legacy_context(HDC dc)
{
    PIXELFORMATDESCRIPTOR format = {0};
    HGLRC context;
    int chosen;

    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    chosen = ChoosePixelFormat(dc, &format);
    if (!chosen || !SetPixelFormat(dc, chosen, &format)) return NULL;

    context = wglCreateContext(dc);
    if (!context || !wglMakeCurrent(dc, context)) return NULL;
    return context;
}

/* Step 3: the real window's pixel format and a 3.3 core-profile context,
 * both from WGL extension functions that Brisel46 exports. */
static HGLRC create_core_context(HDC dc)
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
    int format = 0;
    UINT count = 0;

    /* When nothing matches, some drivers answer TRUE and no format. */
    if (!wglChoosePixelFormatARB(dc, format_attributes, NULL, 1, &format, &count) || count == 0)
        return NULL;
    DescribePixelFormat(dc, format, sizeof described, &described);
    if (!SetPixelFormat(dc, format, &described)) return NULL;
    return wglCreateContextAttribsARB(dc, NULL, context_attributes);
}

static GLuint compile_shader(GLenum type, const char *source)
{
    GLuint shader = glCreateShader(type);
    GLint compiled = GL_FALSE;
    char log[512] = "";

    glShaderSource(shader, 1, &source, NULL);
    glCompileShader(shader);
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    glGetShaderInfoLog(shader, sizeof log, NULL, log);
    fprintf(stderr, "core_triangle: shader does not compile: %s\n", log);
    return 0;
}

static GLuint link_program(void)
{
    GLuint vertex = compile_shader(GL_VERTEX_SHADER, vertex_source);
    GLuint fragment = compile_shader(GL_FRAGMENT_SHADER, fragment_source);
    GLuint program;
    GLint linked = GL_FALSE;

    if (!vertex || !fragment) return 0;
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex); /* freed with the program */
    glDeleteShader(fragment);
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) return program;
    fprintf(stderr, "core_triangle: program does not link\n");
    return 0;
}

int main(int argc, char **argv)
{
    static unsigned char pixels[WIDTH * HEIGHT * 3];
    HWND helper, window;
    HDC helper_dc, dc;
    HGLRC legacy, context;
    GLuint program, vertex_array, buffer;

    if (argc != 2) {
        fprintf(stderr, "usage: core_triangle OUTPUT.png\n");
        return 2;
    }
    helper = create_window();
    helper_dc = helper ? GetDC(helper) : NULL;
    legacy = helper_dc ? create_legacy_context(helper_dc) : NULL;
    if (!legacy) {
        fprintf(stderr, "core_triangle: no OpenGL context on this display\n");
        return 1;
    }

    /* Step 2: the first query fills Brisel46's table, the WGL functions
     * included: until then wglCreateContextAttribsARB returns NULL. */
    if (!glExtensionSupported("WGL_ARB_create_context_profile")) {
        fprintf(stderr, "core_triangle: the driver makes no core-profile contexts\n");
        return 1;
    }

    window = create_window();
    dc = window ? GetDC(window) : NULL;
    context = dc ? create_core_context(dc) : NULL;
    if (!context || !wglMakeCurrent(dc, context)) {
        fprintf(stderr, "core_triangle: no OpenGL 3.3 core-profile context\n");
        return 1;
    }
    /* The helper has done its work. */
    wglDeleteContext(legacy);
    ReleaseDC(helper, helper_dc);
    DestroyWindow(helper);

    /* Step 4: one more query, in the new context, looks up the functions
     * it adds; the answer itself does not matter here. */
    glExtensionSupported("GL_ARB_vertex_array_object");
    printf("Drawing with %s, OpenGL %s\n", glRenderer(), glVersion());

    program = link_program();
    if (!program) return 1;

    /* A core profile draws nothing without a vertex array object. */
    glGenVertexArrays(1, &vertex_array);
    glBindVertexArray(vertex_array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, NULL);
    glEnableVertexAttribArray(0);

    glViewport(0, 0, WIDTH, HEIGHT);
    glClearColor(0.4f, 0.2f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    /* Read back before any swap, as triangle.c does. */
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, pixels);

    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertex_array);
    glDeleteProgram(program);
    wglMakeCurrent(NULL, NULL);
    wglDeleteContext(context);
    ReleaseDC(window, dc);
    DestroyWindow(window);

    /* OpenGL's rows run bottom to top, PNG's top to bottom. */
    stbi_flip_vertically_on_write(1);
    if (!stbi_write_png(argv[1], WIDTH, HEIGHT, 3, pixels, WIDTH * 3)) {
        fprintf(stderr, "core_triangle: cannot write %s\n", argv[1]);
        return 1;
    }
    printf("Wrote %s\n", argv[1]);
    return 0;
}
