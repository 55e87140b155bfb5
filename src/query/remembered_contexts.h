#pragma once
// The complete library's memory of the contexts its queries ran under: a
// fixed set in static storage, the least recently used one giving way to a
// new one. Each context has its own answers, so a name asked under one
// context is answered from that context's lists, and the set never grows:
// a context that gives way takes its answers with it. Constant-initialised;
// read and written under the query lock.

#include "query/context_fingerprint.h"
#include "query/answer_cache.h"

struct RememberedContext {
    RememberedFingerprint fingerprint;
    // Written as the last step of its pass: a pass cut short (its thread
    // killed) leaves it false, and the next query under the context passes
    // again.
    bool passed = false;
    // Whether glLookUpEveryFunction has run under it.
    bool looked_up_everything = false;
    AnswerCache answers;
    unsigned last_use = 0;
    bool in_use = false;
};

class RememberedContexts {
public:
    static constexpr unsigned Capacity = 16;

    constexpr RememberedContexts() = default;

    // The context `now` describes, or null when it is not remembered.
    RememberedContext* Find(const ContextFingerprint& now) noexcept;
    // The context a query found or admitted last, or null before any.
    RememberedContext* MostRecent() noexcept {
        return contexts_[most_recent_].in_use ? &contexts_[most_recent_] : nullptr;
    }
    // Remembers `now` in place of the least recently used context, whose
    // answers go: not yet passed, no answers. Null when `now` cannot be told
    // from other contexts (a text too long to keep).
    RememberedContext* Admit(const ContextFingerprint& now) noexcept;
    // Frees every context's answers: empty, as at load.
    void Clear() noexcept;

private:
    // Ahead of the contexts: a first query writes these and the first
    // context, which then share a page.
    unsigned most_recent_ = 0;
    unsigned clock_ = 0;
    RememberedContext contexts_[Capacity];
};

extern RememberedContexts Contexts;
