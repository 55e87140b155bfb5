#pragma once
// Serialises extension queries, and with them the pass and SetErrorText,
// serving them in the order they arrive: a query waits for at most the
// passes of the queries already waiting, never for an unbounded run of later
// ones. The system's own locks make no such promise (a thread waiting for a
// slim reader/writer lock that others take again and again can wait for tens
// of seconds), and a query made from a load notification holds the loader
// lock all the while.
//
// A ticket lock whose numbers are slots of a ring: a query draws the next
// number by writing its thread's id into that number's slot, so that the
// number and whose it is are one atomic step, and serves when the count of
// the turn reaches it. Passing the turn on frees the slot and moves the count
// on, one atomic step each. An uncontended query pays those four steps and
// no system call; only a query that finds others ahead, and still finds them
// after spinning for some microseconds, marks its slot asleep and sleeps on
// the slot's bell, and only a release that finds the next number's slot so
// marked rings that one bell. No lock guards the sleeps (a bell is a kernel
// event, made by the slot's first sleeper and kept until FreeLibrary), so no
// thread can end holding something a waiter needs. Forwarders never take the
// lock. Every part is constant-initialised: at load it only asks for the
// thread-local slot of threads::Current, it adds no DLL dependency, it takes
// nothing from the heap, and none of it can wait for the loader lock.
//
// A thread can end anywhere in a query, killed (TerminateThread) or ending
// itself (ExitThread from a debug callback or a hooked lookup inside a driver
// call), in its turn or while it waits for it, and it never passes its turn
// on. A waiter whose turn has not moved for kStuckMs asks the system whether
// the thread whose number is served still lives; when it has ended, the
// waiter frees that slot (a compare-and-swap: of several waiters one wins)
// and passes the turn on. So an ended thread delays the queries behind it by
// kStuckMs and a few milliseconds more, a run of ended ones by little more,
// and the queries then go on in their order over whatever state the ended
// one left.
// A thread counts as ended only on the system's word: no thread of the
// process has its id, its thread has exited, or the thread that has the id
// now is another one, of another process or born at another time than the
// one the claimant recorded with its number. A live thread, however long
// it takes, is never overtaken. Should a system report a live thread ended
// all the same, that thread finds its number gone and draws again, or, if it
// was in its turn, its release, which frees its slot only while the slot
// holds its claim, leaves the turn alone. Left open: when an ended thread's
// id goes to a new thread before its turn is passed on, and the two births
// cannot be told apart (unknown, or the same clock tick), the new thread
// counts as the one in its turn (its queries run nested, the others wait)
// until it ends too.
//
// Two kinds of query never wait, since their turn could never come:
// - one made on the thread whose turn it is, from inside a driver call of
//   its query (a debug message callback, a hooked lookup): it runs nested,
//   within the outer query's turn;
// - one made while the process exits, when it finds others ahead: exit ends
//   every other thread first, those ahead among them, mid-query or asleep.
//   It runs alone, but over state that a thread may have left halfway.
// Only a query that would otherwise sleep asks whether the process exits; the
// nesting test compares the thread's id and birth with those of the claim
// being served, so a query in its own turn pays no system call for either.

#include <atomic>
#include <cstdint>

#include "platform/process_exit.h"
#include "platform/threads.h"

class QueryLock {
public:
    enum class Turn {
        Own,        // the query has the lock: the pass, the cache, the text are its own
        Nested,     // inside the calling thread's own query, which has them
        Abandoned,  // the process exits and the lock died with another thread
    };

    QueryLock() noexcept {
        const threads::Identity self = threads::Current();
        if (HoldsTheTurn(self)) {
            turn_ = Turn::Nested;
            return;
        }
        const bool drawn = DrawAtOnce(self);
        if (!drawn || now_serving_.load() != ticket_) turn_ = AwaitTurn(self, drawn);
    }
    ~QueryLock() {
        if (turn_ != Turn::Own) return;
        // A turn that another thread passed on, taking this one for ended,
        // is no longer this query's to pass.
        std::uint64_t held = claim_;
        if (SlotOf(ticket_).claim.compare_exchange_strong(held, FreeClaim(ticket_ + kSlots))) PassTurn(ticket_);
    }
    QueryLock(const QueryLock&) = delete;
    QueryLock& operator=(const QueryLock&) = delete;

    Turn turn() const { return turn_; }

    // From the library's load notification, and from its unload by
    // FreeLibrary, when no query can run.
    static void Load() { threads::Load(); }
    static void Unload();

    // How long the turn may stand still before a waiter asks whether the
    // thread whose turn it is lives: a waiter sleeps until its turn comes or
    // that long has passed since the turn last moved.
    static constexpr std::uint32_t kStuckMs = 150;
    // As many numbers as there are slots can be out at once; a thread beyond
    // them looks for a free slot this often.
    static constexpr unsigned kSlotBits = 8;
    static constexpr unsigned kSlots = 1u << kSlotBits;
    static constexpr std::uint32_t kRingFullSleepMs = 1;
    // How many times a waiter looks at the turn, a pause between, before it
    // sleeps: some microseconds.
    static constexpr unsigned kSpins = 1024;

private:
    // A slot's claim: the number's lap of the ring (bits 33 and up), whether
    // its thread sleeps (bit 32) and its thread's id (bits 0-31), 0 while the
    // number is not drawn. A number is free for drawing while its slot holds
    // its lap with no id, and done once the slot holds the next lap. Numbers
    // wrap, and their laps with them; the numbers out at once lie close
    // together, so that their difference tells which comes first.
    static constexpr std::uint64_t kAsleep = std::uint64_t{1} << 32;
    static constexpr std::uint64_t kIdBits = 0xffffffffu;
    static constexpr std::uint64_t FreeClaim(unsigned ticket) { return std::uint64_t{ticket >> kSlotBits} << 33; }
    static constexpr std::uint64_t ClaimOf(unsigned ticket, std::uint32_t id) { return FreeClaim(ticket) | id; }
    static constexpr std::uint64_t LapOf(std::uint64_t claim) { return claim >> 33; }

    struct Slot {
        std::atomic<std::uint64_t> claim;
        // The claimant's birth, valid while `published` holds its claim
        // (without the sleep mark): written once its number is drawn.
        std::atomic<std::uint64_t> published;
        std::atomic<std::uintptr_t> birth;
    };
    static Slot& SlotOf(unsigned ticket) { return slots_[ticket & (kSlots - 1)]; }
    // What a slot's claimant sleeps on while it waits for its turn: apart
    // from the slots, which every query touches.
    static threads::Bell& BellOf(unsigned ticket) { return bells_[ticket & (kSlots - 1)]; }

    static void Publish(Slot& slot, std::uint64_t claim, const threads::Identity& self) {
        slot.birth.store(self.birth, std::memory_order_relaxed);
        slot.published.store(claim, std::memory_order_release);
    }

    // Only this thread writes a claim of its own, so only it can find one in
    // the turn being served.
    static bool HoldsTheTurn(const threads::Identity& self) {
        const unsigned serving = now_serving_.load(std::memory_order_acquire);
        const Slot& slot = SlotOf(serving);
        return (slot.claim.load(std::memory_order_relaxed) & ~kAsleep) == ClaimOf(serving, self.id) &&
               slot.birth.load(std::memory_order_relaxed) == self.birth;
    }

    // The next number, when its slot is free at the first try.
    bool DrawAtOnce(const threads::Identity& self) {
        unsigned ticket = next_ticket_.load();
        Slot& slot = SlotOf(ticket);
        std::uint64_t expected = FreeClaim(ticket);
        const std::uint64_t claim = ClaimOf(ticket, self.id);
        if (!slot.claim.compare_exchange_strong(expected, claim)) return false;
        Publish(slot, claim, self);
        ticket_ = ticket;
        claim_ = claim;
        next_ticket_.compare_exchange_strong(ticket, ticket + 1);
        return true;
    }

    // Moves the turn from `done`, whose slot is free already, to the next
    // number, once whoever calls it, and rings that number's bell if its
    // thread sleeps, unless it is the caller's own. Sequentially consistent
    // with the sleeper's mark: either this sees the mark, or the sleeper sees
    // its turn before it sleeps.
    static void PassTurn(unsigned done, std::uint32_t caller_id = 0) {
        unsigned expected = done;
        if (!now_serving_.compare_exchange_strong(expected, done + 1)) return;
        const std::uint64_t next = SlotOf(done + 1).claim.load();
        const auto next_id = static_cast<std::uint32_t>(next & kIdBits);
        if ((next & ~kIdBits) == (FreeClaim(done + 1) | kAsleep) && next_id != caller_id) BellOf(done + 1).Ring();
    }

    // The turn a waiter waits behind, followed from one sleep to the next.
    struct TurnWatch {
        unsigned watched = 0;
        std::uint64_t since = 0;
        bool started = false;
    };

    Turn AwaitTurn(const threads::Identity& self, bool drawn) noexcept;
    bool Draw(const threads::Identity& self) noexcept;
    enum class Wait { Served, Exiting, HandedOn };
    Wait WaitForTurn(const threads::Identity& self) noexcept;
    bool TurnCameWhileSpinning() const noexcept;
    // Sleeps, on `bell` where there is one, for `milliseconds` at most, and
    // less where the turn will have stood still for kStuckMs sooner.
    static void WatchTurnAndSleep(TurnWatch& watch, const threads::Identity& self, threads::Bell* bell,
                                  std::uint32_t milliseconds);
    static bool PassEndedTurn(unsigned serving, const threads::Identity& self);
    static bool ClaimantEnded(const Slot& slot, std::uint64_t claim, const threads::Identity& self);

    static Slot slots_[kSlots];
    static threads::Bell bells_[kSlots];
    static std::atomic<unsigned> next_ticket_;
    static std::atomic<unsigned> now_serving_;

    unsigned ticket_ = 0;
    std::uint64_t claim_ = 0;  // this query's claim as its slot holds it
    Turn turn_ = Turn::Own;
};
