/*
 * Counts the stop points that one chosen thread passes and ends that thread at the chosen count,
 * using atomics shared between the script's functions and Pass.
 */
#include "scripted_stops.h"

#include <atomic>
#include <cstdint>

#include "query/stop_points.h"
#include "scripted_threads.h"

namespace stop_points {
std::atomic<bool> armed{false};
}  // namespace stop_points

namespace {
std::atomic<std::uint32_t> stopping_thread{0};
std::atomic<unsigned> stop_at{0};
std::atomic<unsigned> passed{0};
std::atomic<bool> stopped{false};
}  // namespace

void stop_points::Pass() noexcept {
    if (scripted::ThreadIdentity().id != stopping_thread.load()) return;
    const unsigned step = passed.fetch_add(1) + 1;
    // Counting starts at 1: with 3 asked for, two calls return and the third ends the thread.
    if (step != stop_at.load()) return;
    // Set first, because the next call never returns.
    stopped = true;
    scripted::EndThisThread();
}

namespace scripted {

void StopThisThreadAtStep(unsigned step) {
    passed = 0;
    stop_at = step;
    stopping_thread = ThreadIdentity().id;
    stop_points::armed = true;
}

unsigned StepsPassed() { return passed.load(); }
bool Stopped() { return stopped.load(); }

void DisarmStops() {
    stop_points::armed = false;
    // Ids start at 1, so 0 matches no thread.
    stopping_thread = 0;
}

void ResetStops() {
    DisarmStops();
    passed = 0;
    stopped = false;
}

}  // namespace scripted
