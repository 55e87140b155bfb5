/* The drawing the glad programs of the tests share, after their loader's
 * header: an orange triangle over a blue background with a GLSL 330 program,
 * a vertex buffer and a vertex array, read back from the back buffer. Each
 * program is what it would be with glad, but for calling this. */
#ifndef TRIANGLE_CHECK_H
#define TRIANGLE_CHECK_H

#include <stdio.h>
#include <stdlib.h>

static const char triangle_vertex_shader[] =
    "#version 330 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
static const char triangle_fragment_shader[] =
    "#version 330 core\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(1.0, 0.6, 0.2, 1.0); }\n";

static GLuint triangle_shader(GLenum kind, const char *text) {
    GLuint shader = glCreateShader(kind);
    GLint compiled = GL_FALSE;
    glShaderSource(shader, 1, &text, NULL);
    glCompileShader(shader);
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        char log[512];
        glGetShaderInfoLog(shader, sizeof log, NULL, log);
        printf("triangle: the shader does not compile: %s\n", log);
    }
    return shader;
}

/* Whether the pixel at (x, y) is within 2 of r, g, b. */
static int triangle_pixel_is(int x, int y, int r, int g, int b) {
    GLubyte pixel[4] = {0, 0, 0, 0};
    int near_enough;
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    near_enough = abs(pixel[0] - r) <= 2 && abs(pixel[1] - g) <= 2 && abs(pixel[2] - b) <= 2;
    if (!near_enough) {
        printf("triangle: pixel (%d, %d) is (%d, %d, %d), not (%d, %d, %d)\n", x, y, pixel[0], pixel[1], pixel[2],
               r, g, b);
    }
    return near_enough;
}

/* Draws into the current framebuffer of width x height and checks its middle
 * (the triangle) and a corner (the background). 1 when both are right. */
static int draw_and_check_triangle(int width, int height) {
    static const GLfloat corners[] = {-0.8f, -0.8f, 0.8f, -0.8f, 0.0f, 0.8f};
    GLuint program = glCreateProgram(), vertex_array = 0, buffer = 0;
    GLuint vertex = triangle_shader(GL_VERTEX_SHADER, triangle_vertex_shader);
    GLuint fragment = triangle_shader(GL_FRAGMENT_SHADER, triangle_fragment_shader);
    GLint linked = GL_FALSE;
    int right;

    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) printf("triangle: the program does not link\n");

    glGenVertexArrays(1, &vertex_array);
    glBindVertexArray(vertex_array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(GLfloat), NULL);
    glEnableVertexAttribArray(0);

    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.2f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();

    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    right = linked && triangle_pixel_is(width / 2, height / 2, 255, 153, 51) && triangle_pixel_is(1, 1, 0, 51, 102);

    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertex_array);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return right && glGetError() == GL_NO_ERROR;
}

#endif
