// Soak: eight threads, each with a hidden window and a context of its own,
// query present, absent and malformed names and do real GL work through the
// forwarders, while another thread reads the error text, the driver strings
// and the presence flags. Every answer must be the one a single-threaded run
// of a fresh load gave, the error text must never be seen half written once
// the first pass has run, and nothing may crash or hang.
//
// A few seconds by default; BRISEL_SOAK_SECONDS sets the length of a long
// run (scripts/soak.sh). This program loads Brisel.dll itself, twice: once
// for the single-threaded run, then afresh for the soak.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "entry_points.h"
#include "gl_window.h"
#include "loaded_dll.h"

namespace {

constexpr int kQueryThreads = 8;
constexpr double kDefaultSeconds = 3;

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = {
        // Listed by Mesa, GL and WGL.
        "GL_ARB_multitexture", "GL_ARB_vertex_buffer_object", "GL_ARB_shader_objects", "GL_EXT_texture3D",
        "WGL_ARB_pbuffer", "WGL_ARB_extensions_string",
        // Not listed: absent names, heads and tails of listed ones, other case.
        "GL_NV_not_a_real_extension", "GL_ARB_multi", "ARB_multitexture", "gl_arb_multitexture",
        "GL_ARB_multitextureGL_ARB_multitexture", "WGL_ARB_pbufferX",
        // Malformed: empty, holding a space, a tab, bytes above 0x7F, very long.
        "", "GL_ARB_multitexture GL_ARB_vertex_buffer_object", " GL_ARB_multitexture", "GL_ARB_multitexture\t",
        "GL_\xff\x80", std::string(4000, 'G')};
    return names;
}

using QueryFn = bool(__cdecl*)(const char*);
using FlagFn = bool(__cdecl*)();
using TextFn = const char*(__cdecl*)();

// Brisel.dll loaded by this program, with the exports the soak calls.
class Library {
public:
    Library() : dll_("Brisel.dll") {
        if (!dll_.ok()) return;
        query = Get<QueryFn>("glExtensionSupported");
        error_text = Get<TextFn>("glGetErrorX");
        version = Get<TextFn>("glVersion");
        vendor = Get<TextFn>("glVendor");
        renderer = Get<TextFn>("glRenderer");
        for (const entry_points::PresenceFlag& flag : entry_points::PresenceFlags) {
            flags.push_back(Get<FlagFn>(flag.export_name));
        }
        gen_buffers = Get<PFNGLGENBUFFERSPROC>("glGenBuffers");
        bind_buffer = Get<PFNGLBINDBUFFERPROC>("glBindBuffer");
        buffer_data = Get<PFNGLBUFFERDATAPROC>("glBufferData");
        get_buffer_sub_data = Get<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
        is_buffer = Get<PFNGLISBUFFERPROC>("glIsBuffer");
        delete_buffers = Get<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
        blend_color = Get<PFNGLBLENDCOLORPROC>("glBlendColor");
        create_shader = Get<PFNGLCREATESHADERPROC>("glCreateShader");
        shader_source = Get<PFNGLSHADERSOURCEPROC>("glShaderSource");
        compile_shader = Get<PFNGLCOMPILESHADERPROC>("glCompileShader");
        get_shader = Get<PFNGLGETSHADERIVPROC>("glGetShaderiv");
        delete_shader = Get<PFNGLDELETESHADERPROC>("glDeleteShader");
    }
    bool ok() const { return dll_.ok() && !missing_; }

    QueryFn query = nullptr;
    TextFn error_text = nullptr, version = nullptr, vendor = nullptr, renderer = nullptr;
    std::vector<FlagFn> flags;
    PFNGLGENBUFFERSPROC gen_buffers = nullptr;
    PFNGLBINDBUFFERPROC bind_buffer = nullptr;
    PFNGLBUFFERDATAPROC buffer_data = nullptr;
    PFNGLGETBUFFERSUBDATAPROC get_buffer_sub_data = nullptr;
    PFNGLISBUFFERPROC is_buffer = nullptr;
    PFNGLDELETEBUFFERSPROC delete_buffers = nullptr;
    PFNGLBLENDCOLORPROC blend_color = nullptr;
    PFNGLCREATESHADERPROC create_shader = nullptr;
    PFNGLSHADERSOURCEPROC shader_source = nullptr;
    PFNGLCOMPILESHADERPROC compile_shader = nullptr;
    PFNGLGETSHADERIVPROC get_shader = nullptr;
    PFNGLDELETESHADERPROC delete_shader = nullptr;

private:
    template <class F>
    F Get(const char* name) {
        const F export_ = dll_.Get<F>(name);
        missing_ = missing_ || !export_;
        return export_;
    }

    LoadedDll dll_;
    bool missing_ = false;
};

// What one thread asking everything once, alone, was told.
struct Answers {
    std::vector<bool> names;
    std::vector<bool> flags;
    std::string error_text, version, vendor, renderer;
};

Answers AskAlone(const Library& library) {
    Answers answers;
    for (const std::string& name : Names()) answers.names.push_back(library.query(name.c_str()));
    for (const FlagFn flag : library.flags) answers.flags.push_back(flag());
    const auto text = [](const char* string) { return string ? std::string(string) : std::string(); };
    answers.error_text = text(library.error_text());
    answers.version = text(library.version());
    answers.vendor = text(library.vendor());
    answers.renderer = text(library.renderer());
    return answers;
}

// The first fault any thread met, kept whole; the rest are only counted.
class Faults {
public:
    void Note(const std::string& what) {
        if (count_.fetch_add(1) == 0) first_ = what;
    }
    long count() const { return count_.load(); }
    const std::string& first() const { return first_; }

private:
    std::atomic<long> count_{0};
    std::string first_;
};

struct Soak {
    const Library* library;
    const Answers* alone;
    std::atomic<bool> stop{false};
    std::atomic<bool> first_query_returned{false};
    std::atomic<long> queries{0}, gl_rounds{0}, text_reads{0}, flag_reads{0};
    Faults faults;
};

struct Worker {
    Soak* soak;
    int number;
    long queries = 0;  // written by its own thread alone, read after it ends
};

bool SameText(const char* text, const std::string& expected) { return text && expected == text; }

// Real GL work in the thread's own context: a buffer filled and read back,
// the blend colour set and read back through the driver, now and then a
// shader compiled. Each thread uses values of its own.
void GlRound(const Library& gl, int thread, long round, Faults& faults) {
    const float own = static_cast<float>(thread + 1) / 16.0f;
    GLint data[64];
    for (int i = 0; i < 64; ++i) data[i] = thread * 1000000 + static_cast<GLint>(round % 1000) * 100 + i;
    GLuint buffer = 0;
    gl.gen_buffers(1, &buffer);
    gl.bind_buffer(GL_ARRAY_BUFFER, buffer);
    gl.buffer_data(GL_ARRAY_BUFFER, sizeof data, data, GL_STREAM_DRAW);
    GLint back[64] = {};
    gl.get_buffer_sub_data(GL_ARRAY_BUFFER, 0, sizeof back, back);
    if (buffer == 0 || !gl.is_buffer(buffer) || std::memcmp(back, data, sizeof data) != 0) {
        faults.Note("thread " + std::to_string(thread) + ": a buffer did not keep its data");
    }
    gl.delete_buffers(1, &buffer);

    gl.blend_color(own, 0.5f, 0.25f, 1.0f);
    if (driver::State(GL_BLEND_COLOR, 4) != std::vector<double>{own, 0.5, 0.25, 1.0}) {
        faults.Note("thread " + std::to_string(thread) + ": the blend colour is not the one set");
    }

    if (round % 16 == 0) {
        static const char* const source = "void main() { gl_Position = vec4(0.0); }";
        const GLuint shader = gl.create_shader(GL_VERTEX_SHADER);
        gl.shader_source(shader, 1, &source, nullptr);
        gl.compile_shader(shader);
        GLint compiled = GL_FALSE;
        gl.get_shader(shader, GL_COMPILE_STATUS, &compiled);
        if (!shader || compiled != GL_TRUE) faults.Note("thread " + std::to_string(thread) + ": no shader compiled");
        gl.delete_shader(shader);
    }
    if (glGetError() != GL_NO_ERROR) faults.Note("thread " + std::to_string(thread) + ": a GL error");
}

DWORD WINAPI QueryThread(void* argument) {
    Worker& worker = *static_cast<Worker*>(argument);
    Soak& soak = *worker.soak;
    GlWindow window;
    if (!window.ok()) {
        soak.faults.Note("thread " + std::to_string(worker.number) + ": " + window.error());
        return 1;
    }
    const std::vector<std::string>& names = Names();
    for (long round = 0; !soak.stop.load(); ++round) {
        const std::size_t which = static_cast<std::size_t>(round * 7 + worker.number) % names.size();
        const bool answer = soak.library->query(names[which].c_str());
        soak.first_query_returned.store(true);
        ++soak.queries;
        ++worker.queries;
        if (answer != soak.alone->names[which]) {
            soak.faults.Note("thread " + std::to_string(worker.number) + ": \"" + names[which].substr(0, 60) +
                             "\" answered " + (answer ? "true" : "false"));
        }
        GlRound(*soak.library, worker.number, round, soak.faults);
        ++soak.gl_rounds;
    }
    return 0;
}

// Reads the error text, the driver strings and the flags, under a context of
// its own, as fast as it can.
DWORD WINAPI ReaderThread(void* argument) {
    Soak& soak = *static_cast<Soak*>(argument);
    GlWindow window;
    if (!window.ok()) {
        soak.faults.Note("reader: " + window.error());
        return 1;
    }
    const Library& library = *soak.library;
    char copy[1024];
    for (long round = 0; !soak.stop.load(); ++round) {
        for (int read = 0; read < 16384; ++read) {
            // Read before the text: a pass that ended before this read left
            // the whole text, which no later pass of these contexts writes
            // again.
            const bool checked = soak.first_query_returned.load();
            const char* text = library.error_text();
            std::size_t length = 0;
            while (length < sizeof copy - 1 && text[length]) {
                copy[length] = text[length];
                ++length;
            }
            ++soak.text_reads;
            if (checked && std::string_view(copy, length) != soak.alone->error_text) {
                soak.faults.Note("reader: the error text read \"" + std::string(copy, length) + "\"");
            }
        }
        if (!SameText(library.version(), soak.alone->version) || !SameText(library.vendor(), soak.alone->vendor) ||
            !SameText(library.renderer(), soak.alone->renderer)) {
            soak.faults.Note("reader: a driver string changed");
        }
        {
            const std::size_t flag = static_cast<std::size_t>(round) % library.flags.size();
            if (library.flags[flag]() != soak.alone->flags[flag]) {
                soak.faults.Note(std::string("reader: ") + entry_points::PresenceFlags[flag].export_name +
                                 " changed its answer");
            }
            ++soak.flag_reads;
        }
    }
    return 0;
}

double SoakSeconds() {
    const char* wanted = std::getenv("BRISEL_SOAK_SECONDS");
    const double seconds = wanted ? std::atof(wanted) : 0;
    return seconds > 0 ? seconds : kDefaultSeconds;
}

}  // namespace

TEST(Soak, ManyThreadsAgreeWithOneAndNothingBreaks) {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    Answers alone;
    {
        const Library library;
        ASSERT_TRUE(library.ok()) << "Brisel.dll or one of its exports is missing";
        alone = AskAlone(library);
        wglMakeCurrent(nullptr, nullptr);
    }
    ASSERT_EQ(GetModuleHandleA("Brisel.dll"), nullptr) << "FreeLibrary left Brisel.dll loaded";
    // The single-threaded run must have something to agree with.
    ASSERT_FALSE(alone.version.empty());
    ASSERT_TRUE(alone.names.front());
    ASSERT_FALSE(alone.names.back());
    ASSERT_EQ(alone.error_text.rfind("Failed to install extension <", 0), 0u) << alone.error_text;

    const Library library;
    ASSERT_TRUE(library.ok());
    Soak soak;
    soak.library = &library;
    soak.alone = &alone;
    std::vector<Worker> workers;
    for (int t = 0; t < kQueryThreads; ++t) workers.push_back({&soak, t});
    std::vector<HANDLE> threads;
    for (Worker& worker : workers) threads.push_back(CreateThread(nullptr, 0, &QueryThread, &worker, 0, nullptr));
    threads.push_back(CreateThread(nullptr, 0, &ReaderThread, &soak, 0, nullptr));
    for (const HANDLE thread : threads) ASSERT_NE(thread, nullptr);

    const double seconds = SoakSeconds();
    Sleep(static_cast<DWORD>(seconds * 1000));
    soak.stop = true;
    // Each thread finishes its round within a few passes; a minute more is
    // a hang.
    const DWORD ended = WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 60000);
    if (ended == WAIT_TIMEOUT) {
        ADD_FAILURE() << "the threads did not stop within a minute of being told to";
        std::fflush(stdout);
        ExitProcess(1);  // they are stuck inside the library: no orderly unload
    }
    for (const HANDLE thread : threads) CloseHandle(thread);

    std::printf("%.0f s: %ld queries, %ld GL rounds, %ld error text reads, %ld flag reads\n", seconds,
                soak.queries.load(), soak.gl_rounds.load(), soak.text_reads.load(), soak.flag_reads.load());
    EXPECT_EQ(soak.faults.count(), 0) << "first: " << soak.faults.first();
    // Every thread got its turns, and the reader saw the text after the first pass.
    for (const Worker& worker : workers) EXPECT_GT(worker.queries, 0) << "thread " << worker.number << " never queried";
    EXPECT_GT(soak.text_reads.load(), 0);
    EXPECT_GT(soak.flag_reads.load(), 0);
    ASSERT_TRUE(window.MakeCurrent());
    EXPECT_EQ(library.error_text(), alone.error_text);
}
