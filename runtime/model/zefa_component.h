// The base class of every object of a report project. Beside the ownership
// tree of the class library (who frees whom, where names are unique) it keeps
// the parent/child tree that printing and painting follow, the page, report
// and project a component belongs to, locking, the report and print event
// cycle, listeners of named notifications and the reference-changing
// broadcast.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/classes/component.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_event.h"

namespace zefa {

class TBaseReport;
class TFiler;
class TZefaDesigner;
class TZefaPage;
class TZefaReport;
class TZefaProjectManager;

// What a component is, for the places that must know before the classes of
// pages, reports and the project exist: those classes answer their bits.
enum TZefaRole : uint8_t {
  zrProjectItem = 1, zrPage = 2, zrReport = 4, zrProjectManager = 8, zrDataObject = 16
};

// Names that scripts reserve; renaming a component to one is ignored.
bool IsReservedComponentName(const std::string& Name);

// The class name without a leading "T" and then without a leading "ZEFA"
// (case ignored): the base of new component names.
std::string ZefaBaseName(const std::string& ClassName);

// Candidate is a name, or with TryNameFirst a name, "|" and a base. The name
// is taken when Container owns no component of that name; otherwise the base
// followed by the lowest number 1 to 9999 that is free (9999 when none is).
std::string ZefaUniqueName(const std::string& Candidate, TComponent* Container, bool TryNameFirst);

class TZefaComponent : public TComponent {
  ZF_CLASS(TZefaComponent)
 public:
  explicit TZefaComponent(TComponent* AOwner);
  void afterConstruction() override;
  void beforeDestruction() override;

  virtual uint8_t ZefaRoles() const { return 0; }
  bool HasRole(TZefaRole Role) const { return (ZefaRoles() & Role) != 0; }

  // ---- Class functions (called on class records) ----
  static bool IsSharedWithMaster(const TClassInfo& Class);
  static bool AcceptParent(const TClassInfo& Class, const TClassInfo* ParentClass);

  // ---- Fields and plain accessors ----
  bool AcceptsChildren() const { return acceptsChildren_; }
  void SetAcceptsChildren(bool Value) { acceptsChildren_ = Value; }
  // Set by the project reader while properties and children are read.
  bool BeingRead() const { return beingRead_; }
  void SetBeingRead(bool Value) { beingRead_ = Value; }

  bool GetDevLocked() const { return devLocked_; }
  void SetDevLocked(bool Value) { devLocked_ = Value; }
  bool GetLocked() const { return locked_; }
  void SetLocked(bool Value) { locked_ = Value; }
  void* DesignerEntry = nullptr;  // the designer's tree entry

  TZefaComponent* Parent() const { return parent_; }
  bool Visible() const { return visible_; }
  bool Enabled() const { return enabled_; }
  void SetVisible(bool Value);
  void SetEnabled(bool Value);

  // Page, report and project as components; the typed forms compile where
  // those classes are complete.
  TZefaComponent* PageComponent() const { return page_; }
  TZefaComponent* ReportComponent() const { return report_; }
  TZefaComponent* ProjectComponent() const { return project_; }
  template <class P = TZefaPage>
  P* Page() const { return static_cast<P*>(page_); }
  template <class R = TZefaReport>
  R* Report() const { return static_cast<R*>(report_); }
  template <class P = TZefaProjectManager>
  P* Project() const { return static_cast<P*>(project_); }

  TZefaSimpleEvent* GetOnBeforeReport() const { return onBeforeReport_; }
  TZefaSimpleEvent* GetOnAfterReport() const { return onAfterReport_; }
  TZefaSimpleEvent* GetOnBeforePrint() const { return onBeforePrint_; }
  TZefaSimpleEvent* GetOnAfterPrint() const { return onAfterPrint_; }
  // Plain reference setters: the component owns (and frees) what it holds.
  void SetOnBeforeReport(TZefaSimpleEvent* Value) { onBeforeReport_ = Value; }
  void SetOnAfterReport(TZefaSimpleEvent* Value) { onAfterReport_ = Value; }
  void SetOnBeforePrint(TZefaSimpleEvent* Value) { onBeforePrint_ = Value; }
  void SetOnAfterPrint(TZefaSimpleEvent* Value) { onAfterPrint_ = Value; }

  // ---- Virtual operations ----
  virtual bool AcceptChild(const TClassInfo* ChildClass) { return acceptsChildren_; }
  virtual void DestroyChildren();
  virtual void ResolveModules();
  virtual void SetParent(TZefaComponent* Value);
  // EZefaClass: this class keeps no children.
  virtual void AddChild(TZefaComponent* Child);
  virtual void RemoveChild(TZefaComponent* Child) {}
  virtual TZefaComponent* Child(int Index) const { return nullptr; }
  virtual int ChildCount() const { return 0; }
  // Position among the parent's children; 0 when not found or at the root.
  virtual int ChildIndex() const;
  virtual double PageLeft() { return 0; }
  virtual double PageTop() { return 0; }
  virtual double PageRight() { return 0; }
  virtual double PageBottom() { return 0; }
  virtual void DefineOverrides(TFiler* Filer) {}
  virtual bool IsFinished();
  virtual void BeforeReport();
  virtual void AfterReport();
  virtual void BeforePrint();
  virtual void Print(TBaseReport* Report) {}
  virtual void AfterPrint();
  virtual void SaveState();
  virtual void RestoreState();
  // How: 1 to the back, 2 one back, 3 one forward, 4 to the front.
  virtual void ChangeOrder(TZefaComponent* Child, int How) {}
  // Old is replaced by New wherever this component refers to it; the base
  // passes the call to the children.
  virtual void Changing(TZefaComponent* Old, TZefaComponent* New);
  virtual void SaveDesigned();
  virtual void RestoreDesigned();
  virtual void SavePrinted();
  virtual void RestorePrinted();
  virtual void Disable() { enabled_ = false; }
  virtual void Enable() { enabled_ = true; }
  virtual void Hide() { visible_ = false; }
  virtual void Show() { visible_ = true; }
  virtual bool IsPrintable() { return visible_; }
  virtual void PrintAll(TBaseReport* Report);
  virtual bool ShowInDesigner(TZefaComponent* AskingChild);
  virtual void AddListener(const std::string& Name, const TZefaListenerMethod& Method) {}
  virtual void RemoveListener(const std::string& Name, const TZefaListenerMethod& Method) {}
  virtual bool SupportsListener(const std::string& Name) { return false; }

  // Answered by a page: its design surface.
  virtual TZefaDesigner* PageDesigner() const { return nullptr; }
  // Answered by the project manager: display units per inch, unique names,
  // and whether a report run of it is printing.
  virtual double ProjectUnitsPerInch() const { return 1.0; }
  virtual std::string UniqueName(const std::string& Candidate, TComponent* Container, bool TryNameFirst);
  virtual bool ProjectPrinting() const { return false; }

  // ---- Non-virtual operations ----
  // Empty names and the script's reserved words are ignored without error.
  void SetName(const std::string& Value) override;
  void Invalidate();
  bool IsLocked() const;
  bool IsLocker() const;
  TZefaComponent* GetLocker();
  void MoveForward();
  void MoveBehind();
  void BringToFront();
  void SendToBack();
  // Makes a child of Class (owned by this item when it is a project item,
  // else by this component's owner), names it from Name or the class name,
  // places a control at (Left, Top) and sizes it when the sizes are not 0,
  // then announces it.
  TZefaComponent* CreateChild(const TClassInfo& Class, const std::string& Name, double Left, double Top,
                              double Width, double Height);
  void CallListeners(TZefaMethodList* List, void* Param);
  double XU2I(double X) const;
  double YU2I(double Y) const;
  double XI2U(double X) const;
  double YI2U(double Y) const;
  TComponent* GetParentComponent() const { return parent_; }
  void SetParentComponent(TComponent* Value);

  // Every component owned below C (C included) whose cached project is From
  // names To instead: for a load that adopts the items of a scratch project.
  static void RepointProject(TComponent* C, const TZefaComponent* From, TZefaComponent* To);

 protected:
  void SetPageComponent(TZefaComponent* Value) { page_ = Value; }
  void SetReportComponent(TZefaComponent* Value) { report_ = Value; }
  void SetProjectComponent(TZefaComponent* Value) { project_ = Value; }
  void SetParentField(TZefaComponent* Value) { parent_ = Value; }

 private:
  bool acceptsChildren_ = false;
  bool beingRead_ = false;
  bool devLocked_ = false;
  TZefaComponent* parent_ = nullptr;
  bool visible_ = false;
  bool enabled_ = false;
  bool locked_ = false;
  TZefaComponent* page_ = nullptr;
  TZefaComponent* report_ = nullptr;
  TZefaComponent* project_ = nullptr;
  TZefaSimpleEvent* onBeforeReport_ = nullptr;
  TZefaSimpleEvent* onAfterReport_ = nullptr;
  TZefaSimpleEvent* onBeforePrint_ = nullptr;
  TZefaSimpleEvent* onAfterPrint_ = nullptr;
};

void DefineZefaComponentProps();

// Changing (Old, New) on ProjectManager when there is one.
void ProjectChanging(TZefaComponent* Old, TZefaComponent* New);
// The name of a component as script modules know it: its owner's name, "_"
// and its name when the owner is a project item other than the project
// manager; else its name.
std::string ModuleName(TZefaComponent* Component);

}  // namespace zefa
