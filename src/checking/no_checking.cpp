// A build without the checking mode: the host's, which has no import tables
// to patch nor a debugger to tell.
#include "checking/checking.h"

void EnableCheckingIfAsked() {}
void ReleaseChecking() {}
bool CheckingEnabled() { return false; }
void ForgetThreadCheck() {}
