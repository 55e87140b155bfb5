// glIsBuffer called as a caller compiled with __declspec(dllimport) calls
// it: through the import address table, with no import-library thunk. Kept
// apart from brisel.h, whose own declaration may take either form.
#include <GL/gl.h>

extern "C" __declspec(dllimport) GLboolean APIENTRY glIsBuffer(GLuint buffer);

[[gnu::noinline]] unsigned CallThroughImportTable(unsigned calls) {
    unsigned sum = 0;
    for (unsigned i = 0; i < calls; ++i) sum += glIsBuffer(i & 7);
    return sum;
}
