// Text typed into the property panel: colour, cursor and unit texts on real
// components are taken whole or refused with the entry message, never cut,
// and no value that is not finite reaches a property.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "designer/tools/prop_editors/prop_editor_data_text.h"
#include "designer/tools/prop_editors/prop_editor_family.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/model/drawing_components.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "testing/fuzz_support.h"

namespace {

// Message boxes answer at once.
struct Silent : zefa::platform::UiServices {
  int MessageBox(zefa::platform::MsgKind, const std::string&, zefa::platform::MsgButtons, int def) override {
    return def;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  testing::FuzzInit();
  static const bool silent = (platform::InstallServices(std::make_unique<Silent>()), true);
  (void)silent;
  const std::string text(reinterpret_cast<const char*>(data), size);

  int32_t color = 0;
  if (ColorFromText(text, color)) {
    // A colour taken by its "$" digits shows as those digits or its name.
    if (ColorToText(color).empty()) std::abort();
  }
  (void)TDataTextModel::ParamInsertion(text);
  (void)AnchorText(size ? data[0] : 0);
  (void)ReprintLocsText(size ? data[0] : 0);

  TOwned<TZefaProjectManager> project(Create<TZefaProjectManager>(nullptr));
  auto* page = dynamic_cast<TZefaPage*>(project->NewReport()->Child(0));
  auto* line = Create<TZefaLine>(page);
  line->SetParent(page);
  const auto edit = [&](auto* Editor, const char* Prop) {
    TOwned<TZefaPropertyEditor> e(Editor);
    e->AddInst(line, line->ClassType().FindProp(Prop));
    e->SetValue(text);
    (void)e->GetValue();
  };
  edit(Create<TZefaCursorPropertyEditor>(), "Cursor");
  if (line->GetCursor() < -21 || line->GetCursor() > 0) std::abort();
  edit(Create<TZefaColorPropertyEditor>(), "Color");
  edit(Create<TZefaUnitsPropertyEditor>(), "Left");
  if (!std::isfinite(line->GetLeft())) std::abort();
  return 0;
}
