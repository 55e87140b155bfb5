#pragma once
// GLSL programs for the tests that draw, made through the library's
// forwarders (the test program links Brisel or Brisel46).

#include <string>

#include "brisel.h"

// A shader of `type` from `source`; 0 and the driver's log appended to `log`
// when it does not compile.
GLuint CompileShader(GLenum type, const char* source, std::string* log);

// A program of a vertex and a fragment stage, with the attribute "position"
// at location 0 where the source does not place it itself (GLSL 1.10); 0 and
// the driver's log appended to `log` on failure.
GLuint LinkProgram(const char* vertex_source, const char* fragment_source, std::string* log);
