// The alignment palette: twenty buttons that hand their operation number
// (the action's tag) to the selection's alignment; the order and tap groups
// show as the settings say.
#pragma once
#include <QPointer>
#include <QWidget>
#include <vector>

#include "designer/tools/toolbars/toolbar_support.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"

class QAction;

namespace zefa::designer {

struct TAlignmentRow {
  int Tag;
  const char* Name;
  const char* Category;
  const char* Hint;
};
// Operations 1 .. 20 in order; 21 .. 24 have no button.
extern const TAlignmentRow kAlignmentRows[20];

class TAlignmentPaletteForm : public QWidget {
 public:
  explicit TAlignmentPaletteForm(QWidget* Parent = nullptr);
  ~TAlignmentPaletteForm() override;

  // Index i holds operation i + 1.
  std::vector<QAction*> Actions;
  // Set by the toolbar's fill.
  QPointer<QWidget> OrderSeparator, TapSeparator;

  void SyncVisibility();
  void AlignmentExecute(QAction* Sender);
};

extern TAlignmentPaletteForm* AlignmentPaletteForm;

class TAlignmentToolbar : public TZefaProjectToolbar {
  ZF_CLASS(TAlignmentToolbar)
 public:
  TAlignmentToolbar() = default;
  void CreateItems() override;
};

class TAlignmentProjectEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TAlignmentProjectEditor)
 public:
  TAlignmentProjectEditor() = default;
  void LoadState() override;
  void SaveState() override;
};

void RegisterAlignmentToolbar();

}  // namespace zefa::designer
