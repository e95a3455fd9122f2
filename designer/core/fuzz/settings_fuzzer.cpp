// A settings file of any content through the environment loader, then a save
// and a second load: no crash, no hang, every variable within its range, and
// the saved file loads back without a new warning.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "designer/core/designer_settings.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/zefa_define.h"
#include "testing/fuzz_support.h"

namespace {

struct CountingServices : zefa::platform::UiServices {
  int Warnings = 0;
  int MessageBox(zefa::platform::MsgKind, const std::string&, zefa::platform::MsgButtons, int Default) override {
    ++Warnings;
    return Default;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  testing::FuzzInit();
  const std::string file = testing::FuzzTempFolder("zefa_settings") + "/settings.ini";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  auto services = std::make_unique<CountingServices>();
  CountingServices* counter = services.get();
  auto savedServices = platform::InstallServices(std::move(services));
  auto savedStore = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(file));
  designer::LoadEnvironmentSettings();
  const int firstWarnings = counter->Warnings;
  if (firstWarnings > 1) testing::FuzzFail("more than one warning from one load");
  if (UserLevel > 2 || PrintDestination > rdPrinter || PreviewWindowState > wsMaximized ||
      PreviewGridPenStyle > psInsideFrame || PreviewRulerType > 6)
    testing::FuzzFail("a setting out of its range");
  bool saved = true;
  try {
    designer::SaveEnvironmentSettings();
  } catch (const Exception&) {
    saved = false;  // a file that is no file of ours may refuse a save
  }
  if (saved) {
    platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(file));
    counter->Warnings = 0;
    designer::LoadEnvironmentSettings();
    // DataConnection is never written: only its values may still warn.
    if (counter->Warnings > firstWarnings) testing::FuzzFail("a saved file loads with a new warning");
  }
  platform::InstallSettingsStore(std::move(savedStore));
  platform::InstallServices(std::move(savedServices));
  return 0;
}
