// What the forwarding path adds to a call, in instructions, for callgrind to
// count (scripts/bench.sh runs it so):
//
//   valgrind --tool=callgrind --toggle-collect='CallsThrough*' forwarder_instructions
//   callgrind_annotate --inclusive=yes callgrind.out.<pid>
//
// The three loops below are one and the same code, called with three
// pointers: the driver's own function, a forwarder whose slot holds it, and a
// forwarder whose slot is empty. The difference of their inclusive counts,
// divided by the calls, is what a forwarder adds to each call. Run natively it
// only checks that the three answer as they should.
#include <cstdio>

#include "brisel_library.h"
#include "scripted_driver.h"

namespace {

using IsBufferFn = GLboolean (*)(GLuint);
constexpr unsigned Calls = 100000;

GLboolean DriverIsBuffer(GLuint id) { return id & 1; }

}  // namespace

extern "C" [[gnu::noinline]] unsigned CallsThroughTheDriverPointer(IsBufferFn is_buffer, unsigned calls) {
    unsigned sum = 0;
    for (unsigned i = 0; i < calls; ++i) sum += is_buffer(i);
    return sum;
}

extern "C" [[gnu::noinline]] unsigned CallsThroughTheForwarder(IsBufferFn is_buffer, unsigned calls) {
    unsigned sum = 0;
    for (unsigned i = 0; i < calls; ++i) sum += is_buffer(i);
    return sum;
}

extern "C" [[gnu::noinline]] unsigned CallsThroughAnEmptyForwarder(IsBufferFn is_buffer, unsigned calls) {
    unsigned sum = 0;
    for (unsigned i = 0; i < calls; ++i) sum += is_buffer(i);
    return sum;
}

int main() {
    scripted::Reset();
    scripted::ResolveEverything({"glIsBufferARB"});
    scripted::Resolve("glIsBuffer", reinterpret_cast<DriverProc>(&DriverIsBuffer));
    BriselLibrary brisel;
    brisel.Get<bool (*)(const char*)>("glExtensionSupported")("");

    const unsigned direct = CallsThroughTheDriverPointer(&DriverIsBuffer, Calls);
    const unsigned forwarded = CallsThroughTheForwarder(brisel.Get<IsBufferFn>("glIsBuffer"), Calls);
    const unsigned empty = CallsThroughAnEmptyForwarder(brisel.Get<IsBufferFn>("glIsBufferARB"), Calls);
    if (direct != Calls / 2 || forwarded != direct || empty != 0) {
        std::fprintf(stderr, "forwarder_instructions: wrong answers (%u, %u, %u)\n", direct, forwarded, empty);
        return 1;
    }
    std::printf("calls: %u through each pointer\n", Calls);
    return 0;
}
