#pragma once
// GLEW and libepoxy, the loaders Brisel is measured against, on a real GLX
// context of the X display's driver (Mesa under Xvfb).

#include <GL/gl.h>

#include <string>

struct PeerLoaders {
    // The driver's own lists for the current context: the same text is fed
    // to the scripted driver, so both sides search the same list.
    std::string gl_extensions;
    std::string glx_extensions;  // stands in for the WGL list on the host
    std::string renderer;
    std::string version;

    GLboolean (*glew_is_supported)(const char* name) = nullptr;
    // GLEW's presence variable for GL_ARB_multitexture, set by glewInit.
    const GLboolean* glew_arb_multitexture = nullptr;
    bool (*epoxy_has_gl_extension)(const char* name) = nullptr;
};

// Opens a window and a current GLX context on $DISPLAY and both loaders, or
// returns the sentence that says what could not be had. The context stays
// current on the calling thread until the process ends.
std::string OpenPeerLoaders(PeerLoaders& peers);
