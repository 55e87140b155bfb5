#pragma once
// The extension query, one body for both libraries; what tells them apart
// is the policy each is built with (query_policy.h).

// Whether the driver behind the current context supports `name`; runs the
// pass the library's policy asks for first.
bool QueryExtension(const char* name) noexcept;

// Gives back every heap block of the query's state and returns it to the
// state at load. Only when no call can reach the library any more:
// FreeLibrary, never the process's exit.
void ReleaseQueryState() noexcept;
