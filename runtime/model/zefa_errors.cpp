/*
 * Throws the model's error, and EAbort once the installed hook reports that it aborted a report.
 */
#include "runtime/model/zefa_errors.h"

namespace zefa {

void ZefaError(const std::string& Msg) { throw EZefaException(Msg); }

TAbortReportProc AbortReportProc = nullptr;

void AbortReport(TComponent* Component) {
  if (Component && AbortReportProc && AbortReportProc(Component)) throw EAbort();
}

}  // namespace zefa
