/*
 * Keeps a selection handle's page point and asks the design surface to repaint when the handle is
 * created, moved or destroyed. Pixel positions are worked out from that point at each use, so they
 * follow the surface's current conversion.
 */
#include "runtime/model/design_surface.h"

#include "platform/canvas.h"

namespace zefa {

TZefaPip::TZefaPip(uint8_t AIndex, TZefaControl* AControl, TZefaDesigner* ADesigner, int16_t ACursor,
                   double APageX, double APageY)
    : Index(AIndex), Control(AControl), Designer(ADesigner), Cursor(ACursor), PageX(APageX), PageY(APageY) {
  Reset();
}

TZefaPip::~TZefaPip() {
  // Calls into the surface, so a surface must outlive its handles.
  if (Designer) Designer->Invalidate();
}

void TZefaPip::Move(double APageX, double APageY) {
  if (Designer) Designer->Invalidate();
  PageX = APageX;
  PageY = APageY;
  if (Designer) Designer->Invalidate();
}

void TZefaPip::Reset() {
  if (Designer && Designer->HandleAllocated()) Designer->Invalidate();
}

TRect TZefaPip::GetScreenRect() const {
  if (!Designer) return TRect{};
  const int32_t x = Designer->XU2I(PageX), y = Designer->YU2I(PageY);
  return TRect{x - 2, y - 2, x + 3, y + 3};
}

void TZefaPip::Draw(TCanvas& Canvas) const {
  const TRect r = GetScreenRect();
  Canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
}

}  // namespace zefa
