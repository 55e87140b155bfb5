#pragma once
// What tells the calling thread's current context from another: its handle,
// its device context, and its GL_VERSION and GL_RENDERER texts. A context made
// after another was deleted can get the same handle; its version or renderer
// then tells them apart. The remembered form is a fixed-size copy, so it
// lives in static storage and costs no allocation. It is rewritten in place
// while readers without the lock may compare it: every part of it is an
// atomic word, and the remembered context's version number tells a reader
// whether what it compared was whole (remembered_contexts.h).

#include <atomic>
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
        const State state = state_.load(std::memory_order_relaxed);
        if (state != State::Kept) return state == State::None && !text;
        if (!text) return false;
        // The walk stops at the first difference or at the common end, never
        // past either string; within the room even while Keep rewrites it.
        for (std::size_t i = 0; i < Room; ++i) {
            if (text_[i].load(std::memory_order_relaxed) != text[i]) return false;
            if (text[i] == '\0') return true;
        }
        return false;
    }

    // Whether Keep kept it: false for a text too long for the room.
    bool Kept() const { return state_.load(std::memory_order_relaxed) != State::TooLong; }

    void Keep(const char* text) {
        state_.store(State::TooLong, std::memory_order_relaxed);
        if (!text) {
            state_.store(State::None, std::memory_order_relaxed);
            return;
        }
        for (std::size_t i = 0; i < Room; ++i) {
            text_[i].store(text[i], std::memory_order_relaxed);
            if (text[i] == '\0') {
                state_.store(State::Kept, std::memory_order_relaxed);
                return;
            }
        }
    }

private:
    enum class State : unsigned char { TooLong, None, Kept };

    std::atomic<char> text_[Room] = {};
    std::atomic<State> state_{State::TooLong};
};

// The fingerprint of a context, kept. Constant-initialised.
class RememberedFingerprint {
public:
    // Never true without a current context, nor after Forget.
    bool Is(const ContextFingerprint& now) const {
        return now.context && now.context == context_.load(std::memory_order_relaxed) &&
               now.dc == dc_.load(std::memory_order_relaxed) && version_.Matches(now.version) &&
               renderer_.Matches(now.renderer);
    }

    // Whether it was taken from a context with this handle: the first check,
    // before the texts.
    bool HasHandle(HGLRC context) const { return context && context == context_.load(std::memory_order_relaxed); }

    // False, and nothing kept that could match, when a text is too long.
    bool Remember(const ContextFingerprint& now) {
        context_.store(nullptr, std::memory_order_relaxed);
        dc_.store(now.dc, std::memory_order_relaxed);
        version_.Keep(now.version);
        renderer_.Keep(now.renderer);
        if (!version_.Kept() || !renderer_.Kept()) return false;
        context_.store(now.context, std::memory_order_relaxed);
        return true;
    }

    void Forget() { context_.store(nullptr, std::memory_order_relaxed); }

private:
    std::atomic<HGLRC> context_{nullptr};
    std::atomic<HDC> dc_{nullptr};
    KeptText version_;
    KeptText renderer_;
};
