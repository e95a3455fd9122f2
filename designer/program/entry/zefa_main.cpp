// The designer program Zefa.
#include <QtWidgets/QApplication>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

#include "designer/core/help_pages.h"
#include "designer/program/program_start.h"
#include "designer/program/project_files.h"
#include "platform/help_service.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/forms/guard.h"

namespace {

// No exception may leave a Qt handler: one that slips past a handler's own
// guard is shown here.
class TProgramApplication : public QApplication {
 public:
  TProgramApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}
  bool notify(QObject* Receiver, QEvent* Event) override {
    bool result = false;
    zefa::Guarded([&] { result = QApplication::notify(Receiver, Event); });
    return result;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The application comes first (it takes Qt's own options off the command
  // line), but no window shows before the single-instance guard passed.
  TProgramApplication app(argc, argv);
  QApplication::setStyle("Fusion");
  QStringList args = QApplication::arguments();
  args.removeFirst();
  for (const QString& a : args) {
    std::error_code error;
    std::filesystem::path p = std::filesystem::absolute(a.toStdString(), error);
    zefa::designer::ProgramArguments.push_back(error ? a.toStdString() : p.lexically_normal().string());
  }
  // The help pages lie beside the program and open in the desktop's browser.
  zefa::platform::InstallHelpService(
      std::make_unique<zefa::designer::TBrowserHelpService>(zefa::designer::HelpFolderBesideProgram()));
  try {
    return zefa::designer::RunDesignerProgram();
  } catch (const zefa::EAbort&) {
    return 1;
  } catch (const std::exception& e) {
    zefa::platform::Services().MessageBox(zefa::platform::MsgKind::Error, e.what(), zefa::platform::mbOK,
                                          zefa::platform::mrOk);
    return 1;
  }
}
