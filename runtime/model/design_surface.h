// What the runtime asks of the designer's page surface and its selection
// handles. The designer implements the surface; the runtime only paints and
// keeps the handles in step with the controls.
#pragma once
#include <cstdint>

#include "platform/graphics.h"
#include "runtime/model/zefa_geometry.h"

namespace zefa {

class TZefaComponent;
class TCanvas;
class TZefaControl;
class TZefaDesigner;

// A selection handle. PageX and PageY (X, Y where the designer's code says
// so) are the handle's point in page inches; the designer fills DownX, DownY
// (the pressed client pixel), StartRect (the control's left, top, right and
// bottom in inches, its OrigRect) and OrigPoint when a drag starts, and the
// control's PipDragged reads them.
class TZefaPip {
 public:
  // Stores its arguments and repaints the surface.
  TZefaPip(uint8_t AIndex, TZefaControl* AControl, TZefaDesigner* ADesigner, int16_t ACursor, double APageX,
           double APageY);
  // Repaints the surface.
  virtual ~TZefaPip();
  TZefaPip(const TZefaPip&) = delete;
  TZefaPip& operator=(const TZefaPip&) = delete;

  // Repaints, moves, repaints again.
  void Move(double APageX, double APageY);
  // Repaints when the surface already has a window.
  void Reset();
  // The 5 x 5 pixel square around the point: (x - 2, y - 2, x + 3, y + 3).
  TRect GetScreenRect() const;
  // That square with the canvas's pen and brush.
  void Draw(TCanvas& Canvas) const;

  uint8_t Index;  // 0-7: NW, N, NE, W, E, SW, S, SE
  TZefaControl* Control;
  TZefaDesigner* Designer;
  int16_t Cursor;
  double PageX, PageY;
  int32_t DownX = 0, DownY = 0;
  TZefaRect StartRect;  // left, top, right, bottom at the start of a drag
  TZefaPoint OrigPoint;
};

// The design surface of one page.
class TZefaDesigner {
 public:
  virtual ~TZefaDesigner() = default;

  TZefaComponent* Page = nullptr;  // the page shown

  // Shows APage (a page): the page records this surface as its own.
  void SetPage(TZefaComponent* APage);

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
