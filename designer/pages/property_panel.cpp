#include "designer/pages/property_panel.h"

#include <algorithm>

#include "designer/pages/component_clipboard.h"
#include "designer/pages/page_designer_canvas.h"
#include "designer/pages/page_settings.h"
#include "platform/services.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/zefa_project_item.h"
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
  if (PropertyPanelEventHandler) PropertyPanelEventHandler->AfterSelectionChange();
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

std::function<void(TZefaComponent* Component, int StateImage)> NodeStateImageProc;
std::function<void(TZefaComponent* Component, int Operation)> NodeOrderProc;

namespace {
// 1 plain, 2 selected; a hidden control 3 and 4.
int StateImage(TZefaComponent* Component, bool Selected) {
  auto* control = dynamic_cast<TZefaControl*>(Component);
  const bool hidden = control && !control->Visible();
  return (Selected ? 2 : 1) + (hidden ? 2 : 0);
}
}  // namespace

void TZefaPropertyPanel::Select(TZefaComponent* Component) {
  if (!Component || IsSelected(Component)) return;
  if (NodeStateImageProc) NodeStateImageProc(Component, StateImage(Component, true));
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
  if (NodeStateImageProc) NodeStateImageProc(Component, StateImage(Component, false));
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

void TZefaPropertyPanel::SelectClass(TComponent* Item, const TClassInfo& Class) {
  if (!Item) return;
  BeginUpdate();
  for (TComponent* c : Item->ComponentList())
    if (auto* z = dynamic_cast<TZefaComponent*>(c); z && &z->ClassType() == &Class) Select(z);
  EndUpdate();
}

bool CanSetParent(TZefaComponent* Item, TZefaComponent* NewParent) {
  if (!Item || !NewParent || Item == NewParent) return false;
  if (!TZefaComponent::AcceptParent(Item->ClassType(), &NewParent->ClassType())) return false;
  if (!NewParent->AcceptChild(&Item->ClassType())) return false;
  if (Item->Page() != NewParent->Page()) return false;
  // Whatever the new parent's class: one inside Item would close a loop.
  for (TZefaComponent* p = NewParent; p && !p->HasRole(zrPage); p = p->Parent())
    if (p == Item) return false;
  return true;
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

namespace {
TZefaProjectManager* Project() { return dynamic_cast<TZefaProjectManager*>(ProjectManager); }

void MarkChanged() {
  if (TZefaProjectManager* pm = Project()) pm->SetDataChanged(true);
}

// Names from below the project down to C (empty for the project itself).
std::vector<std::string> PathOf(const TComponent* C) {
  std::vector<std::string> path;
  for (; C && C != ProjectManager; C = C->Owner()) path.insert(path.begin(), C->Name());
  return path;
}

TComponent* FindPath(const std::vector<std::string>& Path) {
  TComponent* c = ProjectManager;
  for (const std::string& name : Path) {
    if (!c || name.empty()) return nullptr;
    c = c->FindComponent(name);
  }
  return c;
}
}  // namespace

void TZefaPropertyPanel::CopySelection() {
  std::vector<uint8_t> block;
  // A report or data object at the top leaves the clipboard as it was.
  if (!WriteComponentBlock(TopLevelSelection(), block)) return;
  SetClipboardComponentBlock(block);
}

void TZefaPropertyPanel::PasteSelection() {
  TZefaComponent* target = nullptr;
  if (SelectionCount() == 1 && selection_[0]->AcceptChild(nullptr)) {
    target = selection_[0];
  } else {
    if (!CurrentDesigner) return;
    target = SelectionCount() > 0 ? selection_[0]->Parent() : CurrentDesigner->Page;
  }
  if (!target) return;
  TZefaComponent* page = target->HasRole(zrPage) ? target : target->Page();
  if (!page) return;
  const std::vector<uint8_t> block = ClipboardComponentBlock();
  if (block.empty()) return;
  std::vector<std::string> unknown;
  BeginUpdate();
  TScopeGuard done([&] {
    EndUpdate();
    MarkChanged();
    ReportUnknownComponents(unknown);
  });
  ClearSelection();
  ReadComponentBlock(block, page, target, [this](TZefaComponent* c) { Select(c); }, unknown);
}

void TZefaPropertyPanel::DeleteSelection() {
  if (SelectionCount() == 0) return;
  BeginUpdate();
  TScopeGuard done([&] {
    EndUpdate();
    MarkChanged();
  });
  std::vector<TZefaComponent*> list;
  for (TZefaComponent* c : TopLevelSelection())
    if (!c->IsLocked()) list.push_back(c);
  undo_.clear();
  undoProject_ = nullptr;
  if (!list.empty() && !list[0]->HasRole(zrPage) && list[0]->Page()) {
    for (TZefaComponent* c : list) {
      std::vector<uint8_t> record;
      if (!WriteComponentBlock({c}, record)) continue;
      undo_.push_back({PathOf(c->Owner()), PathOf(c->Parent()), std::move(record), c->ChildIndex()});
    }
    undoProject_ = ProjectManager;
  }
  while (!selection_.empty()) Deselect(selection_.back());
  for (TZefaComponent* c : list) {
    if (c->HasRole(zrProjectItem)) {
      const int answer = platform::Services().MessageBox(
          platform::MsgKind::Confirmation, Format(Trans("Are you sure you want to delete the %s item?"), {c->Name()}),
          platform::mbYesNo, platform::mrYes);
      if (answer != platform::mrYes) continue;
      ClearSelection();
      if (TZefaProjectManager* pm = Project()) pm->DeleteItem(static_cast<TZefaProjectItem*>(c));
    } else {
      c->free();
    }
  }
}

void TZefaPropertyPanel::UndoDelete() {
  if (undo_.empty()) return;
  std::vector<TUndoEntry> entries = std::move(undo_);
  undo_.clear();
  // A buffer from a project that has since been closed restores nothing.
  if (undoProject_ != ProjectManager || !ProjectManager) return;
  std::vector<std::string> unknown;
  BeginUpdate();
  TScopeGuard done([&] {
    EndUpdate();
    MarkChanged();
    ReportUnknownComponents(unknown);
  });
  ClearSelection();
  // Back at their places among their siblings (a region lays out its bands in
  // that order): the lowest place first, so that each finds the ones before it.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TUndoEntry& A, const TUndoEntry& B) { return A.Index < B.Index; });
  for (const TUndoEntry& e : entries) {
    TComponent* owner = FindPath(e.OwnerPath);
    auto* parent = dynamic_cast<TZefaComponent*>(FindPath(e.ParentPath));
    if (!owner || !parent) continue;
    ReadComponentBlock(
        e.Record, owner, parent,
        [this, &e, parent](TZefaComponent* c) {
          for (int steps = parent->ChildCount(); steps > 0 && c->Parent() == parent && c->ChildIndex() > e.Index; --steps)
            c->MoveBehind();
          Select(c);
        },
        unknown);
  }
}

void TZefaPropertyPanel::Modified(bool Rebuild) {
  MarkChanged();
  if (Rebuild) {
    this->Rebuild();
    if (CurrentDesigner) CurrentDesigner->Invalidate();
  }
  if (!batch_ && OnModified) OnModified();
  if (PropertyPanelEventHandler) PropertyPanelEventHandler->AfterPropertiesModified();
}

namespace {
// The child of Parent at Index, wrapping round at both ends.
TZefaComponent* SiblingOf(const TZefaComponent* S, int Step) {
  TZefaComponent* parent = S ? S->Parent() : nullptr;
  if (!parent || parent->ChildCount() == 0) return nullptr;
  const int n = parent->ChildCount();
  for (int i = 0; i < n; ++i)
    if (parent->Child(i) == S) return parent->Child(((i + Step) % n + n) % n);
  return nullptr;
}
}  // namespace

TZefaComponent* TZefaPropertyPanel::NextSibling() const { return SiblingOf(Selection(0), 1); }
TZefaComponent* TZefaPropertyPanel::PrevSibling() const { return SiblingOf(Selection(0), -1); }

TZefaComponent* TZefaPropertyPanel::SelectedParent() const {
  TZefaComponent* s = Selection(0);
  if (!s) return nullptr;
  return s->HasRole(zrProjectManager) ? s : s->Parent();
}

TZefaComponent* TZefaPropertyPanel::FirstChild() const {
  TZefaComponent* s = Selection(0);
  if (!s) return nullptr;
  return s->ChildCount() == 0 ? s : s->Child(0);
}

TZefaControl* TZefaPropertyPanel::FirstSelectedControl() {
  iter_ = -1;
  return NextSelectedControl();
}

TZefaControl* TZefaPropertyPanel::NextSelectedControl() {
  while (++iter_ < SelectionCount()) {
    auto* c = dynamic_cast<TZefaControl*>(selection_[static_cast<size_t>(iter_)]);
    if (c && (read_ || !c->GetMirror())) return c;
  }
  return nullptr;
}

template <class F>
void TZefaPropertyPanel::ForUnlockedControls(F&& Set) {
  batch_ = true;
  read_ = false;
  TScopeGuard done([this] { batch_ = false; });
  for (TZefaControl* c = FirstSelectedControl(); c; c = NextSelectedControl())
    if (!c->IsLocked()) {
      Set(c);
      c->Reflect();
    }
  batch_ = false;
  Modified(false);
  MarkChanged();
}

namespace {
template <class T, class G>
T ReadFirst(TZefaPropertyPanel& Panel, bool& ReadFlag, T Empty, G&& Get) {
  ReadFlag = true;
  TZefaControl* c = Panel.FirstSelectedControl();
  return c ? Get(c) : Empty;
}
}  // namespace

void TZefaPropertyPanel::SetColor(TColor Value) {
  ForUnlockedControls([&](TZefaControl* c) { c->SetForeColor(Value); });
}
TColor TZefaPropertyPanel::GetColor() {
  return ReadFirst(*this, read_, clNone, [](TZefaControl* c) { return c->GetForeColor(); });
}
void TZefaPropertyPanel::SetFillColor(TColor Value) {
  ForUnlockedControls([&](TZefaControl* c) { c->SetBackColor(Value); });
}
TColor TZefaPropertyPanel::GetFillColor() {
  return ReadFirst(*this, read_, clNone, [](TZefaControl* c) { return c->GetBackColor(); });
}
void TZefaPropertyPanel::SetFillStyle(TZefaFillStyle Value) {
  ForUnlockedControls([&](TZefaControl* c) { c->SetFillStyle(Value); });
}
TZefaFillStyle TZefaPropertyPanel::GetFillStyle() {
  return ReadFirst(*this, read_, static_cast<TZefaFillStyle>(8), [](TZefaControl* c) { return c->GetFillStyle(); });
}
void TZefaPropertyPanel::SetLineWidth(double Value) {
  ForUnlockedControls([&](TZefaControl* c) { c->SetLineWidth(Value); });
}
double TZefaPropertyPanel::GetLineWidth() {
  return ReadFirst(*this, read_, -1.0, [](TZefaControl* c) { return c->GetLineWidth(); });
}
void TZefaPropertyPanel::SetLineWidthAndType(TLineWidthType Type, double Width) {
  ForUnlockedControls([&](TZefaControl* c) {
    c->SetLineWidthType(Type);
    c->SetLineWidth(Width);
  });
}
TLineWidthType TZefaPropertyPanel::GetLineWidthType() {
  return ReadFirst(*this, read_, wtPixels, [](TZefaControl* c) { return c->GetLineWidthType(); });
}
void TZefaPropertyPanel::SetLineStyle(TPenStyle Value) {
  ForUnlockedControls([&](TZefaControl* c) { c->SetLineStyle(Value); });
}
TPenStyle TZefaPropertyPanel::GetLineStyle() {
  return ReadFirst(*this, read_, psSolid, [](TZefaControl* c) { return c->GetLineStyle(); });
}
void TZefaPropertyPanel::SetFontJustify(TPrintJustify Value) {
  ForUnlockedControls([&](TZefaControl* c) { c->SetFontJustify(Value); });
}
TPrintJustify TZefaPropertyPanel::GetFontJustify() {
  return ReadFirst(*this, read_, static_cast<TPrintJustify>(1), [](TZefaControl* c) { return c->GetFontJustify(); });
}
void TZefaPropertyPanel::SetFontAttr(uint8_t Kind, TFont* Font) {
  ForUnlockedControls([&](TZefaControl* c) { c->SetFontAttr(Kind, Font); });
}
TFont* TZefaPropertyPanel::GetFont() {
  return ReadFirst(*this, read_, static_cast<TFont*>(nullptr), [](TZefaControl* c) { return c->GetFont(); });
}

void TZefaPropertyPanel::AlignSelection(int32_t Operation) {
  read_ = true;
  TZefaControl* r = FirstSelectedControl();
  const bool ordering = Operation >= 13 && Operation <= 16;
  if (!r && !ordering) return;
  bool changed = false;
  // Every further selected control that is not locked.
  auto others = [&](auto&& Set) {
    for (TZefaControl* c = NextSelectedControl(); c; c = NextSelectedControl())
      if (!c->IsLocked()) {
        Set(c);
        changed = true;
      }
  };
  auto inParent = [&](bool Horizontal) {
    for (TZefaControl* c = r; c; c = NextSelectedControl()) {
      if (c->IsLocked()) continue;
      TZefaComponent* p = c->Parent();
      double extent = 0;
      if (auto* page = dynamic_cast<TZefaPage*>(p))
        extent = Horizontal ? page->GetPageWidth() : page->GetPageHeight();
      else if (auto* pc = dynamic_cast<TZefaControl*>(p))
        extent = Horizontal ? pc->GetWidth() : pc->GetHeight();
      if (Horizontal)
        c->SetLeft(extent / 2 - c->GetWidth() / 2);
      else
        c->SetTop(extent / 2 - c->GetHeight() / 2);
      changed = true;
    }
  };
  auto space = [&](bool Horizontal) {
    std::vector<TZefaControl*> list;
    for (TZefaComponent* c : TopLevelSelection())
      if (auto* control = dynamic_cast<TZefaControl*>(c)) list.push_back(control);
    if (list.size() < 2) return;
    auto pos = [&](TZefaControl* c) { return Horizontal ? c->GetLeft() : c->GetTop(); };
    auto size = [&](TZefaControl* c) { return Horizontal ? c->GetWidth() : c->GetHeight(); };
    std::stable_sort(list.begin(), list.end(), [&](TZefaControl* a, TZefaControl* b) { return pos(a) < pos(b); });
    double total = 0;
    for (TZefaControl* c : list) total += size(c);
    TZefaControl* first = list.front();
    TZefaControl* last = list.back();
    const double gap = (pos(last) + size(last) - pos(first) - total) / static_cast<double>(list.size() - 1);
    double x = pos(first) + size(first) + gap;
    for (size_t i = 1; i + 1 < list.size(); ++i) {
      TZefaControl* c = list[i];
      if (!c->IsLocked()) {
        if (Horizontal)
          c->SetLeft(x);
        else
          c->SetTop(x);
        changed = true;
      }
      x += size(c) + gap;
    }
  };
  auto nudge = [&](double DX, double DY) {
    for (TZefaComponent* c : TopLevelSelection())
      if (auto* control = dynamic_cast<TZefaControl*>(c); control && !control->IsLocked()) {
        control->SetPos(control->GetLeft() + DX, control->GetTop() + DY);
        changed = true;
      }
  };
  auto grow = [&](double DW, double DH) {
    for (TZefaControl* c = r; c; c = NextSelectedControl())
      if (!c->IsLocked()) {
        if (DW != 0) c->SetWidth(c->GetWidth() + DW);
        if (DH != 0) c->SetHeight(c->GetHeight() + DH);
        changed = true;
      }
  };
  const double tap = PageDesignerSettings().TapDist;
  switch (Operation) {
    case 1: others([&](TZefaControl* c) { c->SetLeft(r->GetLeft()); }); break;
    case 2: {
      const double m = r->GetLeft() + r->GetWidth() / 2;
      others([&](TZefaControl* c) { c->SetLeft(m - c->GetWidth() / 2); });
      break;
    }
    case 3: others([&](TZefaControl* c) { c->SetLeft(r->GetRight() - c->GetWidth()); }); break;
    case 4: inParent(true); break;
    case 5: space(true); break;
    case 6:
      read_ = false;
      others([&](TZefaControl* c) {
        c->SetWidth(r->GetWidth());
        c->Reflect();
      });
      break;
    case 7: others([&](TZefaControl* c) { c->SetTop(r->GetTop()); }); break;
    case 8: {
      const double m = r->GetTop() + r->GetHeight() / 2;
      others([&](TZefaControl* c) { c->SetTop(m - c->GetHeight() / 2); });
      break;
    }
    case 9: others([&](TZefaControl* c) { c->SetTop(r->GetBottom() - c->GetHeight()); }); break;
    case 10: inParent(false); break;
    case 11: space(false); break;
    case 12:
      read_ = false;
      others([&](TZefaControl* c) {
        c->SetHeight(r->GetHeight());
        c->Reflect();
      });
      break;
    case 13: case 14: case 15: case 16:
      for (TZefaComponent* c : std::vector<TZefaComponent*>(selection_))
        if (!c->IsLocked()) {
          if (Operation == 13) c->MoveForward();
          if (Operation == 14) c->MoveBehind();
          if (Operation == 15) c->BringToFront();
          if (Operation == 16) c->SendToBack();
          if (NodeOrderProc) NodeOrderProc(c, Operation);
        }
      if (CurrentDesigner) CurrentDesigner->Invalidate();
      break;
    case 17: nudge(-tap, 0); break;
    case 18: nudge(tap, 0); break;
    case 19: nudge(0, -tap); break;
    case 20: nudge(0, tap); break;
    case 21: grow(-tap, 0); break;
    case 22: grow(tap, 0); break;
    case 23: grow(0, -tap); break;
    case 24: grow(0, tap); break;
    default: break;
  }
  read_ = false;
  if (changed) {
    Modified(false);
    MarkChanged();
  }
}

TZefaPropertyPanel& PropertyPanel() {
  static TZefaPropertyPanel panel;
  return panel;
}

}  // namespace zefa
