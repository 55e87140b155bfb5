// The extension query on the host, against the scripted driver fed with the
// real driver's lists, side by side with GLEW and libepoxy on a real GLX
// context of that same driver (Mesa under Xvfb), in one run; and the
// complete library's first query against the driver calls it makes, its
// later query against the four that tell one context from another and
// against Brisel's cached query, and a query after switching between two
// remembered contexts. After the benchmarks it prints a table of ratios: of
// two benchmarks' medians, or, against the driver's own calls, the median
// ratio of samples taken in turn.
//
//   query_bench [--brief] [Google Benchmark flags]
//
// --brief runs every benchmark once, shortly: a check that they all work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "brisel_library.h"
#include "counting_allocator.h"
#include "entry_table.h"
#include "peer_loaders.h"
#include "scripted_driver.h"

namespace {

using QueryFn = bool (*)(const char*);
using FlagFn = bool (*)();
using ExtensionsStringProc = const char* (*)(HDC);

PeerLoaders peers;
std::optional<BriselLibrary> brisel;
QueryFn query = nullptr;
FlagFn has_multitexture = nullptr;

// Names the real list holds, for the hits.
const char* const HitNames[] = {"GL_ARB_multitexture", "GL_ARB_vertex_buffer_object",
                                "GL_EXT_texture_filter_anisotropic"};
constexpr std::size_t EmptyCounts[] = {0, 1, 16, 521, 1086};

std::vector<std::string> WordsOf(const std::string& list) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t end = std::min(list.find(' ', start), list.size());
        if (end > start) words.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// About 64 KB: the real list over and over, each copy's names made new.
std::string LargeList() {
    std::string list;
    for (int copy = 0; list.size() < 64 * 1024; ++copy) {
        for (const std::string& word : WordsOf(peers.gl_extensions)) list += word + "_" + std::to_string(copy) + " ";
    }
    return list;
}

// `count` entries spread evenly over the table.
std::vector<std::string> SpreadEntries(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(TableNames()[i * TableNames().size() / count]);
    return names;
}

// The lists, under a context that tells the display's driver's version and
// a compatibility profile, so that a miss reads what it reads there.
void UseLists(const std::string& gl, const std::string& wgl) {
    scripted::SetString(GL_VERSION, peers.version);
    scripted::SetProfileMask(scripted::CompatibilityProfileBit);
    scripted::SetGlExtensions(gl);
    scripted::SetWglExtensions(wgl);
}

// A freshly loaded library over a driver that offers every entry but
// `missing`, after its first query; with `answer_lists`, every name of the
// real lists has been asked once, so the cache holds them all.
void StartLibrary(const std::vector<std::string>& missing, bool answer_lists) {
    brisel.reset();
    brisel.emplace();
    query = brisel->Get<QueryFn>("glExtensionSupported");
    has_multitexture = brisel->Get<FlagFn>("HasGL_ARB_multitexture");
    scripted::ResolveEverything(missing);
    scripted::SetIndexedExtensions(std::nullopt);
    query("");
    if (!answer_lists) return;
    for (const std::string& word : WordsOf(peers.gl_extensions)) query(word.c_str());
    for (const std::string& word : WordsOf(peers.glx_extensions)) query(word.c_str());
}

// Allocations per iteration of the library's side, as a counter.
class AllocationCounter {
public:
    explicit AllocationCounter(benchmark::State& state) : state_(state), before_(counting::SoFar()) {}
    ~AllocationCounter() {
        const double per = static_cast<double>(counting::SoFar().blocks - before_.blocks);
        state_.counters["allocs"] = benchmark::Counter(per, benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    counting::Allocations before_;
};

// ---------------------------------------------------------------------------
// Cached queries and flags

void HitBrisel(benchmark::State& state, const char* name) {
    UseLists(peers.gl_extensions, peers.glx_extensions);
    StartLibrary({}, true);
    if (!query(name)) state.SkipWithError("the name is not in the list");
    AllocationCounter allocations(state);
    for (auto _ : state) benchmark::DoNotOptimize(query(name));
}

void HitGlew(benchmark::State& state, const char* name) {
    if (!peers.glew_is_supported(name)) state.SkipWithError("GLEW does not see the name");
    for (auto _ : state) benchmark::DoNotOptimize(peers.glew_is_supported(name));
}

void HitEpoxy(benchmark::State& state, const char* name) {
    if (!peers.epoxy_has_gl_extension(name)) state.SkipWithError("libepoxy does not see the name");
    for (auto _ : state) benchmark::DoNotOptimize(peers.epoxy_has_gl_extension(name));
}

void FlagBrisel(benchmark::State& state) {
    UseLists(peers.gl_extensions, peers.glx_extensions);
    StartLibrary({}, true);
    AllocationCounter allocations(state);
    for (auto _ : state) benchmark::DoNotOptimize(has_multitexture());
}

void FlagGlewVariable(benchmark::State& state) {
    const volatile GLboolean* flag = peers.glew_arb_multitexture;
    for (auto _ : state) benchmark::DoNotOptimize(*flag);
}

// ---------------------------------------------------------------------------
// Against the driver calls themselves, made directly: both sides timed in
// turn, side by side, so that drift on a shared machine moves both alike.

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration times `batch` calls of `measured` and of `baseline`, in
// turns that alternate which goes first, after an untimed call of `between`.
// The iteration's time is both sides' whole; the counters give each side's
// median time a call and the median of the ratios of each pair.
template <class Measured, class Baseline, class Between>
void Paired(benchmark::State& state, int batch, Measured measured, Baseline baseline, Between between) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios, measureds, baselines;
    bool measured_first = true;
    for (auto _ : state) {
        between();
        double ns[2] = {0, 0};  // measured, baseline
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (turn == 0) == measured_first ? 0 : 1;
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < batch; ++i) side == 0 ? measured() : baseline();
            ns[side] = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / batch;
        }
        measured_first = !measured_first;
        state.SetIterationTime((ns[0] + ns[1]) * batch / 1e9);
        ratios.push_back(ns[0] / ns[1]);
        measureds.push_back(ns[0]);
        baselines.push_back(ns[1]);
    }
    state.counters["measured_ns"] = Median(measureds);
    state.counters["baseline_ns"] = Median(baselines);
    state.counters["ratio"] = Median(ratios);
}

template <class Measured, class Baseline>
void Paired(benchmark::State& state, int batch, Measured measured, Baseline baseline) {
    Paired(state, batch, measured, baseline, [] {});
}

// Batches long enough for the clock not to matter.
int BatchFor(std::size_t lookups) { return lookups >= 16 ? 1 : 64; }

void LookUpAll(const std::vector<std::string>& names) {
    for (const std::string& name : names) benchmark::DoNotOptimize(wglGetProcAddress(name.c_str()));
}

// The pass alone: a refused name runs it and touches nothing else but the lock.
void PassAgainstLookups(benchmark::State& state, std::size_t empty) {
    UseLists(peers.gl_extensions, peers.glx_extensions);
    const std::vector<std::string> missing = SpreadEntries(empty);
    StartLibrary(missing, false);
    AllocationCounter allocations(state);
    Paired(state, BatchFor(empty), [] { benchmark::DoNotOptimize(query("")); }, [&] { LookUpAll(missing); });
}

void HitWithEmptyAgainstLookups(benchmark::State& state, std::size_t empty) {
    UseLists(peers.gl_extensions, peers.glx_extensions);
    const std::vector<std::string> missing = SpreadEntries(empty);
    StartLibrary(missing, true);
    AllocationCounter allocations(state);
    Paired(state, BatchFor(empty), [] { benchmark::DoNotOptimize(query("GL_ARB_multitexture")); },
           [&] { LookUpAll(missing); });
}

// Misses: a name never asked before, found in neither list.
std::vector<std::string> AbsentNames() {
    std::vector<std::string> names;
    char name[32];
    for (int i = 0; i < 8192; ++i) {
        std::snprintf(name, sizeof name, "GL_ZZ_absent_%05d", i);
        names.push_back(name);
    }
    return names;
}

// A whole-word search written plainly, as a hand-made loader would.
bool PlainListHolds(const char* list, const char* name) {
    const std::size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    }
    return false;
}

// Against what a miss must do at the least: its driver calls (the context's
// version, flags and profile, the lists), made directly, and a plain search
// of both lists.
void MissAgainstPlainSearch(benchmark::State& state, bool large) {
    static const std::vector<std::string> names = AbsentNames();
    UseLists(large ? LargeList() : peers.gl_extensions, peers.glx_extensions);
    StartLibrary({}, false);
    const auto extensions_string = reinterpret_cast<ExtensionsStringProc>(wglGetProcAddress("wglGetExtensionsStringARB"));
    std::size_t next = 0;
    AllocationCounter allocations(state);
    Paired(
        state, 1, [&] { benchmark::DoNotOptimize(query(names[next++].c_str())); },
        [&] {
            // The context's kind, then the lists.
            benchmark::DoNotOptimize(glGetString(GL_VERSION));
            GLint value = 0;
            glGetIntegerv(GL_CONTEXT_FLAGS, &value);
            glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &value);
            benchmark::DoNotOptimize(value);
            const char* gl = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            const char* wgl = extensions_string(wglGetCurrentDC());
            benchmark::DoNotOptimize(PlainListHolds(gl, "GL_ZZ_absent_00000") ||
                                     PlainListHolds(wgl, "GL_ZZ_absent_00000"));
        },
        [&] {
            // Every name is stored: a fresh library starts over.
            if (next < names.size()) return;
            StartLibrary({}, false);
            next = 0;
        });
}

// ---------------------------------------------------------------------------
// The complete library (Brisel46), loaded beside Brisel

class CompleteLibrary {
public:
    CompleteLibrary() : handle_(dlopen(BRISEL46_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    }
    ~CompleteLibrary() { dlclose(handle_); }
    CompleteLibrary(const CompleteLibrary&) = delete;
    CompleteLibrary& operator=(const CompleteLibrary&) = delete;

    QueryFn Query() const { return reinterpret_cast<QueryFn>(dlsym(handle_, "glExtensionSupported")); }

private:
    void* handle_;
};

std::optional<CompleteLibrary> complete;
QueryFn complete_query = nullptr;

// A freshly loaded Brisel46 over a driver that offers every entry, before
// its first query.
void LoadCompleteLibrary() {
    complete.reset();
    complete.emplace();
    complete_query = complete->Query();
}

// The same after its first query, with every name of the real lists
// answered once, as the cached queries of Brisel are.
void StartCompleteLibrary() {
    LoadCompleteLibrary();
    scripted::ResolveEverything();
    // glGetStringi is an entry of the complete table, which the scripted
    // driver offers only with indexed names: none here, so that the table can
    // fill. With a GL list the query never calls it.
    scripted::SetIndexedExtensions(scripted::IndexedNames{});
    complete_query("");
    for (const std::string& word : WordsOf(peers.gl_extensions)) complete_query(word.c_str());
    for (const std::string& word : WordsOf(peers.glx_extensions)) complete_query(word.c_str());
}

// A later query under the context of the first.
void CompleteLater(benchmark::State& state) {
    UseLists(peers.gl_extensions, peers.glx_extensions);
    StartCompleteLibrary();
    AllocationCounter allocations(state);
    for (auto _ : state) benchmark::DoNotOptimize(complete_query("GL_ARB_multitexture"));
}

// The driver calls a query made, as the scripted driver logged them, to be
// made again directly.
class LoggedCalls {
public:
    explicit LoggedCalls(const std::vector<scripted::DriverCall>& log) {
        for (const scripted::DriverCall& logged : log) {
            Call call;
            call.op = OpOf(logged.op);
            call.value = std::strtoul(logged.arg.c_str(), nullptr, 16);
            if (call.op == Op::Lookup) names_.push_back(logged.arg);
            if (call.op == Op::IndexedString) {
                call.index = static_cast<GLuint>(std::strtoul(logged.arg.substr(logged.arg.find(' ') + 1).c_str(),
                                                              nullptr, 10));
            }
            calls_.push_back(call);
        }
    }

    std::size_t lookups() const { return names_.size(); }
    std::size_t others() const { return calls_.size() - names_.size(); }

    void Make() const {
        std::size_t name = 0;
        for (const Call& call : calls_) {
            switch (call.op) {
            case Op::Lookup: benchmark::DoNotOptimize(wglGetProcAddress(names_[name++].c_str())); break;
            case Op::String: benchmark::DoNotOptimize(glGetString(static_cast<GLenum>(call.value))); break;
            case Op::Integer: {
                GLint value = 0;
                glGetIntegerv(static_cast<GLenum>(call.value), &value);
                benchmark::DoNotOptimize(value);
                break;
            }
            case Op::IndexedString:
                benchmark::DoNotOptimize(get_stringi_(static_cast<GLenum>(call.value), call.index));
                break;
            case Op::CurrentDC: benchmark::DoNotOptimize(wglGetCurrentDC()); break;
            case Op::CurrentContext: benchmark::DoNotOptimize(wglGetCurrentContext()); break;
            case Op::WglList: benchmark::DoNotOptimize(extensions_string_(reinterpret_cast<HDC>(call.value))); break;
            case Op::Other: break;
            }
        }
    }

private:
    enum class Op { Lookup, String, Integer, IndexedString, CurrentDC, CurrentContext, WglList, Other };
    struct Call {
        Op op;
        unsigned long value = 0;  // the token, or the device context
        GLuint index = 0;
    };

    static Op OpOf(const std::string& op) {
        if (op == "wglGetProcAddress") return Op::Lookup;
        if (op == "glGetString") return Op::String;
        if (op == "glGetIntegerv") return Op::Integer;
        if (op == "glGetStringi") return Op::IndexedString;
        if (op == "wglGetCurrentDC") return Op::CurrentDC;
        if (op == "wglGetCurrentContext") return Op::CurrentContext;
        if (op == "wglGetExtensionsStringARB") return Op::WglList;
        return Op::Other;
    }

    std::vector<Call> calls_;
    std::vector<std::string> names_;
    IndexedStringFn get_stringi_ = reinterpret_cast<IndexedStringFn>(wglGetProcAddress("glGetStringi"));
    ExtensionsStringProc extensions_string_ =
        reinterpret_cast<ExtensionsStringProc>(wglGetProcAddress("wglGetExtensionsStringARB"));
};

// The driver calls of a fresh library's first query, logged once.
const LoggedCalls& FirstQueryCalls() {
    static const LoggedCalls calls = [] {
        LoadCompleteLibrary();
        scripted::ClearLog();
        scripted::KeepLog(true);
        complete_query("GL_ARB_multitexture");
        scripted::KeepLog(false);
        const LoggedCalls logged(scripted::Log());
        scripted::ClearLog();
        return logged;
    }();
    return calls;
}

// A fresh library's first query against the driver calls it makes: its
// lookups of what the context offers, and its list and context reads.
void CompleteFirstAgainstItsCalls(benchmark::State& state) {
    UseLists(peers.gl_extensions, peers.glx_extensions);
    scripted::ResolveEverything();
    scripted::SetIndexedExtensions(scripted::IndexedNames{});
    const LoggedCalls& calls = FirstQueryCalls();
    state.counters["lookups"] = static_cast<double>(calls.lookups());
    state.counters["other_calls"] = static_cast<double>(calls.others());
    Paired(
        state, 1, [] { benchmark::DoNotOptimize(complete_query("GL_ARB_multitexture")); }, [&] { calls.Make(); },
        [] { LoadCompleteLibrary(); });
}

// The driver calls by which the complete library tells one context from another.
void TellTheContext() {
    benchmark::DoNotOptimize(wglGetCurrentContext());
    benchmark::DoNotOptimize(wglGetCurrentDC());
    benchmark::DoNotOptimize(glGetString(GL_VERSION));
    benchmark::DoNotOptimize(glGetString(GL_RENDERER));
}

void CompleteLaterAgainstContextCalls(benchmark::State& state) {
    UseLists(peers.gl_extensions, peers.glx_extensions);
    StartCompleteLibrary();
    AllocationCounter allocations(state);
    Paired(state, 64, [] { benchmark::DoNotOptimize(complete_query("GL_ARB_multitexture")); }, TellTheContext);
}

// Two remembered contexts made current in turn, each followed by a query,
// against the same context made current again before each.
void CompleteSwitchAgainstSameContext(benchmark::State& state) {
    UseLists(peers.gl_extensions, peers.glx_extensions);
    StartCompleteLibrary();
    const HGLRC contexts[2] = {scripted::FirstContext(),
                               reinterpret_cast<HGLRC>(reinterpret_cast<std::uintptr_t>(scripted::FirstContext()) + 1)};
    scripted::SetCurrentContext(contexts[1]);
    complete_query("GL_ARB_multitexture");
    scripted::SetCurrentContext(contexts[0]);
    unsigned turn = 0;
    AllocationCounter allocations(state);
    Paired(
        state, 64,
        [&] {
            scripted::SetCurrentContext(contexts[++turn & 1]);
            benchmark::DoNotOptimize(complete_query("GL_ARB_multitexture"));
        },
        [&] {
            scripted::SetCurrentContext(contexts[0]);
            benchmark::DoNotOptimize(complete_query("GL_ARB_multitexture"));
        });
    scripted::SetCurrentContext(contexts[0]);
}

void MissEpoxy(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(peers.epoxy_has_gl_extension("GL_ZZ_absent_00000"));
}

void MissBrisel(benchmark::State& state) {
    static const std::vector<std::string> names = AbsentNames();
    UseLists(peers.gl_extensions, peers.glx_extensions);
    StartLibrary({}, false);
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == names.size()) {
            state.PauseTiming();
            StartLibrary({}, false);
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(query(names[next++].c_str()));
    }
}

// ---------------------------------------------------------------------------
// The table

// A ratio of two benchmarks' medians, or (paired) the one a benchmark
// measured side by side, as its counters give it.
struct Ratio {
    std::string label;
    std::string measured;
    std::string baseline;  // empty: paired
    double target;         // 0: none
};

std::vector<Ratio> Ratios() {
    std::vector<Ratio> ratios;
    for (const char* name : HitNames) {
        ratios.push_back({std::string("cached query, full table, ") + name + " / glewIsSupported",
                          std::string("hit/brisel/") + name, std::string("hit/glew/") + name, 0.10});
        ratios.push_back({std::string("cached query, full table, ") + name + " / epoxy_has_gl_extension",
                          std::string("hit/brisel/") + name, std::string("hit/epoxy/") + name, 0});
    }
    ratios.push_back({"flag HasGL_ARB_multitexture / glewIsSupported", "flag/brisel",
                      "hit/glew/GL_ARB_multitexture", 0.25});
    ratios.push_back({"flag HasGL_ARB_multitexture / GLEW's variable read", "flag/brisel", "flag/glew_variable", 0});
    for (const std::size_t empty : EmptyCounts) {
        if (empty == 0) continue;
        const std::string n = std::to_string(empty);
        ratios.push_back({"pass alone, " + n + " empty / the same lookups raw (paired)", "pass/brisel/" + n, "", 0});
    }
    for (const char* n : {"16", "521"}) {
        ratios.push_back({std::string("cached query, ") + n + " empty / the same lookups raw (paired)",
                          std::string("hit_with_empty/brisel/") + n, "", 0});
    }
    ratios.push_back({"Brisel46: first query, a fresh library / its driver calls raw (paired)",
                      "first_with_its_calls/brisel46", "", 0});
    ratios.push_back({"Brisel46: later query, same context / wglGetCurrentContext, wglGetCurrentDC, "
                      "glGetString(GL_VERSION, GL_RENDERER) raw (paired)",
                      "later_with_context_calls/brisel46", "", 0});
    ratios.push_back({"Brisel46: later query, same context / Brisel's cached query, full table", "later/brisel46",
                      "hit/brisel/GL_ARB_multitexture", 0});
    ratios.push_back({"Brisel46: query after making another remembered context current / after making the same one "
                      "current again (paired)",
                      "switch_with_same_context/brisel46", "", 0});
    ratios.push_back({"miss, 8 KB list / driver calls and a plain search (paired)", "miss/brisel/8KB", "", 0});
    ratios.push_back({"miss, 8 KB list / epoxy_has_gl_extension", "miss/brisel", "miss/epoxy", 0});
    ratios.push_back({"miss, 64 KB list / driver calls and a plain search (paired)", "miss/brisel/64KB", "", 0});
    return ratios;
}

std::string Time(double ns) {
    char text[32];
    if (ns >= 1e6) std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    else if (ns >= 1e3) std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
    else std::snprintf(text, sizeof text, "%.1f ns", ns);
    return text;
}

// The console output, and the median (or only) time and counters of each
// benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool only = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !only) continue;
            Result& result = results_[run.run_name.function_name];
            result.ns = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters) result.counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintTable() const {
        std::printf("\n| host figure | Brisel | baseline | ratio | target |\n|---|---|---|---|---|\n");
        for (const Ratio& ratio : Ratios()) {
            const auto measured = results_.find(ratio.measured);
            const auto baseline = results_.find(ratio.baseline.empty() ? ratio.measured : ratio.baseline);
            if (measured == results_.end() || baseline == results_.end()) {
                std::printf("| %s | not measured | | | |\n", ratio.label.c_str());
                continue;
            }
            double measured_ns = measured->second.ns;
            double baseline_ns = baseline->second.ns;
            double value = measured_ns / baseline_ns;
            if (ratio.baseline.empty()) {
                measured_ns = measured->second.counters.at("measured_ns");
                baseline_ns = measured->second.counters.at("baseline_ns");
                value = measured->second.counters.at("ratio");
            }
            std::string target;
            if (ratio.target > 0) {
                char text[32];
                std::snprintf(text, sizeof text, "<= %.2f: %s", ratio.target, value <= ratio.target ? "met" : "missed");
                target = text;
            }
            std::printf("| %s | %s | %s | %.3f | %s |\n", ratio.label.c_str(), Time(measured_ns).c_str(),
                        Time(baseline_ns).c_str(), value, target.c_str());
        }
        const auto empty_pass = results_.find("pass/brisel/0");
        if (empty_pass != results_.end()) {
            std::printf("| pass alone, nothing left to look up (a refused name) | %s | | | |\n",
                        Time(empty_pass->second.ns).c_str());
        }
    }

private:
    struct Result {
        double ns = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Result> results_;
};

// Heap memory for stored answers: the real lists' names, then many more.
void PrintCacheMemory() {
    UseLists(peers.gl_extensions, peers.glx_extensions);
    StartLibrary({}, false);
    std::vector<std::string> names = WordsOf(peers.gl_extensions);
    for (const std::string& word : WordsOf(peers.glx_extensions)) names.push_back(word);
    const std::size_t listed = names.size();
    for (const std::string& absent : AbsentNames()) names.push_back(absent);
    for (const std::size_t count : {listed, names.size()}) {
        StartLibrary({}, false);
        const counting::Allocations before = counting::SoFar();
        for (std::size_t i = 0; i < count; ++i) query(names[i].c_str());
        const counting::Allocations after = counting::SoFar();
        const std::size_t bytes = after.bytes - before.bytes;
        std::printf("| memory for %zu stored answers | %zu bytes in %zu blocks | | %.1f bytes an answer | |\n", count,
                    bytes, after.blocks - before.blocks, static_cast<double>(bytes) / count);
    }
}

void PassWithNothingToLookUp(benchmark::State& state) {
    UseLists(peers.gl_extensions, peers.glx_extensions);
    StartLibrary({}, false);
    AllocationCounter allocations(state);
    for (auto _ : state) benchmark::DoNotOptimize(query(""));
}

void Register() {
    const auto add = [](const std::string& name, auto&& run) {
        return benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kNanosecond);
    };
    for (const char* name : HitNames) {
        add(std::string("hit/brisel/") + name, [name](benchmark::State& s) { HitBrisel(s, name); });
        add(std::string("hit/glew/") + name, [name](benchmark::State& s) { HitGlew(s, name); });
        add(std::string("hit/epoxy/") + name, [name](benchmark::State& s) { HitEpoxy(s, name); });
    }
    add("flag/brisel", FlagBrisel);
    add("flag/glew_variable", FlagGlewVariable);
    add("pass/brisel/0", PassWithNothingToLookUp);
    for (const std::size_t empty : EmptyCounts) {
        if (empty == 0) continue;
        add("pass/brisel/" + std::to_string(empty), [empty](benchmark::State& s) { PassAgainstLookups(s, empty); })
            ->UseManualTime();
    }
    for (const std::size_t empty : {16u, 521u}) {
        add("hit_with_empty/brisel/" + std::to_string(empty),
            [empty](benchmark::State& s) { HitWithEmptyAgainstLookups(s, empty); })
            ->UseManualTime();
    }
    for (const bool large : {false, true}) {
        add(std::string("miss/brisel/") + (large ? "64KB" : "8KB"),
            [large](benchmark::State& s) { MissAgainstPlainSearch(s, large); })
            ->UseManualTime();
    }
    add("later/brisel46", CompleteLater);
    add("first_with_its_calls/brisel46", CompleteFirstAgainstItsCalls)->UseManualTime();
    add("later_with_context_calls/brisel46", CompleteLaterAgainstContextCalls)->UseManualTime();
    add("switch_with_same_context/brisel46", CompleteSwitchAgainstSameContext)->UseManualTime();
    add("miss/brisel", MissBrisel);
    add("miss/epoxy", MissEpoxy);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = {argv[0]};
    // Defaults first, so that flags given on the command line win.
    static char repetitions[] = "--benchmark_repetitions=15";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char min_time[] = "--benchmark_min_time=0.05";
    static char brief_repetitions[] = "--benchmark_repetitions=1";
    static char brief_min_time[] = "--benchmark_min_time=0.0001";
    bool brief = false;
    for (int i = 1; i < argc; ++i) brief = brief || std::strcmp(argv[i], "--brief") == 0;
    if (brief) {
        args.insert(args.end(), {brief_repetitions, brief_min_time});
    } else {
        args.insert(args.end(), {repetitions, interleave, aggregates, min_time});
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--brief") != 0) args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    const std::string failure = OpenPeerLoaders(peers);
    if (!failure.empty()) {
        std::fprintf(stderr, "query_bench: %s\n", failure.c_str());
        return 1;
    }
    std::printf("driver: %s, %s; GL list %zu characters, GLX list (as the WGL list) %zu\n", peers.renderer.c_str(),
                peers.version.c_str(), peers.gl_extensions.size(), peers.glx_extensions.size());
    scripted::Reset();
    scripted::KeepLog(false);
    scripted::SetCurrentDC(reinterpret_cast<HDC>(0x1DC));
    // The complete library tells one context from another by these too.
    scripted::SetString(GL_VERSION, peers.version);
    scripted::SetString(GL_RENDERER, peers.renderer);

    Register();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    PrintCacheMemory();
    brisel.reset();
    complete.reset();
    return 0;
}
