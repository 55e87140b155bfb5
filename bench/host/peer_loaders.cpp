/*
 * Connects to the X display, makes a GLX context current on a small window, copies the driver's
 * strings into the caller's struct, then loads GLEW and libepoxy and fills in their entry points.
 * The order matters: the strings and glewInit both need the current context. Each step that fails
 * returns its sentence at once, leaving the fields set so far as they are.
 */
#include "peer_loaders.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <GL/glx.h>

namespace {

// This program links the scripted driver, which defines glGetString as well.
// Opened with RTLD_DEEPBIND, the GL libraries and the loaders resolve their
// own dependencies first and reach the real driver; RTLD_LOCAL keeps their
// symbols away from the Brisel library under test.
void* OpenDeep(const char* soname, std::string& failure) {
    // The handle is never closed, because the pointers kept in PeerLoaders point into these
    // libraries.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!handle) failure = std::string("cannot open ") + soname + ": " + dlerror();
    return handle;
}

// F may be a pointer to a function or to data: GLEW's presence variable is found the same way as
// its functions.
template <class F>
bool Find(void* handle, const char* name, F& function, std::string& failure) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (!function) failure = std::string("no ") + name + " in the loaded library";
    return function != nullptr;
}

}  // namespace

std::string OpenPeerLoaders(PeerLoaders& peers) {
    std::string failure;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return "cannot open the X display (is DISPLAY set?)";

    // The GL functions are taken from this handle by name, since a plain call to glGetString would
    // reach the scripted driver's.
    void* gl = OpenDeep("libGL.so.1", failure);
    decltype(&glXChooseVisual) choose_visual = nullptr;
    decltype(&glXCreateContext) create_context = nullptr;
    decltype(&glXMakeCurrent) make_current = nullptr;
    decltype(&glXQueryExtensionsString) glx_extensions = nullptr;
    decltype(&glGetString) get_string = nullptr;
    if (!gl || !Find(gl, "glXChooseVisual", choose_visual, failure) ||
        !Find(gl, "glXCreateContext", create_context, failure) || !Find(gl, "glXMakeCurrent", make_current, failure) ||
        !Find(gl, "glXQueryExtensionsString", glx_extensions, failure) ||
        !Find(gl, "glGetString", get_string, failure)) {
        return failure;
    }

    // Attribute and value pairs ended by None; 24 is the least depth size accepted.
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 24, None};
    const int screen = DefaultScreen(display);
    XVisualInfo* visual = choose_visual(display, screen, attributes);
    if (!visual) return "the display offers no GLX visual";
    // A window cannot inherit its parent's colormap when their visuals differ, so it gets one made
    // for the chosen visual.
    XSetWindowAttributes window_attributes = {};
    window_attributes.colormap = XCreateColormap(display, RootWindow(display, screen), visual->visual, AllocNone);
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, 64, 64, 0, visual->depth,
                                        InputOutput, visual->visual, CWColormap, &window_attributes);
    GLXContext context = create_context(display, visual, nullptr, True);
    if (!context || !make_current(display, window, context)) return "cannot make a GLX context current";

    // glGetString may return null, from which a std::string must not be built; null becomes an
    // empty string.
    const auto text = [&](GLenum token) {
        const auto* s = reinterpret_cast<const char*>(get_string(token));
        return std::string(s ? s : "");
    };
    peers.gl_extensions = text(GL_EXTENSIONS);
    peers.renderer = text(GL_RENDERER);
    peers.version = text(GL_VERSION);
    const char* glx = glx_extensions(display, screen);
    peers.glx_extensions = glx ? glx : "";
    if (peers.gl_extensions.empty()) return "the GLX context has no extension list";

    void* glew = OpenDeep("libGLEW.so.2.2", failure);
    GLenum (*glew_init)() = nullptr;
    if (!glew || !Find(glew, "glewInit", glew_init, failure) ||
        !Find(glew, "glewIsSupported", peers.glew_is_supported, failure) ||
        !Find(glew, "__GLEW_ARB_multitexture", peers.glew_arb_multitexture, failure)) {
        return failure;
    }
    // glewInit fails without a version string: it proves GLEW reached Mesa.
    if (const GLenum status = glew_init(); status != 0) return "glewInit failed with " + std::to_string(status);

    void* epoxy = OpenDeep("libepoxy.so.0", failure);
    if (!epoxy || !Find(epoxy, "epoxy_has_gl_extension", peers.epoxy_has_gl_extension, failure)) return failure;
    // The empty string means success.
    return {};
}
