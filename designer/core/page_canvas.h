// A page's design surface inside its tab: a plain stand-in that keeps the
// page, the zoom and the rulers and scroll bars it was given, until the page
// designer's canvas takes its place.
#pragma once
#include <QtWidgets/QWidget>

#include "runtime/model/design_surface.h"

class QScrollBar;

namespace zefa::designer {

class TPageCanvas : public QWidget, public TZefaDesigner {
 public:
  TPageCanvas(TZefaComponent* APage, QWidget* Parent);

  double ZoomFactor = 100;
  QWidget* HorzRuler = nullptr;
  QWidget* VertRuler = nullptr;
  QScrollBar* HorzScrollBar = nullptr;
  QScrollBar* VertScrollBar = nullptr;

  void Invalidate() override { update(); }
  void CreatePip(uint8_t, TZefaControl*, int16_t, double, double) override {}
  void MovePip(uint8_t, TZefaControl*, double, double) override {}
  void SwapPip(TZefaPip*, uint8_t) override {}
  int32_t XU2I(double X) override;
  int32_t YU2I(double Y) override;
  double YI2U(int32_t Y) override;
  bool HandleAllocated() const override { return testAttribute(Qt::WA_WState_Created); }
  bool IsSelected(TZefaControl*) override { return false; }
  void ClearSelection() override {}
  void Refresh() override { update(); }

 private:
  double Scale() const;
};

}  // namespace zefa::designer
