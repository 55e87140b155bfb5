#pragma once
// What the current context tells of itself: its version and profile, and its
// extension lists, GL (one string, or indexed names in a core profile) and
// WGL. The query searches them for a name; the complete library's pass reads
// them to learn what the context offers.

#include <cstdint>
#include <string_view>
#if defined(__SSE2__) || defined(__i386__)
#  include <emmintrin.h>
#endif


#include "driver/driver.h"

// Finding the words of an extension list, a block of bytes at a time. A
// block's separators are one bit a byte: `ends` for a NUL, `stops` for a NUL
// or a space. Each read is aligned, so none crosses into another page, and
// the few bytes the last one reads past the terminator are harmless (the
// sanitizers are told so).
#define BRISEL_READS_PAST_THE_TERMINATOR __attribute__((no_sanitize_address, no_sanitize_thread))

namespace word_scan {

// The separators of the word of type W at `at`, by bit tricks that tell each
// byte apart: the high bit of each zero byte, exactly, then those bits
// gathered by one multiplication, whose partial products never meet.
template <class W>
struct InWords {
    static constexpr unsigned Block = sizeof(W);

    BRISEL_READS_PAST_THE_TERMINATOR static void Separators(const char* at, std::uint32_t& ends,
                                                                 std::uint32_t& stops) {
        typedef W __attribute__((may_alias)) Word;
        constexpr W Low7 = ~W{0} / 0xFF * 0x7F, Spaces = ~W{0} / 0xFF * ' ';
        const auto zeros = [](W bytes) { return static_cast<W>(~(((bytes & Low7) + Low7) | bytes | Low7)); };
        const auto gathered = [](W highs) {
            if constexpr (sizeof(W) == 4) {
                return static_cast<std::uint32_t>((highs >> 7) * 0x00204081u >> 21) & 0xF;
            } else {
                return static_cast<std::uint32_t>((highs >> 7) * 0x0102040810204080u >> 56);
            }
        };
        const W bytes = *reinterpret_cast<const Word*>(at);
        const W nuls = zeros(bytes);
        ends = gathered(nuls);
        stops = gathered(static_cast<W>(nuls | zeros(static_cast<W>(bytes ^ Spaces))));
    }
};

#if defined(__SSE2__) || defined(__i386__)
// Sixteen bytes at a time. A 32-bit build without SSE2 asks the processor
// whether it has it before it takes this way.
struct InSse2Blocks {
    static constexpr unsigned Block = 16;

#  if !defined(__SSE2__)
    __attribute__((target("sse2"), noinline))
#  endif
    BRISEL_READS_PAST_THE_TERMINATOR static void Separators(const char* at, std::uint32_t& ends,
                                                                 std::uint32_t& stops) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
        ends = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        stops = ends | static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
    }
};
#endif

template <class Blocks, class Visit>
BRISEL_READS_PAST_THE_TERMINATOR void ForEachWord(const char* list, Visit& visit) {
    const char* word = list;
    const auto first = reinterpret_cast<std::uintptr_t>(list) & ~(std::uintptr_t{Blocks::Block} - 1);
    for (std::uintptr_t at = first;; at += Blocks::Block) {
        std::uint32_t ends, stops;
        Blocks::Separators(reinterpret_cast<const char*>(at), ends, stops);
        if (at == first) stops &= ~std::uint32_t{0} << (reinterpret_cast<std::uintptr_t>(list) - first);
        for (; stops; stops &= stops - 1) {
            const unsigned byte = static_cast<unsigned>(__builtin_ctz(stops));
            const char* stop = reinterpret_cast<const char*>(at) + byte;
            if (stop > word) visit(std::string_view(word, static_cast<std::size_t>(stop - word)));
            if (ends >> byte & 1) return;
            word = stop + 1;
        }
    }
}

#if defined(__i386__) && !defined(__SSE2__)
// Whether the processor has SSE2, as Windows tells it from what it learnt at
// boot: no cpuid, which a virtual machine makes a slow trap.
inline bool ProcessorHasSse2() {
#  ifdef _WIN32
    return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE);
#  else
    return __builtin_cpu_supports("sse2");
#  endif
}
#endif

}  // namespace word_scan

// Calls `visit` with each word of `list`, in order.
template <class Visit>
void ForEachWordOf(const char* list, Visit&& visit) {
#if defined(BRISEL_PORTABLE_WORD_SCAN)
    word_scan::ForEachWord<word_scan::InWords<BRISEL_PORTABLE_WORD_SCAN>>(list, visit);
#elif defined(__SSE2__)
    word_scan::ForEachWord<word_scan::InSse2Blocks>(list, visit);
#elif defined(__i386__)
    if (word_scan::ProcessorHasSse2()) {
        word_scan::ForEachWord<word_scan::InSse2Blocks>(list, visit);
    } else {
        word_scan::ForEachWord<word_scan::InWords<std::uint32_t>>(list, visit);
    }
#else
    word_scan::ForEachWord<word_scan::InWords<std::uintptr_t>>(list, visit);
#endif
}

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
