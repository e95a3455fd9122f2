// What the runtime asks of the designer's page surface and its selection
// handles. The designer implements the surface; the runtime only paints and
// keeps the handles in step with the controls.
#pragma once
#include <cstdint>

#include "platform/graphics.h"
#include "runtime/model/zefa_utils.h"

namespace zefa {

class TZefaComponent;
class TZefaControl;
class TZefaDesigner;

// A selection handle. The designer sets the control's page-relative
// rectangle at the start of a drag (inches).
class TZefaPip {
 public:
  TZefaPip(uint8_t AIndex, TZefaControl* AControl, TZefaDesigner* ADesigner, int16_t ACursor, double APageX,
           double APageY)
      : Index(AIndex), Control(AControl), Designer(ADesigner), Cursor(ACursor), PageX(APageX), PageY(APageY) {}
  virtual ~TZefaPip() = default;

  uint8_t Index;  // 0-7: NW, N, NE, W, E, SW, S, SE
  TZefaControl* Control;
  TZefaDesigner* Designer;
  int16_t Cursor;
  double PageX, PageY;
  TZefaRect StartRect;  // left, top, right, bottom at the start of a drag
};

// The design surface of one page.
class TZefaDesigner {
 public:
  virtual ~TZefaDesigner() = default;

  TZefaComponent* Page = nullptr;  // the page shown

  virtual void Invalidate() = 0;
  virtual void CreatePip(uint8_t Index, TZefaControl* Control, int16_t Cursor, double PageX, double PageY) = 0;
  // Nothing when the surface has no handle with that index and control.
  virtual void MovePip(uint8_t Index, TZefaControl* Control, double PageX, double PageY) = 0;
  // Exchanges index and cursor of Pip with those of its control's handle NewIndex.
  virtual void SwapPip(TZefaPip* Pip, uint8_t NewIndex) = 0;
  // Page inches to design pixels: round((value + minimum border) x scale) + origin.
  virtual int32_t XU2I(double X) = 0;
  virtual int32_t YU2I(double Y) = 0;
  // Design pixel row to page inches: (pixel - origin) / scale - minimum border.
  virtual double YI2U(int32_t Y) = 0;
  // Whether the surface already has a window.
  virtual bool HandleAllocated() const = 0;
  virtual bool IsSelected(TZefaControl* Control) = 0;
  virtual void ClearSelection() = 0;
  virtual void Refresh() = 0;
};

// A canvas that can narrow its clip region: the design surface's canvas
// implements it beside the drawing canvas. Painting on a canvas without it
// draws unclipped.
class IZefaClipCanvas {
 public:
  virtual ~IZefaClipCanvas() = default;
  // Returns a token for RestoreClip.
  virtual int SaveClip() = 0;
  // Intersects the clip region with R (device pixels, right and bottom excluded).
  virtual void IntersectClipRect(const TRect& R) = 0;
  virtual void RestoreClip(int Token) = 0;
};

}  // namespace zefa
