// By its path under src/: the program's include path gives the seed table's
// entry_points.inc under the bare name.
#include "complete_table.h"

const std::vector<std::string>& CompleteTableNames() {
    static const std::vector<std::string> names = {
#define ENTRY_POINT(result, name, ...) #name,
#include "generated/brisel46/entry_points.inc"
#undef ENTRY_POINT
    };
    return names;
}
