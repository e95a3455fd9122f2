// The palette's tabs in as many rows as the width needs: every tab keeps its
// whole name and its place in the order, however narrow the window.
#pragma once

#include <QtWidgets/QStyleOptionTab>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QWidget>

#include <vector>

namespace zefa::designer {

// The palette's pages; its own tab bar stays hidden and takes no room.
class TPaletteTabWidget : public QTabWidget {
 public:
  using QTabWidget::QTabWidget;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
};

class TPaletteTabRows : public QWidget {
 public:
  // Stands in for Tabs' own tab bar, which it hides; put it right above Tabs.
  TPaletteTabRows(QTabWidget* Tabs, QWidget* Parent);

  // Where each tab is drawn at the current width, in tab order.
  std::vector<QRect> TabRects() const { return Layout(width()); }
  int Rows() const;
  // Tabs were added, removed or renamed: lay out again.
  void TabsChanged();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int Width) const override;

 protected:
  void changeEvent(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  std::vector<QRect> Layout(int Width) const;
  int TabAt(const QPoint& At) const;
  QSize TabSize(int Index) const;
  int RowHeight() const;
  void UpdateGeometries();
  void DrawTab(QPainter& Painter, const QStyleOptionTab& Option) const;

  QTabWidget* tabs_;
  int hovered_ = -1;
  int rows_ = 1;
};

}  // namespace zefa::designer
