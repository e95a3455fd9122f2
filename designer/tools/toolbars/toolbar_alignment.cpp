/*
 * Turns a table of twenty commands into actions and offers them as the buttons of a toolbar. The
 * palette form builds the actions from the table and publishes itself in a global, through which
 * the toolbar and the project editor find it, so it must exist before the toolbar creates its
 * items. A triggered action commits the pending panel edit and passes its tag to the property
 * panel, which carries out the command on the selection. The toolbar hands two of its separators
 * back to the form, so they can be shown or hidden with their buttons.
 */
#include "designer/tools/toolbars/toolbar_alignment.h"

#include <QAction>

#include "designer/pages/property_panel.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/zefa_define.h"

namespace zefa::designer {

TAlignmentPaletteForm* AlignmentPaletteForm = nullptr;

// Rows must stay in tag order without gaps: the code below finds the action for tag n at index n -
// 1.
const TAlignmentRow kAlignmentRows[20] = {
    {1, "actnAlignLeftEdges", "Alignment", "Align Left Edges"},
    {2, "actnAlignHorizontalCenters", "Alignment", "Align Horizontal Centers"},
    {3, "actnAlignRightEdges", "Alignment", "Align Right Edges"},
    {4, "actnCenterHorizontally", "Alignment", "Center Horizontally"},
    {5, "actnSpaceEquallyHorizontally", "Alignment", "Space Equally Horizontally"},
    {6, "actnEquateWidths", "Alignment", "Equate Widths"},
    {7, "actnAlignTopEdges", "Alignment", "Align Top Edges"},
    {8, "actnAlignVerticalCenters", "Alignment", "Align Vertical Centers"},
    {9, "actnAlignBottomEdges", "Alignment", "Align Bottom Edges"},
    {10, "actnCenterVertically", "Alignment", "Center Vertically"},
    {11, "actnSpaceEquallyVertically", "Alignment", "Space Equally Vertically"},
    {12, "actnEquateHeights", "Alignment", "Equate Heights"},
    {13, "actnMoveForward", "Order", "Move Forward"},
    {14, "actnMoveBehind", "Order", "Move Behind"},
    {15, "actnBringToFront", "Order", "Bring To Front"},
    {16, "actnSendToBack", "Order", "Send To Back"},
    {17, "actnTapLeft", "Tap", "Tap Left"},
    {18, "actnTapRight", "Tap", "Tap Right"},
    {19, "actnTapUp", "Tap", "Tap Up"},
    {20, "actnTapDown", "Tap", "Tap Down"},
};

TAlignmentPaletteForm::TAlignmentPaletteForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("AlignmentPaletteForm");
  for (const TAlignmentRow& row : kAlignmentRows) {
    QAction* a = MakeAction(this, row.Name, row.Hint, row.Hint, row.Category, row.Tag - 1, row.Tag);
    connect(a, &QAction::triggered, this, [this, a] { Guarded([&] { AlignmentExecute(a); }); });
    Actions.push_back(a);
  }
  AlignmentPaletteForm = this;
}

// Clears the global only if it still points here, so a form made later stays published.
TAlignmentPaletteForm::~TAlignmentPaletteForm() {
  if (AlignmentPaletteForm == this) AlignmentPaletteForm = nullptr;
}

// The separators are null until the toolbar has made its items, while the actions exist from
// construction. Indices 12 to 15 are the Order tags 13 to 16, and 16 to 19 the Tap tags 17 to 20.
void TAlignmentPaletteForm::SyncVisibility() {
  if (OrderSeparator) OrderSeparator->setVisible(ShowOrderButtons);
  for (int i = 12; i < 16; ++i) Actions[static_cast<size_t>(i)]->setVisible(ShowOrderButtons);
  if (TapSeparator) TapSeparator->setVisible(ShowTapButtons);
  for (int i = 16; i < 20; ++i) Actions[static_cast<size_t>(i)]->setVisible(ShowTapButtons);
}

void TAlignmentPaletteForm::AlignmentExecute(QAction* Sender) {
  // Commits first, so a value still being typed in the panel is applied before the selection is
  // moved.
  CommitPanelEdit();
  // The selection works also without a page canvas.
  PropertyPanel().AlignSelection(ActionTag(Sender));
}

// ---- Plug-ins --------------------------------------------------------------------

ZF_DEFINE_CLASS(TAlignmentToolbar, TZefaProjectToolbar, "toolbar_alignment")
ZF_DEFINE_CLASS(TAlignmentProjectEditor, TZefaMasterProjectEditor, "toolbar_alignment")

void TAlignmentToolbar::CreateItems() {
  TAlignmentPaletteForm* f = AlignmentPaletteForm;
  if (!f) return;
  Caption = Trans("Alignment");
  const TBitmap bitmap(ToolbarPicture("align_left_edges"));
  SetBitmap(&bitmap);
  // Takes tags, both ends included: buttons(1, 6) adds Actions[0] to Actions[5].
  auto buttons = [&](int From, int To) {
    for (int i = From; i <= To; ++i) AddButton(f->Actions[static_cast<size_t>(i - 1)], nullptr, -2, 0, -1);
  };
  buttons(1, 6);
  AddSeparator(true);
  buttons(7, 12);
  f->OrderSeparator = static_cast<QWidget*>(AddSeparator(true));
  buttons(13, 16);
  f->TapSeparator = static_cast<QWidget*>(AddSeparator(true));
  buttons(17, 20);
  // Comes last because both separators must be known before they can follow the show flags.
  f->SyncVisibility();
}

void TAlignmentProjectEditor::LoadState() {
  if (AlignmentPaletteForm) AlignmentPaletteForm->SyncVisibility();
}
// Nothing is stored here; saving just applies the current flags again.
void TAlignmentProjectEditor::SaveState() { LoadState(); }

void RegisterAlignmentToolbar() {
  RegisterZefaProjectToolbar(TAlignmentToolbar::StaticClass());
  RegisterZefaProjectEditor(TAlignmentProjectEditor::StaticClass());
}

}  // namespace zefa::designer
