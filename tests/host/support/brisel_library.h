#pragma once
// Loads a fresh copy of the host-built library for one test and unloads it
// afterwards, so every test starts from the state a process sees at load.

#include <dlfcn.h>

#include <stdexcept>
#include <string>

class BriselLibrary {
public:
    BriselLibrary() {
        handle_ = dlopen(BRISEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    }
    ~BriselLibrary() {
        if (handle_) dlclose(handle_);
    }
    BriselLibrary(const BriselLibrary&) = delete;
    BriselLibrary& operator=(const BriselLibrary&) = delete;

    // The export `name` as a pointer of type F; throws when it is missing.
    template <class F>
    F Get(const char* name) const {
        void* symbol = dlsym(handle_, name);
        if (!symbol) throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<F>(symbol);
    }

    // Unloads now and reports whether the library really left the process.
    bool Unload() {
        dlclose(handle_);
        handle_ = nullptr;
        return dlopen(BRISEL_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD) == nullptr;
    }

private:
    void* handle_ = nullptr;
};
