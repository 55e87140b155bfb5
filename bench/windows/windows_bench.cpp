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

#include "brisel.h"
#include "driver.h"
#include "gl_window.h"

// glIsBuffer through the import address table (import_table_call.cpp).
unsigned CallThroughImportTable(unsigned calls);

namespace {

const char* const EntryNames[] = {
#define ENTRY_POINT(result, name, ...) #name,
#include "generated/entry_points.inc"
#undef ENTRY_POINT
};
constexpr unsigned EntryCount = sizeof EntryNames / sizeof EntryNames[0];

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
// A library that starts from nothing at every load: a copy of Brisel.dll,
// since the one linked into this program keeps its state while it runs.

class FreshCopy {
public:
    FreshCopy() {
        wchar_t linked[MAX_PATH];
        if (!GetModuleFileNameW(GetModuleHandleW(L"Brisel.dll"), linked, MAX_PATH)) return;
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

void PrintRow(const Row& row) {
    const double ratio = Median(row.samples.ratios);
    std::printf("| %s | %s | %s | %.3f | <= %.2f: %s |\n", row.label.c_str(), Time(Median(row.samples.measured)).c_str(),
                Time(Median(row.samples.baseline)).c_str(), ratio, row.target, ratio <= row.target ? "met" : "missed");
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
        std::fprintf(stderr, "windows_bench: cannot load a fresh copy of Brisel.dll\n");
        return 1;
    }

    // The names the driver lacks, asked once before anything is timed.
    RawFirstQueryNs();
    std::vector<const char*> missing;
    for (unsigned i = 0; i < EntryCount; ++i) {
        if (!driver::Lookup(EntryNames[i])) missing.push_back(EntryNames[i]);
    }
    std::printf("Wine %s: %s, %s; the driver offers %u of %u entries\n", arch.c_str(),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                EntryCount - static_cast<unsigned>(missing.size()), EntryCount);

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

    // Later query: one library, queried once; each later query looks up
    // the missing names again.
    const QueryFn query = fresh.Load();
    query("GL_ARB_multitexture");
    Paired later;
    for (int round = 0; round < rounds; ++round) {
        double raw = 0, library = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0) raw = RawLookupsNs(missing);
            else library = QueryNs(query);
        }
        later.Add(library, raw);
    }

    // Forwarders: the linked library's, filled by one query.
    glExtensionSupported("GL_ARB_multitexture");
    const auto driver_is_buffer = driver::Function<IsBufferFn>("glIsBuffer");
    const auto forwarder_is_buffer = As<IsBufferFn>(GetProcAddress(GetModuleHandleW(L"Brisel.dll"), "glIsBuffer"));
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

    std::printf("\n| Wine %s figure | Brisel | baseline | ratio | target |\n|---|---|---|---|---|\n", arch.c_str());
    PrintRow({"first query / the " + std::to_string(EntryCount) + " lookups, GL and WGL list made raw", first, 1.03});
    PrintRow({"later query / the " + std::to_string(missing.size()) + " lookups of the missing names made raw",
              later, 1.03});
    PrintRow({"glIsBuffer through the forwarder (GetProcAddress) / the driver's pointer", by_address, 1.02});
    PrintRow({"glIsBuffer through the forwarder (import library, as brisel.h declares it) / the driver's pointer",
              linked, 1.02});
    PrintRow({"glIsBuffer through the forwarder (import address table, dllimport) / the driver's pointer",
              import_table, 1.02});
    std::printf("(medians of %d samples taken in turn; the ratio is the median of the paired ratios; "
                "%u calls a sample for glIsBuffer)\n", rounds, calls);
    return 0;
}
