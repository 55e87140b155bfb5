#include "query/offered_pass.h"

#include "query/context_offers.h"
#include "query/pass.h"

namespace {

// The entries the pass under way has asked for while it read the context's
// lists, and those of them the driver did not give: the pass asks for none
// twice. The query lock guards both.
EntrySet ReadersTried;
EntrySet ReadersMissing;

// The entry's slot, asked for at most once a pass.
DriverProc SlotFromDriver(unsigned entry) {
    if (!pass::IsEmpty(entry)) return DriverBehindSlot(entry);
    if (ReadersTried.Holds(entry)) return nullptr;
    ReadersTried.Add(entry);
    const DriverProc address = pass::LookUpEntry(entry);
    if (!address) ReadersMissing.Add(entry);
    return address;
}

IndexedStringFn TableIndexedNames() {
    return reinterpret_cast<IndexedStringFn>(SlotFromDriver(EntryIndex_glGetStringi));
}

const char* TableWglList() {
    return ReadWglList(
        [] { return reinterpret_cast<ExtensionsStringFn>(SlotFromDriver(EntryIndex_wglGetExtensionsStringARB)); },
        [] { return reinterpret_cast<ExtensionsStringExtFn>(SlotFromDriver(EntryIndex_wglGetExtensionsStringEXT)); });
}

constexpr ListReaders TableReaders = {&TableIndexedNames, &TableWglList};

}  // namespace

void ResolveOfferedEntryPoints(const ContextKind& kind) {
    pass::Begin();
    ReadersTried = EntrySet();
    ReadersMissing = EntrySet();
    EntrySet wanted = OfferedEntries(kind, ContextLists::OfCurrentContext(kind, TableReaders));
    // A reader the driver lacks counts where the context offers it.
    unsigned last_failure = pass::NoEntry;
    for (const unsigned reader :
         {EntryIndex_glGetStringi, EntryIndex_wglGetExtensionsStringARB, EntryIndex_wglGetExtensionsStringEXT}) {
        if (ReadersMissing.Holds(reader) && wanted.Holds(reader) &&
            (last_failure == pass::NoEntry || reader > last_failure)) {
            last_failure = reader;
        }
    }
    wanted.Remove(ReadersTried);
    const unsigned last_of_the_rest = pass::LookUpEmptyEntries(wanted).last_failure;
    if (last_of_the_rest != pass::NoEntry && (last_failure == pass::NoEntry || last_of_the_rest > last_failure)) {
        last_failure = last_of_the_rest;
    }
    pass::Report(last_failure);
    pass::End();
}
