#include "query/query.h"

#include <string_view>

#include "platform/process_exit.h"
#include "query/context_lists.h"
#include "query/error_text.h"
#include "query/query_policy.h"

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
    if (answers && !ProcessExiting()) answers->Store(name, found);
    return found;
}

bool Refused(std::string_view name) { return name.empty() || name.find(' ') != std::string_view::npos; }

// A query that the policy cannot answer without the lock.
[[gnu::noinline]] bool QueryInTurn(const char* name, const ContextFingerprint& now) noexcept {
    const QueryLock lock;
    const QueryScope scope = PassForQuery(lock.turn(), now);
    if (!name) return false;
    const std::string_view wanted(name);
    if (scope.answers) {
        const AnswerCache::Stored stored = scope.answers->Find(wanted);
        if (stored != AnswerCache::Stored::None) return stored == AnswerCache::Stored::True;
    }
    if (!scope.computes || Refused(wanted)) return false;
    return Answer(wanted, scope.answers);
}

}  // namespace

bool QueryExtension(const char* name) noexcept {
    ContextFingerprint now;
    // A null name reads the context too, for the pass.
    const Answered answered = AnswerWithoutLock(name ? std::string_view(name) : std::string_view(), now);
    if (name && answered != Answered::Unknown) return answered == Answered::True;
    return QueryInTurn(name, now);
}

void ReleaseQueryState() noexcept {
    ReleaseAnswers();
    ReleaseErrorTexts();
    ForgetListReaders();
}
