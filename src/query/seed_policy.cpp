// The seed library's queries: every one runs the pass over the whole table,
// and every answer goes to one process-wide store, whatever the context.
#include "query/pass.h"
#include "query/query_policy.h"

namespace {
AnswerCache SupportCache;
}  // namespace

QueryScope PassForQuery(QueryLock::Turn turn) noexcept {
    if (turn == QueryLock::Turn::Own) ResolveEntryPoints();
    return {&SupportCache, true};
}

StoredAnswer StoredAnswerOf(std::string_view name) noexcept { return {&SupportCache, SupportCache.Find(name)}; }

void ReleaseAnswers() noexcept { SupportCache.Clear(); }
