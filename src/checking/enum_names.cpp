// The registry's enum names, for reports: generated/checking/enum_names.inc.
#include <cstdint>

#include "checking/checked_call.h"

namespace {

// Finds the name of an enum value by binary search in tables built from one generated file, which
// is included once for each table with a different macro switched on. The names lie in a single
// text, and the table entries hold offsets into it. A group is a slice of the member table;
// EnumNameOf tries that slice first and falls back on the table of every enum.
struct EnumName {
    std::uint32_t value;
    std::uint32_t offset;  // in EnumNameText
};

#define ENUM_NAME(value, offset)
#define ENUM_GROUP_MEMBER(value, offset)
#define ENUM_GROUP_START(member)
#define ENUM_NAME_TEXT(text) text
const char EnumNameText[] =
#include "generated/checking/enum_names.inc"
    ;
#undef ENUM_NAME_TEXT
#define ENUM_NAME_TEXT(text)
#undef ENUM_NAME
#define ENUM_NAME(value, offset) {value, offset},
const EnumName EveryEnum[] = {
#include "generated/checking/enum_names.inc"
};
#undef ENUM_NAME
#define ENUM_NAME(value, offset)
#undef ENUM_GROUP_MEMBER
#define ENUM_GROUP_MEMBER(value, offset) {value, offset},
const EnumName GroupMembers[] = {
#include "generated/checking/enum_names.inc"
};
#undef ENUM_GROUP_MEMBER
#define ENUM_GROUP_MEMBER(value, offset)
#undef ENUM_GROUP_START
#define ENUM_GROUP_START(member) member,
const std::uint16_t GroupStarts[] = {
#include "generated/checking/enum_names.inc"
};
#undef ENUM_GROUP_START
#undef ENUM_GROUP_MEMBER
#undef ENUM_NAME
#undef ENUM_NAME_TEXT

// One start more than there are groups: starts 0, 3, 5 make two groups, and group 1 is members 3
// and 4.
constexpr unsigned GroupCount = sizeof GroupStarts / sizeof GroupStarts[0] - 1;

// Lower-bound search, so the range must ascend by value; among equal values the first entry wins.
const char* FindIn(const EnumName* first, const EnumName* last, std::uint32_t value) {
    if (first == last) return nullptr;
    const EnumName* at = first;
    unsigned count = static_cast<unsigned>(last - first);
    while (count > 0) {
        const unsigned half = count / 2;
        if (at[half].value < value) {
            at += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // `at` may have run to `last`, which must not be read.
    return at != last && at->value == value ? EnumNameText + at->offset : nullptr;
}

}  // namespace

const char* BitNameOf(std::uint16_t group, std::uint32_t bit) {
    if (group >= GroupCount) return nullptr;
    return FindIn(GroupMembers + GroupStarts[group], GroupMembers + GroupStarts[group + 1], bit);
}

const char* EnumNameOf(std::uint16_t group, std::uint32_t value) {
    if (const char* name = BitNameOf(group, value)) return name;
    constexpr unsigned count = sizeof EveryEnum / sizeof EveryEnum[0];
    return FindIn(EveryEnum, EveryEnum + count, value);
}
