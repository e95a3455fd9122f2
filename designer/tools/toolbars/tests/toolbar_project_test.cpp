// The project toolbar in a whole designer cycle: command order heard by a
// recording plug-in, the host's save callbacks, the commands' visibility,
// the Project menu merged into the menu bar and the shortcut table's keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <string>
#include <vector>

#include "designer/core/designer_library.h"
#include "designer/core/main_form.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/event_editor/editor_event_designer.h"
#include "designer/tools/toolbars/toolbar_project.h"
#include "designer/tools/toolbars/toolbar_project_tree.h"
#include "designer/tools/toolbars/toolbar_support.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/string_list.h"
#include "runtime/output/render/render.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_event.h"
#include "runtime/model/zefa_report.h"
#include "script/compiler_registry.h"
#include "script/compile_errors.h"
#include "script/cpu_module.h"
#include "script/delphi_compiler.h"
#include "testing/marked_line_compiler.h"
#include "testing/null_designer.h"

namespace zefa::designer {

// Hears the designer's events; its answers to the questions are set by the test.
class TRecordingToolEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TRecordingToolEditor)
 public:
  TRecordingToolEditor() = default;
  // Static because the test registers only the class and holds no editor object of its own to ask.
  // While it is null, Say drops the events.
  static inline std::vector<std::string>* Log = nullptr;
  static inline bool Answer = true;
  void Say(const std::string& S) {
    if (Log) Log->push_back(S);
  }
  // The comma operator logs the call first and then returns Answer; the other questions work the
  // same way.
  bool BeforeNewReport() override { return Say("BeforeNewReport"), Answer; }
  // R is null when no report came about, and the log then says nil.
  void AfterNewReport(TZefaReport* R) override { Say("AfterNewReport(" + (R ? R->Name() : "nil") + ")"); }
  bool BeforeNewDataObject() override { return Say("BeforeNewDataObject"), Answer; }
  void AfterNewDataObject(TZefaProjectItem* D) override { Say("AfterNewDataObject(" + D->Name() + ")"); }
  bool BeforeNewReportPage() override { return Say("BeforeNewReportPage"), Answer; }
  void AfterNewReportPage(TZefaPage*) override { Say("AfterNewReportPage"); }
  void PrepareViewChange(bool B) override { Say("PrepareViewChange(" + std::to_string(B) + ")"); }
  void AfterViewChange(bool B) override { Say("AfterViewChange(" + std::to_string(B) + ")"); }
  bool BeforeReportPrint() override { return Say("BeforeReportPrint"), Answer; }
  void AfterReportPrint() override { Say("AfterReportPrint"); }
};
ZF_DEFINE_CLASS(TRecordingToolEditor, TZefaMasterProjectEditor, "toolbar_project_test")

namespace {

class RecordingServices : public platform::UiServices {
 public:
  explicit RecordingServices(std::vector<std::string>* m) : Messages(m) {}
  // Belongs to the fixture, which puts the old services back in TearDown before this vector goes.
  std::vector<std::string>* Messages;
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
    Messages->push_back(Text);
    return Default;
  }
};

// A page canvas that is nothing but there.
using TNoCanvas = zefa::testing::TNullDesigner;

struct TSaved {
  std::vector<uint8_t> Bytes;
  // Starts as true, so that a later false proves the callback ran and found the flag cleared.
  bool ChangedInside = true;
  intptr_t Context = 0;
  int Calls = 0;
};
// The save callback is a plain function and cannot reach the fixture, so SetUp points this at the
// fixture's record and TearDown clears it.
TSaved* saved = nullptr;

void SaveCallback(void* Buffer, int32_t Size, intptr_t Context) {
  // Copied during the call, so the test does not depend on how long the host's buffer lives.
  saved->Bytes.assign(static_cast<uint8_t*>(Buffer), static_cast<uint8_t*>(Buffer) + Size);
  // Read inside the callback on purpose: it shows that the project already counts as unchanged
  // while the host is receiving the bytes.
  saved->ChangedInside = Library().Project->DataChanged;
  saved->Context = Context;
  ++saved->Calls;
}

// Streams the project independently of the save command, to give a byte-for-byte comparison with
// what the callback received.
std::vector<uint8_t> Image(TZefaProjectManager& Pm) {
  TOwned<TMemoryStream> s(Create<TMemoryStream>());
  Pm.SaveToStream(*s);
  return s->Bytes();
}

// Gives each test a designer cycle of its own. SetUp only installs the recording parts; the test
// calls Start itself, because it may choose the save callbacks or has to prepare something, such
// as another compiler, before the designer exists. TearDown then frees everything in the opposite
// order.
class ProjectToolbarTest : public ::testing::Test {
 protected:
  std::vector<std::string> messages, log;
  std::unique_ptr<platform::UiServices> oldServices;
  TSaved save;
  int executed = 0;

  void SetUp() override {
    // SetUp runs for each test, but the static initialiser runs once per process, so the editor's
    // register procedure is queued a single time and later cycles rely on that entry.
    static const bool queued =
        (RegisterProc("IDE", [] { RegisterZefaProjectEditor(TRecordingToolEditor::StaticClass()); }), true);
    (void)queued;
    oldServices = platform::InstallServices(std::make_unique<RecordingServices>(&messages));
    saved = &save;
    TRecordingToolEditor::Answer = true;
    // Counts the runs in place of running the report, so a test can tell whether the command got
    // that far.
    ExecuteReportProc = [this](TZefaReport&) { ++executed; };
  }
  void TearDown() override {
    // Cut off first, so that nothing sent while the designer closes ends up in the log.
    TRecordingToolEditor::Log = nullptr;
    // A canvas that was local to the test body no longer exists at this point, so the pointer is
    // cleared before the designer is freed.
    CurrentDesigner = nullptr;
    CommitPanelEditProc = nullptr;
    DataConnectionDialogProc = nullptr;
    // The counting procedure captured this fixture and must not outlive it; from here on a report
    // is really executed again.
    ExecuteReportProc = [](TZefaReport& Report) { Report.Execute(nullptr); };
    // The designer goes before the runtime it was created on, the reverse of Start.
    DesignerFreeImpl();
    ZefaFreeImpl();
    // Comes after both frees, so a message box during the shutdown is still recorded and does not
    // open.
    platform::InstallServices(std::move(oldServices));
    saved = nullptr;
  }
  void Start(TDesignerSaveProc Save = SaveCallback, TDesignerSaveProc SaveAs = SaveCallback) {
    ZefaCreateImpl(nullptr, 0);
    // 77 is only a recognisable context value; the save test expects it back unchanged in the
    // callback.
    DesignerCreateImpl(77, Save, SaveAs);
    // Attached after the creation, so events of the start-up stay out and the log begins empty.
    TRecordingToolEditor::Log = &log;
  }
  // Looked up on each call, because every designer cycle makes a new form; a reference kept from
  // the first cycle would be stale in the second.
  TProjectToolbarForm& F() { return *ProjectToolbarForm; }
  TZefaProjectManager& Pm() { return *Library().Project; }
  TMainForm& Main() { return *Library().MainForm; }
};

TEST_F(ProjectToolbarTest, ActionsAsTabled) {
  Start();
  struct Row {
    QAction* Action;
    const char* Caption;
    const char* Hint;
    int Image;
  };
  // The commands with pictures 0 to 7 are the eight on the toolbar checked below; those with -1
  // are not on it.
  for (const Row& r : {Row{F().actnProjectNew, "&New", "New Project", 0},
                       Row{F().actnProjectOpen, "&Open...", "Open Project", 1},
                       Row{F().actnProjectSave, "&Save", "Save Project", 2},
                       Row{F().actnNewReport, "New &Report", "New Report", 3},
                       Row{F().actnNewGlobalPage, "New &Global Page", "New Global Page", 4},
                       Row{F().actnNewDataObject, "New &Data Object", "New Data Object", 5},
                       Row{F().actnNewReportPage, "New Report &Page", "New Report Page", 6},
                       Row{F().actnExecuteReport, "Execute Report", "Execute Report", 7},
                       Row{F().actnProjectSaveAs, "Save &As...", "Save Project As...", -1},
                       Row{F().actnProjectImport, "&Import...", "Import into Project", -1},
                       Row{F().actnProjectExport, "&Export...", "Export from Project", -1},
                       Row{F().actnProjectExit, "E&xit", "Exit Project", -1}}) {
    SCOPED_TRACE(r.Caption);
    EXPECT_EQ(r.Action->text().toStdString(), r.Caption);
    EXPECT_EQ(r.Action->toolTip().toStdString(), r.Hint);
    EXPECT_EQ(r.Action->property("ImageIndex").toInt(), r.Image);
    EXPECT_EQ(r.Action->property("Category").toString().toStdString(), "Project");
  }
  EXPECT_EQ(F().ProjectReopenMI->text().toStdString(), "Reopen Proje&ct");
  EXPECT_EQ(F().menuProject->title().toStdString(), "&Project");
  // The toolbar: New, Open, Save | New Report, New Global Page, New Data
  // Object, New Report Page | Execute Report.
  QToolBar* bar = FindToolbar(Main(), "TProjectToolbar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->windowTitle().toStdString(), "Project");
  std::vector<std::string> items;
  // children() keeps the order of creation, so each separator is compared in its place among the
  // buttons and not merely counted.
  for (QObject* o : bar->findChild<QWidget*>("Items")->children())
    if (auto* b = qobject_cast<QToolButton*>(o))
      items.push_back(b->defaultAction()->objectName().toStdString());
    else if (o->objectName() == "Separator")
      items.push_back("|");
  EXPECT_EQ(items, (std::vector<std::string>{"actnProjectNew", "actnProjectOpen", "actnProjectSave", "|",
                                             "actnNewReport", "actnNewGlobalPage", "actnNewDataObject",
                                             "actnNewReportPage", "|", "actnExecuteReport"}));
}

TEST_F(ProjectToolbarTest, ReportRunsFromTheDesignerOfferPdfAndHtml) {
  // Reads the list anew on each call, since the designer's start and end are expected to change
  // it.
  auto names = [] {
    TOwned<TStringList> list(Create<TStringList>());
    GetRenderList(*list);
    std::vector<std::string> out;
    for (int i = 0; i < list->Count(); ++i) out.push_back(list->Strings(i));
    return out;
  };
  const size_t before = names().size();
  Start();
  const std::vector<std::string> offered = names();
  // The designer adds its two formats behind those already there, so the last two names are the
  // ones to compare.
  ASSERT_EQ(offered.size(), before + 2);
  EXPECT_EQ(std::vector<std::string>(offered.end() - 2, offered.end()),
            (std::vector<std::string>{"Adobe Acrobat (PDF)", "Web Page (HTML)"}));
  // TearDown calls this again, so the second call has to cope with a designer that is already
  // gone.
  DesignerFreeImpl();
  EXPECT_EQ(names().size(), before);
}

TEST_F(ProjectToolbarTest, NewReportSendsItsEventsAroundTheViewChangeAlsoWhenItFails) {
  Start();
  F().actnNewReport->trigger();
  ASSERT_EQ(Pm().Reports.size(), 1u);
  const std::string name = Pm().Reports[0]->Name();
  // The view change encloses the making of the report, and AfterNewReport comes last, once the
  // report has its name.
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeNewReport", "PrepareViewChange(0)", "AfterViewChange(0)",
                                           "AfterNewReport(" + name + ")"}));
  log.clear();
  TRecordingToolEditor::Answer = false;  // a plug-in says no: nothing, silently
  F().actnNewReport->trigger();
  EXPECT_EQ(log, std::vector<std::string>{"BeforeNewReport"});
  EXPECT_EQ(Pm().Reports.size(), 1u);
  log.clear();
  TRecordingToolEditor::Answer = true;
  TNoCanvas canvas;
  // With a canvas present the command stores the pending panel edit first; an empty canvas is
  // enough to reach the procedure that throws.
  CurrentDesigner = &canvas;
  CommitPanelEditProc = [] { throw EZefaException("commit failed"); };
  F().actnNewReport->trigger();
  // The exception ends the command, yet PrepareViewChange still gets its AfterViewChange, and
  // AfterNewReport is sent with no report. The error text reaches the user once.
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeNewReport", "PrepareViewChange(0)", "AfterViewChange(0)",
                                           "AfterNewReport(nil)"}));
  EXPECT_EQ(messages, std::vector<std::string>{"commit failed"});
}

TEST_F(ProjectToolbarTest, TheTreeShowsTheProjectFromTheStart) {
  Start();
  ASSERT_NE(ProjectTreeForm, nullptr);
  ASSERT_NE(ProjectTreeForm->ProjectNode, nullptr);
  F().actnNewReport->trigger();
  TZefaReport* report = Pm().Reports.at(0);
  ASSERT_NE(NodeOf(report), nullptr);
  // Reports hang under the first root node.
  EXPECT_EQ(NodeOf(report)->parent(), ProjectTreeForm->RootNodes[0]);
  EXPECT_EQ(NodeOf(report)->childCount(), 1);  // its first page
  // "Open Project Tree to Selected" reaches the tree.
  ProjectTreeForm->CollapseAll();
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(report->Child(0));
  QAction* go = Main().FindAction("GotoTreeNodeAI");
  ASSERT_NE(go, nullptr);
  go->trigger();
  // CollapseAll had closed this node, so only the command can have opened it.
  EXPECT_TRUE(NodeOf(report)->isExpanded());
  PropertyPanel().ClearSelection();
}

// A host may close the designer and open it again on the same runtime: the
// second window builds its own bars from the new forms' actions, its tree
// shows the project and its keys run the new forms' commands.
TEST_F(ProjectToolbarTest, ASecondDesignerCycleBuildsItsOwnBarsTreeAndKeys) {
  Start();
  // Only the designer is freed; the runtime made by Start stays and carries the second designer.
  DesignerFreeImpl();
  DesignerCreateImpl(77, SaveCallback, SaveCallback);
  QToolBar* bar = FindToolbar(Main(), "TProjectToolbar");
  ASSERT_NE(bar, nullptr);
  std::vector<QAction*> shown;
  for (QToolButton* b : bar->findChildren<QToolButton*>()) shown.push_back(b->defaultAction());
  // Compared by pointer, so a bar that still showed actions of the first cycle's form would fail
  // even with the same captions.
  EXPECT_NE(std::find(shown.begin(), shown.end(), F().actnExecuteReport), shown.end());
  ASSERT_NE(ProjectTreeForm, nullptr);
  EXPECT_NE(ProjectTreeForm->ProjectNode, nullptr);
  F().actnNewReport->trigger();
  EXPECT_NE(NodeOf(Pm().Reports.at(0)), nullptr);
  EXPECT_TRUE(Main().FormKeyDown(Qt::Key_F9, Qt::NoModifier));
  EXPECT_EQ(executed, 1);  // once: one table runs the key
}

TEST_F(ProjectToolbarTest, NewDataObjectSelectsWhatTheDialogMade) {
  Start();
  F().actnNewReport->trigger();
  TZefaPropertyPanel& panel = PropertyPanel();
  // Something is selected beforehand, to show that the command empties the selection even when
  // nothing gets made.
  panel.Select(Pm().Reports[0]);
  log.clear();
  F().actnNewDataObject->trigger();  // no dialog in this build, or cancelled
  EXPECT_EQ(panel.SelectionCount(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"BeforeNewDataObject"});
  TZefaPage* made = nullptr;
  // Returns a page, which is a component but no data object, to reach the case where the result is
  // selected without an AfterNewDataObject.
  DataConnectionDialogProc = [&](QWidget*) -> TComponent* { return made = Pm().NewGlobalPage(); };
  F().actnNewDataObject->trigger();  // not a data object: selected, no event
  ASSERT_EQ(panel.SelectionCount(), 1);
  EXPECT_EQ(panel.Selection(0), made);
  // One BeforeNewDataObject for each of the two triggers; an event after the making would be a
  // third entry.
  EXPECT_EQ(log.size(), 2u);
  panel.ClearSelection();
}

TEST_F(ProjectToolbarTest, ExecuteReportKeepsTheSelectionAndNeedsAnActiveReport) {
  Start();
  // A fresh project has no report, so neither running one nor adding a page to one is offered.
  EXPECT_FALSE(F().actnExecuteReport->isEnabled());
  EXPECT_FALSE(F().actnNewReportPage->isEnabled());
  EXPECT_TRUE(Main().FormKeyDown(Qt::Key_F9, Qt::NoModifier));  // the table's key, but nothing to run
  F().actnNewReportPage->trigger();
  EXPECT_EQ(executed, 0);
  EXPECT_TRUE(log.empty());
  F().actnNewReport->trigger();
  EXPECT_TRUE(F().actnExecuteReport->isEnabled());
  // The new report's page opened selected; the report alone now.
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(Pm().Reports[0]);
  log.clear();
  EXPECT_TRUE(Main().FormKeyDown(Qt::Key_F9, Qt::NoModifier));
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeReportPrint", "AfterReportPrint"}));
  // The report was selected before the run and still is afterwards.
  EXPECT_EQ(PropertyPanel().SelectionCount(), 1);
  TRecordingToolEditor::Answer = false;
  F().actnExecuteReport->trigger();
  // The refusal in BeforeReportPrint stops the run, so the count stays at 1.
  EXPECT_EQ(executed, 1);
  F().actnNewReportPage->trigger();
  // The one child is the page that came with the new report; the refused command added none.
  EXPECT_EQ(Pm().Reports[0]->ChildCount(), 1);
  TRecordingToolEditor::Answer = true;
  log.clear();
  F().actnNewReportPage->trigger();
  EXPECT_EQ(Pm().Reports[0]->ChildCount(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeNewReportPage", "AfterNewReportPage"}));
  // A new item starts from an empty selection: only the new page, which
  // the page designer opened, is selected.
  ASSERT_EQ(PropertyPanel().SelectionCount(), 1);
  EXPECT_EQ(PropertyPanel().Selection(0), Pm().Reports[0]->Child(1));
  PropertyPanel().ClearSelection();
}

using zefa::testing::TMarkedLineCompiler;

// Execute compiles the project first: after an error the report does not
// run on the modules of the last good compile, the error is shown where it
// is; once mended, the report runs on the new code.
TEST_F(ProjectToolbarTest, ExecuteCompilesFirstAndStopsOnAnError) {
  // Notes whether the real compiler was registered, so that the guard puts back only what was
  // there.
  const bool realCompiler = dynamic_cast<TZefaDelphiCompiler*>(CreateCompiler("Delphi").get()) != nullptr;
  // Taken out before the test compiler goes in, so a project compiled here does not find the real
  // one.
  UnregisterCompiler(CompilerClassOf<TZefaDelphiCompiler>());
  const TCompilerClass standIn = CompilerClassOf<TMarkedLineCompiler>();
  RegisterCompiler(standIn);
  // Runs when the body is left, also by a failed ASSERT, which returns early; without it later
  // tests would compile with the test compiler.
  TScopeGuard restore([&] {
    UnregisterCompiler(standIn);
    if (realCompiler) RegisterDelphiCompiler();
    CompileModule = nullptr;
  });
  Start();
  F().actnNewReport->trigger();
  auto* page = dynamic_cast<TZefaPage*>(Pm().Reports[0]->Child(0));
  ASSERT_NE(page, nullptr);
  auto* text = Create<TZefaText>(page);
  text->SetParent(page);
  text->SetName("Text1");
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(text);
  TSourceEditorForm& editor = SourceEditorForm();
  // Does by hand what a person does in the event editor: Refresh takes up the selected text
  // control, the click picks its event and StoreSource creates it. The control therefore has to be
  // selected before this.
  editor.Refresh();
  editor.AvailableCBClick("OnGetText");
  editor.StoreSource();
  TZefaStringEvent* event = text->GetOnGetText();
  ASSERT_NE(event, nullptr);
  event->Body = "Value := 'good';";
  F().actnExecuteReport->trigger();
  ASSERT_EQ(executed, 1) << (messages.empty() ? "" : messages.back());
  // Kept from the good compile, to see below that a failed one leaves the event's place in the
  // compiled code alone.
  const int32_t goodPosition = event->Position;
  ASSERT_NE(event->ModuleOwner, nullptr);

  // The second line is the one the test compiler is meant to reject.
  event->Body = "Value := 'bad'\r\nValue FAIL;";
  // Emptied, so that finding the text control selected later is the work of the error display.
  PropertyPanel().ClearSelection();
  messages.clear();
  log.clear();
  F().actnExecuteReport->trigger();
  EXPECT_EQ(executed, 1);
  ASSERT_EQ(messages.size(), 1u);
  // A run that never took place must not be reported as finished.
  EXPECT_EQ(std::find(log.begin(), log.end(), "AfterReportPrint"), log.end());
  EXPECT_EQ(event->Position, goodPosition);
  ASSERT_EQ(PropertyPanel().SelectionCount(), 1);
  EXPECT_EQ(PropertyPanel().Selection(0), text);
  EXPECT_EQ(editor.CurrentEvent(), event);
  EXPECT_TRUE(Main().DesignerControl()->currentWidget()->isAncestorOf(editor.SourceEditorPanel))
      << "the event editor's tab comes to the front";

  // Mended where the person sees it: in the event editor's memo.
  editor.SyntaxMemo->setPlainText("Value := 'mended';");
  // The memo's change reaches the event at once; StoreSource is not called here.
  EXPECT_EQ(event->Body, "Value := 'mended';");
  messages.clear();
  F().actnExecuteReport->trigger();
  EXPECT_EQ(executed, 2);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ProjectToolbarTest, SaveHandsTheProjectImageToTheHost) {
  Start();
  F().actnNewReport->trigger();
  ASSERT_TRUE(Pm().DataChanged);
  log.clear();
  F().actnProjectSave->trigger();
  ASSERT_EQ(save.Calls, 1);
  EXPECT_FALSE(save.ChangedInside);
  EXPECT_EQ(save.Context, 77);
  // The comparison image is made after the save, so it also shows that saving left the project's
  // content as it was.
  EXPECT_EQ(save.Bytes, Image(Pm()));
  const std::vector<uint8_t> first = save.Bytes;
  F().actnProjectSave->trigger();
  // Two saves without a change between them give identical bytes, so the image holds nothing that
  // varies from save to save.
  EXPECT_EQ(save.Bytes, first);
  EXPECT_TRUE(log.empty());  // no project events
}

struct TVisibilityCase {
  bool Save, SaveAs;
};
// Adds the parameter to the full designer fixture; the four cases cover each combination of
// callbacks present and absent.
class SaveVisibility : public ProjectToolbarTest, public ::testing::WithParamInterface<TVisibilityCase> {};

TEST_P(SaveVisibility, OnlyTheHostsCallbacksMakeSaveCommands) {
  const TVisibilityCase c = GetParam();
  Start(c.Save ? SaveCallback : nullptr, c.SaveAs ? SaveCallback : nullptr);
  EXPECT_EQ(F().actnProjectSave->isVisible(), c.Save);
  EXPECT_EQ(F().ProjectSaveMI->isVisible(), c.Save);
  EXPECT_EQ(F().actnProjectSaveAs->isVisible(), c.SaveAs);
  QToolBar* bar = FindToolbar(Main(), "TProjectToolbar");
  ASSERT_NE(bar, nullptr);
  int shown = 0;
  // The main window is not shown in this test, so isHidden is asked: isVisible would be false for
  // every button.
  for (auto* b : bar->findChildren<QToolButton*>())
    if (!b->isHidden()) ++shown;
  // New and Open are the program's; the five item commands always show.
  EXPECT_EQ(shown, 5 + (c.Save ? 1 : 0));
  // Triggered even where the command is hidden: without a callback the host must not be called.
  F().actnProjectSaveAs->trigger();
  EXPECT_EQ(save.Calls, c.SaveAs ? 1 : 0);
}
INSTANTIATE_TEST_SUITE_P(Callbacks, SaveVisibility,
                         ::testing::Values(TVisibilityCase{true, true}, TVisibilityCase{false, true},
                                           TVisibilityCase{true, false}, TVisibilityCase{false, false}));

TEST_F(ProjectToolbarTest, MenuShortCutsAndExit) {
  Start();
  Main().MergeMenus();
  // Read after the merge, which brings the tool forms' menus into the menu bar.
  QList<QAction*> top = Main().menuBar()->actions();
  ASSERT_GE(top.size(), 3);
  EXPECT_EQ(top[0]->text().toStdString(), "&Project");
  EXPECT_EQ(top[1]->text().toStdString(), "&Zoom");
  std::vector<std::string> entries;
  // Hidden entries are left out, so the list is what a person would see in the menu.
  for (QAction* a : F().menuProject->actions())
    if (a->isVisible()) entries.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  EXPECT_EQ(entries, (std::vector<std::string>{"&Save", "Save &As...", "New &Report", "New &Global Page",
                                               "New Report &Page", "New &Data Object", "Execute Report", "-", "E&xit"}));
  // Nine entries show out of sixteen; the other seven are in the menu but hidden.
  EXPECT_EQ(F().menuProject->actions().size(), 16);
  // The library's caption without a file name.
  F().Initialize();
  EXPECT_EQ(Main().windowTitle().toStdString(), ZefaTitle);
  std::vector<std::string> rows;
  // Skips the rows before the Project heading, then takes thirteen: the heading itself and its
  // twelve commands. Rows of later groups are left out.
  for (const auto& def : Main().ShortCuts())
    if (rows.size() < 13 && (!rows.empty() || def.Name == "Project Menu Actions")) rows.push_back(def.Name);
  EXPECT_EQ(rows, (std::vector<std::string>{"Project Menu Actions", "New Project", "Open Project", "Save Project",
                                            "Save Project As", "Import Into Project", "Export From Project",
                                            "New Report", "New Global Page", "New Report Page", "New Data View",
                                            "Execute Report", "Exit Program"}));
  EXPECT_EQ(F().actnProjectExit->shortcut().toString().toStdString(), "Alt+X");
  EXPECT_TRUE(F().actnProjectSaveAs->shortcut().isEmpty());
  // The reopen entry follows the project history.
  F().ProjectMenuOpening();
  // The history is empty here, so there is nothing to reopen.
  EXPECT_FALSE(F().ProjectReopenMI->isEnabled());
  // Shown first, because the checks below recognise Exit by the window disappearing.
  Main().show();
  Main().FormKeyDown(Qt::Key_X, Qt::ControlModifier);  // the Edit menu's Cut, never Exit
  EXPECT_TRUE(Main().isVisible());
  EXPECT_TRUE(Main().FormKeyDown(Qt::Key_X, Qt::AltModifier));
  // Exit hides the window and leaves its result in ModalResult.
  EXPECT_FALSE(Main().isVisible());
  EXPECT_EQ(Main().ModalResult, 2);
}

}  // namespace
}  // namespace zefa::designer

namespace zefa::designer {
namespace {

// A picture of the main window with the toolbars and the tree, for a person
// to look at (nothing compared): ZF_SCREENSHOT_DIR=out.
TEST_F(ProjectToolbarTest, MainWindowScreenshot) {
  // Without the variable the test is skipped, so an ordinary run writes no picture.
  const char* dir = getenv("ZF_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "set ZF_SCREENSHOT_DIR to write the picture";
  Start();
  F().actnNewReport->trigger();
  Main().resize(1100, 640);
  Main().show();
  // Lets the resized window lay itself out and paint before it is grabbed.
  QApplication::processEvents();
  // The folder has to exist already, since Qt's save does not create one.
  Main().grab().save(QString(dir) + "/designer_toolbars.png");
}

}  // namespace
}  // namespace zefa::designer
