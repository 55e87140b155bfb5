#pragma once
// What each library decides for its queries, one source file each: the seed
// library looks up the whole table again at every query and keeps one
// process-wide store of answers; the complete one looks up what the current
// context offers and keeps answers for each context it remembers.

#include <string_view>

#include "query/answer_cache.h"
#include "query/context_fingerprint.h"
#include "query/query_lock.h"

// The answer for `name`, when a query may give it without the lock: when
// the pass it owes has nothing to look up and the answer is stored, or when
// the policy answers without computing (no current context). Unknown when
// only a query in its turn can tell. Either way `now` is what the query read
// of the current context, once, before anything else: nothing for the seed
// library (a context without a handle), the fingerprint for the complete one.
enum class Answered { Unknown, False, True };
Answered AnswerWithoutLock(std::string_view name, ContextFingerprint& now) noexcept;

struct QueryScope {
    // Where the query reads stored answers and stores new ones; null for
    // none (a context that cannot be remembered).
    AnswerCache* answers;
    // Whether a name not stored may be answered from the current context's
    // lists: not without a context.
    bool computes;
};

// Runs the pass that a query in `turn` owes under `now`, and tells where its
// answers are. Only a query in its own turn runs a pass: a nested one is
// inside its thread's query, maybe inside that query's pass; at exit, a
// thread may have been ended halfway through one.
QueryScope PassForQuery(QueryLock::Turn turn, const ContextFingerprint& now) noexcept;

// The answer stored for `name` where the last query read or stored it (the
// context queried last, for the complete library), and the store that holds
// it; None for none. For tests of what is kept.
struct StoredAnswer {
    const void* store;
    AnswerCache::Stored answer;
};
StoredAnswer StoredAnswerOf(std::string_view name) noexcept;

// Frees every stored answer: empty, as at load.
void ReleaseAnswers() noexcept;
