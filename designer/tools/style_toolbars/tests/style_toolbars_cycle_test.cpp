// The style toolbars inside the designer library's own life cycle: created
// with the designer, their forms under its main window, their custom colours
// loaded, and the same again in a second cycle.
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabWidget>
#include <set>

#include "designer/core/designer_library.h"
#include "designer/core/main_form.h"
#include "designer/core/plugin_registries.h"
#include "designer/tools/color_picker/color_table.h"
#include "designer/tools/style_toolbars/color_toolbar.h"
#include "designer/tools/style_toolbars/fill_toolbar.h"
#include "designer/tools/style_toolbars/font_toolbar.h"
#include "designer/tools/style_toolbars/line_toolbar.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/style_toolbars/tests/style_toolbars_fixture.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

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

// The Fonts toolbar follows each change of the selection whichever designer
// tab is open, changes what is selected, and forgets the selection of a
// project that closed.
TEST_F(StyleToolbarTest, FontsFollowTheSelectionOnEveryTabAndForgetAClosedProject) {
  ZefaCreateImpl(nullptr, 0);
  DesignerCreateImpl(0, nullptr, nullptr);
  TZefaProjectManager& pm = *Library().Project;
  auto* page = dynamic_cast<TZefaPage*>(pm.NewReport()->Child(0));
  ASSERT_NE(page, nullptr);
  auto* text = Create<TZefaText>(page);
  text->SetParent(page);
  text->SetName("Text1");
  text->GetFont()->SetStyle(fsItalic);
  QTabWidget* tabs = Library().MainForm->DesignerControl();
  ASSERT_GE(tabs->count(), 2);
  TFontToolbarModel& model = FontEditorForm().Model;
  for (int tab = tabs->count() - 1; tab >= 0; --tab) {
    SCOPED_TRACE(tab);
    tabs->setCurrentIndex(tab);
    PropertyPanel().ClearSelection();
    EXPECT_FALSE(model.Enabled);
    PropertyPanel().Select(text);
    EXPECT_TRUE(model.Enabled);
    EXPECT_TRUE(model.Italic);
    EXPECT_FALSE(model.Bold);
    ASSERT_TRUE(model.FontChange(3, "", true));
    EXPECT_TRUE(text->GetFont()->Style() & fsBold);
    text->GetFont()->SetStyle(fsItalic);
  }
  // Closing the project clears the selection: nothing shows any more.
  PropertyPanel().ClearSelection();
  pm.Unload();
  EXPECT_FALSE(model.Enabled);
  DesignerFreeImpl();
  ZefaFreeImpl();
}

}  // namespace
}  // namespace zefa::designer
