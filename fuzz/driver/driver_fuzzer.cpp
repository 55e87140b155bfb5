// The driver's answers fuzzed: the load call, queries, presence flags and
// passes of one library (Brisel, or Brisel46 where BRISEL_COMPLETE_TABLE is
// defined) against a driver whose every answer the input chooses.
//
// The input is lines of what a sound driver answers, then the choices:
//   GL_VERSION, GL_RENDERER, GL_VENDOR, GL_EXTENSIONS,
//   the indexed names (glGetStringi), separated by tabs,
//   the WGL list,
//   settings, words of: core compat (the profile mask), fc (forward-
//     compatible), no-stringi no-arb no-ext (glGetStringi,
//     wglGetExtensionsStringARB, wglGetExtensionsStringEXT not given),
//   the names to ask, separated by spaces,
//   one byte for each lookup of a table entry, in order,
//   and, to the end of the input, one byte for each other driver call, in
//   order, which chooses its answer: 0 the sound one, others null, empty,
//   very long, another line's text, 0, -1, huge, negative, sentinel
//   addresses (1, 2, 3, -1), a null or another device context or context.
// Where the bytes run out every answer is the sound one, so a seed of lines
// alone is a sound driver.
//
// Every input starts from the library as loaded. First the hostile driver:
// the load call, each name, every flag, each name again. Then the same
// driver turns sound under a context of its own: the load call and each
// name again. Besides the sanitizers' findings, an input fails where an
// answer is true for a name that nothing the driver gave lists, or where,
// under the sound context, a name the sound lists hold for sure answers
// false though no answer of it was kept before, or where a false answer is
// kept though nothing the driver gave while it was asked could tell it: no
// GL list, no indexed names whole (every index of a believable count named),
// or, for a WGL name, no WGL list.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "brisel.h"
#include "query/pass.h"
#include "query/query.h"
#include "query/query_policy.h"
#include "scripted_driver.h"
#include "word_rule.h"
#ifdef BRISEL_COMPLETE_TABLE
#  include "brisel46.h"
#endif

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

struct Input {
    enum Line { Version, Renderer, Vendor, GlList, Indexed, WglList, Settings, Names, Lookups, LineCount };
    std::string lines[LineCount];
    std::vector<std::string> indexed;
    std::vector<std::string> names;
    GLint profile_mask = 0;
    GLint flags = 0;
    bool stringi = true, arb = true, ext = true;
    std::string choices;

    static Input Parse(const std::uint8_t* data, std::size_t size) {
        Input input;
        const std::string all(reinterpret_cast<const char*>(data), size);
        std::size_t at = 0;
        for (std::string& line : input.lines) {
            const std::size_t end = std::min(all.find('\n', at), all.size());
            line = all.substr(std::min(at, all.size()), end - std::min(at, all.size()));
            at = end + 1;
        }
        if (at < all.size()) input.choices = all.substr(at);
        // A driver's C string ends at its first NUL.
        for (std::string& line : input.lines) line = line.substr(0, line.find('\0'));
        if (!input.lines[Indexed].empty()) input.indexed = Split(input.lines[Indexed], '\t');
        for (const std::string& name : Split(input.lines[Names], ' ')) {
            if (!name.empty() && input.names.size() < 16) input.names.push_back(name);
        }
        for (const std::string& word : Split(input.lines[Settings], ' ')) {
            if (word == "core") input.profile_mask |= scripted::CoreProfileBit;
            if (word == "compat") input.profile_mask |= scripted::CompatibilityProfileBit;
            if (word == "fc") input.flags |= scripted::ForwardCompatibleBit;
            if (word == "no-stringi") input.stringi = false;
            if (word == "no-arb") input.arb = false;
            if (word == "no-ext") input.ext = false;
        }
        return input;
    }
};

constexpr std::uintptr_t SoundDC = 0xdc1, OtherDC = 0xdc2;
constexpr std::uintptr_t FirstContext = 0xc0, SoundContext = 0x5c0;
constexpr std::size_t LongText = 70000;

// The driver the input describes: each call takes the next choice byte.
class DrawnDriver final : public scripted::AnswerSource {
public:
    explicit DrawnDriver(const Input& input) : input_(input) {}

    // From now on every answer is the sound one, under a context of its own.
    void TurnSound() {
        sound_ = true;
        context_ = SoundContext;
    }

    // What the driver gives from now on, to tell whether an answer could be
    // known.
    void BeginAsk() {
        gl_list_given_ = false;
        wgl_list_given_ = false;
        count_given_ = 0;
        indices_named_.clear();
    }

    // Whether what the driver gave since BeginAsk tells that `name` is not
    // listed.
    bool CouldTellAbsent(const std::string& name) const {
        bool indexed_whole = count_given_ > 0 && count_given_ <= 4096;
        for (GLint i = 0; indexed_whole && i < count_given_; ++i) {
            indexed_whole = indices_named_.count(static_cast<GLuint>(i)) != 0;
        }
        return (gl_list_given_ || indexed_whole) && (name.rfind("WGL_", 0) != 0 || wgl_list_given_);
    }

    // Whether `name` is a word of a text the driver gave, or one whole
    // indexed name it gave.
    bool Gave(const std::string& name) const {
        for (const std::string* text : given_texts_) {
            if (rule::HoldsWord(text->data(), text->size(), name.data(), name.size())) return true;
        }
        return given_names_.count(name) != 0;
    }

    const GLubyte* String(GLenum token) override {
        const std::string* sound = nullptr;
        switch (token) {
        case GL_VERSION: sound = &input_.lines[Input::Version]; break;
        case GL_RENDERER: sound = &input_.lines[Input::Renderer]; break;
        case GL_VENDOR: sound = &input_.lines[Input::Vendor]; break;
        case GL_EXTENSIONS: sound = &input_.lines[Input::GlList]; break;
        default: return nullptr;
        }
        const char* text = Text(*sound, Next());
        if (token == GL_EXTENSIONS && text) gl_list_given_ = true;
        return reinterpret_cast<const GLubyte*>(text);
    }

    void Integer(GLenum token, GLint* value) override {
        Draw(token, value);
        if (token == 0x821D) count_given_ = *value;
    }

    void Draw(GLenum token, GLint* value) {
        const std::uint8_t choice = Next();
        switch (choice % 7) {
        case 0: break;
        case 1: return;  // leaves the value alone, as for a token the context lacks
        case 2: *value = 0; return;
        case 3: *value = -1; return;
        case 4: *value = INT_MAX; return;
        case 5: *value = INT_MIN; return;
        case 6: {
            std::uint32_t bits = 0;
            for (int i = 0; i < 4; ++i) bits = bits << 8 | Next();
            std::memcpy(value, &bits, sizeof bits);
            return;
        }
        }
        if (token == 0x821D) *value = static_cast<GLint>(input_.indexed.size());
        if (token == 0x821E) *value = input_.flags;
        if (token == 0x9126) *value = input_.profile_mask;
    }

    const GLubyte* IndexedString(GLenum token, GLuint index) override {
        const std::uint8_t choice = Next();
        const char* answer = nullptr;
        switch (choice % 5) {
        case 0:
            if (token == GL_EXTENSIONS && index < input_.indexed.size()) {
                given_names_.insert(input_.indexed[index]);
                answer = input_.indexed[index].c_str();
            }
            break;
        case 1: break;
        case 2: answer = ""; break;
        case 3: answer = Text(input_.lines[Input::GlList], 3); break;
        case 4: answer = Text(input_.lines[(choice / 5) % Input::LineCount], 0); break;
        }
        if (answer && *answer) indices_named_.insert(index);
        return reinterpret_cast<const GLubyte*>(answer);
    }

    PROC Lookup(const char* name) override {
        const PROC own = scripted::EntryPointOf(name);
        const std::uint8_t choice = own ? Next() : NextLookup();
        switch (choice % 6) {
        case 0: break;
        case 1: return nullptr;
        case 2: return Sentinel(1);
        case 3: return Sentinel(2);
        case 4: return Sentinel(3);
        case 5: return Sentinel(-1);
        }
        if (!own) return Sentinel(0x10000);  // an address, never called
        const std::string wanted(name);
        const bool given = wanted == "glGetStringi" ? input_.stringi
                           : wanted == "wglGetExtensionsStringARB" ? input_.arb
                                                                   : input_.ext;
        return given ? own : nullptr;
    }

    HDC CurrentDC() override {
        const std::uint8_t choice = Next() % 3;
        return reinterpret_cast<HDC>(choice == 0 ? SoundDC : choice == 1 ? 0 : OtherDC);
    }

    HGLRC CurrentContext() override {
        const std::uint8_t choice = Next() % 4;
        if (choice == 0) return reinterpret_cast<HGLRC>(context_);
        if (choice == 1) return nullptr;
        return reinterpret_cast<HGLRC>(FirstContext + 0x100 * choice);
    }

    const char* WglExtensions(HDC) override { return WglList(); }
    const char* WglExtensionsExt() override { return WglList(); }

private:
    const char* WglList() {
        const char* list = Text(input_.lines[Input::WglList], Next());
        if (list) wgl_list_given_ = true;
        return list;
    }

    static PROC Sentinel(std::intptr_t value) { return reinterpret_cast<PROC>(value); }

    std::uint8_t Next() { return sound_ || at_ == input_.choices.size() ? 0 : input_.choices[at_++]; }
    std::uint8_t NextLookup() {
        const std::string& lookups = input_.lines[Input::Lookups];
        return sound_ || lookup_at_ == lookups.size() ? 0 : lookups[lookup_at_++];
    }

    // A text answer: the sound one, null, empty, very long (the sound one
    // over and over), or another line's text.
    const char* Text(const std::string& sound, std::uint8_t choice) {
        switch (choice % 5) {
        case 1: return nullptr;
        case 2: return "";
        case 3: {
            std::string text = sound;
            while (text.size() < LongText) text += sound.empty() ? std::string(LongText, ' ') : " " + sound;
            given_texts_.insert(&sound);
            return texts_.emplace_back(std::move(text)).c_str();
        }
        case 4: {
            const std::string& other = input_.lines[(choice / 5) % Input::LineCount];
            given_texts_.insert(&other);
            return other.c_str();
        }
        default: given_texts_.insert(&sound); return sound.c_str();
        }
    }

    const Input& input_;
    bool sound_ = false;
    std::uintptr_t context_ = FirstContext;
    std::size_t at_ = 0;
    std::size_t lookup_at_ = 0;
    std::deque<std::string> texts_;
    std::set<const std::string*> given_texts_;
    std::set<std::string> given_names_;
    bool gl_list_given_ = false, wgl_list_given_ = false;
    GLint count_given_ = 0;
    std::set<GLuint> indices_named_;
};

struct Flag {
    const char* name;
    bool (*has)();
};
const Flag Flags[] = {
#define PRESENCE_FLAG(extension) {#extension, &Has##extension},
#include "brisel_presence_flags.inc"
#undef PRESENCE_FLAG
};

[[noreturn]] void Fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, name.c_str());
    std::abort();
}

// The name in a heap block of exactly its own size, so that a read past its
// terminator is caught.
bool Ask(const std::string& name) {
    const std::unique_ptr<char[]> exact(new char[name.size() + 1]);
    std::memcpy(exact.get(), name.c_str(), name.size() + 1);
    return glExtensionSupported(exact.get());
}

// What the driver's texts read as, to the sanitizers: every byte, to the end.
void ReadWhole(const char* text) {
    if (text) (void)std::strlen(text);
}

bool Words(const std::string& list, const std::string& name) {
    return rule::HoldsWord(list.data(), list.size(), name.data(), name.size());
}

// Whether a sound context of `input` must answer true for `name`, whichever
// of its lists the query reads: a GL name that both its GL list and its
// indexed names hold, or a WGL list's name where both GL sources have names.
bool SurelyListed(const Input& input, const std::string& name) {
    const bool indexed = input.stringi && std::count(input.indexed.begin(), input.indexed.end(), name) != 0;
    if (indexed && Words(input.lines[Input::GlList], name)) return true;
    const bool gl_names = input.stringi && !input.indexed.empty() && !input.lines[Input::GlList].empty() &&
                          input.lines[Input::GlList].find_first_not_of(' ') != std::string::npos;
    return gl_names && (input.arb || input.ext) && Words(input.lines[Input::WglList], name);
}

// Whether an answer for `name` is stored, where the sound context's query
// would find it first.
bool Stored(const std::string& name) {
#ifdef BRISEL_COMPLETE_TABLE
    (void)name;
    return false;  // the sound context is a new one, with answers of its own
#else
    return StoredAnswerOf(name).answer != AnswerCache::Stored::None;
#endif
}

// The answer kept for `name` where the next query would find it, and whose
// answers those are.
StoredAnswer KeptFor(const std::string& name) { return StoredAnswerOf(name); }

// The answers seen kept so far, by their owner: an answer kept and not seen
// before was kept by the query just made. A remembered context's place
// taken by another empties its answers, which then are not seen there.
using SeenKept = std::set<std::pair<const void*, std::string>>;

// One query of `name` through `ask`, under the hostile driver.
template <class AskFn>
void AskHostile(const std::string& name, DrawnDriver& driver, SeenKept& seen, AskFn ask) {
    driver.BeginAsk();
    if (ask() && !driver.Gave(name)) Fail("true for a name the driver did not list", name);
    const StoredAnswer kept = KeptFor(name);
    if (kept.answer == AnswerCache::Stored::None) {
        seen.erase({kept.store, name});
    } else if (seen.insert({kept.store, name}).second && kept.answer == AnswerCache::Stored::False &&
               !driver.CouldTellAbsent(name)) {
        Fail("a false answer kept that nothing the driver gave could tell", name);
    }
}

void AskEverything(const Input& input, DrawnDriver& driver, SeenKept& seen) {
    for (const std::string& name : input.names) AskHostile(name, driver, seen, [&] { return Ask(name); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input input = Input::Parse(data, size);
    DrawnDriver driver(input);

    ReleaseQueryState();
    EmptyTableAsAtLoad();
    scripted::Reset();
    scripted::KeepLog(false);
    scripted::DrawAnswersFrom(&driver);

    SeenKept seen;
    (void)briselLoadGL();
    AskEverything(input, driver, seen);
    for (const Flag& flag : Flags) AskHostile(flag.name, driver, seen, flag.has);
#ifdef BRISEL_COMPLETE_TABLE
    (void)glLookUpEveryFunction();
#endif
    ReadWhole(glGetErrorX());
    ReadWhole(glVendor());
    ReadWhole(glRenderer());
    AskEverything(input, driver, seen);

    std::vector<bool> stored;
    for (const std::string& name : input.names) stored.push_back(Stored(name));
    driver.TurnSound();
    (void)briselLoadGL();
    for (std::size_t i = 0; i < input.names.size(); ++i) {
        const std::string& name = input.names[i];
        const bool answer = Ask(name);
        if (answer && !driver.Gave(name)) Fail("true for a name the driver did not list", name);
        if (!answer && !stored[i] && SurelyListed(input, name)) {
            Fail("false under a sound context for a name it lists", name);
        }
    }
    scripted::DrawAnswersFrom(nullptr);
    return 0;
}
