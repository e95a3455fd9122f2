// The canvas on which one open page is drawn and edited: coordinates and
// zoom, the scroll layout, and a paint that draws background, page, grid,
// controls, waste area and selection handles into one image.
#pragma once
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/pages/page_geometry.h"
#include "platform/graphics.h"
#include "runtime/model/design_surface.h"

class QCursor;
class QScrollBar;

namespace zefa {

class TZefaControl;
class TZefaComponent;
class TZefaPage;
class TClassInfo;
class TCanvas;

// Whether the zoom tool is on, for every canvas.
extern bool ZoomToolActive;
// The palette's choice: the class to place (null for the pointer) and
// whether to keep placing after each drop.
extern const TClassInfo* PlaceClass;
extern bool RepeatPlace;
// Called when a placement ends, so the palette shows its pointer again.
extern std::function<void()> ResetToPointerProc;
// A drag from the project tree: the item pressed and whether Ctrl was held
// at the press. The tree sets it while its drag runs; canvases read it.
struct TTreeDrag {
  TZefaComponent* Item = nullptr;
  bool Ctrl = false;
};
extern TTreeDrag TreeDrag;
// The drag's data format, so that only the tree's drags are taken.
inline constexpr const char* kTreeDragFormat = "application/x-zefa-tree-node";
// The component editor class registered for a component class (the
// designer's registries); unset, a double click opens no editor.
extern std::function<const TClassInfo*(const TClassInfo* ComponentClass)> FindComponentEditorProc;
// The property panel stores a pending inline edit and closes its value list
// (a left press on the page does it first); unset without a panel.
extern std::function<void()> CommitPanelEditProc;
// The cursors registered under numbers of their own (the zoom cursor is 1);
// unset or answering null, such a number shows the default pointer.
extern std::function<const QCursor*(int16_t Cursor)> RegisteredCursorProc;
// The pointer shape a cursor number stands for: the class library's
// standard cursors (0 and below) and the registered ones.
QCursor CursorShape(int16_t Cursor);
// Pixel offsets of the canvas inside its tab: the rulers' markers sit this
// far from the mouse's canvas point.
inline constexpr int32_t kRulerOffsetX = 27, kRulerOffsetY = 2;

class TZIDEDesigner : public QWidget, public TZefaDesigner, public TDesignerCoords {
 public:
  // PixelsPerInch 0 takes the screen's.
  explicit TZIDEDesigner(TZefaPage* APage, QWidget* Parent = nullptr, int32_t PixelsPerInch = 0);
  ~TZIDEDesigner() override;

  TZefaPage* DesignPage() const;

  // ---- Binding ----
  void SetHorzScrollBar(QScrollBar* Bar);
  void SetVertScrollBar(QScrollBar* Bar);
  void SetHorzRuler(QWidget* Ruler);
  void SetVertRuler(QWidget* Ruler);
  std::function<void(const std::string&)> OnStatus;

  // ---- Surface ----
  void Invalidate() override;
  void CreatePip(uint8_t Index, TZefaControl* Control, int16_t Cursor, double PageX, double PageY) override;
  void MovePip(uint8_t Index, TZefaControl* Control, double PageX, double PageY) override;
  void SwapPip(TZefaPip* Pip, uint8_t NewIndex) override;
  void RemovePips(TZefaControl* Control);
  void MovePipAt(int32_t Position, double PageX, double PageY);
  int32_t XU2I(double X) override { return TDesignerCoords::XU2I(X); }
  int32_t YU2I(double Y) override { return TDesignerCoords::YU2I(Y); }
  double YI2U(int32_t Y) override { return TDesignerCoords::YI2U(Y); }
  bool HandleAllocated() const override { return true; }
  bool IsSelected(TZefaControl* Control) override;
  void ClearSelection() override;
  void Refresh() override;
  void Select(TZefaComponent* Component);
  void Deselect(TZefaComponent* Component);
  void ToggleSelection(TZefaComponent* Component);
  int32_t SelectionCount() const;

  // ---- Grid and zoom ----
  TPen& GridPen() { return gridPen_; }
  void SetGridPen(const TPen& Pen);
  double GridHorz() const;
  double GridVert() const;
  void SetMinimumBorder(double Value);
  void SetZoomFactor(double Value);
  bool GetZoomTool() const { return ZoomToolActive; }
  void SetZoomTool(bool Value);
  double VisibleWidth();
  double VisibleHeight();
  double CenterX() { return XI2U(0) + VisibleWidth() / 2; }
  double CenterY() { return YI2U(0) + VisibleHeight() / 2; }
  void CenterOn(double X, double Y);
  double ZoomToRect(double X1, double Y1, double X2, double Y2);
  void ZoomPage();
  void ZoomPageWidth();
  void ZoomSelection();
  void ZoomIn(double X, double Y);
  void ZoomOut();

  // Lays the canvas out (scales, origins, scroll ranges); values only.
  bool UpdateLayout();
  // Shows or hides both rulers to follow the DisplayRulers setting; true
  // when they changed (a new paint follows the size change).
  bool ApplyRulerVisibility();
  void InvalidateHorzRuler();
  void InvalidateVertRuler();

  // The whole canvas as the paint draws it.
  QImage PaintImage();
  // A ruler of that size as its paint draws it, marker included.
  QImage PaintRulerImage(bool Horizontal, int32_t Width, int32_t Height);
  void PaintHorzRuler(TCanvas& Canvas, int32_t Width);
  void PaintVertRuler(TCanvas& Canvas, int32_t Height);

  const std::vector<std::unique_ptr<TZefaPip>>& Pips() const { return pips_; }

  // ---- Mouse ----
  TZefaPip* PipAt(int32_t X, int32_t Y);
  // The one selected component's editor runs its default action (-1) and
  // goes, also when the action raises.
  void DoubleClick();
  TZefaControl* ControlAtPixel(int32_t X, int32_t Y);
  TZefaComponent* ContainerAtPixel(int32_t X, int32_t Y, const TClassInfo& Class);
  QPoint SnapPixel(QPoint P);
  void SelectInRect(TZefaComponent* Container, const QRect& R);
  void BeginDrag();
  void EndDrag();
  void MoveSelection(double DX, double DY);
  void ShowDragRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  void HideDragRect();
  void ResetPlacement(bool Force);
  // Drops from the project tree: Item is the dragged tree item's component,
  // Ctrl the state of the Ctrl key when the drag began.
  static bool TreeDragOver(TZefaComponent* Item, bool Ctrl);
  void TreeDragDrop(TZefaComponent* Item, bool Ctrl, int32_t X, int32_t Y);
  // The rubber band in client pixels, when one is shown.
  const std::optional<QRect>& DragShape() const { return dragShape_; }
  bool AutoScrolling() const { return timer_.isActive(); }

  struct TDragRecord {
    TZefaControl* Control;
    double Left, Top;
  };
  std::vector<TDragRecord> DragList;
  bool Clipped = false;
  int16_t CanvasCursor = 0;  // the cursor number the pointer shows over the canvas
  // Shows CanvasCursor as the canvas's pointer.
  void ApplyCanvasCursor();
  bool Selecting = false, Placing = false, Dragging = false, Resizing = false;
  TZefaPip* ResizePip = nullptr;
  int32_t DownX = 0, DownY = 0;
  int32_t ScrollDX = 0, ScrollDY = 0, ScrollSkip = 0;
  TZefaComponent* DropContainer = nullptr;
  TZefaComponent* BandContainer = nullptr;

  bool Zooming = false;
  int32_t LastHorzPosition = 0, LastVertPosition = 0;
  double LastUnitsFactor = 0;
  int32_t LastRulerWidth = 0, LastRulerHeight = 0;
  int32_t HorzMarker = -1, VertMarker = -1;
  std::unique_ptr<TBitmap> Background;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void PaintTo(TCanvas& Canvas, int32_t Width, int32_t Height);
  void PaintBackground(TCanvas& Canvas, int32_t Width, int32_t Height);
  void PaintPageArea(TCanvas& Canvas, int32_t Width, int32_t Height);
  void PaintGrid(TCanvas& Canvas, int32_t Width, int32_t Height);
  void PaintWaste(TCanvas& Canvas, int32_t Width, int32_t Height);
  void PaintPips(TCanvas& Canvas);
  void LeftDown(QPoint P, Qt::KeyboardModifiers M);
  void MouseMove(QPoint P, Qt::MouseButtons B);
  void LeftUp(QPoint P, Qt::KeyboardModifiers M);
  void RightDown(QPoint P, Qt::KeyboardModifiers M);
  void RightUp(QPoint P, Qt::KeyboardModifiers M);
  void SelectOnly(TZefaComponent* C);
  void Clip();
  void Unclip();
  // The page tabs take the keyboard focus after a left click or release.
  void TakeKeys();
  void AutoScrollCheck(QPoint P);
  void AutoScrollTick();
  std::string ReadOut(QPoint P) const;
  void PlaceComponent(QPoint P);
  double PageWidth() const;
  double PageHeight() const;
  int32_t ClientWidthOfParent() const;
  int32_t ClientHeightOfParent() const;

  TPen gridPen_;
  std::vector<std::unique_ptr<TZefaPip>> pips_;
  QScrollBar* horzBar_ = nullptr;
  QScrollBar* vertBar_ = nullptr;
  QWidget* horzRuler_ = nullptr;
  QWidget* vertRuler_ = nullptr;
  std::optional<QRect> dragShape_;
  QTimer timer_;
};

// Loads "zefaback.bmp" from the current folder: null when it is missing,
// unreadable or too large, so the page stays white.
std::unique_ptr<TBitmap> LoadPageBackground(const std::string& FileName = "zefaback.bmp");

}  // namespace zefa
