// The report system's default form handlers: the setup form (modal; Cancel
// aborts the job), the status form (non-modal, its label the running
// report's status label, optionally waiting for Ok) and the preview form
// (sized and placed by SystemPreview, modal or not). Unit start-up installs
// them, so TReportSystem's DefaultOverrideSetup, DefaultOverrideStatus and
// DefaultOverridePreview hand their calls to these in every process. They
// show forms only when called on the thread of a QApplication; elsewhere (no
// application, a QGuiApplication only, another thread) they do nothing and
// jobs run headless. They are in the runtime library; the forms are in the
// forms library (platform/forms_library.h), which they load when a form is
// first shown.
#pragma once
#include "runtime/output/job/report_system.h"

namespace zefa {

void FormsOverrideSetup(TReportSystem& ReportSystem, TOverrideMode OverrideMode, TComponent*& OverrideForm);
void FormsOverrideStatus(TReportSystem& ReportSystem, TOverrideMode OverrideMode, TComponent*& OverrideForm);
void FormsOverridePreview(TReportSystem& ReportSystem, TOverrideMode OverrideMode, TComponent*& OverrideForm);

// Installing again changes nothing; uninstalling makes every job headless
// until the next install.
void InstallReportForms();
void UninstallReportForms();

}  // namespace zefa
