// The report system's default form handlers (report_forms.h). The forms are
// in the forms library, which these load when a job first needs a form: in
// a process without a widget application, or on another thread than its
// own, a job runs headless and the library is never loaded.
#include "platform/forms_library.h"
#include "runtime/classes/component.h"
#include "runtime/forms/report_forms.h"
#include "runtime/output/job/report_form_hooks.h"

namespace zefa {

namespace {

// The forms library's handlers; loading it raises its error.
const TReportFormHandlers& Forms() {
  static const TReportFormHandlers* forms = [] {
    using TGetForms = const TReportFormHandlers* (*)();
    return reinterpret_cast<TGetForms>(platform::FormsLibraryExport("ZefaReportForms"))();
  }();
  return *forms;
}

// Whether the call goes to the forms: a form is made and shown only on a
// widget application's thread; a form that was made is always freed.
bool ToForms(TOverrideMode Mode, TComponent* Form) {
  if (Mode == omFree) return Form != nullptr;
  return platform::WidgetApplicationOnThisThread();
}

}  // namespace

void FormsOverrideSetup(TReportSystem& RS, TOverrideMode Mode, TComponent*& Form) {
  if (ToForms(Mode, Form)) Forms().Setup(RS, Mode, Form);
}

void FormsOverrideStatus(TReportSystem& RS, TOverrideMode Mode, TComponent*& Form) {
  // No status form is wanted: nothing to load (the form's handler does the
  // same).
  if (!RS.HasOption(soShowStatus)) return;
  if (ToForms(Mode, Form)) Forms().Status(RS, Mode, Form);
}

void FormsOverridePreview(TReportSystem& RS, TOverrideMode Mode, TComponent*& Form) {
  if (ToForms(Mode, Form)) Forms().Preview(RS, Mode, Form);
}

void InstallReportForms() {
  ReportFormHandlers.Setup = FormsOverrideSetup;
  ReportFormHandlers.Status = FormsOverrideStatus;
  ReportFormHandlers.Preview = FormsOverridePreview;
}

void UninstallReportForms() { ReportFormHandlers = TReportFormHandlers(); }

// Start-up only registers the handlers (no Qt call): whether the forms show
// is decided per call, by whether the process has a widget application.
void InitPKSystemUnit() { InstallReportForms(); }
void FinalizePKSystemUnit() { UninstallReportForms(); }

}  // namespace zefa
