// The seed library's queries: every one runs the pass over the whole table,
// and every answer goes to one process-wide store, whatever the context.
// Once every slot is filled a pass looks nothing up, so a stored answer is
// then read with no lock; the store is never emptied before unload, so no
// reader can meet a freed block.
#include "query/pass.h"
#include "query/query_policy.h"

namespace {
AnswerCache SupportCache;
}  // namespace

Answered AnswerWithoutLock(std::string_view name, ContextFingerprint&) noexcept {
    if (!EveryEntryFilled()) return Answered::Unknown;
    switch (SupportCache.Find(name)) {
    case AnswerCache::Stored::True: return Answered::True;
    case AnswerCache::Stored::False: return Answered::False;
    case AnswerCache::Stored::None: break;
    }
    return Answered::Unknown;
}

QueryScope PassForQuery(QueryLock::Turn turn, const ContextFingerprint&) noexcept {
    if (turn == QueryLock::Turn::Own) ResolveEntryPoints();
    return {&SupportCache, true};
}

StoredAnswer StoredAnswerOf(std::string_view name) noexcept { return {&SupportCache, SupportCache.Find(name)}; }

void ReleaseAnswers() noexcept { SupportCache.Clear(); }
