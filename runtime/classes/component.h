// Owned components with names and notifications.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/classes/object.h"
#include "runtime/classes/type_registry.h"

namespace zefa {

enum TOperation : uint8_t { opInsert, opRemove };

enum TComponentStateFlag : uint32_t {
  csLoading = 1u << 0,
  csReading = 1u << 1,
  csWriting = 1u << 2,
  csDestroying = 1u << 3,
  csDesigning = 1u << 4,
  csAncestor = 1u << 5,
  csUpdating = 1u << 6,
  csFixups = 1u << 7,
};
using TComponentState = uint32_t;

// True for a Pascal identifier: a letter or "_" first, then letters, digits
// or "_" (ASCII only).
bool IsValidIdent(const std::string& Ident);

// Adds the published properties of the class library's component (Name, Tag).
void DefineComponentProps();

// Owned components are kept in creation order and indexed by upper-case
// name, so lookups and the uniqueness check do not walk the list.
//
// Insertion and removal notices (`Notification`) reach the owner and those
// owned components that asked for them with `WantOwnerNotifications()`; a
// class that overrides `Notification` to watch its siblings calls it in its
// constructor. (Broadcasting to every owned component would make creating and
// freeing N components cost N squared.)
class TComponent : public TPersistent {
  ZF_CLASS(TComponent)
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  void afterConstruction() override;
  void beforeDestruction() override;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int Index) const;
  int ComponentIndex() const;
  const std::vector<TComponent*>& ComponentList() const { return components_; }

  const std::string& Name() const { return name_; }
  // Renames the component: the name must be empty or a valid identifier,
  // unique (ignoring case) among the owner's components.
  virtual void SetName(const std::string& NewName);

  // Finds an owned component by name, ignoring case; null when none.
  TComponent* FindComponent(const std::string& AName) const;

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  // Asks to be told (Notification with opRemove) when AComponent is freed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  TComponentState ComponentState() const { return state_; }
  bool HasState(TComponentStateFlag f) const { return (state_ & f) != 0; }
  void SetState(TComponentStateFlag f, bool on);

  int32_t Tag = 0;
  int32_t GetTag() const { return Tag; }
  void SetTag(int32_t Value) { Tag = Value; }

 protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  virtual void ValidateRename(TComponent* AComponent, const std::string& CurName,
                              const std::string& NewName);
  virtual void SetChildOwner(TComponent*) {}
  // Called after the owned list changed; the default does nothing.
  virtual void ChangeName(const std::string& NewName) { name_ = NewName; }
  void DestroyComponents();
  void WantOwnerNotifications();

 private:
  void InsertNoNotify(TComponent* AComponent);
  void RemoveNoNotify(TComponent* AComponent);
  void IndexName(TComponent* AComponent);
  void UnindexName(TComponent* AComponent);
  void AddNotifyTarget(TComponent* AComponent);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;
  std::unordered_map<std::string, TComponent*> names_;  // upper-case name -> owned component
  std::vector<TComponent*> notifyTargets_;               // owned components that hear notices
  bool wantsNotify_ = false;
  std::vector<TComponent*> freeNotifies_;
  TComponentState state_ = 0;
};

}  // namespace zefa
