// The query and the forwarders on the real driver (Mesa under Wine), each
// against the driver calls it stands for, made directly in the same run, on
// three kinds of context: a legacy one (wglCreateContext), and a 4.5
// compatibility and a 4.5 core one made by wglCreateContextAttribsARB, on
// which Wine takes far longer to find nothing:
//
//   - a first query, in a freshly loaded library, against exactly the driver
//     calls it makes there (its lookups, list and context reads), recorded
//     once through the library's own imports and then made raw; for
//     Brisel46 also against the lookups of its whole table, as a pass
//     asked for them before it asked only for what the context offers;
//   - a later query against the driver calls it makes, recorded the same way;
//   - for Brisel46, a query after making another remembered context current,
//     after making the context current on another window, and from two
//     threads at once, each with a context of its own;
//   - a forwarder against the driver's own pointer, the forwarder reached by
//     GetProcAddress, through the import library as brisel.h declares it,
//     and through the import address table as a dllimport declaration calls.
//
// Built once for each library: windows_bench for Brisel.dll, windows_bench46
// (BRISEL_COMPLETE_TABLE) for Brisel46.dll, whose table has 2755 entries.
// The complete library's program also times a GL 4.5 forwarder
// (glNamedBufferSubData) against the driver's pointer.
//
// Prints a table of ratios, each of two medians of samples taken in turn.
//
//   windows_bench [--brief]
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/wglext.h>
#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#ifdef BRISEL_COMPLETE_TABLE
#  include "brisel46.h"
#else
#  include "brisel.h"
#endif
#include "driver.h"
#include "gl_window.h"
#include "import_table.h"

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

const char QueriedName[] = "GL_ARB_multitexture";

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
    if (values.empty()) return 0;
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
    HMODULE module() const { return module_; }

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
// The driver calls a query makes, recorded where the library imports them
// from opengl32 (and, for the list readers it looks up, through wrappers the
// recording lookup hands out), then made again directly.

enum class Op : unsigned char {
    Lookups,  // a run of wglGetProcAddress calls
    String,
    Integer,
    CurrentContext,
    CurrentDC,
    IndexedString,  // glGetStringi
    WglList,        // wglGetExtensionsStringARB, of the last device context read
    WglListExt,     // wglGetExtensionsStringEXT
};

struct DriverCall {
    Op op;
    GLenum token = 0;
    GLuint index = 0;
    unsigned first = 0, count = 0;  // Lookups: names [first, first + count)
};

struct Recording {
    std::deque<std::string> name_store;  // stable addresses for `names`
    std::vector<const char*> names;
    std::vector<DriverCall> calls;
    unsigned lookups_failed = 0;

    void Lookup(const char* name) {
        name_store.emplace_back(name);
        names.push_back(name_store.back().c_str());
        if (calls.empty() || calls.back().op != Op::Lookups) {
            calls.push_back({Op::Lookups});
            calls.back().first = static_cast<unsigned>(names.size() - 1);
        }
        ++calls.back().count;
    }
    void Call(Op op, GLenum token = 0, GLuint index = 0) { calls.push_back({op, token, index}); }

    unsigned Lookups() const { return static_cast<unsigned>(names.size()); }
    unsigned Others() const {
        unsigned others = 0;
        for (const DriverCall& call : calls) others += call.op != Op::Lookups;
        return others;
    }

    // "1529 lookups (0 finding nothing), glGetString 3, ..."
    std::string Describe() const {
        static const char* const op_names[] = {"",
                                               "glGetString",
                                               "glGetIntegerv",
                                               "wglGetCurrentContext",
                                               "wglGetCurrentDC",
                                               "glGetStringi",
                                               "wglGetExtensionsStringARB",
                                               "wglGetExtensionsStringEXT"};
        std::string text = std::to_string(Lookups()) + " lookups (" + std::to_string(lookups_failed) +
                           " finding nothing)";
        for (unsigned op = 1; op < sizeof op_names / sizeof op_names[0]; ++op) {
            unsigned count = 0;
            for (const DriverCall& call : calls) count += static_cast<unsigned>(call.op) == op;
            if (count) text += std::string(", ") + op_names[op] + " " + std::to_string(count);
        }
        return text;
    }
};

Recording* recording = nullptr;  // null: the calls pass unrecorded
PFNGLGETSTRINGIPROC driver_get_stringi = nullptr;
PFNWGLGETEXTENSIONSSTRINGARBPROC driver_extensions_string = nullptr;
PFNWGLGETEXTENSIONSSTRINGEXTPROC driver_extensions_string_ext = nullptr;

const GLubyte* APIENTRY RecordedGetStringi(GLenum token, GLuint index) {
    if (recording) recording->Call(Op::IndexedString, token, index);
    return driver_get_stringi(token, index);
}

const char* WINAPI RecordedExtensionsString(HDC dc) {
    if (recording) recording->Call(Op::WglList);
    return driver_extensions_string(dc);
}

const char* WINAPI RecordedExtensionsStringExt() {
    if (recording) recording->Call(Op::WglListExt);
    return driver_extensions_string_ext();
}

PROC WINAPI RecordedGetProcAddress(LPCSTR name) {
    if (recording) recording->Lookup(name);
    const PROC address = driver::Lookup(name);
    if (!address) {
        if (recording) ++recording->lookups_failed;
        return address;
    }
    if (std::strcmp(name, "glGetStringi") == 0) {
        driver_get_stringi = As<PFNGLGETSTRINGIPROC>(address);
        return As<PROC>(&RecordedGetStringi);
    }
    if (std::strcmp(name, "wglGetExtensionsStringARB") == 0) {
        driver_extensions_string = As<PFNWGLGETEXTENSIONSSTRINGARBPROC>(address);
        return As<PROC>(&RecordedExtensionsString);
    }
    if (std::strcmp(name, "wglGetExtensionsStringEXT") == 0) {
        driver_extensions_string_ext = As<PFNWGLGETEXTENSIONSSTRINGEXTPROC>(address);
        return As<PROC>(&RecordedExtensionsStringExt);
    }
    return address;
}

const GLubyte* APIENTRY RecordedGetString(GLenum token) {
    if (recording) recording->Call(Op::String, token);
    return glGetString(token);
}

void APIENTRY RecordedGetIntegerv(GLenum token, GLint* value) {
    if (recording) recording->Call(Op::Integer, token);
    glGetIntegerv(token, value);
}

HGLRC WINAPI RecordedGetCurrentContext() {
    if (recording) recording->Call(Op::CurrentContext);
    return wglGetCurrentContext();
}

HDC WINAPI RecordedGetCurrentDC() {
    if (recording) recording->Call(Op::CurrentDC);
    return wglGetCurrentDC();
}

// Points the module's imports from opengl32 at the recording functions:
// false where it imports one that has none, or no wglGetProcAddress.
bool RecordDriverCallsOf(HMODULE module) {
    struct Hook {
        const char* name;
        void* function;
    };
    const Hook hooks[] = {
        {"wglGetProcAddress", reinterpret_cast<void*>(&RecordedGetProcAddress)},
        {"glGetString", reinterpret_cast<void*>(&RecordedGetString)},
        {"glGetIntegerv", reinterpret_cast<void*>(&RecordedGetIntegerv)},
        {"wglGetCurrentContext", reinterpret_cast<void*>(&RecordedGetCurrentContext)},
        {"wglGetCurrentDC", reinterpret_cast<void*>(&RecordedGetCurrentDC)},
    };
    bool hooked_lookup = false;
    bool all_hooked = true;
    import_table::ForEach(module, "opengl32.dll", [&](const char* name, void** slot) {
        const Hook* hook = hooks;
        while (hook != std::end(hooks) && std::strcmp(name, hook->name)) ++hook;
        // An import with no recording function: a driver call the recording would miss.
        all_hooked = hook != std::end(hooks) && import_table::Write(slot, hook->function);
        hooked_lookup = hooked_lookup || hook == hooks;
        return all_hooked;
    });
    return all_hooked && hooked_lookup;
}

// A fresh library's first query under the current context and the later one
// after it, each as the driver calls it makes.
struct QueryRecordings {
    Recording first, later;
};

// A fresh library whose driver calls can be recorded; null on failure.
QueryFn LoadRecorded(FreshCopy& fresh) {
    const QueryFn query = fresh.Load();
    return query && RecordDriverCallsOf(fresh.module()) ? query : nullptr;
}

void Record(Recording& into, QueryFn query) {
    recording = &into;
    sink = query(QueriedName);
    recording = nullptr;
}

bool RecordQueries(FreshCopy& fresh, QueryRecordings& recordings) {
    const QueryFn query = LoadRecorded(fresh);
    if (!query) return false;
    Record(recordings.first, query);
    Record(recordings.later, query);
    fresh.Unload();
    return true;
}

// The readers the library looked up, looked up again for the raw calls.
struct ListReaders {
    PFNGLGETSTRINGIPROC get_stringi = driver::Function<PFNGLGETSTRINGIPROC>("glGetStringi");
    PFNWGLGETEXTENSIONSSTRINGARBPROC extensions_string =
        driver::Function<PFNWGLGETEXTENSIONSSTRINGARBPROC>("wglGetExtensionsStringARB");
    PFNWGLGETEXTENSIONSSTRINGEXTPROC extensions_string_ext =
        driver::Function<PFNWGLGETEXTENSIONSSTRINGEXTPROC>("wglGetExtensionsStringEXT");
};

// The calls, each lookup's answer kept in `answers` as a loader keeps its
// pointers (null: thrown away).
[[gnu::noinline]] void MakeCalls(const Recording& recorded, const ListReaders& readers, PROC* answers = nullptr) {
    std::uintptr_t seen = 0;
    HDC dc = nullptr;
    for (const DriverCall& call : recorded.calls) {
        switch (call.op) {
        case Op::Lookups:
            for (unsigned i = call.first; i < call.first + call.count; ++i) {
                const PROC answer = wglGetProcAddress(recorded.names[i]);
                if (answers) answers[i] = answer;
                seen ^= reinterpret_cast<std::uintptr_t>(answer);
            }
            break;
        case Op::String:
            seen ^= reinterpret_cast<std::uintptr_t>(glGetString(call.token));
            break;
        case Op::Integer: {
            GLint value = 0;
            glGetIntegerv(call.token, &value);
            seen ^= static_cast<std::uintptr_t>(value);
            break;
        }
        case Op::CurrentContext:
            seen ^= reinterpret_cast<std::uintptr_t>(wglGetCurrentContext());
            break;
        case Op::CurrentDC:
            dc = wglGetCurrentDC();
            break;
        case Op::IndexedString:
            seen ^= reinterpret_cast<std::uintptr_t>(readers.get_stringi(call.token, call.index));
            break;
        case Op::WglList:
            seen ^= reinterpret_cast<std::uintptr_t>(readers.extensions_string(dc));
            break;
        case Op::WglListExt:
            seen ^= reinterpret_cast<std::uintptr_t>(readers.extensions_string_ext());
            break;
        }
    }
    sink = seen ^ reinterpret_cast<std::uintptr_t>(dc);
}

double RawCallsNs(const Recording& recorded, const ListReaders& readers, int times) {
    const double start = NowNs();
    for (int i = 0; i < times; ++i) MakeCalls(recorded, readers);
    return (NowNs() - start) / times;
}

// A first query runs in a library just loaded, whose slots' pages were never
// written; in a program just started, its data and names are in no cache
// either. Its raw calls are made the same way: keeping each answer in memory
// never written before, as a loader keeps its pointers, and, for the cold
// figure, after the caches are swept as they are before the query.
void SweepCaches() {
    static std::vector<unsigned char> sweep(64u << 20);
    for (std::size_t i = 0; i < sweep.size(); i += 64) ++sweep[i];
}

double RawFirstCallsNs(const Recording& recorded, const ListReaders& readers, bool swept) {
    const std::size_t size = recorded.names.size() * sizeof(PROC) + 1;
    auto* const answers = static_cast<PROC*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (swept) SweepCaches();
    const double start = NowNs();
    MakeCalls(recorded, readers, answers);
    const double ns = NowNs() - start;
    VirtualFree(answers, 0, MEM_RELEASE);
    return ns;
}

#ifdef BRISEL_COMPLETE_TABLE
// What a pass asked for before it asked only for what the context offers:
// every entry of the table, with the same list and context reads.
Recording WholeTablePass(const Recording& first) {
    Recording whole;
    for (const char* name : EntryNames) whole.Lookup(name);
    for (const DriverCall& call : first.calls) {
        if (call.op != Op::Lookups) whole.calls.push_back(call);
    }
    return whole;
}
#endif

// One lookup of a name the driver lacks, the cost a pass pays for each: the
// time of one of `times` made in a row.
double RawLookupNs(const char* name, int times) {
    std::uintptr_t seen = 0;
    const double start = NowNs();
    for (int i = 0; i < times; ++i) seen ^= reinterpret_cast<std::uintptr_t>(wglGetProcAddress(name));
    const double end = NowNs();
    sink = seen;
    return (end - start) / times;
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

// The answers are gathered and written out once, as the raw calls' are: a
// store into the one shared `sink` at every query would make threads that
// query at once fight over its cache line.
double QueryNs(QueryFn query, int times = 1) {
    unsigned answers = 0;
    const double start = NowNs();
    for (int i = 0; i < times; ++i) answers += query(QueriedName);
    const double end = NowNs();
    sink = answers;
    return (end - start) / times;
}

// ---------------------------------------------------------------------------
// The kinds of context

struct ContextUnderTest {
    const char* label;
    GlWindow window;
    QueryRecordings recorded;
    ListReaders readers;
};

#ifdef BRISEL_COMPLETE_TABLE
// ---------------------------------------------------------------------------
// Queries after wglMakeCurrent, each timed alone

// The processor's time-stamp counter, for spans too short for Wine's clock
// (a tick of 100 ns, and about 150 ns a reading): a query timed alone.
// The fences keep the query's instructions from moving across the reads.
std::uint64_t Cycles() {
    asm volatile("lfence" ::: "memory");
    const std::uint64_t now = __rdtsc();
    asm volatile("lfence" ::: "memory");
    return now;
}

// Cycles against the clock, over as long a span as the run gives.
class CycleClock {
public:
    CycleClock() : start_ns_(NowNs()), start_cycles_(Cycles()) {}
    double NsPerCycle() const {
        if (NowNs() - start_ns_ < 50e6) Sleep(50);
        return (NowNs() - start_ns_) / static_cast<double>(Cycles() - start_cycles_);
    }

private:
    double start_ns_;
    std::uint64_t start_cycles_;
};

struct CurrentPair {
    HDC dc;
    HGLRC context;
};

// Makes each of `targets` current in turn, untimed, and times the query
// after it: its mean time, in cycles.
double QueryAfterMakingCurrentCycles(QueryFn query, const CurrentPair (&targets)[2], int times) {
    std::uint64_t cycles = 0;
    for (int i = 0; i < times; ++i) {
        const CurrentPair& target = targets[i & 1];
        wglMakeCurrent(target.dc, target.context);
        const std::uint64_t start = Cycles();
        sink = query(QueriedName);
        cycles += Cycles() - start;
    }
    return static_cast<double>(cycles) / times;
}

// ---------------------------------------------------------------------------
// Threads, each querying under a context of its own

constexpr int MaxQueryThreads = 8;

struct QueryThreads {
    QueryFn query = nullptr;
    // What each thread times: the query, or the driver calls it makes.
    double (*measure)(QueryFn query, int times) = nullptr;
    int batch = 0;
    std::atomic<int> ready{0};
    std::atomic<int> generation{0};
    std::atomic<int> querying{1};  // this generation: how many of the threads, the first ones
    std::atomic<bool> quit{false};
    std::atomic<int> arrived{0};
    std::atomic<int> done{0};
    double per_query_ns[MaxQueryThreads] = {};
    bool failed[MaxQueryThreads] = {};
};

struct QueryThread {
    QueryThreads* shared;
    int number;
};

void SpinUntil(const std::atomic<int>& value, int wanted) {
    while (value.load(std::memory_order_acquire) != wanted) YieldProcessor();
}

DWORD WINAPI RunQueryThread(void* argument) {
    const QueryThread& self = *static_cast<QueryThread*>(argument);
    QueryThreads& shared = *self.shared;
    GlWindow window;
    shared.failed[self.number] = !window.ok() || !shared.query(QueriedName);
    shared.ready.fetch_add(1);
    int seen = 0;
    for (;;) {
        while (shared.generation.load(std::memory_order_acquire) == seen) {
            if (shared.quit.load()) return 0;
            YieldProcessor();
        }
        seen = shared.generation.load(std::memory_order_acquire);
        const int querying = shared.querying.load();
        if (self.number >= querying) continue;
        // Released together by a spin barrier.
        shared.arrived.fetch_add(1, std::memory_order_acq_rel);
        SpinUntil(shared.arrived, querying);
        shared.per_query_ns[self.number] = shared.measure(shared.query, shared.batch);
        shared.done.fetch_add(1, std::memory_order_release);
    }
}

// `count` threads querying at once against the first of them querying
// alone, sample by sample: each sample the mean of the threads' times a
// query against the first one's alone. False when a thread cannot start or
// has no context.
bool ThreadsAtOnce(QueryFn query, double (*measure)(QueryFn, int), int count, int batch, int rounds,
                   Paired& samples) {
    QueryThreads shared;
    shared.query = query;
    shared.measure = measure;
    shared.batch = batch;
    QueryThread selves[MaxQueryThreads];
    HANDLE threads[MaxQueryThreads] = {};
    bool started = true;
    for (int i = 0; i < count; ++i) {
        selves[i] = {&shared, i};
        threads[i] = CreateThread(nullptr, 0, &RunQueryThread, &selves[i], 0, nullptr);
        started = started && threads[i];
    }
    bool ok = started;
    if (!started) {
        std::fprintf(stderr, "windows_bench: cannot start the query threads\n");
        shared.quit = true;
        for (int i = 0; i < count; ++i) {
            if (threads[i]) WaitForSingleObject(threads[i], INFINITE);
        }
        return false;
    }
    SpinUntil(shared.ready, count);
    for (int i = 0; i < count; ++i) ok = ok && !shared.failed[i];
    if (!ok) std::fprintf(stderr, "windows_bench: a query thread has no context of its own\n");
    for (int round = 0; ok && round < rounds; ++round) {
        double alone = 0, together = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool all = (round + turn) % 2 == 0;
            shared.querying = all ? count : 1;
            shared.arrived = 0;
            shared.done = 0;
            shared.generation.fetch_add(1, std::memory_order_acq_rel);
            SpinUntil(shared.done, all ? count : 1);
            if (all) {
                for (int i = 0; i < count; ++i) together += shared.per_query_ns[i] / count;
            } else {
                alone = shared.per_query_ns[0];
            }
        }
        samples.Add(together, alone);
    }
    shared.quit = true;
    WaitForMultipleObjects(count, threads, TRUE, INFINITE);
    for (int i = 0; i < count; ++i) CloseHandle(threads[i]);
    return ok;
}
#endif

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
    Paired samples;
    double target;  // 0: none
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
    char target[32] = "";
    if (row.target > 0) {
        std::snprintf(target, sizeof target, "<= %.2f: %s", row.target, ratio <= row.target ? "met" : "missed");
    }
    std::printf("| %s | %s | %s | %.3f | %s |\n", row.label.c_str(), Time(Median(row.samples.measured)).c_str(),
                Time(Median(row.samples.baseline)).c_str(), ratio, target);
}

std::string CallsMadeRaw(const Recording& recorded) {
    if (recorded.Lookups() == 0) return "its " + std::to_string(recorded.Others()) + " driver calls made raw";
    return "its " + std::to_string(recorded.Lookups()) + " lookups and " + std::to_string(recorded.Others()) +
           " other driver calls made raw";
}

}  // namespace

int main(int argc, char** argv) {
    const bool brief = argc > 1 && std::strcmp(argv[1], "--brief") == 0;
    const int rounds = brief ? 3 : 61;
    const unsigned calls = brief ? 1000 : 200000;
    const std::string arch = sizeof(void*) == 8 ? "64-bit" : "32-bit";

#ifdef BRISEL_COMPLETE_TABLE
    const CycleClock cycle_clock;
    const int switches = brief ? 16 : 200;
    const std::string library = "Brisel46";
    const std::string header = "brisel46.h";
    const double first_query_target = 1.05;
    const double later_query_target = 0;  // four driver calls that return at once: the query's own work shows
#else
    const std::string library = "Brisel";
    const std::string header = "brisel.h";
    const double first_query_target = 1.03;
    const double later_query_target = 1.03;
#endif
    const std::string dll = library + ".dll: ";

    ContextUnderTest contexts[] = {
        {"legacy context", GlWindow(), {}, {}},
        {"4.5 compatibility context", GlWindow(4, 5, GlWindow::Profile::Compatibility), {}, {}},
        {"4.5 core context", GlWindow(4, 5, GlWindow::Profile::Core), {}, {}},
    };
    for (const ContextUnderTest& context : contexts) {
        if (!context.window.ok()) {
            std::fprintf(stderr, "windows_bench: %s\n", context.window.error().c_str());
            return 1;
        }
    }
    ContextUnderTest& legacy = contexts[0];
    FreshCopy fresh;
    if (!fresh.ok() || !fresh.Load()) {
        std::fprintf(stderr, "windows_bench: cannot load a fresh copy of %ls\n", LibraryName);
        return 1;
    }

    // What each query asks of the driver under each kind of context,
    // recorded once before anything is timed.
    for (ContextUnderTest& context : contexts) {
        if (!context.window.MakeCurrent() || !RecordQueries(fresh, context.recorded)) {
            std::fprintf(stderr, "windows_bench: cannot record %ls's driver calls under the %s\n", LibraryName,
                         context.label);
            return 1;
        }
        context.readers = ListReaders();
    }
    legacy.window.MakeCurrent();
    std::vector<const char*> missing;
    for (unsigned i = 0; i < EntryCount; ++i) {
        if (!driver::Lookup(EntryNames[i])) missing.push_back(EntryNames[i]);
    }
    std::printf("Wine %s: %s; wglGetProcAddress finds %u of %ls's %u names\n", arch.c_str(),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                EntryCount - static_cast<unsigned>(missing.size()), LibraryName, EntryCount);
    for (ContextUnderTest& context : contexts) {
        context.window.MakeCurrent();
        std::printf("Wine %s: %s, %s: %ls's first query makes %s; a later one %s\n", arch.c_str(), context.label,
                    reinterpret_cast<const char*>(glGetString(GL_VERSION)), LibraryName,
                    context.recorded.first.Describe().c_str(), context.recorded.later.Describe().c_str());
    }

    std::vector<Row> rows;

    // First query: a fresh library each time, loaded and unloaded untimed.
    // A load disturbs the caches, so the raw calls are made right after one
    // too; and the image is read through after each load, so that paging it
    // in counts on neither side. Then the same again with the caches swept
    // before each side: as in a program just started.
    for (ContextUnderTest& context : contexts) {
        context.window.MakeCurrent();
        const Recording& recorded = context.recorded.first;
#ifdef BRISEL_COMPLETE_TABLE
        const Recording whole_table = WholeTablePass(recorded);
#endif
        for (const bool swept : {false, true}) {
#ifdef BRISEL_COMPLETE_TABLE
            const int sides = swept ? 2 : 3;
#else
            const int sides = 2;
#endif
            Paired against_calls, against_whole_table;
            for (int round = 0; round <= rounds; ++round) {
                double ns[3] = {0, 0, 0};  // query, its calls, the whole table's lookups
                for (int turn = 0; turn < sides; ++turn) {
                    const int side = (round + turn) % sides;
                    const QueryFn query = fresh.Load();
                    if (side == 0) {
                        if (swept) SweepCaches();
                        ns[0] = QueryNs(query);
                    } else if (side == 1) {
                        ns[1] = RawFirstCallsNs(recorded, context.readers, swept);
                    }
#ifdef BRISEL_COMPLETE_TABLE
                    else ns[2] = RawFirstCallsNs(whole_table, context.readers, swept);
#endif
                    fresh.Unload();
                }
                if (round == 0) continue;  // warms up
                against_calls.Add(ns[0], ns[1]);
#ifdef BRISEL_COMPLETE_TABLE
                if (!swept) against_whole_table.Add(ns[0], ns[2]);
#endif
            }
            rows.push_back({dll + "first query, " + context.label + (swept ? ", caches swept before each side" : "") +
                                " / " + CallsMadeRaw(recorded),
                            against_calls, swept ? 0 : first_query_target});
#ifdef BRISEL_COMPLETE_TABLE
            if (!swept) {
                rows.push_back({dll + "first query, " + context.label + " / the " + std::to_string(EntryCount) +
                                    " lookups of the whole table, with the same other driver calls, made raw",
                                against_whole_table, 0});
            }
#endif
        }
    }

#ifdef BRISEL_COMPLETE_TABLE
    // A query under a context the library does not remember, all of whose
    // entries are filled: a pass with nothing to look up. The legacy context
    // is made current on one window after another, more windows than the
    // library remembers contexts, so that it never finds the one it is under.
    {
        constexpr int WindowCount = 17;
        std::vector<GlWindow> windows(WindowCount);
        for (const GlWindow& window : windows) {
            if (!window.ok()) {
                std::fprintf(stderr, "windows_bench: %s\n", window.error().c_str());
                return 1;
            }
        }
        const HGLRC context = legacy.window.context();
        Recording recorded;
        QueryFn query = LoadRecorded(fresh);
        if (!query || !wglMakeCurrent(windows[0].dc(), context)) {
            std::fprintf(stderr, "windows_bench: cannot record a pass with nothing to look up\n");
            return 1;
        }
        sink = query(QueriedName);
        wglMakeCurrent(windows[1].dc(), context);
        Record(recorded, query);
        query = fresh.Load();
        int next = 0;
        Paired nothing_to_look_up;
        for (int round = 0; round <= rounds; ++round) {
            double ns[2] = {0, 0};
            for (int turn = 0; turn < 2; ++turn) {
                wglMakeCurrent(windows[next].dc(), context);
                next = (next + 1) % WindowCount;
                if ((round + turn) % 2 == 0) ns[0] = QueryNs(query);
                else ns[1] = RawCallsNs(recorded, legacy.readers, 1);
            }
            if (round > 0) nothing_to_look_up.Add(ns[0], ns[1]);  // round 0 leaves every window's fingerprint behind
        }
        fresh.Unload();
        legacy.window.MakeCurrent();
        std::printf("Wine %s: legacy context on a window it was not current on before: %ls's query makes %s\n",
                    arch.c_str(), LibraryName, recorded.Describe().c_str());
        rows.push_back({dll + "query, legacy context on a window it was not current on before (a pass with nothing "
                              "to look up) / " + CallsMadeRaw(recorded),
                        nothing_to_look_up, 0});
    }
#endif

    // Later query: one library, queried once under each kind of context. A
    // later query that costs less than the clock's tick is timed in batches,
    // and so are its baselines.
    const QueryFn query = fresh.Load();
    for (ContextUnderTest& context : contexts) {
        context.window.MakeCurrent();
        query(QueriedName);
        const int batch = QueryNs(query) < 50e3 ? 100 : 1;
        const Recording& recorded = context.recorded.later;
        Paired later;
        for (int round = 0; round < rounds; ++round) {
            double ns[2] = {0, 0};
            for (int turn = 0; turn < 2; ++turn) {
                if ((round + turn) % 2 == 0) ns[0] = QueryNs(query, batch);
                else ns[1] = RawCallsNs(recorded, context.readers, batch);
            }
            later.Add(ns[0], ns[1]);
        }
        rows.push_back({dll + "later query, " + context.label + " / " + CallsMadeRaw(recorded), later,
                        later_query_target});
    }

    // Under the legacy context: the later query against one lookup of a name
    // Wine knows and the driver lacks, the dearer kind of failed lookup there
    // (Brisel.dll also against the driver calls that tell one context from
    // another, all Brisel46.dll's later query makes).
    legacy.window.MakeCurrent();
    const int legacy_batch = QueryNs(query) < 50e3 ? 100 : 1;
    const char* lacking = missing.empty() ? EntryNames[0] : missing.back();
    for (const char* name : missing) {
        if (std::strcmp(name, "glStringMarkerGREMEDY") == 0) lacking = name;
    }
    {
        Paired one_lookup, context_calls;
        for (int round = 0; round < rounds; ++round) {
            double ns[3] = {0, 0, 0};  // query, one lookup, context calls
            for (int turn = 0; turn < 3; ++turn) {
                const int which = (round + turn) % 3;
                if (which == 0) ns[0] = QueryNs(query, legacy_batch);
                else if (which == 1) ns[1] = RawLookupNs(lacking, legacy_batch);
                else ns[2] = RawContextCallsNs(legacy_batch);
            }
            one_lookup.Add(ns[0], ns[1]);
            context_calls.Add(ns[0], ns[2]);
        }
        rows.push_back({dll + "later query, legacy context / one lookup of a name the driver lacks (" + lacking + ")",
                        one_lookup, 0});
#ifndef BRISEL_COMPLETE_TABLE
        rows.push_back({dll + "later query, legacy context / wglGetCurrentContext, wglGetCurrentDC, "
                              "glGetString(GL_VERSION, GL_RENDERER)",
                        context_calls, 0});
#endif
    }

#ifdef BRISEL_COMPLETE_TABLE
    // A query after another remembered context was made current, and after
    // the context was made current on another window (another device
    // context), against one after the same context was made current again:
    // each query timed alone, with the wglMakeCurrent before it untimed.
    {
        GlWindow other;
        if (!other.ok()) {
            std::fprintf(stderr, "windows_bench: %s\n", other.error().c_str());
            return 1;
        }
        const HDC dc = legacy.window.dc();
        const HGLRC context = legacy.window.context();
        const CurrentPair other_context[2] = {{dc, context}, {other.dc(), other.context()}};
        const CurrentPair other_window[2] = {{dc, context}, {other.dc(), context}};
        const CurrentPair same[2] = {{dc, context}, {dc, context}};
        for (const CurrentPair* targets : {other_context, other_window}) {
            for (int i = 0; i < 2; ++i) {
                wglMakeCurrent(targets[i].dc, targets[i].context);
                query(QueriedName);
            }
        }
        const double ns_per_cycle = cycle_clock.NsPerCycle();
        Paired after_other_context, after_other_window;
        for (int round = 0; round < rounds; ++round) {
            double ns[3] = {0, 0, 0};  // another context, another window, the same context
            for (int turn = 0; turn < 3; ++turn) {
                const int which = (round + turn) % 3;
                const auto& targets = which == 0 ? other_context : which == 1 ? other_window : same;
                ns[which] = QueryAfterMakingCurrentCycles(query, targets, switches) * ns_per_cycle;
            }
            after_other_context.Add(ns[0], ns[2]);
            after_other_window.Add(ns[1], ns[2]);
        }
        legacy.window.MakeCurrent();
        rows.push_back({dll + "query after making another remembered context current / a query after making the "
                              "same context current again",
                        after_other_context, 0});
        rows.push_back({dll + "query after making the context current on another window (HDC) / a query after "
                              "making it current on the same one again",
                        after_other_window, 0});
    }

    // Two threads and eight, each under a context of its own, all querying
    // at once, against the first of them querying alone; and the four
    // driver calls of such a query, from eight threads at once against one.
    for (const int count : {2, 8}) {
        Paired at_once;
        if (!ThreadsAtOnce(query, [](QueryFn q, int times) { return QueryNs(q, times); }, count, brief ? 100 : 5000,
                           rounds, at_once)) {
            return 1;
        }
        rows.push_back({dll + "query from each of " + (count == 2 ? "two" : "eight") +
                            " threads at once, each under a context of its own / one of them querying alone",
                        at_once, count == 8 ? 1.0 : 0});
    }
    {
        Paired raw_at_once;
        if (!ThreadsAtOnce(query, [](QueryFn, int times) { return RawContextCallsNs(times); }, 8, brief ? 100 : 5000,
                           rounds, raw_at_once)) {
            return 1;
        }
        rows.push_back({dll + "its four driver calls made raw from each of eight threads at once / from one of them "
                              "alone",
                        raw_at_once, 0});
    }
#endif

    // Forwarders: the linked library's, filled by one query.
    legacy.window.MakeCurrent();
    glExtensionSupported(QueriedName);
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
    {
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
        rows.push_back({dll + "glIsBuffer through the forwarder (GetProcAddress) / the driver's pointer", by_address,
                        1.02});
        rows.push_back({dll + "glIsBuffer through the forwarder (import library, as " + header +
                            " declares it) / the driver's pointer",
                        linked, 1.02});
        rows.push_back({dll + "glIsBuffer through the forwarder (import address table, dllimport) / the driver's "
                              "pointer",
                        import_table, 1.02});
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
    {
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
        rows.push_back({dll + "glNamedBufferSubData (GL 4.5) through the forwarder (GetProcAddress) / the driver's "
                              "pointer",
                        sub_data_by_address, 1.02});
        rows.push_back({dll + "glNamedBufferSubData (GL 4.5) through the forwarder (import library, as brisel46.h "
                              "declares it) / the driver's pointer",
                        sub_data_linked, 1.02});
    }
    glDeleteBuffers(1, &buffer);
#endif
    fresh.Unload();

    std::printf("\n| Wine %s figure | %s | baseline | ratio | target |\n|---|---|---|---|---|\n", arch.c_str(),
                library.c_str());
    for (const Row& row : rows) PrintRow(row);
    std::printf("(medians of %d samples taken in turn; the ratio is the median of the paired ratios; "
                "%u calls a sample for the forwarders)\n", rounds, calls);
    std::printf("(a later query that costs under 50 us, and its baselines, timed 100 at a time)\n");
#ifdef BRISEL_COMPLETE_TABLE
    std::printf("(a query after wglMakeCurrent timed alone by the processor's cycle counter, %d of them a sample; "
                "threads at once: %d queries each a sample)\n", switches, brief ? 100 : 5000);
#endif
    return 0;
}
