// Windows calls this for process and thread attach and detach. The library
// has nothing to set up or tear down there: its state is static data, and the
// extension cache is built and destroyed by the C++ runtime.
#ifdef _WIN32
#  include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
