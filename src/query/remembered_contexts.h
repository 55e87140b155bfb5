#pragma once
// The complete library's memory of the contexts its queries ran under: a
// fixed set in static storage, the least recently used one giving way to a
// new one. Each context has its own answers, so a name asked under one
// context is answered from that context's lists, and the set never grows:
// a context that gives way takes its answers with it. Constant-initialised.
//
// Written under the query lock; read with none by ReadAnswer, the cached
// query's path, which writes nothing but its context's time of use.
// - Each context has a version number, odd while Admit rewrites it in
//   place. A reader takes it before it compares the fingerprint and reads
//   the answers, and again after: a change means it read a rewrite, and it
//   asks under the lock instead. A writer stopped for good leaves it odd;
//   a later query under the lock that finds the context whole makes it even.
// - A reader is counted while it reads, in one of a few counters, each in a
//   cache line of its own, picked by its thread's id. A context's answers
//   that give way are retired (answer_cache.h), and freed only once every
//   counter reads zero after the retirement, at that Admit or a later one;
//   Clear frees them at unload. A reader stopped for good inside keeps its
//   counter up: retired answers then stay until unload, leaked, never freed
//   under a reader.
// - The time of use is the processor's tick count, written into a cache
//   line of the context's own, so that threads querying under contexts of
//   their own share no written line.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "query/answer_cache.h"
#include "query/context_fingerprint.h"

struct alignas(64) RememberedContext {
    std::atomic<unsigned> version{0};
    std::atomic<bool> in_use{false};
    // Written as the last step of its pass: a pass cut short (its thread
    // killed) leaves it false, and the next query under the context passes
    // again.
    std::atomic<bool> passed{false};
    // Whether glLookUpEveryFunction has run under it.
    bool looked_up_everything = false;
    RememberedFingerprint fingerprint;
    AnswerCache answers;
    alignas(64) std::atomic<std::uint64_t> last_use{0};
};

class RememberedContexts {
public:
    static constexpr unsigned Capacity = 16;

    constexpr RememberedContexts() = default;

    // What ReadAnswer tells: the stored answer, none (the query must then
    // compute it, or, without a context, answer false), or that only a query
    // under the lock can tell (a context not remembered, not passed, or being
    // rewritten).
    enum class Read { Locked, None, False, True };
    // The answer stored for `name` under the context `now` describes, or,
    // without a current context, under the context queried last. No lock.
    Read ReadAnswer(const ContextFingerprint& now, std::string_view name) noexcept;

    // The rest under the query lock.
    //
    // The context `now` describes, or null when it is not remembered.
    RememberedContext* Find(const ContextFingerprint& now) noexcept;
    // The context a query found or admitted last, or null before any.
    RememberedContext* MostRecent() noexcept;
    // Remembers `now` in place of the least recently used context, whose
    // answers go: not yet passed, no answers. Null when `now` cannot be told
    // from other contexts (a text too long to keep).
    RememberedContext* Admit(const ContextFingerprint& now) noexcept;
    // Frees every context's answers: empty, as at load. Only when no call
    // can reach the library any more.
    void Clear() noexcept;

private:
    static constexpr unsigned ReaderStripes = 32;
    struct alignas(64) ReaderCount {
        std::atomic<unsigned> readers{0};
    };
    class Reading;

    static void Touch(RememberedContext& context) noexcept;
    // Frees the answers retired so far, when no reader is inside.
    void FreeRetiredIfUnread() noexcept;

    // Each context's handle, side by side, so that a reader finds the one it
    // looks for in a line or two rather than one line a context. Only a hint:
    // what it names is checked in the context itself.
    alignas(64) std::atomic<HGLRC> handles_[Capacity] = {};
    RememberedContext contexts_[Capacity];
    ReaderCount reader_counts_[ReaderStripes];
};

extern RememberedContexts Contexts;
