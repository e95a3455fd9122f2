/*
 * Edits one colour as red, green and blue values plus a lightness percentage, with a model that
 * does the arithmetic and a dialog that shows it. The model's Color is the input and the result,
 * while Panel is the working colour that changes on the way. A control's change goes to a model
 * setter, which recomputes Panel and Label, and Refresh then copies the model back into the
 * controls. Two flags stop values set by the program from being taken for user edits. Color has to
 * be set before the dialog is shown, and it changes only when the dialog closes with OK.
 */
#include "designer/tools/color_picker/color_picker.h"

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "designer/tools/color_picker/color_table.h"
#include "designer/tools/color_picker/color_picker_place.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/shades.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/form_translation.h"
#include "runtime/forms/guard.h"

namespace zefa::designer {

// Starts again from Color each time, so edits left over from a cancelled round are dropped.
void TColorPickerModel::Show() {
  Panel = Color;
  UpdateFromPanel();
}

// Panel itself stays as it is, so a system colour is kept until the first edit. An already shaded
// panel becomes the new base: 0x007F7FFF is read as 255, 127, 127 at 100 %.
void TColorPickerModel::UpdateFromPanel() {
  busy_ = true;
  // Clears the flag on an exception too; a flag left set would make EditChanged ignore later
  // edits.
  TScopeGuard idle([this] { busy_ = false; });
  const uint32_t rgb = ColorToRGB(Panel);
  Red = GetRValue(rgb);
  Green = GetGValue(rgb);
  Blue = GetBValue(rgb);
  Percent = 100;
  UpdateLabel();
}

// Field is one of the model's own four values, so it is stored before the colour is computed from
// all of them. The shade starts from the channels and not from Panel, so percentages do not add
// up: red at 50 % gives 0x007F7FFF, and going back to 100 % gives pure red again.
void TColorPickerModel::EditChanged(int& Field, int Value, int Max) {
  Field = std::clamp(Value, 0, Max);
  if (busy_) return;
  const TColor c = static_cast<TColor>(RGB(Red, Green, Blue));
  Panel = ShadeToColor(c, static_cast<uint8_t>(Percent));
  UpdateLabel();
}

void TColorPickerModel::UpdateLabel() {
  // Names the unshaded channels and adds the percentage, which gives "Red (50%)" where the panel's
  // own value would only give "$007F7FFF".
  Label = Trans("Current Color") + " - " + NamedColorText(static_cast<TColor>(RGB(Red, Green, Blue)), Percent);
}

bool TColorPickerModel::NewColor() {
  // Carries the starting colour in and the answer out; a system colour is resolved to plain
  // channels first.
  uint32_t chosen = ColorToRGB(Panel);
  if (!platform::Services().ColorDialog(chosen)) return false;
  // Clears the top byte, which is set in system colours such as $8000000F, so the answer is kept
  // as a plain colour.
  Panel = static_cast<TColor>(chosen & 0x00FFFFFF);
  UpdateFromPanel();
  return true;
}

void TColorPickerModel::Close(bool Ok) {
  if (Ok) Color = Panel;
}

// ---- The dialog ----------------------------------------------------------

namespace {

// TColor holds red in its lowest byte (0x00BBGGRR), so the channels are passed one by one and not
// as a single number.
QColor ToQColor(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Builds one row of the grid; a null Background leaves the label plain. The edit starts at Max
// before any signal is connected, which matches the model's own starting values of 255 and 100.
QSpinBox* AddEdit(QGridLayout* Grid, int Row, const char* Caption, const char* Background, int Max, int Step,
                  const char* Name) {
  auto* label = new QLabel(QString::fromUtf8(Caption));
  label->setObjectName(QString::fromUtf8(Name) + "Label");
  if (Background) {
    label->setAutoFillBackground(true);
    label->setStyleSheet(QString("background-color: %1; color: white; padding: 2px;").arg(Background));
  }
  auto* edit = new QSpinBox;
  edit->setObjectName(QString::fromUtf8(Name));
  edit->setRange(0, Max);
  edit->setSingleStep(Step);
  edit->setValue(Max);
  Grid->addWidget(label, Row, 0);
  Grid->addWidget(edit, Row, 1);
  return edit;
}

}  // namespace

TColorPickerDialog::TColorPickerDialog(QWidget* Parent) : QDialog(Parent, Qt::Tool) {
  // The object name is also the settings key for the window's place, so renaming it loses the
  // saved position.
  setObjectName("ColorPickerDialog");
  setWindowTitle(QString::fromStdString(Trans("Color Editor")));
  auto* top = new QVBoxLayout(this);
  ColorLabel = new QLabel(QString::fromStdString(Trans("Current Color")));
  ColorLabel->setObjectName("ColorLabel");
  ColorPanel = new QFrame;
  ColorPanel->setObjectName("ColorPanel");
  ColorPanel->setFrameShape(QFrame::Panel);
  ColorPanel->setFrameShadow(QFrame::Sunken);
  ColorPanel->setMinimumSize(200, 48);
  ColorPanel->setAutoFillBackground(true);
  auto* newColor = new QPushButton("&New Color");
  newColor->setObjectName("Button1");
  auto* group = new QGroupBox("Color Value");
  group->setObjectName("GroupBox1");
  auto* grid = new QGridLayout(group);
  RedEdit = AddEdit(grid, 0, "Red", "red", 255, 16, "RedEdit");
  GreenEdit = AddEdit(grid, 1, "Green", "lime", 255, 16, "GreenEdit");
  BlueEdit = AddEdit(grid, 2, "Blue", "blue", 255, 16, "BlueEdit");
  PercentEdit = AddEdit(grid, 3, "%", nullptr, 100, 5, "PercentEdit");
  auto* ok = new QPushButton("&OK");
  ok->setObjectName("Button2");
  ok->setDefault(true);
  auto* cancel = new QPushButton("&Cancel");
  cancel->setObjectName("Button3");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  top->addWidget(ColorLabel);
  top->addWidget(ColorPanel);
  top->addWidget(newColor);
  // This makes the group and its labels children of the dialog, which the search for
  // GreenEditLabel below depends on.
  top->addWidget(group);
  top->addLayout(buttons);
  // The lime label reads better with dark text.
  if (auto* l = findChild<QLabel*>("GreenEditLabel")) l->setStyleSheet("background-color: lime; padding: 2px;");

  // Makes the handler for one edit from the model's setter. Changes that Refresh itself causes are
  // skipped, as they already come from the model.
  auto edited = [this](void (TColorPickerModel::*Set)(int)) {
    return [this, Set](int Value) {
      if (syncing_) return;
      Guarded([&] {
        (Model.*Set)(Value);
        Refresh();
      });
    };
  };
  connect(RedEdit, &QSpinBox::valueChanged, this, edited(&TColorPickerModel::SetRed));
  connect(GreenEdit, &QSpinBox::valueChanged, this, edited(&TColorPickerModel::SetGreen));
  connect(BlueEdit, &QSpinBox::valueChanged, this, edited(&TColorPickerModel::SetBlue));
  connect(PercentEdit, &QSpinBox::valueChanged, this, edited(&TColorPickerModel::SetPercent));
  connect(newColor, &QPushButton::clicked, this, [this] {
    Guarded([&] {
      if (Model.NewColor()) Refresh();
    });
  });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(*this);
  TPickerWindowPlace place(*this);
  PrepareToolWin(place);
}

TColorPickerDialog::~TColorPickerDialog() {
  // The place is read here because the window still exists: the QDialog part is destroyed only
  // after this body.
  Guarded([&] {
    TPickerWindowPlace place(*this);
    SaveToolWin(place);
  });
}

void TColorPickerDialog::Refresh() {
  // setValue emits valueChanged. Without the flag, loading a system colour would run the setters
  // and replace it in Panel with its plain channels. The former flag value comes back on exit.
  TRestoreOnExit keep(syncing_);
  syncing_ = true;
  RedEdit->setValue(Model.Red);
  GreenEdit->setValue(Model.Green);
  BlueEdit->setValue(Model.Blue);
  PercentEdit->setValue(Model.Percent);
  QPalette p = ColorPanel->palette();
  p.setColor(QPalette::Window, ToQColor(Model.Panel));
  ColorPanel->setPalette(p);
  ColorLabel->setText(QString::fromStdString(Model.Label));
}

void TColorPickerDialog::showEvent(QShowEvent* Event) {
  // The model is reset before the controls are filled, so whoever shows the dialog sets
  // Model.Color first.
  Model.Show();
  Refresh();
  TPickerWindowPlace place(*this);
  RestoreToolWin(place);
  QDialog::showEvent(Event);
}

// accept() and reject() both end here, so the model has its final Color before exec() returns.
void TColorPickerDialog::done(int Result) {
  Model.Close(Result == QDialog::Accepted);
  QDialog::done(Result);
}

bool TColorPickerDialog::Execute(TColor& Color, QWidget* Parent) {
  TColorPickerDialog dialog(Parent);
  dialog.Model.Color = Color;
  if (dialog.exec() != QDialog::Accepted) return false;
  Color = dialog.Model.Color;
  return true;
}

}  // namespace zefa::designer
