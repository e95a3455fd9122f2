/*
 * Shows eight fill style buttons, sends a press to the property panel and lowers the button of the
 * selection's current style. A press does not change the model: the style comes back when
 * AfterPropertiesModified reads the panel, Update adjusts Looks, and Refresh copies each look to
 * its button. Buttons stand in toolbar order while Looks is indexed by fill style, so a button's
 * Tag links the two. Pressed is -1 exactly while the whole bar is grey.
 */
#include "designer/tools/style_toolbars/fill_toolbar.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include "designer/core/plugin_registries.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/style_toolbars/style_toolbars.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/form_translation.h"
#include "runtime/forms/guard.h"

namespace zefa::designer {

namespace {

struct TFillRow {
  int Tag;
  const char* Name;
  const char* Hint;
  Qt::BrushStyle Brush;
};
// Rows are in toolbar order, not style order, so a row is found by its Tag and not by its
// position.
constexpr std::array<TFillRow, 8> kFillRows{{
    {fsSolid, "SolidFill", "Solid Fill", Qt::SolidPattern},
    {fsHorizontal, "HorizFill", "Horizontal Fill", Qt::HorPattern},
    {fsFDiagonal, "FDiagFill", "Forward Diagonal Fill", Qt::FDiagPattern},
    {fsVertical, "VertFill", "Vertical Fill", Qt::VerPattern},
    {fsBDiagonal, "BDiagFill", "Backward Diagonal Fill", Qt::BDiagPattern},
    {fsCross, "CrossFill", "Crosshatch Fill", Qt::CrossPattern},
    {fsDiagCross, "DCrossFill", "Diagonal Crosshatch Fill", Qt::DiagCrossPattern},
    {fsClear, "ClearFill", "No Fill", Qt::NoBrush},
}};

QColor ToQColor(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QPointer<TFillEditorForm> TheForm;

}  // namespace

TFillToolbarModel::TFillToolbarModel() { Initialize(); }

void TFillToolbarModel::Initialize() {
  Pressed = -1;
  Colour(clSilver, kGrey);
  // Colour leaves Lowered alone, so it is cleared separately.
  for (TFillButtonLook& l : Looks) l.Lowered = false;
}

void TFillToolbarModel::Colour(TColor Panel, TColor Ink) {
  for (int s = 0; s < 8; ++s) {
    Looks[s].Panel = Panel;
    Looks[s].Pen = Ink;
    Looks[s].Brush = s == fsClear ? clNone : Ink;
  }
}

// Colours change only on the way into or out of the grey state. From grey, a first style of 3
// turns the looks white and black and lowers look 3; a following 5 raises 3 and lowers 5 without
// recolouring; fsNone then raises 5 and greys everything.
void TFillToolbarModel::Update(TZefaFillStyle S) {
  if (S == fsNone) {
    if (Pressed < 0) return;
    Looks[Pressed].Lowered = false;
    Pressed = -1;
    Colour(clSilver, kGrey);
    return;
  }
  // A stored style outside the buttons presses none.
  if (S > fsDiagCross || S == Pressed) return;
  if (Pressed >= 0)
    Looks[Pressed].Lowered = false;
  else
    Colour(clWhite, clBlack);
  Looks[S].Lowered = true;
  Pressed = S;
}

void TFillToolbarModel::AfterPropertiesModified() { Update(PropertyPanel().GetFillStyle()); }

void TFillToolbarModel::Press(int Tag) {
  if (Tag >= fsSolid && Tag <= fsDiagCross) PropertyPanel().SetFillStyle(static_cast<TZefaFillStyle>(Tag));
}

TFillButton::TFillButton(int ATag, QWidget* Parent) : QFrame(Parent), Tag(ATag) {
  setFixedSize(26, 26);
  setFrameShape(QFrame::Panel);
  setLineWidth(2);
}

void TFillButton::paintEvent(QPaintEvent* Event) {
  setFrameShadow(Look.Lowered ? QFrame::Sunken : QFrame::Raised);
  QPainter p(this);
  p.fillRect(rect(), ToQColor(Look.Panel));
  // Ended before the base class paints, because only one painter may be active on a widget at a
  // time. The frame then goes over the panel colour, and a second painter adds the shape.
  p.end();
  QFrame::paintEvent(Event);
  QPainter s(this);
  const QRect shape(2, 2, 22, 22);
  s.setPen(ToQColor(Look.Pen));
  Qt::BrushStyle style = Qt::NoBrush;
  for (const TFillRow& r : kFillRows)
    if (r.Tag == Tag) style = r.Brush;
  // The No Fill button gets only an outline: its look's brush is clNone and its row has
  // Qt::NoBrush.
  if (Look.Brush != clNone && style != Qt::NoBrush) s.setBrush(QBrush(ToQColor(Look.Brush), style));
  // A one-pixel outline reaches one pixel past the rectangle's size, so 21 by 21 starting at 2
  // covers pixels 2 to 23, just inside the two-pixel frame.
  s.drawRect(shape.adjusted(0, 0, -1, -1));
}

void TFillButton::mousePressEvent(QMouseEvent* Event) {
  if (OnPress) Guarded([&] { OnPress(); });
  QFrame::mousePressEvent(Event);
}

TFillEditorForm::TFillEditorForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("FillEditorForm");
  hide();
  for (size_t i = 0; i < kFillRows.size(); ++i) {
    const TFillRow& row = kFillRows[i];
    auto* b = new TFillButton(row.Tag, this);
    b->setObjectName(QString::fromUtf8(row.Name) + "Panel");
    b->setToolTip(QString::fromUtf8(row.Hint));
    // Press is static, so the handler holds the tag alone and no pointer to the form.
    b->OnPress = [tag = row.Tag] { TFillToolbarModel::Press(tag); };
    Buttons[i] = b;
  }
  TranslateForm(*this);
  Refresh();
  TheForm = this;
}

TFillEditorForm::~TFillEditorForm() {
  if (TheForm == this) TheForm = nullptr;
}

void TFillEditorForm::Refresh() {
  for (TFillButton* b : Buttons) {
    b->Look = Model.Looks[b->Tag];
    b->update();
  }
}

TFillEditorForm& FillEditorForm() {
  // The constructor sets TheForm, so the reference returned below is to the form just made.
  if (!TheForm) new TFillEditorForm();  // the designer's forms live until the end
  return *TheForm;
}

ZF_DEFINE_CLASS(TFillEditorToolbar, TZefaProjectToolbar, "fill_toolbar")
ZF_DEFINE_CLASS(TFillEditorProjectEditor, TZefaMasterProjectEditor, "fill_toolbar")

void TFillEditorToolbar::CreateItems() {
  TFillEditorForm& f = FillEditorForm();
  Caption = Trans("Fills");
  const TBitmap bitmap(StyleToolbarPicture('F'));
  SetBitmap(&bitmap);
  for (TFillButton* b : f.Buttons) AddItem(b);
}

void TFillEditorProjectEditor::Initialize() {
  TFillEditorForm& f = FillEditorForm();
  f.Model.Initialize();
  f.Refresh();
}

void TFillEditorProjectEditor::AfterPropertiesModified() {
  // Once the form has gone with the designer's window, a late notice (a
  // value committed while the designer is freed) makes no new one.
  if (!TheForm) return;
  TFillEditorForm& f = FillEditorForm();
  f.Model.AfterPropertiesModified();
  f.Refresh();
}

void RegisterFillToolbar() {
  RegisterZefaProjectToolbar(TFillEditorToolbar::StaticClass());
  RegisterZefaProjectEditor(TFillEditorProjectEditor::StaticClass());
}

}  // namespace zefa::designer
