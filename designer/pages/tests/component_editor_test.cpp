// A double click on the canvas hands the one selected component to its
// component editor's default action, and the editor goes afterwards, also
// when the action raises.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <string>
#include <vector>

#include "designer/pages/tests/page_fixture.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/project_plugins.h"

namespace zefa {
namespace {

// Shared log of the editor's actions and its end. The double click creates the editor itself, so
// the test has no pointer to ask.
std::vector<std::string> calls;

class TRecordingEditor : public TZefaComponentEditor {
  ZF_CLASS(TRecordingEditor)
 public:
  TRecordingEditor() = default;
  // Static for the same reason: the test must set it before the instance exists. It keeps its
  // value between double clicks.
  static bool Raise;
  void ItemClick(int Tag) override {
    // Logged before the raise, so the call shows up in the failing case too.
    calls.push_back(Component->Name() + " " + std::to_string(Tag));
    if (Raise) throw EZefaClass("the editor failed");
  }
  void beforeDestruction() override {
    calls.push_back("freed");
    TZefaComponentEditor::beforeDestruction();
  }
};
bool TRecordingEditor::Raise = false;
ZF_DEFINE_CLASS(TRecordingEditor, TZefaComponentEditor, "componenteditortest")

struct Boxes : platform::UiServices {
  int Count = 0;
  int MessageBox(platform::MsgKind, const std::string&, platform::MsgButtons, int Default) override {
    ++Count;
    return Default;
  }
};

}  // namespace

TEST(ComponentEditorTest, DoubleClickRunsTheDefaultActionOfTheOneSelectedComponent) {
  testing::PageFixture f;
  auto* text = f.Add(f.page, 1, 1);
  auto* other = f.Add(f.page, 3, 3);
  // Ignores the class it is given, so any component gets the recording editor.
  FindComponentEditorProc = [](const TClassInfo*) { return &TRecordingEditor::StaticClass(); };
  auto boxes = std::make_unique<Boxes>();
  Boxes* counter = boxes.get();
  auto saved = platform::InstallServices(std::move(boxes));
  calls.clear();
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(text);
  // Clicks 4 pixels inside the text's top left corner. At 75 % of 96 dpi the text of 1 by 0.25
  // inches covers 72 by 18 pixels, so the point lies well within it.
  QTest::mouseDClick(f.canvas.get(), Qt::LeftButton, Qt::NoModifier,
                     QPoint(f.canvas->XU2I(text->GetLeft()) + 4, f.canvas->YU2I(text->GetTop()) + 4));
  EXPECT_EQ(calls, (std::vector<std::string>{text->Name() + " -1", "freed"}));
  calls.clear();
  TRecordingEditor::Raise = true;
  QTest::mouseDClick(f.canvas.get(), Qt::LeftButton, Qt::NoModifier,
                     QPoint(f.canvas->XU2I(text->GetLeft()) + 4, f.canvas->YU2I(text->GetTop()) + 4));
  EXPECT_EQ(calls, (std::vector<std::string>{text->Name() + " -1", "freed"}));
  // The count covers both double clicks: the successful one shows no box and the raising one shows
  // exactly one.
  EXPECT_EQ(counter->Count, 1);
  calls.clear();
  PropertyPanel().Select(other);  // two selected: no editor
  // Called directly, without a simulated mouse press that could change the selection of two.
  f.canvas->DoubleClick();
  EXPECT_TRUE(calls.empty());
  // The flag, the hook and the services are global and outlive the test, so they are put back.
  // Installing the saved services also ends the life of counter's object.
  TRecordingEditor::Raise = false;
  FindComponentEditorProc = nullptr;
  platform::InstallServices(std::move(saved));
}

}  // namespace zefa
