#pragma once
// The complete library over a scripted driver that can stand for several
// contexts in turn: each a handle, a device context, a version, profile and
// flags, and its lists. The driver offers every entry but those a test takes
// away.

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "entry_table.h"
#include "library_test.h"

inline HGLRC FakeContext(std::uintptr_t value) { return reinterpret_cast<HGLRC>(value); }
inline HDC FakeDC(std::uintptr_t value) { return reinterpret_cast<HDC>(value); }

struct ScriptedContext {
    std::uintptr_t handle = 0xc0;
    std::uintptr_t dc = 0xdc1;
    std::optional<std::string> version = std::string("4.5 (Compatibility Profile) Mesa 22.3.6");
    std::string renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    GLint profile_mask = scripted::CompatibilityProfileBit;
    GLint flags = 0;
    std::optional<std::string> gl_list = std::string("GL_ARB_multitexture");
    std::optional<scripted::IndexedNames> indexed = scripted::IndexedNames{};
    std::optional<std::string> wgl_list = std::string("WGL_ARB_pbuffer");

    void MakeCurrent() const {
        scripted::SetCurrentContext(FakeContext(handle));
        scripted::SetCurrentDC(FakeDC(dc));
        scripted::SetString(GL_VERSION, version);
        scripted::SetString(GL_RENDERER, renderer);
        scripted::SetProfileMask(profile_mask);
        scripted::SetContextFlags(flags);
        scripted::SetGlExtensions(gl_list);
        scripted::SetIndexedExtensions(indexed);
        scripted::SetWglExtensions(wgl_list);
    }
};

// Core-profile contexts list their names one by one.
inline ScriptedContext CoreContext(std::uintptr_t handle, scripted::IndexedNames names, std::string wgl_list) {
    ScriptedContext core;
    core.handle = handle;
    core.version = "4.5 (Core Profile) Mesa 22.3.6";
    core.profile_mask = scripted::CoreProfileBit;
    core.gl_list = std::nullopt;
    core.indexed = std::move(names);
    core.wgl_list = std::move(wgl_list);
    return core;
}

inline std::vector<std::string> InTableOrder(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return TableIndex(a) < TableIndex(b); });
    return names;
}

class ContextPassTest : public LibraryTest {
protected:
    ContextPassTest() {
        ResolveEveryEntryBut(Lacking());
        ScriptedContext().MakeCurrent();
    }

    // What the driver lacks: a few entries a 4.5 compatibility context that
    // lists GL_ARB_multitexture and WGL_ARB_pbuffer offers, and a few it does
    // not.
    static const std::vector<std::string>& Lacking() {
        static const std::vector<std::string> names =
            InTableOrder({"glBlendColorEXT", "glDepthBoundsEXT", "glNamedBufferSubData", "glGetTextureHandleARB",
                          "glMultiTexCoord2fARB", "wglSwapIntervalEXT"});
        return names;
    }

    // The names looked up by a query of a refused name: the pass's alone.
    std::vector<std::string> PassLookups() const {
        return PassLookupsDuring([&] { Query(""); });
    }
};
