#include <string_view>

#include "brisel.h"
#include "entrypoints/table.h"
#include "extensions/context_lists.h"
#include "frame/query_lock.h"
#include "frame/state.h"
#ifdef BRISEL_COMPLETE_TABLE
#  include "brisel46.h"
#  include "frame/remembered_contexts.h"
#endif

namespace {

// The answer for a name not stored yet, from the current context's lists,
// stored in `answers` where the lists tell it for sure. A name the lists
// cannot answer (no list at all, a list not read whole) answers false and
// stores nothing, so that a later query, maybe under another context, reads
// them again.
bool Answer(std::string_view name, AnswerCache* answers) {
    const ContextKind kind = ContextKind::Of(DriverString(GL_VERSION));
    const ContextLists lists = ContextLists::OfCurrentContext(kind);
    if (!lists.HasGlNames()) return false;
    const ContextLists::Listed listed = lists.Find(name);
    if (listed == ContextLists::Listed::Unknown) return false;
    const bool found = listed == ContextLists::Listed::Yes;
    // Nothing is stored while the process exits, nor without memory: the
    // answer is still right, and a later query of the name computes it again.
    if (answers && !QueryLock::ProcessExiting()) answers->Store(name, found);
    return found;
}

const bool* StoredAnswer(const AnswerCache* answers, std::string_view name) {
    return answers ? answers->Find(name) : nullptr;
}

bool Refused(std::string_view name) { return name.empty() || name.find(' ') != std::string_view::npos; }

#ifdef BRISEL_COMPLETE_TABLE
// The remembered context `now` describes, passed under: a context not seen
// before (or whose pass was cut short) gets its pass now, on the entries it
// offers. Null without a current context, where nothing is looked up and
// nothing forgotten, and for a context that cannot be remembered, which gets
// a pass at every query.
RememberedContext* PassedContext(const ContextFingerprint& now) {
    if (!now.context) return nullptr;
    RememberedContext* context = Contexts.Find(now);
    if (context && context->passed) return context;
    if (!context) context = Contexts.Admit(now);
    ResolveOfferedEntryPoints(ContextKind::Of(now.version));
    if (context) context->passed = true;
    return context;
}
#endif

}  // namespace

extern "C" BRISEL_API bool BRISEL_CALL glExtensionSupported(const char* name) {
    const QueryLock lock;
    // Only a query in its own turn runs the pass. A nested one is inside its
    // thread's query, maybe inside that query's pass; at exit, a thread may
    // have been ended halfway through one.
#ifdef BRISEL_COMPLETE_TABLE
    // The answers belong to the context that asks. A thread without one (a
    // worker asking for a feature) reads what the context asked last has
    // stored, as a loader's variables would tell it, and computes nothing.
    const ContextFingerprint now = ContextFingerprint::OfCurrentContext();
    RememberedContext* const context =
        lock.turn() == QueryLock::Turn::Own ? PassedContext(now) : Contexts.Find(now);
    if (!name) return false;
    if (!now.context) {
        const RememberedContext* const last = Contexts.MostRecent();
        const bool* const stored = StoredAnswer(last ? &last->answers : nullptr, name);
        return stored && *stored;
    }
    AnswerCache* const answers = context ? &context->answers : nullptr;
#else
    if (lock.turn() == QueryLock::Turn::Own) ResolveEntryPoints();
    if (!name) return false;
    AnswerCache* const answers = &SupportCache;
#endif

    const std::string_view wanted(name);
    if (const bool* stored = StoredAnswer(answers, wanted)) return *stored;
    if (Refused(wanted)) return false;
    return Answer(wanted, answers);
}

#ifdef BRISEL_COMPLETE_TABLE
extern "C" BRISEL_API unsigned BRISEL_CALL glLookUpEveryFunction(void) {
    const QueryLock lock;
    if (lock.turn() != QueryLock::Turn::Own) return 0;
    const ContextFingerprint now = ContextFingerprint::OfCurrentContext();
    RememberedContext* const context = PassedContext(now);
    if (!now.context || (context && context->looked_up_everything)) return 0;
    const unsigned filled = ResolveRemainingEntryPoints();
    if (context) context->looked_up_everything = true;
    return filled;
}
#endif
