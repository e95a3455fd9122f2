// A settings file of any content through the layout readers: no crash, no
// hang, every number within its range, every restored name one of the known
// ones and none twice; what is saved reads back the same.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "designer/core/toolbar_layout.h"
#include "platform/settings_store.h"
#include "runtime/classes/text_utils.h"
#include "testing/fuzz_support.h"

// Each round trip starts from a value already read once, since the raw file may hold numbers that
// the readers limit on loading.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  using namespace zefa::designer;
  testing::FuzzInit();
  const std::string file = testing::FuzzTempFolder("zefa_layout") + "/settings.ini";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  // The store installed before is kept and put back at the end, so that a later run does not read
  // or write this run's file.
  auto savedStore = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(file));
  const std::vector<std::string> known = {"TPropertyPanelToolWindow", "TProjectTreeToolWindow", "Standard"};
  // The bounds are those of a signed 16-bit number: 32767 passes, 32768 fails.
  auto inRange = [](int v) { return v >= -32768 && v <= 32767; };
  for (const std::string& name : known) {
    const TToolbarLayout t = LoadToolbarLayout(name);
    for (int v : {t.DockPos, t.DockRow, t.FloatLeft, t.FloatTop, t.FloatRightX})
      if (!inRange(v)) testing::FuzzFail("a toolbar number out of range");
    const TToolWindowLayout w = LoadToolWindowLayout(name);
    for (int v : {w.Left, w.Top, w.Width, w.Height})
      if (!inRange(v)) testing::FuzzFail("a tool-window number out of range");
    SaveToolWindowLayout(name, w);
    const TToolWindowLayout back = LoadToolWindowLayout(name);
    if (back.Left != w.Left || back.Width != w.Width || back.Visible != w.Visible)
      testing::FuzzFail("a saved tool window reads back otherwise");
  }
  const TSidePanelsLayout sides = LoadSidePanels(known);
  // One set serves both sides, so a window listed once on the left and once on the right also
  // counts as placed twice.
  std::set<std::string> seen;
  for (const auto* list : {&sides.Left, &sides.Right})
    for (const std::string& n : *list) {
      // Names are compared without regard to case here, but the check against the known names
      // below is exact: "standard" would fail it.
      if (!seen.insert(UpperCase(n)).second) testing::FuzzFail("a tool window placed twice");
      bool isKnown = false;
      for (const std::string& k : known) isKnown = isKnown || k == n;
      if (!isKnown) testing::FuzzFail("an unknown tool window placed");
    }
  // The lists saved here have passed the checks above, so reading them back must give the same
  // names in the same order.
  SaveSidePanels(sides);
  const TSidePanelsLayout again = LoadSidePanels(known);
  if (again.Left != sides.Left || again.Right != sides.Right || again.LeftPos != sides.LeftPos)
    testing::FuzzFail("saved side panels read back otherwise");
  const TPaletteLayout palette = LoadPaletteLayout(known);
  if (!inRange(palette.Position)) testing::FuzzFail("a palette position out of range");
  platform::InstallSettingsStore(std::move(savedStore));
  return 0;
}
