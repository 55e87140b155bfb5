#include "scripted_driver.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace scripted {
namespace {

struct Script {
    std::map<GLenum, std::string> strings;
    std::optional<std::string> wgl_list;
    bool wgl_returns_null = false;
    std::optional<IndexedNames> indexed;
    std::optional<GLint> extension_count;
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

thread_local int driver_call_depth = 0;
std::atomic<LookupObserver> lookup_observer{nullptr};

// Marks the span of one driver call, for InsideDriverCall.
struct InDriverCall {
    InDriverCall() { ++driver_call_depth; }
    ~InDriverCall() { --driver_call_depth; }
    InDriverCall(const InDriverCall&) = delete;
    InDriverCall& operator=(const InDriverCall&) = delete;
};

std::string Hex(std::uintptr_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

void Record(const char* op, std::string arg) {
    if (script.keep_log) script.log.push_back({op, std::move(arg)});
}

const char* WINAPI ScriptedExtensionsString(HDC dc) {
    InDriverCall inside;
    std::lock_guard<std::mutex> hold(script_mutex);
    Record("wglGetExtensionsStringARB", Hex(reinterpret_cast<std::uintptr_t>(dc)));
    if (script.wgl_returns_null || !script.wgl_list) return nullptr;
    return script.wgl_list->c_str();
}

const GLubyte* WINAPI ScriptedGetStringi(GLenum token, GLuint index) {
    InDriverCall inside;
    std::lock_guard<std::mutex> hold(script_mutex);
    Record("glGetStringi", Hex(token) + " " + std::to_string(index));
    if (token != GL_EXTENSIONS || !script.indexed || index >= script.indexed->size()) return nullptr;
    const std::optional<std::string>& name = (*script.indexed)[index];
    return name ? reinterpret_cast<const GLubyte*>(name->c_str()) : nullptr;
}

// Distinct values, never called: they only have to be non-null and unique.
std::intptr_t FakeAddressFor(const std::string& name) {
    static std::map<std::string, std::intptr_t> given;
    const auto placed = given.emplace(name, 0x10000 + 16 * static_cast<std::intptr_t>(given.size()));
    return placed.first->second;
}

}  // namespace

bool InsideDriverCall() { return driver_call_depth > 0; }

void Reset() {
    lookup_observer.store(nullptr);
    std::lock_guard<std::mutex> hold(script_mutex);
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
    script.wgl_returns_null = false;
}

void ReturnNullWglExtensions() {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.wgl_list = std::string();
    script.wgl_returns_null = true;
}

void SetIndexedExtensions(std::optional<IndexedNames> names) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.indexed = std::move(names);
}

void SetExtensionCount(std::optional<GLint> count) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.extension_count = count;
}

void SetLookupAnswer(const std::string& name, std::intptr_t value) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.answers[name] = value;
}

void Resolve(const std::string& name, DriverProc address) {
    SetLookupAnswer(name, reinterpret_cast<std::intptr_t>(address));
}

void ResolveEverything(std::vector<std::string> except) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.resolve_everything = true;
    script.everything_except = std::set<std::string>(except.begin(), except.end());
}

void ResolveNothing() {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.resolve_everything = false;
    script.everything_except.clear();
    script.answers.clear();
}

void ObserveLookups(LookupObserver observer) { lookup_observer.store(observer); }

void SetCurrentDC(HDC dc) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.dc = dc;
}

void SetCurrentContext(HGLRC context) {
    std::lock_guard<std::mutex> hold(script_mutex);
    script.context = context;
}

HGLRC FirstContext() { return reinterpret_cast<HGLRC>(std::uintptr_t{0xc0}); }

void MakeAnotherContextCurrent() {
    static std::atomic<std::uintptr_t> contexts{0};
    const std::uintptr_t another = ++contexts;
    SetCurrentContext(reinterpret_cast<HGLRC>(reinterpret_cast<std::uintptr_t>(FirstContext()) + 0x100 * another));
    SetString(GL_RENDERER, "scripted renderer " + std::to_string(another));
}

std::vector<DriverCall> Log() {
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
    for (const DriverCall& call : Log()) {
        if (call.op == "wglGetProcAddress") names.push_back(call.arg);
    }
    return names;
}

std::size_t CountOf(const std::string& op) {
    std::size_t count = 0;
    for (const DriverCall& call : Log()) count += call.op == op;
    return count;
}

}  // namespace scripted

using scripted::script;
using scripted::script_mutex;

extern "C" const GLubyte* glGetString(GLenum token) {
    scripted::InDriverCall inside;
    std::lock_guard<std::mutex> hold(script_mutex);
    scripted::Record("glGetString", scripted::Hex(token));
    const auto text = script.strings.find(token);
    return text == script.strings.end() ? nullptr : reinterpret_cast<const GLubyte*>(text->second.c_str());
}

extern "C" void glGetIntegerv(GLenum token, GLint* value) {
    scripted::InDriverCall inside;
    std::lock_guard<std::mutex> hold(script_mutex);
    scripted::Record("glGetIntegerv", scripted::Hex(token));
    constexpr GLenum NumExtensions = 0x821D;
    if (token != NumExtensions) return;
    if (script.extension_count) *value = *script.extension_count;
    else if (script.indexed) *value = static_cast<GLint>(script.indexed->size());
}

extern "C" PROC wglGetProcAddress(const char* name) {
    scripted::InDriverCall inside;
    // Outside the lock, so the observer may call into the library.
    if (const scripted::LookupObserver observer = scripted::lookup_observer.load()) observer(name);
    std::lock_guard<std::mutex> hold(script_mutex);
    scripted::Record("wglGetProcAddress", name);
    const std::string wanted(name);
    const auto answer = script.answers.find(wanted);
    if (answer != script.answers.end()) return reinterpret_cast<PROC>(answer->second);
    if (script.resolve_everything && script.everything_except.count(wanted)) return nullptr;
    if (wanted == "wglGetExtensionsStringARB") {
        return script.wgl_list ? reinterpret_cast<PROC>(&scripted::ScriptedExtensionsString) : nullptr;
    }
    if (wanted == "glGetStringi") {
        return script.indexed ? reinterpret_cast<PROC>(&scripted::ScriptedGetStringi) : nullptr;
    }
    if (script.resolve_everything) return reinterpret_cast<PROC>(scripted::FakeAddressFor(wanted));
    return nullptr;
}

extern "C" HDC wglGetCurrentDC() {
    scripted::InDriverCall inside;
    std::lock_guard<std::mutex> hold(script_mutex);
    scripted::Record("wglGetCurrentDC", scripted::Hex(reinterpret_cast<std::uintptr_t>(script.dc)));
    return script.dc;
}

extern "C" HGLRC wglGetCurrentContext() {
    scripted::InDriverCall inside;
    std::lock_guard<std::mutex> hold(script_mutex);
    scripted::Record("wglGetCurrentContext", scripted::Hex(reinterpret_cast<std::uintptr_t>(script.context)));
    return script.context;
}
