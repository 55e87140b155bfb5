#pragma once
// What the library does as it is loaded and unloaded, defined by its top
// layer and called from the platform's load notification (dll_main.cpp).

// At load, once the stack guard is seeded; it may read the environment and
// must not wait for anything.
void OnLibraryLoad() noexcept;

// When no call can reach the library any more (FreeLibrary, never the
// process's exit): every heap block back, the state as at load.
void OnLibraryUnload() noexcept;

// When a thread of the process ends, on that thread.
void OnThreadExit() noexcept;
