// The property panel's tool window: the header follows the selection, the
// description pane shows a registered or the missing description, and the
// pop-up menu's switches are stored under Editor and mark the project changed.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTextEdit>

#include <cstdlib>
#include <memory>

#include "designer/core/main_form_model.h"
#include "designer/core/registries.h"
#include "designer/inspector/property_panel_form.h"
#include "designer/pages/tests/page_fixture.h"
#include "runtime/model/zefa_define.h"

namespace zefa {
namespace {

struct PanelFormTest : ::testing::Test {
  TZefaHookScope hooks;
  std::unique_ptr<testing::PageFixture> fx;
  uint8_t savedLevel = UserLevel;

  void SetUp() override {
    UserLevel = 2;
    designer::ClearRegistries();
    designer::InstallRegistryHooks();
    fx = std::make_unique<testing::PageFixture>();
  }
  void TearDown() override {
    PropertyPanel().ClearSelection();
    FreePropertyPanelForm();
    fx.reset();
    designer::ClearRegistries();
    UserLevel = savedLevel;
  }
};

TEST_F(PanelFormTest, HeaderAndDescriptionFollowTheCurrentRow) {
  TPropertyPanelForm& form = PropertyPanelForm();
  EXPECT_EQ(form.PropertyTypePanel->height(), 18);
  designer::ClearRegistries();  // only the description below is known
  designer::DoSetPropDesc(&TZefaText::StaticClass(), "Width", "How wide it prints.");
  auto* text = fx->Add(fx->page, 1, 1);
  PropertyPanel().Select(text);
  EXPECT_EQ(form.PropertyTypePanel->text().toStdString(), text->Name() + ": Text component");
  EXPECT_EQ(form.DescriptionTitle(), "Name property");
  EXPECT_EQ(form.DescriptionText(), "No description available.");
  form.Rows().SelectRow(form.Rows().IndexOfRow("Width"));
  EXPECT_EQ(form.DescriptionText(), "How wide it prints.");
  EXPECT_TRUE(form.PropertyDesc->toPlainText().contains("How wide it prints."));
  // For a person to look at (ZF_SCREENSHOTS names a folder): one text, two
  // texts, a locked text.
  if (const char* dir = std::getenv("ZF_SCREENSHOTS")) {
    QWidget* base = form.PropertyScrollBoxBase;
    base->resize(260, 420);
    base->show();
    base->grab().save(QString(dir) + "/inspector_one.png");
    auto* other = fx->Add(fx->page, 1, 2);
    PropertyPanel().Select(other);
    base->grab().save(QString(dir) + "/inspector_two.png");
    PropertyPanel().ClearSelection();
    text->SetLocked(true);
    PropertyPanel().Select(text);
    base->grab().save(QString(dir) + "/inspector_locked.png");
  }
  PropertyPanel().ClearSelection();
  EXPECT_EQ(form.PropertyTypePanel->text().toStdString(), "(none)");
}

TEST_F(PanelFormTest, MenuSwitchesAreStoredAndMarkTheProjectChanged) {
  TPropertyPanelForm& form = PropertyPanelForm();
  struct Case {
    QAction* action;
    bool designer::TEditorSettings::*value;
  };
  for (const Case c : {Case{form.PropertyHintsMI, &designer::TEditorSettings::ShowPropertyDesc},
                       Case{form.HighlightChangesMI, &designer::TEditorSettings::ShowChangedProps},
                       Case{form.ExcludeNSPPropsMI, &designer::TEditorSettings::ExcludeNSPProps}}) {
    fx->project->ClearChanged();
    const bool before = c.action->isChecked();
    c.action->toggle();
    EXPECT_EQ(designer::LoadEditorSettings().*c.value, !before) << c.action->text().toStdString();
    EXPECT_TRUE(fx->project->DataChanged);
    c.action->toggle();
    EXPECT_EQ(designer::LoadEditorSettings().*c.value, before);
  }
  EXPECT_EQ(form.PropertyDesc->isHidden(), !form.PropertyHintsMI->isChecked());
}

TEST_F(PanelFormTest, AStoredSplitOutsideThePanelIsClamped) {
  for (const int stored : {5, 100000}) {
    designer::TEditorSettings s = designer::LoadEditorSettings();
    s.PropertyWidth = stored;
    designer::WriteEditorSettings(s);
    FreePropertyPanelForm();
    TZefaPropertyInspector& view = PropertyPanelForm().Inspector();
    EXPECT_EQ(view.SplitPos(), stored < 20 ? 20 : view.width() - 20) << stored;
  }
}

TEST_F(PanelFormTest, AStoredSplitIsKeptForThePanelsLaterWidth) {
  // Dragged to 160 in a wide panel: the panel is narrower while it is made,
  // and shows 160 again once it is laid out at its width.
  designer::TEditorSettings s = designer::LoadEditorSettings();
  s.PropertyWidth = 160;
  designer::WriteEditorSettings(s);
  FreePropertyPanelForm();
  TZefaPropertyInspector& view = PropertyPanelForm().Inspector();
  view.resize(100, view.height());
  EXPECT_EQ(view.SplitPos(), 80);
  view.resize(256, view.height());
  EXPECT_EQ(view.SplitPos(), 160);
}

TEST_F(PanelFormTest, TheToolWindowTakesOverTheControls) {
  TPropertyPanelToolWindow window;
  EXPECT_EQ(window.Caption, "Property Panel");
  auto host = std::make_unique<QWidget>();
  window.CreateControls(host.get());
  EXPECT_EQ(PropertyPanelForm().PropertyScrollBoxBase->parentWidget(), host.get());
  host.reset();  // the host frees the controls; the form must not free them again
  FreePropertyPanelForm();
}

}  // namespace
}  // namespace zefa
