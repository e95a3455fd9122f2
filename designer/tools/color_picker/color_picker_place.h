// A Qt window as the tool-window placement helpers (PrepareToolWin,
// RestoreToolWin, SaveToolWin) see it: its object name is its settings key.
#pragma once
#include <QtWidgets/QWidget>

#include "runtime/model/designer_support.h"

namespace zefa::designer {

// Keeps only a reference, so it must not outlive the window; the colour picker makes a short-lived
// one for each helper call.
class TPickerWindowPlace : public IZefaToolWindow {
 public:
  explicit TPickerWindowPlace(QWidget& Window, TZefaFormBorderStyle Border = TZefaFormBorderStyle::bsToolWindow)
      : window_(Window), border_(Border) {}
  std::string Name() const override { return window_.objectName().toStdString(); }
  TZefaFormBorderStyle BorderStyle() const override { return border_; }
  void SetPosition(TZefaFormPosition Value) override;
  // In Qt x() and y() include the window frame, while width() and height() do not.
  int Left() const override { return window_.x(); }
  int Top() const override { return window_.y(); }
  int Width() const override { return window_.width(); }
  int Height() const override { return window_.height(); }
  // Each setter changes one value and reads the other from the window, so they can be called in
  // any order.
  void SetLeft(int Value) override { window_.move(Value, window_.y()); }
  void SetTop(int Value) override { window_.move(window_.x(), Value); }
  // Qt holds the size within the window's minimum and maximum, so Width() may differ from the
  // value set.
  void SetWidth(int Value) override { window_.resize(Value, window_.height()); }
  void SetHeight(int Value) override { window_.resize(window_.width(), Value); }
  int ScreenWidth() const override;
  int ScreenHeight() const override;

 private:
  QWidget& window_;
  TZefaFormBorderStyle border_;
};

}  // namespace zefa::designer
