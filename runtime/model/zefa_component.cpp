/*
 * Supplies the shared behaviour of report components on two trees: owners, given at construction,
 * and parents, whose child lists the subclasses keep. After construction a component searches its
 * owner chain to cache its page, report and project, then announces itself to the project manager;
 * on destruction it announces its end before it leaves either tree. Report events, state saving
 * and printing run down the child list, while lock checks and designer visibility climb the parent
 * links. This base class stores no children itself, so the downward walks find nothing until a
 * subclass overrides ChildCount and Child.
 */
#include "runtime/model/zefa_component.h"

#include <algorithm>

#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/names.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaComponent, TComponent, "zefa_component")

namespace {

const char* const kReservedNames[] = {"IMPORT", "CONST", "TYPE", "VAR", "FUNCTION", "IMPLEMENTATION",
                                      "END", "CREATION", "DESTRUCTION"};

TZefaComponent* FindOwnerWithRole(TComponent* c, TZefaRole role) {
  for (; c; c = c->Owner()) {
    auto* z = dynamic_cast<TZefaComponent*>(c);
    if (z && z->HasRole(role)) return z;
  }
  return nullptr;
}

}  // namespace

bool IsReservedComponentName(const std::string& Name) {
  for (const char* w : kReservedNames)
    if (SameText(Name, w)) return true;
  return false;
}

std::string ZefaBaseName(const std::string& ClassName) {
  std::string s = ClassName;
  // The T has to go first, because ZEFA is only looked for at the start: "TZefaLabel" becomes
  // "ZefaLabel", then "Label".
  if (!s.empty() && (s[0] == 'T' || s[0] == 't')) s.erase(0, 1);
  if (s.size() >= 4 && SameText(std::string_view(s).substr(0, 4), "ZEFA")) s.erase(0, 4);
  return s;
}

std::string ZefaUniqueName(const std::string& Candidate, TComponent* Container, bool TryNameFirst) {
  std::string base = Candidate;
  if (TryNameFirst) {
    char delim = 0;
    std::string rest = Candidate;
    // With "Total|Label" the cut leaves "Total" in name and "Label" in rest; if Total is taken,
    // the loop below tries Label1, Label2 and so on. Without a Container nothing can clash and the
    // first try is returned.
    std::string name = CutWord(rest, delim, "|");
    base = rest;
    if (!name.empty() && (!Container || !Container->FindComponent(name))) return name;
  }
  for (int i = 1; i <= 9999; ++i) {
    std::string n = base + std::to_string(i);
    if (!Container || !Container->FindComponent(n)) return n;
  }
  return base + "9999";
}

void ProjectChanging(TZefaComponent* Old, TZefaComponent* New) {
  if (ProjectManager) ProjectManager->Changing(Old, New);
}

std::string ModuleName(TZefaComponent* Component) {
  if (!Component) return {};
  auto* owner = dynamic_cast<TZefaComponent*>(Component->Owner());
  if (owner && owner->HasRole(zrProjectItem) && !owner->HasRole(zrProjectManager))
    return owner->Name() + "_" + Component->Name();
  return Component->Name();
}

void DefineZefaComponentProps() {
  auto& ci = const_cast<TClassInfo&>(TZefaComponent::StaticClass());
  // Filled properties mean an earlier call did the work; going on would register them a second
  // time.
  if (!ci.OwnProps().empty()) return;
  ci.SetClassFunction<bool(const TClassInfo&)>("IsSharedWithMaster", [](const TClassInfo&) { return false; });
  ci.SetClassFunction<bool(const TClassInfo&, const TClassInfo*)>(
      "AcceptParent", [](const TClassInfo&, const TClassInfo*) { return true; });
  ci.AddProp(MakeProp<&TZefaComponent::GetLocked, &TZefaComponent::SetLocked>("Locked", TypeInfoBoolean()))
      .Default = 0;
  ci.AddProp(MakeProp<&TZefaComponent::GetDevLocked, &TZefaComponent::SetDevLocked>("DevLocked",
                                                                                     TypeInfoBoolean()))
      .Default = 0;
  const TTypeInfo* ev = TZefaSimpleEvent::StaticClass().TypeInfo();
  ci.AddProp(MakeProp<&TZefaComponent::GetOnBeforeReport, &TZefaComponent::SetOnBeforeReport>("OnBeforeReport", ev));
  ci.AddProp(MakeProp<&TZefaComponent::GetOnAfterReport, &TZefaComponent::SetOnAfterReport>("OnAfterReport", ev));
  ci.AddProp(MakeProp<&TZefaComponent::GetOnBeforePrint, &TZefaComponent::SetOnBeforePrint>("OnBeforePrint", ev));
  ci.AddProp(MakeProp<&TZefaComponent::GetOnAfterPrint, &TZefaComponent::SetOnAfterPrint>("OnAfterPrint", ev));
}

bool TZefaComponent::IsSharedWithMaster(const TClassInfo& Class) {
  auto* fn = Class.FindClassFunction<bool(const TClassInfo&)>("IsSharedWithMaster");
  return fn && (*fn)(Class);
}

bool TZefaComponent::AcceptParent(const TClassInfo& Class, const TClassInfo* ParentClass) {
  auto* fn = Class.FindClassFunction<bool(const TClassInfo&, const TClassInfo*)>("AcceptParent");
  return !fn || (*fn)(Class, ParentClass);
}

TZefaComponent::TZefaComponent(TComponent* AOwner) : TComponent(AOwner) {}

// The role lookups run here and not in the constructor, because ZefaRoles is virtual and the base
// constructor would get the answer 0. The links found are cached and not looked up again, which is
// why RepointProject has to rewrite them when components change projects.
void TZefaComponent::afterConstruction() {
  TComponent::afterConstruction();
  auto* owner = dynamic_cast<TZefaComponent*>(Owner());
  page_ = owner && owner->HasRole(zrPage) ? owner : nullptr;
  if (HasRole(zrProjectManager)) {
    project_ = this;
  } else if (HasRole(zrReport)) {
    project_ = FindOwnerWithRole(Owner(), zrProjectManager);
    report_ = this;
  } else if (Owner()) {
    project_ = FindOwnerWithRole(Owner(), zrProjectManager);
    report_ = FindOwnerWithRole(Owner(), zrReport);
  }
  visible_ = true;
  enabled_ = true;
  // Comes last so that whoever hears of the new component finds its links and flags already set.
  ProjectChanging(nullptr, this);
}

void TZefaComponent::beforeDestruction() {
  // Event objects of the most-derived class, found through its properties.
  const TClassInfo& eventClass = TZefaEvent::StaticClass();
  for (const TPropInfo* p : ClassType().Props()) {
    if (p->Kind() != tkClass || !p->PropType->ClassRef || !p->PropType->ClassRef->InheritsFrom(eventClass) ||
        !p->GetObj)
      continue;
    TObject* ev = p->GetObj(this);
    if (!ev) continue;
    if (p->SetObj) p->SetObj(this, nullptr);
    ev->free();
  }
  // The broadcast goes out while children and parent are still in place, so others can drop their
  // references before the teardown. The children are freed next, and SetParent(nullptr) then takes
  // this component out of its parent's list.
  ProjectChanging(this, nullptr);
  DeleteComponent(this);
  DestroyChildren();
  SetParent(nullptr);
  TComponent::beforeDestruction();
}

void TZefaComponent::DestroyChildren() {
  while (ChildCount() > 0) {
    // Once free has run, c may only be used as an address, so a RemoveChild override must compare
    // the pointer and not look inside it.
    TZefaComponent* c = Child(ChildCount() - 1);
    const int before = ChildCount();
    c->free();
    // A child that did not leave the list would loop forever.
    if (ChildCount() >= before) RemoveChild(c);
  }
}

void TZefaComponent::ResolveModules() {
  for (int i = 0; i < ChildCount(); ++i) Child(i)->ResolveModules();
}

void TZefaComponent::SetParent(TZefaComponent* Value) {
  // The old parent is left before the new one is asked, so a refusal leaves the component without
  // a parent. Setting the current parent again also removes and re-adds the child, which puts it
  // at the end of a container's list.
  if (parent_) parent_->RemoveChild(this);
  parent_ = Value;
  if (!Value) return;
  try {
    Value->AddChild(this);
  } catch (...) {
    // A parent that refused the child must not be remembered as its parent.
    parent_ = nullptr;
    throw;
  }
}

void TZefaComponent::AddChild(TZefaComponent* Child) {
  throw EZefaClass(Format(Trans("Class cannot accept children classes: \"%s\""), {ClassName()}));
}

int TZefaComponent::ChildIndex() const {
  if (!parent_) return 0;
  for (int i = 0; i < parent_->ChildCount(); ++i)
    if (parent_->Child(i) == this) return i;
  return 0;
}

bool TZefaComponent::IsFinished() {
  for (int i = 0; i < ChildCount(); ++i)
    if (!Child(i)->IsFinished()) return false;
  return true;
}

// The component's own event fires before the children are called here and after them in
// AfterReport, so a parent's pair of events encloses those of its children.
void TZefaComponent::BeforeReport() {
  if (onBeforeReport_) onBeforeReport_->Execute();
  for (int i = 0; i < ChildCount(); ++i) Child(i)->BeforeReport();
}

void TZefaComponent::AfterReport() {
  for (int i = 0; i < ChildCount(); ++i) Child(i)->AfterReport();
  if (onAfterReport_) onAfterReport_->Execute();
}

void TZefaComponent::BeforePrint() {
  if (onBeforePrint_) onBeforePrint_->Execute();
}

void TZefaComponent::AfterPrint() {
  if (onAfterPrint_) onAfterPrint_->Execute();
}

void TZefaComponent::SaveState() {
  for (int i = 0; i < ChildCount(); ++i) Child(i)->SaveState();
}

void TZefaComponent::RestoreState() {
  for (int i = 0; i < ChildCount(); ++i) Child(i)->RestoreState();
}

void TZefaComponent::Changing(TZefaComponent* Old, TZefaComponent* New) {
  for (int i = 0; i < ChildCount(); ++i) Child(i)->Changing(Old, New);
}

void TZefaComponent::SaveDesigned() {
  for (int i = 0; i < ChildCount(); ++i) Child(i)->SaveDesigned();
}

void TZefaComponent::RestoreDesigned() {
  for (int i = 0; i < ChildCount(); ++i) Child(i)->RestoreDesigned();
}

void TZefaComponent::SavePrinted() {
  for (int i = 0; i < ChildCount(); ++i) Child(i)->SavePrinted();
}

void TZefaComponent::RestorePrinted() {
  for (int i = 0; i < ChildCount(); ++i) Child(i)->RestorePrinted();
}

void TZefaComponent::PrintAll(TBaseReport* Report) {
  // An unprintable component takes its whole subtree out of the print. AfterPrint fires before the
  // children print, so it closes only the component's own output.
  if (!IsPrintable()) return;
  BeforePrint();
  Print(Report);
  AfterPrint();
  for (int i = 0; i < ChildCount(); ++i) Child(i)->PrintAll(Report);
}

bool TZefaComponent::ShowInDesigner(TZefaComponent* AskingChild) {
  // Each level asks its own parent with itself as the asking child, so an override further up can
  // hide the component; the root answers true.
  return parent_ ? parent_->ShowInDesigner(this) : true;
}

std::string TZefaComponent::UniqueName(const std::string& Candidate, TComponent* Container, bool TryNameFirst) {
  return ZefaUniqueName(Candidate, Container, TryNameFirst);
}

void TZefaComponent::SetVisible(bool Value) {
  if (Value == visible_) return;
  // visible_ is changed inside Show and Hide, so an override that does not call the base version
  // leaves the flag as it was.
  if (Value)
    Show();
  else
    Hide();
}

void TZefaComponent::SetEnabled(bool Value) {
  if (Value == enabled_) return;
  if (Value)
    Enable();
  else
    Disable();
}

void TZefaComponent::SetName(const std::string& Value) {
  if (Value.empty() || IsReservedComponentName(Value)) return;
  TComponent::SetName(Value);
  if (ZefaNameChangeProc) ZefaNameChangeProc(this, Value);
  Invalidate();
}

void TZefaComponent::Invalidate() {
  if (page_ && CurrentDesigner && page_->PageDesigner() == CurrentDesigner) CurrentDesigner->Invalidate();
}

bool TZefaComponent::IsLocked() const {
  for (const TZefaComponent* c = this; c; c = c->parent_)
    if (c->locked_ || c->devLocked_) return true;
  return false;
}

bool TZefaComponent::IsLocker() const { return IsLocked() && !(parent_ && parent_->IsLocked()); }

TZefaComponent* TZefaComponent::GetLocker() {
  TZefaComponent* found = nullptr;
  // The walk does not stop at the first hit: a higher ancestor overwrites found, so the outermost
  // lock wins. Null means nothing on the way up is locked.
  for (TZefaComponent* c = this; c; c = c->parent_)
    if (c->locked_ || c->devLocked_) found = c;
  return found;
}

void TZefaComponent::MoveForward() {
  if (parent_) parent_->ChangeOrder(this, 3);
}
void TZefaComponent::MoveBehind() {
  if (parent_) parent_->ChangeOrder(this, 2);
}
void TZefaComponent::BringToFront() {
  if (parent_) parent_->ChangeOrder(this, 4);
}
void TZefaComponent::SendToBack() {
  if (parent_) parent_->ChangeOrder(this, 1);
}

void TZefaComponent::CallListeners(TZefaMethodList* List, void* Param) {
  if (!List) return;
  for (int i = 0; i < List->Count(); ++i) {
    const TZefaListenerMethod& m = List->Items(i);
    if (m.Call) m.Call(this, Param);
  }
}

// At 96 units per inch, 48 units give 0.5 inch and XI2U turns 0.5 back into 48. Without a project
// the factor is 1 and values pass unchanged; the Y versions share the X scale.
double TZefaComponent::XU2I(double X) const { return X / (project_ ? project_->ProjectUnitsPerInch() : 1.0); }
double TZefaComponent::YU2I(double Y) const { return XU2I(Y); }
double TZefaComponent::XI2U(double X) const { return X * (project_ ? project_->ProjectUnitsPerInch() : 1.0); }
double TZefaComponent::YI2U(double Y) const { return XI2U(Y); }

void TZefaComponent::SetParentComponent(TComponent* Value) {
  if (auto* z = dynamic_cast<TZefaComponent*>(Value)) SetParent(z);
}

void TZefaComponent::RepointProject(TComponent* C, const TZefaComponent* From, TZefaComponent* To) {
  // A component whose cached project is not From keeps it, yet the walk still goes on through what
  // it owns. C must not be null.
  if (auto* z = dynamic_cast<TZefaComponent*>(C); z && z->project_ == From) z->project_ = To;
  for (TComponent* owned : C->ComponentList()) RepointProject(owned, From, To);
}

}  // namespace zefa
