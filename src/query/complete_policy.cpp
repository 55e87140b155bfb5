// The complete library's queries: the pass looks up what the current context
// offers, once a context, and each remembered context has answers of its
// own. A thread without a context (a worker asking for a feature) reads what
// the context asked last has stored, as a loader's variables would tell it,
// and computes nothing. A stored answer under a context passed under, and
// every answer without a context, is read with no lock.
#include "query/complete_policy.h"
#include "query/context_fingerprint.h"
#include "query/offered_pass.h"
#include "query/pass.h"
#include "query/query_policy.h"
#include "query/remembered_contexts.h"

namespace {

// The remembered context `now` describes, passed under: a context not seen
// before (or whose pass was cut short) gets its pass now, on the entries it
// offers. Null without a current context, where nothing is looked up and
// nothing forgotten, and for a context that cannot be remembered, which gets
// a pass at every query.
RememberedContext* PassedContext(const ContextFingerprint& now) {
    if (!now.context) return nullptr;
    RememberedContext* context = Contexts.Find(now);
    if (context && context->passed.load(std::memory_order_relaxed)) return context;
    if (!context) context = Contexts.Admit(now);
    ResolveOfferedEntryPoints(ContextKind::Of(now.version));
    if (context) context->passed.store(true, std::memory_order_release);
    return context;
}

}  // namespace

Answered AnswerWithoutLock(std::string_view name, ContextFingerprint& now) noexcept {
    now = ContextFingerprint::OfCurrentContext();
    switch (Contexts.ReadAnswer(now, name)) {
    case RememberedContexts::Read::True: return Answered::True;
    case RememberedContexts::Read::False: return Answered::False;
    // Without a context nothing is computed: what is not stored is false.
    case RememberedContexts::Read::None: return now.context ? Answered::Unknown : Answered::False;
    case RememberedContexts::Read::Locked: break;
    }
    return Answered::Unknown;
}

QueryScope PassForQuery(QueryLock::Turn turn, const ContextFingerprint& now) noexcept {
    if (!now.context) {
        RememberedContext* const last = Contexts.MostRecent();
        return {last ? &last->answers : nullptr, false};
    }
    RememberedContext* const context = turn == QueryLock::Turn::Own ? PassedContext(now) : Contexts.Find(now);
    return {context ? &context->answers : nullptr, true};
}

StoredAnswer StoredAnswerOf(std::string_view name) noexcept {
    RememberedContext* const context = Contexts.MostRecent();
    return {context, context ? context->answers.Find(name) : AnswerCache::Stored::None};
}

void ReleaseAnswers() noexcept { Contexts.Clear(); }

unsigned LookUpEveryFunction() noexcept {
    const QueryLock lock;
    if (lock.turn() != QueryLock::Turn::Own) return 0;
    const ContextFingerprint now = ContextFingerprint::OfCurrentContext();
    RememberedContext* const context = PassedContext(now);
    if (!now.context || (context && context->looked_up_everything)) return 0;
    const unsigned filled = ResolveRemainingEntryPoints();
    if (context) context->looked_up_everything = true;
    return filled;
}
