/*
 * Keeps a palette of 24 colours, lets mouse presses send them to the selection, and shows which
 * palette entries the selection uses. Swatches forward presses to the model, which writes to the
 * property panel; colours come back when AfterPropertiesModified reads the panel into the model
 * and Refresh copies the model into the widgets. The model does not touch the widgets, so a change
 * to it stays unseen until Refresh runs. The toolbar and the project editor share one form through
 * ColorToolbarForm.
 */
#include "designer/tools/style_toolbars/color_toolbar.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtCore/QPointer>

#include "designer/core/plugin_registries.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/style_toolbars/style_toolbars.h"
#include "designer/tools/color_picker/color_picker.h"
#include "designer/tools/color_picker/color_table.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/form_translation.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/forms/guard.h"
#include "platform/settings_store.h"

namespace zefa::designer {

namespace {

// The standard swatches, tag order: the first 16 table colours with Silver
// before Gray.
constexpr std::array<int, TColorToolbarModel::kStandard> kStandardRows{0, 1, 2, 3, 4, 5, 6, 8,
                                                                       7, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

TColorToolbarModel::TColorToolbarModel() {
  PickColor = [](TColor& Color) { return TColorPickerDialog::Execute(Color); };
  Initialize();
  // Initialize leaves the custom entries alone, so their defaults are set here once; a later
  // Initialize keeps colours the user has edited.
  for (int i = 0; i < kCustom; ++i) Palette[kStandard + i] = kCustomColorDefaults[i];
}

void TColorToolbarModel::Initialize() {
  PrimaryIndex = SecondaryIndex = -1;
  // The table row is looked up per tag: tag 7 takes row 8 and tag 8 takes row 7, the other tags
  // their own row.
  for (int i = 0; i < kStandard; ++i) Palette[i] = kNamedColors[kStandardRows[i]].Value;
}

void TColorToolbarModel::LoadState() {
  const std::array<TColor, 8> custom = LoadCustomColors();
  for (int i = 0; i < kCustom; ++i) Palette[kStandard + i] = custom[i];
}

bool TColorToolbarModel::SaveState() {
  std::array<TColor, 8> custom;
  for (int i = 0; i < kCustom; ++i) custom[i] = Palette[kStandard + i];
  return SaveCustomColors(custom);
}

int TColorToolbarModel::IndexOf(TColor Color) const {
  // The first match wins, so when a custom swatch holds the same colour as a standard one, the
  // standard one gets the mark.
  for (int i = 0; i < kPalette; ++i)
    if (Palette[i] == Color) return i;
  return -1;
}

void TColorToolbarModel::AfterPropertiesModified() {
  TZefaPropertyPanel& panel = PropertyPanel();
  const TColor p = panel.GetColor();
  Mark(p, panel.GetFillColor());
}

// Moves the marks from the old palette entries to the new ones. Stale captions are cleared first
// and both marks are written afterwards, because one colour's old entry may be the other's current
// one. With P at entry 3 and S at entry 5, a change of P to 5 clears caption 3 and writes 'B' at
// 5; a change of P back to 3 clears caption 5, then writes '1' at 3 and '2' at 5.
void TColorToolbarModel::Mark(TColor P, TColor S) {
  const int i = P == clNone ? -1 : IndexOf(P);
  ForeClear = P == clNone;
  // Black stands in where the selection has no colour; the clear flag, not the colour, tells that
  // case from a real black.
  ForeShown = ForeClear ? clBlack : P;
  const int j = S == clNone ? -1 : IndexOf(S);
  BackClear = S == clNone;
  BackShown = BackClear ? clBlack : S;
  auto clear = [this](int Index) {
    if (Index >= 0 && Index < kStandard) Captions[Index].clear();
  };
  if (i != PrimaryIndex) {
    clear(PrimaryIndex);
    PrimaryIndex = i;
  }
  if (j != SecondaryIndex) {
    clear(SecondaryIndex);
    SecondaryIndex = j;
  }
  // A caption of one character, made whole: GCC 12 at -O3 warns falsely of
  // an impossible copy when a literal is assigned into the string in place.
  auto set = [this](int Index, char Mark) {
    if (Index >= 0 && Index < kStandard) Captions[Index] = std::string(1, Mark);
  };
  if (PrimaryIndex == SecondaryIndex) {
    set(PrimaryIndex, 'B');
  } else {
    set(PrimaryIndex, '1');
    set(SecondaryIndex, '2');
  }
}

void TColorToolbarModel::Press(int Index, bool RightButton) {
  if (Index < 0 || Index >= kPalette) return;
  if (RightButton)
    PropertyPanel().SetFillColor(Palette[Index]);
  else
    PropertyPanel().SetColor(Palette[Index]);
}

// Works on a copy, so a cancelled picker leaves the palette as it was. The new colour reaches the
// settings only through SaveState.
bool TColorToolbarModel::EditCustom(int N) {
  if (N < 0 || N >= kCustom) return false;
  TColor c = Palette[kStandard + N];
  if (!PickColor(c)) return false;
  Palette[kStandard + N] = c;
  return true;
}

// The picker starts from the colour shown, which is black when the selection has none. The chosen
// colour goes to the property panel and the model's shown colour is left alone, so the caller has
// to read the panel again.
bool TColorToolbarModel::EditLarge(int Tag) {
  TColor c = Tag == 1 ? BackShown : ForeShown;
  if (!PickColor(c)) return false;
  if (Tag == 1)
    PropertyPanel().SetFillColor(c);
  else
    PropertyPanel().SetColor(c);
  return true;
}

// ---- The swatches and the form -------------------------------------------

namespace {

QColor ToQColor(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// The form in use: set by the constructor and null once that form is destroyed, which the check in
// AfterPropertiesModified relies on.
QPointer<TColorToolbarForm> TheForm;

// The picture of a large swatch whose colour the selection lacks: a white
// square crossed out in red.
QPixmap ClearPicture(int Size) {
  QPixmap pm(Size, Size);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setPen(QPen(Qt::red, 2));
  p.drawLine(2, 2, Size - 3, Size - 3);
  p.drawLine(Size - 3, 2, 2, Size - 3);
  p.setPen(Qt::black);
  p.drawRect(0, 0, Size - 1, Size - 1);
  return pm;
}

}  // namespace

TColorSwatch::TColorSwatch(int ATag, QWidget* Parent) : QFrame(Parent), Tag(ATag) {
  setFrameShape(QFrame::Box);
  setFixedSize(18, 18);
}

void TColorSwatch::paintEvent(QPaintEvent* Event) {
  // The base class draws the frame first; the colour then fills the contents less one pixel on
  // each side, which leaves the frame visible.
  QFrame::paintEvent(Event);
  QPainter p(this);
  const QRect r = contentsRect().adjusted(1, 1, -1, -1);
  p.fillRect(r, ToQColor(Color));
  if (!Caption.isEmpty()) {
    const uint32_t rgb = ColorToRGB(Color);
    // Dark text on light colours, light text on dark ones.
    const int lum = (GetRValue(rgb) * 3 + GetGValue(rgb) * 6 + GetBValue(rgb)) / 10;
    // The weights are 3, 6 and 1 for red, green and blue: pure green gives 153 and black text,
    // pure red gives 76 and white text, and a grey of 128 still gets white.
    p.setPen(lum > 128 ? Qt::black : Qt::white);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, Caption);
  }
}

void TColorSwatch::mousePressEvent(QMouseEvent* Event) {
  const Qt::MouseButton button = Event->button();
  if (OnPress) Guarded([&] { OnPress(button); });
  QFrame::mousePressEvent(Event);
}

void TColorSwatch::mouseDoubleClickEvent(QMouseEvent* Event) {
  // Not passed on as a second press: the double click leaves the selection
  // as its first press coloured it.
  Event->accept();
  if (OnDoubleClick) Guarded([&] { OnDoubleClick(); });
}

TColorToolbarForm::TColorToolbarForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("ColorToolbarForm");
  setWindowTitle("Colors");
  hide();
  for (int i = 0; i < TColorToolbarModel::kPalette; ++i) {
    auto* s = new TColorSwatch(i < TColorToolbarModel::kStandard ? i : 0, this);
    if (i < TColorToolbarModel::kStandard) {
      s->setObjectName(QString("ColorPanel%1").arg(i));
      s->setToolTip(QString::fromUtf8(kNamedColors[kStandardRows[i]].Name));
      // Other buttons, such as the middle one, are filtered out here, since Model.Press only tells
      // right from not right.
      s->OnPress = [this, i](Qt::MouseButton b) {
        if (b == Qt::LeftButton || b == Qt::RightButton) Model.Press(i, b == Qt::RightButton);
      };
    } else {
      const int n = i - TColorToolbarModel::kStandard;
      s->setObjectName(QString("CustomColorPanel%1").arg(n + 1));
      s->setFrameShape(QFrame::Panel);
      s->setToolTip("Custom Color (dbl-click to edit)");
      s->OnPress = [this, i](Qt::MouseButton b) {
        if (b == Qt::LeftButton || b == Qt::RightButton) Model.Press(i, b == Qt::RightButton);
      };
      s->OnDoubleClick = [this, n] {
        if (Model.EditCustom(n)) Refresh();
      };
    }
    Swatches[i] = s;
  }
  auto large = [this](int Tag, const char* Name, const char* Hint) {
    auto* s = new TColorSwatch(Tag, this);
    s->setObjectName(Name);
    s->setToolTip(Hint);
    s->setFixedSize(24, 24);
    s->setFrameShape(QFrame::Panel);
    s->setFrameShadow(QFrame::Sunken);
    s->ClearImage = new QLabel(s);
    s->ClearImage->setObjectName(Tag == 0 ? "ForeClearImage" : "BackClearImage");
    s->ClearImage->setPixmap(ClearPicture(18));
    s->ClearImage->setGeometry(3, 3, 18, 18);
    // After a pick the panel is read again so that the marks follow the new colour; Refresh runs
    // on cancel too, where it repaints the unchanged state.
    s->OnDoubleClick = [this, Tag] {
      if (Model.EditLarge(Tag)) Model.AfterPropertiesModified();
      Refresh();
    };
    return s;
  };
  ForeColorPanel = large(0, "ForeColorPanel", "Primary Color (dbl-click to edit)");
  BackColorPanel = large(1, "BackColorPanel", "Secondary Color (dbl-click to edit)");
  TranslateForm(*this);
  Refresh();
  TheForm = this;
}

TColorToolbarForm::~TColorToolbarForm() {
  // A newer form may have taken over the pointer, and destroying an older one must not clear it.
  if (TheForm == this) TheForm = nullptr;
}

void TColorToolbarForm::Refresh() {
  for (int i = 0; i < TColorToolbarModel::kPalette; ++i) {
    Swatches[i]->Color = Model.Palette[i];
    Swatches[i]->Caption = i < TColorToolbarModel::kStandard ? QString::fromStdString(Model.Captions[i]) : QString();
    Swatches[i]->update();
  }
  ForeColorPanel->Color = Model.ForeShown;
  ForeColorPanel->ClearImage->setVisible(Model.ForeClear);
  ForeColorPanel->update();
  BackColorPanel->Color = Model.BackShown;
  BackColorPanel->ClearImage->setVisible(Model.BackClear);
  BackColorPanel->update();
}

TColorToolbarForm& ColorToolbarForm() {
  if (!TheForm) new TColorToolbarForm();  // the designer's forms live until the end
  return *TheForm;
}

// ---- Plug-ins ------------------------------------------------------------

ZF_DEFINE_CLASS(TColorToolbar, TZefaProjectToolbar, "color_toolbar")
ZF_DEFINE_CLASS(TColorProjectEditor, TZefaMasterProjectEditor, "color_toolbar")

void TColorToolbar::CreateItems() {
  TColorToolbarForm& f = ColorToolbarForm();
  Caption = Trans("Colors");
  const TBitmap bitmap(StyleToolbarPicture('C'));
  SetBitmap(&bitmap);
  // Groups of eight: standard entries 0 to 7, then 8 to 15, then the custom ones from 16 to 23.
  for (int i = 0; i < 8; ++i) AddItem(f.Swatches[i]);
  AddSeparator(false);
  for (int i = 8; i < 16; ++i) AddItem(f.Swatches[i]);
  AddSeparator(false);
  for (int i = 16; i < 24; ++i) AddItem(f.Swatches[i]);
  AddSeparator(false);
  AddItem(f.ForeColorPanel);
  AddItem(f.BackColorPanel);
}

void TColorProjectEditor::Initialize() {
  TColorToolbarForm& f = ColorToolbarForm();
  f.Model.Initialize();
  f.Refresh();
}

void TColorProjectEditor::LoadState() {
  TColorToolbarForm& f = ColorToolbarForm();
  f.Model.LoadState();
  f.Refresh();
}

void TColorProjectEditor::SaveState() {
  // The model reports failure as false; here it becomes an exception that carries the settings
  // store's last error text.
  if (!ColorToolbarForm().Model.SaveState())
    throw EZefaException(
        Format(Trans("The settings could not be saved: %s"), {platform::Settings().LastError()}));
}

void TColorProjectEditor::AfterPropertiesModified() {
  // Once the form has gone with the designer's window, a late notice (a
  // value committed while the designer is freed) makes no new one.
  if (!TheForm) return;
  TColorToolbarForm& f = ColorToolbarForm();
  f.Model.AfterPropertiesModified();
  f.Refresh();
}

void RegisterColorToolbar() {
  RegisterZefaProjectEditor(TColorProjectEditor::StaticClass());
  RegisterZefaProjectToolbar(TColorToolbar::StaticClass());
}

}  // namespace zefa::designer
