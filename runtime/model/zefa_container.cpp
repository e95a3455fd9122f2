/*
 * Gives the plain and the visual container the same ordered child list and forwards their child
 * operations to it. Each change to a list raises that list's version, and changes that may concern
 * pages also raise a process-wide generation, so lookups worked out earlier can be checked by
 * comparing numbers instead of walking the list.
 */
#include "runtime/model/zefa_container.h"

#include <algorithm>
#include <atomic>

namespace zefa {

ZF_DEFINE_CLASS(TZefaContainerComponent, TZefaComponent, "zefa_container")
ZF_DEFINE_CLASS(TZefaContainerControl, TZefaControl, "zefa_container")

namespace {
std::atomic<uint64_t> pageListGeneration{1};
}  // namespace

// Relaxed order keeps the counter itself atomic but does not order other memory, so it must not be
// used to publish data between threads.
uint64_t PageListGeneration() { return pageListGeneration.load(std::memory_order_relaxed); }
void PageListChanged() { pageListGeneration.fetch_add(1, std::memory_order_relaxed); }

void TZefaChildList::Add(TZefaComponent* Child) {
  items_.push_back(Child);
  ++version_;
  if (Child && Child->HasRole(zrPage)) PageListChanged();
}

// Any removal counts: a child on its way out may no longer tell its kind.
void TZefaChildList::Remove(TZefaComponent* Child) {
  auto it = std::find(items_.begin(), items_.end(), Child);
  if (it != items_.end()) items_.erase(it);
  ++version_;
  PageListChanged();
}

void TZefaChildList::Clear() {
  items_.clear();
  ++version_;
  PageListChanged();
}

bool TZefaChildList::ChangeOrder(TZefaComponent* Child, int How) {
  auto it = std::find(items_.begin(), items_.end(), Child);
  if (it == items_.end()) return false;
  const int i = static_cast<int>(it - items_.begin());
  // The target is an index in the finished list, which fits since the insert follows the erase: in
  // A B C D, moving B forward gives target 2 and A C B D.
  const int target = How == 1 ? 0 : How == 2 ? i - 1 : How == 3 ? i + 1 : Count() - 1;
  if (target < 0 || target >= Count() || target == i) return false;
  items_.erase(it);
  items_.insert(items_.begin() + target, Child);
  ++version_;
  PageListChanged();
  return true;
}

namespace {
void Moved(TZefaComponent* Child) {
  if (dynamic_cast<TZefaControl*>(Child)) Child->Invalidate();
}
}  // namespace

TZefaContainerComponent::TZefaContainerComponent(TComponent* AOwner) : TZefaComponent(AOwner) {
  SetAcceptsChildren(true);
}

void TZefaContainerComponent::DestroyChildren() {
  TZefaComponent::DestroyChildren();
  children_.Clear();
}

void TZefaContainerComponent::ChangeOrder(TZefaComponent* Child, int How) {
  if (children_.ChangeOrder(Child, How)) Moved(Child);
}

TZefaContainerControl::TZefaContainerControl(TComponent* AOwner) : TZefaControl(AOwner) {
  SetAcceptsChildren(true);
}

void TZefaContainerControl::DestroyChildren() {
  TZefaComponent::DestroyChildren();
  children_.Clear();
}

void TZefaContainerControl::ChangeOrder(TZefaComponent* Child, int How) {
  if (children_.ChangeOrder(Child, How)) Moved(Child);
}

}  // namespace zefa
