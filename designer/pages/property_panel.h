// The designer's one selection. Every tool changes it through these
// operations; a batch (BeginUpdate / EndUpdate) rebuilds once at its end.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "runtime/model/zefa_define.h"
#include "runtime/output/output_enums.h"

namespace zefa {

class TComponent;
class TClassInfo;
class TZefaComponent;
class TZefaControl;

class TZefaPropertyPanel {
 public:
  TZefaPropertyPanel() = default;
  TZefaPropertyPanel(const TZefaPropertyPanel&) = delete;
  TZefaPropertyPanel& operator=(const TZefaPropertyPanel&) = delete;
  ~TZefaPropertyPanel();

  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return updateCount_; }

  int32_t SelectionCount() const { return static_cast<int32_t>(selection_.size()); }
  // Null outside 0 .. count - 1.
  TZefaComponent* Selection(int32_t Index) const;
  int32_t IndexOfSelection(const TZefaComponent* Component) const;
  bool IsSelected(const TZefaComponent* Component) const { return IndexOfSelection(Component) >= 0; }

  void Select(TZefaComponent* Component);
  void Deselect(TZefaComponent* Component);
  void ToggleSelection(TZefaComponent* Component);
  void ClearSelection();
  void SelectChildren(TZefaComponent* Container);
  // Every component Item owns whose class is exactly Class.
  void SelectClass(TComponent* Item, const TClassInfo& Class);
  // Selected components none of whose ancestors (below their page) is selected.
  const std::vector<TZefaComponent*>& TopLevelSelection();

  // The component clipboard: copy the top-level selection, paste into the
  // single selected container, the first selected component's parent or the
  // shown page.
  void CopySelection();
  void PasteSelection();
  // Frees the unlocked top-level selection, keeping it for UndoDelete.
  void DeleteSelection();
  bool CanUndoDelete() const { return !undo_.empty(); }
  // Recreates what the last delete freed, where it was, and selects it; an
  // entry whose owner or parent is gone is skipped.
  void UndoDelete();

  // A property of the selection changed: marks the project changed, redraws
  // (everything when Rebuild) and tells whoever listens.
  void Modified(bool Rebuild);
  std::function<void()> OnModified;

  // Navigation from the first selected component; null when there is none.
  TZefaComponent* NextSibling() const;
  TZefaComponent* PrevSibling() const;
  TZefaComponent* SelectedParent() const;
  TZefaComponent* FirstChild() const;

  // Aligns, centres, spaces, sizes, orders or nudges the selection
  // (operations 1 to 24); anything else changes nothing.
  void AlignSelection(int32_t Operation);

  // The selected controls in order; those that mirror another are skipped
  // except while a getter reads.
  TZefaControl* FirstSelectedControl();
  TZefaControl* NextSelectedControl();

  // Style of the unlocked selected controls (each then reflected to its
  // mirrors), and of the first selected control; with nothing selected the
  // getters answer "no value".
  void SetColor(TColor Value);
  TColor GetColor();
  void SetFillColor(TColor Value);
  TColor GetFillColor();
  void SetFillStyle(TZefaFillStyle Value);
  TZefaFillStyle GetFillStyle();
  void SetLineWidth(double Value);
  double GetLineWidth();
  void SetLineWidthAndType(TLineWidthType Type, double Width);
  TLineWidthType GetLineWidthType();
  void SetLineStyle(TPenStyle Value);
  TPenStyle GetLineStyle();
  void SetFontJustify(TPrintJustify Value);
  TPrintJustify GetFontJustify();
  void SetFontAttr(uint8_t Kind, TFont* Font);
  TFont* GetFont();

  // Drops a component that is being freed from the selection without
  // touching it further.
  void Forget(TZefaComponent* Component);

  // Runs on every rebuild outside a batch (the property rows, the plug-ins).
  std::function<void()> OnRebuild;
  int64_t RebuildCount() const { return rebuilds_; }

 private:
  void Rebuild();

  // What DeleteSelection freed: for each top-level component, the paths of
  // its owner and parent (names from the project down, never addresses) and
  // its record; the project they belong to.
  struct TUndoEntry {
    std::vector<std::string> OwnerPath, ParentPath;
    std::vector<uint8_t> Record;
    int Index = 0;  // among the parent's children, where an undo puts it back
  };
  std::vector<TUndoEntry> undo_;
  const TZefaComponent* undoProject_ = nullptr;

  std::vector<TZefaComponent*> selection_;
  std::vector<TZefaComponent*> topLevel_;
  bool topLevelValid_ = false;
  template <class F>
  void ForUnlockedControls(F&& Set);
  bool batch_ = false;
  bool read_ = false;
  int32_t iter_ = -1;
  int32_t updateCount_ = 0;
  int64_t rebuilds_ = 0;
};

// Whether Item may be moved under NewParent: both accept each other, they
// share a page, and NewParent is not Item or inside it.
bool CanSetParent(TZefaComponent* Item, TZefaComponent* NewParent);

// The project tree's node of a component takes a state image: 1 plain, 2
// selected, 3 and 4 the same for a hidden control. Unset: no tree.
extern std::function<void(TZefaComponent* Component, int StateImage)> NodeStateImageProc;
// The project tree's node of a component follows its new place among its
// parent's children: Operation 13 one place on, 14 one place back, 15 last,
// 16 first. Unset: no tree.
extern std::function<void(TZefaComponent* Component, int Operation)> NodeOrderProc;

// The one panel; created on first use until the property panel's tool
// window takes it over.
TZefaPropertyPanel& PropertyPanel();

}  // namespace zefa
