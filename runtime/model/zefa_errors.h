// The object model's error, and the abort of the report a component's
// project runs.
#pragma once
#include <string>

#include "runtime/classes/exceptions.h"

namespace zefa {

class TComponent;

// The runtime's error (format errors of the object model and the like).
ZF_DECLARE_EXCEPTION(EZefaException, Exception)

// Raises EZefaException with Msg (callers translate it first).
[[noreturn]] void ZefaError(const std::string& Msg);

// Finds the report engine behind a component (its project's base report),
// calls that engine's Abort and answers true; false when there is none. The
// project code installs it; unset, AbortReport does nothing.
using TAbortReportProc = bool (*)(TComponent* Component);
extern TAbortReportProc AbortReportProc;
// Aborts the report that Component's project runs, then raises EAbort; does
// nothing when Component has no running engine.
void AbortReport(TComponent* Component);

}  // namespace zefa
