// Designer events and plug-in bases: how a broadcast combines answers, stops
// on an exception and walks a list that grows under it; the 39 events reach
// the method of their name; the master editor's defaults; the broadcasters
// and plug-ins with and without a designer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "runtime/classes/owned.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/property_editors.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/designer_support.h"
#include "runtime/model/zefa_class.h"

using namespace zefa;

namespace {

// Refs through the interface count, so the editors are held that way.
template <class T>
struct Ref {
  T* p;
  // The reference taken here and given back in the destructor keeps the object alive for as long
  // as the Ref exists, whatever references others take and drop meanwhile.
  Ref() : p(Create<T>()) { p->AddRef(); }
  ~Ref() { p->Release(); }
  T* operator->() const { return p; }
  T* get() const { return p; }
};

// Answers ReportAction questions as told and records what reached it.
struct Voter : TZefaMasterProjectEditor {
  bool vote = true;
  int calls = 0;
  // Runs after the call is counted and before the vote is given, so a test can change the
  // handler's list or throw in the middle of a broadcast.
  std::function<void()> during;
  bool BeforeReportPrint() override {
    ++calls;
    if (during) during();
    return vote;
  }
};

TEST(EventHandler, QuestionsCombineEveryAnswer) {
  Ref<TZefaReportActionEventHandler> h;
  // With no editors at all a question is answered true, so an action goes ahead unless someone
  // refuses it.
  EXPECT_TRUE(h->BroadcastQuery(1));  // nobody to object

  Ref<Voter> a, b, c;
  b->vote = false;
  for (auto* v : {a.get(), b.get(), c.get()}) h->AddEditor(v);
  // Adding the same editor a second time changes nothing: the list stays at three, and a is asked
  // only once per broadcast.
  h->AddEditor(a.get());
  EXPECT_EQ(h->Editors.size(), 3u);
  // One no is enough to make the answer false, but it does not cut the round short: the next line
  // counts three calls, so c was still asked after b had refused.
  EXPECT_FALSE(h->BeforeReportPrint());
  EXPECT_EQ(a->calls + b->calls + c->calls, 3);

  // Only the single target is asked, and its no does not count.
  h->ProcessSingle(b.get());
  // b still votes no, yet the answer is true. Its count rises to 2 while a stays at 1, so nobody
  // else was asked.
  EXPECT_TRUE(h->BeforeReportPrint());
  EXPECT_EQ(b->calls, 2);
  EXPECT_EQ(a->calls, 1);
  // The target holds for one broadcast only and is cleared by it, so the next event goes to the
  // whole list again.
  EXPECT_FALSE(h->SingleTarget);
}

TEST(EventHandler, AnExceptionEndsTheBroadcastAndAnEditorAddedMeanwhileWaits) {
  Ref<TZefaReportActionEventHandler> h;
  Ref<Voter> a, b, late;
  // a adds a third editor from inside its own call, so the list grows while the handler is walking
  // it.
  a->during = [&] { h->AddEditor(late.get()); };
  h->AddEditor(a.get());
  h->AddEditor(b.get());
  EXPECT_TRUE(h->BeforeReportPrint());
  // The new editor is in the list but was not called: a broadcast reaches only those present when
  // it began.
  EXPECT_EQ(late->calls, 0);
  EXPECT_EQ(h->Editors.size(), 3u);

  // The order is now a, b, late. The exception from b leaves the broadcast and reaches the caller,
  // so late is still not called.
  b->during = [] { throw EZefaException("refused"); };
  // An empty function is skipped by the voter, so a only votes this time.
  a->during = nullptr;
  EXPECT_THROW(h->BeforeReportPrint(), EZefaException);
  EXPECT_EQ(late->calls, 0);
}

// Implements one interface only.
struct ProjectOnly : TZefaProjectEditor, IZefaProjectEvents {
  // Both view-change methods append to the same list, so it shows the order of the calls as well
  // as their arguments.
  std::vector<bool> flags;
  void AfterProjectOpen() override {}
  bool BeforeProjectClose() override { return true; }
  bool BeforeNewProject() override { return true; }
  void AfterNewProject() override {}
  bool BeforeProjectSave() override { return true; }
  void AfterProjectSave() override {}
  void PrepareViewChange(bool Whole) override { flags.push_back(Whole); }
  void AfterViewChange(bool Whole) override { flags.push_back(Whole); }
};

TEST(EventHandler, SupportsAndDispatchFollowTheInterface) {
  Ref<TZefaProjectEventHandler> project;
  Ref<TZefaApplicationEventHandler> app;
  Ref<ProjectOnly> editor;
  // Support is decided by the interface the editor implements: this one has the project events and
  // nothing for the application.
  EXPECT_TRUE(project->Supports(editor.get()));
  EXPECT_FALSE(app->Supports(editor.get()));

  project->AddEditor(editor.get());
  project->PrepareViewChange(true);
  project->AfterViewChange(false);
  // The two calls pass different values, so an argument that was swapped, dropped or fixed would
  // show up here.
  EXPECT_EQ(editor->flags, (std::vector<bool>{true, false}));
  // The interface has eight events with ids from 1 to 8, so 0 and 9 are the nearest values outside
  // it on either side.
  project->Broadcast(0);
  project->Broadcast(9);  // outside the interface: nothing

  // AddEditor itself does not check the interface. The mismatch only comes out when an event is
  // sent and the cast to the interface fails, so callers are expected to ask Supports first.
  app->AddEditor(editor.get());  // not through Supports
  EXPECT_THROW(app->AfterAppOpen(), EIntfCastError);
}

TEST(EventHandler, InterfaceIdentifiers) {
  struct Row {
    TGUID id;
    TGUID expected;
  } rows[] = {
      {Ref<TZefaProjectEventHandler>()->GetInterfaceID(), StringToGUID("{65FD28BE-034A-4976-AE09-8B270129E4A4}")},
      {Ref<TZefaProjectItemEventHandler>()->GetInterfaceID(), StringToGUID("{98C4F713-83CB-4B7E-B1F9-748CAD155E09}")},
      {Ref<TZefaReportActionEventHandler>()->GetInterfaceID(), StringToGUID("{BFD438DD-D5DE-40E2-AF67-9F471287A4FC}")},
      {Ref<TZefaPageDesignerEventHandler>()->GetInterfaceID(), StringToGUID("{DD37AB08-4AC1-4039-8D1F-555FE00F8252}")},
      {Ref<TZefaPropertyPanelEventHandler>()->GetInterfaceID(), StringToGUID("{397F4708-2959-40AD-888A-A146D591544D}")},
      {Ref<TZefaApplicationEventHandler>()->GetInterfaceID(), StringToGUID("{CBC14CBA-9466-4C13-879D-608F2677AA5C}")},
  };
  // Each identifier is compared with a fixed text, so a change to one cannot go unnoticed.
  for (const Row& r : rows) EXPECT_EQ(r.id, r.expected);
  // As a constexpr the text is parsed while compiling, which shows that StringToGUID can be used
  // in constants.
  constexpr TGUID g = StringToGUID("{65FD28BE-034A-4976-AE09-8B270129E4A4}");
  EXPECT_EQ(g.D1, 0x65FD28BEu);
  EXPECT_EQ(g.D2, 0x034Au);
  // D4 holds the last two groups of the text byte by byte in written order, so it starts with AE
  // and ends with A4.
  EXPECT_EQ(g.D4[0], 0xAEu);
  EXPECT_EQ(g.D4[7], 0xA4u);
}

// Logs the name of every event that reaches it, with its argument, and
// answers False to every question.
struct Logger : TZefaMasterProjectEditor {
  std::vector<std::string> log;
  // The star marks an argument that is not null; the pointer is only tested, never followed. The
  // fixed answer of false lets the question methods return this call directly, and shows up
  // against an editor that says yes.
  bool L(const char* name, const void* arg = nullptr) {
    log.push_back(std::string(name) + (arg ? "*" : ""));
    return false;
  }
  void AfterProjectOpen() override { L("AfterProjectOpen"); }
  bool BeforeProjectClose() override { return L("BeforeProjectClose"); }
  bool BeforeNewProject() override { return L("BeforeNewProject"); }
  void AfterNewProject() override { L("AfterNewProject"); }
  bool BeforeProjectSave() override { return L("BeforeProjectSave"); }
  void AfterProjectSave() override { L("AfterProjectSave"); }
  // A bool has no pointer to log, so true is turned into a non-null one: true gives
  // "PrepareViewChange*" and false gives the name alone.
  void PrepareViewChange(bool b) override { L("PrepareViewChange", b ? this : nullptr); }
  void AfterViewChange(bool b) override { L("AfterViewChange", b ? this : nullptr); }
  bool BeforeNewReport() override { return L("BeforeNewReport"); }
  void AfterNewReport(TZefaReport* r) override { L("AfterNewReport", r); }
  bool BeforeNewReportPage() override { return L("BeforeNewReportPage"); }
  void AfterNewReportPage(TZefaPage* p) override { L("AfterNewReportPage", p); }
  bool BeforeNewGlobalPage() override { return L("BeforeNewGlobalPage"); }
  void AfterNewGlobalPage(TZefaPage* p) override { L("AfterNewGlobalPage", p); }
  bool BeforeNewDataObject() override { return L("BeforeNewDataObject"); }
  void AfterNewDataObject(TZefaProjectItem* d) override { L("AfterNewDataObject", d); }
  bool BeforeReportPrint() override { return L("BeforeReportPrint"); }
  void AfterReportPrint() override { L("AfterReportPrint"); }
  bool BeforeReportActivate() override { return L("BeforeReportActivate"); }
  void AfterReportActivate() override { L("AfterReportActivate"); }
  bool BeforePageChange() override { return L("BeforePageChange"); }
  void AfterPageChange() override { L("AfterPageChange"); }
  void ShowPage(TZefaComponent* c) override { L("ShowPage", c); }
  void AfterZoomChange() override { L("AfterZoomChange"); }
  void AfterZoomToolChange() override { L("AfterZoomToolChange"); }
  void ShowControlPopup(const TPoint* p) override { L("ShowControlPopup", p); }
  void AfterNewComponent(TZefaComponent* c) override { L("AfterNewComponent", c); }
  void AfterSelectionChange() override { L("AfterSelectionChange"); }
  void AfterPropertiesModified() override { L("AfterPropertiesModified"); }
  void SelectComponent(TZefaComponent* c) override { L("SelectComponent", c); }
  void AfterAppOpen() override { L("AfterAppOpen"); }
  bool BeforeAppClose() override { return L("BeforeAppClose"); }
  bool ShowAboutDialog() override { return L("ShowAboutDialog"); }
  void GetAppTitle() override { L("GetAppTitle"); }
  void AddShortCuts() override { L("AddShortCuts"); }
  void LoadState() override { L("LoadState"); }
  void SaveState() override { L("SaveState"); }
  void Initialize() override { L("Initialize"); }
  void MergeMenu(TZefaMenu* m) override { L("MergeMenu", m); }
};

// One broadcaster of each kind, held together so that the tests below can go through all of them.
// The pointers from All are plain and are good only while this object lives.
struct Broadcasters {
  Ref<TZefaProjectEventHandler> project;
  Ref<TZefaProjectItemEventHandler> item;
  Ref<TZefaReportActionEventHandler> action;
  Ref<TZefaPageDesignerEventHandler> page;
  Ref<TZefaPropertyPanelEventHandler> panel;
  Ref<TZefaApplicationEventHandler> app;
  std::vector<TZefaEventHandler*> All() const {
    return {project.get(), item.get(), action.get(), page.get(), panel.get(), app.get()};
  }
};

// Each handler's names and question marks, in interface order.
std::vector<std::pair<std::string, bool>> EventsOf(TZefaEventHandler* h) {
  std::vector<std::pair<std::string, bool>> out;
  // Each handler class has its own table, so the helper takes any row type that has a name and a
  // question mark and copies both into one common form.
  auto add = [&](auto rows) {
    for (const auto& r : rows) out.emplace_back(r.Name, r.Question);
  };
  // The tables are asked for by class, so the handler's real class has to be found by trial. A
  // handler of a new class needs its own line here, or its events would be passed over.
  if (dynamic_cast<TZefaProjectEventHandler*>(h)) add(TZefaProjectEventHandler::Events());
  if (dynamic_cast<TZefaProjectItemEventHandler*>(h)) add(TZefaProjectItemEventHandler::Events());
  if (dynamic_cast<TZefaReportActionEventHandler*>(h)) add(TZefaReportActionEventHandler::Events());
  if (dynamic_cast<TZefaPageDesignerEventHandler*>(h)) add(TZefaPageDesignerEventHandler::Events());
  if (dynamic_cast<TZefaPropertyPanelEventHandler*>(h)) add(TZefaPropertyPanelEventHandler::Events());
  if (dynamic_cast<TZefaApplicationEventHandler*>(h)) add(TZefaApplicationEventHandler::Events());
  return out;
}

TEST(EventHandler, EveryEventReachesTheMethodOfItsNameAndTheMasterSaysYes) {
  Broadcasters b;
  Ref<Logger> logger;
  Ref<TZefaMasterProjectEditor> master;
  int total = 0, questions = 0;
  for (TZefaEventHandler* h : b.All()) {
    // Stops the test at once if the master lacks an interface, since sending events to it would
    // then fail on the cast.
    ASSERT_TRUE(h->Supports(master.get()));
    h->AddEditor(master.get());
    const auto events = EventsOf(h);
    for (size_t i = 0; i < events.size(); ++i) {
      const auto& [name, question] = events[i];
      SCOPED_TRACE(name);
      // Event ids start at 1 while the table starts at 0, so the first row is event 1.
      const int id = static_cast<int>(i) + 1;
      // Only questions answer; the others leave the last answer as it was.
      if (question) {
        // Only the master is in the list at this point, so the answer is its own default. The
        // logger must not be added any earlier.
        EXPECT_TRUE(h->BroadcastQuery(id));
      }
      h->AddEditor(logger.get());
      logger->log.clear();
      if (question) {
        // The master's yes and the logger's no combine to false, which also proves that the
        // question got past the master to the second editor.
        EXPECT_FALSE(h->BroadcastQuery(id));
      } else {
        h->Broadcast(id);
      }
      // Exactly one entry, and without a star: an event sent by its id alone carries no argument.
      EXPECT_EQ(logger->log, std::vector<std::string>{name});
      // Taken out again so that the next round starts with the master alone. Left in, its no would
      // spoil the next question's first check.
      std::erase(h->Editors, logger.get());
      ++total;
      questions += question;
    }
  }
  // The six interfaces have 8, 8, 4, 7, 3 and 9 events. The fixed totals catch an event that is
  // dropped from or added to a table without a change here.
  EXPECT_EQ(total, 39);
  // These are the events that return a bool: 3 for projects, 4 for items, 2 for report actions, 1
  // for pages and 2 for the application.
  EXPECT_EQ(questions, 12);
}

TEST(EventHandler, TheNamedMethodsFireTheirEventWithItsArgument) {
  Broadcasters b;
  Ref<Logger> logger;
  // The logger implements all the interfaces, so one object can listen to all six broadcasters and
  // would also catch an event sent by the wrong one.
  for (TZefaEventHandler* h : b.All()) h->AddEditor(logger.get());
  TPoint point{1, 2};
  TZefaMenu menu;
  auto component = MakeOwned<TZefaComponent>(nullptr);
  // Each row pairs the expected log entry with the call that should cause it. A star appears where
  // the call passes a real object or true; a null pointer or false must arrive as such and leave
  // the name bare.
  const std::vector<std::pair<std::string, std::function<void()>>> rows = {
      {"AfterProjectOpen", [&] { b.project->AfterProjectOpen(); }},
      {"BeforeProjectClose", [&] { b.project->BeforeProjectClose(); }},
      {"BeforeNewProject", [&] { b.project->BeforeNewProject(); }},
      {"AfterNewProject", [&] { b.project->AfterNewProject(); }},
      {"BeforeProjectSave", [&] { b.project->BeforeProjectSave(); }},
      {"AfterProjectSave", [&] { b.project->AfterProjectSave(); }},
      {"PrepareViewChange*", [&] { b.project->PrepareViewChange(true); }},
      {"AfterViewChange", [&] { b.project->AfterViewChange(false); }},
      {"BeforeNewReport", [&] { b.item->BeforeNewReport(); }},
      {"AfterNewReport", [&] { b.item->AfterNewReport(nullptr); }},
      {"BeforeNewReportPage", [&] { b.item->BeforeNewReportPage(); }},
      {"AfterNewReportPage", [&] { b.item->AfterNewReportPage(nullptr); }},
      {"BeforeNewGlobalPage", [&] { b.item->BeforeNewGlobalPage(); }},
      {"AfterNewGlobalPage", [&] { b.item->AfterNewGlobalPage(nullptr); }},
      {"BeforeNewDataObject", [&] { b.item->BeforeNewDataObject(); }},
      {"AfterNewDataObject", [&] { b.item->AfterNewDataObject(nullptr); }},
      {"BeforeReportPrint", [&] { b.action->BeforeReportPrint(); }},
      {"AfterReportPrint", [&] { b.action->AfterReportPrint(); }},
      {"BeforeReportActivate", [&] { b.action->BeforeReportActivate(); }},
      {"AfterReportActivate", [&] { b.action->AfterReportActivate(); }},
      {"BeforePageChange", [&] { b.page->BeforePageChange(); }},
      {"AfterPageChange", [&] { b.page->AfterPageChange(); }},
      {"ShowPage*", [&] { b.page->ShowPage(component.get()); }},
      {"AfterZoomChange", [&] { b.page->AfterZoomChange(); }},
      {"AfterZoomToolChange", [&] { b.page->AfterZoomToolChange(); }},
      {"ShowControlPopup*", [&] { b.page->ShowControlPopup(&point); }},
      {"AfterNewComponent*", [&] { b.page->AfterNewComponent(component.get()); }},
      {"AfterSelectionChange", [&] { b.panel->AfterSelectionChange(); }},
      {"AfterPropertiesModified", [&] { b.panel->AfterPropertiesModified(); }},
      {"SelectComponent*", [&] { b.panel->SelectComponent(component.get()); }},
      {"AfterAppOpen", [&] { b.app->AfterAppOpen(); }},
      {"BeforeAppClose", [&] { b.app->BeforeAppClose(); }},
      {"ShowAboutDialog", [&] { b.app->ShowAboutDialog(); }},
      {"GetAppTitle", [&] { b.app->GetAppTitle(); }},
      {"AddShortCuts", [&] { b.app->AddShortCuts(); }},
      {"LoadState", [&] { b.app->LoadState(); }},
      {"SaveState", [&] { b.app->SaveState(); }},
      {"Initialize", [&] { b.app->Initialize(); }},
      {"MergeMenu*", [&] { b.app->MergeMenu(&menu); }},
  };
  for (const auto& [expected, fire] : rows) {
    // Cleared before each call, so the comparison below also fails if one method fires two events
    // or none.
    logger->log.clear();
    fire();
    EXPECT_EQ(logger->log, std::vector<std::string>{expected});
  }
}

// ---- Plug-in bases and registration -------------------------------------------------

struct HalfDesigner : TZefaProjectDesigner {
  // Overrides a single method and leaves the rest of the designer undefined, as a partly written
  // plug-in would.
  void GetTitle(std::string& Title) override { Title = "Half"; }
};

TEST(Plugins, AnUndefinedAbstractSlotRaisesAClearError) {
  Ref<HalfDesigner> d;
  std::string title;
  d->GetTitle(title);
  EXPECT_EQ(title, "Half");
  try {
    // The object can be created although Enter has no body of its own; the error comes only when
    // the method is called.
    d->Enter();
    // Reached only if Enter returns normally. Without it, a missing error would let the test pass.
    FAIL() << "no error";
  } catch (const EAbstractError& e) {
    // The message has to name the method, so that a plug-in's author can tell which one is
    // undefined.
    EXPECT_NE(std::string(e.what()).find("Enter"), std::string::npos) << e.what();
  }
  auto toolbar = MakeOwned<TZefaProjectToolbar>();
  EXPECT_THROW(toolbar->CreateItems(), EAbstractError);
  EXPECT_THROW(MakeOwned<TZefaProjectToolWindow>()->CreateControls(nullptr), EAbstractError);
}

TEST(Plugins, WithoutADesignerNothingIsRegisteredAndNothingFails) {
  TZefaHookScope hooks;
  RegisterZefaPropertyEditor(TypeInfoInteger(), nullptr, "", TZefaIntegerPropertyEditor::StaticClass());
  RegisterZefaProjectEditor(TZefaMasterProjectEditor::StaticClass());
  RegisterZefaProjectDesigner(TZefaProjectDesigner::StaticClass());
  RegisterZefaProjectToolbar(TZefaProjectToolbar::StaticClass());
  RegisterZefaProjectToolWindow(TZefaProjectToolWindow::StaticClass());
  // With no hook installed there is nobody to create a broadcaster, so the result is null and
  // callers have to allow for that.
  EXPECT_EQ(RegisterZefaEventHandler(TZefaProjectEventHandler::StaticClass()), nullptr);
  CallRegisters("ZFCL");
  // Running the registrations must leave the shared broadcaster pointers null as well, so code
  // that fires events has to test them first.
  for (TZefaEventHandler* h : std::vector<TZefaEventHandler*>{ProjectEventHandler, ProjectItemEventHandler,
                                                              ReportActionEventHandler, PageDesignerEventHandler,
                                                              PropertyPanelEventHandler, ApplicationEventHandler})
    EXPECT_EQ(h, nullptr);

  auto toolbar = MakeOwned<TZefaProjectToolbar>();
  // Without a designer no widget is made. The call returns null, and the empty list checked below
  // shows that the null is not stored as an item.
  EXPECT_EQ(toolbar->AddButton(nullptr, nullptr, -2, 0, -1), nullptr);
  EXPECT_EQ(toolbar->AddSeparator(true), nullptr);
  EXPECT_TRUE(toolbar->Items.empty());
  EXPECT_TRUE(toolbar->CanFloat);
  EXPECT_EQ(toolbar->DockSides, 15);
}

// Stands in for the designer: one handler per class, toolbar widgets made
// of ints it owns.
struct FakeDesignerHooks {
  std::vector<std::string> log;
  // Each entry carries one reference, taken when the handler is made and given back in the
  // destructor.
  std::vector<TZefaEventHandler*> handlers;
  // Each int is allocated separately, so its address, which serves as the widget, stays the same
  // while the vector grows.
  std::vector<std::unique_ptr<int>> widgets;
  FakeDesignerHooks() {
    // The three hooks capture this object, so none of them may be called once it is gone. The
    // tests declare a hook scope before it, and that scope clears the hooks afterwards.
    RegisterZefaEventHandlerProc = [this](const TClassInfo& cls) -> TZefaEventHandler* {
      log.push_back(cls.Name());
      // Classes are told apart by the address of their class info. A class asked for again gets
      // the handler it already has, so editors added earlier are kept.
      for (TZefaEventHandler* h : handlers)
        if (&h->ClassType() == &cls) return h;
      auto* h = dynamic_cast<TZefaEventHandler*>(cls.CreateBare());
      // Taken before the pointer is stored, so the handler stays alive until this object releases
      // it.
      h->AddRef();
      handlers.push_back(h);
      return h;
    };
    CreateToolbarButtonProc = [this](TZefaAction action, TZefaImages, int tag, int image, int group) -> TZefaWidget {
      log.push_back("button " + std::to_string(reinterpret_cast<intptr_t>(action)) + " tag " + std::to_string(tag) +
                    " image " + std::to_string(image) + " group " + std::to_string(group));
      widgets.push_back(std::make_unique<int>(1));
      return widgets.back().get();
    };
    CreateToolbarSeparatorProc = [this](bool line) -> TZefaWidget {
      log.push_back(line ? "line" : "gap");
      widgets.push_back(std::make_unique<int>(2));
      return widgets.back().get();
    };
  }
  ~FakeDesignerHooks() {
    for (TZefaEventHandler* h : handlers) h->Release();
  }
};

TEST(Plugins, WithADesignerTheBroadcastersAndToolbarItemsComeFromItsHooks) {
  TZefaHookScope hooks;
  {
    FakeDesignerHooks designer;
    // Asks the hook for the six broadcasters one after another. The log fixes the order, which the
    // index used further down depends on.
    ToolEventsRegister();
    EXPECT_EQ(designer.log,
              (std::vector<std::string>{"TZefaProjectEventHandler", "TZefaProjectItemEventHandler",
                                        "TZefaReportActionEventHandler", "TZefaPageDesignerEventHandler",
                                        "TZefaPropertyPanelEventHandler", "TZefaApplicationEventHandler"}));
    ASSERT_NE(ReportActionEventHandler, nullptr);
    // Index 2 is the third class in the log above. The cast brings both sides to the same base
    // type, so the comparison is between the same part of the object.
    EXPECT_EQ(static_cast<TZefaEventHandler*>(ReportActionEventHandler), designer.handlers[2]);
    ToolEventsRegister();  // again, as on a second designer start
    // The second registration asked for all six again but was given the existing ones, so the
    // count has not grown.
    EXPECT_EQ(designer.handlers.size(), 6u);

    // The second registration logged its six class names too, so they are dropped before the
    // toolbar is tested.
    designer.log.clear();
    auto toolbar = MakeOwned<TZefaProjectToolbar>();
    // Only a number dressed up as a pointer: nothing follows it, and the hook turns it back into 7
    // for the log.
    void* action = reinterpret_cast<void*>(intptr_t{7});
    // The order of the arguments differs between the two sides: here they are image -2, group -3
    // and tag 42, while the hook receives the tag first. Three different values make a mix-up
    // visible in the log.
    TZefaWidget button = toolbar->AddButton(action, nullptr, -2, -3, 42);
    TZefaWidget gap = toolbar->AddSeparator(false);
    // The toolbar keeps the same widgets it returned, in the order they were added.
    EXPECT_EQ(toolbar->Items, (std::vector<TZefaWidget>{button, gap}));
    EXPECT_EQ(designer.log, (std::vector<std::string>{"button 7 tag 42 image -2 group -3", "gap"}));
  }
}

TEST(Plugins, HookScopePutsBroadcastersBack) {
  // Relies on earlier tests having left the pointer null, which is why each test that registers
  // handlers opens a hook scope.
  ASSERT_EQ(ProjectEventHandler, nullptr);
  {
    // Declared before the designer and so destroyed after it: the hooks and pointers are put back
    // once the designer has released its handlers.
    TZefaHookScope hooks;
    FakeDesignerHooks designer;
    ToolEventsRegister();
    EXPECT_NE(ProjectEventHandler, nullptr);
  }
  EXPECT_EQ(ProjectEventHandler, nullptr);
  // The hook must be empty again as well, because the one installed in the block captured a
  // designer that no longer exists.
  EXPECT_FALSE(RegisterZefaEventHandlerProc);
}

}  // namespace
