/* triangle: draws one triangle with OpenGL 2.0 functions through Brisel and
 * writes the picture to a PNG file.
 *
 *   triangle OUTPUT.png
 *
 * The steps every Brisel program takes: make a context current, ask one
 * query (it looks up every function the driver offers), then call the GL
 * functions that brisel.h declares.
 */
#include <stdio.h>

#include "brisel.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

enum { WIDTH = 128, HEIGHT = 128 };

static const char *const vertex_source =
    "#version 110\n"
    "attribute vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

static const char *const fragment_source =
    "#version 110\n"
    "void main() { gl_FragColor = vec4(1.0, 0.6, 0.2, 1.0); }\n";

/* x, y in clip space: the centre of the picture is inside the triangle. */
static const GLfloat triangle[] = {
    -0.8f, -0.8f,
     0.8f, -0.8f,
     0.0f,  0.8f,
};

/* A hidden window with an OpenGL pixel format, and a context current on it. */
static HGLRC create_context(HWND *window, HDC *dc)
{
    WNDCLASSA window_class = {0};
    PIXELFORMATDESCRIPTOR format = {0};
    HGLRC context;
    int chosen;

    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(NULL);
    window_class.lpszClassName = "BriselTriangle";
    RegisterClassA(&window_class);
    *window = CreateWindowA("BriselTriangle", "triangle", WS_POPUP, 0, 0, WIDTH, HEIGHT,
                            NULL, NULL, window_class.hInstance, NULL);
    if (!*window) return NULL;
    *dc = GetDC(*window);

    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    chosen = ChoosePixelFormat(*dc, &format);
    if (!chosen || !SetPixelFormat(*dc, chosen, &format)) return NULL;

    context = wglCreateContext(*dc);
    if (!context || !wglMakeCurrent(*dc, context)) return NULL;
    return context;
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
    fprintf(stderr, "triangle: shader does not compile: %s\n", log);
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
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    glDeleteShader(vertex); /* freed with the program */
    glDeleteShader(fragment);
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) return program;
    fprintf(stderr, "triangle: program does not link\n");
    return 0;
}

int main(int argc, char **argv)
{
    static unsigned char pixels[WIDTH * HEIGHT * 3];
    HWND window = NULL;
    HDC dc = NULL;
    HGLRC context;
    GLuint program, buffer;

    if (argc != 2) {
        fprintf(stderr, "usage: triangle OUTPUT.png\n");
        return 2;
    }
    context = create_context(&window, &dc);
    if (!context) {
        fprintf(stderr, "triangle: no OpenGL context on this display\n");
        return 1;
    }

    /* The first query fills Brisel's table: until then every GL 1.2+
     * function does nothing. */
    if (!glExtensionSupported("GL_ARB_shading_language_100")) {
        fprintf(stderr, "triangle: the driver has no GLSL\n");
        return 1;
    }
    printf("Drawing with %s, OpenGL %s\n", glRenderer(), glVersion());

    program = link_program();
    if (!program) return 1;

    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, NULL);
    glEnableVertexAttribArray(0);

    glViewport(0, 0, WIDTH, HEIGHT);
    glClearColor(0.0f, 0.2f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    /* Read back before any swap. A hidden window's pixels are the driver's
     * to keep: software drivers keep them; on any driver a framebuffer
     * object would. */
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, pixels);

    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    wglMakeCurrent(NULL, NULL);
    wglDeleteContext(context);
    ReleaseDC(window, dc);
    DestroyWindow(window);

    /* OpenGL's rows run bottom to top, PNG's top to bottom. */
    stbi_flip_vertically_on_write(1);
    if (!stbi_write_png(argv[1], WIDTH, HEIGHT, 3, pixels, WIDTH * 3)) {
        fprintf(stderr, "triangle: cannot write %s\n", argv[1]);
        return 1;
    }
    printf("Wrote %s\n", argv[1]);
    return 0;
}
