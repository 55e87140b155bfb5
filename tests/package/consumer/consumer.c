#include <stdio.h>

#include <brisel.h>

int main(void) {
    /* No context: every forwarder is inert and the query answers false. */
    int ok = !glExtensionSupported("GL_ARB_multitexture") && glCreateProgram() == 0 &&
             !HasWGL_ARB_pbuffer() && glGetErrorX() != NULL;
    puts(ok ? "consumer: ok" : "consumer: unexpected answer");
    return ok ? 0 : 1;
}
