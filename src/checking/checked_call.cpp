// The checking mode's core: each thread's record, the errors read around a
// call, and the line each one gets. No C or C++ runtime function: only
// kernel32 and the driver.
#include "checking/checked_call.h"

#include <atomic>

#include "checking/checking.h"
#include "checking/report_text.h"
#include "checking/checking_state.h"

namespace {

// What the checking mode asks beyond what the query does (driver_token).
namespace token {
constexpr GLint DebugContextBit = 0x2;  // in ContextFlags
constexpr GLenum DebugOutput = 0x92E0;
constexpr GLenum DebugTypeError = 0x824C;
constexpr GLenum DebugOutputSynchronous = 0x8242;
constexpr GLenum DebugCallbackFunction = 0x8244;
constexpr GLenum DebugCallbackUserParam = 0x8245;
}  // namespace token

// TLS_OUT_OF_INDEXES means that the core is off. OnDebugMessage and ForgetThreadCheck test for it;
// CurrentThreadCheck does not, so it may run only between a successful EnableCheckingCore and
// ReleaseCheckingCore.
DWORD ThreadSlot = TLS_OUT_OF_INDEXES;
// Copied in once by EnableCheckingCore. get_error and current_context are called untested and must
// be set; the other entries may be null, which switches off the part that needs them.
CheckingDriver Driver;
std::atomic<CheckReportCallback> ReportCallback{nullptr};
std::atomic<void*> ReportUser{nullptr};
std::atomic<bool> BreakOnError{false};
// When false, DescribeContext never calls Watch, and every context is checked by asking glGetError
// around each call.
bool WatchAllowed = true;

// The contexts whose debug output the mode watches, each claimed once by its
// handle; a context whose callback is no longer the mode's (a new context
// under an old handle) is set up again when a thread meets it.
struct WatchRecord {
    // Must stay the first member: NoteDisable casts a WatchedContext pointer back to the
    // WatchRecord around it.
    WatchedContext watched;
    // Also set when the probe in Watch brings no message. Watch then refuses the context, and its
    // errors are read with glGetError instead.
    bool quiet;  // the program turned the debug output off
};
SRWLOCK WatchLock = SRWLOCK_INIT;
// A place is never given back, and the driver holds the address of its `watched` as the callback's
// user pointer, so records must not move. With all 64 taken, a further context gets a null watch
// and is checked through glGetError.
WatchRecord Watched[64];

// Runs inside the driver, during the GL call that caused the message. An error is noted in the
// calling thread's record, where EndCheckedCall or the next BeginCheckedCall finds it; then every
// message, error or not, goes on to the program's own callback. Messages of the mode's own probe
// are the exception: they are counted and stop here.
void APIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                             const char* message, const void* user) {
    if (type == token::DebugTypeError && ThreadSlot != TLS_OUT_OF_INDEXES) {
        auto* thread = static_cast<ThreadCheck*>(TlsGetValue(ThreadSlot));
        if (thread && thread->probing) {
            ++thread->probe_messages;
            return;
        }
        if (thread) {
            std::size_t size = 0;
            // A negative length means that the text ends at its NUL. In both cases the copy stops
            // one short of the buffer, so that the terminator fits.
            const std::size_t limit = length >= 0 ? static_cast<std::size_t>(length) : sizeof thread->message;
            while (message && size < limit && size + 1 < sizeof thread->message && message[size]) {
                thread->message[size] = message[size];
                ++size;
            }
            while (size && (thread->message[size - 1] == '\n' || thread->message[size - 1] == ' ')) --size;
            thread->message[size] = '\0';
            ++thread->error_messages;
            // Outside a checked call no EndCheckedCall will follow to read this error, so the flag
            // makes the next BeginCheckedCall or EndOfBeginEnd ask glGetError.
            if (!thread->in_call) thread->outside_error = true;
        }
    }
    const auto* watched = static_cast<const WatchedContext*>(user);
    if (watched && watched->program_callback) {
        watched->program_callback(source, type, id, severity, length, message, watched->program_user);
    }
}

// Installs the mode's callback in the current context, keeping the
// program's, and makes the output synchronous: each error is then told on
// the thread of its call, during it. Null where it cannot be watched.
WatchedContext* Watch(ThreadCheck* thread) {
    const HGLRC context = thread->context;
    using SetCallbackFn = void(APIENTRY*)(MessageCallbackFn, const void*);
    const auto set_callback = reinterpret_cast<SetCallbackFn>(LookUpDriverProc("glDebugMessageCallback"));
    if (!set_callback || !Driver.get_pointer || !Driver.enable) return nullptr;
    void* callback = nullptr;
    void* user = nullptr;
    // Asked before set_callback replaces them: these two are what OnDebugMessage will forward to.
    Driver.get_pointer(token::DebugCallbackFunction, &callback);
    Driver.get_pointer(token::DebugCallbackUserParam, &user);
    AcquireSRWLockExclusive(&WatchLock);
    WatchRecord* record = nullptr;
    for (WatchRecord& place : Watched) {
        if (place.watched.context == context) {
            record = &place;
            break;
        }
        // The first free place is only a candidate. The search goes on, because the context may
        // have its own record further down, and a second record for it would lose the `quiet` mark
        // of the first.
        if (!record && !place.watched.context) record = &place;
    }
    bool installed = false;
    if (record && record->watched.context == context && record->quiet) {
        record = nullptr;
    } else if (record) {
        // The handle alone proves nothing, since a new context can bear an old handle. Only when
        // the driver also names this callback with this very record is the setup still in place.
        // Storing the callback again in that case would make OnDebugMessage its own program
        // callback, and it would call itself without end.
        installed = record->watched.context == context && callback == reinterpret_cast<void*>(&OnDebugMessage) &&
                    user == &record->watched;
        if (!installed) {
            record->watched.context = context;
            record->watched.program_callback = reinterpret_cast<MessageCallbackFn>(callback);
            record->watched.program_user = user;
        }
    }
    ReleaseSRWLockExclusive(&WatchLock);
    if (!record) return nullptr;
    if (!installed) {
        set_callback(&OnDebugMessage, &record->watched);
        Driver.enable(token::DebugOutput);
        Driver.enable(token::DebugOutputSynchronous);
        // Whether the driver tells of an error at all, here and now: no
        // capability is 0. Its error is read back at once and goes no further.
        thread->probing = true;
        thread->probe_messages = 0;
        // The output is synchronous by now, so a driver that reports errors has called
        // OnDebugMessage before this returns, and probe_messages is above 0. If it is still 0,
        // silence would prove nothing about later calls, and the context is marked quiet.
        Driver.enable(0);
        thread->probing = false;
        for (int i = 0; i < 8 && Driver.get_error(); ++i) {
        }
        if (!thread->probe_messages) {
            AcquireSRWLockExclusive(&WatchLock);
            record->quiet = true;
            ReleaseSRWLockExclusive(&WatchLock);
            return nullptr;
        }
    }
    return &record->watched;
}

// Called from BeginCheckedCall on every 1024th checked call of a watched thread. Setting
// outside_error makes that caller read glGetError even though no message asked for it.
// Driver.get_pointer needs no test here, as Watch returns a context only where it is set.
__attribute__((noinline)) void LookAgain(ThreadCheck* thread) {
    thread->outside_error = true;
    void* callback = nullptr;
    Driver.get_pointer(token::DebugCallbackFunction, &callback);
    if (callback != reinterpret_cast<void*>(&OnDebugMessage)) {
        // What the program's own callback set is kept: the mode's calls it.
        for (int i = 0; i < 8; ++i) {
            // The pending errors are saved before Watch runs, because Watch empties glGetError
            // after its probe and would drop them. glGetError gives one error at a time and 0 at
            // the end; the limit of eight, here and in the other loops, keeps a driver that never
            // answers 0 from holding the thread.
            const GLenum error = Driver.get_error();
            if (!error) break;
            thread->pending.Add(error);
        }
        thread->watch = Watch(thread);
    }
}

// Errors held for the program's glGetError belong to a context, not a
// thread: a thread that makes another context current leaves them here, for
// the next thread that makes that context current.
struct HeldErrors {
    HGLRC context;
    ErrorList errors;
};
SRWLOCK HeldLock = SRWLOCK_INIT;
// A null context marks a free place.
HeldErrors LeftBehind[16];

// Moves the errors out: `errors` is empty afterwards, even when all 16 places belong to other
// contexts and nothing could be stored. With a null context, or nothing held, it changes nothing.
void LeaveHeldErrors(HGLRC context, ErrorList& errors) {
    if (!context || !errors.count) return;
    AcquireSRWLockExclusive(&HeldLock);
    HeldErrors* free_place = nullptr;
    for (HeldErrors& place : LeftBehind) {
        // Takes the first free place, but lets the context's own place override it. With places
        // {A, free, B} and context B, the free one is chosen first and B's then replaces it, so
        // the errors join those already left for B.
        if (place.context == context || (!free_place && !place.context)) free_place = &place;
        if (place.context == context) break;
    }
    if (free_place) {
        free_place->context = context;
        for (unsigned i = 0; i < errors.count; ++i) free_place->errors.Add(errors.codes[i]);
    }
    ReleaseSRWLockExclusive(&HeldLock);
    errors.count = 0;
}

void TakeHeldErrors(HGLRC context, ErrorList& errors) {
    if (!context) return;
    AcquireSRWLockExclusive(&HeldLock);
    for (HeldErrors& place : LeftBehind) {
        if (place.context != context) continue;
        for (unsigned i = 0; i < place.errors.count; ++i) errors.Add(place.errors.codes[i]);
        place.errors.count = 0;
        place.context = nullptr;
    }
    ReleaseSRWLockExclusive(&HeldLock);
}

// A text shorter than `start` is refused without a length check: its NUL differs from the
// character expected there, and the loop ends before reading past it.
bool StartsWith(const char* text, const char* start) {
    while (*start) {
        if (*text++ != *start++) return false;
    }
    return true;
}

// Whether the space-separated `list` holds `name`.
bool Lists(const char* list, const char* name) {
    if (!list) return false;
    for (const char* at = list; *at;) {
        while (*at == ' ') ++at;
        const char* end = at;
        while (*end && *end != ' ') ++end;
        const char* n = name;
        const char* a = at;
        while (a < end && *n && *a == *n) {
            ++a;
            ++n;
        }
        // Both must run out together for a whole-word match. In a list word "GL_KHR_debug_x" the
        // name "GL_KHR_debug" ends first, so `a` stops short of `end` and the word does not count.
        if (a == end && !*n) return true;
        at = end;
    }
    return false;
}

// "4.5 core", "2.1", "ES 3.2", each with " debug" where the context is one.
void DescribeContext(ThreadCheck* thread) {
    ReportText kind;
    // These belong to the context met before and must not outlive it, even when the new one gives
    // no version and the rest is skipped.
    thread->message_log = nullptr;
    thread->watch = nullptr;
    thread->outside_error = false;
    const char* version = Driver.get_string ? reinterpret_cast<const char*>(Driver.get_string(GL_VERSION)) : nullptr;
    if (!version) {
        kind.Text("unknown");
    } else {
        const bool es = StartsWith(version, "OpenGL ES");
        const char* at = version;
        while (*at && (*at < '0' || *at > '9')) ++at;
        int major = 0, minor = 0;
        while (*at >= '0' && *at <= '9' && major < 100) major = major * 10 + (*at++ - '0');
        if (*at == '.') ++at;
        while (*at >= '0' && *at <= '9' && minor < 100) minor = minor * 10 + (*at++ - '0');
        if (es) kind.Text("ES ");
        kind.Unsigned(static_cast<unsigned>(major)).Char('.').Unsigned(static_cast<unsigned>(minor));
        // Two digits for the minor version let versions compare as numbers: 4.5 becomes 405, 3.2
        // becomes 302. The profile mask exists from 3.2 and the context flags from 3.0, so older
        // contexts are not asked; the question itself would raise an error there.
        const int packed = major * 100 + minor;
        bool core = false;
        if (!es && packed >= 302 && Driver.get_integer) {
            GLint mask = 0;
            Driver.get_integer(driver_token::ContextProfileMask, &mask);
            core = mask & driver_token::CoreProfileBit;
            kind.Text(core ? " core" : " compatibility");
        }
        bool forward_compatible = false;
        if (!es && packed >= 300 && Driver.get_integer) {
            GLint flags = 0;
            Driver.get_integer(driver_token::ContextFlags, &flags);
            if (flags & token::DebugContextBit) kind.Text(" debug");
            forward_compatible = flags & driver_token::ForwardCompatibleBit;
        }
        // The driver's messages: KHR_debug's log, enabled where the program
        // has not, or ARB_debug_output's.
        bool khr = es ? packed >= 302 : packed >= 403;
        bool arb = false;
        // KHR_debug belongs to OpenGL from 4.3 and to OpenGL ES from 3.2. Below that the extension
        // string decides, but core and forward-compatible contexts no longer have one, and asking
        // for it would raise GL_INVALID_ENUM.
        if (!khr && !core && !forward_compatible && !es) {
            const char* list = reinterpret_cast<const char*>(Driver.get_string(GL_EXTENSIONS));
            khr = Lists(list, "GL_KHR_debug");
            arb = !khr && Lists(list, "GL_ARB_debug_output");
        }
        thread->watch = khr && WatchAllowed && thread->context ? Watch(thread) : nullptr;
        if (khr) {
            thread->message_log = LookUpDriverProc("glGetDebugMessageLog");
            if (thread->message_log && Driver.is_enabled && Driver.enable && !Driver.is_enabled(token::DebugOutput)) {
                Driver.enable(token::DebugOutput);
            }
        } else if (arb) {
            thread->message_log = LookUpDriverProc("glGetDebugMessageLogARB");
        }
    }
    const std::size_t length = kind.Length() < sizeof thread->context_kind ? kind.Length() : sizeof thread->context_kind - 1;
    for (std::size_t i = 0; i < length; ++i) thread->context_kind[i] = kind.Data()[i];
    thread->context_kind[length] = '\0';
}

// The errors pending as a thread meets a context are kept apart for the
// next call to report: what the mode itself asks the context then must raise
// nothing, but where it does, it is the mode's and is dropped.
void MeetContext(ThreadCheck* thread, HGLRC context) {
    // Must come before the context is replaced: the held errors belong to the old one, and
    // TakeHeldErrors below fills the same list with those of the new one.
    LeaveHeldErrors(thread->context, thread->held);
    thread->context = context;
    thread->inside_begin_end = false;
    thread->met_pending.count = 0;
    if (!context) return;
    TakeHeldErrors(context, thread->held);
    for (int i = 0; i < 8; ++i) {
        // Read before DescribeContext asks the driver anything, so that the program's errors in
        // met_pending stay apart from any the mode causes. BeginCheckedCall hands them to the next
        // checked call as pending.
        const GLenum error = Driver.get_error();
        if (!error) break;
        thread->met_pending.Add(error);
    }
    DescribeContext(thread);
    for (int i = 0; i < 8 && Driver.get_error(); ++i) {
    }
}

// The last error message of the driver's log, emptied as it is read.
__attribute__((noinline)) void ReadDriverMessage(const ThreadCheck* thread, ReportText& message) {
    if (!thread->message_log) return;
    using MessageLogFn = GLuint(APIENTRY*)(GLuint, GLsizei, GLenum*, GLenum*, GLuint*, GLenum*, GLsizei*, char*);
    const auto read = reinterpret_cast<MessageLogFn>(thread->message_log);
    char text[1024];
    GLenum sources[8], types[8], severities[8];
    GLuint ids[8];
    GLsizei lengths[8];
    // Reads up to eight batches of eight messages, until a batch comes back empty. Within a batch
    // the texts lie end to end in `text`.
    for (int round = 0; round < 8; ++round) {
        const GLuint count = read(8, sizeof text, sources, types, ids, severities, lengths, text);
        if (count == 0 || count > 8) break;
        std::size_t at = 0;
        for (GLuint i = 0; i < count; ++i) {
            if (lengths[i] <= 0 || at + static_cast<std::size_t>(lengths[i]) > sizeof text) break;
            if (types[i] == token::DebugTypeError) {
                message.Truncate(0);
                // Each length counts the terminating NUL. With lengths 6 and 4, the first message
                // has 5 characters at offset 0 and the second has 3 at offset 6.
                std::size_t length = static_cast<std::size_t>(lengths[i]) - 1;
                while (length && (text[at + length - 1] == '\n' || text[at + length - 1] == ' ')) --length;
                message.Text(text + at, length);
            }
            at += static_cast<std::size_t>(lengths[i]);
        }
    }
}

}  // namespace

// Called by BeginCheckedCall before the driver call, since that call may bring a message of its
// own. Emptying thread->message, or reading the log dry, keeps the old text from being reported
// again as the new call's.
__attribute__((noinline)) void KeepPendingMessage(ThreadCheck* thread) {
    ReportText message;
    if (thread->watch) {
        message.Text(thread->message);
        thread->message[0] = '\0';
    } else {
        ReadDriverMessage(thread, message);
    }
    const std::size_t length =
        message.Length() < sizeof thread->pending_message ? message.Length() : sizeof thread->pending_message - 1;
    for (std::size_t i = 0; i < length; ++i) thread->pending_message[i] = message.Data()[i];
    thread->pending_message[length] = '\0';
}

namespace {

const char* ErrorName(GLenum error) {
    switch (error) {
    case 0x0500: return "GL_INVALID_ENUM";
    case 0x0501: return "GL_INVALID_VALUE";
    case 0x0502: return "GL_INVALID_OPERATION";
    case 0x0503: return "GL_STACK_OVERFLOW";
    case 0x0504: return "GL_STACK_UNDERFLOW";
    case 0x0505: return "GL_OUT_OF_MEMORY";
    case 0x0506: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case 0x0507: return "GL_CONTEXT_LOST";
    case 0x8031: return "GL_TABLE_TOO_LARGE";
    default: return nullptr;
    }
}

void Describe(ReportText& text, const ArgumentValue& argument) {
    switch (argument.kind) {
    case ArgumentKind::Enum: {
        const char* name = EnumNameOf(argument.group, static_cast<std::uint32_t>(argument.bits));
        if (name) {
            text.Text(name);
        } else {
            text.Hex(static_cast<std::uint32_t>(argument.bits));
        }
        break;
    }
    case ArgumentKind::Bits: {
        const auto value = static_cast<std::uint32_t>(argument.bits);
        const char* whole = BitNameOf(argument.group, value);
        // The whole value is looked up first, so that a name for a combination wins over a list of
        // its bits, and zero can have a name of its own before it falls back to "0".
        if (whole || value == 0) {
            if (whole) {
                text.Text(whole);
            } else {
                text.Char('0');
            }
            break;
        }
        std::uint32_t rest = value;
        bool first = true;
        // The loop ends when the bit is shifted out of the 32. For value 7 with names for bits 1
        // and 2 only, it writes both names joined by " | ", and `rest` keeps 4, which follows in
        // hexadecimal.
        for (std::uint32_t bit = 1; bit; bit <<= 1) {
            if (!(value & bit)) continue;
            const char* name = BitNameOf(argument.group, bit);
            if (!name) continue;
            if (!first) text.Text(" | ");
            text.Text(name);
            rest &= ~bit;
            first = false;
        }
        if (rest) {
            if (!first) text.Text(" | ");
            text.Hex(rest);
        }
        break;
    }
    case ArgumentKind::Bool:
        if (argument.bits == 0) {
            text.Text("GL_FALSE");
        } else if (argument.bits == 1) {
            text.Text("GL_TRUE");
        } else {
            text.Unsigned(argument.bits);
        }
        break;
    case ArgumentKind::Signed:
        text.Signed(static_cast<std::int64_t>(argument.bits));
        break;
    case ArgumentKind::Unsigned:
        text.Unsigned(argument.bits);
        break;
    case ArgumentKind::Float: {
        float value;
        const auto bits = static_cast<std::uint32_t>(argument.bits);
        // `bits` carries the float's bit pattern in its low 32 bits, so it is copied as bytes; a
        // numeric conversion would print the pattern as a large integer.
        __builtin_memcpy(&value, &bits, sizeof value);
        text.Real(value, 7);
        break;
    }
    case ArgumentKind::Double: {
        double value;
        __builtin_memcpy(&value, &argument.bits, sizeof value);
        text.Real(value, 15);
        break;
    }
    case ArgumentKind::Pointer:
        if (argument.bits == 0) {
            text.Text("NULL");
        } else {
            text.Hex(argument.bits);
        }
        break;
    }
}

void Deliver(const CheckReport& report) {
    // The acquire load pairs with the release store in SetCheckReportCallback: whoever sees a
    // callback here also sees the user pointer stored before it.
    if (const CheckReportCallback callback = ReportCallback.load(std::memory_order_acquire)) {
        callback(&report, ReportUser.load(std::memory_order_relaxed));
    } else {
        OutputDebugStringA(report.line);
        const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
        // A process without a console can have no standard error handle; the line then reaches
        // only the debugger.
        if (error && error != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            std::size_t length = 0;
            while (report.line[length]) ++length;
            WriteFile(error, report.line, static_cast<DWORD>(length), &written, nullptr);
        }
    }
    // Comes last, so that the report is already out when the debugger stops.
    if (BreakOnError.load(std::memory_order_relaxed) && IsDebuggerPresent()) DebugBreak();
}

}  // namespace

bool EnableCheckingCore(const CheckingDriver& driver, bool break_on_error, bool watch) {
    WatchAllowed = watch;
    ThreadSlot = TlsAlloc();
    if (ThreadSlot == TLS_OUT_OF_INDEXES) return false;
    Driver = driver;
    BreakOnError.store(break_on_error, std::memory_order_relaxed);
    return true;
}

// TlsFree frees the slot, not the records that threads stored in it; those are freed by
// ForgetThreadCheck, which needs the slot. Contexts may still hold OnDebugMessage afterwards, and
// with the slot reset it only forwards to the program's callback.
void ReleaseCheckingCore() {
    if (ThreadSlot != TLS_OUT_OF_INDEXES) TlsFree(ThreadSlot);
    ThreadSlot = TLS_OUT_OF_INDEXES;
}

GLenum DriverError() { return Driver.get_error(); }

// Acts on the calling thread alone, and does nothing when that thread has no record.
void ForgetThreadCheck() {
    if (ThreadSlot == TLS_OUT_OF_INDEXES) return;
    auto* thread = static_cast<ThreadCheck*>(TlsGetValue(ThreadSlot));
    if (!thread) return;
    // Errors the program has not read yet stay with its context.
    LeaveHeldErrors(thread->context, thread->held);
    TlsSetValue(ThreadSlot, nullptr);
    HeapFree(GetProcessHeap(), 0, thread);
}

ThreadCheck* CurrentThreadCheck() {
    auto* thread = static_cast<ThreadCheck*>(TlsGetValue(ThreadSlot));
    if (!thread) {
        // Zeroed memory is a valid empty record: no context, empty error lists, no watch. Its null
        // context differs from any current one, so the first call under a context goes through
        // MeetContext.
        thread = static_cast<ThreadCheck*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ThreadCheck)));
        if (!thread || !TlsSetValue(ThreadSlot, thread)) return nullptr;
    }
    // While a report is being delivered the thread gets no record, so GL calls made by the report
    // callback are not checked and cannot start a report within a report.
    if (thread->reporting) return nullptr;
    const HGLRC context = Driver.current_context();
    if (context != thread->context) MeetContext(thread, context);
    return thread;
}

// Sorts out what was pending before the driver call, so that EndCheckedCall can blame the rest on
// the call itself. Null means that this call is not checked: no record, no context, or between
// glBegin and glEnd, where glGetError is itself an error.
ThreadCheck* BeginCheckedCall() {
    ThreadCheck* const thread = CurrentThreadCheck();
    if (!thread || thread->inside_begin_end || !thread->context) return nullptr;
    ++thread->calls;
    thread->pending.count = 0;
    if (thread->met_pending.count) {
        // These errors were taken from the driver as the thread met the context, so glGetError can
        // no longer give them; any newer ones are added to them below.
        thread->pending = thread->met_pending;
        thread->met_pending.count = 0;
    }
    // A watched context has told of every error so far: only one raised
    // outside a checked call is left to read. Now and then the mode looks
    // all the same, and whether its callback is still the context's (a
    // program may have set its own through a way the mode does not see).
    if (thread->watch && (thread->calls & 1023) == 0) LookAgain(thread);
    if (!thread->watch || thread->outside_error) {
        thread->outside_error = false;
        for (int i = 0; i < 8; ++i) {
            const GLenum error = Driver.get_error();
            if (!error) break;
            thread->pending.Add(error);
        }
    }
    // What was pending is reported after the call, with what it raised: its
    // message is kept apart from the call's own.
    if (thread->pending.count) KeepPendingMessage(thread);
    if (thread->watch) {
        // Cleared directly before the driver call, after the mode's own reads, so that
        // EndCheckedCall counts only messages of the call.
        thread->error_messages = 0;
        thread->in_call = true;
    }
    return thread;
}

bool EndCheckedCall(ThreadCheck* thread) {
    thread->raised.count = 0;
    if (thread->watch) {
        thread->in_call = false;
        // The short way for watched contexts: no error message during the call means no error, and
        // glGetError is not asked. Errors pending from before still make the result true, so that
        // they get their report.
        if (!thread->error_messages) return thread->pending.count != 0;
        thread->error_messages = 0;
    }
    for (int i = 0; i < 8; ++i) {
        const GLenum error = Driver.get_error();
        if (!error) break;
        thread->raised.Add(error);
    }
    return thread->raised.count != 0 || thread->pending.count != 0;
}

void ReportCall(ThreadCheck* thread, const char* function, std::initializer_list<ArgumentValue> arguments) {
    // Pending errors go first, in the order in which they arose.
    if (thread->pending.count) ReportErrors(thread, ErrorsRead::PendingBefore, function, arguments);
    if (thread->raised.count) ReportErrors(thread, ErrorsRead::RaisedBy, function, arguments);
}

bool EndOfBeginEnd(ThreadCheck* thread) {
    thread->raised.count = 0;
    if (thread->watch) {
        // Between glBegin and glEnd no checked call is open, so OnDebugMessage has set
        // outside_error for any error there. If it is unset, a watched context has nothing to
        // read.
        if (!thread->outside_error) return false;
        thread->outside_error = false;
    }
    for (int i = 0; i < 8; ++i) {
        const GLenum error = Driver.get_error();
        if (!error) break;
        thread->raised.Add(error);
    }
    return thread->raised.count != 0;
}

// True means that the callback was stored and OnDebugMessage, which stays installed, will call it.
// False means that the context is not watched and nothing was kept.
bool KeepProgramsMessageCallback(MessageCallbackFn callback, const void* user) {
    ThreadCheck* const thread = CurrentThreadCheck();
    if (!thread || !thread->watch) return false;
    AcquireSRWLockExclusive(&WatchLock);
    thread->watch->program_callback = callback;
    thread->watch->program_user = user;
    ReleaseSRWLockExclusive(&WatchLock);
    return true;
}

// Without the output, or without its synchrony, a missing message no longer proves a call free of
// errors. The watch is dropped, so this thread reads glGetError around each call again, and
// `quiet` keeps Watch from turning the output back on.
void NoteDisable(GLenum cap) {
    if (cap != token::DebugOutput && cap != token::DebugOutputSynchronous) return;
    ThreadCheck* const thread = CurrentThreadCheck();
    if (!thread || !thread->watch) return;
    AcquireSRWLockExclusive(&WatchLock);
    reinterpret_cast<WatchRecord*>(thread->watch)->quiet = true;
    ReleaseSRWLockExclusive(&WatchLock);
    thread->watch = nullptr;
}

void ReportErrors(ThreadCheck* thread, ErrorsRead which, const char* function,
                  std::initializer_list<ArgumentValue> arguments) {
    // Set until the end of the function, because Deliver may run program code that calls GL on
    // this thread; see CurrentThreadCheck.
    thread->reporting = true;
    ReportText argument_text;
    bool first = true;
    for (const ArgumentValue& argument : arguments) {
        if (!first) argument_text.Text(", ");
        Describe(argument_text, argument);
        first = false;
    }
    ReportText message;
    // The message is read once and cleared, then shared by all errors of this list, each of which
    // gets its own line.
    if (which == ErrorsRead::PendingBefore) {
        message.Text(thread->pending_message);
        thread->pending_message[0] = '\0';
    } else if (thread->watch) {
        message.Text(thread->message);
        thread->message[0] = '\0';
    } else {
        ReadDriverMessage(thread, message);
    }
    ErrorList& errors = which == ErrorsRead::PendingBefore ? thread->pending : thread->raised;
    const std::uint32_t thread_id = GetCurrentThreadId();
    for (unsigned i = 0; i < errors.count; ++i) {
        const GLenum error = errors.codes[i];
        const char* name = ErrorName(error);
        ReportText line;
        line.Text(BRISEL_LIBRARY_NAME ": ");
        if (name) {
            line.Text(name);
        } else {
            line.Text("GL error ").Hex(error);
        }
        switch (which) {
        case ErrorsRead::PendingBefore:
            line.Text(" pending before ");
            break;
        case ErrorsRead::RaisedBy:
            line.Text(" in ");
            break;
        case ErrorsRead::RaisedBetweenBeginAndEnd:
            line.Text(" raised between glBegin (call ").Unsigned(thread->begin_call).Text(") and ");
            break;
        }
        line.Text(function).Char('(').Text(argument_text.Data()).Text("), call ").Unsigned(thread->calls);
        line.Text(" on thread ").Unsigned(thread_id).Text(", ").Text(thread->context_kind).Text(" context");
        if (which == ErrorsRead::PendingBefore) {
            line.Text(": raised earlier by a call that did not pass through " BRISEL_LIBRARY_NAME);
            if (message.Length()) line.Text("; the driver: ").Text(message.Data());
        } else if (message.Length()) {
            line.Text(": ").Text(message.Data());
        }
        // Cuts a full line so that the newline still fits at its end.
        line.Truncate(ReportText::Capacity - 2);
        line.Char('\n');
        // Its texts point into this function's locals and the thread's record, so they are good
        // only until Deliver returns.
        CheckReport report = {};
        report.size = sizeof report;
        report.error = error;
        report.error_name = name ? name : "";
        report.function = function;
        report.arguments = argument_text.Data();
        report.message = message.Data();
        report.line = line.Data();
        report.call = thread->calls;
        report.thread = thread_id;
        report.pending = which == ErrorsRead::PendingBefore;
        Deliver(report);
        // Reading glGetError has taken the error from the driver, so it is held for the program,
        // whose own glGetError would otherwise miss it.
        thread->held.Add(error);
    }
    errors.count = 0;
    thread->reporting = false;
}

void SetCheckReportCallback(CheckReportCallback callback, void* user) {
    // Stored before the callback, whose release store publishes both; in the other order a thread
    // could call the new callback with the old user pointer.
    ReportUser.store(user, std::memory_order_relaxed);
    ReportCallback.store(callback, std::memory_order_release);
}

void SetBreakOnCheckedError(bool on) { BreakOnError.store(on, std::memory_order_relaxed); }

