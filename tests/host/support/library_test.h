#pragma once
// A test fixture around one freshly loaded library and a reset scripted
// driver, with the library's own exports at hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "brisel.h"
#include "brisel_library.h"
#include "entry_table.h"
#include "scripted_driver.h"

// Brisel's pass asks the driver again for every entry still empty at every
// query, whatever context is current. The complete library's pass is not held
// to that under the context its last pass ran under; tests check it for
// Brisel alone.
#ifdef BRISEL_COMPLETE_TABLE
constexpr bool kEveryQueryRetriesEmptyEntries = false;
#else
constexpr bool kEveryQueryRetriesEmptyEntries = true;
#endif

using QueryFn = bool (*)(const char*);
// The query's result read as the byte it really is.
using QueryByteFn = unsigned char (*)(const char*);
using FlagByteFn = unsigned char (*)();
using TextFn = const char* (*)();

class LibraryTest : public ::testing::Test {
protected:
    LibraryTest() {
        scripted::Reset();
        Load();
    }

    // Loads the library (again); every export taken before is stale after it.
    void Load() {
        library_.emplace();
        query_ = library_->Get<QueryFn>("glExtensionSupported");
        query_byte_ = library_->Get<QueryByteFn>("glExtensionSupported");
        error_text_ = library_->Get<TextFn>("glGetErrorX");
    }

    // Unloads and reports whether the library really left the process.
    bool Unload() {
        const bool gone = library_->Unload();
        library_.reset();
        return gone;
    }

    bool Query(const char* name) const { return query_(name); }
    bool Query(const std::string& name) const { return query_(name.c_str()); }
    unsigned char QueryByte(const char* name) const { return query_byte_(name); }
    const char* ErrorText() const { return error_text_(); }

    template <class F>
    F Get(const char* name) const {
        return library_->Get<F>(name);
    }

    // The driver calls made while `run` ran.
    template <class Run>
    static std::vector<scripted::DriverCall> CallsDuring(Run run) {
        scripted::ClearLog();
        run();
        return scripted::Log();
    }

    // The names looked up while `run` ran, in order.
    template <class Run>
    static std::vector<std::string> LookupsDuring(Run run) {
        scripted::ClearLog();
        run();
        return scripted::LookedUpNames();
    }

    // The table names the pass looked up while `run` ran, in order, without
    // the query's own lookups.
    template <class Run>
    static std::vector<std::string> PassLookupsDuring(Run run) {
        return PassLookupsIn(CallsDuring(run));
    }

    // Whether call `i` of `calls` is a lookup by the pass. The query looks up
    // glGetStringi and the WGL list's entry point itself, right after reading
    // the GL list (or the count of indexed names); the pass reads no list. In
    // the complete table both are entries too, which the pass looks up in its
    // turn.
    static bool IsPassLookup(const std::vector<scripted::DriverCall>& calls, std::size_t i) {
        const scripted::DriverCall& call = calls[i];
        if (call.op != "wglGetProcAddress" || !InTable(call.arg)) return false;
        if (call.arg != "glGetStringi" && call.arg != "wglGetExtensionsStringARB") return true;
        if (i == 0) return true;
        const scripted::DriverCall& before = calls[i - 1];
        return !(before == scripted::DriverCall{"glGetString", "0x1f03"} ||
                 before == scripted::DriverCall{"glGetIntegerv", "0x821d"});
    }

    // Whether call `i` of `calls` is one of the complete library's pass's
    // reads of the current context, made before it decides whether to look up
    // again: wglGetCurrentContext, then, under a context, the device context,
    // GL_VERSION and GL_RENDERER. The query itself never asks for the context.
    static bool IsPassContextRead(const std::vector<scripted::DriverCall>& calls, std::size_t i) {
#ifdef BRISEL_COMPLETE_TABLE
        static const scripted::DriverCall after_context[] = {
            {"wglGetCurrentDC", ""}, {"glGetString", "0x1f02"}, {"glGetString", "0x1f01"}};
        if (calls[i].op == "wglGetCurrentContext") return true;
        for (std::size_t k = 1; k <= 3 && k <= i; ++k) {
            if (calls[i - k].op != "wglGetCurrentContext") continue;
            const scripted::DriverCall& expected = after_context[k - 1];
            return calls[i].op == expected.op && (expected.arg.empty() || calls[i].arg == expected.arg);
        }
#else
        (void)calls;
        (void)i;
#endif
        return false;
    }

    static std::vector<std::string> PassLookupsIn(const std::vector<scripted::DriverCall>& calls) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (IsPassLookup(calls, i)) names.push_back(calls[i].arg);
        }
        return names;
    }

    // The query's own calls among `calls`: all but the pass's lookups and
    // its reads of the current context.
    static std::vector<scripted::DriverCall> WithoutPassLookups(const std::vector<scripted::DriverCall>& calls) {
        std::vector<scripted::DriverCall> own;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (!IsPassLookup(calls, i) && !IsPassContextRead(calls, i)) own.push_back(calls[i]);
        }
        return own;
    }

    // How often the driver's `op` was called since the log was last cleared,
    // not counting the complete library's pass's reads of the context: the
    // query's and the pass's lookups alone.
    static std::size_t CountOfOwn(const std::string& op) {
        const std::vector<scripted::DriverCall> calls = WithoutContextReads(scripted::Log());
        return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(),
                                                      [&](const scripted::DriverCall& call) { return call.op == op; }));
    }

    // The calls of `calls` but the complete library's pass's reads of the
    // current context: for Brisel, `calls` itself.
    static std::vector<scripted::DriverCall> WithoutContextReads(const std::vector<scripted::DriverCall>& calls) {
        std::vector<scripted::DriverCall> kept;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (!IsPassContextRead(calls, i)) kept.push_back(calls[i]);
        }
        return kept;
    }

    // A query under the context the last pass ran under, while `still_empty`
    // entries are empty: Brisel's pass asks for them again, then the query
    // makes its own calls `own`. The complete library is held to `own` alone:
    // compare SameContextCalls(calls) with SameContextExpected(...).
    static std::vector<scripted::DriverCall> SameContextCalls(const std::vector<scripted::DriverCall>& calls) {
        return kEveryQueryRetriesEmptyEntries ? calls : WithoutPassLookups(calls);
    }
    static std::vector<scripted::DriverCall> SameContextExpected(const std::vector<std::string>& still_empty,
                                                                 const std::vector<scripted::DriverCall>& own) {
        if (!kEveryQueryRetriesEmptyEntries) return own;
        std::vector<scripted::DriverCall> calls;
        for (const std::string& name : still_empty) calls.push_back({"wglGetProcAddress", name});
        calls.insert(calls.end(), own.begin(), own.end());
        return calls;
    }

private:
    std::optional<BriselLibrary> library_;
    QueryFn query_ = nullptr;
    QueryByteFn query_byte_ = nullptr;
    TextFn error_text_ = nullptr;
};

// A driver that has every entry of the table but `missing`. The complete
// table holds the two entry points the scripted driver gives lists through
// (glGetStringi, wglGetExtensionsStringARB), which it offers only with a
// list: each not missing gets an empty one. Call it before scripting lists.
inline void ResolveEveryEntryBut(const std::vector<std::string>& missing = {}) {
    scripted::ResolveEverything(missing);
    const auto offered = [&](const std::string& name) {
        return InTable(name) && std::find(missing.begin(), missing.end(), name) == missing.end();
    };
    if (offered("glGetStringi")) scripted::SetIndexedExtensions(scripted::IndexedNames{});
    if (offered("wglGetExtensionsStringARB")) scripted::SetWglExtensions("");
}

inline scripted::DriverCall GetStringCall(const char* token_hex) { return {"glGetString", token_hex}; }
// A miss first reads GL_VERSION, to tell what kind of context is current.
inline scripted::DriverCall VersionCall() { return GetStringCall("0x1f02"); }
// Reads of the GL list, glGetString(GL_EXTENSIONS), in the log.
inline std::size_t GlListReads() { return scripted::CountOf("glGetString", "0x1f03"); }
inline scripted::DriverCall LookupCall(const std::string& name) { return {"wglGetProcAddress", name}; }
