/* Linked with Brisel46's import library, called directly: a function of each
 * kind of result the empty slots have (a word, a 64-bit integer, a float), a
 * WGL function and an OpenGL 4.5 one. Without a current context every call
 * must come back inert. On 32-bit Windows they are stdcall and this file
 * references them as _glGetTextureHandleARB@4 and so on: the link succeeds
 * only if the import library maps those to the undecorated exports. A float
 * result is the one value the caller pops from the x87 stack: a stub that
 * pushed none would leave this caller reading an empty stack, a NaN. */
#include <stdio.h>

#include "brisel46.h"

int main(void) {
    GLuint buffer = 7;
    GLfloat length = 0.0f;
    GLuint64 handle = 0;
    int i, failures = 0;

    glCreateBuffers(1, &buffer);
    if (buffer != 7) {
        printf("glCreateBuffers wrote %u through its pointer before any query\n", buffer);
        ++failures;
    }
    /* Repeated: an unbalanced x87 stack shows within eight calls. */
    for (i = 0; i < 12; ++i) {
        length += glGetPathLengthNV(1, 0, 1);
        handle |= glGetTextureHandleARB(1);
    }
    if (length != 0.0f) {
        printf("glGetPathLengthNV returned %g before any query\n", (double)length);
        ++failures;
    }
    if (handle != 0) {
        printf("glGetTextureHandleARB returned %08x%08x before any query\n", (unsigned)(handle >> 32),
               (unsigned)handle);
        ++failures;
    }
    if (wglSwapIntervalEXT(1)) {
        printf("wglSwapIntervalEXT succeeded before any query\n");
        ++failures;
    }
    if (glGetErrorX()[0] != '\0') {
        printf("a forwarder wrote the error text: %s", glGetErrorX());
        ++failures;
    }
    printf("%s\n", failures ? "link probe: FAILED" : "link probe: ok");
    return failures != 0;
}
