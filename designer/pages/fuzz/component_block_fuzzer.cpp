// Component clipboard blocks from any program: reading one into a page ends
// in components or in one of our own errors, never anything else, and the
// page stays usable.
#include <QtWidgets/QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "designer/pages/component_clipboard.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  static int argc = 1;
  static char arg0[] = "fuzz";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = (setenv("QT_QPA_PLATFORM", "offscreen", 0), new QApplication(argc, argv));
  (void)app;
  testing::FuzzInit();
  static const bool registered = (CallRegisters("ZFCL"), true);
  (void)registered;
  TOwned<TZefaProjectManager> project(Create<TZefaProjectManager>(nullptr));
  ProjectManager = project.get();
  TZefaReport* report = project->NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  std::vector<uint8_t> block(data, data + size);
  std::vector<std::string> unknown;
  int read = 0;
  try {
    ReadComponentBlock(block, page, page, [&](TZefaComponent*) { ++read; }, unknown);
  } catch (const Exception&) {
  }
  if (read > static_cast<int>(size)) testing::FuzzFail("more components than bytes");
  ProjectManager = nullptr;
  return 0;
}
