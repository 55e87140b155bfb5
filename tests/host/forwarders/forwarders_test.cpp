// Every one of the forwarders, driven from the generated entry list: inert
// while its slot is empty, returning the zero of its result type, and once
// filled a pass-through of every argument bit and of the result to a
// recording driver function of its own prototype.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "brisel_library.h"
#include "scripted_driver.h"

// The export under test is called through one of these: each puts garbage in
// the registers a result comes back in, then jumps to `export_under_test`
// with the caller's arguments and return address untouched. A stub that
// returned its zero in the wrong register would leave the garbage there.
// xmm0 carries the first floating-point argument too, so it is filled only
// for prototypes without one.
extern "C" {
void* export_under_test = nullptr;
void CallWithGarbageInRax();
void CallWithGarbageInRaxAndXmm0();
}
#if defined(__x86_64__)
asm(".text\n"
    ".p2align 4\n"
    "CallWithGarbageInRax:\n"
    "    movabsq $0x5AC3A55AC33C5AA5, %rax\n"
    "    jmp *export_under_test(%rip)\n"
    ".p2align 4\n"
    "CallWithGarbageInRaxAndXmm0:\n"
    "    movabsq $0x5AC3A55AC33C5AA5, %rax\n"
    "    movq %rax, %xmm0\n"
    "    jmp *export_under_test(%rip)\n");
#else
#  error "the forwarders test calls through x86-64 trampolines"
#endif

namespace {

enum EntryNumber : int {
#define ENTRY_POINT(result, name, params, args, ...) Entry_##name,
#include "entry_points.inc"
#undef ENTRY_POINT
    EntryCount
};

template <class Prototype>
struct ParameterCount;
template <class R, class... A>
struct ParameterCount<R(A...)> {
    static constexpr std::size_t value = sizeof...(A);
};

// The most parameters an entry of the table has.
constexpr std::size_t kMaxParams = std::max({
    std::size_t{0},
#define ENTRY_POINT(result, name, params, ...) ParameterCount<result params>::value,
#include "entry_points.inc"
#undef ENTRY_POINT
});
// Argument values tell positions apart in five bits.
static_assert(kMaxParams <= 32, "more parameters than argument values tell apart");

// The bits of one argument or result, as passed. Fixed-size and out of line:
// the code instantiated for every prototype of the table stays small.
struct Bits {
    std::size_t size = 0;
    unsigned char bytes[8] = {};

    bool operator==(const Bits& other) const {
        return size == other.size && std::memcmp(bytes, other.bytes, size) == 0;
    }
};

std::ostream& operator<<(std::ostream& out, const Bits& bits) {
    static const char digits[] = "0123456789abcdef";
    out << "0x";
    for (std::size_t i = bits.size; i-- > 0;) out << digits[bits.bytes[i] >> 4] << digits[bits.bytes[i] & 15];
    return out;
}

[[gnu::noinline]] Bits BitsOf(const void* data, std::size_t size) {
    Bits bits;
    bits.size = size;
    std::memcpy(bits.bytes, data, size);
    return bits;
}

struct Arguments {
    std::size_t count = 0;
    Bits at[kMaxParams];
};

[[gnu::noinline]] void Append(Arguments& list, const void* data, std::size_t size) {
    list.at[list.count++] = BitsOf(data, size);
}

template <class T>
void Append(Arguments& list, T value) {
    Append(list, &value, sizeof value);
}

// What a recording driver function received.
struct DriverCall {
    int entry;
    Arguments args;
};
std::vector<DriverCall> driver_calls;

[[gnu::noinline]] void NoteDriverCall(const DriverCall& call) { driver_calls.push_back(call); }

// Argument sets: the first sends signalling NaNs with payloads and pointers
// to guard buffers, the second other bit patterns and null pointers.
enum Variant : int { kNaNsAndGuards, kPatternsAndNulls };

unsigned char Mix(int entry, std::size_t position, std::size_t byte, int salt) {
    std::uint32_t h = 0x9E3779B9u * static_cast<std::uint32_t>(entry + 1);
    h ^= 0x85EBCA6Bu * static_cast<std::uint32_t>(position + 1);
    h ^= 0xC2B2AE35u * static_cast<std::uint32_t>(byte + 1);
    h ^= 0x27D4EB2Fu * static_cast<std::uint32_t>(salt + 1);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<unsigned char>(h >> 8);
}

// Pointer arguments point into guard buffers that nothing may write.
constexpr std::size_t kGuardBytes = 64;
alignas(16) unsigned char guards[kMaxParams][kGuardBytes];

unsigned char GuardByte(std::size_t position, std::size_t i) {
    return static_cast<unsigned char>(0xA5 ^ (position * 17) ^ i);
}

void FillGuards() {
    for (std::size_t p = 0; p < kMaxParams; ++p)
        for (std::size_t i = 0; i < kGuardBytes; ++i) guards[p][i] = GuardByte(p, i);
}

bool GuardsIntact() {
    for (std::size_t p = 0; p < kMaxParams; ++p)
        for (std::size_t i = 0; i < kGuardBytes; ++i)
            if (guards[p][i] != GuardByte(p, i)) return false;
    return true;
}

// A signalling NaN (exponent all ones, quiet bit clear) whose payload tells
// `entry` and `salt` apart; an x87 load would turn it quiet.
template <class T>
T SignallingNaN(int entry, std::size_t salt) {
    static_assert(std::is_floating_point_v<T>);
    const std::uint64_t payload = (static_cast<std::uint64_t>(entry) << 5 | salt) + 1;
    T value;
    if constexpr (sizeof(T) == 4) {
        const std::uint32_t bits = (salt % 2 ? 0xFF800000u : 0x7F800000u) | static_cast<std::uint32_t>(payload);
        std::memcpy(&value, &bits, sizeof bits);
    } else {
        const std::uint64_t bits = (salt % 2 ? 0xFFF0000000000000u : 0x7FF0000000000000u) | 0x0005A5A500000000u | payload;
        std::memcpy(&value, &bits, sizeof bits);
    }
    return value;
}

// A value for parameter `position` of entry `entry`; the low byte of every
// scalar tells the positions apart, the rest varies with the entry. Function
// pointers (callbacks) get addresses in the guards too: nothing may call them.
template <class T>
[[gnu::noinline]] T ArgumentValue(int entry, std::size_t position, int variant) {
    if constexpr (std::is_pointer_v<T>) {
        if (variant == kPatternsAndNulls) return nullptr;
        return reinterpret_cast<T>(&guards[position][kGuardBytes / 4]);
    } else {
        static_assert(std::is_integral_v<T> || std::is_floating_point_v<T>);
        if constexpr (std::is_floating_point_v<T>) {
            if (variant == kNaNsAndGuards) return SignallingNaN<T>(entry, position);
        }
        unsigned char bytes[sizeof(T)];
        bytes[0] = static_cast<unsigned char>(0x41 + 7 * position + 3 * variant);
        for (std::size_t i = 1; i < sizeof(T); ++i) bytes[i] = Mix(entry, position, i, variant);
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
}

// The result a recording function hands back: never zero, a GLboolean
// neither GL_TRUE nor GL_FALSE, signed ones negative, floats signalling NaNs.
template <class R>
[[gnu::noinline]] R DistinctResult(int entry) {
    if constexpr (std::is_pointer_v<R>) {
        return reinterpret_cast<R>(std::uintptr_t{0x7EED00000000} + 16 * static_cast<std::uintptr_t>(entry));
    } else if constexpr (std::is_floating_point_v<R>) {
        return SignallingNaN<R>(entry, 31);
    } else {
        static_assert(std::is_integral_v<R>);
        unsigned char bytes[sizeof(R)];
        for (std::size_t i = 0; i < sizeof(R); ++i) bytes[i] = Mix(entry, 99, i, 7);
        bytes[0] = static_cast<unsigned char>(0x80 | (entry & 0x7F));
        bytes[sizeof(R) - 1] |= 0x80;
        R value;
        std::memcpy(&value, bytes, sizeof(R));
        return value;
    }
}

// What one call of an export did, from the caller's side.
struct Outcome {
    Arguments args;     // as passed
    Bits result;        // as returned; empty for void
    Bits driver_result; // what the recording function returns; empty for void
};

// The code of one prototype, shared by every entry that has it: the test
// instantiates it once per distinct C++ function type, not once per entry.
template <class Prototype>
struct Calls;

template <class R, class... A>
struct Calls<R(A...)> {
    // What a recording function of `entry` does with its arguments.
    [[gnu::noinline]] static R Record(int entry, A... args) {
        DriverCall call{entry, {}};
        (Append(call.args, &args, sizeof args), ...);
        NoteDriverCall(call);
        if constexpr (!std::is_void_v<R>) return DistinctResult<R>(entry);
    }

    static Outcome Call(int entry, void* address, int variant) {
        export_under_test = address;
        constexpr bool floating_argument = (std::is_floating_point_v<A> || ...);
        const auto trampoline = floating_argument ? &CallWithGarbageInRax : &CallWithGarbageInRaxAndXmm0;
        return CallWith(reinterpret_cast<R (*)(A...)>(trampoline), entry, variant, std::index_sequence_for<A...>{});
    }

    // ArgumentValue is a pure function: what is recorded as passed is what
    // the call passes, without a copy through a tuple.
    template <std::size_t... I>
    static Outcome CallWith(R (*call)(A...), int entry, [[maybe_unused]] int variant, std::index_sequence<I...>) {
        Outcome outcome;
        (Append(outcome.args, ArgumentValue<A>(entry, I, variant)), ...);
        if constexpr (std::is_void_v<R>) {
            call(ArgumentValue<A>(entry, I, variant)...);
        } else {
            const R result = call(ArgumentValue<A>(entry, I, variant)...);
            const R driver_result = DistinctResult<R>(entry);
            outcome.result = BitsOf(&result, sizeof result);
            outcome.driver_result = BitsOf(&driver_result, sizeof driver_result);
        }
        return outcome;
    }
};

// The driver's function of one entry: exactly its prototype, and an address
// of its own, so that a forwarder reaching another entry's slot shows.
template <int Entry, class Prototype>
struct Recorder;

template <int Entry, class R, class... A>
struct Recorder<Entry, R(A...)> {
    static R Record(A... args) { return Calls<R(A...)>::Record(Entry, args...); }
};

// Where a result comes back, as the compiler sees the prototype: floats in
// xmm0, everything else in rax.
enum class ResultKind { None, Integer, Pointer, Float };

template <class Prototype>
struct ResultOf;
template <class R, class... A>
struct ResultOf<R(A...)> {
    static constexpr ResultKind kind = std::is_void_v<R>             ? ResultKind::None
                                       : std::is_floating_point_v<R> ? ResultKind::Float
                                       : std::is_pointer_v<R>        ? ResultKind::Pointer
                                                                     : ResultKind::Integer;
    static constexpr std::size_t size = sizeof(std::conditional_t<std::is_void_v<R>, char[1], R>) * !std::is_void_v<R>;
};

struct EntryCase {
    const char* name;
    int entry;
    const char* result_type;  // as the prototype spells it
    const char* zero;         // where the table says an empty slot's zero goes
    ResultKind result_kind;
    std::size_t result_size;
    DriverProc recorder;
    Outcome (*call)(int entry, void* address, int variant);
};

// Constant-initialised: no code per entry but its recorder.
const EntryCase kCases[] = {
#define ENTRY_POINT(result, name, params, args, slot, bytes32, zero)                                  \
    {#name,                                                                                      \
     Entry_##name,                                                                               \
     #result,                                                                                    \
     #zero,                                                                                      \
     ResultOf<result params>::kind,                                                              \
     ResultOf<result params>::size,                                                              \
     reinterpret_cast<DriverProc>(&Recorder<Entry_##name, result params>::Record),               \
     &Calls<result params>::Call},
#include "entry_points.inc"
#undef ENTRY_POINT
};
static_assert(std::size(kCases) == EntryCount);

const EntryCase& CaseNamed(const std::string& name) {
    for (const EntryCase& c : kCases)
        if (name == c.name) return c;
    throw std::runtime_error("no entry " + name);
}

std::string WithoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

bool AllZero(const Bits& bits) {
    for (std::size_t i = 0; i < bits.size; ++i)
        if (bits.bytes[i]) return false;
    return true;
}

void ResolveToRecorder(const EntryCase& c) { scripted::Resolve(c.name, c.recorder); }

// Each test scripts the driver, then loads the library afresh.
class ForwardersTest : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::Reset();
        driver_calls.clear();
        FillGuards();
    }

    void Load() {
        brisel_.reset();
        brisel_ = std::make_unique<BriselLibrary>();
        query_ = brisel_->Get<bool (*)(const char*)>("glExtensionSupported");
        error_text_ = brisel_->Get<const char* (*)()>("glGetErrorX");
    }

    void* Export(const EntryCase& c) const { return brisel_->Get<void*>(c.name); }

    // Calls the forwarder and expects it to do nothing: no driver call, a
    // zero result, no write through a pointer.
    void ExpectInert(const EntryCase& c, int variant = kNaNsAndGuards) {
        driver_calls.clear();
        const Outcome outcome = c.call(c.entry, Export(c), variant);
        EXPECT_TRUE(driver_calls.empty()) << c.name << " called the driver";
        EXPECT_TRUE(AllZero(outcome.result)) << c.name << " returned " << outcome.result << ", not zero";
        EXPECT_TRUE(GuardsIntact()) << c.name << " wrote through a pointer argument";
        FillGuards();
    }

    // Calls the forwarder and expects exactly one call of its own recording
    // function with the same argument bits, and the recorder's result back.
    void ExpectForwarded(const EntryCase& c, int variant) {
        driver_calls.clear();
        const Outcome outcome = c.call(c.entry, Export(c), variant);
        ASSERT_EQ(driver_calls.size(), 1u) << c.name;
        EXPECT_EQ(driver_calls[0].entry, c.entry) << c.name << " reached another entry's function";
        ASSERT_EQ(driver_calls[0].args.count, outcome.args.count) << c.name;
        for (std::size_t i = 0; i < outcome.args.count; ++i)
            EXPECT_EQ(driver_calls[0].args.at[i], outcome.args.at[i]) << c.name << " argument " << i;
        EXPECT_EQ(outcome.result, outcome.driver_result) << c.name << " result";
    }

    std::unique_ptr<BriselLibrary> brisel_;
    bool (*query_)(const char*) = nullptr;
    const char* (*error_text_)() = nullptr;
};

// Where the table sends each empty slot's zero must be where the prototype
// returns its result: floats in xmm0 (st(0) on 32-bit), integers of 64 bits
// in rax (edx:eax on 32-bit), the rest in a word. Integers the size of a
// pointer are a word on 32-bit too.
TEST_F(ForwardersTest, EveryResultsZeroGoesWhereItsTypeReturns) {
    const std::set<std::string> pointer_sized = {"GLintptr", "GLsizeiptr", "GLintptrARB", "GLsizeiptrARB",
                                                 "GLvdpauSurfaceNV"};
    std::map<std::string, int> kinds;
    for (const EntryCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ++kinds[c.zero];
        switch (c.result_kind) {
        case ResultKind::Float: EXPECT_STREQ(c.zero, "Float"); break;
        case ResultKind::Integer:
            if (c.result_size == 8 && !pointer_sized.count(c.result_type)) {
                EXPECT_STREQ(c.zero, "Int64");
            } else {
                EXPECT_LE(c.result_size, 4u + 4 * pointer_sized.count(c.result_type));
                EXPECT_STREQ(c.zero, "Word");
            }
            break;
        case ResultKind::None:
        case ResultKind::Pointer: EXPECT_STREQ(c.zero, "Word"); break;
        }
    }
    EXPECT_EQ(kinds["Word"] + kinds["Int64"] + kinds["Float"], static_cast<int>(std::size(kCases)));
}

// The forwarders with a result, and the type the table gives each: Brisel's
// hand-kept table is pinned whole; the complete one, read from the registry,
// by its results that are not a word.
#ifndef BRISEL_COMPLETE_TABLE
const std::map<std::string, std::string> kResultTypes = {
    {"glMapBuffer", "void*"}, {"glMapBufferARB", "void*"}, {"glMapObjectBufferATI", "void*"},
    {"glAreProgramsResidentNV", "GLboolean"}, {"glAreTexturesResidentEXT", "GLboolean"},
    {"glIsAsyncMarkerSGIX", "GLboolean"}, {"glIsBuffer", "GLboolean"}, {"glIsBufferARB", "GLboolean"},
    {"glIsFenceAPPLE", "GLboolean"}, {"glIsFenceNV", "GLboolean"}, {"glIsFramebufferEXT", "GLboolean"},
    {"glIsObjectBufferATI", "GLboolean"}, {"glIsOcclusionQueryNV", "GLboolean"},
    {"glIsProgram", "GLboolean"}, {"glIsProgramARB", "GLboolean"}, {"glIsProgramNV", "GLboolean"},
    {"glIsQuery", "GLboolean"}, {"glIsQueryARB", "GLboolean"}, {"glIsRenderbufferEXT", "GLboolean"},
    {"glIsShader", "GLboolean"}, {"glIsTextureEXT", "GLboolean"}, {"glIsVariantEnabledEXT", "GLboolean"},
    {"glIsVertexArrayAPPLE", "GLboolean"}, {"glTestFenceAPPLE", "GLboolean"},
    {"glTestFenceNV", "GLboolean"}, {"glTestObjectAPPLE", "GLboolean"}, {"glUnmapBuffer", "GLboolean"},
    {"glUnmapBufferARB", "GLboolean"},
    {"glBindLightParameterEXT", "GLuint"}, {"glBindMaterialParameterEXT", "GLuint"},
    {"glBindParameterEXT", "GLuint"}, {"glBindTexGenParameterEXT", "GLuint"},
    {"glBindTextureUnitParameterEXT", "GLuint"}, {"glCreateProgram", "GLuint"},
    {"glCreateShader", "GLuint"}, {"glGenAsyncMarkersSGIX", "GLuint"},
    {"glGenFragmentShadersATI", "GLuint"}, {"glGenSymbolsEXT", "GLuint"},
    {"glGenVertexShadersEXT", "GLuint"}, {"glNewObjectBufferATI", "GLuint"},
    {"glCreateProgramObjectARB", "GLhandleARB"}, {"glCreateShaderObjectARB", "GLhandleARB"},
    {"glGetHandleARB", "GLhandleARB"},
    {"glFinishAsyncSGIX", "GLint"}, {"glGetAttribLocation", "GLint"}, {"glGetAttribLocationARB", "GLint"},
    {"glGetInstrumentsSGIX", "GLint"}, {"glGetUniformLocation", "GLint"},
    {"glGetUniformLocationARB", "GLint"}, {"glPollAsyncSGIX", "GLint"}, {"glPollInstrumentsSGIX", "GLint"},
    {"glCheckFramebufferStatusEXT", "GLenum"},
};

TEST_F(ForwardersTest, OnlyTheTablesFiftyTwoHaveAResult) {
    std::map<std::string, std::string> with_result;
    for (const EntryCase& c : kCases) {
        const std::string type = WithoutSpaces(c.result_type);
        if (type != "void") with_result[c.name] = type;
    }
    EXPECT_EQ(with_result, kResultTypes);
    EXPECT_EQ(std::size(kCases), 1034 + kResultTypes.size());
}
#else
TEST_F(ForwardersTest, SixtyFourBitAndFloatResultsAreTheRegistrys) {
    const std::map<std::string, std::string> expected = {
        {"glGetImageHandleARB", "GLuint64 Int64"},       {"glGetImageHandleNV", "GLuint64 Int64"},
        {"glGetTextureHandleARB", "GLuint64 Int64"},     {"glGetTextureHandleNV", "GLuint64 Int64"},
        {"glGetTextureSamplerHandleARB", "GLuint64 Int64"}, {"glGetTextureSamplerHandleNV", "GLuint64 Int64"},
        {"wglSwapBuffersMscOML", "INT64 Int64"},         {"wglSwapLayerBuffersMscOML", "INT64 Int64"},
        {"glGetPathLengthNV", "GLfloat Float"},
    };
    std::map<std::string, std::string> beyond_a_word;
    for (const EntryCase& c : kCases) {
        if (std::string(c.zero) != "Word") beyond_a_word[c.name] = std::string(c.result_type) + " " + c.zero;
    }
    EXPECT_EQ(beyond_a_word, expected);
}
#endif

TEST_F(ForwardersTest, BeforeAnyQueryEveryForwarderDoesNothing) {
    // The driver could answer every name; only a query may ask it.
    for (const EntryCase& c : kCases) ResolveToRecorder(c);
    Load();
    scripted::ClearLog();

    for (const EntryCase& c : kCases) {
        ExpectInert(c, kNaNsAndGuards);
        ExpectInert(c, kPatternsAndNulls);
    }
    EXPECT_TRUE(scripted::Log().empty()) << "a forwarder called the driver interface";
    EXPECT_STREQ(error_text_(), "");
}

TEST_F(ForwardersTest, EmptyResidenceQueriesLeaveTheCallersArrayAlone) {
    Load();
    const GLuint names[3] = {1, 2, 3};
    for (const char* name : {"glAreTexturesResidentEXT", "glAreProgramsResidentNV"}) {
        GLboolean residences[3] = {0x5A, 0x5A, 0x5A};
        const auto are_resident = brisel_->Get<GLboolean (*)(GLsizei, const GLuint*, GLboolean*)>(name);
        EXPECT_EQ(are_resident(3, names, residences), GL_FALSE) << name;
        for (GLboolean r : residences) EXPECT_EQ(r, 0x5A) << name;
    }
}

TEST_F(ForwardersTest, AfterAQueryEveryForwarderPassesArgumentsAndResultBitForBit) {
    for (const EntryCase& c : kCases) ResolveToRecorder(c);
    Load();
    query_("GL_ARB_multitexture");
    EXPECT_STREQ(error_text_(), "");

    for (const EntryCase& c : kCases) {
        ExpectForwarded(c, kNaNsAndGuards);
        EXPECT_TRUE(GuardsIntact()) << c.name;
        ExpectForwarded(c, kPatternsAndNulls);
    }
}

TEST_F(ForwardersTest, UnresolvedEntriesStayInertAmongForwardingOnes) {
    std::vector<bool> resolved;
    for (const EntryCase& c : kCases) {
        resolved.push_back(c.entry % 3 != 1);
        if (resolved.back()) ResolveToRecorder(c);
    }
    Load();
    query_("GL_ARB_multitexture");
    const std::string error_text = error_text_();
    EXPECT_NE(error_text, "");
    scripted::ClearLog();

    for (const EntryCase& c : kCases) {
        if (resolved[c.entry]) ExpectForwarded(c, kNaNsAndGuards);
        else ExpectInert(c, kNaNsAndGuards);
    }
    EXPECT_EQ(error_text_(), error_text);
    EXPECT_TRUE(scripted::Log().empty()) << "a forwarder called the driver interface";
}

TEST_F(ForwardersTest, CoreAndExtensionFormsKeepTheirOwnSlots) {
    const std::pair<const char*, const char*> cases[] = {
        // empty, filled
        {"glBindBuffer", "glBindBufferARB"},
        {"glBindBufferARB", "glBindBuffer"},
        {"glActiveTexture", "glActiveTextureARB"},
        {"glCreateProgram", "glCreateProgramObjectARB"},
    };
    for (const auto& [empty, filled] : cases) {
        SCOPED_TRACE(std::string(empty) + " empty, " + filled + " filled");
        SetUp();
        ResolveToRecorder(CaseNamed(filled));
        Load();
        query_("GL_ARB_vertex_buffer_object");
        ExpectInert(CaseNamed(empty));
        ExpectForwarded(CaseNamed(filled), kNaNsAndGuards);
    }
}

TEST_F(ForwardersTest, FilledForwarderForwardsWhenItsExtensionIsReportedUnsupported) {
    scripted::SetGlExtensions("GL_ARB_multitexture GL_ARB_shader_objects");
    ResolveToRecorder(CaseNamed("glBindBufferARB"));
    ResolveToRecorder(CaseNamed("glMapBufferARB"));
    Load();
    ASSERT_FALSE(query_("GL_ARB_vertex_buffer_object"));
    ExpectForwarded(CaseNamed("glBindBufferARB"), kNaNsAndGuards);
    ExpectForwarded(CaseNamed("glMapBufferARB"), kNaNsAndGuards);
}

TEST_F(ForwardersTest, SlotFilledByALaterQueryForwardsFromThenOnForGood) {
    const EntryCase& create_program = CaseNamed("glCreateProgram");
    Load();
    query_("GL_ARB_shader_objects");
    ExpectInert(create_program);

    // A context that has it, but only a query stores it.
    scripted::MakeAnotherContextCurrent();
    ResolveToRecorder(create_program);
    ExpectInert(create_program);
    query_("GL_ARB_shader_objects");
    ExpectForwarded(create_program, kNaNsAndGuards);

    // A driver that stops answering does not empty the slot.
    scripted::MakeAnotherContextCurrent();
    scripted::ResolveNothing();
    query_("GL_ARB_shader_objects");
    ExpectForwarded(create_program, kNaNsAndGuards);
}

}  // namespace
