// The base of every component that occupies a rectangle on a page. Geometry
// is in inches relative to the parent, with two saved copies (as designed,
// as last printed). A control may mirror another one: it takes the mirrored
// control's properties (not position, name, lock state or events) and prints
// that control's children in its own place. Children follow their parent's
// size changes by their anchors. At design time a control has eight handles,
// answers hit tests and paints itself and its children clipped to its
// rectangle on the current design surface.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_geometry.h"
#include "runtime/output/output_enums.h"

namespace zefa {

class TZefaControl : public TZefaComponent {
  ZF_CLASS(TZefaControl)
 public:
  explicit TZefaControl(TComponent* AOwner);
  void beforeDestruction() override;

  // ---- Class function: constrains the two corners (design pixels) of a
  // control about to be placed; Code is 99 from the page designer. The base
  // leaves them; squares, circles and one-way lines constrain End.
  static void AdjustPlacePoints(const TClassInfo& Class, TPoint& Start, TPoint& End, int Code = 99);
  void AdjustNewPoint(TPoint& Start, TPoint& End) { AdjustPlacePoints(ClassType(), Start, End); }

  // ---- Published here ----
  TZefaAnchor GetAnchor() const { return anchor_; }
  void SetAnchor(TZefaAnchor Value) { anchor_ = Value; }
  TZefaControl* GetMirror() const { return mirror_; }
  // Ignored unless Value is null or one class descends from the other, and
  // when Value would mirror this control back (directly or through others).
  void SetMirror(TZefaControl* Value);
  TDisplayOn GetDisplayOn() const { return displayOn_; }
  void SetDisplayOn(TDisplayOn Value) { displayOn_ = Value; }

  // Published by descendants that show them.
  int16_t GetCursor() const { return cursor_; }
  void SetCursor(int16_t Value) { cursor_ = Value; }

  const std::vector<TZefaControl*>& MirrorList() const { return mirrors_; }
  double MirrorOffsetX() const { return mirrorOffsetX_; }
  double MirrorOffsetY() const { return mirrorOffsetY_; }
  double AdjLeft() const { return adjusted_.Left; }
  double AdjTop() const { return adjusted_.Top; }
  double AdjWidth() const { return adjusted_.Right; }
  double AdjHeight() const { return adjusted_.Bottom; }
  double DesignedLeft() const { return designed_.Left; }
  double DesignedTop() const { return designed_.Top; }
  double DesignedWidth() const { return designed_.Right; }
  double DesignedHeight() const { return designed_.Bottom; }
  bool SuppressAdjust() const { return suppressAdjust_; }

  // ---- Virtual operations ----
  virtual void AddMirror(TZefaControl* Control);
  virtual void RemoveMirror(TZefaControl* Control);
  // Kind: 0 all, 1 name, 2 size, 3 bold, 4 italic, 5 underline.
  virtual void SetFontAttr(uint8_t Kind, TFont* Font) {}
  virtual TFont* GetFont() { return nullptr; }
  virtual void SetText(const std::string& Value) {}
  virtual std::string GetText() const { return {}; }
  virtual void SetFontJustify(TPrintJustify Value) {}
  virtual TPrintJustify GetFontJustify() const { return pjLeft; }
  virtual void SetForeColor(TColor Value) {}
  virtual TColor GetForeColor() const { return clNone; }
  virtual void SetBackColor(TColor Value) {}
  virtual TColor GetBackColor() const { return clNone; }
  virtual void SetFillStyle(TZefaFillStyle Value) {}
  virtual TZefaFillStyle GetFillStyle() const { return fsNone; }
  virtual void SetLineWidth(double Value) {}
  virtual double GetLineWidth() const { return -1.0; }
  virtual void SetLineWidthType(TLineWidthType Value) {}
  virtual TLineWidthType GetLineWidthType() const { return wtPixels; }
  virtual void SetLineStyle(TPenStyle Value) {}
  virtual TPenStyle GetLineStyle() const { return psSolid; }
  // Called by the parent when its size changed.
  virtual void AnchorAdjust(bool WChanged, bool HChanged, double OldW, double NewW, double OldH, double NewH);
  virtual void AnchorAdjustChildren(bool WChanged, bool HChanged, double OldW, double NewW, double OldH,
                                    double NewH);
  virtual double GetLeft() const { return left_; }
  virtual void SetLeft(double Value);
  virtual double GetTop() const { return top_; }
  virtual void SetTop(double Value);
  virtual double GetWidth() const { return width_; }
  // Keeps the right edge of a right-anchored control, except while it is read.
  virtual void SetWidth(double Value);
  virtual double GetHeight() const { return height_; }
  // Keeps the bottom edge of a bottom-anchored control, also while it is read
  // (Top is read after Height, so the stored Top wins).
  virtual void SetHeight(double Value);
  virtual void CreatePips();
  virtual void MovePips();
  virtual void PipDragged(TZefaPip* Pip, double DX, double DY);
  virtual bool HitTestPoint(const TZefaPoint& P);
  virtual bool HitTestRect(const TZefaRect& R);
  virtual void PaintDesign(TCanvas& Canvas);
  virtual void PaintDesignFront(TCanvas& Canvas) {}
  virtual void AdjustDragPoint(const TZefaPoint& Fixed, TZefaPoint& Moving) {}
  virtual void ResizeTo(TZefaPoint P1, TZefaPoint P2);
  virtual void ResizeSelf();
  // The height this control needs when its children grew while printing.
  virtual double ChildrenBottom();

  // ---- Redefined ----
  // EZefaClass when Value is this control, lies inside it or inside what it
  // mirrors.
  void SetParent(TZefaComponent* Value) override;
  void AssignTo(TPersistent* Dest) override;
  double PageLeft() override;
  double PageTop() override;
  double PageRight() override { return PageLeft() + GetWidth(); }
  double PageBottom() override { return PageTop() + GetHeight(); }
  bool IsFinished() override;
  void SaveState() override;
  void RestoreState() override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  void SaveDesigned() override;
  void RestoreDesigned() override;
  void SavePrinted() override;
  void RestorePrinted() override;
  bool IsPrintable() override;
  void PrintAll(TBaseReport* Report) override;

  // ---- Non-virtual ----
  double Left() const { return GetLeft(); }
  double Top() const { return GetTop(); }
  double Width() const { return GetWidth(); }
  double Height() const { return GetHeight(); }
  double GetRight() const { return GetLeft() + GetWidth(); }
  void SetRight(double X);
  double GetBottom() const { return GetTop() + GetHeight(); }
  void SetBottom(double Y);
  uint8_t HAnchor() const { return anchor_ & 15; }
  uint8_t VAnchor() const { return anchor_ >> 4; }
  void SetPos(double X, double Y);
  TZefaRect GetBoundsRect() const;
  void SetBoundsRect(const TZefaRect& Rect);
  void Resize();
  // Copies this control's properties into every control that mirrors it.
  void Reflect();
  void PrintMirrorChildren(TBaseReport* Report);
  void PaintMirrorChildren(TCanvas& Canvas);

  // Design pixels over CurrentDesigner (0 without one).
  int32_t DesignX(double X) const;
  int32_t DesignY(double Y) const;
  int32_t DesignWidth(double W) const;
  int32_t DesignHeight(double H) const;
  // A design pixel row to inches relative to the parent's page top.
  double DesignRowToInches(int32_t Y) const;

 private:
  void PrintMirrorOf(TZefaControl* M, TBaseReport* Report);
  void PaintMirrorOf(TZefaControl* M, TCanvas& Canvas);
  void BoundsWithSuppress(double L, double T, double W, double H);

  TZefaControl* mirror_ = nullptr;
  std::vector<TZefaControl*> mirrors_;
  double mirrorOffsetX_ = 0, mirrorOffsetY_ = 0;
  int16_t cursor_ = 0;
  double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  // Left, Top, Width, Height (kept in a rectangle record's four slots).
  TZefaRect designed_, adjusted_;
  TDisplayOn displayOn_ = doParent;
  // The parent an inherited DisplayOn was last worked out for, and the
  // control it is taken from there (none: a page, or no control, gives doAll).
  TZefaComponent* displayParent_ = nullptr;
  TZefaControl* displayParentControl_ = nullptr;
  TZefaAnchor anchor_ = 0;
  bool suppressAdjust_ = false;
};

// Sets Found to the deepest control under P (Control itself when none of its
// children is hit); answers whether Control itself is hit.
bool FindControlAt(TZefaControl* Control, TZefaControl*& Found, const TZefaPoint& P);
// The deepest unlocked component under P that takes a child of ChildClass.
bool FindContainerAt(TZefaComponent* Component, TZefaComponent*& Found, const TZefaPoint& P,
                     const TClassInfo& ChildClass);

// Clipping of design painting to a control's rectangle (right and bottom
// edges one pixel further); no-ops on a canvas that cannot clip.
int BeginDesignClip(TCanvas& Canvas, TZefaControl& Control);
void EndDesignClip(TCanvas& Canvas, int Token);

void DefineZefaControlProps();

}  // namespace zefa
