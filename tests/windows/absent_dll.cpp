// The DLL that brisel_missing_dll_probe imports, kept out of its folder.
extern "C" __declspec(dllexport) int brisel_absent_function() { return 0; }
