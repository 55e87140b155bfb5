// A program that imports a DLL that is not beside it: Wine cannot start it.
extern "C" __declspec(dllimport) int brisel_absent_function();

int main() { return brisel_absent_function(); }
