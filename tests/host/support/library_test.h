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
#include "scripted_driver.h"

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

    // The table names looked up while `run` ran, in order: the pass's
    // lookups, without the query's own (the WGL list's entry point, and
    // glGetStringi when there is no GL list).
    template <class Run>
    static std::vector<std::string> PassLookupsDuring(Run run) {
        std::vector<std::string> names = LookupsDuring(run);
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string& name) { return name.rfind("gl", 0) != 0 ||
                                                                        name == "glGetStringi"; }),
                    names.end());
        return names;
    }

private:
    std::optional<BriselLibrary> library_;
    QueryFn query_ = nullptr;
    QueryByteFn query_byte_ = nullptr;
    TextFn error_text_ = nullptr;
};

inline scripted::DriverCall GetStringCall(const char* token_hex) { return {"glGetString", token_hex}; }
// A miss first reads GL_VERSION, to tell what kind of context is current.
inline scripted::DriverCall VersionCall() { return GetStringCall("0x1f02"); }
// Reads of the GL list, glGetString(GL_EXTENSIONS), in the log.
inline std::size_t GlListReads() { return scripted::CountOf("glGetString", "0x1f03"); }
inline scripted::DriverCall LookupCall(const std::string& name) { return {"wglGetProcAddress", name}; }
