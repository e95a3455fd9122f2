// Shared pieces of the forms' tests: a plain print job, user-interface
// services that answer dialogs from a script and log messages, and snapshot
// files of numbered pages.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake_print_service.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/forms/form_job.h"
#include "runtime/output/base_report.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace zefa::testing {

class PlainJob : public TFormJob {
 public:
  TSystemSetups SetupBits = 0x01FF;
  TSystemOptions OptionBits = (1u << soShowStatus) | (1u << soAllowPrintFromPreview) | (1u << soPreviewModal);
  TReportDest Default = rdPreview;
  int32_t CopiesValue = 1;
  bool CollateValue = true;
  uint8_t DuplexValue = 2;
  TReportDest Dest = rdPrinter;
  std::string FileName = "unchanged";
  bool Native = true;
  TPKRender* Renderer = nullptr;
  int OutputCalls = 0;
  TBaseReport* Running = nullptr;
  int PreviewShows = 0;

  TSystemSetups Setups() const override { return SetupBits; }
  TSystemOptions Options() const override { return OptionBits; }
  TReportDest DefaultDest() const override { return Default; }
  int32_t Copies() const override { return CopiesValue; }
  void SetCopies(int32_t V) override { CopiesValue = V; }
  bool Collate() const override { return CollateValue; }
  void SetCollate(bool V) override { CollateValue = V; }
  uint8_t Duplex() const override { return DuplexValue; }
  void SetDuplex(uint8_t V) override { DuplexValue = V; }
  void SetOutput(TReportDest D, const std::string& Name, bool N, TPKRender* R) override {
    Dest = D;
    FileName = Name;
    Native = N;
    Renderer = R;
    ++OutputCalls;
  }
  TBaseReport* RunningReport() override { return Running; }
  void PreviewShown(TFilePreview&) override { ++PreviewShows; }
};

// Answers file dialogs and input boxes from queues (cancel when empty),
// logs every message box, and lets the reports' message pump reach Qt.
class ScriptedUi : public platform::UiServices {
 public:
  void ProcessMessages() override { QCoreApplication::processEvents(); }
  std::deque<platform::FileDialogRequest> FileAnswers;
  std::vector<platform::FileDialogRequest> FileAsked;
  std::deque<std::string> InputAnswers;
  std::vector<std::string> Messages;

  int MessageBox(platform::MsgKind, const std::string& text, platform::MsgButtons, int defaultButton) override {
    Messages.push_back(text);
    return defaultButton;
  }
  bool FileDialog(platform::FileDialogRequest& r) override {
    FileAsked.push_back(r);
    if (FileAnswers.empty()) return false;
    const auto a = FileAnswers.front();
    FileAnswers.pop_front();
    r.FileName = a.FileName;
    r.FilterIndex = a.FilterIndex;
    return true;
  }
  bool InputQuery(const std::string&, const std::string&, std::string& v) override {
    if (InputAnswers.empty()) return false;
    v = InputAnswers.front();
    InputAnswers.pop_front();
    return true;
  }
};

// The parent of the pending WhenShown pollers.
inline QObject& Pollers() {
  static QObject* parent = new QObject(qApp);
  return *parent;
}

// Polls every few milliseconds (also inside modal loops and the reports'
// message pumps) for a visible top-level window with the given object name
// and runs Act on it until Act answers true. Act may refer to the test's
// locals: the pollers end with the test (InstalledUi).
inline void WhenShown(const char* Name, std::function<bool(QWidget*)> Act) {
  auto* t = new QTimer(&Pollers());
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, t, [t, Name = QString::fromLatin1(Name), Act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == Name && w->isVisible() && Act(w)) {
        t->stop();
        t->deleteLater();
        return;
      }
  });
  t->start();
}

inline void StopPollers() {
  for (QTimer* t : Pollers().findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
    t->stop();
    t->deleteLater();
  }
}

class InstalledUi {
 public:
  InstalledUi() {
    auto u = std::make_unique<ScriptedUi>();
    ui = u.get();
    previous_ = platform::InstallServices(std::move(u));
  }
  ~InstalledUi() {
    StopPollers();
    platform::InstallServices(std::move(previous_));
  }
  ScriptedUi* ui;
  ScriptedUi* operator->() { return ui; }

 private:
  std::unique_ptr<platform::UiServices> previous_;
};

// The shared printer device over a fake print service with the given printers.
class FakePrinters {
 public:
  explicit FakePrinters(std::vector<std::string> names) {
    auto s = std::make_unique<platform::FakePrintService>();
    for (const auto& n : names) s->PrinterList.push_back(platform::FakePrintService::StandardPrinter(n));
    if (!names.empty()) s->Default = names.front();
    service = s.get();
    previous_ = platform::InstallPrintService(std::move(s));
    GlobalDevice().Reset();
  }
  ~FakePrinters() {
    GlobalDevice().Reset();
    platform::InstallPrintService(std::move(previous_));
    GlobalDevice().Reset();
  }
  platform::FakePrintService* service;

 private:
  std::unique_ptr<platform::PrintService> previous_;
};

// A scratch folder removed at the end.
class TempDir {
 public:
  TempDir() {
    char t[] = "/tmp/zf-forms-XXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// Writes a snapshot of Pages letter pages into FileName; page k says "Page k"
// an inch from its top-left corner.
inline void WriteSnapshot(const std::string& FileName, int Pages) {
  auto f = MakeOwned<TReportFiler>(nullptr);
  f->StreamMode = smFile;
  f->FileName = FileName;
  f->OnPrint = [f = f.get(), Pages](TObject*) {
    for (int k = 1; k <= Pages; ++k) {
      f->SetYPos(1);
      f->PrintLeft("Page " + std::to_string(k), 1);
      if (k < Pages) f->NewPage();
    }
  };
  f->Execute();
}

}  // namespace zefa::testing
