// The style toolbars inside the designer library's own life cycle: created
// with the designer, their forms under its main window, their custom colours
// loaded, and the same again in a second cycle.
#include <QtWidgets/QComboBox>
#include <set>

#include "designer/core/designer_library.h"
#include "designer/core/main_form.h"
#include "designer/core/plugin_registries.h"
#include "designer/tools/color_table.h"
#include "designer/tools/color_toolbar.h"
#include "designer/tools/fill_toolbar.h"
#include "designer/tools/font_toolbar.h"
#include "designer/tools/line_toolbar.h"
#include "designer/tools/tests/style_toolbars_fixture.h"

namespace zefa::designer {
namespace {

using testing::StyleToolbarTest;

TEST_F(StyleToolbarTest, ComeWithEachDesignerCycle) {
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    ZefaCreateImpl(nullptr, 0);
    DesignerCreateImpl(0, nullptr, nullptr);
    std::set<std::string> captions;
    // The palette's group bars have records of their own, without a toolbar.
    for (const auto& r : ProjectToolbarRegs())
      if (r->Toolbar) captions.insert(r->Toolbar->Caption);
    for (const char* c : {"Colors", "Fills", "Fonts", "Lines"}) EXPECT_TRUE(captions.count(c)) << c;
    std::set<std::string> editors;
    for (const auto& r : ProjectEditorRegs()) editors.insert(r->EditorClass->Name());
    for (const char* e : {"TColorProjectEditor", "TFillEditorProjectEditor", "TFontEditorProjectEditor",
                          "TLineEditorProjectEditor"})
      EXPECT_TRUE(editors.count(e)) << e;
    QWidget* main = Library().MainForm.get();
    EXPECT_EQ(ColorToolbarForm().parentWidget(), main);
    EXPECT_EQ(FillEditorForm().parentWidget(), main);
    EXPECT_EQ(FontEditorForm().parentWidget(), main);
    EXPECT_EQ(LineEditorForm().parentWidget(), main);
    // The start-up loaded the custom colours and filled the lists.
    EXPECT_EQ(Crudini("Editor", "CustomColor1"), std::to_string(kCustomColorDefaults[0]));
    EXPECT_FALSE(FontEditorForm().Model.Fonts.empty());
    EXPECT_EQ(LineEditorForm().LineWidthCB->count(), kLineWidthItems);
    DesignerFreeImpl();
    ZefaFreeImpl();
  }
  EXPECT_TRUE(ui->Messages.empty()) << ui->Messages.front();
}

}  // namespace
}  // namespace zefa::designer
