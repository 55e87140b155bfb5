// Forwarders doing real work in Mesa: shaders, buffers, a draw, and arguments
// that must arrive bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "gl_window.h"
#include "linked_exports.h"
#include "shader_program.h"

namespace {

class Forwarding : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GL_WINDOW(window_);
        ASSERT_TRUE(HasGL_ARB_shader_objects());
    }

    GlWindow window_;
};

const char VertexSource[] =
    "#version 110\n"
    "attribute vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

const char FragmentSource[] =
    "#version 110\n"
    "uniform vec4 colour;\n"
    "void main() { gl_FragColor = colour; }\n";

// A uniform that only stores a value for reading back; no draw uses it.
const char ProbeVertexSource[] =
    "#version 110\n"
    "attribute vec2 position;\n"
    "uniform float probe;\n"
    "void main() { gl_Position = vec4(position, probe, 1.0); }\n";

std::uint64_t Bits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FloatFromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double DoubleFromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

TEST_F(Forwarding, DrawsATriangleIntoTheBackBuffer) {
    std::string log;
    const GLuint program = LinkProgram(VertexSource, FragmentSource, &log);
    ASSERT_NE(program, 0u) << log;

    // The lower left half of the window, below the diagonal.
    const GLfloat triangle[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    ASSERT_NE(buffer, 0u);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);

    glViewport(0, 0, GlWindow::Width, GlWindow::Height);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    const GLint colour = glGetUniformLocation(program, "colour");
    ASSERT_GE(colour, 0);
    glUniform4f(colour, 1.0f, 0.5f, 0.0f, 1.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();

    std::vector<unsigned char> pixels(GlWindow::Width * GlWindow::Height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GlWindow::Width, GlWindow::Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto pixel = [&](int x, int y) {
        const unsigned char* p = &pixels[(y * GlWindow::Width + x) * 4];
        char text[32];
        std::snprintf(text, sizeof text, "%d %d %d", p[0], p[1], p[2]);
        return std::string(text);
    };
    for (const int at : {4, 16, 28}) EXPECT_EQ(pixel(at, at), "255 128 0") << "inside, at " << at;
    for (const int at : {36, 48, 60}) EXPECT_EQ(pixel(at, at), "0 0 255") << "outside, at " << at;
    EXPECT_EQ(pixel(GlWindow::Width - 8, 2), "255 128 0") << "inside, near the lower right corner";
    EXPECT_EQ(pixel(GlWindow::Width - 2, GlWindow::Height - 2), "0 0 255") << "outside, upper right corner";

    glDisableVertexAttribArray(0);
    glUseProgram(0);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
}

// Mesa keeps generic attributes as floats, so each double is built to round
// to its float only when all 64 bits arrive: 1 + 2^-24 lies halfway between
// two floats, and the low bits decide which way it goes. A double that lost its
// low half would round to the other neighbour; one with its halves swapped
// or out of order would read back as another value altogether.
TEST_F(Forwarding, VertexAttrib4dPassesFourDoublesWhole) {
    const double sent[4] = {
        1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -52),
        -std::ldexp(1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -40), 100),
        std::ldexp(1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -45), -100),
        3.0 * (1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -33)),
    };
    double forwarded[4] = {};
    glVertexAttrib4d(1, sent[0], sent[1], sent[2], sent[3]);
    glGetVertexAttribdv(1, GL_CURRENT_VERTEX_ATTRIB, forwarded);

    const auto direct_set = driver::Function<PFNGLVERTEXATTRIB4DPROC>("glVertexAttrib4d");
    const auto direct_get = driver::Function<PFNGLGETVERTEXATTRIBDVPROC>("glGetVertexAttribdv");
    ASSERT_TRUE(direct_set && direct_get);
    double direct[4] = {};
    direct_set(2, sent[0], sent[1], sent[2], sent[3]);
    direct_get(2, GL_CURRENT_VERTEX_ATTRIB, direct);

    for (int i = 0; i < 4; ++i) {
        const double as_float = static_cast<double>(static_cast<float>(sent[i]));
        EXPECT_EQ(Bits(forwarded[i]), Bits(direct[i])) << "component " << i;
        EXPECT_TRUE(Bits(forwarded[i]) == Bits(sent[i]) || Bits(forwarded[i]) == Bits(as_float))
            << "component " << i << ": sent " << sent[i] << ", read back " << forwarded[i];
    }
}

TEST_F(Forwarding, MappedBufferIsWritableMemory) {
    ASSERT_TRUE(HasGL_ARB_vertex_buffer_object());
    GLuint buffer = 0;
    glGenBuffersARB(1, &buffer);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    std::vector<unsigned char> written(4096);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(written.size()), nullptr, GL_STATIC_DRAW_ARB);

    void* mapped = glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB);
    ASSERT_NE(mapped, nullptr);
    void* reported = nullptr;
    glGetBufferPointervARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_MAP_POINTER_ARB, &reported);
    EXPECT_EQ(reported, mapped);
    for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<unsigned char>(i * 7 + 3);
    std::memcpy(mapped, written.data(), written.size());
    EXPECT_EQ(glUnmapBufferARB(GL_ARRAY_BUFFER_ARB), GL_TRUE);

    std::vector<unsigned char> read(written.size());
    glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB>(read.size()), read.data());
    EXPECT_EQ(read, written);
    glDeleteBuffersARB(1, &buffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A signalling NaN is quietened wherever a float passes through the x87
// registers. The forwarders must hand it on exactly as a direct call of the
// driver's function does; whether the driver then keeps it is its own affair.
// 64-bit Wine and Mesa keep it; 32-bit Wine's opengl32 quietens it before Mesa
// sees it (its thunks load float arguments with flds and store them with fsts),
// so there only the agreement with a direct call can be checked.
TEST_F(Forwarding, SignallingNaNsArriveAsInADirectCall) {
    std::string log;
    const GLuint program = LinkProgram(ProbeVertexSource, FragmentSource, &log);
    ASSERT_NE(program, 0u) << log;
    glUseProgram(program);
    const GLint probe = glGetUniformLocation(program, "probe");
    ASSERT_GE(probe, 0);

    const float signalling = FloatFromBits(0x7FA00001u);
    const auto direct_uniform = driver::Function<PFNGLUNIFORM1FPROC>("glUniform1f");
    const auto direct_attribute = driver::Function<PFNGLVERTEXATTRIB4FPROC>("glVertexAttrib4f");
    ASSERT_TRUE(direct_uniform && direct_attribute);

    float stored = 0;
    direct_uniform(probe, signalling);
    glGetUniformfv(program, probe, &stored);
    const std::uint32_t direct_uniform_bits = Bits(stored);
    glUniform1f(probe, 1.0f);
    glUniform1f(probe, signalling);
    glGetUniformfv(program, probe, &stored);
    EXPECT_EQ(Bits(stored), direct_uniform_bits) << "glUniform1f";

    float attribute[4] = {};
    direct_attribute(2, signalling, 1.0f, 2.0f, 3.0f);
    glGetVertexAttribfv(2, GL_CURRENT_VERTEX_ATTRIB, attribute);
    const std::uint32_t direct_attribute_bits = Bits(attribute[0]);
    glVertexAttrib4f(3, signalling, 1.0f, 2.0f, 3.0f);
    glGetVertexAttribfv(3, GL_CURRENT_VERTEX_ATTRIB, attribute);
    EXPECT_EQ(Bits(attribute[0]), direct_attribute_bits) << "glVertexAttrib4f";

    const double signalling_double = DoubleFromBits(0x7FF4000000000001ull);
    const auto direct_attribute_d = driver::Function<PFNGLVERTEXATTRIB4DPROC>("glVertexAttrib4d");
    double attribute_d[4] = {};
    direct_attribute_d(4, signalling_double, 1.0, 2.0, 3.0);
    glGetVertexAttribdv(4, GL_CURRENT_VERTEX_ATTRIB, attribute_d);
    const std::uint64_t direct_double_bits = Bits(attribute_d[0]);
    glVertexAttrib4d(5, signalling_double, 1.0, 2.0, 3.0);
    glGetVertexAttribdv(5, GL_CURRENT_VERTEX_ATTRIB, attribute_d);
    EXPECT_EQ(Bits(attribute_d[0]), direct_double_bits) << "glVertexAttrib4d";

    const bool kept = direct_uniform_bits == 0x7FA00001u && direct_attribute_bits == 0x7FA00001u;
    std::printf("the driver %s signalling NaNs passed by value (glUniform1f %08x, glVertexAttrib4f %08x)\n",
                kept ? "keeps" : "quietens", static_cast<unsigned>(direct_uniform_bits),
                static_cast<unsigned>(direct_attribute_bits));
    RecordProperty("driver_keeps_signalling_nan", kept ? "yes" : "no");
#ifdef _WIN64
    // Nothing on the 64-bit road touches the x87 unit: hold the driver to it,
    // so the comparison above is known to compare payloads.
    EXPECT_TRUE(kept);
#endif
    glUseProgram(0);
    glDeleteProgram(program);
}
