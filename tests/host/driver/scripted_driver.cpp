/*
 * Stands in for the OpenGL and WGL entry points in host tests, answering from one global Script
 * that the setters fill. Apart from glGetError, a driver function first announces itself through
 * InDriverCall, then hands over to an AnswerSource if one is set; otherwise it takes script_mutex,
 * logs the call and works out its answer from the script. Errors are recorded under the lock and
 * reported to the debug callback after it is released. Strings are returned as pointers into the
 * script, so they last only until that entry is replaced or Reset runs.
 */
#include "scripted_driver.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace scripted {
namespace {

// Everything a test can script, guarded by script_mutex. The member initialisers are the state
// Reset restores, so a new field needs its default here. An empty optional means "not scripted",
// which for the lists also decides whether their entry point resolves.
struct Script {
    std::map<GLenum, std::string> strings;
    std::optional<std::string> wgl_list;
    bool wgl_returns_null = false;
    std::optional<std::string> wgl_ext_list;
    std::optional<IndexedNames> indexed;
    std::optional<GLint> extension_count;
    GLint profile_mask = 0;
    GLint context_flags = 0;
    GLenum error = GL_NO_ERROR;
    std::map<std::string, std::intptr_t> answers;
    bool resolve_everything = false;
    std::set<std::string> everything_except;
    HDC dc = nullptr;
    HGLRC context = FirstContext();
    bool keep_log = true;
    std::vector<DriverCall> log;
};

std::mutex script_mutex;
Script script;

// A depth and not a flag, because a callback run inside a driver call may call the driver again:
// the depth goes 1, 2, 1, and the outer call still counts as inside.
thread_local int driver_call_depth = 0;
// Two levels of null: nullopt falls back to script.context, while a held nullptr means this thread
// has no current context.
thread_local std::optional<HGLRC> thread_context;
// The hooks are atomics outside Script so that they can be read and called without script_mutex,
// which is not recursive. The pointers are not owned: what they point to must outlive its use
// here.
std::atomic<LookupObserver> lookup_observer{nullptr};
std::atomic<CallObserver> call_observer{nullptr};
std::atomic<DebugCallback> debug_callback{nullptr};
std::atomic<AnswerSource*> answer_source{nullptr};

// Marks the span of one driver call, for InsideDriverCall, and tells the
// call observer of it.
struct InDriverCall {
    explicit InDriverCall(const char* op) {
        // The observer is the application's code, and its allocations are not the driver's.
        if (const CallObserver observer = call_observer.load()) observer(op);
        ++driver_call_depth;
    }
    ~InDriverCall() { --driver_call_depth; }
    InDriverCall(const InDriverCall&) = delete;
    InDriverCall& operator=(const InDriverCall&) = delete;
};

// The scripted context's version, when a GL_VERSION is scripted: only then
// are errors recorded.
struct Version {
    int major = 0, minor = 0;
    // A higher major version wins whatever its minor: 4.0 is at least 3.2, while 3.1 is not.
    bool AtLeast(int want_major, int want_minor) const {
        return major > want_major || (major == want_major && minor >= want_minor);
    }
};

// Needs script_mutex held. Only the leading "major.minor" is read, so "3.1.0 scripted" gives 3 and
// 1; a text that does not start with two such numbers counts as no version, and then no errors are
// recorded.
std::optional<Version> ContextVersion() {
    const auto text = script.strings.find(GL_VERSION);
    if (text == script.strings.end()) return std::nullopt;
    Version version;
    if (std::sscanf(text->second.c_str(), "%d.%d", &version.major, &version.minor) != 2) return std::nullopt;
    return version;
}

// A nullopt element never equals a name, so gaps in the list are passed over.
bool IndexedNamesHold(const std::string& name) {
    if (!script.indexed) return false;
    for (const std::optional<std::string>& listed : *script.indexed) {
        if (listed == name) return true;
    }
    return false;
}

// Whether glGetString(GL_EXTENSIONS) is an error in the scripted context.
bool GlListRemoved(const Version& v) {
    // The mask is tested only from 3.2 and the flags only from 3.0, so bits scripted for an older
    // version have no effect. With version 3.0 and the core bit set, the list is still answered.
    if (v.AtLeast(3, 2) && (script.profile_mask & CoreProfileBit)) return true;
    if (v.AtLeast(3, 0) && (script.context_flags & ForwardCompatibleBit)) return true;
    // 3.1 has no profile mask to ask, so the indexed names decide whether the old list is still
    // there.
    return v.major == 3 && v.minor == 1 && !IndexedNamesHold("GL_ARB_compatibility");
}

GLint IndexedCount() {
    // A scripted count wins over the real size, so the two can disagree on purpose, such as a
    // count of 5 over 3 names.
    if (script.extension_count) return *script.extension_count;
    return script.indexed ? static_cast<GLint>(script.indexed->size()) : 0;
}

// Keeps the first error until glGetError reads it, as GL does. Called with the
// script's lock held; the caller fires the callback once it is released.
GLenum Record(GLenum error) {
    // Returns the new error even when an older one stays in the flag. After GL_INVALID_ENUM, a
    // GL_INVALID_VALUE still reaches the callback, while glGetError answers GL_INVALID_ENUM.
    if (script.error == GL_NO_ERROR) script.error = error;
    return error;
}

// Must run with script_mutex released: a callback that calls glGetError would otherwise wait on a
// lock its own thread holds.
void Report(GLenum error) {
    if (error == GL_NO_ERROR) return;
    if (const DebugCallback callback = debug_callback.load()) callback(error);
}

// A null handle becomes "0x0" and FirstContext() becomes "0xc0"; tests compare log arguments
// against this form.
std::string Hex(std::uintptr_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Needs script_mutex held, as it appends to the shared log.
void LogCall(const char* op, std::string arg) {
    if (script.keep_log) script.log.push_back({op, std::move(arg)});
}

const char* WINAPI ScriptedExtensionsString(HDC dc) {
    InDriverCall inside("wglGetExtensionsStringARB");
    if (AnswerSource* const source = answer_source.load()) return source->WglExtensions(dc);
    std::lock_guard<std::mutex> hold(script_mutex);
    LogCall("wglGetExtensionsStringARB", Hex(reinterpret_cast<std::uintptr_t>(dc)));
    // The flag is tested apart from the list because ReturnNullWglExtensions keeps a list in
    // place, so that the name still resolves.
    if (script.wgl_returns_null || !script.wgl_list) return nullptr;
    return script.wgl_list->c_str();
}

const char* WINAPI ScriptedExtensionsStringExt() {
    InDriverCall inside("wglGetExtensionsStringEXT");
    if (AnswerSource* const source = answer_source.load()) return source->WglExtensionsExt();
    std::lock_guard<std::mutex> hold(script_mutex);
    LogCall("wglGetExtensionsStringEXT", "");
    return script.wgl_ext_list ? script.wgl_ext_list->c_str() : nullptr;
}

const GLubyte* WINAPI ScriptedGetStringi(GLenum token, GLuint index) {
    InDriverCall inside("glGetStringi");
    if (AnswerSource* const source = answer_source.load()) return source->IndexedString(token, index);
    GLenum error = GL_NO_ERROR;
    const GLubyte* answer = nullptr;
    {
        std::lock_guard<std::mutex> hold(script_mutex);
        LogCall("glGetStringi", Hex(token) + " " + std::to_string(index));
        // Without a version neither check applies, and a bad token or index just answers null.
        if (ContextVersion()) {
            if (token != GL_EXTENSIONS) error = Record(GL_INVALID_ENUM);
            else if (static_cast<GLint>(index) >= IndexedCount()) error = Record(GL_INVALID_VALUE);
        }
        // The size is checked again because the scripted count may exceed it: with a count of 5
        // over 3 names, index 4 is no error, yet there is no element to read, so the answer is
        // null.
        if (error == GL_NO_ERROR && token == GL_EXTENSIONS && script.indexed && index < script.indexed->size()) {
            const std::optional<std::string>& name = (*script.indexed)[index];
            if (name) answer = reinterpret_cast<const GLubyte*>(name->c_str());
        }
    }
    Report(error);
    return answer;
}

// Distinct values, never called: they only have to be non-null and unique.
std::intptr_t FakeAddressFor(const std::string& name) {
    static std::map<std::string, std::intptr_t> given;
    // The size before insertion numbers the name: the first gets 0x10000, the second 0x10010. A
    // known name keeps its first value, since emplace does not overwrite. The map outlives Reset
    // and has no lock of its own, so callers must hold script_mutex.
    const auto placed = given.emplace(name, 0x10000 + 16 * static_cast<std::intptr_t>(given.size()));
    return placed.first->second;
}

}  // namespace

bool InsideDriverCall() { return driver_call_depth > 0; }

void Reset() {
    answer_source.store(nullptr);
    lookup_observer.store(nullptr);
    call_observer.store(nullptr);
    debug_callback.store(nullptr);
    std::lock_guard<std::mutex> hold(script_mutex);
    // Replacing the whole script also drops the log and any pending error, and ends the life of
    // strings handed out earlier.
    script = Script{};
}

void SetString(GLenum token, std::optional<std::string> text) {
    std::lock_guard<std::mutex> hold(script_mutex);
    if (text) script.strings[token] = *text;
    else script.strings.erase(token);
}

void SetGlExtensions(std::optional<std::string> list) { SetString(GL_EXTENSIONS, std::move(list)); }

void SetWglExtensions(std::optional<std::string> list) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.wgl_list = std::move(list);
    // Clears what ReturnNullWglExtensions set; otherwise the new list would resolve but still
    // answer null.
    script.wgl_returns_null = false;
}

void ReturnNullWglExtensions() {
    std::lock_guard<std::mutex> hold(script_mutex);
    // wglGetProcAddress resolves the entry point only while wgl_list holds a value, so one is put
    // here although its text is never returned.
    script.wgl_list = std::string();
    script.wgl_returns_null = true;
}

void SetWglExtensionsExt(std::optional<std::string> list) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.wgl_ext_list = std::move(list);
}

void SetIndexedExtensions(std::optional<IndexedNames> names) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.indexed = std::move(names);
}

void SetExtensionCount(std::optional<GLint> count) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.extension_count = count;
}

void SetProfileMask(GLint mask) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.profile_mask = mask;
}

void SetContextFlags(GLint flags) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.context_flags = flags;
}

void SetDebugCallback(DebugCallback callback) { debug_callback.store(callback); }

void SetLookupAnswer(const std::string& name, std::intptr_t value) {
    std::lock_guard<std::mutex> hold(script_mutex);
    // A stored 0 differs from no entry: it is found first and answers null even under
    // ResolveEverything.
    script.answers[name] = value;
}

void Resolve(const std::string& name, DriverProc address) {
    SetLookupAnswer(name, reinterpret_cast<std::intptr_t>(address));
}

void ResolveEverything(std::vector<std::string> except) {
    std::lock_guard<std::mutex> hold(script_mutex);
    // Answers set by SetLookupAnswer stay and take precedence, even over a name listed in
    // `except`.
    script.resolve_everything = true;
    script.everything_except = std::set<std::string>(except.begin(), except.end());
}

void ResolveNothing() {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.resolve_everything = false;
    script.everything_except.clear();
    // Explicit answers go too, but scripted extension lists remain, and their entry points still
    // resolve.
    script.answers.clear();
}

void DrawAnswersFrom(AnswerSource* source) { answer_source.store(source); }

PROC EntryPointOf(const std::string& name) {
    if (name == "glGetStringi") return reinterpret_cast<PROC>(&ScriptedGetStringi);
    if (name == "wglGetExtensionsStringARB") return reinterpret_cast<PROC>(&ScriptedExtensionsString);
    if (name == "wglGetExtensionsStringEXT") return reinterpret_cast<PROC>(&ScriptedExtensionsStringExt);
    return nullptr;
}

void ObserveLookups(LookupObserver observer) { lookup_observer.store(observer); }

void ObserveCalls(CallObserver observer) { call_observer.store(observer); }

void SetCurrentDC(HDC dc) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.dc = dc;
}

void SetCurrentContext(HGLRC context) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.context = context;
}

void SetCurrentContextOnThisThread(std::optional<HGLRC> context) { thread_context = context; }

HGLRC FirstContext() { return reinterpret_cast<HGLRC>(std::uintptr_t{0xc0}); }

void MakeAnotherContextCurrent() {
    // The counter is not part of Script, so Reset does not restart it and no handle comes back.
    // The first call gives 0xc0 + 0x100 = 0x1c0 and "scripted renderer 1".
    static std::atomic<std::uintptr_t> contexts{0};
    const std::uintptr_t another = ++contexts;
    SetCurrentContext(reinterpret_cast<HGLRC>(reinterpret_cast<std::uintptr_t>(FirstContext()) + 0x100 * another));
    SetString(GL_RENDERER, "scripted renderer " + std::to_string(another));
}

std::vector<DriverCall> Log() {
    // Returns a copy, so callers can walk it without the lock while other threads go on logging.
    std::lock_guard<std::mutex> hold(script_mutex);
    return script.log;
}

void ClearLog() {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.log.clear();
}

void KeepLog(bool keep) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.keep_log = keep;
}

std::vector<std::string> LookedUpNames() {
    std::vector<std::string> names;
    // Built from the log, so lookups made while KeepLog(false) or an AnswerSource was in force do
    // not appear.
    for (const DriverCall& call : Log()) {
        if (call.op == "wglGetProcAddress") names.push_back(call.arg);
    }
    return names;
}

std::size_t CountOf(const std::string& op) {
    std::size_t count = 0;
    // Each comparison adds 0 or 1.
    for (const DriverCall& call : Log()) count += call.op == op;
    return count;
}

std::size_t CountOf(const std::string& op, const std::string& arg) {
    std::size_t count = 0;
    for (const DriverCall& call : Log()) count += call.op == op && call.arg == arg;
    return count;
}

}  // namespace scripted

using scripted::script;
using scripted::script_mutex;

extern "C" const GLubyte* glGetString(GLenum token) {
    scripted::InDriverCall inside("glGetString");
    if (scripted::AnswerSource* const source = scripted::answer_source.load()) return source->String(token);
    GLenum error = GL_NO_ERROR;
    const GLubyte* answer = nullptr;
    {
        // The inner block ends the lock before Report runs, while `inside` lives on, so the
        // callback still counts as within the driver call.
        std::lock_guard<std::mutex> hold(script_mutex);
        scripted::LogCall("glGetString", scripted::Hex(token));
        const std::optional<scripted::Version> version = scripted::ContextVersion();
        if (version && token == GL_EXTENSIONS && scripted::GlListRemoved(*version)) {
            error = scripted::Record(GL_INVALID_ENUM);
        } else {
            const auto text = script.strings.find(token);
            if (text != script.strings.end()) answer = reinterpret_cast<const GLubyte*>(text->second.c_str());
        }
    }
    scripted::Report(error);
    return answer;
}

extern "C" void glGetIntegerv(GLenum token, GLint* value) {
    scripted::InDriverCall inside("glGetIntegerv");
    if (scripted::AnswerSource* const source = scripted::answer_source.load()) return source->Integer(token, value);
    GLenum error = GL_NO_ERROR;
    {
        std::lock_guard<std::mutex> hold(script_mutex);
        scripted::LogCall("glGetIntegerv", scripted::Hex(token));
        constexpr GLenum NumExtensions = 0x821D, ContextFlags = 0x821E, ContextProfileMask = 0x9126;
        const std::optional<scripted::Version> version = scripted::ContextVersion();
        // Whatever is not answered leaves *value as it was, so a caller has to initialise it to
        // tell the cases apart.
        if (!version) {
            // No context scripted: only the count, and only where there is one.
            if (token == NumExtensions) {
                if (script.extension_count) *value = *script.extension_count;
                else if (script.indexed) *value = static_cast<GLint>(script.indexed->size());
            }
        } else if (token == NumExtensions && version->AtLeast(3, 0)) {
            *value = scripted::IndexedCount();
        } else if (token == ContextFlags && version->AtLeast(3, 0)) {
            *value = script.context_flags;
        } else if (token == ContextProfileMask && version->AtLeast(3, 2)) {
            *value = script.profile_mask;
        } else {
            // Reached by a token too new for the version as well as by one not handled here: a 3.1
            // context answers ContextFlags but records GL_INVALID_ENUM for ContextProfileMask.
            error = scripted::Record(GL_INVALID_ENUM);
        }
    }
    scripted::Report(error);
}

// Neither logged nor announced to the call observer, so a test can check the flag without
// disturbing what it counts. Reading clears it, which lets the next error be recorded.
extern "C" GLenum glGetError() {
    std::lock_guard<std::mutex> hold(script_mutex);
    const GLenum error = script.error;
    script.error = GL_NO_ERROR;
    return error;
}

extern "C" PROC wglGetProcAddress(const char* name) {
    scripted::InDriverCall inside("wglGetProcAddress");
    if (scripted::AnswerSource* const source = scripted::answer_source.load()) return source->Lookup(name);
    // Outside the lock, so the observer may call into the library.
    if (const scripted::LookupObserver observer = scripted::lookup_observer.load()) observer(name);
    std::lock_guard<std::mutex> hold(script_mutex);
    scripted::LogCall("wglGetProcAddress", name);
    // `name` must not be null, as a std::string is built from it.
    const std::string wanted(name);
    const auto answer = script.answers.find(wanted);
    // The order of the checks sets the precedence: an explicit answer first, then the exceptions,
    // then the scripted entry points, and last the made-up addresses.
    if (answer != script.answers.end()) return reinterpret_cast<PROC>(answer->second);
    // Has to come before the entry points below, so that an exception can refuse them even while
    // their list is scripted.
    if (script.resolve_everything && script.everything_except.count(wanted)) return nullptr;
    if (wanted == "wglGetExtensionsStringARB") {
        return script.wgl_list ? reinterpret_cast<PROC>(&scripted::ScriptedExtensionsString) : nullptr;
    }
    if (wanted == "wglGetExtensionsStringEXT") {
        return script.wgl_ext_list ? reinterpret_cast<PROC>(&scripted::ScriptedExtensionsStringExt) : nullptr;
    }
    if (wanted == "glGetStringi") {
        return script.indexed ? reinterpret_cast<PROC>(&scripted::ScriptedGetStringi) : nullptr;
    }
    // Comes after the extension entry points, so that one without a list answers null and not a
    // made-up address that a caller would try to call.
    if (script.resolve_everything) return reinterpret_cast<PROC>(scripted::FakeAddressFor(wanted));
    return nullptr;
}

extern "C" HDC wglGetCurrentDC() {
    scripted::InDriverCall inside("wglGetCurrentDC");
    if (scripted::AnswerSource* const source = scripted::answer_source.load()) return source->CurrentDC();
    std::lock_guard<std::mutex> hold(script_mutex);
    // There is no argument to log, so the entry holds the answer.
    scripted::LogCall("wglGetCurrentDC", scripted::Hex(reinterpret_cast<std::uintptr_t>(script.dc)));
    return script.dc;
}

extern "C" HGLRC wglGetCurrentContext() {
    scripted::InDriverCall inside("wglGetCurrentContext");
    if (scripted::AnswerSource* const source = scripted::answer_source.load()) return source->CurrentContext();
    std::lock_guard<std::mutex> hold(script_mutex);
    // Testing the optional and not the handle lets a thread hide the shared context behind a null
    // one.
    const HGLRC context = scripted::thread_context ? *scripted::thread_context : script.context;
    scripted::LogCall("wglGetCurrentContext", scripted::Hex(reinterpret_cast<std::uintptr_t>(context)));
    return context;
}
