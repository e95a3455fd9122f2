// The event editor page over the sample project: lists, descriptions, new
// events, page listing, the memo's line ends, and the compile's error path
// through a stand-in compiler that fails on a marked line.
#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <cstdlib>
#include <string>
#include <vector>

#include "designer/pages/property_panel.h"
#include "designer/tools/event_editor/editor_event_designer.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_event.h"
#include "script/compile_errors.h"
#include "script/compiler_registry.h"
#include "script/cpu_module.h"
#include "script/delphi_compiler.h"
#include "testing/null_designer.h"
#include "testing/marked_line_compiler.h"

namespace zefa::designer {
namespace {

using zefa::testing::TMarkedLineCompiler;

using TStubDesigner = zefa::testing::TNullDesigner;

// Stands in for the platform's message boxes: it keeps each text and answers with the default
// button at once, so a compile can report without a person at the screen.
class BoxRecorder : public platform::UiServices {
 public:
  std::vector<std::string> Boxes;
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
    Boxes.push_back(Text);
    return Default;
  }
};

// Searches depth first: a component is compared before the ones inside it, and the first match
// ends the search. Root's own name is not compared, and a child that is not a TZefaComponent is
// passed over with all it owns.
TZefaComponent* FindNamed(TComponent* Root, const std::string& Name) {
  for (int i = 0; i < Root->ComponentCount(); ++i) {
    auto* c = dynamic_cast<TZefaComponent*>(Root->Components(i));
    if (!c) continue;
    if (c->Name() == Name) return c;
    if (TZefaComponent* found = FindNamed(c, Name)) return found;
  }
  return nullptr;
}

class EventEditorTest : public ::testing::Test {
 protected:
  TOwned<TZefaProjectManager> pm;
  TStubDesigner stub;
  TZefaText* body1 = nullptr;
  // A plain view of the recorder, which the platform services own from SetUp until TearDown
  // installs the saved services again.
  BoxRecorder* ui = nullptr;
  std::unique_ptr<platform::UiServices> saved;
  TCompilerClass standIn = CompilerClassOf<TMarkedLineCompiler>();
  // Remembers whether "Delphi" gave the real compiler before the test, so that TearDown registers
  // it again only if it was there.
  bool realCompiler = false;
  decltype(GetPropDescProc) savedDesc = GetPropDescProc;

  void SetUp() override {
    // The static makes the queued registrations run once per process, though SetUp runs before
    // each test.
    static const bool registered = (CallRegisters("ZFCL"), true);
    (void)registered;
    // Has to be asked before the next line takes the real compiler out of the registry.
    realCompiler = dynamic_cast<TZefaDelphiCompiler*>(CreateCompiler("Delphi").get()) != nullptr;
    UnregisterCompiler(CompilerClassOf<TZefaDelphiCompiler>());
    RegisterCompiler(standIn);
    auto s = std::make_unique<BoxRecorder>();
    // The pointer is taken before the move, which leaves s empty.
    ui = s.get();
    saved = platform::InstallServices(std::move(s));
    pm.reset(Create<TZefaProjectManager>(nullptr));
    pm->SetName("ZefaProject");
    pm->FileName = ZF_SAMPLE_PROJECT;
    pm->Load();
    // Loading may mark the project as changed, so the flag is cleared to let DataChanged tell what
    // the test itself did.
    pm->ClearChanged();
    ProjectManager = pm.get();
    body1 = dynamic_cast<TZefaText*>(FindNamed(pm.get(), "Body1"));
    ASSERT_TRUE(body1);
    CurrentDesigner = &stub;
    PropertyPanel().ClearSelection();
    // The form comes from a global function and may still show page mode from an earlier test, so
    // the mode is set here.
    Form().btnShowSelectedEvents->setChecked(true);
  }
  void TearDown() override {
    // The memo's text is stored while its event still exists. The selection and both globals are
    // then let go before pm.reset(), so none of them points into a destroyed project.
    Form().StoreSource();
    PropertyPanel().ClearSelection();
    CurrentDesigner = nullptr;
    ProjectManager = nullptr;
    pm.reset();
    GetPropDescProc = savedDesc;
    platform::InstallServices(std::move(saved));
    UnregisterCompiler(standIn);
    if (realCompiler) RegisterDelphiCompiler();
    CompileModule = nullptr;
  }
  TSourceEditorForm& Form() { return SourceEditorForm(); }
  std::string Desc() { return Form().EventDesc->toPlainText().toStdString(); }
  std::vector<std::string> Defined() {
    std::vector<std::string> d;
    for (int i = 0; i < Form().DefinedLB->count(); ++i) d.push_back(Form().DefinedLB->item(i)->text().toStdString());
    return d;
  }
  bool Available(const std::string& Name) { return Form().AvailableCB->findText(QString::fromStdString(Name)) >= 0; }
  // Null leaves the selection empty. Refresh is called by hand, so the form shows the new
  // selection before the test reads it.
  void Select(TZefaComponent* C) {
    PropertyPanel().ClearSelection();
    if (C) PropertyPanel().Select(C);
    Form().Refresh();
  }
  // Creates the event through the form's own click handler, then sets the body directly.
  // StoreSource comes before that, so the memo's old text cannot later overwrite Body, and
  // ClearChanged comes last because adding the event marks the project.
  TZefaStringEvent* AddOnGetText(const std::string& Body) {
    Select(body1);
    Form().AvailableCBClick("OnGetText");
    Form().StoreSource();
    body1->GetOnGetText()->Body = Body;
    Form().Refresh();
    pm->ClearChanged();
    return body1->GetOnGetText();
  }
};

TEST_F(EventEditorTest, ListsAndDescriptionFollowTheSelection) {
  Select(nullptr);
  EXPECT_EQ(Desc(), "(No component selected)");
  EXPECT_FALSE(Form().AvailableCB->isEnabled());
  EXPECT_FALSE(Form().DefinedLB->isEnabled());
  EXPECT_TRUE(Form().SyntaxMemo->isReadOnly());

  Select(body1);
  EXPECT_EQ(Desc(), "Body1 (No events defined)");
  EXPECT_TRUE(Available("OnGetText"));
  EXPECT_FALSE(Form().butnCompile->isEnabled());
  EXPECT_TRUE(Form().SyntaxMemo->isReadOnly());

  GetPropDescProc = [](const TClassInfo*, const std::string& Prop, std::string& Text) {
    // The text before the bar is shown as the description and the text after it as the parameters,
    // as the expected Desc() below spells out.
    Text = Prop == "OnGetText" ? "Changes the printed text|Value: string" : "Runs before printing";
  };
  Form().AvailableCBClick("OnGetText");
  EXPECT_TRUE(pm->DataChanged);
  ASSERT_TRUE(body1->GetOnGetText());
  EXPECT_EQ(body1->GetOnGetText()->Sender, body1);
  // Adding the event moves its name from the available list to the defined one.
  EXPECT_EQ(Defined(), std::vector<std::string>{"OnGetText"});
  EXPECT_FALSE(Available("OnGetText"));
  EXPECT_TRUE(Form().butnCompile->isEnabled());
  EXPECT_FALSE(Form().SyntaxMemo->isReadOnly());
  EXPECT_EQ(Desc(), "Body1 OnGetText event\n\nParameters: Value: string\n\nDescription: Changes the printed text\n");

  // Page mode lists every defined event of the page as component.event.
  Form().ShowPageEvents();
  EXPECT_EQ(Defined(), std::vector<std::string>{"Body1.OnGetText"});
  EXPECT_FALSE(Form().AvailableCB->isEnabled());
  EXPECT_EQ(Form().CurrentEvent(), body1->GetOnGetText());
  EXPECT_EQ(Desc().substr(0, Desc().find('\n')), "Body1.OnGetText event");
  Form().ShowSelectedEvents();
  // Without a bar the whole text counts as the description, and the parameters read "none".
  GetPropDescProc = [](const TClassInfo*, const std::string&, std::string& Text) { Text = "No bar here"; };
  Form().Refresh();
  EXPECT_NE(Desc().find("Parameters: none"), std::string::npos) << Desc();
  EXPECT_NE(Desc().find("Description: No bar here"), std::string::npos) << Desc();
}

TEST_F(EventEditorTest, ViewingNeverMarksChangedAndEditsKeepCrLf) {
  TZefaStringEvent* e = AddOnGetText("Value := 'a';\r\nValue := 'b';");
  EXPECT_EQ(Form().SyntaxMemo->toPlainText().toStdString(), "Value := 'a';\nValue := 'b';");
  // Switching modes and storing an untouched memo must not count as an edit, although the memo
  // holds "\n" where the body holds "\r\n".
  Form().ShowPageEvents();
  Form().ShowSelectedEvents();
  Form().StoreSource();
  EXPECT_FALSE(pm->DataChanged);
  Form().Refresh();
  // appendPlainText starts a new line by itself. The edit has to reach the body and the changed
  // flag without a call to StoreSource.
  Form().SyntaxMemo->appendPlainText("Value := 'c';");
  EXPECT_TRUE(pm->DataChanged);
  EXPECT_EQ(e->Body, "Value := 'a';\r\nValue := 'b';\r\nValue := 'c';");
}

TEST_F(EventEditorTest, CompileFinishesOrPutsTheCaretAtTheError) {
  TZefaStringEvent* e = AddOnGetText("Value := 'ok';");
  Form().Compile();
  ASSERT_FALSE(ui->Boxes.empty());
  EXPECT_EQ(ui->Boxes.back(), "Compile finished.");
  // The binding of the good compile is kept for comparison after the failed one.
  const int32_t position = e->Position;
  TZefaProjectItem* owner = e->ModuleOwner;
  EXPECT_NE(position, 0);

  // An error on the third line: select Body1 from elsewhere to see it found.
  Select(nullptr);
  e->Body = "Value := 'a';\r\nValue := 'b';\r\nValue FAIL x;";
  pm->ClearChanged();
  Form().Compile();
  EXPECT_EQ(PropertyPanel().Selection(0), body1);
  EXPECT_EQ(Form().CurrentEvent(), e);
  EXPECT_FALSE(pm->DataChanged) << "finding the event changes nothing";
  const QTextCursor caret = Form().SyntaxMemo->textCursor();
  // Block numbers count from zero, so the third line is block 2.
  EXPECT_EQ(caret.blockNumber(), 2);
  // In "Value FAIL x;" the marker starts at the seventh character, and the caret is expected three
  // before that, at position 4.
  EXPECT_EQ(caret.positionInBlock(), 7 - 3);
  EXPECT_NE(ui->Boxes.back().find(";"), std::string::npos);
  // The picture is saved only when the variable names a folder; the test's result does not depend
  // on it.
  if (const char* dir = std::getenv("ZF_SCREENSHOT_DIR"))
    Form().grab().save(QString::fromStdString(std::string(dir) + "/event_editor_error.png"));
  // The failed compile left the earlier binding in place.
  EXPECT_EQ(e->Position, position);
  EXPECT_EQ(e->ModuleOwner, owner);
}

// Each pair is checked in both directions: empty text, no line end, an empty line with a closing
// line end, and a letter of more than one byte.
TEST(EventEditorText, MemoAndBodyLineEnds) {
  const struct {
    std::string Memo, Body;
  } cases[] = {{"", ""}, {"a", "a"}, {"a\nb", "a\r\nb"}, {"a\n\nb\n", "a\r\n\r\nb\r\n"}, {"ü\nx", "ü\r\nx"}};
  for (const auto& c : cases) {
    EXPECT_EQ(MemoToBody(c.Memo), c.Body);
    EXPECT_EQ(BodyToMemo(c.Body), c.Memo);
  }
  // A text that already has "\r\n" must not get a second "\r".
  EXPECT_EQ(MemoToBody("a\r\nb"), "a\r\nb");
}

}  // namespace
}  // namespace zefa::designer
