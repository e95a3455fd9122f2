// The report system's default form handlers: the setup form (modal; Cancel
// aborts the job), the status form (non-modal, its label the running
// report's status label, optionally waiting for Ok) and the preview form
// (sized and placed by SystemPreview, modal or not). Once installed,
// TReportSystem's DefaultOverrideSetup, DefaultOverrideStatus and
// DefaultOverridePreview hand their calls to these. Programs with windows
// install them after creating their QApplication; without them jobs run
// headless.
#pragma once
#include "runtime/output/report_system.h"

namespace zefa {

void FormsOverrideSetup(TReportSystem& ReportSystem, TOverrideMode OverrideMode, TComponent*& OverrideForm);
void FormsOverrideStatus(TReportSystem& ReportSystem, TOverrideMode OverrideMode, TComponent*& OverrideForm);
void FormsOverridePreview(TReportSystem& ReportSystem, TOverrideMode OverrideMode, TComponent*& OverrideForm);

void InstallReportForms();
void UninstallReportForms();

}  // namespace zefa
