/* A glad 2 program on GLFW: a 3.3 core debug context, gladLoadGL with
 * glfwGetProcAddress, the version and extension flags, a debug callback, and
 * a frame loop whose first frame is read back before it ends the loop. Built
 * unchanged against Brisel46's glad/gl.h. */
#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include <stdio.h>
#include <stdlib.h>

#include "triangle_check.h"

/* Runs the usual life of a GLFW program and turns each stage into a pass or fail exit code. The
   context must be current before gladLoadGL fills the function pointers and flags that the later
   calls rely on. The debug callback counts into a local of main through its user pointer, and the
   loop keeps the triangle's result in another, so both can be judged after the window is gone. */
static void on_error(int code, const char *description) {
    printf("GLFW error %d: %s\n", code, description);
}

static void GLAD_API_PTR on_debug_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                          const GLchar *message, const void *user) {
    int *count = (int *)user;
    (void)source; (void)type; (void)id; (void)severity; (void)length;
    ++*count;
    printf("debug message: %s\n", message);
}

int main(void) {
    GLFWwindow *window;
    int version, frames = 0, drawn = 0, messages = 0;

    glfwSetErrorCallback(on_error);
    if (!glfwInit()) return EXIT_FAILURE;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(96, 64, "glad on GLFW", NULL, NULL);
    if (!window) {
        glfwTerminate();
        return EXIT_FAILURE;
    }
    glfwMakeContextCurrent(window);

    /* Zero means nothing was loaded; otherwise the major and minor version come packed in one int. */
    version = gladLoadGL(glfwGetProcAddress);
    if (version == 0) {
        printf("Failed to initialize OpenGL context\n");
        return EXIT_FAILURE;
    }
    printf("Loaded OpenGL %d.%d\n", GLAD_VERSION_MAJOR(version), GLAD_VERSION_MINOR(version));
    if (!GLAD_GL_VERSION_3_3) {
        printf("OpenGL 3.3 is missing\n");
        return EXIT_FAILURE;
    }
    if (GLAD_GL_ARB_debug_output) {
        /* Synchronous output runs the callback inside the GL call that raised the message, on this
           thread, so the plain counter needs no locking. */
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB);
        glDebugMessageCallbackARB(on_debug_message, &messages);
        /* A length of -1 marks the text as null-terminated. */
        glDebugMessageInsertARB(GL_DEBUG_SOURCE_APPLICATION_ARB, GL_DEBUG_TYPE_OTHER_ARB, 1,
                                GL_DEBUG_SEVERITY_MEDIUM_ARB, -1, "hello from the program");
    }
    glfwSwapInterval(1);

    while (!glfwWindowShouldClose(window)) {
        int width, height;
        glfwGetFramebufferSize(window, &width, &height);
        /* Only the first pass draws, and it reads back before the swap, after which the back
           buffer's contents are undefined. The count is 3 at the end of the third pass, which ends
           the loop. */
        if (frames++ == 0) drawn = draw_and_check_triangle(width, height);
        glfwSwapBuffers(window);
        glfwPollEvents();
        if (frames == 3) glfwSetWindowShouldClose(window, GLFW_TRUE);
    }

    glfwDestroyWindow(window);
    glfwTerminate();
    /* Exactly one message is expected, the inserted one; a further message from the driver would
       also fail the test. */
    if (!GLAD_GL_ARB_debug_output || messages != 1) {
        printf("no debug message\n");
        return EXIT_FAILURE;
    }
    if (!drawn) return EXIT_FAILURE;
    printf("glad program: ok\n");
    return EXIT_SUCCESS;
}
