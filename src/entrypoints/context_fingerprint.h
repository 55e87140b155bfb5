#pragma once
// What tells the calling thread's current context from another: its handle,
// its device context, and its GL_VERSION and GL_RENDERER texts. A context made
// after another was deleted can get the same handle; its version or renderer
// then tells them apart. The remembered form is a fixed-size copy, so it
// lives in static storage and costs no allocation.

#include <cstddef>

#include "driver/driver.h"

// The current context as the driver describes it now; the texts are the
// driver's own, valid while the context is current.
struct ContextFingerprint {
    HGLRC context = nullptr;
    HDC dc = nullptr;
    const char* version = nullptr;
    const char* renderer = nullptr;

    // Without a current context only the (null) handle is read.
    static ContextFingerprint OfCurrentContext() {
        ContextFingerprint now;
        now.context = DriverCurrentContext();
        if (!now.context) return now;
        now.dc = DriverCurrentDC();
        now.version = DriverString(GL_VERSION);
        now.renderer = DriverString(GL_RENDERER);
        return now;
    }
};

// A copy of a driver text, whole or not at all. A text too long for the room
// (or none at all) is not kept and then matches nothing: two contexts whose
// texts differ only past the room must never look the same.
class KeptText {
public:
    static constexpr std::size_t Room = 256;  // characters, the terminator included

    bool Matches(const char* text) const {
        if (!kept_ || !text) return false;
        // The kept text ends within the room, so the walk stops at the first
        // difference or at the common end, never past either string.
        for (std::size_t i = 0;; ++i) {
            if (text_[i] != text[i]) return false;
            if (text[i] == '\0') return true;
        }
    }

    void Keep(const char* text) {
        kept_ = false;
        if (!text) return;
        for (std::size_t i = 0; i < Room; ++i) {
            text_[i] = text[i];
            if (text[i] == '\0') {
                kept_ = true;
                return;
            }
        }
    }

private:
    char text_[Room] = {};
    bool kept_ = false;
};

// The fingerprint of the context a pass ran under. Constant-initialised.
class RememberedFingerprint {
public:
    // Never true without a current context, nor after Forget.
    bool Is(const ContextFingerprint& now) const {
        return now.context && now.context == context_ && now.dc == dc_ && version_.Matches(now.version) &&
               renderer_.Matches(now.renderer);
    }

    void Remember(const ContextFingerprint& now) {
        context_ = now.context;
        dc_ = now.dc;
        version_.Keep(now.version);
        renderer_.Keep(now.renderer);
    }

    void Forget() { context_ = nullptr; }

private:
    HGLRC context_ = nullptr;
    HDC dc_ = nullptr;
    KeptText version_;
    KeptText renderer_;
};
