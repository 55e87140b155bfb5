/*
 * Starts a program with both output streams on one pipe, then alternates short waits on the
 * process with emptying that pipe until it exits or its time is up. The result keeps started and
 * ended apart, so a failed launch, a forced end and an exit of its own can be told from each
 * other.
 */
#include "child_process.h"

#include <vector>

namespace {

// Keeps the trailing separator, so a file name can be appended directly; without any separator the
// result is empty.
std::string OwnFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    const std::size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

// Moves what the pipe holds now into `output`, without waiting for more.
void Drain(HANDLE pipe, std::string& output) {
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char chunk[4096];
        DWORD read = 0;
        // Asking for no more than the peek reported keeps ReadFile from blocking: 5000 waiting
        // bytes come out as 4096 and then 904.
        if (!ReadFile(pipe, chunk, available < sizeof chunk ? available : sizeof chunk, &read, nullptr) || !read) {
            return;
        }
        output.append(chunk, read);
    }
}

}  // namespace

ChildRun RunChild(const std::string& program, const std::string& arguments, DWORD limit_ms) {
    ChildRun run;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, 1 << 16)) return run;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    const std::string path = OwnFolder() + program;
    std::string command = "\"" + path + "\" " + arguments;
    std::vector<char> command_line(command.begin(), command.end());
    command_line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION process = {};
    run.started = CreateProcessA(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &process) != FALSE;
    CloseHandle(write_end);
    if (!run.started) {
        CloseHandle(read_end);
        return run;
    }
    CloseHandle(process.hThread);

    const ULONGLONG deadline = GetTickCount64() + limit_ms;
    for (;;) {
        // A child that fills the pipe blocks in its write and cannot exit, so each wait lasts at
        // most 20 ms and is followed by a drain.
        const DWORD waited = WaitForSingleObject(process.hProcess, 20);
        Drain(read_end, run.output);
        if (waited == WAIT_OBJECT_0) {
            run.ended = true;
            break;
        }
        if (GetTickCount64() >= deadline) {
            // Termination is asynchronous, hence the second wait before the exit code is read;
            // `ended` stays false.
            TerminateProcess(process.hProcess, 0xDEAD);
            WaitForSingleObject(process.hProcess, 10000);
            break;
        }
    }
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    Drain(read_end, run.output);
    CloseHandle(process.hProcess);
    CloseHandle(read_end);
    return run;
}
