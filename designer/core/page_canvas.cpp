/*
 * Converts page inches to screen pixels and back for a page's design surface, reading the zoom
 * afresh on each call.
 */
#include "designer/core/page_canvas.h"

#include <cmath>

namespace zefa::designer {

TPageCanvas::TPageCanvas(TZefaComponent* APage, QWidget* Parent) : QWidget(Parent) {
  setObjectName("PageCanvas");
  SetPage(APage);
}

// Screen pixels per page inch at the zoom.
double TPageCanvas::Scale() const { return 96.0 * ZoomFactor / 100.0; }

// At zoom 50 the scale is 48, so 1.26 inches (60.48) rounds to 60.
int32_t TPageCanvas::XU2I(double X) { return static_cast<int32_t>(std::lrint(X * Scale())); }
int32_t TPageCanvas::YU2I(double Y) { return static_cast<int32_t>(std::lrint(Y * Scale())); }
double TPageCanvas::YI2U(int32_t Y) { return Y / Scale(); }

}  // namespace zefa::designer
