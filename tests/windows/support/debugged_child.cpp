/*
 * Starts the child with the calling thread as its debugger, then handles its debug events until it
 * exits or the time limit passes, gathering debug strings and counting breakpoints. An event
 * leaves the child halted until ContinueDebugEvent, so a received event must reach the end of the
 * loop body. A child still running after the loop is terminated, and ended stays false.
 */
#include "debugged_child.h"

DebuggedRun RunUnderDebugger(const std::string& program, const std::string& arguments, DWORD limit_ms) {
    DebuggedRun run;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string file(path, length);
    file = file.substr(0, file.find_last_of("\\/") + 1) + program;
    std::string command = "\"" + file + "\" " + arguments;
    std::vector<char> command_line(command.begin(), command.end());
    command_line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    run.started = CreateProcessA(file.c_str(), command_line.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                                 nullptr, nullptr, &startup, &process);
    if (!run.started) return run;
    bool loader_breakpoint_seen = false;
    const ULONGLONG deadline = GetTickCount64() + limit_ms;
    while (!run.ended && GetTickCount64() < deadline) {
        DEBUG_EVENT event;
        // Waits a second at most, so a silent child still lets the deadline be checked; the limit
        // can be overrun by about that much.
        if (!WaitForDebugEvent(&event, 1000)) continue;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT: {
            const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
            std::string text(info.nDebugStringLength, '\0');
            SIZE_T read = 0;
            if (!info.fUnicode &&
                ReadProcessMemory(process.hProcess, info.lpDebugStringData, &text[0], text.size(), &read)) {
                // The reported length can count the terminating null, so the text is cut at the
                // first one: "hi" read as 3 bytes becomes 2 characters.
                text.resize(text.find('\0') == std::string::npos ? read : text.find('\0'));
                run.texts.push_back(text);
            }
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
                // The first breakpoint is the loader's, so three events give a count of two.
                if (loader_breakpoint_seen) ++run.breakpoints;
                loader_breakpoint_seen = true;
            } else {
                // Leaves other exceptions to the child's own handlers; DBG_CONTINUE would mark
                // them as dealt with.
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            // The debugger owns the file handle that comes with this event and must close it.
            CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            run.ended = true;
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    if (!run.ended) TerminateProcess(process.hProcess, 1);
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}
