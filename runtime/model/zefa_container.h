// Components that keep their own list of children (separate from
// ownership): the plain container and the visual one.
#pragma once
#include <vector>

#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_control.h"

namespace zefa {

// The child list both containers share. ChangeOrder How: 1 to index 0,
// 2 one place back, 3 one place forward, anything else to the end; a move
// outside the list or onto the same place does nothing.
class TZefaChildList {
 public:
  void Add(TZefaComponent* Child);
  void Remove(TZefaComponent* Child);
  int Count() const { return static_cast<int>(items_.size()); }
  // Read for every band and control of every row: kept inline.
  TZefaComponent* At(int Index) const {
    return Index >= 0 && Index < Count() ? items_[static_cast<size_t>(Index)] : nullptr;
  }
  // True when the child moved.
  bool ChangeOrder(TZefaComponent* Child, int How);
  void Clear();
  // Changes whenever a child joins, leaves or moves: what was worked out
  // from the list (by index) holds while it stays.
  uint64_t Version() const { return version_; }

 private:
  std::vector<TZefaComponent*> items_;
  uint64_t version_ = 1;
};

// Changes whenever a page may have joined, left or moved in a child list or
// changed its name: indexes of pages by name are current while it stays.
uint64_t PageListGeneration();
void PageListChanged();

class TZefaContainerComponent : public TZefaComponent {
  ZF_CLASS(TZefaContainerComponent)
 public:
  explicit TZefaContainerComponent(TComponent* AOwner);
  void AddChild(TZefaComponent* Child) override { children_.Add(Child); }
  void RemoveChild(TZefaComponent* Child) override { children_.Remove(Child); }
  int ChildCount() const override { return children_.Count(); }
  TZefaComponent* Child(int Index) const override { return children_.At(Index); }
  void DestroyChildren() override;
  void ChangeOrder(TZefaComponent* Child, int How) override;

 protected:
  // The children as this class keeps them, for walks that run per row.
  const TZefaChildList& Children() const { return children_; }

 private:
  TZefaChildList children_;
};

class TZefaContainerControl : public TZefaControl {
  ZF_CLASS(TZefaContainerControl)
 public:
  explicit TZefaContainerControl(TComponent* AOwner);
  void AddChild(TZefaComponent* Child) override { children_.Add(Child); }
  void RemoveChild(TZefaComponent* Child) override { children_.Remove(Child); }
  int ChildCount() const override { return children_.Count(); }
  TZefaComponent* Child(int Index) const override { return children_.At(Index); }
  void DestroyChildren() override;
  void ChangeOrder(TZefaComponent* Child, int How) override;

 protected:
  // The children as this class keeps them, for walks that run per row.
  const TZefaChildList& Children() const { return children_; }

 private:
  TZefaChildList children_;
};

}  // namespace zefa
