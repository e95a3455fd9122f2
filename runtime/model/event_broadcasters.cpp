/*
 * Passes tool events on to project editors, with one handler object for each family of events. The
 * caller's argument is stored in the handler's shared fields, Broadcast makes one editor after
 * another current and calls Dispatch, and the table rows read those fields back and call the
 * matching interface method. Yes-or-no events go through BroadcastQuery, which combines the
 * answers. The handlers are reached through globals that ToolEventsRegister fills, and a snapshot
 * type at the end saves and restores them together with the plug-in hooks.
 */
#include "runtime/model/event_broadcasters.h"

#include <algorithm>

#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_project_item.h"
#include "runtime/model/zefa_report.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaEventHandler, TObject, "event_broadcasters")
ZF_DEFINE_CLASS(TZefaProjectEventHandler, TZefaEventHandler, "event_broadcasters")
ZF_DEFINE_CLASS(TZefaProjectItemEventHandler, TZefaEventHandler, "event_broadcasters")
ZF_DEFINE_CLASS(TZefaReportActionEventHandler, TZefaEventHandler, "event_broadcasters")
ZF_DEFINE_CLASS(TZefaPageDesignerEventHandler, TZefaEventHandler, "event_broadcasters")
ZF_DEFINE_CLASS(TZefaPropertyPanelEventHandler, TZefaEventHandler, "event_broadcasters")
ZF_DEFINE_CLASS(TZefaApplicationEventHandler, TZefaEventHandler, "event_broadcasters")
ZF_DEFINE_CLASS(TZefaMasterProjectEditor, TZefaProjectEditor, "event_broadcasters")

TZefaProjectEventHandler* ProjectEventHandler = nullptr;
// These globals are assigned in ToolEventsRegister and RestorePluginHooks. Both can leave a null
// pointer, so code that raises an event has to allow for a missing handler.
TZefaProjectItemEventHandler* ProjectItemEventHandler = nullptr;
TZefaReportActionEventHandler* ReportActionEventHandler = nullptr;
TZefaPageDesignerEventHandler* PageDesignerEventHandler = nullptr;
TZefaPropertyPanelEventHandler* PropertyPanelEventHandler = nullptr;
TZefaApplicationEventHandler* ApplicationEventHandler = nullptr;

// ---- Base ------------------------------------------------------------------------

void TZefaEventHandler::Dispatch(int) { AbstractError(ClassName() + ".Dispatch"); }

void TZefaEventHandler::AddEditor(TZefaProjectEditor* Editor) {
  // An editor already in the list is not added again, otherwise it would receive each broadcast
  // twice. Editors are called in the order they were added.
  if (std::find(Editors.begin(), Editors.end(), Editor) == Editors.end()) Editors.push_back(Editor);
}

// Directs the next broadcast to this editor alone, whether or not it is in the list.
void TZefaEventHandler::ProcessSingle(TZefaProjectEditor* Editor) {
  CurrentEditor = Editor;
  SingleTarget = true;
}

void TZefaEventHandler::Broadcast(int EventID) {
  if (SingleTarget) {
    // The flag is cleared before the call, so it holds for one broadcast only, and a broadcast
    // started from inside Dispatch goes to the whole list again.
    SingleTarget = false;
    Dispatch(EventID);
    return;
  }
  // An editor added by one of the calls waits for the next broadcast.
  const size_t count = Editors.size();
  // The second test covers a list that shrinks during the loop: with three editors and one removed
  // by the first call, the loop ends at index 2 instead of reading past the end. Indexing also
  // stays valid when an added editor makes the vector reallocate, which an iterator would not.
  for (size_t i = 0; i < count && i < Editors.size(); ++i) {
    CurrentEditor = Editors[i];
    Dispatch(EventID);
    // One false answer keeps Result false for the rest of the loop, but the remaining editors are
    // still called.
    Result = Result && Answer;
  }
}

bool TZefaEventHandler::BroadcastQuery(int EventID) {
  // Starting from true clears what an earlier broadcast left behind and makes an empty editor list
  // count as consent.
  Result = true;
  Broadcast(EventID);
  return Result;
}

void TZefaEventHandler::BroadcastObject(int EventID, TObject* Object) {
  // The argument has to be stored before Broadcast, because a table row receives only the handler
  // and reads the value from it. It is not cleared afterwards.
  ObjectParam = Object;
  Broadcast(EventID);
}

void TZefaEventHandler::BroadcastPointer(int EventID, void* Pointer) {
  PointerParam = Pointer;
  Broadcast(EventID);
}

void TZefaEventHandler::BroadcastObjectPointer(int EventID, TObject* Object, void* Pointer) {
  ObjectParam = Object;
  PointerParam = Pointer;
  Broadcast(EventID);
}

void TZefaEventHandler::BroadcastBool(int EventID, bool Value) {
  BoolParam = Value;
  Broadcast(EventID);
}

// ---- Event tables -----------------------------------------------------------------

namespace {

// Gives null both for a missing object and for one of another class, so an editor method can be
// called with a null argument.
template <class T>
T* ObjectAs(const TZefaEventHandler& H) {
  return dynamic_cast<T*>(H.ObjectParam);
}

// Rows of events that ask nothing and take no argument, and of questions.
#define ZF_EVENT(I, Method) \
  { #Method, false, [](I& e, const TZefaEventHandler&) { return e.Method(), true; } }
// Returns the editor's own answer. ZF_EVENT instead uses the comma operator to return true after
// the call, so a plain event cannot turn a combined result to false.
#define ZF_QUESTION(I, Method) \
  { #Method, true, [](I& e, const TZefaEventHandler&) { return e.Method(); } }
// Like ZF_EVENT, but passes the handler's ObjectParam, cast to T, as the argument.
#define ZF_OBJECT_EVENT(I, Method, T) \
  { #Method, false, [](I& e, const TZefaEventHandler& h) { return e.Method(ObjectAs<T>(h)), true; } }

using IP = IZefaProjectEvents;
const TZefaEventRow<IP> kProjectEvents[] = {
    ZF_EVENT(IP, AfterProjectOpen),
    ZF_QUESTION(IP, BeforeProjectClose),
    ZF_QUESTION(IP, BeforeNewProject),
    ZF_EVENT(IP, AfterNewProject),
    ZF_QUESTION(IP, BeforeProjectSave),
    ZF_EVENT(IP, AfterProjectSave),
    {"PrepareViewChange", false, [](IP& e, const TZefaEventHandler& h) { return e.PrepareViewChange(h.BoolParam), true; }},
    {"AfterViewChange", false, [](IP& e, const TZefaEventHandler& h) { return e.AfterViewChange(h.BoolParam), true; }},
};

using II = IZefaProjectItemEvents;
// The position of a row, counted from 1, is its event number: AfterNewReport is the second row and
// is broadcast as 2. Inserting or moving a row means changing the numbers passed to
// BroadcastObject below.
const TZefaEventRow<II> kProjectItemEvents[] = {
    ZF_QUESTION(II, BeforeNewReport),
    ZF_OBJECT_EVENT(II, AfterNewReport, TZefaReport),
    ZF_QUESTION(II, BeforeNewReportPage),
    ZF_OBJECT_EVENT(II, AfterNewReportPage, TZefaPage),
    ZF_QUESTION(II, BeforeNewGlobalPage),
    ZF_OBJECT_EVENT(II, AfterNewGlobalPage, TZefaPage),
    ZF_QUESTION(II, BeforeNewDataObject),
    ZF_OBJECT_EVENT(II, AfterNewDataObject, TZefaProjectItem),
};

using IR = IZefaReportActionEvents;
const TZefaEventRow<IR> kReportActionEvents[] = {
    ZF_QUESTION(IR, BeforeReportPrint),
    ZF_EVENT(IR, AfterReportPrint),
    ZF_QUESTION(IR, BeforeReportActivate),
    ZF_EVENT(IR, AfterReportActivate),
};

using ID = IZefaPageDesignerEvents;
// ShowControlPopup takes its argument from PointerParam, a void pointer that carries no type to
// check, so whoever raises the event must have stored the address of a TPoint there.
const TZefaEventRow<ID> kPageDesignerEvents[] = {
    ZF_QUESTION(ID, BeforePageChange),
    ZF_EVENT(ID, AfterPageChange),
    ZF_OBJECT_EVENT(ID, ShowPage, TZefaComponent),
    ZF_EVENT(ID, AfterZoomChange),
    ZF_EVENT(ID, AfterZoomToolChange),
    {"ShowControlPopup", false,
     [](ID& e, const TZefaEventHandler& h) { return e.ShowControlPopup(static_cast<const TPoint*>(h.PointerParam)), true; }},
    ZF_OBJECT_EVENT(ID, AfterNewComponent, TZefaComponent),
};

using IPP = IZefaPropertyPanelEvents;
const TZefaEventRow<IPP> kPropertyPanelEvents[] = {
    ZF_EVENT(IPP, AfterSelectionChange),
    ZF_EVENT(IPP, AfterPropertiesModified),
    ZF_OBJECT_EVENT(IPP, SelectComponent, TZefaComponent),
};

using IA = IZefaApplicationEvents;
// MergeMenu likewise needs a TZefaMenu pointer in PointerParam; a pointer to another type would be
// cast without notice.
const TZefaEventRow<IA> kApplicationEvents[] = {
    ZF_EVENT(IA, AfterAppOpen),
    ZF_QUESTION(IA, BeforeAppClose),
    ZF_QUESTION(IA, ShowAboutDialog),
    ZF_EVENT(IA, GetAppTitle),
    ZF_EVENT(IA, AddShortCuts),
    ZF_EVENT(IA, LoadState),
    ZF_EVENT(IA, SaveState),
    ZF_EVENT(IA, Initialize),
    {"MergeMenu", false, [](IA& e, const TZefaEventHandler& h) { return e.MergeMenu(static_cast<TZefaMenu*>(h.PointerParam)), true; }},
};

#undef ZF_EVENT
#undef ZF_QUESTION
#undef ZF_OBJECT_EVENT

}  // namespace

// The span points into a table with static lifetime, so it stays usable for as long as the program
// runs.
std::span<const TZefaProjectEventHandler::Row> TZefaProjectEventHandler::Events() { return kProjectEvents; }
std::span<const TZefaProjectItemEventHandler::Row> TZefaProjectItemEventHandler::Events() { return kProjectItemEvents; }
std::span<const TZefaReportActionEventHandler::Row> TZefaReportActionEventHandler::Events() {
  return kReportActionEvents;
}
std::span<const TZefaPageDesignerEventHandler::Row> TZefaPageDesignerEventHandler::Events() {
  return kPageDesignerEvents;
}
std::span<const TZefaPropertyPanelEventHandler::Row> TZefaPropertyPanelEventHandler::Events() {
  return kPropertyPanelEvents;
}
std::span<const TZefaApplicationEventHandler::Row> TZefaApplicationEventHandler::Events() { return kApplicationEvents; }

// ---- Events with an object argument --------------------------------------------------

void TZefaProjectItemEventHandler::AfterNewReport(TZefaReport* Report) { BroadcastObject(2, Report); }
void TZefaProjectItemEventHandler::AfterNewReportPage(TZefaPage* Page) { BroadcastObject(4, Page); }
void TZefaProjectItemEventHandler::AfterNewGlobalPage(TZefaPage* Page) { BroadcastObject(6, Page); }
void TZefaProjectItemEventHandler::AfterNewDataObject(TZefaProjectItem* DataObject) { BroadcastObject(8, DataObject); }
// ShowPage is the third row of kPageDesignerEvents and AfterNewComponent the seventh, hence the 3
// here and the 7 below.
void TZefaPageDesignerEventHandler::ShowPage(TZefaComponent* Component) { BroadcastObject(3, Component); }
void TZefaPageDesignerEventHandler::AfterNewComponent(TZefaComponent* Component) { BroadcastObject(7, Component); }
void TZefaPropertyPanelEventHandler::SelectComponent(TZefaComponent* Component) { BroadcastObject(3, Component); }

// ---- Register procedure ------------------------------------------------------------------

namespace {

// Registers by class and takes whatever object comes back, so the handler may be one that exists
// already or null.
template <class H>
H* HandlerOf() {
  // Whatever the designer answers that is not of the class counts as none.
  return dynamic_cast<H*>(RegisterZefaEventHandler(H::StaticClass()));
}

}  // namespace

// Each run overwrites all six globals, including with null where no fitting handler is returned.
void ToolEventsRegister() {
  ProjectEventHandler = HandlerOf<TZefaProjectEventHandler>();
  ProjectItemEventHandler = HandlerOf<TZefaProjectItemEventHandler>();
  ReportActionEventHandler = HandlerOf<TZefaReportActionEventHandler>();
  PageDesignerEventHandler = HandlerOf<TZefaPageDesignerEventHandler>();
  PropertyPanelEventHandler = HandlerOf<TZefaPropertyPanelEventHandler>();
  ApplicationEventHandler = HandlerOf<TZefaApplicationEventHandler>();
}

void InitZFToolEventsUnit() { RegisterProc("ZFCL", ToolEventsRegister); }

// The plug-in hooks are saved and put back here, with the broadcasters,
// because the saved state holds the six broadcaster globals too.
struct TZefaPluginHookState {
  // The member initializers read the globals at the moment an object is created, so constructing
  // the struct is what takes the snapshot.
  decltype(RegisterZefaPropertyEditorProc) propertyEditor = RegisterZefaPropertyEditorProc;
  decltype(RegisterZefaEventHandlerProc) eventHandler = RegisterZefaEventHandlerProc;
  decltype(RegisterZefaProjectEditorProc) projectEditor = RegisterZefaProjectEditorProc;
  decltype(RegisterZefaProjectDesignerProc) projectDesigner = RegisterZefaProjectDesignerProc;
  decltype(RegisterZefaProjectToolbarProc) toolbar = RegisterZefaProjectToolbarProc;
  decltype(RegisterZefaProjectToolWindowProc) toolWindow = RegisterZefaProjectToolWindowProc;
  decltype(RegisterZefaComponentEditorProc) componentEditor = RegisterZefaComponentEditorProc;
  decltype(CreateToolbarButtonProc) button = CreateToolbarButtonProc;
  decltype(CreateToolbarSeparatorProc) separator = CreateToolbarSeparatorProc;
  // Only the pointers are copied, not the handlers, so a handler has to outlive a snapshot that is
  // to be restored.
  TZefaProjectEventHandler* project = ProjectEventHandler;
  TZefaProjectItemEventHandler* projectItem = ProjectItemEventHandler;
  TZefaReportActionEventHandler* reportAction = ReportActionEventHandler;
  TZefaPageDesignerEventHandler* pageDesigner = PageDesignerEventHandler;
  TZefaPropertyPanelEventHandler* propertyPanel = PropertyPanelEventHandler;
  TZefaApplicationEventHandler* application = ApplicationEventHandler;
};

std::shared_ptr<TZefaPluginHookState> SavePluginHooks() { return std::make_shared<TZefaPluginHookState>(); }

// Must assign back each member of TZefaPluginHookState. A hook added to the struct but not here
// would be saved and then keep its changed value after a restore.
void RestorePluginHooks(const TZefaPluginHookState& State) {
  RegisterZefaPropertyEditorProc = State.propertyEditor;
  RegisterZefaEventHandlerProc = State.eventHandler;
  RegisterZefaProjectEditorProc = State.projectEditor;
  RegisterZefaProjectDesignerProc = State.projectDesigner;
  RegisterZefaProjectToolbarProc = State.toolbar;
  RegisterZefaProjectToolWindowProc = State.toolWindow;
  RegisterZefaComponentEditorProc = State.componentEditor;
  CreateToolbarButtonProc = State.button;
  CreateToolbarSeparatorProc = State.separator;
  ProjectEventHandler = State.project;
  ProjectItemEventHandler = State.projectItem;
  ReportActionEventHandler = State.reportAction;
  PageDesignerEventHandler = State.pageDesigner;
  PropertyPanelEventHandler = State.propertyPanel;
  ApplicationEventHandler = State.application;
}

}  // namespace zefa
