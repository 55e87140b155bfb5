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
//
// The complete library also looks up only what the context offers, where it
// tells its version: the functions of the versions up to its own and of the
// extensions it lists.
#ifdef BRISEL_COMPLETE_TABLE
constexpr bool kEveryQueryRetriesEmptyEntries = false;
constexpr bool kLooksUpOnlyWhatTheContextOffers = true;
#else
constexpr bool kEveryQueryRetriesEmptyEntries = true;
constexpr bool kLooksUpOnlyWhatTheContextOffers = false;
#endif

// The entries the complete library's pass reads the context's lists
// through, which it asks for before the rest.
inline const std::vector<std::string> kListReaders = {"glGetStringi", "wglGetExtensionsStringARB",
                                                      "wglGetExtensionsStringEXT"};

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

    // The driver calls made while `run` ran but the complete library's reads
    // of the current context (its fingerprint, a pass's reads of the
    // context's kind and lists): the queries' own calls and the passes'
    // lookups. For Brisel, every call.
    template <class Run>
    static std::vector<scripted::DriverCall> QueryCallsDuring(Run run) {
        return WithoutContextReads(CallsDuring(run));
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

#ifdef BRISEL_COMPLETE_TABLE
    // What each call of a complete library's log is. Each query begins with
    // wglGetCurrentContext, followed under a context by wglGetCurrentDC,
    // GL_VERSION and GL_RENDERER: the context's fingerprint. A pass follows,
    // under a context not passed under before: its reads of the context's
    // kind and lists and its lookups, some of them made to read the lists.
    // The query's own calls, for a name it has no answer for, begin with its
    // own read of GL_VERSION.
    enum class Role { ContextRead, PassLookup, Own };
    static std::vector<Role> Roles(const std::vector<scripted::DriverCall>& calls) {
        std::vector<Role> roles(calls.size(), Role::Own);
        bool in_pass = false;
        std::size_t fingerprint_left = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const scripted::DriverCall& call = calls[i];
            if (call.op == "wglGetCurrentContext") {
                roles[i] = Role::ContextRead;
                fingerprint_left = call.arg == "0x0" ? 0 : 3;
                in_pass = true;
                continue;
            }
            if (fingerprint_left) {
                --fingerprint_left;
                roles[i] = Role::ContextRead;
                continue;
            }
            if (in_pass && call == scripted::DriverCall{"glGetString", "0x1f02"}) in_pass = false;
            if (in_pass) roles[i] = call.op == "wglGetProcAddress" ? Role::PassLookup : Role::ContextRead;
        }
        return roles;
    }
#else
    // Whether call `i` of `calls` is a lookup by the pass. The query looks up
    // glGetStringi and the WGL list's entry point itself, right after reading
    // the GL list (or the count of indexed names); the pass reads no list.
    enum class Role { PassLookup, Own };
    static std::vector<Role> Roles(const std::vector<scripted::DriverCall>& calls) {
        std::vector<Role> roles(calls.size(), Role::Own);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (IsPassLookup(calls, i)) roles[i] = Role::PassLookup;
        }
        return roles;
    }
    static bool IsPassLookup(const std::vector<scripted::DriverCall>& calls, std::size_t i) {
        const scripted::DriverCall& call = calls[i];
        if (call.op != "wglGetProcAddress" || !InTable(call.arg)) return false;
        if (call.arg != "glGetStringi" && call.arg != "wglGetExtensionsStringARB") return true;
        if (i == 0) return true;
        const scripted::DriverCall& before = calls[i - 1];
        return !(before == scripted::DriverCall{"glGetString", "0x1f03"} ||
                 before == scripted::DriverCall{"glGetIntegerv", "0x821d"});
    }
#endif

    // Those of `calls` whose role `keep` accepts.
    template <class Keep>
    static std::vector<scripted::DriverCall> CallsWhose(const std::vector<scripted::DriverCall>& calls, Keep keep) {
        const std::vector<Role> roles = Roles(calls);
        std::vector<scripted::DriverCall> kept;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (keep(roles[i])) kept.push_back(calls[i]);
        }
        return kept;
    }

    // The names the passes among `calls` looked up, in table order as each
    // pass asks for them: the complete library's pass first asks for the
    // entries it reads the context's lists through (list_readers), then for
    // the rest in table order; each pass's readers are put in their place.
    static std::vector<std::string> PassLookupsIn(const std::vector<scripted::DriverCall>& calls) {
        const std::vector<Role> roles = Roles(calls);
        std::vector<std::string> names, pass;
        std::size_t readers = 0;  // how many of `pass` the list readers are
        auto end_pass = [&] {
            std::sort(pass.begin(), pass.begin() + static_cast<std::ptrdiff_t>(readers),
                      [](const std::string& a, const std::string& b) { return TableIndex(a) < TableIndex(b); });
            std::inplace_merge(pass.begin(), pass.begin() + static_cast<std::ptrdiff_t>(readers), pass.end(),
                               [](const std::string& a, const std::string& b) { return TableIndex(a) < TableIndex(b); });
            names.insert(names.end(), pass.begin(), pass.end());
            pass.clear();
            readers = 0;
        };
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].op == "wglGetCurrentContext") end_pass();
            if (roles[i] != Role::PassLookup) continue;
            const bool reader = std::find(kListReaders.begin(), kListReaders.end(), calls[i].arg) != kListReaders.end();
            if (reader && readers == pass.size()) ++readers;
            pass.push_back(calls[i].arg);
        }
        end_pass();
        return names;
    }

    // The query's own calls among `calls`: all but the pass's lookups and
    // the complete library's reads of the current context.
    static std::vector<scripted::DriverCall> WithoutPassLookups(const std::vector<scripted::DriverCall>& calls) {
        return CallsWhose(calls, [](Role role) { return role == Role::Own; });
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
#ifdef BRISEL_COMPLETE_TABLE
        return CallsWhose(calls, [](Role role) { return role != Role::ContextRead; });
#else
        return calls;
#endif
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
// table holds the entry points the scripted driver gives lists through
// (glGetStringi, wglGetExtensionsStringARB and its EXT form), which it offers
// only with a list: each not missing gets an empty one. Call it before
// scripting lists.
inline void ResolveEveryEntryBut(const std::vector<std::string>& missing = {}) {
    scripted::ResolveEverything(missing);
    const auto offered = [&](const std::string& name) {
        return InTable(name) && std::find(missing.begin(), missing.end(), name) == missing.end();
    };
    if (offered("glGetStringi")) scripted::SetIndexedExtensions(scripted::IndexedNames{});
    if (offered("wglGetExtensionsStringARB")) scripted::SetWglExtensions("");
    if (offered("wglGetExtensionsStringEXT")) scripted::SetWglExtensionsExt("");
}

inline scripted::DriverCall GetStringCall(const char* token_hex) { return {"glGetString", token_hex}; }
// A miss first reads GL_VERSION, to tell what kind of context is current.
inline scripted::DriverCall VersionCall() { return GetStringCall("0x1f02"); }
// Reads of the GL list, glGetString(GL_EXTENSIONS), in the log.
inline std::size_t GlListReads() { return scripted::CountOf("glGetString", "0x1f03"); }
inline scripted::DriverCall LookupCall(const std::string& name) { return {"wglGetProcAddress", name}; }
