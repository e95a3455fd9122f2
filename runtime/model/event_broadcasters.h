// Designer events for plug-ins: six broadcasters, one per group of events,
// each delivering its group to the project editors that implement the
// group's interface.
//
// Question events (Before..., BeforeAppClose, ShowAboutDialog) are answered
// by every editor; the broadcast answers True only when all of them agreed.
// An event's id is its position in the interface, from 1; the tables below
// hold the events in that order. The designer creates the broadcasters
// through RegisterZefaEventHandler when it runs the "ZFCL" queue; without a
// designer the six globals stay null, and whoever broadcasts checks for that.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/project_plugins.h"

namespace zefa {

class TZefaComponent;
class TZefaPage;
class TZefaProjectItem;
class TZefaReport;
struct TZefaMenu;

// The base of every broadcaster, also of those other units declare for
// their own interface (the data layer's).
class TZefaEventHandler : public TInterfacedObject {
  ZF_CLASS(TZefaEventHandler)
 public:
  TZefaEventHandler() = default;

  bool Result = false;
  // Not owned.
  std::vector<TZefaProjectEditor*> Editors;
  TZefaProjectEditor* CurrentEditor = nullptr;
  TObject* ObjectParam = nullptr;
  void* PointerParam = nullptr;
  bool BoolParam = false;
  bool Answer = false;
  bool SingleTarget = false;

  // Calls the event's method on CurrentEditor; an id outside the interface
  // does nothing. EIntfCastError when the editor lacks the interface.
  virtual void Dispatch(int EventID);
  // The identifier of the broadcaster's event interface.
  virtual TGUID GetInterfaceID() const { return TGUID{}; }
  // Whether Editor implements that interface.
  virtual bool Supports(TZefaProjectEditor* Editor) const { return false; }

  // Appends Editor unless it is there already.
  void AddEditor(TZefaProjectEditor* Editor);
  // The next Broadcast reaches Editor alone.
  void ProcessSingle(TZefaProjectEditor* Editor);
  // Every editor (counted at the start) in turn, Result the conjunction of
  // their answers; an exception from an editor ends the broadcast.
  void Broadcast(int EventID);
  // True when no editor said no (also with no editors).
  bool BroadcastQuery(int EventID);
  void BroadcastObject(int EventID, TObject* Object);
  void BroadcastPointer(int EventID, void* Pointer);
  void BroadcastObjectPointer(int EventID, TObject* Object, void* Pointer);
  void BroadcastBool(int EventID, bool Value);
};

// One event of an interface I: how a broadcaster calls it on an editor.
// Call answers the editor's answer (True for events that ask nothing).
template <class I>
struct TZefaEventRow {
  const char* Name;
  bool Question;
  bool (*Call)(I& Editor, const TZefaEventHandler& Handler);
};

// A broadcaster of interface I, whose events are Events().
template <class I>
class TZefaEventHandlerOf : public TZefaEventHandler {
 public:
  using Row = TZefaEventRow<I>;
  TGUID GetInterfaceID() const override { return I::IID; }
  bool Supports(TZefaProjectEditor* Editor) const override { return dynamic_cast<I*>(Editor) != nullptr; }
  void Dispatch(int EventID) override {
    const std::span<const Row> rows = Rows();
    if (EventID < 1 || EventID > static_cast<int>(rows.size())) return;
    const Row& row = rows[static_cast<size_t>(EventID - 1)];
    I* editor = dynamic_cast<I*>(CurrentEditor);
    if (!editor)
      throw EIntfCastError(std::string(CurrentEditor ? CurrentEditor->ClassName() : "nil") + " does not implement " +
                           I::Name);
    const bool answer = row.Call(*editor, *this);
    if (row.Question) Answer = answer;
  }

 protected:
  virtual std::span<const Row> Rows() const = 0;
};

// ---- The six interfaces ----------------------------------------------------------

class IZefaProjectEvents {
 public:
  static constexpr TGUID IID = StringToGUID("{65FD28BE-034A-4976-AE09-8B270129E4A4}");
  static constexpr const char* Name = "IZefaProjectEvents";
  virtual void AfterProjectOpen() = 0;
  virtual bool BeforeProjectClose() = 0;
  virtual bool BeforeNewProject() = 0;
  virtual void AfterNewProject() = 0;
  virtual bool BeforeProjectSave() = 0;
  virtual void AfterProjectSave() = 0;
  // ProjectChange: the whole project changes, not only the open items.
  virtual void PrepareViewChange(bool ProjectChange) = 0;
  virtual void AfterViewChange(bool ProjectChange) = 0;

 protected:
  ~IZefaProjectEvents() = default;
};

class IZefaProjectItemEvents {
 public:
  static constexpr TGUID IID = StringToGUID("{98C4F713-83CB-4B7E-B1F9-748CAD155E09}");
  static constexpr const char* Name = "IZefaProjectItemEvents";
  virtual bool BeforeNewReport() = 0;
  // Null when making it failed.
  virtual void AfterNewReport(TZefaReport* Report) = 0;
  virtual bool BeforeNewReportPage() = 0;
  virtual void AfterNewReportPage(TZefaPage* Page) = 0;
  virtual bool BeforeNewGlobalPage() = 0;
  virtual void AfterNewGlobalPage(TZefaPage* Page) = 0;
  virtual bool BeforeNewDataObject() = 0;
  virtual void AfterNewDataObject(TZefaProjectItem* DataObject) = 0;

 protected:
  ~IZefaProjectItemEvents() = default;
};

class IZefaReportActionEvents {
 public:
  static constexpr TGUID IID = StringToGUID("{BFD438DD-D5DE-40E2-AF67-9F471287A4FC}");
  static constexpr const char* Name = "IZefaReportActionEvents";
  virtual bool BeforeReportPrint() = 0;
  virtual void AfterReportPrint() = 0;
  virtual bool BeforeReportActivate() = 0;
  virtual void AfterReportActivate() = 0;

 protected:
  ~IZefaReportActionEvents() = default;
};

class IZefaPageDesignerEvents {
 public:
  static constexpr TGUID IID = StringToGUID("{DD37AB08-4AC1-4039-8D1F-555FE00F8252}");
  static constexpr const char* Name = "IZefaPageDesignerEvents";
  virtual bool BeforePageChange() = 0;
  virtual void AfterPageChange() = 0;
  virtual void ShowPage(TZefaComponent* Component) = 0;
  virtual void AfterZoomChange() = 0;
  virtual void AfterZoomToolChange() = 0;
  // ScreenPoint: where the user asked for the component's context menu.
  virtual void ShowControlPopup(const TPoint* ScreenPoint) = 0;
  virtual void AfterNewComponent(TZefaComponent* Component) = 0;

 protected:
  ~IZefaPageDesignerEvents() = default;
};

class IZefaPropertyPanelEvents {
 public:
  static constexpr TGUID IID = StringToGUID("{397F4708-2959-40AD-888A-A146D591544D}");
  static constexpr const char* Name = "IZefaPropertyPanelEvents";
  virtual void AfterSelectionChange() = 0;
  virtual void AfterPropertiesModified() = 0;
  virtual void SelectComponent(TZefaComponent* Component) = 0;

 protected:
  ~IZefaPropertyPanelEvents() = default;
};

class IZefaApplicationEvents {
 public:
  static constexpr TGUID IID = StringToGUID("{CBC14CBA-9466-4C13-879D-608F2677AA5C}");
  static constexpr const char* Name = "IZefaApplicationEvents";
  virtual void AfterAppOpen() = 0;
  virtual bool BeforeAppClose() = 0;
  // True lets the designer show its own about box.
  virtual bool ShowAboutDialog() = 0;
  virtual void GetAppTitle() = 0;
  virtual void AddShortCuts() = 0;
  virtual void LoadState() = 0;
  virtual void SaveState() = 0;
  virtual void Initialize() = 0;
  virtual void MergeMenu(TZefaMenu* MainMenu) = 0;

 protected:
  ~IZefaApplicationEvents() = default;
};

// ---- The six broadcasters ----------------------------------------------------------

class TZefaProjectEventHandler : public TZefaEventHandlerOf<IZefaProjectEvents> {
  ZF_CLASS(TZefaProjectEventHandler)
 public:
  TZefaProjectEventHandler() = default;
  static std::span<const Row> Events();
  void AfterProjectOpen() { Broadcast(1); }
  bool BeforeProjectClose() { return BroadcastQuery(2); }
  bool BeforeNewProject() { return BroadcastQuery(3); }
  void AfterNewProject() { Broadcast(4); }
  bool BeforeProjectSave() { return BroadcastQuery(5); }
  void AfterProjectSave() { Broadcast(6); }
  void PrepareViewChange(bool ProjectChange) { BroadcastBool(7, ProjectChange); }
  void AfterViewChange(bool ProjectChange) { BroadcastBool(8, ProjectChange); }

 protected:
  std::span<const Row> Rows() const override { return Events(); }
};

class TZefaProjectItemEventHandler : public TZefaEventHandlerOf<IZefaProjectItemEvents> {
  ZF_CLASS(TZefaProjectItemEventHandler)
 public:
  TZefaProjectItemEventHandler() = default;
  static std::span<const Row> Events();
  bool BeforeNewReport() { return BroadcastQuery(1); }
  void AfterNewReport(TZefaReport* Report);
  bool BeforeNewReportPage() { return BroadcastQuery(3); }
  void AfterNewReportPage(TZefaPage* Page);
  bool BeforeNewGlobalPage() { return BroadcastQuery(5); }
  void AfterNewGlobalPage(TZefaPage* Page);
  bool BeforeNewDataObject() { return BroadcastQuery(7); }
  void AfterNewDataObject(TZefaProjectItem* DataObject);

 protected:
  std::span<const Row> Rows() const override { return Events(); }
};

class TZefaReportActionEventHandler : public TZefaEventHandlerOf<IZefaReportActionEvents> {
  ZF_CLASS(TZefaReportActionEventHandler)
 public:
  TZefaReportActionEventHandler() = default;
  static std::span<const Row> Events();
  bool BeforeReportPrint() { return BroadcastQuery(1); }
  void AfterReportPrint() { Broadcast(2); }
  bool BeforeReportActivate() { return BroadcastQuery(3); }
  void AfterReportActivate() { Broadcast(4); }

 protected:
  std::span<const Row> Rows() const override { return Events(); }
};

class TZefaPageDesignerEventHandler : public TZefaEventHandlerOf<IZefaPageDesignerEvents> {
  ZF_CLASS(TZefaPageDesignerEventHandler)
 public:
  TZefaPageDesignerEventHandler() = default;
  static std::span<const Row> Events();
  bool BeforePageChange() { return BroadcastQuery(1); }
  void AfterPageChange() { Broadcast(2); }
  void ShowPage(TZefaComponent* Component);
  void AfterZoomChange() { Broadcast(4); }
  void AfterZoomToolChange() { Broadcast(5); }
  void ShowControlPopup(const TPoint* ScreenPoint) { BroadcastPointer(6, const_cast<TPoint*>(ScreenPoint)); }
  void AfterNewComponent(TZefaComponent* Component);

 protected:
  std::span<const Row> Rows() const override { return Events(); }
};

class TZefaPropertyPanelEventHandler : public TZefaEventHandlerOf<IZefaPropertyPanelEvents> {
  ZF_CLASS(TZefaPropertyPanelEventHandler)
 public:
  TZefaPropertyPanelEventHandler() = default;
  static std::span<const Row> Events();
  void AfterSelectionChange() { Broadcast(1); }
  void AfterPropertiesModified() { Broadcast(2); }
  void SelectComponent(TZefaComponent* Component);

 protected:
  std::span<const Row> Rows() const override { return Events(); }
};

class TZefaApplicationEventHandler : public TZefaEventHandlerOf<IZefaApplicationEvents> {
  ZF_CLASS(TZefaApplicationEventHandler)
 public:
  TZefaApplicationEventHandler() = default;
  static std::span<const Row> Events();
  void AfterAppOpen() { Broadcast(1); }
  bool BeforeAppClose() { return BroadcastQuery(2); }
  bool ShowAboutDialog() { return BroadcastQuery(3); }
  void GetAppTitle() { Broadcast(4); }
  void AddShortCuts() { Broadcast(5); }
  void LoadState() { Broadcast(6); }
  void SaveState() { Broadcast(7); }
  void Initialize() { Broadcast(8); }
  // The menu model is no object: it travels as the pointer argument.
  void MergeMenu(TZefaMenu* MainMenu) { BroadcastPointer(9, MainMenu); }

 protected:
  std::span<const Row> Rows() const override { return Events(); }
};

// The designer's broadcasters; null without a designer.
extern TZefaProjectEventHandler* ProjectEventHandler;
extern TZefaProjectItemEventHandler* ProjectItemEventHandler;
extern TZefaReportActionEventHandler* ReportActionEventHandler;
extern TZefaPageDesignerEventHandler* PageDesignerEventHandler;
extern TZefaPropertyPanelEventHandler* PropertyPanelEventHandler;
extern TZefaApplicationEventHandler* ApplicationEventHandler;

// The base of plug-ins: every event of the six interfaces, doing nothing
// and answering True to every question, so that a plug-in redefines only
// what it cares about.
class TZefaMasterProjectEditor : public TZefaProjectEditor,
                                 public IZefaProjectEvents,
                                 public IZefaProjectItemEvents,
                                 public IZefaReportActionEvents,
                                 public IZefaPageDesignerEvents,
                                 public IZefaPropertyPanelEvents,
                                 public IZefaApplicationEvents {
  ZF_CLASS(TZefaMasterProjectEditor)
 public:
  TZefaMasterProjectEditor() = default;
  void AfterProjectOpen() override {}
  bool BeforeProjectClose() override { return true; }
  bool BeforeNewProject() override { return true; }
  void AfterNewProject() override {}
  bool BeforeProjectSave() override { return true; }
  void AfterProjectSave() override {}
  void PrepareViewChange(bool) override {}
  void AfterViewChange(bool) override {}

  bool BeforeNewReport() override { return true; }
  void AfterNewReport(TZefaReport*) override {}
  bool BeforeNewReportPage() override { return true; }
  void AfterNewReportPage(TZefaPage*) override {}
  bool BeforeNewGlobalPage() override { return true; }
  void AfterNewGlobalPage(TZefaPage*) override {}
  bool BeforeNewDataObject() override { return true; }
  void AfterNewDataObject(TZefaProjectItem*) override {}

  bool BeforeReportPrint() override { return true; }
  void AfterReportPrint() override {}
  bool BeforeReportActivate() override { return true; }
  void AfterReportActivate() override {}

  bool BeforePageChange() override { return true; }
  void AfterPageChange() override {}
  void ShowPage(TZefaComponent*) override {}
  void AfterZoomChange() override {}
  void AfterZoomToolChange() override {}
  void ShowControlPopup(const TPoint*) override {}
  void AfterNewComponent(TZefaComponent*) override {}

  void AfterSelectionChange() override {}
  void AfterPropertiesModified() override {}
  void SelectComponent(TZefaComponent*) override {}

  void AfterAppOpen() override {}
  bool BeforeAppClose() override { return true; }
  bool ShowAboutDialog() override { return true; }
  void GetAppTitle() override {}
  void AddShortCuts() override {}
  void LoadState() override {}
  void SaveState() override {}
  void Initialize() override {}
  void MergeMenu(TZefaMenu*) override {}
};

// Register procedure of the broadcasters (queued under "ZFCL"): takes them
// from the designer, null without one.
void ToolEventsRegister();

}  // namespace zefa
