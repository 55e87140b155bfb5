// The extension query, lock, pass, cache and all, against the scripted
// driver and the rule written out in tests/host/support/word_rule.h. Input: one byte of
// settings, then NUL-separated fields: the GL list, the WGL list, and the
// names to ask. Settings bits 0-1 choose the WGL list (0 the driver has no
// wglGetExtensionsStringARB, 1 it returns null, 2 and 3 the list), bits 2-4
// all set make the GL list null. With a null GL list, bit 5 set offers the
// GL field as a core profile's indexed names instead, split at each 0x01
// byte (an empty piece answers null for its index); bit 5 clear leaves no
// glGetStringi, as without a current context.
//
// An answer is kept where the lists tell it for sure: not where a WGL name
// is missing without a WGL list, nor where an indexed name is null.
//
// Every input starts from an empty cache and an unknown WGL entry point, as
// a freshly loaded library would; the slots stay filled after the first
// input, so every later pass is the full walk over a filled table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "brisel.h"
#include "query/query.h"
#include "scripted_driver.h"
#include "word_rule.h"

namespace {

constexpr std::size_t kMostNames = 8;

struct Input {
    std::optional<std::string> gl;
    std::optional<scripted::IndexedNames> indexed;
    enum { NoEntryPoint, NullList, Listed } wgl_kind;
    std::string wgl;
    std::vector<std::string> names;
};

Input Parse(const std::uint8_t* data, std::size_t size) {
    Input input;
    const std::uint8_t settings = size ? data[0] : 0;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            fields.push_back(field);
            field.clear();
        } else {
            field += static_cast<char>(data[i]);
        }
    }
    fields.push_back(field);
    fields.resize(std::max<std::size_t>(fields.size(), 3));

    if ((settings & 0x1C) != 0x1C) {
        input.gl = fields[0];
    } else if (settings & 0x20) {
        input.indexed.emplace();
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = fields[0].find('\x01', start);
            const std::string piece = fields[0].substr(start, end - start);
            input.indexed->push_back(piece.empty() ? std::nullopt : std::optional<std::string>(piece));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    const int wgl = settings & 3;
    input.wgl_kind = wgl == 0 ? Input::NoEntryPoint : wgl == 1 ? Input::NullList : Input::Listed;
    input.wgl = fields[1];
    for (std::size_t i = 2; i < fields.size() && input.names.size() < kMostNames; ++i) input.names.push_back(fields[i]);
    return input;
}

// Whether the context lists its GL extensions at all, as a list or by index.
bool HasGlNames(const Input& input) { return input.gl || input.indexed; }

// The answer the query owes: the GL list, and the WGL list where there is
// one, searched as if one space stood between them; or, by index, a name
// equal to the whole of one indexed name, or a word of the WGL list. No GL
// names at all, a refused name or an empty one: false.
bool Expected(const Input& input, const std::string& name) {
    if (!HasGlNames(input) || name.empty() || name.find(' ') != std::string::npos) return false;
    if (input.indexed) {
        for (const std::optional<std::string>& listed : *input.indexed) {
            if (listed == name) return true;
        }
        return input.wgl_kind == Input::Listed &&
               rule::HoldsWord(input.wgl.data(), input.wgl.size(), name.data(), name.size());
    }
    std::string text = *input.gl;
    if (input.wgl_kind == Input::Listed) text += " " + input.wgl;
    return rule::HoldsWord(text.data(), text.size(), name.data(), name.size());
}

// Whether the query looks past its refusals at a name.
bool Accepted(const std::string& name) { return !name.empty() && name.find(' ') == std::string::npos; }

// Whether the answer is kept: the lists were read, and a "not listed" is
// known for sure. A WGL name needs the WGL list for that, and an indexed list
// must name every index.
bool Kept(const Input& input, const std::string& name) {
    if (!Accepted(name) || !HasGlNames(input)) return false;
    if (Expected(input, name)) return true;
    if (name.rfind("WGL_", 0) == 0 && input.wgl_kind != Input::Listed) return false;
    if (input.indexed) {
        for (const std::optional<std::string>& listed : *input.indexed) {
            if (!listed) return false;
        }
    }
    return true;
}

[[noreturn]] void Fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "%s, for the name \"%s\"\n", what, name.c_str());
    std::abort();
}

// The name in a heap block of exactly its own size, terminator included, so
// that a read past the terminator is caught.
bool Ask(const std::string& name) {
    const std::unique_ptr<char[]> exact(new char[name.size() + 1]);
    std::memcpy(exact.get(), name.c_str(), name.size() + 1);
    return glExtensionSupported(exact.get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scripted::ResolveEverything();
    glExtensionSupported("");  // fills every slot, and stores nothing
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input input = Parse(data, size);

    scripted::Reset();
    scripted::SetGlExtensions(input.gl);
    scripted::SetIndexedExtensions(input.indexed);
    switch (input.wgl_kind) {
    case Input::NoEntryPoint: scripted::SetWglExtensions(std::nullopt); break;
    case Input::NullList: scripted::ReturnNullWglExtensions(); break;
    case Input::Listed: scripted::SetWglExtensions(input.wgl); break;
    }
    ReleaseQueryState();
    std::set<std::string> kept;

    if (glExtensionSupported(nullptr)) Fail("true for a null name", "");
    for (const std::string& name : input.names) {
        const bool expected = Expected(input, name);
        const bool stored_before = kept.count(name) != 0;
        scripted::ClearLog();
        if (Ask(name) != expected) Fail(expected ? "false on the first ask" : "true on the first ask", name);
        // Only an accepted name not yet stored reads the GL list.
        if (scripted::CountOf("glGetString", "0x1f03") != (Accepted(name) && !stored_before ? 1u : 0u)) {
            Fail("the first ask read the GL list other than once, or when it must not", name);
        }
        scripted::ClearLog();
        if (Ask(name) != expected) Fail("a second ask answered otherwise", name);
        // An answer not kept is computed again, from the lists.
        if (scripted::CountOf("glGetString", "0x1f03") != (Accepted(name) && !Kept(input, name) ? 1u : 0u)) {
            Fail("the second ask read the GL list although the answer was stored, or refused", name);
        }
        if (Accepted(name) && Kept(input, name)) kept.insert(name);
    }
    // Answers stand after other names were stored.
    for (const std::string& name : input.names) {
        if (Ask(name) != Expected(input, name)) Fail("a later ask answered otherwise", name);
    }
    return 0;
}
