// A core-profile context made as an application with no function pointer of
// its own makes one, and real work in it through Brisel46's forwarders: the
// GL 3.0-4.5 features modern programs start with, each drawn and read back.
//
// The steps: a legacy context on a helper window, one query, then the
// library's wglChoosePixelFormatARB and wglCreateContextAttribsARB for the
// real window, and a query in the new context. Only opengl32's and gdi32's
// own functions are called directly; every other one is a Brisel46 export.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "brisel46.h"
#include "gl_window.h"
#include "shader_program.h"

namespace {

struct Version {
    int major;
    int minor;
};

bool AtLeast(Version given, Version wanted) {
    return given.major > wanted.major || (given.major == wanted.major && given.minor >= wanted.minor);
}

std::ostream& operator<<(std::ostream& out, Version version) {
    return out << version.major << '.' << version.minor;
}

// Every version that has a core profile, highest first.
constexpr Version CoreVersions[] = {{4, 6}, {4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {4, 0}, {3, 3}, {3, 2}};

// What the cases below need: direct state access is 4.5.
constexpr Version Needed = {4, 5};

Version CurrentVersion() {
    Version version = {0, 0};
    glGetIntegerv(GL_MAJOR_VERSION, &version.major);
    glGetIntegerv(GL_MINOR_VERSION, &version.minor);
    return version;
}

const char WindowClassName[] = "BriselCoreWindow";

// A hidden window whose pixel format is still unset: only
// wglChoosePixelFormatARB's formats are to be set on it.
HWND CreateBareWindow(int width, int height) {
    static const bool registered = [] {
        WNDCLASSA window_class = {};
        window_class.style = CS_OWNDC;
        window_class.lpfnWndProc = DefWindowProcA;
        window_class.hInstance = GetModuleHandleA(nullptr);
        window_class.lpszClassName = WindowClassName;
        return RegisterClassA(&window_class) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, WindowClassName, "Brisel core test", WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                           width, height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The pixel format the window asks wglChoosePixelFormatARB for.
const int PixelFormatAttributes[] = {
    WGL_DRAW_TO_WINDOW_ARB, GL_TRUE,
    WGL_SUPPORT_OPENGL_ARB, GL_TRUE,
    WGL_DOUBLE_BUFFER_ARB,  GL_TRUE,
    WGL_PIXEL_TYPE_ARB,     WGL_TYPE_RGBA_ARB,
    WGL_COLOR_BITS_ARB,     24,
    WGL_ALPHA_BITS_ARB,     8,
    WGL_DEPTH_BITS_ARB,     24,
    WGL_STENCIL_BITS_ARB,   8,
    0,
};

// The highest core-profile context the driver grants, current on a window of
// its own. On failure ok() is false and error() names the step that failed.
class CoreContext {
public:
    static constexpr int Width = 64;
    static constexpr int Height = 64;

    CoreContext() {
        if (!Create()) Destroy();
    }
    ~CoreContext() { Destroy(); }
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    HDC dc() const { return dc_; }
    HGLRC context() const { return context_; }
    int pixel_format() const { return pixel_format_; }
    // The version the context was asked for: the highest one granted.
    Version asked() const { return asked_; }

    // A debug context of the core profile at least `version`, on this window;
    // null when the driver refuses it.
    HGLRC CreateCore(Version version) const {
        const int attributes[] = {
            WGL_CONTEXT_MAJOR_VERSION_ARB, version.major,
            WGL_CONTEXT_MINOR_VERSION_ARB, version.minor,
            WGL_CONTEXT_PROFILE_MASK_ARB,  WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
            WGL_CONTEXT_FLAGS_ARB,         WGL_CONTEXT_DEBUG_BIT_ARB,
            0,
        };
        return wglCreateContextAttribsARB(dc_, nullptr, attributes);
    }

private:
    bool Fail(const std::string& step) {
        error_ = "no core-profile context for the tests: " + step + " failed (GetLastError " +
                 std::to_string(GetLastError()) + ")";
        return false;
    }

    bool Create() {
        // 1. A legacy context current on a helper window: the WGL extension
        //    functions can be looked up only under a current context.
        auto helper = std::make_unique<GlWindow>();
        if (!helper->ok()) {
            error_ = helper->error();
            return false;
        }
        // 2. One query looks them up with every other function of the table.
        if (!glExtensionSupported("WGL_ARB_create_context_profile") || !HasWGL_ARB_pixel_format()) {
            return Fail("the query for WGL_ARB_create_context_profile and WGL_ARB_pixel_format");
        }

        // 3. The real window's pixel format, from wglChoosePixelFormatARB.
        window_ = CreateBareWindow(Width, Height);
        if (!window_) return Fail("CreateWindow");
        dc_ = GetDC(window_);
        if (!dc_) return Fail("GetDC");
        UINT count = 0;
        // Wine answers FALSE when no format matches and leaves the count as it was.
        if (!wglChoosePixelFormatARB(dc_, PixelFormatAttributes, nullptr, 1, &pixel_format_, &count) || count == 0) {
            return Fail("wglChoosePixelFormatARB");
        }
        PIXELFORMATDESCRIPTOR described = {};
        DescribePixelFormat(dc_, pixel_format_, sizeof described, &described);
        if (!SetPixelFormat(dc_, pixel_format_, &described)) return Fail("SetPixelFormat");

        // 4. The highest core profile granted, made current on the real window.
        for (const Version version : CoreVersions) {
            context_ = CreateCore(version);
            if (context_) {
                asked_ = version;
                break;
            }
        }
        if (!context_) return Fail("wglCreateContextAttribsARB (any core profile)");
        if (!wglMakeCurrent(dc_, context_)) return Fail("wglMakeCurrent (core)");
        helper.reset();
        if (!AtLeast(CurrentVersion(), Needed)) return Fail("a core profile of OpenGL 4.5");

        // 5. A query in the new context looks up whatever it adds.
        glExtensionSupported("GL_KHR_debug");
        return true;
    }

    void Destroy() {
        if (context_) {
            if (wglGetCurrentContext() == context_) wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context_);
            context_ = nullptr;
        }
        if (dc_) {
            ReleaseDC(window_, dc_);
            dc_ = nullptr;
        }
        if (window_) {
            DestroyWindow(window_);
            window_ = nullptr;
        }
    }

    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
    int pixel_format_ = 0;
    Version asked_ = {0, 0};
    std::string error_;
};

#define ASSERT_CORE_CONTEXT(context) ASSERT_TRUE((context).ok()) << (context).error()

class ModernContext : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_CORE_CONTEXT(context_); }
    void TearDown() override {
        if (context_.ok()) {
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }

    CoreContext context_;
};

// ---- pixels ---------------------------------------------------------------

struct Rgba {
    int r, g, b, a;
};

std::ostream& operator<<(std::ostream& out, const Rgba& colour) {
    return out << '(' << colour.r << ", " << colour.g << ", " << colour.b << ", " << colour.a << ')';
}

constexpr Rgba Background = {0, 51, 102, 255};
constexpr Rgba Orange = {255, 153, 51, 255};
constexpr Rgba Red = {255, 0, 0, 255};
constexpr Rgba Green = {0, 255, 0, 255};
constexpr Rgba Blue = {0, 0, 255, 255};
constexpr Rgba White = {255, 255, 255, 255};

void ClearTo(const Rgba& colour) {
    glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The pixel at (x, y) of the read framebuffer, from the bottom left.
Rgba PixelAt(int x, int y) {
    GLubyte pixel[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// Within one step per channel: the rasteriser rounds.
::testing::AssertionResult IsPixel(const char*, const char*, const char*, int x, int y, const Rgba& expected) {
    const Rgba actual = PixelAt(x, y);
    const int channels[][2] = {{actual.r, expected.r}, {actual.g, expected.g}, {actual.b, expected.b},
                               {actual.a, expected.a}};
    for (const auto& channel : channels) {
        if (channel[0] - channel[1] > 1 || channel[1] - channel[0] > 1) {
            return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual << ", expected "
                                                 << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

#define EXPECT_PIXEL(x, y, colour) EXPECT_PRED_FORMAT3(IsPixel, x, y, colour)

// ---- programs -------------------------------------------------------------

#define ASSERT_PROGRAM(program, vertex, fragment)                     \
    std::string program##_log;                                        \
    const GLuint program = LinkProgram(vertex, fragment, &program##_log); \
    ASSERT_NE(program, 0u) << program##_log

const char PositionVertexShader[] =
    "#version 330 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

const char UniformColourFragmentShader[] =
    "#version 330 core\n"
    "uniform vec4 colour;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = colour; }\n";

// x, y in clip space: the centre and a point near the bottom left are inside,
// the corners and a point near the top left are not (which also tells an
// upside-down picture).
const GLfloat Triangle[] = {-0.8f, -0.8f, 0.8f, -0.8f, 0.0f, 0.8f};

void ExpectTheTriangle() {
    EXPECT_PIXEL(CoreContext::Width / 2, CoreContext::Height / 2, Orange);
    EXPECT_PIXEL(9, 9, Orange);
    EXPECT_PIXEL(0, 0, Background);
    EXPECT_PIXEL(CoreContext::Width - 1, CoreContext::Height - 1, Background);
    EXPECT_PIXEL(4, CoreContext::Height - 5, Background);
}

void UseColour(GLuint program, const Rgba& colour) {
    glUseProgram(program);
    glUniform4f(glGetUniformLocation(program, "colour"), colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f,
                colour.a / 255.0f);
}

// ---- the debug callback ---------------------------------------------------

struct DebugMessage {
    GLenum source;
    GLenum type;
    GLuint id;
    GLenum severity;
    std::string text;
    const void* user;
    DWORD thread;
};

std::vector<DebugMessage> DebugMessages;

void APIENTRY RecordDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                 const GLchar* message, const void* user) {
    // Mesa hands on an inserted message's own buffer, terminated or not: the
    // length tells where it ends.
    DebugMessages.push_back({source, type, id, severity,
                             length < 0 ? std::string(message) : std::string(message, static_cast<size_t>(length)),
                             user, GetCurrentThreadId()});
}

#if defined(__i386__)
// Calls the stdcall function at `function` with `count` 32-bit arguments and
// returns how far the stack pointer ends up from where it was before the
// arguments were pushed: 0 when the callee popped exactly what it was given.
extern "C" int StdcallStackDrift(const void* function, const std::uint32_t* arguments, int count);
asm(R"(
    .text
    .globl _StdcallStackDrift
_StdcallStackDrift:
    pushl %ebp
    movl  %esp, %ebp
    pushl %esi
    pushl %edi
    movl  12(%ebp), %esi
    movl  16(%ebp), %ecx
    movl  %esp, %edi
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%esi,%ecx,4)
    jmp   1b
2:  call  *8(%ebp)
    movl  %esp, %eax
    subl  %edi, %eax
    movl  %edi, %esp
    popl  %edi
    popl  %esi
    popl  %ebp
    ret
)");

std::uint32_t Word(const void* pointer) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer)); }
#endif

}  // namespace

// ---- the context ----------------------------------------------------------

TEST_F(ModernContext, IsTheHighestCoreProfileOnTheChosenPixelFormat) {
    const Version given = CurrentVersion();
    EXPECT_TRUE(AtLeast(given, context_.asked())) << "asked for " << context_.asked() << ", given " << given;
    GLint profile = 0, flags = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_EQ(profile, GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_DEBUG_BIT) << flags;
    const std::string version_prefix = std::to_string(given.major) + "." + std::to_string(given.minor);
    ASSERT_NE(glVersion(), nullptr);
    EXPECT_EQ(std::string(glVersion()).compare(0, version_prefix.size(), version_prefix), 0) << glVersion();

    EXPECT_EQ(GetPixelFormat(context_.dc()), context_.pixel_format());
    // Each attribute asked for, as the driver describes the chosen format.
    constexpr int count = (sizeof PixelFormatAttributes / sizeof PixelFormatAttributes[0] - 1) / 2;
    int names[count] = {}, values[count] = {};
    for (int i = 0; i < count; ++i) names[i] = PixelFormatAttributes[2 * i];
    ASSERT_TRUE(wglGetPixelFormatAttribivARB(context_.dc(), context_.pixel_format(), 0, count, names, values));
    for (int i = 0; i < count; ++i) {
        const int wanted = PixelFormatAttributes[2 * i + 1];
        if (names[i] == WGL_PIXEL_TYPE_ARB) {
            EXPECT_EQ(values[i], wanted);
        } else {
            EXPECT_GE(values[i], wanted) << "attribute 0x" << std::hex << names[i];
        }
    }

    // The query in the new context answers for it, WGL names included.
    EXPECT_TRUE(glExtensionSupported("GL_KHR_debug"));
    EXPECT_TRUE(glExtensionSupported("WGL_ARB_create_context_profile"));
}

TEST_F(ModernContext, EveryCoreVersionAskedIsGivenAtLeast) {
    for (const Version version : CoreVersions) {
        if (!AtLeast(context_.asked(), version)) continue;  // above what this driver grants
        SCOPED_TRACE(::testing::Message() << "asked for " << version << " core");
        const HGLRC other = context_.CreateCore(version);
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(wglMakeCurrent(context_.dc(), other));
        const Version given = CurrentVersion();
        GLint profile = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        ASSERT_TRUE(wglMakeCurrent(context_.dc(), context_.context()));
        wglDeleteContext(other);
        EXPECT_TRUE(AtLeast(given, version)) << "given " << given;
        EXPECT_EQ(profile, GL_CONTEXT_CORE_PROFILE_BIT);
    }
}

// ---- drawing --------------------------------------------------------------

TEST_F(ModernContext, DrawsATriangleFromAVertexArrayWithAGlsl330Program) {
    ASSERT_PROGRAM(program, PositionVertexShader, UniformColourFragmentShader);
    glViewport(0, 0, CoreContext::Width, CoreContext::Height);
    ClearTo(Background);
    UseColour(program, Orange);
    // A core profile draws nothing without a vertex array object.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));

    GLuint vertex_array = 0, buffer = 0;
    glGenVertexArrays(1, &vertex_array);
    glBindVertexArray(vertex_array);
    EXPECT_EQ(glIsVertexArray(vertex_array), GL_TRUE);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof Triangle, Triangle, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ExpectTheTriangle();

    glDeleteVertexArrays(1, &vertex_array);
    EXPECT_EQ(glIsVertexArray(vertex_array), GL_FALSE);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
}

TEST_F(ModernContext, BlitsAFramebufferWithARenderbufferToTheWindow) {
    GLuint framebuffer = 0, renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, CoreContext::Width, CoreContext::Height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint width = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    EXPECT_EQ(width, CoreContext::Width);

    // Red on the left, green on the right, in the framebuffer object only.
    const int half = CoreContext::Width / 2;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, half, CoreContext::Height);
    ClearTo(Red);
    glScissor(half, 0, CoreContext::Width - half, CoreContext::Height);
    ClearTo(Green);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearTo(Background);

    // Mirrored left to right into the window's lower half.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, CoreContext::Width, CoreContext::Height, CoreContext::Width, 0, 0,
                      CoreContext::Height / 2, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    EXPECT_PIXEL(4, 4, Red);  // still the framebuffer object's own picture
    EXPECT_PIXEL(CoreContext::Width - 5, 4, Green);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_PIXEL(4, 4, Green);
    EXPECT_PIXEL(CoreContext::Width - 5, CoreContext::Height / 2 - 5, Red);
    EXPECT_PIXEL(4, CoreContext::Height / 2 + 4, Background);
    EXPECT_PIXEL(CoreContext::Width - 5, CoreContext::Height - 5, Background);

    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    EXPECT_EQ(glIsFramebuffer(framebuffer), GL_FALSE);
}

TEST_F(ModernContext, DrawsInstancesWithAttributesThatAdvancePerInstance) {
    ASSERT_PROGRAM(program,
                   "#version 330 core\n"
                   "layout(location = 0) in vec2 corner;\n"
                   "layout(location = 1) in vec2 offset;\n"
                   "layout(location = 2) in vec3 tint;\n"
                   "out vec3 colour;\n"
                   "void main() { colour = tint; gl_Position = vec4(corner + offset, 0.0, 1.0); }\n",
                   "#version 330 core\n"
                   "in vec3 colour;\n"
                   "out vec4 fragment;\n"
                   "void main() { fragment = vec4(colour, 1.0); }\n");
    // A square a quarter of the window wide, one per quadrant, each of its own colour.
    const GLfloat square[] = {-0.25f, -0.25f, 0.25f, -0.25f, -0.25f, 0.25f, 0.25f, 0.25f};
    const GLfloat per_instance[] = {
        -0.5f, -0.5f, 1.0f, 0.0f, 0.0f,
         0.5f, -0.5f, 0.0f, 1.0f, 0.0f,
        -0.5f,  0.5f, 0.0f, 0.0f, 1.0f,
         0.5f,  0.5f, 1.0f, 1.0f, 1.0f,
    };
    const GLsizei stride = 5 * sizeof(GLfloat);
    GLuint vertex_array = 0, buffers[2] = {};
    glGenVertexArrays(1, &vertex_array);
    glBindVertexArray(vertex_array);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof square, square, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, sizeof per_instance, per_instance, GL_STATIC_DRAW);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribDivisor(1, 1);
    glVertexAttribDivisor(2, 1);
    GLint divisor = 0;
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    EXPECT_EQ(divisor, 1);

    glViewport(0, 0, CoreContext::Width, CoreContext::Height);
    ClearTo(Background);
    glUseProgram(program);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, 4);
    const int low = CoreContext::Width / 4, high = 3 * CoreContext::Width / 4;
    EXPECT_PIXEL(low, low, Red);
    EXPECT_PIXEL(high, low, Green);
    EXPECT_PIXEL(low, high, Blue);
    EXPECT_PIXEL(high, high, White);
    EXPECT_PIXEL(CoreContext::Width / 2, CoreContext::Height / 2, Background);

    glDeleteVertexArrays(1, &vertex_array);
    glDeleteBuffers(2, buffers);
    glDeleteProgram(program);
}

TEST_F(ModernContext, UniformBlockFromABufferColoursTheDraw) {
    ASSERT_PROGRAM(program, PositionVertexShader,
                   "#version 330 core\n"
                   "layout(std140) uniform Paint { vec4 top; vec4 bottom; };\n"
                   "out vec4 fragment;\n"
                   "void main() { fragment = gl_FragCoord.y < 32.0 ? bottom : top; }\n");  // half the height
    EXPECT_EQ(glGetUniformBlockIndex(program, "NoSuchBlock"), GL_INVALID_INDEX);
    const GLuint block = glGetUniformBlockIndex(program, "Paint");
    ASSERT_NE(block, GL_INVALID_INDEX);
    GLint size = 0;
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    EXPECT_EQ(size, 8 * static_cast<GLint>(sizeof(GLfloat)));  // two vec4, std140
    const GLuint binding = 3;
    glUniformBlockBinding(program, block, binding);

    const GLfloat paint[] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};  // red over blue
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    glBufferData(GL_UNIFORM_BUFFER, sizeof paint, paint, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);

    // One triangle over the whole window.
    const GLfloat cover[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    GLuint vertex_array = 0, vertices = 0;
    glGenVertexArrays(1, &vertex_array);
    glBindVertexArray(vertex_array);
    glGenBuffers(1, &vertices);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, sizeof cover, cover, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glViewport(0, 0, CoreContext::Width, CoreContext::Height);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_PIXEL(8, 48, Red);
    EXPECT_PIXEL(8, 16, Blue);

    // Only the second member changes.
    const GLfloat green[] = {0.0f, 1.0f, 0.0f, 1.0f};
    glBufferSubData(GL_UNIFORM_BUFFER, 4 * sizeof(GLfloat), sizeof green, green);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_PIXEL(8, 48, Red);
    EXPECT_PIXEL(8, 16, Green);

    glDeleteVertexArrays(1, &vertex_array);
    glDeleteBuffers(1, &vertices);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
}

TEST_F(ModernContext, GenerateMipmapAveragesEachLevel) {
    // A 4x4 checkerboard of red and blue texels: every 2x2 box holds two of each.
    GLubyte texels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        const bool red = ((i % 4) + (i / 4)) % 2 == 0;
        const GLubyte texel[] = {GLubyte(red ? 255 : 0), 0, GLubyte(red ? 0 : 255), 255};
        std::memcpy(texels + 4 * i, texel, sizeof texel);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 0) << "level 1 before glGenerateMipmap";

    glGenerateMipmap(GL_TEXTURE_2D);
    for (const int level : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        const int side = 4 >> level;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, side);
        GLubyte mip[2 * 2 * 4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, mip);
        for (int i = 0; i < side * side; ++i) {
            EXPECT_NEAR(mip[4 * i + 0], 127.5, 1.0) << "texel " << i;
            EXPECT_EQ(mip[4 * i + 1], 0) << "texel " << i;
            EXPECT_NEAR(mip[4 * i + 2], 127.5, 1.0) << "texel " << i;
            EXPECT_EQ(mip[4 * i + 3], 255) << "texel " << i;
        }
    }
    glDeleteTextures(1, &texture);
}

TEST_F(ModernContext, DirectStateAccessBuffersAndVertexArraysNeedNoBinding) {
    // Created, not merely named: a buffer before anything binds it.
    GLuint buffers[2] = {};
    glCreateBuffers(2, buffers);
    ASSERT_NE(buffers[0], 0u);
    ASSERT_NE(buffers[1], buffers[0]);
    EXPECT_EQ(glIsBuffer(buffers[0]), GL_TRUE);
    const GLbitfield flags = GL_DYNAMIC_STORAGE_BIT | GL_MAP_READ_BIT;
    glNamedBufferStorage(buffers[0], sizeof Triangle, nullptr, flags);
    glNamedBufferSubData(buffers[0], 0, sizeof Triangle, Triangle);

    GLint size = 0, immutable = GL_FALSE, storage_flags = 0;
    glGetNamedBufferParameteriv(buffers[0], GL_BUFFER_SIZE, &size);
    glGetNamedBufferParameteriv(buffers[0], GL_BUFFER_IMMUTABLE_STORAGE, &immutable);
    glGetNamedBufferParameteriv(buffers[0], GL_BUFFER_STORAGE_FLAGS, &storage_flags);
    EXPECT_EQ(size, static_cast<GLint>(sizeof Triangle));
    EXPECT_EQ(immutable, GL_TRUE);
    EXPECT_EQ(static_cast<GLbitfield>(storage_flags), flags);
    GLfloat copy[6] = {};
    glGetNamedBufferSubData(buffers[0], 0, sizeof copy, copy);
    EXPECT_EQ(std::memcmp(copy, Triangle, sizeof copy), 0);
    const auto* mapped = static_cast<const GLfloat*>(glMapNamedBufferRange(buffers[0], 0, sizeof Triangle, GL_MAP_READ_BIT));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::memcmp(mapped, Triangle, sizeof Triangle), 0);
    EXPECT_EQ(glUnmapNamedBuffer(buffers[0]), GL_TRUE);
    // Immutable storage refuses a new store.
    glNamedBufferData(buffers[0], sizeof Triangle, Triangle, GL_STATIC_DRAW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));

    GLuint vertex_array = 0;
    glCreateVertexArrays(1, &vertex_array);
    glVertexArrayVertexBuffer(vertex_array, 0, buffers[0], 0, 2 * sizeof(GLfloat));
    glVertexArrayAttribFormat(vertex_array, 0, 2, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vertex_array, 0, 0);
    glEnableVertexArrayAttrib(vertex_array, 0);
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    ASSERT_PROGRAM(program, PositionVertexShader, UniformColourFragmentShader);
    glViewport(0, 0, CoreContext::Width, CoreContext::Height);
    ClearTo(Background);
    UseColour(program, Orange);
    glBindVertexArray(vertex_array);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ExpectTheTriangle();

    glDeleteVertexArrays(1, &vertex_array);
    glDeleteBuffers(2, buffers);
    glDeleteProgram(program);
}

// ---- debug output and swap control ----------------------------------------

TEST_F(ModernContext, DebugMessagesReachAnApientryCallbackOnTheCallingThread) {
    EXPECT_EQ(glIsEnabled(GL_DEBUG_OUTPUT), GL_TRUE) << "on by default in a debug context";
    // Synchronous output is what guarantees the call before the function returns.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);

    // Until a callback is set, messages wait in the context's log.
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 41, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                         "logged");
    GLenum source = 0, type = 0, severity = 0;
    GLuint id = 0;
    GLsizei length = 0;
    char logged[64] = {};
    ASSERT_EQ(glGetDebugMessageLog(1, sizeof logged, &source, &type, &id, &severity, &length, logged), 1u);
    EXPECT_EQ(source, static_cast<GLenum>(GL_DEBUG_SOURCE_APPLICATION));
    EXPECT_EQ(type, static_cast<GLenum>(GL_DEBUG_TYPE_MARKER));
    EXPECT_EQ(id, 41u);
    EXPECT_EQ(severity, static_cast<GLenum>(GL_DEBUG_SEVERITY_NOTIFICATION));
    EXPECT_EQ(length, static_cast<GLsizei>(sizeof "logged"));  // the log counts the terminator
    EXPECT_STREQ(logged, "logged");

    DebugMessages.clear();
    static const char user = 0;
    glDebugMessageCallback(&RecordDebugMessage, &user);

    const char marker[] = "Brisel46 marker";
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 42, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                         marker);
    ASSERT_EQ(DebugMessages.size(), 1u);
    const DebugMessage& inserted = DebugMessages[0];
    EXPECT_EQ(inserted.source, static_cast<GLenum>(GL_DEBUG_SOURCE_APPLICATION));
    EXPECT_EQ(inserted.type, static_cast<GLenum>(GL_DEBUG_TYPE_MARKER));
    EXPECT_EQ(inserted.id, 42u);
    EXPECT_EQ(inserted.severity, static_cast<GLenum>(GL_DEBUG_SEVERITY_NOTIFICATION));
    EXPECT_EQ(inserted.text, marker);
    EXPECT_EQ(inserted.user, &user);
    EXPECT_EQ(inserted.thread, GetCurrentThreadId());

    // The driver's own report of an error it raises.
    glBindBuffer(0xDEAD, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    ASSERT_EQ(DebugMessages.size(), 2u);
    EXPECT_EQ(DebugMessages[1].source, static_cast<GLenum>(GL_DEBUG_SOURCE_API));
    EXPECT_EQ(DebugMessages[1].type, static_cast<GLenum>(GL_DEBUG_TYPE_ERROR));
    EXPECT_EQ(DebugMessages[1].user, &user);

#if defined(__i386__)
    // The whole road, forwarder to driver to callback and back, leaves the
    // caller's stack as it was; and the callback pops the seven arguments a
    // GLDEBUGPROC caller pushes. (Wine's caller of the callback restores its
    // own stack pointer, so a callback that popped nothing would go unseen
    // from outside.)
    const char text[] = "32-bit";
    const std::uint32_t insert[] = {GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_OTHER, 7, GL_DEBUG_SEVERITY_MEDIUM,
                                    sizeof text - 1, Word(text)};
    EXPECT_EQ(StdcallStackDrift(reinterpret_cast<const void*>(&glDebugMessageInsert), insert, 6), 0);
    ASSERT_EQ(DebugMessages.size(), 3u);
    EXPECT_EQ(DebugMessages[2].source, static_cast<GLenum>(GL_DEBUG_SOURCE_THIRD_PARTY));
    EXPECT_EQ(DebugMessages[2].id, 7u);
    EXPECT_EQ(DebugMessages[2].text, text);
    EXPECT_EQ(DebugMessages[2].user, &user);
    const GLDEBUGPROC callback = &RecordDebugMessage;
    const std::uint32_t message[] = {GL_DEBUG_SOURCE_OTHER, GL_DEBUG_TYPE_OTHER, 8, GL_DEBUG_SEVERITY_LOW,
                                     sizeof text - 1, Word(text), Word(&user)};
    EXPECT_EQ(StdcallStackDrift(reinterpret_cast<const void*>(callback), message, 7), 0);
    ASSERT_EQ(DebugMessages.size(), 4u);
    EXPECT_EQ(DebugMessages[3].id, 8u);
    DebugMessages.pop_back();
#endif

    // Muted sources and a removed callback hear nothing. (Wine keeps a
    // callback of its own installed after glDebugMessageCallback(NULL), so
    // messages then go neither to the application nor to the log.)
    const size_t heard = DebugMessages.size();
    glDebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 43, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                         "muted");
    EXPECT_EQ(DebugMessages.size(), heard);
    glDebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(nullptr, nullptr);
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 44, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                         "unheard");
    EXPECT_EQ(DebugMessages.size(), heard);
}

TEST_F(ModernContext, SwapIntervalIsSetAndReadBack) {
    ASSERT_TRUE(glExtensionSupported("WGL_EXT_swap_control"));
    for (const int interval : {1, 0, 2, 0}) {
        EXPECT_TRUE(wglSwapIntervalEXT(interval)) << interval;
        EXPECT_EQ(wglGetSwapIntervalEXT(), interval);
    }
    // Negative intervals (adaptive sync) only with WGL_EXT_swap_control_tear.
    SetLastError(0);
    if (glExtensionSupported("WGL_EXT_swap_control_tear")) {
        EXPECT_TRUE(wglSwapIntervalEXT(-1));
    } else {
        EXPECT_FALSE(wglSwapIntervalEXT(-1));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        EXPECT_EQ(wglGetSwapIntervalEXT(), 0);
    }
    ASSERT_TRUE(wglSwapIntervalEXT(0));

    // A frame drawn, presented, and the next one drawn after it.
    ClearTo(Red);
    EXPECT_TRUE(SwapBuffers(context_.dc()));
    ClearTo(Blue);
    EXPECT_PIXEL(CoreContext::Width / 2, CoreContext::Height / 2, Blue);
    EXPECT_TRUE(SwapBuffers(context_.dc()));
}
