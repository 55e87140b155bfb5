#pragma once
// A complete library over a driver that lacks a few entries, under a context
// that tells its version and renderer, after the first pass.

#include <algorithm>
#include <string>
#include <vector>

#include "entry_table.h"
#include "library_test.h"

inline HGLRC FakeContext(std::uintptr_t value) { return reinterpret_cast<HGLRC>(value); }
inline HDC FakeDC(std::uintptr_t value) { return reinterpret_cast<HDC>(value); }

const char kVersion[] = "4.5 (Compatibility Profile) Mesa 22.3.6";
const char kRenderer[] = "llvmpipe (LLVM 15.0.6, 256 bits)";
constexpr GLenum kVersionToken = GL_VERSION;
constexpr GLenum kRendererToken = GL_RENDERER;

// Spread over the table: the seed part, the core and extension additions,
// the WGL ones.
inline std::vector<std::string> InTableOrder(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return TableIndex(a) < TableIndex(b); });
    return names;
}
inline const std::vector<std::string>& Lacking() {
    static const std::vector<std::string> names =
        InTableOrder({"glBlendColorEXT", "glDepthBoundsEXT", "glStringMarkerGREMEDY", "glNamedBufferSubData",
                      "glGetTextureHandleARB", "wglSwapIntervalEXT"});
    return names;
}

class ContextPassTest : public LibraryTest {
protected:
    ContextPassTest() { ScriptFirstContext(); }

    // The driver as the fixture starts from, under scripted::FirstContext().
    static void ScriptFirstContext() {
        scripted::ResolveEverything(Lacking());
        // glGetStringi and wglGetExtensionsStringARB resolve too, as from a
        // 3.0 context with a WGL list.
        scripted::SetIndexedExtensions(scripted::IndexedNames{});
        scripted::SetGlExtensions("GL_ARB_multitexture");
        scripted::SetWglExtensions("WGL_ARB_pbuffer");
        scripted::SetCurrentDC(FakeDC(0xdc1));
        scripted::SetString(kVersionToken, kVersion);
        scripted::SetString(kRendererToken, kRenderer);
    }

    // The names looked up by a query of a refused name: the pass's alone.
    std::vector<std::string> PassLookups() const {
        return LookupsDuring([&] { Query(""); });
    }
};
