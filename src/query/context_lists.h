#pragma once
// What the current context tells of itself: its version and profile, and its
// extension lists, GL (one string, or indexed names in a core profile) and
// WGL. The query searches them for a name; the complete library's pass reads
// them to learn what the context offers.

#include <string_view>

#include "platform/driver.h"
#include "query/list_words.h"

// Where the current context keeps its GL extension names. Nothing may ask
// for what the context lacks: a GL error left behind is one the application's
// next glGetError reports as its own, and a debug callback fires inside the
// query.
enum class GlNames {
    ListOrIndexed,  // the GL list; where it is null, the indexed names
    ListOnly,       // the GL list: no indexed names before OpenGL 3.0 and OpenGL ES 3.0
    IndexedOnly,    // the indexed names: the GL list is gone (GL_INVALID_ENUM)
    // The indexed names; where they cannot be read, the GL list. OpenGL ES
    // 3.0 and later: a driver that serves desktop contexts too may answer
    // glGetString(GL_EXTENSIONS) with its desktop list (Wine does).
    IndexedFirst,
};

struct ContextKind {
    GlNames names = GlNames::ListOrIndexed;
    // From GL_VERSION; false for no text, OpenGL ES, or text of another form.
    bool desktop_version = false;
    // "OpenGL ES 3.2 ...": its ES version is major and minor.
    bool es = false;
    int major = 0;
    int minor = 0;
    // Whether the context has dropped what OpenGL 3.0 deprecated: a core
    // profile, a forward-compatible context, or 3.1 (unless it lists
    // GL_ARB_compatibility, which only its names tell).
    bool core_profile = false;
    bool forward_compatible = false;

    // `version` is the context's GL_VERSION text, null without a context;
    // reads the context's flags and profile only where its version has them.
    static ContextKind Of(const char* version);
};

// The WGL list through wglGetExtensionsStringARB, or else through the EXT
// form that some drivers offer alone; null when neither gives one. `arb` and
// `ext` give the readers (null for none), and `ext` is asked only without
// the ARB one.
template <class ArbReader, class ExtReader>
const char* ReadWglList(ArbReader arb, ExtReader ext) {
    if (const ExtensionsStringFn read = arb()) return read(DriverCurrentDC());
    const ExtensionsStringExtFn read = ext();
    return read ? read() : nullptr;
}

// Where the lists' readers come from: the query looks them up itself; the
// complete library's pass takes them from its table, which it fills first.
struct ListReaders {
    // glGetStringi, or null; asked only where the GL list is missing.
    IndexedStringFn (*indexed_names)();
    // The WGL list, or null where it cannot be read.
    const char* (*wgl_list)();

    // wglGetProcAddress for glGetStringi, and the WGL list through the
    // process-wide wglGetExtensionsStringARB (or its EXT form).
    static const ListReaders LookedUp;
};

// The GL names of a context that gives no GL list, as core profiles do: one
// whole name per index. Looked up afresh each time, since an address from
// another context's driver need not be valid for this one.
struct IndexedList {
    IndexedStringFn name_at = nullptr;
    GLint count = 0;

    // Some ten times what any driver lists: a larger count is garbage, and
    // reading that many names would hold the query for minutes.
    static constexpr GLint MostNames = 4096;

    static IndexedList OfCurrentContext(const ListReaders& readers);

    bool Exists() const { return name_at && count > 0; }
    // Null where the driver gives no name for the index.
    const char* NameAt(GLint index) const {
        return reinterpret_cast<const char*>(name_at(GL_EXTENSIONS, static_cast<GLuint>(index)));
    }
};

// The current context's lists, read once: each is the driver's own text or
// reader, valid while the context stays current.
class ContextLists {
public:
    // Reads the GL list (or counts the indexed names) as `kind` allows, then
    // the WGL list.
    static ContextLists OfCurrentContext(const ContextKind& kind, const ListReaders& readers = ListReaders::LookedUp);

    // Whether any GL name could be read: without one nothing is known.
    bool HasGlNames() const { return gl_list_ || indexed_.Exists(); }

    enum class Listed {
        Yes,
        No,
        Unknown,  // not found, but a list that could hold it was not read whole
    };
    // Whether `name` is one of the names. Only the space separates names in a
    // list, and the lists count as if a space stood between them. A WGL name
    // ("WGL_...") is not known to be absent without the WGL list.
    Listed Find(std::string_view name) const;

    // Calls `visit` with every name of both lists, in order, duplicates
    // included.
    template <class Visit>
    void ForEachName(Visit visit) const {
        if (gl_list_) {
            ForEachWordOf(gl_list_, visit);
        } else {
            for (GLint i = 0; i < indexed_.count; ++i) {
                if (const char* name = indexed_.NameAt(i)) visit(std::string_view(name));
            }
        }
        if (wgl_list_) ForEachWordOf(wgl_list_, visit);
    }

private:
    const char* gl_list_ = nullptr;
    IndexedList indexed_;
    const char* wgl_list_ = nullptr;
};

// Forgets the process-wide readers the query has looked up, as at load.
void ForgetListReaders() noexcept;
