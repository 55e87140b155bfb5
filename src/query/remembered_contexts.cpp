#include "query/remembered_contexts.h"

#include "platform/processor.h"
#include "platform/threads.h"
#include "query/stop_points.h"

RememberedContexts Contexts;

// A reader inside, counted in the stripe of its thread. Windows gives thread
// ids in steps of four, the host's scripted layer in steps of one: either
// way threads made one after another land in stripes of their own.
class RememberedContexts::Reading {
public:
    explicit Reading(ReaderCount* counts) noexcept {
        const std::uint32_t id = threads::Current().id;
        count_ = &counts[(id + (id >> 2)) % ReaderStripes].readers;
        // Before any load of what it reads, for FreeRetiredIfUnread.
        count_->fetch_add(1, std::memory_order_seq_cst);
    }
    ~Reading() { count_->fetch_sub(1, std::memory_order_release); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    std::atomic<unsigned>* count_;
};

namespace {

// Odd from here on; a version that a writer stopped for good left odd stays
// so. Returns the odd version.
unsigned BeginRewrite(RememberedContext& context) {
    const unsigned version = context.version.load(std::memory_order_relaxed);
    if (!(version & 1)) context.version.store(version + 1, std::memory_order_seq_cst);
    // What follows is not seen before the odd version.
    std::atomic_thread_fence(std::memory_order_release);
    BRISEL_STOP_POINT();
    return version | 1;
}

void EndRewrite(RememberedContext& context, unsigned odd) {
    context.version.store(odd + 1, std::memory_order_release);
    BRISEL_STOP_POINT();
}

template <class T, class V>
void Put(std::atomic<T>& word, V value) {
    word.store(value, std::memory_order_relaxed);
    BRISEL_STOP_POINT();
}

}  // namespace

void RememberedContexts::Touch(RememberedContext& context) noexcept {
    context.last_use.store(ProcessorTicks(), std::memory_order_relaxed);
}

RememberedContexts::Read RememberedContexts::ReadAnswer(const ContextFingerprint& now, std::string_view name) noexcept {
    const Reading reading(reader_counts_);
    RememberedContext* context = nullptr;
    unsigned version = 0;
    if (now.context) {
        // The handle first: the texts are compared only where it matches,
        // and only once the version is taken.
        for (unsigned i = 0; i < Capacity; ++i) {
            if (handles_[i].load(std::memory_order_relaxed) != now.context) continue;
            RememberedContext& candidate = contexts_[i];
            if (!candidate.in_use.load(std::memory_order_relaxed) || !candidate.fingerprint.HasHandle(now.context)) continue;
            version = candidate.version.load(std::memory_order_seq_cst);
            if (!(version & 1) && candidate.fingerprint.Is(now)) {
                context = &candidate;
                break;
            }
        }
        if (!context || !context->passed.load(std::memory_order_relaxed)) return Read::Locked;
    } else {
        std::uint64_t newest = 0;
        for (RememberedContext& candidate : contexts_) {
            if (!candidate.in_use.load(std::memory_order_relaxed)) continue;
            const std::uint64_t used = candidate.last_use.load(std::memory_order_relaxed);
            if (!context || used > newest) {
                context = &candidate;
                newest = used;
            }
        }
        if (!context) return Read::None;
        version = context->version.load(std::memory_order_seq_cst);
        if ((version & 1) || !context->in_use.load(std::memory_order_relaxed)) return Read::Locked;
    }
    const AnswerCache::Stored stored = context->answers.Find(name);
    // Everything read above is read before the version is taken again.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (context->version.load(std::memory_order_relaxed) != version) return Read::Locked;
    if (stored == AnswerCache::Stored::None) return Read::None;
    if (now.context) Touch(*context);
    return stored == AnswerCache::Stored::True ? Read::True : Read::False;
}

RememberedContext* RememberedContexts::Find(const ContextFingerprint& now) noexcept {
    if (!now.context) return nullptr;
    for (RememberedContext& context : contexts_) {
        if (context.in_use.load(std::memory_order_relaxed) && context.fingerprint.Is(now)) {
            // In use is Admit's last step but one: the context is whole,
            // though the thread that admitted it stopped before saying so.
            const unsigned version = context.version.load(std::memory_order_relaxed);
            if (version & 1) EndRewrite(context, version);
            Touch(context);
            return &context;
        }
    }
    return nullptr;
}

RememberedContext* RememberedContexts::MostRecent() noexcept {
    RememberedContext* newest = nullptr;
    for (RememberedContext& context : contexts_) {
        if (!context.in_use.load(std::memory_order_relaxed)) continue;
        if (!newest || context.last_use.load(std::memory_order_relaxed) > newest->last_use.load(std::memory_order_relaxed)) {
            newest = &context;
        }
    }
    return newest;
}

// Out of use first, so that a thread stopped halfway leaves a context that
// nothing finds; then without a pass and without answers.
RememberedContext* RememberedContexts::Admit(const ContextFingerprint& now) noexcept {
    unsigned oldest = 0;
    for (unsigned i = 0; i < Capacity; ++i) {
        if (!contexts_[i].in_use.load(std::memory_order_relaxed)) {
            oldest = i;
            break;
        }
        if (contexts_[i].last_use.load(std::memory_order_relaxed) <
            contexts_[oldest].last_use.load(std::memory_order_relaxed)) {
            oldest = i;
        }
    }
    RememberedContext& context = contexts_[oldest];
    const unsigned odd = BeginRewrite(context);
    Put(context.in_use, false);
    Put(context.passed, false);
    context.looked_up_everything = false;
    context.answers.Retire();
    const bool kept = context.fingerprint.Remember(now);
    BRISEL_STOP_POINT();
    if (kept) {
        Touch(context);
        handles_[oldest].store(now.context, std::memory_order_relaxed);
        Put(context.in_use, true);
    }
    EndRewrite(context, odd);
    FreeRetiredIfUnread();
    return kept ? &context : nullptr;
}

// Every reader whose count this misses comes after the versions went odd, and
// finds no retired answer.
void RememberedContexts::FreeRetiredIfUnread() noexcept {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (const ReaderCount& count : reader_counts_) {
        if (count.readers.load(std::memory_order_seq_cst) != 0) return;
    }
    for (RememberedContext& context : contexts_) context.answers.FreeRetired();
}

void RememberedContexts::Clear() noexcept {
    for (std::atomic<HGLRC>& handle : handles_) handle.store(nullptr, std::memory_order_relaxed);
    for (RememberedContext& context : contexts_) {
        const unsigned odd = BeginRewrite(context);
        Put(context.in_use, false);
        Put(context.passed, false);
        context.looked_up_everything = false;
        context.answers.Clear();
        context.fingerprint.Forget();
        context.last_use.store(0, std::memory_order_relaxed);
        EndRewrite(context, odd);
    }
}
