// The drawing components: diagonal, horizontal and vertical lines, and the
// filled shapes (rectangles with optional rounded corners, squares, ellipses,
// circles). Each prints through the report's pen, brush and shape calls and
// paints itself on the design surface with its own handles, hit tests and
// drag constraints.
#pragma once
#include <cstdint>

#include "platform/graphics.h"
#include "runtime/model/zefa_control.h"

namespace zefa {

class TZefaGraphicBase : public TZefaControl {
  ZF_CLASS(TZefaGraphicBase)
 public:
  explicit TZefaGraphicBase(TComponent* AOwner);

  const TPen& Pen() const { return pen_; }

  void SetForeColor(TColor Value) override;
  TColor GetForeColor() const override { return pen_.Color(); }
  void SetLineWidth(double Value) override;
  double GetLineWidth() const override { return lineWidth_; }
  void SetLineWidthType(TLineWidthType Value) override;
  TLineWidthType GetLineWidthType() const override { return lineWidthType_; }
  void SetLineStyle(TPenStyle Value) override;
  TPenStyle GetLineStyle() const override { return pen_.Style(); }

  // The width the report's SetPen takes: pixels, or for points the negative
  // form -(ten-thousandths of an inch + 10000).
  int32_t ReportPenWidth() const;
  // Sets the report's pen; a width of 0 outlines nothing.
  void SetReportPen(TBaseReport* Report) const;
  // Sets the canvas pen for design painting; returns the width in pixels
  // (0 for a clear pen).
  int32_t SetDesignPen(TCanvas& Canvas) const;

 protected:
  TPen pen_;

 private:
  double lineWidth_ = 1.0;
  TLineWidthType lineWidthType_ = wtPixels;
};

class TZefaLine : public TZefaGraphicBase {
  ZF_CLASS(TZefaLine)
 public:
  explicit TZefaLine(TComponent* AOwner);

  // False: from the top left to the bottom right corner; true: from the
  // bottom left to the top right.
  bool GetNESW() const { return nesw_; }
  void SetNESW(bool Value);

  // Script names of the line's accessors.
  TColor GetColor() const { return GetForeColor(); }
  void SetColor(TColor Value) { SetForeColor(Value); }

  void Print(TBaseReport* Report) override;
  void CreatePips() override;
  void MovePips() override;
  void PipDragged(TZefaPip* Pip, double DX, double DY) override;
  bool HitTestPoint(const TZefaPoint& P) override;
  bool HitTestRect(const TZefaRect& R) override;
  void PaintDesignFront(TCanvas& Canvas) override;
  void ResizeTo(TZefaPoint P1, TZefaPoint P2) override;

 protected:
  // Start and end point on the page (inches).
  void Ends(TZefaPoint& Start, TZefaPoint& End);
  // Moves the stored edge of Pip's start rectangle by D and swaps the two
  // handles when the ends cross (the one-way lines).
  void DragOneWay(TZefaPip* Pip, double D, bool Horizontal);

 private:
  bool nesw_ = false;
};

class TZefaHLine : public TZefaLine {
  ZF_CLASS(TZefaHLine)
 public:
  explicit TZefaHLine(TComponent* AOwner);
  void PipDragged(TZefaPip* Pip, double DX, double DY) override;
  bool HitTestPoint(const TZefaPoint& P) override;
  void AdjustDragPoint(const TZefaPoint& Fixed, TZefaPoint& Moving) override;
};

class TZefaVLine : public TZefaLine {
  ZF_CLASS(TZefaVLine)
 public:
  explicit TZefaVLine(TComponent* AOwner);
  void PipDragged(TZefaPip* Pip, double DX, double DY) override;
  bool HitTestPoint(const TZefaPoint& P) override;
  void AdjustDragPoint(const TZefaPoint& Fixed, TZefaPoint& Moving) override;
};

class TZefaSurface : public TZefaGraphicBase {
  ZF_CLASS(TZefaSurface)
 public:
  explicit TZefaSurface(TComponent* AOwner);

  void SetBackColor(TColor Value) override;
  TColor GetBackColor() const override { return brushColor_; }
  void SetFillStyle(TZefaFillStyle Value) override;
  TZefaFillStyle GetFillStyle() const override { return fillStyle_; }

  // The brush the fill style stands for; fsNone (no brush style of its own)
  // fills nothing.
  TBrushStyle BrushStyle() const;
  void SetReportBrush(TBaseReport* Report) const;
  void SetDesignBrush(TCanvas& Canvas) const;
  // The design rectangle of the shape with the pen inset applied.
  TRect DesignShapeRect(int32_t PenWidth, bool ClearPen);

 private:
  TColor brushColor_ = clWhite;
  TZefaFillStyle fillStyle_ = fsSolid;
};

class TZefaRectangle : public TZefaSurface {
  ZF_CLASS(TZefaRectangle)
 public:
  explicit TZefaRectangle(TComponent* AOwner);
  double GetHRadius() const { return hRadius_; }
  void SetHRadius(double Value);
  double GetVRadius() const { return vRadius_; }
  void SetVRadius(double Value);
  // Corners are rounded only when both radii are set.
  bool Rounded() const { return hRadius_ != 0 && vRadius_ != 0; }

  void Print(TBaseReport* Report) override;
  void PaintDesignFront(TCanvas& Canvas) override;

 private:
  double hRadius_ = 0, vRadius_ = 0;
};

class TZefaSquare : public TZefaRectangle {
  ZF_CLASS(TZefaSquare)
 public:
  explicit TZefaSquare(TComponent* AOwner);
  void CreatePips() override;
  void MovePips() override;
  void AdjustDragPoint(const TZefaPoint& Fixed, TZefaPoint& Moving) override;
};

class TZefaEllipse : public TZefaSurface {
  ZF_CLASS(TZefaEllipse)
 public:
  explicit TZefaEllipse(TComponent* AOwner);
  void Print(TBaseReport* Report) override;
  void PaintDesignFront(TCanvas& Canvas) override;
};

class TZefaCircle : public TZefaEllipse {
  ZF_CLASS(TZefaCircle)
 public:
  explicit TZefaCircle(TComponent* AOwner);
  void CreatePips() override;
  void MovePips() override;
  void AdjustDragPoint(const TZefaPoint& Fixed, TZefaPoint& Moving) override;
};

void DefineDrawingComponentProps();
// Register procedure of the drawing components (queued under "ZFCL").
void DrawingComponentsRegister();

}  // namespace zefa
