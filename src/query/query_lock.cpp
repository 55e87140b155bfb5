#include "query/query_lock.h"

QueryLock::Slot QueryLock::slots_[QueryLock::kSlots];
threads::Bell QueryLock::bells_[QueryLock::kSlots];
std::atomic<unsigned> QueryLock::next_ticket_;
std::atomic<unsigned> QueryLock::now_serving_;

void QueryLock::Unload() {
    for (threads::Bell& bell : bells_) bell.Close();
    threads::Unload();
}

QueryLock::Turn QueryLock::AwaitTurn(const threads::Identity& self, bool drawn) noexcept {
    for (;;) {
        if (!drawn && !Draw(self)) return Turn::Abandoned;
        drawn = false;
        switch (WaitForTurn(self)) {
        case Wait::Served: return Turn::Own;
        case Wait::Exiting: return Turn::Abandoned;
        case Wait::HandedOn: break;  // taken for ended: a number at the back
        }
    }
}

// False only when every slot is out and the process exits.
bool QueryLock::Draw(const threads::Identity& self) noexcept {
    TurnWatch watch;
    for (;;) {
        unsigned ticket = next_ticket_.load();
        Slot& slot = SlotOf(ticket);
        std::uint64_t held = slot.claim.load();
        if (held == FreeClaim(ticket)) {
            const std::uint64_t claim = ClaimOf(ticket, self.id);
            if (!slot.claim.compare_exchange_strong(held, claim)) continue;
            Publish(slot, claim, self);
            ticket_ = ticket;
            claim_ = claim;
            next_ticket_.compare_exchange_strong(ticket, ticket + 1);
            return true;
        }
        // Drawn by a thread that has not moved the count on (yet, or ever).
        if (LapOf(held) == LapOf(FreeClaim(ticket))) {
            next_ticket_.compare_exchange_strong(ticket, ticket + 1);
            continue;
        }
        if (next_ticket_.load() != ticket) continue;
        // The slot still holds the number one ring before: all are out.
        if (ProcessExiting()) return false;
        WatchTurnAndSleep(watch, self, nullptr, kRingFullSleepMs);
    }
}

namespace {

inline void PauseInSpin() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

// Whether the turn came while spinning: a cached query takes a fraction of a
// microsecond, and waking a thread that sleeps costs several (tens under
// Wine), so two threads querying at once would each pay a wake per query.
// The spin is short enough that a query waiting behind a pass, which takes
// hundreds of microseconds, soon sleeps.
bool QueryLock::TurnCameWhileSpinning() const noexcept {
    for (unsigned spin = 0; spin < kSpins; ++spin) {
        if (static_cast<std::int32_t>(now_serving_.load(std::memory_order_relaxed) - ticket_) >= 0) return true;
        PauseInSpin();
    }
    return false;
}

QueryLock::Wait QueryLock::WaitForTurn(const threads::Identity& self) noexcept {
    if (ProcessExiting()) return Wait::Exiting;
    Slot& mine = SlotOf(ticket_);
    if (TurnCameWhileSpinning()) {
        const unsigned serving = now_serving_.load();
        if (serving == ticket_ && mine.claim.load() == claim_) return Wait::Served;
        if (serving != ticket_) return Wait::HandedOn;
    }
    // Marked asleep before the turn is looked at, for PassTurn, and the bell
    // made before the mark, for PassTurn to ring.
    threads::Bell& bell = BellOf(ticket_);
    bell.Prepare();
    std::uint64_t held = claim_;
    if (!mine.claim.compare_exchange_strong(held, claim_ | kAsleep)) return Wait::HandedOn;
    claim_ |= kAsleep;
    TurnWatch watch;
    for (;;) {
        const unsigned serving = now_serving_.load();
        if (serving == ticket_) return mine.claim.load() == claim_ ? Wait::Served : Wait::HandedOn;
        if (static_cast<std::int32_t>(serving - ticket_) > 0) return Wait::HandedOn;
        WatchTurnAndSleep(watch, self, &bell, kStuckMs);
    }
}

void QueryLock::WatchTurnAndSleep(TurnWatch& watch, const threads::Identity& self, threads::Bell* bell,
                                  std::uint32_t milliseconds) {
    const unsigned serving = now_serving_.load();
    const std::uint64_t now = threads::Milliseconds();
    if (!watch.started || serving != watch.watched) {
        watch = {serving, now, true};
    } else if (now - watch.since >= kStuckMs) {
        watch.since = now;
        if (PassEndedTurn(serving, self)) {
            // The next number's thread may have ended too: it is asked about
            // at once, not after another wait.
            watch = {serving + 1, now - kStuckMs, true};
            return;
        }
    }
    // Awake again as soon as the turn has stood still for kStuckMs.
    const std::uint64_t until_stuck = watch.since + kStuckMs - now;
    if (until_stuck < milliseconds) milliseconds = static_cast<std::uint32_t>(until_stuck);
    if (bell) {
        bell->Sleep(milliseconds);
    } else {
        threads::SleepFor(milliseconds);
    }
}

// Whether the turn `serving` was passed on, because its thread has ended.
bool QueryLock::PassEndedTurn(unsigned serving, const threads::Identity& self) {
    Slot& slot = SlotOf(serving);
    std::uint64_t held = slot.claim.load();
    if (LapOf(held) != LapOf(FreeClaim(serving))) {
        // Freed, and the turn not moved on: whoever freed it ended between
        // the two steps, or is about to take the second.
        PassTurn(serving, self.id);
        return true;
    }
    // Not drawn: no one waits behind it.
    if ((held & kIdBits) == 0) return false;
    if (!ClaimantEnded(slot, held, self)) return false;
    // Fails when the claimant's own release, or another waiter, came first.
    if (!slot.claim.compare_exchange_strong(held, FreeClaim(serving + kSlots))) return false;
    PassTurn(serving, self.id);
    return true;
}

bool QueryLock::ClaimantEnded(const Slot& slot, std::uint64_t claim, const threads::Identity& self) {
    const auto id = static_cast<std::uint32_t>(claim & kIdBits);
    // Ids are unique among live threads, and this thread's own number is
    // another one: the claim is an ended thread's whose id it now has.
    if (id == self.id) return true;
    const std::uintptr_t birth = slot.published.load(std::memory_order_acquire) == (claim & ~kAsleep)
                                     ? slot.birth.load(std::memory_order_relaxed)
                                     : 0;
    const threads::Presence presence = threads::PresenceOf(id);
    if (presence.gone) return true;
    // The id has gone to a new thread; with no birth recorded or reported,
    // the thread that has it is taken for the claimant.
    return birth && presence.birth && presence.birth != birth;
}
