#include "testing/fuzz_support.h"

#include <QtGui/QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/fake_print_service.h"
#include "platform/services.h"
#include "runtime/classes/format_settings.h"
#include "runtime/units.h"

namespace zefa::testing {

void FuzzInit() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char arg0[] = "fuzz";
    static char* argv[] = {arg0, nullptr};
    new QGuiApplication(argc, argv);  // lives for the process
  }
  // No printers: fuzz inputs never reach a real print queue.
  platform::InstallPrintService(std::make_unique<platform::FakePrintService>());
  // Message boxes and dialogs answer at once. A type of its own, so that a
  // designer that a target creates keeps these instead of installing windows
  // that wait for a person.
  struct FuzzServices : platform::UiServices {};
  platform::InstallServices(std::make_unique<FuzzServices>());
  InitializeUnits();
  FormatSettings() = TFormatSettings::EnglishUS();
}

void FuzzFail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

const std::string& FuzzTempFolder(const char* prefix) {
  static std::string folder;
  if (folder.empty()) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) FuzzFail("no temporary folder");
    folder = tmpl;
    std::atexit([] { std::filesystem::remove_all(folder); });
  }
  return folder;
}

}  // namespace zefa::testing

// The application object of a fuzz run lives to the end of the process, and
// with it the font configuration cache that measuring and drawing text load;
// that is not a leak. Every target calls FuzzInit, which links this in.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }
