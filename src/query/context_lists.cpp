#include "query/context_lists.h"

#include "platform/text.h"
#include "query/word_search.h"

namespace {

// A number of at most four digits at `text`, which moves past it; false for
// none or a longer one.
bool ParseNumber(const char*& text, int& number) {
    if (*text < '0' || *text > '9') return false;
    number = 0;
    for (int digits = 0; *text >= '0' && *text <= '9'; ++digits) {
        if (digits == 4) return false;
        number = number * 10 + (*text++ - '0');
    }
    return true;
}

// "4.5 (Core Profile) Mesa 22.3.6" -> 4, 5. False for text that starts
// otherwise, or for no text: no context is current.
bool ParseVersion(const char* text, int& major, int& minor) {
    if (!text || !ParseNumber(text, major) || *text++ != '.') return false;
    return ParseNumber(text, minor);
}

// The driver's wglGetExtensionsStringARB, null until a lookup finds it; and
// its EXT form, looked up only while the ARB one is missing. The query lock
// guards both.
ExtensionsStringFn ExtensionsStringProc;
ExtensionsStringExtFn ExtensionsStringExtProc;

const char* LookedUpWglList() {
    return ReadWglList(
        [] {
            if (!ExtensionsStringProc) {
                ExtensionsStringProc =
                    reinterpret_cast<ExtensionsStringFn>(LookUpDriverProc("wglGetExtensionsStringARB"));
            }
            return ExtensionsStringProc;
        },
        [] {
            if (!ExtensionsStringExtProc) {
                ExtensionsStringExtProc =
                    reinterpret_cast<ExtensionsStringExtFn>(LookUpDriverProc("wglGetExtensionsStringEXT"));
            }
            return ExtensionsStringExtProc;
        });
}

IndexedStringFn LookUpIndexedNames() {
    return reinterpret_cast<IndexedStringFn>(LookUpDriverProc("glGetStringi"));
}

}  // namespace

const ListReaders ListReaders::LookedUp = {&LookUpIndexedNames, &LookedUpWglList};

void ForgetListReaders() noexcept {
    ExtensionsStringProc = nullptr;
    ExtensionsStringExtProc = nullptr;
}

ContextKind ContextKind::Of(const char* version) {
    ContextKind kind;
    if (version && text::StartsWith(version, "OpenGL ES")) {
        // "OpenGL ES 3.2 Mesa ...", and for ES 1.x "OpenGL ES-CM 1.1 ...".
        const char* text = version + 9;
        while (*text != '\0' && *text != ' ') ++text;
        while (*text == ' ') ++text;
        kind.es = ParseVersion(text, kind.major, kind.minor);
        kind.names = kind.es && kind.major >= 3 ? GlNames::IndexedFirst : GlNames::ListOnly;
        return kind;
    }
    // No version: no context, and nothing will raise an error.
    if (!ParseVersion(version, kind.major, kind.minor)) return kind;
    kind.desktop_version = true;
    if (kind.major < 3) {
        kind.names = GlNames::ListOnly;
        return kind;
    }
    // Context flags from 3.0, the profile mask from 3.2.
    kind.forward_compatible = DriverInteger(driver_token::ContextFlags) & driver_token::ForwardCompatibleBit;
    if (kind.major > 3 || kind.minor >= 2) {
        kind.core_profile = DriverInteger(driver_token::ContextProfileMask) & driver_token::CoreProfileBit;
    }
    // 3.1 dropped the list, unless the context has GL_ARB_compatibility,
    // which only its indexed names tell.
    const bool list_gone = (kind.major == 3 && kind.minor == 1) || kind.forward_compatible || kind.core_profile;
    kind.names = list_gone ? GlNames::IndexedOnly : GlNames::ListOrIndexed;
    return kind;
}

IndexedList IndexedList::OfCurrentContext(const ListReaders& readers) {
    IndexedList list;
    list.name_at = readers.indexed_names();
    if (list.name_at) list.count = DriverInteger(driver_token::NumExtensions);
    // No names are known from a count past belief: nothing is answered from them.
    if (list.count > IndexedList::MostNames) list.count = 0;
    return list;
}

ContextLists ContextLists::OfCurrentContext(const ContextKind& kind, const ListReaders& readers) {
    ContextLists lists;
    if (kind.names == GlNames::IndexedFirst) {
        lists.indexed_ = IndexedList::OfCurrentContext(readers);
        if (!lists.indexed_.Exists()) {
            lists.indexed_ = IndexedList();
            lists.gl_list_ = DriverString(GL_EXTENSIONS);
            if (!lists.gl_list_) return lists;
        }
    } else if (kind.names != GlNames::IndexedOnly) {
        lists.gl_list_ = DriverString(GL_EXTENSIONS);
    }
    if (!lists.gl_list_ && !lists.indexed_.Exists()) {
        if (kind.names == GlNames::ListOnly) return lists;
        lists.indexed_ = IndexedList::OfCurrentContext(readers);
        if (!lists.indexed_.Exists()) return lists;
    }
    lists.wgl_list_ = readers.wgl_list();
    return lists;
}

ContextLists::Listed ContextLists::Find(std::string_view name) const {
    bool gl_whole = true;
    if (gl_list_) {
        if (ListHoldsWord(gl_list_, name)) return Listed::Yes;
    } else {
        for (GLint i = 0; i < indexed_.count; ++i) {
            const char* listed = indexed_.NameAt(i);
            // An empty name is no name: the driver lost the index's.
            if (!listed || !*listed) {
                gl_whole = false;
            } else if (name == listed) {
                return Listed::Yes;
            }
        }
    }
    if (wgl_list_ && ListHoldsWord(wgl_list_, name)) return Listed::Yes;
    const bool wgl_name = name.substr(0, 4) == "WGL_";
    return gl_whole && (wgl_list_ || !wgl_name) ? Listed::No : Listed::Unknown;
}
