#include "designer/pages/property_panel.h"

#include <algorithm>

#include "designer/pages/page_designer_canvas.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_control.h"
#include "runtime/model/zefa_page.h"

namespace zefa {

namespace {
// The canvas that shows Control's handles: its own page's, not the current one.
TZIDEDesigner* CanvasOf(TZefaComponent* Component) {
  TZefaPage* page = Component ? Component->Page() : nullptr;
  return page ? dynamic_cast<TZIDEDesigner*>(page->Designer()) : nullptr;
}
}  // namespace

TZefaPropertyPanel::~TZefaPropertyPanel() = default;

void TZefaPropertyPanel::BeginUpdate() { ++updateCount_; }

void TZefaPropertyPanel::EndUpdate() {
  if (--updateCount_ <= 0) {
    updateCount_ = 0;
    Rebuild();
  }
}

void TZefaPropertyPanel::Rebuild() {
  if (updateCount_ > 0) return;
  topLevelValid_ = false;
  ++rebuilds_;
  if (OnRebuild) OnRebuild();
}

TZefaComponent* TZefaPropertyPanel::Selection(int32_t Index) const {
  if (Index < 0 || Index >= SelectionCount()) return nullptr;
  return selection_[static_cast<size_t>(Index)];
}

int32_t TZefaPropertyPanel::IndexOfSelection(const TZefaComponent* Component) const {
  // From the end: a batch of deselections takes the newest first.
  auto it = std::find(selection_.rbegin(), selection_.rend(), Component);
  return it == selection_.rend() ? -1 : static_cast<int32_t>(selection_.rend() - it - 1);
}

void TZefaPropertyPanel::Select(TZefaComponent* Component) {
  if (!Component || IsSelected(Component)) return;
  selection_.push_back(Component);
  topLevelValid_ = false;
  // The first control's handles turn from their single colour to silver.
  if (selection_.size() == 2 && CurrentDesigner) CurrentDesigner->Invalidate();
  if (auto* control = dynamic_cast<TZefaControl*>(Component)) control->CreatePips();
  Rebuild();
}

void TZefaPropertyPanel::Deselect(TZefaComponent* Component) {
  int32_t i = IndexOfSelection(Component);
  if (i < 0) return;
  selection_.erase(selection_.begin() + i);
  topLevelValid_ = false;
  if (auto* control = dynamic_cast<TZefaControl*>(Component)) {
    if (selection_.size() == 1 && CurrentDesigner) CurrentDesigner->Invalidate();
    if (TZIDEDesigner* canvas = CanvasOf(control)) canvas->RemovePips(control);
  }
  Rebuild();
}

void TZefaPropertyPanel::ToggleSelection(TZefaComponent* Component) {
  if (IsSelected(Component))
    Deselect(Component);
  else
    Select(Component);
}

void TZefaPropertyPanel::ClearSelection() {
  BeginUpdate();
  // From the end, so each removal is cheap; the handles go the same way.
  while (!selection_.empty()) Deselect(selection_.back());
  EndUpdate();
}

void TZefaPropertyPanel::SelectChildren(TZefaComponent* Container) {
  if (!Container) return;
  BeginUpdate();
  for (int i = 0; i < Container->ChildCount(); ++i) Select(Container->Child(i));
  EndUpdate();
}

const std::vector<TZefaComponent*>& TZefaPropertyPanel::TopLevelSelection() {
  if (!topLevelValid_) {
    topLevel_.clear();
    for (TZefaComponent* c : selection_) {
      bool top = true;
      for (TZefaComponent* p = c->Parent(); p && !p->HasRole(zrPage); p = p->Parent())
        if (IsSelected(p)) {
          top = false;
          break;
        }
      if (top) topLevel_.push_back(c);
    }
    topLevelValid_ = true;
  }
  return topLevel_;
}

void TZefaPropertyPanel::Forget(TZefaComponent* Component) {
  auto it = std::find(selection_.begin(), selection_.end(), Component);
  if (it == selection_.end()) return;
  selection_.erase(it);
  topLevelValid_ = false;
  Rebuild();
}

TZefaPropertyPanel& PropertyPanel() {
  static TZefaPropertyPanel panel;
  return panel;
}

}  // namespace zefa
