#pragma once
// The scripted side of the library's stop points (src/query/stop_points.h):
// a test names a thread and a step, and that thread stops there for good, as
// a thread killed there would, parked as EndThisThread parks it.

namespace scripted {

// The calling thread stops at the `step`-th stop point it passes from now
// on (1: the next one); no other thread stops. 0 stops none, and only counts.
void StopThisThreadAtStep(unsigned step);
// The stop points the thread named last has passed since it was named, and
// whether it stopped.
unsigned StepsPassed();
bool Stopped();
// No thread stops any more.
void DisarmStops();
// As well, and no step passed, no thread stopped: before the next thread is
// named.
void ResetStops();

}  // namespace scripted
