// Where the report system finds its forms: the GUI installs its default form
// handlers here (InstallReportForms in runtime/forms); while none are
// installed TReportSystem's default handlers show nothing and a job runs
// headless.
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
