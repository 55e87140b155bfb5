// Brisel46's exports of the checking mode: a program's own report callback
// and the switch that breaks into a debugger at each error.
#  include "checking/checking.h"

#  include <cstddef>

#  include "brisel46.h"

static_assert(sizeof(BriselGLErrorReport) == sizeof(CheckReport) &&
                  offsetof(BriselGLErrorReport, line) == offsetof(CheckReport, line) &&
                  offsetof(BriselGLErrorReport, call) == offsetof(CheckReport, call) &&
                  offsetof(BriselGLErrorReport, pending) == offsetof(CheckReport, pending),
              "the exported report is the mode's own");

extern "C" BRISEL_API int BRISEL_CALL glSetErrorReportCallback(BriselGLErrorCallback callback, void* user) {
    SetCheckReportCallback(reinterpret_cast<CheckReportCallback>(callback), user);
    return CheckingEnabled();
}

extern "C" BRISEL_API int BRISEL_CALL glBreakOnErrorReport(int on) {
    SetBreakOnCheckedError(on != 0);
    return CheckingEnabled();
}
