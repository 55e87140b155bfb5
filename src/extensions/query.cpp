#include <string_view>

#include "brisel.h"
#include "entrypoints/table.h"
#include "extensions/word_search.h"
#include "frame/query_lock.h"
#include "frame/state.h"

namespace {

// The GL names of a context that gives no GL list, as core profiles do: one
// whole name per index. Looked up afresh each time, since an address from
// another context's driver need not be valid for this one.
struct IndexedList {
    IndexedStringFn name_at = nullptr;
    GLint count = 0;

    static IndexedList OfCurrentContext() {
        IndexedList list;
        list.name_at = reinterpret_cast<IndexedStringFn>(LookUpDriverProc("glGetStringi"));
        if (list.name_at) list.count = DriverExtensionCount();
        return list;
    }

    bool Exists() const { return name_at && count > 0; }

    bool Holds(std::string_view name) const {
        for (GLint i = 0; i < count; ++i) {
            const auto listed = reinterpret_cast<const char*>(name_at(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (listed && name == listed) return true;
        }
        return false;
    }
};

}  // namespace

extern "C" BRISEL_API bool BRISEL_CALL glExtensionSupported(const char* name) {
    QueryLock serialised;
    ResolveEntryPoints();
    if (!name) return false;

    const std::string_view wanted(name);
    const auto stored = SupportCache.find(wanted);
    if (stored != SupportCache.end()) return stored->second;
    if (wanted.empty() || wanted.find(' ') != std::string_view::npos) return false;

    // Without a current context there is no list at all; a false stored now
    // would outlive the context that is made current later.
    const char* gl_list = DriverString(GL_EXTENSIONS);
    IndexedList indexed;
    if (!gl_list) {
        indexed = IndexedList::OfCurrentContext();
        if (!indexed.Exists()) return false;
    }

    if (!ExtensionsStringProc) {
        ExtensionsStringProc = reinterpret_cast<ExtensionsStringFn>(LookUpDriverProc("wglGetExtensionsStringARB"));
    }
    const char* wgl_list = ExtensionsStringProc ? ExtensionsStringProc(DriverCurrentDC()) : nullptr;

    // The lists are searched as if one space stood between them: a GL list
    // that does not end in a space must not fuse its last name with the first
    // WGL name.
    const bool found = (gl_list ? ListHoldsWord(gl_list, wanted) : indexed.Holds(wanted)) ||
                       (wgl_list && ListHoldsWord(wgl_list, wanted));
    try {
        SupportCache.emplace(wanted, found);
    } catch (...) {
        // No memory to remember it: the answer is still right, and the next
        // query of this name computes it again.
    }
    return found;
}
