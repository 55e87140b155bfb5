// The error text's first write, read from another thread: Brisel.dll loaded
// afresh again and again, each time a thread reads glGetErrorX's text without
// pause while the main thread makes the first query. Every text read is the
// empty one or a whole failure message. This program does not link the
// import library, so every load starts from the library's initial state.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "entry_points.h"
#include "gl_window.h"
#include "loaded_dll.h"

namespace {

using QueryFn = bool(__cdecl*)(const char*);
using TextFn = const char*(__cdecl*)();

int Loads() {
    const char* wanted = std::getenv("BRISEL_TEXT_LOADS");
    return wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : 2000;
}

struct Reading {
    std::atomic<TextFn> text{nullptr};  // null: nothing to read, stay out of the library
    std::atomic<bool> reading{false};   // the reader is inside a read of `text`
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, torn{0};
    std::set<std::string> whole;
    std::string first_torn;
};

// As fast as it can: a text is only looked up among the whole ones when it
// differs from the last one read.
DWORD WINAPI ReadWithoutPause(void* argument) {
    Reading& r = *static_cast<Reading*>(argument);
    char copy[1024];
    std::string last;
    long reads = 0;
    while (!r.stop.load(std::memory_order_relaxed)) {
        r.reading.store(true);
        const TextFn text_of = r.text.load();
        if (!text_of) {
            r.reading.store(false);
            continue;
        }
        const char* text = text_of();
        std::size_t length = 0;
        while (length < sizeof copy - 1 && text[length]) {
            copy[length] = text[length];
            ++length;
        }
        r.reading.store(false);
        ++reads;
        if (length == last.size() && std::memcmp(copy, last.data(), length) == 0) continue;
        last.assign(copy, length);
        if (!r.whole.count(last) && r.torn.fetch_add(1) == 0) r.first_torn = last;
    }
    r.reads.store(reads);
    return 0;
}

}  // namespace

TEST(ErrorTextLoads, TheFirstTextIsNeverReadHalfWritten) {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    Reading reading;
    reading.whole.insert("");
    for (const entry_points::Forwarder& forwarder : entry_points::Forwarders) {
        reading.whole.insert(std::string("Failed to install extension <") + forwarder.name + ">\n");
    }
    const HANDLE reader = CreateThread(nullptr, 0, &ReadWithoutPause, &reading, 0, nullptr);
    ASSERT_NE(reader, nullptr);

    const int loads = Loads();
    int answered = 0;
    for (int load = 0; load < loads; ++load) {
        LoadedDll brisel("Brisel.dll");
        ASSERT_TRUE(brisel.ok()) << "load " << load << ": GetLastError " << GetLastError();
        const auto query = brisel.Get<QueryFn>("glExtensionSupported");
        reading.text.store(brisel.Get<TextFn>("glGetErrorX"));
        answered += query("GL_ARB_multitexture");
        // The reader must be out of the library before it goes.
        reading.text.store(nullptr);
        while (reading.reading.load()) {
        }
    }
    reading.stop.store(true);
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);

    EXPECT_EQ(answered, loads);
    EXPECT_GT(reading.reads.load(), loads);
    EXPECT_EQ(reading.torn.load(), 0) << "of " << reading.reads.load() << " reads in " << loads
                                      << " loads, e.g. \"" << reading.first_torn << "\"";
}
