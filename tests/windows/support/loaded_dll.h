#pragma once
// A DLL the test program loads itself, by file name, and frees again: for
// tests that need a library freshly loaded, or loaded and unloaded over and
// over, so they must not link its import library.

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

class LoadedDll {
public:
    explicit LoadedDll(const char* file) : module_(LoadLibraryA(file)) {}
    ~LoadedDll() { Unload(); }
    LoadedDll(const LoadedDll&) = delete;
    LoadedDll& operator=(const LoadedDll&) = delete;

    bool ok() const { return module_ != nullptr; }
    HMODULE module() const { return module_; }

    FARPROC Address(const char* name) const { return GetProcAddress(module_, name); }

    // The export `name` as a pointer of type F, null when it is missing.
    template <class F>
    F Get(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(Address(name)));
    }

    void Unload() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }

private:
    HMODULE module_;
};
