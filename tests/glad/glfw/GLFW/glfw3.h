/* A stand-in for GLFW 3's public header, for the glad programs of the tests:
 * the calls they make, with GLFW's names, constants and types, implemented
 * over Win32 and WGL in glfw_standin.c. As with GLFW_INCLUDE_NONE, it includes
 * no GL header: the programs include their loader's first. */
#ifndef GLFW_STANDIN_GLFW3_H
#define GLFW_STANDIN_GLFW3_H

#ifdef __cplusplus
extern "C" {
#endif

#define GLFW_TRUE 1
#define GLFW_FALSE 0

#define GLFW_VISIBLE 0x00020004
#define GLFW_CONTEXT_VERSION_MAJOR 0x00022002
#define GLFW_CONTEXT_VERSION_MINOR 0x00022003
#define GLFW_OPENGL_FORWARD_COMPAT 0x00022006
#define GLFW_OPENGL_DEBUG_CONTEXT 0x00022007
#define GLFW_OPENGL_PROFILE 0x00022008
#define GLFW_OPENGL_ANY_PROFILE 0
#define GLFW_OPENGL_CORE_PROFILE 0x00032001
#define GLFW_OPENGL_COMPAT_PROFILE 0x00032002

typedef struct GLFWwindow GLFWwindow;
typedef struct GLFWmonitor GLFWmonitor;
typedef void (*GLFWglproc)(void);
typedef void (*GLFWerrorfun)(int error_code, const char *description);

int glfwInit(void);
void glfwTerminate(void);
GLFWerrorfun glfwSetErrorCallback(GLFWerrorfun callback);
void glfwWindowHint(int hint, int value);
GLFWwindow *glfwCreateWindow(int width, int height, const char *title, GLFWmonitor *monitor, GLFWwindow *share);
void glfwDestroyWindow(GLFWwindow *window);
void glfwMakeContextCurrent(GLFWwindow *window);
GLFWglproc glfwGetProcAddress(const char *procname);
void glfwSwapInterval(int interval);
int glfwWindowShouldClose(GLFWwindow *window);
void glfwSetWindowShouldClose(GLFWwindow *window, int value);
void glfwGetFramebufferSize(GLFWwindow *window, int *width, int *height);
void glfwSwapBuffers(GLFWwindow *window);
void glfwPollEvents(void);

#ifdef __cplusplus
}
#endif

#endif
