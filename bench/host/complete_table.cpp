// By its path under src/: the program's include path gives the seed table's
// entry_points.inc under the bare name.
#include "complete_table.h"

#include <iterator>

const std::vector<std::string>& CompleteTableNames() {
    // Copied from an array of literals: a braced list of thousands of
    // std::string costs the compiler gigabytes.
    static const char* const literals[] = {
#define ENTRY_POINT(result, name, ...) #name,
#include "generated/brisel46/entry_points.inc"
#undef ENTRY_POINT
    };
    static const std::vector<std::string> names(std::begin(literals), std::end(literals));
    return names;
}
