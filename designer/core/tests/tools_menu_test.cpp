// The Tools menu built from what project editors add: nesting by parent tag
// within an editor's own items, clicks delivered to the adding editor alone,
// and a hidden menu without editors.
#include <gtest/gtest.h>

#include <QtWidgets/QMenu>

#include <string>
#include <vector>

#include "designer/core/main_form.h"
#include "designer/core/plugin_registries.h"
#include "runtime/model/tool_menu_events.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {

namespace {
std::vector<std::string>* clicks = nullptr;
}

// Adds "<name> A" (tag 100), "<name> B" under 100 (tag 101) and "<name> C"
// under tag 999, which nobody has.
class TToolTestEditor : public TZefaProjectEditor, public IZefaToolMenuEvents {
  ZF_CLASS(TToolTestEditor)
 public:
  TToolTestEditor() = default;
  virtual std::string Label() const { return "first"; }
  void AddToolMenuItems(const TZefaAddMenuItemProc& Add) override {
    Add(this, Label() + " A", 100, 0);
    Add(this, Label() + " B", 101, 100);
    Add(this, Label() + " C", 102, 999);
  }
  void ToolMenuItemClick(int Tag) override {
    if (clicks) clicks->push_back(Label() + " " + std::to_string(Tag));
  }
};
ZF_DEFINE_CLASS(TToolTestEditor, TZefaProjectEditor, "toolmenutest")

class TToolTestSecondEditor : public TToolTestEditor {
  ZF_CLASS(TToolTestSecondEditor)
 public:
  TToolTestSecondEditor() = default;
  std::string Label() const override { return "second"; }
};
ZF_DEFINE_CLASS(TToolTestSecondEditor, TToolTestEditor, "toolmenutest")

namespace {

class ToolsMenuTest : public ::testing::Test {
 protected:
  TZefaHookScope hooks;
  std::vector<std::string> seen;
  void SetUp() override {
    clicks = &seen;
    ClearPluginRegistries();
    InstallPluginRegistryHooks();
    ToolMenuEventHandler = dynamic_cast<TZefaToolMenuEventHandler*>(
        RegisterZefaEventHandler(TZefaToolMenuEventHandler::StaticClass()));
  }
  void TearDown() override {
    ClearPluginRegistries();
    clicks = nullptr;
  }
  static QAction* Find(QMenu* Menu, const QString& Text) {
    for (QAction* a : Menu->actions()) {
      if (a->text() == Text) return a;
      if (a->menu())
        if (QAction* f = Find(a->menu(), Text)) return f;
    }
    return nullptr;
  }
  static QStringList Texts(QMenu* Menu) {
    QStringList out;
    for (QAction* a : Menu->actions()) out << a->text();
    return out;
  }
};

TEST_F(ToolsMenuTest, WithoutProjectEditorsTheMenuIsHidden) {
  TMainForm form;
  form.UpdateToolsMenu();
  EXPECT_FALSE(form.ToolsMenu()->menuAction()->isVisible());
}

TEST_F(ToolsMenuTest, ItemsNestUnderTheirOwnEditorsParentsAndClicksReachOnlyThatEditor) {
  RegisterZefaProjectEditor(TToolTestEditor::StaticClass());
  RegisterZefaProjectEditor(TToolTestSecondEditor::StaticClass());
  ConnectEventHandlers();
  TMainForm form;
  form.UpdateToolsMenu();
  QMenu* tools = form.ToolsMenu();
  EXPECT_TRUE(tools->menuAction()->isVisible());
  EXPECT_EQ(Texts(tools), (QStringList{"Toolbars", "Tool Windows", "first A", "first C", "second A", "second C"}));
  for (const char* label : {"first", "second"}) {
    QAction* a = Find(tools, QString("%1 A").arg(label));
    ASSERT_NE(a->menu(), nullptr) << label;
    EXPECT_EQ(Texts(a->menu()), QStringList{QString("%1 B").arg(label)});
  }

  Find(tools, "first A")->trigger();  // only opens its submenu now
  Find(tools, "second B")->trigger();
  Find(tools, "first C")->trigger();
  EXPECT_EQ(seen, (std::vector<std::string>{"second 101", "first 102"}));

  // Outside the build the callback adds nothing to the menu.
  form.AddMenuItem(nullptr, "late", 5, 0);
  EXPECT_EQ(Find(tools, "late"), nullptr);
}

}  // namespace
}  // namespace zefa::designer
