/*
 * Maintains a tree of owned, named components. An owner's list and its upper-case name index
 * change together in InsertNoNotify and RemoveNoNotify, while InsertComponent and RemoveComponent
 * add the notices around them. A notice enters at the owner's Notification and passes down to the
 * owned components registered as targets. Free notifications are a separate link between any two
 * components, recorded on both sides so that either may go first. Destruction tells those
 * partners, frees the owned components, then leaves the owner.
 */
#include "runtime/classes/component.h"

#include <algorithm>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

// Tests ASCII ranges directly, so the locale plays no part and UTF-8 bytes above 127 are refused:
// "Total_1" passes, "1Total" does not.
bool IsValidIdent(const std::string& Ident) {
  if (Ident.empty()) return false;
  auto alpha = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(static_cast<unsigned char>(Ident[0]))) return false;
  for (unsigned char c : Ident)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

ZF_DEFINE_CLASS(TComponent, TPersistent, "component")

void DefineComponentProps() {
  auto& ci = const_cast<TClassInfo&>(TComponent::StaticClass());
  // A second call finds the properties in place and returns, so none is added twice.
  if (!ci.OwnProps().empty()) return;
  // The component record carries the name; it is never stored as a property.
  ci.AddProp(MakeProp<&TComponent::Name, &TComponent::SetName>("Name", TypeInfoComponentName())).StoredKind =
      TStoredKind::Never;
  ci.AddProp(MakeProp<&TComponent::GetTag, &TComponent::SetTag>("Tag", TypeInfoInteger())).Default = 0;
}

// The owner hears opInsert while only the TComponent part is built: the name is still empty and no
// derived constructor body has run, so handlers must not rely on the derived class.
TComponent::TComponent(TComponent* AOwner) : owner_(nullptr) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Normally everything happened in beforeDestruction(); this covers a plain
  // delete of a component that was never freed through free().
  if (!HasState(csDestroying)) {
    state_ |= csDestroying;
    DestroyComponents();
    if (owner_) owner_->RemoveComponent(this);
  }
}

void TComponent::afterConstruction() {}

void TComponent::beforeDestruction() {
  // Set first, so that handlers called below can see the state and the destructor does not repeat
  // this work.
  state_ |= csDestroying;
  // Tell everyone who asked; each answer may unsubscribe others, so take one
  // at a time from the end.
  while (!freeNotifies_.empty()) {
    TComponent* c = freeNotifies_.back();
    freeNotifies_.pop_back();
    auto& theirs = c->freeNotifies_;
    // The partner's link back goes before it is told, or its own destruction would later call into
    // this freed object.
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    c->Notification(this, opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  // Last owned first, each through free().
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Detaching first clears the child's owner_, so its destruction does not call RemoveComponent
    // here, and the loop advances whatever the child does. Siblings therefore get no opRemove
    // through this owner for children it frees itself.
    RemoveNoNotify(c);
    c->free();
  }
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return components_[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& l = owner_->components_;
  auto it = std::find(l.begin(), l.end(), this);
  return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

void TComponent::SetName(const std::string& NewName) {
  if (name_ == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("\"" + NewName + "\" is not a valid component name");
  // The owner checks uniqueness because it holds the index. Without an owner the base check passes
  // everything, but an override still gets its say.
  if (owner_)
    owner_->ValidateRename(this, name_, NewName);
  else
    ValidateRename(nullptr, name_, NewName);
  TComponent* owner = owner_;
  // The index key is computed from name_, so the entry must go while the old name is still there;
  // afterwards it could not be found.
  if (owner) owner->UnindexName(this);
  try {
    ChangeName(NewName);
  } catch (...) {
    // ChangeName is virtual and may throw; the component is indexed again under whatever name it
    // then has.
    if (owner) owner->IndexName(this);
    throw;
  }
  if (owner) owner->IndexName(this);
}

void TComponent::IndexName(TComponent* AComponent) {
  // Unnamed components stay out of the index, so an owner may hold many of them.
  if (!AComponent->name_.empty()) names_[UpperCase(AComponent->name_)] = AComponent;
}

void TComponent::UnindexName(TComponent* AComponent) {
  if (AComponent->name_.empty()) return;
  auto it = names_.find(UpperCase(AComponent->name_));
  // The entry is erased only if it is this component's own, not another's under the same key.
  if (it != names_.end() && it->second == AComponent) names_.erase(it);
}

// The base constructor has already inserted the component by the time a derived constructor calls
// this, so it registers with the present owner here; InsertNoNotify handles later owners.
void TComponent::WantOwnerNotifications() {
  if (wantsNotify_) return;
  wantsNotify_ = true;
  if (owner_) owner_->AddNotifyTarget(this);
}

void TComponent::AddNotifyTarget(TComponent* AComponent) {
  if (std::find(notifyTargets_.begin(), notifyTargets_.end(), AComponent) == notifyTargets_.end())
    notifyTargets_.push_back(AComponent);
  // Notices travel down through owners, so the owner chain must forward them.
  if (owner_ && !wantsNotify_) {
    wantsNotify_ = true;
    owner_->AddNotifyTarget(this);
  }
}

void TComponent::ValidateRename(TComponent* AComponent, const std::string& CurName,
                                const std::string& NewName) {
  // A change of case alone, "total" to "Total", skips the search. InsertComponent passes an empty
  // current name, so a named newcomer is checked.
  if (AComponent && !NewName.empty() && !SameText(CurName, NewName)) {
    TComponent* other = FindComponent(NewName);
    if (other && other != AComponent)
      throw EComponentError("A component named " + NewName + " already exists");
  }
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  if (AName.empty()) return nullptr;
  auto it = names_.find(UpperCase(AName));
  return it == names_.end() ? nullptr : it->second;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Checked before anything changes, so a name clash throws with the list and index untouched.
  if (!AComponent->name_.empty()) ValidateRename(AComponent, std::string(), AComponent->name_);
  InsertNoNotify(AComponent);
  SetChildOwner(AComponent);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  // The notice goes out while the component is still listed and has its owner, so handlers can
  // still look it up.
  Notification(AComponent, opRemove);
  RemoveNoNotify(AComponent);
}

void TComponent::InsertNoNotify(TComponent* AComponent) {
  components_.push_back(AComponent);
  AComponent->owner_ = this;
  IndexName(AComponent);
  if (AComponent->wantsNotify_) AddNotifyTarget(AComponent);
}

void TComponent::RemoveNoNotify(TComponent* AComponent) {
  // Components leave mostly from the end (owners free the last first).
  auto it = std::find(components_.rbegin(), components_.rend(), AComponent);
  // A reverse iterator's base lies one past its element: for the last of three, base is index 3,
  // and stepping on once gives index 2, the one to erase.
  if (it != components_.rend()) components_.erase(std::next(it).base());
  UnindexName(AComponent);
  if (AComponent->wantsNotify_) {
    auto t = std::find(notifyTargets_.rbegin(), notifyTargets_.rend(), AComponent);
    if (t != notifyTargets_.rend()) notifyTargets_.erase(std::next(t).base());
  }
  AComponent->owner_ = nullptr;
}

// Both sides record the link, without duplicates, so whichever is freed first tells the other
// once.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent) == freeNotifies_.end())
    freeNotifies_.push_back(AComponent);
  auto& theirs = AComponent->freeNotifies_;
  if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), AComponent), freeNotifies_.end());
  auto& theirs = AComponent->freeNotifies_;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::SetState(TComponentStateFlag f, bool on) {
  if (on)
    state_ |= f;
  else
    state_ &= ~static_cast<uint32_t>(f);
}

// An override must call this version, or notices stop at it and a removed component stays in
// freeNotifies_.
void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // Owned components hear of each other's insertion and removal, as the owner does.
  if (Operation == opRemove && AComponent) {
    auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent);
    if (it != freeNotifies_.end()) freeNotifies_.erase(it);
  }
  // Copy: a notice may free or add components.
  const std::vector<TComponent*> targets = notifyTargets_;
  for (TComponent* c : targets)
    if (c != AComponent) c->Notification(AComponent, Operation);
}

}  // namespace zefa
