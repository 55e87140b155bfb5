/* A glad 1 program on GLFW: a context of GLFW's defaults, gladLoadGLLoader,
 * GLVersion and the version flags, and a triangle read back. Built unchanged
 * against Brisel46's glad/glad.h. */
#include <glad/glad.h>
#include <GLFW/glfw3.h>

#include <stdio.h>
#include <stdlib.h>

#include "triangle_check.h"

int main(void) {
    GLFWwindow *window;
    int width, height, drawn;

    if (!glfwInit()) return EXIT_FAILURE;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(64, 64, "glad 1 on GLFW", NULL, NULL);
    if (!window) return EXIT_FAILURE;
    glfwMakeContextCurrent(window);
    if (!gladLoadGLLoader((GLADloadproc) glfwGetProcAddress)) {
        printf("Failed to initialize GLAD\n");
        return EXIT_FAILURE;
    }
    printf("OpenGL %d.%d\n", GLVersion.major, GLVersion.minor);
    if (!GLAD_GL_VERSION_3_3 || !GLAD_GL_ARB_vertex_array_object) {
        printf("OpenGL 3.3 is missing\n");
        return EXIT_FAILURE;
    }
    glfwGetFramebufferSize(window, &width, &height);
    drawn = draw_and_check_triangle(width, height);
    glfwSwapBuffers(window);
    glfwDestroyWindow(window);
    glfwTerminate();
    if (!drawn) return EXIT_FAILURE;
    if (gladLoadGL()) {
        printf("gladLoadGL() without a context succeeded\n");
        return EXIT_FAILURE;
    }
    printf("glad program: ok\n");
    return EXIT_SUCCESS;
}
