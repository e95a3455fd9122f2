/*
 * Keeps a line width list and a line style list in step with the selected control. When properties
 * change, the project editor has the model read width, unit and style from the property panel and
 * turn them into row numbers and enabled flags, which the form then copies into its two lists. A
 * choice by the user goes the other way: the list calls the model, the model writes to the panel,
 * and the lists are refreshed. The row number is the key shared by labels, sample pens, widths and
 * pen styles. One form, held in TheForm, serves both the toolbar and the editor.
 */
#include "designer/tools/style_toolbars/line_toolbar.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QStyledItemDelegate>
#include <algorithm>
#include <array>

#include "designer/core/plugin_registries.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/style_toolbars/style_toolbars.h"
#include "designer/tools/toolbars/toolbar_support.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/tolerant_compare.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/form_translation.h"
#include "runtime/forms/guard.h"

namespace zefa::designer {

namespace {

// Row 0 is the one-pixel hairline, rows 1 to 10 are point widths and row 11 is no line. Update and
// ChooseWidth name rows 0 and 11 by number, so moving a row here means changing them too.
struct TLineWidthRow {
  const char* Lead;
  const char* Word;
  // In pixels, about 4/3 of the point width but at least 1: 6.00 points gives 8, while 0.25 to
  // 1.00 share 1.
  int SamplePen;
};
// The widths themselves are the model's table (LineWidths).
constexpr std::array<TLineWidthRow, kLineWidthItems> kLineWidthRows{{
    {" ", "Hairline", 1},
    {" 0.25 ", "points", 1},
    {" 0.50 ", "points", 1},
    {" 0.75 ", "points", 1},
    {" 1.00 ", "point", 1},
    {" 1.50 ", "points", 2},
    {" 2.25 ", "points", 3},
    {" 3.00 ", "points", 4},
    {" 4.50 ", "points", 6},
    {" 6.00 ", "points", 8},
    {" 7.50 ", "points", 10},
    {" ", "None", 0},
}};
// The row doubles as the TPenStyle value in the model and as the index of the delegate's pen
// styles, so the order must match both.
constexpr std::array<const char*, 5> kLineStyles{"Solid", "Dash", "Dot", "DashDot", "DashDotDot"};

}  // namespace

std::string LineWidthText(int Item) {
  if (Item < 0 || Item >= kLineWidthItems) return {};
  return kLineWidthRows[Item].Lead + Trans(kLineWidthRows[Item].Word);
}

int LineWidthSamplePen(int Item) {
  return Item < 0 || Item >= kLineWidthItems ? 0 : kLineWidthRows[Item].SamplePen;
}

void TLineToolbarModel::Update(double W, TLineWidthType Type, TPenStyle Style) {
  if (W < 0) {
    WidthItem = StyleItem = -1;
    WidthEnabled = StyleEnabled = false;
    return;
  }
  // A width that matches no row, such as 3 pixels, leaves the width list enabled with nothing
  // chosen and the style list empty and disabled.
  WidthItem = -1;
  if (Type == wtPixels) {
    if (FEQ(W, 1))
      WidthItem = 0;
    else if (FEQ(W, 0))
      WidthItem = 11;
  } else {
    // Starts at 1 because a hairline is recognised by its pixel unit; a width in points never
    // selects row 0.
    for (int i = 1; i <= 11 && WidthItem < 0; ++i)
      if (FEQ(W, LineWidths[i])) WidthItem = i;
  }
  WidthEnabled = true;
  if (WidthItem < 0) {
    StyleItem = -1;
    StyleEnabled = false;
  } else if (WidthItem != 0 || Style > psDashDotDot) {
    // Wider lines, no line, and styles past the five rows are shown as Solid and locked.
    StyleItem = psSolid;
    StyleEnabled = false;
  } else {
    StyleItem = Style;
    StyleEnabled = true;
  }
}

void TLineToolbarModel::AfterPropertiesModified() {
  TZefaPropertyPanel& panel = PropertyPanel();
  const double w = panel.GetLineWidth();
  Update(w, panel.GetLineWidthType(), panel.GetLineStyle());
}

void TLineToolbarModel::ChooseWidth(int Item) {
  // Runs before the range check, so even a row that is then rejected commits the panel's edit.
  CommitPanelEdit();
  if (Item < 0 || Item >= kLineWidthItems) return;
  WidthItem = Item;
  if (Item != 0) {
    StyleItem = psSolid;
    StyleEnabled = false;
  } else {
    // StyleItem stays as it was. Coming from a point width it is already Solid, set when that
    // width was shown or chosen.
    StyleEnabled = true;
  }
  if (Item == 0)
    PropertyPanel().SetLineWidthAndType(wtPixels, 1.0);
  else if (Item == 11)
    PropertyPanel().SetLineWidth(0.0);
  else
    PropertyPanel().SetLineWidthAndType(wtPoints, LineWidths[Item]);
}

void TLineToolbarModel::ChooseStyle(int Item) {
  CommitPanelEdit();
  if (Item < 0 || Item > psDashDotDot) return;
  StyleItem = Item;
  PropertyPanel().SetLineStyle(static_cast<TPenStyle>(Item));
}

// ---- The view ------------------------------------------------------------

namespace {

// A QPointer turns null when the form is destroyed, so a test of it tells whether a form exists.
QPointer<TLineEditorForm> TheForm;

// Width items: a sample line of the item's pen across the item, the text
// at left + 20; style items: a one-pixel line in the item's style.
class TLineItemDelegate : public QStyledItemDelegate {
 public:
  TLineItemDelegate(bool Widths, QObject* Parent) : QStyledItemDelegate(Parent), widths_(Widths) {}
  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const bool selected = Option.state & QStyle::State_Selected;
    P->fillRect(Option.rect, Option.palette.brush(selected ? QPalette::Highlight : QPalette::Button));
    const int mid = Option.rect.top() + Option.rect.height() / 2;
    if (widths_) {
      if (const int pen = LineWidthSamplePen(Index.row())) {
        P->setPen(QPen(Qt::black, pen, Qt::SolidLine, Qt::FlatCap));
        P->drawLine(Option.rect.left() - 20, mid, Option.rect.right() + 20, mid);
      }
      P->setPen(Qt::black);
      P->drawText(Option.rect.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Index.data().toString());
    } else {
      static constexpr Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                                Qt::DashDotDotLine};
      // The clamp keeps the row inside the five-entry array.
      P->setPen(QPen(Qt::black, 1, styles[std::clamp(Index.row(), 0, 4)]));
      P->drawLine(Option.rect.left(), mid, Option.rect.right(), mid);
    }
  }
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // The extra 20 pixels make room for the text's left inset in paint.
    return QSize(QStyledItemDelegate::sizeHint(Option, Index).width() + 20, 16);
  }

 private:
  bool widths_;
};

// The closed list shows the chosen item as its delegate draws it.
class TLineComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter frame(this);
    QStyleOptionComboBox box;
    initStyleOption(&box);
    box.currentText.clear();
    frame.drawComplexControl(QStyle::CC_ComboBox, box);
    // Ends the first painter before the second begins, since a widget can have one active painter
    // at a time.
    frame.end();
    if (currentIndex() < 0) return;
    QPainter p(this);
    QStyleOptionViewItem option;
    // Leaves 22 pixels at the right for the arrow: a box 110 wide gives the item 84.
    option.rect = rect().adjusted(4, 3, -22, -3);
    option.palette = palette();
    // The delegate does not look at the enabled state, so a disabled list is dimmed here.
    if (!isEnabled()) p.setOpacity(0.5);
    // The delegate's sample line runs 20 pixels past both ends of the item and would cross the
    // frame and arrow without this clip.
    p.setClipRect(option.rect);
    itemDelegate()->paint(&p, option, model()->index(currentIndex(), 0));
  }
};

}  // namespace

TLineEditorForm::TLineEditorForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("LineEditorForm");
  hide();
  LineWidthCB = new TLineComboBox(this);
  LineWidthCB->setObjectName("LineWidthCB");
  LineWidthCB->setToolTip("Line Width");
  LineWidthCB->setItemDelegate(new TLineItemDelegate(true, LineWidthCB));
  LineWidthCB->setMaxVisibleItems(12);
  LineWidthCB->setMinimumWidth(110);
  LineWidthCB->setEnabled(false);
  LineStyleCB = new TLineComboBox(this);
  LineStyleCB->setObjectName("LineStyleCB");
  LineStyleCB->setToolTip("Line Style");
  LineStyleCB->setItemDelegate(new TLineItemDelegate(false, LineStyleCB));
  for (const char* s : kLineStyles) LineStyleCB->addItem(s);
  // Adding the first item to an empty combo box selects it; this returns to no choice.
  LineStyleCB->setCurrentIndex(-1);
  LineStyleCB->setMinimumWidth(80);
  LineStyleCB->setEnabled(false);
  connect(LineWidthCB, &QComboBox::activated, this, [this](int Item) {
    if (refreshing_) return;
    Guarded([&] { Model.ChooseWidth(Item); });
    // Brings the style list along with the width: after 1.00 point it shows Solid and is disabled.
    Refresh();
  });
  connect(LineStyleCB, &QComboBox::activated, this, [this](int Item) {
    if (refreshing_) return;
    Guarded([&] { Model.ChooseStyle(Item); });
    Refresh();
  });
  TranslateForm(*this);
  // The newest form becomes the one LineEditorForm returns, including one the designer made
  // through its factory.
  TheForm = this;
}

TLineEditorForm::~TLineEditorForm() {
  // Clears the pointer before the child lists are deleted, but leaves it alone if a newer form has
  // taken over.
  if (TheForm == this) TheForm = nullptr;
}

void TLineEditorForm::FillWidthList() {
  TRestoreOnExit keep(refreshing_);
  refreshing_ = true;
  // Clearing first lets a repeated call replace the rows instead of doubling them.
  LineWidthCB->clear();
  for (int i = 0; i < kLineWidthItems; ++i) LineWidthCB->addItem(QString::fromStdString(LineWidthText(i)));
  LineWidthCB->setCurrentIndex(-1);
}

void TLineEditorForm::Refresh() {
  TRestoreOnExit keep(refreshing_);
  refreshing_ = true;
  LineWidthCB->setCurrentIndex(Model.WidthItem);
  LineWidthCB->setEnabled(Model.WidthEnabled);
  LineStyleCB->setCurrentIndex(Model.StyleItem);
  LineStyleCB->setEnabled(Model.StyleEnabled);
}

TLineEditorForm& LineEditorForm() {
  // The constructor stores itself in TheForm, which is why the result of new is not kept here.
  if (!TheForm) new TLineEditorForm();  // the designer's forms live until the end
  return *TheForm;
}

ZF_DEFINE_CLASS(TLineEditorToolbar, TZefaProjectToolbar, "line_toolbar")
ZF_DEFINE_CLASS(TLineEditorProjectEditor, TZefaMasterProjectEditor, "line_toolbar")

void TLineEditorToolbar::CreateItems() {
  TLineEditorForm& f = LineEditorForm();
  Caption = Trans("Lines");
  const TBitmap bitmap(StyleToolbarPicture('L'));
  SetBitmap(&bitmap);
  AddItem(f.LineWidthCB);
  AddSeparator(false);
  AddItem(f.LineStyleCB);
}

void TLineEditorProjectEditor::Initialize() { LineEditorForm().FillWidthList(); }

void TLineEditorProjectEditor::AfterPropertiesModified() {
  // Once the form has gone with the designer's window, a late notice (a
  // value committed while the designer is freed) makes no new one.
  if (!TheForm) return;
  TLineEditorForm& f = LineEditorForm();
  f.Model.AfterPropertiesModified();
  f.Refresh();
}

void RegisterLineToolbar() {
  RegisterZefaProjectToolbar(TLineEditorToolbar::StaticClass());
  RegisterZefaProjectEditor(TLineEditorProjectEditor::StaticClass());
}

}  // namespace zefa::designer
