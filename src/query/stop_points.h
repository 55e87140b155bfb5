#pragma once
// Where a thread may stop in the middle of a store, as a kill would stop it:
// after each step of a store of the answers or of the remembered contexts.
// Only the host build has them (BRISEL_STOP_POINTS): its scripted driver
// stops the thread a test names at the step it names, so that the test can
// look at what every step leaves. Elsewhere they are nothing.

#ifdef BRISEL_STOP_POINTS
#  include <atomic>

namespace stop_points {
// Whether a test waits for a thread at some step; defined by the scripted driver.
extern std::atomic<bool> armed;
void Pass() noexcept;
}  // namespace stop_points

#  define BRISEL_STOP_POINT() \
      (stop_points::armed.load(std::memory_order_relaxed) ? stop_points::Pass() : void())
#else
#  define BRISEL_STOP_POINT() ((void)0)
#endif
