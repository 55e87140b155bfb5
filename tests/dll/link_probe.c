/* Linked with the import library, called directly. Without a current context
 * every call must come back inert: the forwarders return zero, the query and
 * the flag say false, and the error text names the last failed lookup. On
 * 32-bit Windows the forwarders are stdcall and this file references them as
 * _glCreateProgram@0 and _glVertexAttrib4d@36; the link succeeds only if the
 * import library maps those to the undecorated exports. */
#include <stdio.h>

#include "brisel.h"

int main(void) {
    const char* error_text;
    GLuint program;
    int failures = 0;

    /* Pops 36 bytes on 32-bit Windows: a wrong count would wreck the stack. */
    glVertexAttrib4d(1, 1.0, 2.0, 3.0, 4.0);
    program = glCreateProgram();
    if (program != 0) {
        printf("glCreateProgram returned %u before any query\n", program);
        ++failures;
    }
    if (glExtensionSupported("GL_ARB_multitexture") || HasGL_ARB_multitexture()) {
        printf("GL_ARB_multitexture reported without a context\n");
        ++failures;
    }
    error_text = glGetErrorX();
    if (!error_text) {
        printf("glGetErrorX returned null\n");
        ++failures;
    } else {
        printf("last error: %s", error_text);
    }
    printf("%s\n", failures ? "link probe: FAILED" : "link probe: ok");
    return failures != 0;
}
