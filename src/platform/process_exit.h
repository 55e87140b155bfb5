#pragma once
// Whether the process is exiting: its other threads are gone, and with them
// maybe a lock they held, the C runtime's heap lock among them, so a query
// then waits for no one and allocates nothing.

// A call into ntdll on Windows: to be asked only where a query would sleep
// or allocate.
bool ProcessExiting() noexcept;
// Called from the library's own unload notification when the process exits;
// queries from DLLs notified later see it.
void NoteProcessExit() noexcept;
