#include <string_view>

#include "brisel.h"
#include "entrypoints/table.h"
#include "extensions/word_search.h"
#include "frame/query_lock.h"
#include "frame/state.h"

namespace {

// Searches the GL list and the WGL list as if one space stood between them:
// a GL list that does not end in a space must not fuse its last name with
// the first WGL name.
bool DriverListsHold(std::string_view name, const char* gl_list, const char* wgl_list) {
    return ListHoldsWord(gl_list, name) || (wgl_list && ListHoldsWord(wgl_list, name));
}

}  // namespace

extern "C" BRISEL_API bool BRISEL_CALL glExtensionSupported(const char* name) {
    QueryLock serialised;
    ResolveEntryPoints();
    if (!name) return false;

    const std::string_view wanted(name);
    const auto stored = SupportCache.find(wanted);
    if (stored != SupportCache.end()) return stored->second;
    if (wanted.empty() || wanted.find(' ') != std::string_view::npos) return false;

    // Without a current context there is no list; a false stored now would
    // outlive the context that is made current later.
    const char* gl_list = DriverString(GL_EXTENSIONS);
    if (!gl_list) return false;

    if (!ExtensionsStringProc) {
        ExtensionsStringProc = reinterpret_cast<ExtensionsStringFn>(LookUpDriverProc("wglGetExtensionsStringARB"));
    }
    const char* wgl_list = ExtensionsStringProc ? ExtensionsStringProc(DriverCurrentDC()) : nullptr;

    const bool found = DriverListsHold(wanted, gl_list, wgl_list);
    try {
        SupportCache.emplace(wanted, found);
    } catch (...) {
        // No memory to remember it: the answer is still right, and the next
        // query of this name computes it again.
    }
    return found;
}
