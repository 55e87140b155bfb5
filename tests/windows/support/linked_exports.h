#pragma once
// The addresses a program linked with Brisel's import library calls: every
// forwarder and every presence flag, in the order of entry_points.h's tables.

#include "entry_points.h"

namespace linked {

inline const FARPROC Forwarders[] = {
#define ENTRY_POINT(result, name, params, args, ...) reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&name)),
#include "entry_points.inc"
#undef ENTRY_POINT
};
static_assert(sizeof Forwarders / sizeof Forwarders[0] == entry_points::ForwarderCount);

using Flag = bool(BRISEL_CALL*)();

inline const Flag PresenceFlags[] = {
#define PRESENCE_FLAG(extension) &Has##extension,
#include "brisel_presence_flags.inc"
#undef PRESENCE_FLAG
};
static_assert(sizeof PresenceFlags / sizeof PresenceFlags[0] ==
              sizeof entry_points::PresenceFlags / sizeof entry_points::PresenceFlags[0]);

// The names of the forwarders that returned something other than zero when
// called with every argument zero.
inline std::vector<std::string> NonZeroForwarders() {
    std::vector<std::string> names;
    for (unsigned i = 0; i < entry_points::ForwarderCount; ++i) {
        if (!entry_points::Forwarders[i].returns_zero(Forwarders[i])) names.push_back(entry_points::Forwarders[i].name);
    }
    return names;
}

}  // namespace linked
