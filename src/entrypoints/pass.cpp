#include <string>
#include <vector>

#include "entrypoints/table.h"
#include "frame/state.h"

namespace {

struct ResolutionRecord {
    std::string name;
    DriverProc address;
};

}  // namespace

void ResolveEntryPoints() {
    try {
        std::vector<ResolutionRecord> records;
        for (unsigned i = 0; i < EntryPointCount; ++i) {
            if (EntryPointSlots[i].load(std::memory_order_relaxed)) continue;
            const DriverProc address = LookUpDriverProc(EntryPointNames[i]);
            // Stored before its record is made, so a failed allocation below
            // cannot lose an address the driver gave.
            EntryPointSlots[i].store(address, std::memory_order_release);
            records.push_back({EntryPointNames[i], address});
        }
        // Reports follow all lookups, in table order, so the last failure is
        // the one that stays readable.
        for (const ResolutionRecord& record : records) {
            if (!record.address) SetErrorText("Failed to install extension <%s>\n", record.name.c_str());
        }
    } catch (...) {
        // No memory for a record: this pass reports nothing, and the entries
        // it did not reach wait for the next one.
    }
}
