/*
 * Compiles and links GLSL under the caller's current context, turning a failed compile or link
 * into a 0 handle plus the driver's text in the log.
 */
#include "shader_program.h"

GLuint CompileShader(GLenum type, const char* source, std::string* log) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    // Longer logs are cut to 1023 characters and the terminator.
    char text[1024] = {};
    glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    *log += text;
    glDeleteShader(shader);
    return 0;
}

GLuint LinkProgram(const char* vertex_source, const char* fragment_source, std::string* log) {
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertex_source, log);
    // Compiled even when the vertex stage failed, so one call logs the errors of both.
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragment_source, log);
    GLuint program = 0;
    if (vertex && fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        // A layout qualifier in the source wins over this.
        glBindAttribLocation(program, 0, "position");
        // Attribute bindings take effect only at link time, so they must be set before this.
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            char text[1024] = {};
            glGetProgramInfoLog(program, sizeof text, nullptr, text);
            *log += text;
            glDeleteProgram(program);
            program = 0;
        }
    }
    // A linked program keeps its attached shaders alive until it is deleted; 0 from a failed
    // compile is silently ignored.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}
