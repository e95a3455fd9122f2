// Where the report system finds its forms: unit start-up installs the default
// form handlers of runtime/forms here (InstallReportForms), which show forms
// only in a process with a widget application; while none are installed
// TReportSystem's default handlers show nothing and a job runs headless.
#pragma once

namespace zefa {

class TComponent;
class TReportSystem;
enum TOverrideMode : unsigned char;

using TReportFormHandler = void (*)(TReportSystem& ReportSystem, TOverrideMode OverrideMode,
                                    TComponent*& OverrideForm);

struct TReportFormHandlers {
  TReportFormHandler Setup = nullptr;
  TReportFormHandler Status = nullptr;
  TReportFormHandler Preview = nullptr;
};

extern TReportFormHandlers ReportFormHandlers;

}  // namespace zefa
