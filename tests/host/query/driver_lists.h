/*
 * Holds the GL and WGL lists of one test case, hands them to the scripted driver through Offer,
 * and prints them for failure messages.
 */
#pragma once
// The two extension lists a scripted driver offers, as a test writes them.

#include <optional>
#include <ostream>
#include <string>

#include "scripted_driver.h"

struct WglList {
    // The text matters only for Listed, where an empty string still counts as a list.
    enum Kind { NotFound, ReturnsNull, Listed } kind = NotFound;
    std::string text;

    static WglList None() { return {NotFound, {}}; }
    static WglList Null() { return {ReturnsNull, {}}; }
    static WglList Of(std::string text) { return {Listed, std::move(text)}; }
};

struct DriverLists {
    std::optional<std::string> gl;  // nullopt: glGetString answers null
    WglList wgl;

    // Sets both lists even when one is absent, so a later Offer replaces an earlier one.
    void Offer() const {
        scripted::SetGlExtensions(gl);
        switch (wgl.kind) {
        case WglList::NotFound: scripted::SetWglExtensions(std::nullopt); break;
        case WglList::ReturnsNull: scripted::ReturnNullWglExtensions(); break;
        case WglList::Listed: scripted::SetWglExtensions(wgl.text); break;
        }
    }
};

// Short enough to read in a failure message.
inline std::string Abbreviated(const std::string& text) {
    std::string shown;
    // 120 characters stay whole; 121 become 50 + 3 + 50 = 103. The cut comes before escaping,
    // which can lengthen the result again.
    for (const char c : text.size() > 120 ? text.substr(0, 50) + "..." + text.substr(text.size() - 50) : text) {
        if (c == '\t') shown += "\\t";
        else if (c == '\n') shown += "\\n";
        else shown += c;
    }
    // The size is that of the full text, before cutting and escaping.
    return "\"" + shown + "\" (" + std::to_string(text.size()) + " chars)";
}

inline std::ostream& operator<<(std::ostream& out, const DriverLists& lists) {
    out << "GL " << (lists.gl ? Abbreviated(*lists.gl) : "null") << ", WGL ";
    switch (lists.wgl.kind) {
    case WglList::NotFound: return out << "not found";
    case WglList::ReturnsNull: return out << "null";
    case WglList::Listed: return out << Abbreviated(lists.wgl.text);
    }
    return out;
}
