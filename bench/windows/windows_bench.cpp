// The query and the forwarders on the real driver (Mesa under Wine), each
// against the driver calls it stands for, made directly in the same run:
//
//   - a first query, in a freshly loaded library, against the 1086 lookups,
//     the GL list and the WGL list made raw;
//   - a later query against the raw lookups of the names still missing;
//   - a forwarder against the driver's own pointer, the forwarder reached by
//     GetProcAddress, through the import library as brisel.h declares it,
//     and through the import address table as a dllimport declaration calls.
//
// Built once for each library: windows_bench for Brisel.dll, windows_bench46
// (BRISEL_COMPLETE_TABLE) for Brisel46.dll, whose table has 2755 entries. The
// complete library's program also times a later query against one lookup of
// a name the driver lacks and against the driver calls that tell one context
// from another, and a GL 4.5 forwarder (glNamedBufferSubData) against the
// driver's pointer.
//
// Prints a table of ratios, each of two medians of samples taken in turn.
//
//   windows_bench [--brief]
#include <GL/gl.h>
#include <GL/wglext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef BRISEL_COMPLETE_TABLE
#  include "brisel46.h"
#else
#  include "brisel.h"
#endif
#include "driver.h"
#include "gl_window.h"

// glIsBuffer through the import address table (import_table_call.cpp).
unsigned CallThroughImportTable(unsigned calls);

namespace {

const char* const EntryNames[] = {
#define ENTRY_POINT(result, name, ...) #name,
#include "entry_points.inc"
#undef ENTRY_POINT
};
constexpr unsigned EntryCount = sizeof EntryNames / sizeof EntryNames[0];

#ifdef BRISEL_COMPLETE_TABLE
const wchar_t LibraryName[] = L"Brisel46.dll";
#else
const wchar_t LibraryName[] = L"Brisel.dll";
#endif

using QueryFn = bool(BRISEL_CALL*)(const char*);
using IsBufferFn = GLboolean(APIENTRY*)(GLuint);

double NowNs() {
    static const double ns_per_tick = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return 1e9 / static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * ns_per_tick;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

volatile std::uintptr_t sink;

// A looked-up address as the function type it has.
template <class F, class P>
F As(P address) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(address));
}

// A figure and its baseline, sampled in turn: the ratio is the median of
// the ratios of samples taken side by side, which drift on a shared
// machine moves much less than either figure.
struct Paired {
    std::vector<double> measured, baseline, ratios;

    void Add(double m, double b) {
        measured.push_back(m);
        baseline.push_back(b);
        ratios.push_back(m / b);
    }
};

// ---------------------------------------------------------------------------
// A library that starts from nothing at every load: a copy of the library,
// since the one linked into this program keeps its state while it runs.

class FreshCopy {
public:
    FreshCopy() {
        wchar_t linked[MAX_PATH];
        if (!GetModuleFileNameW(GetModuleHandleW(LibraryName), linked, MAX_PATH)) return;
        path_ = linked;
        path_ = path_.substr(0, path_.find_last_of(L"\\/") + 1) + L"brisel-bench-" +
                std::to_wstring(GetCurrentProcessId()) + L".dll";
        if (!CopyFileW(linked, path_.c_str(), FALSE)) path_.clear();
    }
    ~FreshCopy() {
        Unload();
        if (!path_.empty()) DeleteFileW(path_.c_str());
    }
    FreshCopy(const FreshCopy&) = delete;
    FreshCopy& operator=(const FreshCopy&) = delete;

    bool ok() const { return !path_.empty(); }

    QueryFn Load() {
        Unload();
        module_ = LoadLibraryW(path_.c_str());
        if (!module_) return nullptr;
        const auto base = reinterpret_cast<const volatile unsigned char*>(module_);
        const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
            const_cast<const unsigned char*>(base) + reinterpret_cast<const IMAGE_DOS_HEADER*>(module_)->e_lfanew);
        unsigned sum = 0;
        for (DWORD offset = 0; offset < nt->OptionalHeader.SizeOfImage; offset += 4096) sum += base[offset];
        sink = sum;
        return As<QueryFn>(GetProcAddress(module_, "glExtensionSupported"));
    }
    void Unload() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }

private:
    std::wstring path_;
    HMODULE module_ = nullptr;
};

// ---------------------------------------------------------------------------
// The raw driver calls

PROC raw_results[EntryCount];

// What a first query must ask of the driver: every entry, the context's
// version, flags and profile (OpenGL 3.2 and later), the lists.
double RawFirstQueryNs() {
    const double start = NowNs();
    for (unsigned i = 0; i < EntryCount; ++i) raw_results[i] = wglGetProcAddress(EntryNames[i]);
    const GLubyte* version = glGetString(GL_VERSION);
    GLint flags = 0, profile = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    sink = reinterpret_cast<std::uintptr_t>(version) ^ static_cast<std::uintptr_t>(flags ^ profile);
    const GLubyte* gl = glGetString(GL_EXTENSIONS);
    const auto extensions_string = As<PFNWGLGETEXTENSIONSSTRINGARBPROC>(wglGetProcAddress("wglGetExtensionsStringARB"));
    const char* wgl = extensions_string ? extensions_string(wglGetCurrentDC()) : nullptr;
    const double end = NowNs();
    sink ^= reinterpret_cast<std::uintptr_t>(gl) ^ reinterpret_cast<std::uintptr_t>(wgl);
    return end - start;
}

double RawLookupsNs(const std::vector<const char*>& names) {
    const double start = NowNs();
    for (std::size_t i = 0; i < names.size(); ++i) raw_results[i] = wglGetProcAddress(names[i]);
    return NowNs() - start;
}

// One lookup of a name the driver lacks, the cost a pass pays for each: the
// time of one of `times` made in a row.
double RawLookupNs(const char* name, int times) {
    const double start = NowNs();
    for (int i = 0; i < times; ++i) raw_results[i % EntryCount] = wglGetProcAddress(name);
    return (NowNs() - start) / times;
}

// The driver calls that tell the current context from another, the same way.
double RawContextCallsNs(int times) {
    std::uintptr_t seen = 0;
    const double start = NowNs();
    for (int i = 0; i < times; ++i) {
        seen ^= reinterpret_cast<std::uintptr_t>(wglGetCurrentContext()) ^
                reinterpret_cast<std::uintptr_t>(wglGetCurrentDC()) ^
                reinterpret_cast<std::uintptr_t>(glGetString(GL_VERSION)) ^
                reinterpret_cast<std::uintptr_t>(glGetString(GL_RENDERER));
    }
    const double end = NowNs();
    sink = seen;
    return (end - start) / times;
}

double QueryNs(QueryFn query) {
    const double start = NowNs();
    const bool answer = query("GL_ARB_multitexture");
    const double end = NowNs();
    sink = answer;
    return end - start;
}

// ---------------------------------------------------------------------------
// Calls of glIsBuffer: the same loop for every pointer

[[gnu::noinline]] unsigned CallThrough(IsBufferFn is_buffer, unsigned calls) {
    unsigned sum = 0;
    for (unsigned i = 0; i < calls; ++i) sum += is_buffer(i & 7);
    return sum;
}

// As an application calls it, through whatever brisel.h declares.
[[gnu::noinline]] unsigned CallLinked(unsigned calls) {
    unsigned sum = 0;
    for (unsigned i = 0; i < calls; ++i) sum += glIsBuffer(i & 7);
    return sum;
}

#ifdef BRISEL_COMPLETE_TABLE
// Calls of glNamedBufferSubData (OpenGL 4.5), four bytes into one buffer.
using NamedBufferSubDataFn = void(APIENTRY*)(GLuint, GLintptr, GLsizeiptr, const void*);

[[gnu::noinline]] unsigned CallThrough(NamedBufferSubDataFn sub_data, GLuint buffer, unsigned calls) {
    for (unsigned i = 0; i < calls; ++i) sub_data(buffer, 4 * (i & 3), 4, &i);
    return calls;
}

[[gnu::noinline]] unsigned CallLinked(GLuint buffer, unsigned calls) {
    for (unsigned i = 0; i < calls; ++i) glNamedBufferSubData(buffer, 4 * (i & 3), 4, &i);
    return calls;
}
#endif

// ---------------------------------------------------------------------------
// The table

struct Row {
    std::string label;
    const Paired& samples;
    double target;
};

std::string Time(double ns) {
    char text[32];
    if (ns >= 1e6) std::snprintf(text, sizeof text, "%.3f ms", ns / 1e6);
    else if (ns >= 1e3) std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
    else std::snprintf(text, sizeof text, "%.2f ns", ns);
    return text;
}

// A target of 0: the row has none.
void PrintRow(const Row& row) {
    const double ratio = Median(row.samples.ratios);
    char target[32] = "";
    if (row.target > 0) {
        std::snprintf(target, sizeof target, "<= %.2f: %s", row.target, ratio <= row.target ? "met" : "missed");
    }
    std::printf("| %s | %s | %s | %.3f | %s |\n", row.label.c_str(), Time(Median(row.samples.measured)).c_str(),
                Time(Median(row.samples.baseline)).c_str(), ratio, target);
}

}  // namespace

int main(int argc, char** argv) {
    const bool brief = argc > 1 && std::strcmp(argv[1], "--brief") == 0;
    const int rounds = brief ? 3 : 61;
    const unsigned calls = brief ? 1000 : 200000;
    const std::string arch = sizeof(void*) == 8 ? "64-bit" : "32-bit";

    GlWindow window;
    if (!window.ok()) {
        std::fprintf(stderr, "windows_bench: %s\n", window.error().c_str());
        return 1;
    }
    FreshCopy fresh;
    if (!fresh.ok() || !fresh.Load()) {
        std::fprintf(stderr, "windows_bench: cannot load a fresh copy of %ls\n", LibraryName);
        return 1;
    }

    // The names the driver lacks, asked once before anything is timed.
    RawFirstQueryNs();
    std::vector<const char*> missing;
    for (unsigned i = 0; i < EntryCount; ++i) {
        if (!driver::Lookup(EntryNames[i])) missing.push_back(EntryNames[i]);
    }
    std::printf("Wine %s: %s, %s; the driver offers %u of %ls's %u entries\n", arch.c_str(),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                EntryCount - static_cast<unsigned>(missing.size()), LibraryName, EntryCount);

    // First query: a fresh library each time, loaded and unloaded untimed.
    // A load disturbs the caches, so the raw calls are made right after one
    // too; and the image is read through after each load, so that paging it
    // in counts on neither side.
    Paired first;
    for (int round = 0; round <= rounds; ++round) {
        double raw = 0, library = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0) {
                fresh.Load();
                raw = RawFirstQueryNs();
                fresh.Unload();
            } else {
                const QueryFn query = fresh.Load();
                library = QueryNs(query);
                fresh.Unload();
            }
        }
        if (round > 0) first.Add(library, raw);  // round 0 warms up
    }

    // Later query: one library, queried once. A later query that costs less
    // than the clock's tick is timed in batches, and so are the baselines of
    // its size; the missing names' lookups are timed once a sample.
    const QueryFn query = fresh.Load();
    query("GL_ARB_multitexture");
    const int batch = QueryNs(query) < 50e3 ? 100 : 1;
    const auto per_query = [&] {
        const double start = NowNs();
        for (int i = 0; i < batch; ++i) sink = query("GL_ARB_multitexture");
        return (NowNs() - start) / batch;
    };
    // Wine knows the name, the driver lacks it: the dearer kind of failed lookup.
    const char* lacking = missing.empty() ? EntryNames[0] : missing.back();
    for (const char* name : missing) {
        if (std::strcmp(name, "glStringMarkerGREMEDY") == 0) lacking = name;
    }
    Paired later, later_one_lookup, later_context_calls;
    for (int round = 0; round < rounds; ++round) {
        double ns[4] = {0, 0, 0, 0};  // query, missing lookups, one lookup, context calls
        for (int turn = 0; turn < 4; ++turn) {
            const int which = (round + turn) % 4;
            if (which == 0) ns[0] = per_query();
            else if (which == 1) ns[1] = RawLookupsNs(missing);
            else if (which == 2) ns[2] = RawLookupNs(lacking, batch);
            else ns[3] = RawContextCallsNs(batch);
        }
        later.Add(ns[0], ns[1]);
        later_one_lookup.Add(ns[0], ns[2]);
        later_context_calls.Add(ns[0], ns[3]);
    }

    // Forwarders: the linked library's, filled by one query.
    glExtensionSupported("GL_ARB_multitexture");
    const auto driver_is_buffer = driver::Function<IsBufferFn>("glIsBuffer");
    const HMODULE linked_library = GetModuleHandleW(LibraryName);
    const auto forwarder_is_buffer = As<IsBufferFn>(GetProcAddress(linked_library, "glIsBuffer"));
    if (!driver_is_buffer || !forwarder_is_buffer) {
        std::fprintf(stderr, "windows_bench: no glIsBuffer\n");
        return 1;
    }
    const unsigned expected = CallThrough(driver_is_buffer, calls);
    if (CallThrough(forwarder_is_buffer, calls) != expected || CallLinked(calls) != expected ||
        CallThroughImportTable(calls) != expected) {
        std::fprintf(stderr, "windows_bench: the forwarder does not answer as the driver does\n");
        return 1;
    }
    Paired by_address, linked, import_table;
    for (int round = 0; round < rounds; ++round) {
        double per_call[4];
        for (int turn = 0; turn < 4; ++turn) {
            const int which = (round + turn) % 4;
            const double start = NowNs();
            if (which == 0) sink = CallThrough(driver_is_buffer, calls);
            else if (which == 1) sink = CallThrough(forwarder_is_buffer, calls);
            else if (which == 2) sink = CallLinked(calls);
            else sink = CallThroughImportTable(calls);
            per_call[which] = (NowNs() - start) / calls;
        }
        by_address.Add(per_call[1], per_call[0]);
        linked.Add(per_call[2], per_call[0]);
        import_table.Add(per_call[3], per_call[0]);
    }

#ifdef BRISEL_COMPLETE_TABLE
    // A GL 4.5 function, through the forwarder and through the driver's pointer.
    const auto driver_sub_data = driver::Function<NamedBufferSubDataFn>("glNamedBufferSubData");
    const auto forwarder_sub_data = As<NamedBufferSubDataFn>(GetProcAddress(linked_library, "glNamedBufferSubData"));
    if (!driver_sub_data || !forwarder_sub_data) {
        std::fprintf(stderr, "windows_bench: no glNamedBufferSubData\n");
        return 1;
    }
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferData(buffer, 16, nullptr, GL_DYNAMIC_DRAW);
    if (buffer == 0 || glGetError() != GL_NO_ERROR) {
        std::fprintf(stderr, "windows_bench: no buffer for glNamedBufferSubData\n");
        return 1;
    }
    Paired sub_data_by_address, sub_data_linked;
    for (int round = 0; round < rounds; ++round) {
        double per_call[3];
        for (int turn = 0; turn < 3; ++turn) {
            const int which = (round + turn) % 3;
            const double start = NowNs();
            if (which == 0) sink = CallThrough(driver_sub_data, buffer, calls);
            else if (which == 1) sink = CallThrough(forwarder_sub_data, buffer, calls);
            else sink = CallLinked(buffer, calls);
            per_call[which] = (NowNs() - start) / calls;
        }
        sub_data_by_address.Add(per_call[1], per_call[0]);
        sub_data_linked.Add(per_call[2], per_call[0]);
    }
    glDeleteBuffers(1, &buffer);
    const std::string library = "Brisel46";
    const std::string header = "brisel46.h";
#else
    const std::string library = "Brisel";
    const std::string header = "brisel.h";
#endif

    std::printf("\n| Wine %s figure | %s | baseline | ratio | target |\n|---|---|---|---|---|\n", arch.c_str(),
                library.c_str());
    const std::string dll = library + ".dll: ";
    PrintRow({dll + "first query / the " + std::to_string(EntryCount) + " lookups, GL and WGL list made raw", first,
              1.03});
    PrintRow({dll + "later query / the " + std::to_string(missing.size()) + " lookups of the missing names made raw",
              later, 1.03});
    PrintRow({dll + "later query / one lookup of a name the driver lacks (" + lacking + ")", later_one_lookup, 0});
    PrintRow({dll + "later query / wglGetCurrentContext, wglGetCurrentDC, glGetString(GL_VERSION, GL_RENDERER)",
              later_context_calls, 0});
    PrintRow({dll + "glIsBuffer through the forwarder (GetProcAddress) / the driver's pointer", by_address, 1.02});
    PrintRow({dll + "glIsBuffer through the forwarder (import library, as " + header +
                  " declares it) / the driver's pointer",
              linked, 1.02});
    PrintRow({dll + "glIsBuffer through the forwarder (import address table, dllimport) / the driver's pointer",
              import_table, 1.02});
#ifdef BRISEL_COMPLETE_TABLE
    PrintRow({dll + "glNamedBufferSubData (GL 4.5) through the forwarder (GetProcAddress) / the driver's pointer",
              sub_data_by_address, 1.02});
    PrintRow({dll + "glNamedBufferSubData (GL 4.5) through the forwarder (import library, as brisel46.h declares "
                    "it) / the driver's pointer",
              sub_data_linked, 1.02});
#endif
    std::printf("(medians of %d samples taken in turn; the ratio is the median of the paired ratios; "
                "%u calls a sample for the forwarders)\n", rounds, calls);
    std::printf("(a later query and its one-lookup and context-call baselines timed %d at a time)\n", batch);
    return 0;
}
