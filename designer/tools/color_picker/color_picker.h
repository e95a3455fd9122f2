// The colour picker ("Color Editor"): one colour edited by red, green and
// blue values and a lightness percentage, named from the colour table.
#pragma once
#include <QtWidgets/QDialog>

#include <string>

#include "platform/graphics.h"

class QLabel;
class QSpinBox;
class QFrame;

namespace zefa::designer {

class TColorPickerModel {
 public:
  // The colour being edited: set before Show, read after an OK close.
  TColor Color = clSilver;
  // What the panel shows, and the up-downs.
  TColor Panel = clSilver;
  int Red = 255, Green = 255, Blue = 255, Percent = 100;
  std::string Label;

  // The panel takes Color and the up-downs follow it.
  void Show();
  // Sets the up-downs from the panel (system colours resolved, 100 %).
  void UpdateFromPanel();
  // An up-down changed (muted while the model itself sets them); values are
  // clamped to the up-downs' ranges.
  void SetRed(int Value) { EditChanged(Red, Value, 255); }
  void SetGreen(int Value) { EditChanged(Green, Value, 255); }
  void SetBlue(int Value) { EditChanged(Blue, Value, 255); }
  void SetPercent(int Value) { EditChanged(Percent, Value, 100); }
  // "&New Color": the platform's colour dialog starts with the panel; false
  // when it was cancelled (nothing changes then).
  bool NewColor();
  // Close with OK keeps the panel's colour; any other close keeps Color.
  void Close(bool Ok);
  bool Busy() const { return busy_; }

 private:
  void EditChanged(int& Field, int Value, int Max);
  void UpdateLabel();
  bool busy_ = false;
};

// The dialog over the model.
class TColorPickerDialog : public QDialog {
 public:
  explicit TColorPickerDialog(QWidget* Parent = nullptr);
  ~TColorPickerDialog() override;
  TColorPickerModel Model;
  // Shows the dialog modally for Color; true (and Color changed) on OK.
  static bool Execute(TColor& Color, QWidget* Parent = nullptr);
  // Syncs the controls with the model (after Model.Show()).
  void Refresh();

  QLabel* ColorLabel;
  QFrame* ColorPanel;
  QSpinBox *RedEdit, *GreenEdit, *BlueEdit, *PercentEdit;

 protected:
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;

 private:
  bool syncing_ = false;
};

}  // namespace zefa::designer
