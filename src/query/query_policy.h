#pragma once
// What each library decides for its queries, one source file each: the seed
// library looks up the whole table again at every query and keeps one
// process-wide store of answers; the complete one looks up what the current
// context offers and keeps answers for each context it remembers.

#include "query/answer_cache.h"
#include "query/query_lock.h"

struct QueryScope {
    // Where the query reads stored answers and stores new ones; null for
    // none (a context that cannot be remembered).
    AnswerCache* answers;
    // Whether a name not stored may be answered from the current context's
    // lists: not without a context.
    bool computes;
};

// Runs the pass that a query in `turn` owes, and tells where its answers are.
// Only a query in its own turn runs a pass: a nested one is inside its
// thread's query, maybe inside that query's pass; at exit, a thread may have
// been ended halfway through one.
QueryScope PassForQuery(QueryLock::Turn turn) noexcept;

// The answer stored for `name` where the last query read or stored it (the
// context queried last, for the complete library), and the store that holds
// it; null for none. For tests of what is kept.
struct StoredAnswer {
    const void* store;
    const bool* answer;
};
StoredAnswer StoredAnswerOf(std::string_view name) noexcept;

// Frees every stored answer: empty, as at load.
void ReleaseAnswers() noexcept;
