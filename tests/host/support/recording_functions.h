#pragma once
// Driver functions with the real prototypes of a few table entries. Each one
// notes its call, so a test sees whether a forwarder reached the driver, and
// with what; a scripted lookup hands them to the library.

#include <string>
#include <vector>

#include "brisel.h"
#include "platform/driver.h"

namespace recording {

// Calls made, in order, as "glActiveTextureARB(33985)".
inline std::vector<std::string> calls;

inline void APIENTRY ActiveTexture(GLenum unit) { calls.push_back("glActiveTexture(" + std::to_string(unit) + ")"); }
inline void APIENTRY ActiveTextureARB(GLenum unit) {
    calls.push_back("glActiveTextureARB(" + std::to_string(unit) + ")");
}
inline void APIENTRY OtherActiveTextureARB(GLenum unit) {
    calls.push_back("other glActiveTextureARB(" + std::to_string(unit) + ")");
}
inline void APIENTRY BlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    calls.push_back("glBlendColor(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," +
                    std::to_string(a) + ")");
}
inline GLuint APIENTRY CreateProgram() {
    calls.push_back("glCreateProgram()");
    return 77;
}

template <class F>
DriverProc AsProc(F function) {
    return reinterpret_cast<DriverProc>(function);
}

}  // namespace recording
