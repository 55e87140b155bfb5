#include "query/remembered_contexts.h"

RememberedContexts Contexts;

namespace {

// Out of use first, so that a thread killed halfway leaves a context that
// nothing finds; then without a pass and without answers.
void Empty(RememberedContext& context) noexcept {
    context.in_use = false;
    context.passed = false;
    context.looked_up_everything = false;
    context.answers.Clear();
}

}  // namespace

RememberedContext* RememberedContexts::Find(const ContextFingerprint& now) noexcept {
    if (!now.context) return nullptr;
    // Queries come in runs under one context: it is asked first, and a hit
    // there writes nothing.
    RememberedContext& recent = contexts_[most_recent_];
    if (recent.in_use && recent.fingerprint.Is(now)) return &recent;
    for (unsigned i = 0; i < Capacity; ++i) {
        RememberedContext& context = contexts_[i];
        if (context.in_use && context.fingerprint.Is(now)) {
            context.last_use = ++clock_;
            most_recent_ = i;
            return &context;
        }
    }
    return nullptr;
}

RememberedContext* RememberedContexts::Admit(const ContextFingerprint& now) noexcept {
    unsigned oldest = 0;
    for (unsigned i = 0; i < Capacity; ++i) {
        if (!contexts_[i].in_use) {
            oldest = i;
            break;
        }
        if (contexts_[i].last_use < contexts_[oldest].last_use) oldest = i;
    }
    RememberedContext& context = contexts_[oldest];
    Empty(context);
    if (!context.fingerprint.Remember(now)) return nullptr;
    context.last_use = ++clock_;
    context.in_use = true;
    most_recent_ = oldest;
    return &context;
}

void RememberedContexts::Clear() noexcept {
    for (RememberedContext& context : contexts_) {
        Empty(context);
        context.fingerprint.Forget();
        context.last_use = 0;
    }
    most_recent_ = 0;
    clock_ = 0;
}
