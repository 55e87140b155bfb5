#pragma once
// What tells the calling thread's current context from another: its handle,
// its device context, and its GL_VERSION and GL_RENDERER texts. A context made
// after another was deleted can get the same handle; its version or renderer
// then tells them apart. The remembered form is a fixed-size copy, so it
// lives in static storage and costs no allocation.

#include <cstddef>

#include "platform/driver.h"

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

// A copy of a driver text, whole or not at all; no text at all is kept as
// such and matches only no text. A text too long for the room is not kept
// and then matches nothing: two contexts whose texts differ only past the
// room must never look the same.
class KeptText {
public:
    static constexpr std::size_t Room = 256;  // characters, the terminator included

    bool Matches(const char* text) const {
        if (state_ != State::Kept) return state_ == State::None && !text;
        if (!text) return false;
        // The kept text ends within the room, so the walk stops at the first
        // difference or at the common end, never past either string.
        for (std::size_t i = 0;; ++i) {
            if (text_[i] != text[i]) return false;
            if (text[i] == '\0') return true;
        }
    }

    // Whether Keep kept it: false for a text too long for the room.
    bool Kept() const { return state_ != State::TooLong; }

    void Keep(const char* text) {
        state_ = State::TooLong;
        if (!text) {
            state_ = State::None;
            return;
        }
        for (std::size_t i = 0; i < Room; ++i) {
            text_[i] = text[i];
            if (text[i] == '\0') {
                state_ = State::Kept;
                return;
            }
        }
    }

private:
    enum class State : unsigned char { TooLong, None, Kept };

    char text_[Room] = {};
    State state_ = State::TooLong;
};

// The fingerprint of a context, kept. Constant-initialised.
class RememberedFingerprint {
public:
    // Never true without a current context, nor after Forget.
    bool Is(const ContextFingerprint& now) const {
        return now.context && now.context == context_ && now.dc == dc_ && version_.Matches(now.version) &&
               renderer_.Matches(now.renderer);
    }

    // False, and nothing kept that could match, when a text is too long.
    bool Remember(const ContextFingerprint& now) {
        context_ = nullptr;
        dc_ = now.dc;
        version_.Keep(now.version);
        renderer_.Keep(now.renderer);
        if (!version_.Kept() || !renderer_.Kept()) return false;
        context_ = now.context;
        return true;
    }

    void Forget() { context_ = nullptr; }

private:
    HGLRC context_ = nullptr;
    HDC dc_ = nullptr;
    KeptText version_;
    KeptText renderer_;
};
