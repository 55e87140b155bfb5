// glad's variables, which the glad headers (include/brisel-glad) declare and
// Brisel46.dll exports as data, and the load calls that fill them. Like a
// glad loader's, they hold what the last load under a current context found,
// whichever context is current when they are read; a load without one
// leaves them as they are.
#include "brisel.h"
#include "query/query.h"

// glad 1's struct gladGLversionStruct.
struct GladVersion {
    int major;
    int minor;
};

extern "C" {
#define GLAD_GL_VERSION(variable, major, minor) BRISEL_API int variable = 0;
#define GLAD_GL_EXTENSION(variable, name) BRISEL_API int variable = 0;
#define GLAD_WGL_VERSION GLAD_GL_VERSION
#define GLAD_WGL_EXTENSION GLAD_GL_EXTENSION
#define GLAD_GL_VERSION_STRUCT(variable) BRISEL_API GladVersion variable = {0, 0};
#include "glad_variables.inc"
#undef GLAD_GL_VERSION
#undef GLAD_GL_EXTENSION
#undef GLAD_WGL_VERSION
#undef GLAD_WGL_EXTENSION
#undef GLAD_GL_VERSION_STRUCT
}

namespace {

// The variables are plain ints, as glad's: a reader on another thread may
// see a load half done, as it may with glad.
void FillGlVariables(int version) {
#define GLAD_GL_VERSION(variable, major, minor) variable = version >= BRISEL_GL_VERSION(major, minor);
#define GLAD_GL_EXTENSION(variable, name) variable = QueryExtension(name);
#define GLAD_WGL_VERSION(variable, major, minor)
#define GLAD_WGL_EXTENSION(variable, name)
#define GLAD_GL_VERSION_STRUCT(variable) \
    variable.major = BRISEL_GL_VERSION_MAJOR(version); \
    variable.minor = BRISEL_GL_VERSION_MINOR(version);
#include "glad_variables.inc"
#undef GLAD_GL_VERSION
#undef GLAD_GL_EXTENSION
#undef GLAD_WGL_VERSION
#undef GLAD_WGL_EXTENSION
#undef GLAD_GL_VERSION_STRUCT
}

void FillWglVariables() {
#define GLAD_GL_VERSION(variable, major, minor)
#define GLAD_GL_EXTENSION(variable, name)
#define GLAD_WGL_VERSION(variable, major, minor) variable = 1;
#define GLAD_WGL_EXTENSION(variable, name) variable = QueryExtension(name);
#define GLAD_GL_VERSION_STRUCT(variable)
#include "glad_variables.inc"
#undef GLAD_GL_VERSION
#undef GLAD_GL_EXTENSION
#undef GLAD_WGL_VERSION
#undef GLAD_WGL_EXTENSION
#undef GLAD_GL_VERSION_STRUCT
}

}  // namespace

// briselLoadGL runs the query (the lookups of a new context) and reads the
// version; 0 is no current context, or a version text that is none, and
// then nothing is filled.
extern "C" BRISEL_API int BRISEL_CALL briselGladLoadGL(void) {
    const int version = briselLoadGL();
    if (version != 0) FillGlVariables(version);
    return version;
}

extern "C" BRISEL_API int BRISEL_CALL briselGladLoadWGL(void) {
    if (briselLoadGL() == 0) return 0;
    FillWglVariables();
    return 1;
}
