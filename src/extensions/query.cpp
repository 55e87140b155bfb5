#include <cstring>
#include <string_view>

#include "brisel.h"
#include "entrypoints/table.h"
#include "extensions/word_search.h"
#include "frame/query_lock.h"
#include "frame/state.h"

namespace {

// Where the current context keeps its GL extension names. The query must not
// ask for what the context lacks: a GL error left behind is one the
// application's next glGetError reports as its own, and a debug callback
// fires inside the query.
enum class GlNames {
    ListOrIndexed,  // the GL list; where it is null, the indexed names
    ListOnly,       // the GL list: no indexed names before OpenGL 3.0, nor in OpenGL ES
    IndexedOnly,    // the indexed names: the GL list is gone (GL_INVALID_ENUM)
};

// "4.5 (Core Profile) Mesa 22.3.6" -> 4, 5. False for text that starts
// otherwise, or for no text: no context is current.
bool ParseVersion(const char* text, int& major, int& minor) {
    if (!text || *text < '0' || *text > '9') return false;
    major = 0;
    while (*text >= '0' && *text <= '9') major = major * 10 + (*text++ - '0');
    if (*text++ != '.' || *text < '0' || *text > '9') return false;
    minor = 0;
    while (*text >= '0' && *text <= '9') minor = minor * 10 + (*text++ - '0');
    return true;
}

GlNames NamesOfCurrentContext() {
    const char* version = DriverString(GL_VERSION);
    int major = 0, minor = 0;
    if (version && std::strncmp(version, "OpenGL ES", 9) == 0) return GlNames::ListOnly;
    // No version: no context, and nothing will raise an error.
    if (!ParseVersion(version, major, minor)) return GlNames::ListOrIndexed;
    if (major < 3) return GlNames::ListOnly;
    // 3.1 dropped the list, unless the context has GL_ARB_compatibility,
    // which only its indexed names tell.
    if (major == 3 && minor == 1) return GlNames::IndexedOnly;
    // Context flags from 3.0, the profile mask from 3.2.
    if (DriverInteger(driver_token::ContextFlags) & driver_token::ForwardCompatibleBit) return GlNames::IndexedOnly;
    if ((major > 3 || minor >= 2) &&
        (DriverInteger(driver_token::ContextProfileMask) & driver_token::CoreProfileBit)) {
        return GlNames::IndexedOnly;
    }
    return GlNames::ListOrIndexed;
}

// The GL names of a context that gives no GL list, as core profiles do: one
// whole name per index. Looked up afresh each time, since an address from
// another context's driver need not be valid for this one.
struct IndexedList {
    IndexedStringFn name_at = nullptr;
    GLint count = 0;

    static IndexedList OfCurrentContext() {
        IndexedList list;
        list.name_at = reinterpret_cast<IndexedStringFn>(LookUpDriverProc("glGetStringi"));
        if (list.name_at) list.count = DriverInteger(driver_token::NumExtensions);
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
    const QueryLock lock;
    // Only a query in its own turn runs the pass. A nested one is inside its
    // thread's query, maybe inside that query's pass; at exit, a thread may
    // have been ended halfway through one.
    if (lock.turn() == QueryLock::Turn::Own) ResolveEntryPoints();
    if (!name) return false;

    const std::string_view wanted(name);
    if (const bool* stored = SupportCache.Find(wanted)) return *stored;
    if (wanted.empty() || wanted.find(' ') != std::string_view::npos) return false;

    // Without a current context there is no list at all; a false stored now
    // would outlive the context that is made current later.
    const GlNames names = NamesOfCurrentContext();
    const char* gl_list = names == GlNames::IndexedOnly ? nullptr : DriverString(GL_EXTENSIONS);
    IndexedList indexed;
    if (!gl_list) {
        if (names == GlNames::ListOnly) return false;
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
    // Nothing is stored while the process exits, nor without memory: the
    // answer is still right, and a later query of the name computes it again.
    if (!QueryLock::ProcessExiting()) SupportCache.Store(wanted, found);
    return found;
}
