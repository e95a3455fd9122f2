/*
 * Answers a report system's requests to create, show, wait for and free its setup, status and
 * preview forms. One handler serves each kind of form, and the caller's Form pointer carries the
 * form from the create step to the later ones. The forms do not touch the report system directly:
 * a small adapter, created with the form as its owner, passes their reads and writes through.
 * Where no widget application runs on the calling thread, the steps other than freeing do nothing
 * and Form is left alone.
 */
#include "runtime/forms/report_forms.h"

#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

#include "runtime/classes/translation.h"
#include "runtime/forms/form_job.h"
#include "runtime/forms/preview_form.h"
#include "runtime/forms/setup_form.h"
#include "runtime/forms/status_form.h"
#include "runtime/output/job/report_form_hooks.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/snapshot/snapshot_preview.h"

namespace zefa {

namespace {

// The forms' view of a TReportSystem; owned by the form it serves.
class TReportSystemJob : public TComponent, public TFormJob {
 public:
  // Keeps a plain pointer, so the report system has to outlive the form. Reads and writes go
  // straight through, and a value set by a form is in the report system at once, with no apply
  // step.
  TReportSystemJob(TComponent* AOwner, TReportSystem* RS) : TComponent(AOwner), FRS(RS) {}
  TSystemSetups Setups() const override { return FRS->SystemSetups; }
  TSystemOptions Options() const override { return FRS->SystemOptions; }
  TReportDest DefaultDest() const override { return FRS->DefaultDest; }
  int32_t Copies() const override { return FRS->SystemPrinter()->Copies; }
  void SetCopies(int32_t V) override { FRS->SystemPrinter()->Copies = V; }
  bool Collate() const override { return FRS->SystemPrinter()->Collate; }
  void SetCollate(bool V) override { FRS->SystemPrinter()->Collate = V; }
  uint8_t Duplex() const override { return FRS->SystemPrinter()->Duplex; }
  void SetDuplex(uint8_t V) override { FRS->SystemPrinter()->Duplex = V; }
  void SetOutput(TReportDest D, const std::string& FileName, bool NativeOutput, TPKRender* Renderer) override {
    FRS->Destination = D;
    FRS->OutputFileName = FileName;
    // For the other destinations the native flag and the renderer keep their earlier values, and
    // the arguments for them are ignored.
    if (D == rdFile) {
      FRS->NativeOutput = NativeOutput;
      FRS->SetRenderer(Renderer);
    }
  }
  TBaseReport* RunningReport() override { return FRS->BaseReport(); }
  void PreviewShown(TFilePreview& Preview) override {
    if (FRS->OnPreviewShow) FRS->OnPreviewShow(&Preview);
  }

 private:
  TReportSystem* FRS;
};

// The forms need a widget application and live on its thread (the runtime
// library asks the same before it loads this library). A job in a process
// without one (none, or only a QGuiApplication) or on another thread runs
// headless, as with no forms installed. Freeing is never held back.
bool FormsAvailable(TOverrideMode Mode) {
  if (Mode == omFree) return true;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

// Gives null for a null Form or a form of another class, so a show or wait step without a matching
// create step does nothing.
template <class F>
F* FormOf(TComponent* C) {
  return dynamic_cast<F*>(C);
}

void ShowSetupForm(TReportSystem& RS, TOverrideMode Mode, TComponent*& Form) {
  if (!FormsAvailable(Mode)) return;
  switch (Mode) {
    case omCreate: {
      // Form is set before the rest is filled in, so that a later free step can reach the form.
      // The job and the range mode have to be in place before the show step, where the dialog
      // reads them.
      auto* f = Create<TPKSetupForm>(&RS);
      Form = f;
      f->ReportSystem = Create<TReportSystemJob>(f, &RS);
      f->RangeMode = false;
      f->SetCaption(RS.TitleSetup);
      break;
    }
    case omShow:
      if (auto* f = FormOf<TPKSetupForm>(Form))
        if (!f->ShowModal()) RS.Aborted = true;
      break;
    case omWait:
      break;
    case omFree:
      FreeAndNil(Form);
      break;
  }
}

void ShowStatusForm(TReportSystem& RS, TOverrideMode Mode, TComponent*& Form) {
  if (!FormsAvailable(Mode)) return;
  if (!RS.HasOption(soShowStatus)) return;
  switch (Mode) {
    case omCreate: {
      auto* f = Create<TPKStatusForm>(&RS);
      Form = f;
      f->ReportSystem = Create<TReportSystemJob>(f, &RS);
      f->SetCaption(RS.TitleStatus);
      break;
    }
    case omShow:
      if (auto* f = FormOf<TPKStatusForm>(Form)) {
        // The label is handed over before the form appears. Without a running report the form is
        // still shown, with its label unconnected.
        if (TBaseReport* r = RS.BaseReport()) r->SetStatusLabel(f->StatusLabel());
        f->SetButtonCaption(Trans("Cancel"));
        f->Show();
      }
      break;
    case omWait:
      if (auto* f = FormOf<TPKStatusForm>(Form); f && RS.HasOption(soWaitForOK)) f->WaitForOK();
      break;
    case omFree:
      FreeAndNil(Form);
      break;
  }
}

void ShowPreviewForm(TReportSystem& RS, TOverrideMode Mode, TComponent*& Form) {
  if (!FormsAvailable(Mode)) return;
  switch (Mode) {
    case omCreate: {
      auto* f = Create<TPKPreviewForm>(&RS);
      Form = f;
      f->SetReportSystem(Create<TReportSystemJob>(f, &RS));
      f->SetCaption(RS.TitlePreview);
      TSystemPreview& p = *RS.SystemPreview();
      f->Window()->resize(p.FormWidth, p.FormHeight);
      f->Window()->setWindowState(p.FormState == wsMaximized   ? Qt::WindowMaximized
                                  : p.FormState == wsMinimized ? Qt::WindowMinimized
                                                               : Qt::WindowNoState);
      break;
    }
    case omShow:
      if (auto* f = FormOf<TPKPreviewForm>(Form)) {
        // The settings go in before OnPreviewSetup, so that the handler finds them applied and can
        // still change them before StartPreview. The file printer gets the filer settings, macro
        // strings and image decoder too, as it is a separate report object from the preview.
        RS.SystemFiler()->ApplyTo(*f->FilePrinter1());
        RS.SystemFiler()->ApplyTo(*f->FilePreview1());
        RS.SystemPreview()->ApplyTo(*f->FilePreview1());
        for (TBaseReport* r : {static_cast<TBaseReport*>(f->FilePrinter1()), static_cast<TBaseReport*>(f->FilePreview1())}) {
          r->SetMacroStrings(*RS.MacroStrings());
          r->OnDecodeImage = RS.OnDecodeImage;
        }
        if (RS.OnPreviewSetup) RS.OnPreviewSetup(f->FilePreview1());
        // The page is laid out in the shown box, so the window comes first.
        const bool modal = RS.HasOption(soPreviewModal);
        f->Window()->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
        f->Window()->show();
        f->StartPreview();
        // A modal preview is waited for here and a non-modal one in the omWait step, so a job that
        // keeps its option unchanged waits in one of the two places and not in both.
        if (modal) f->WaitClosed();
      }
      break;
    case omWait:
      if (auto* f = FormOf<TPKPreviewForm>(Form); f && !RS.HasOption(soPreviewModal)) f->WaitClosed();
      break;
    case omFree:
      FreeAndNil(Form);
      break;
  }
}

// The order is setup, status, preview. The table has static lifetime, so the address handed out by
// ZefaReportForms stays valid while the library is loaded.
const TReportFormHandlers kForms{ShowSetupForm, ShowStatusForm, ShowPreviewForm};

}  // namespace

}  // namespace zefa

// The forms' handlers, which the runtime library's report-form handlers
// (report_forms.h) hand their calls to once a widget application needs them.
extern "C" const zefa::TReportFormHandlers* ZefaReportForms() { return &zefa::kForms; }
