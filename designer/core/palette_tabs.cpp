#include "designer/core/palette_tabs.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionTab>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <algorithm>

namespace zefa::designer {

namespace {
// A tab widget counts its tab bar in its size even when the bar is hidden.
QSize WithoutTabBar(const QTabWidget* Tabs, QSize Size) {
  if (Tabs->tabBar()->isHidden()) Size.rheight() -= std::min(200, Tabs->tabBar()->sizeHint().height());
  return Size;
}
}  // namespace

QSize TPaletteTabWidget::sizeHint() const { return WithoutTabBar(this, QTabWidget::sizeHint()); }
QSize TPaletteTabWidget::minimumSizeHint() const { return WithoutTabBar(this, QTabWidget::minimumSizeHint()); }

TPaletteTabRows::TPaletteTabRows(QTabWidget* Tabs, QWidget* Parent) : QWidget(Parent), tabs_(Tabs) {
  setObjectName("PaletteTabRows");
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  tabs_->tabBar()->hide();
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { update(); });
}

QSize TPaletteTabRows::TabSize(int Index) const {
  // As a tab bar measures a tab with a text and no icon.
  QStyleOptionTab option;
  option.initFrom(this);
  option.shape = QTabBar::RoundedNorth;
  option.text = tabs_->tabText(Index);
  const QFontMetrics metrics = fontMetrics();
  const QSize contents(metrics.size(Qt::TextShowMnemonic, option.text).width() +
                           style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this),
                       metrics.height() + style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this));
  return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this);
}

int TPaletteTabRows::RowHeight() const {
  int height = 0;
  for (int i = 0; i < tabs_->count(); ++i) height = std::max(height, TabSize(i).height());
  return height;
}

std::vector<QRect> TPaletteTabRows::Layout(int Width) const {
  // Rows fill left to right in tab order; a tab that does not fit on the
  // row starts the next one. A width not known yet keeps one row.
  std::vector<QRect> rects;
  const int height = RowHeight();
  int x = 0, y = 0;
  for (int i = 0; i < tabs_->count(); ++i) {
    int w = TabSize(i).width();
    if (Width > 0) {
      w = std::min(w, Width);
      if (x > 0 && x + w > Width) {
        x = 0;
        y += height;
      }
    }
    rects.emplace_back(x, y, w, height);
    x += w;
  }
  return rects;
}

void TPaletteTabRows::UpdateGeometries() {
  // A splitter keeps the heights it was given: each container up to the
  // window takes the new height.
  for (QWidget* w = this; w && !w->isWindow(); w = w->parentWidget()) w->updateGeometry();
}

int TPaletteTabRows::heightForWidth(int Width) const {
  const std::vector<QRect> rects = Layout(Width);
  return rects.empty() ? RowHeight() : rects.back().bottom() + 1;
}

int TPaletteTabRows::Rows() const { return std::max(1, heightForWidth(width()) / std::max(1, RowHeight())); }

QSize TPaletteTabRows::sizeHint() const {
  const std::vector<QRect> one = Layout(0);
  const int width = one.empty() ? 0 : one.back().right() + 1;
  // Before it is shown the widget's width is not yet its own: one row, so
  // that a window is not made taller for rows it will not have.
  return {width, heightForWidth(isVisible() ? this->width() : width)};
}

QSize TPaletteTabRows::minimumSizeHint() const {
  int widest = 0;
  for (const QRect& r : Layout(0)) widest = std::max(widest, r.width());
  return {widest, sizeHint().height()};
}

void TPaletteTabRows::TabsChanged() {
  hovered_ = -1;
  rows_ = Rows();
  UpdateGeometries();
  update();
}

void TPaletteTabRows::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Another row (or one fewer): the row above the palette's page grows or
  // shrinks with it.
  if (const int rows = Rows(); rows != rows_) {
    rows_ = rows;
    UpdateGeometries();
  }
}

void TPaletteTabRows::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  rows_ = Rows();
  UpdateGeometries();
}

void TPaletteTabRows::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange) TabsChanged();
}

int TPaletteTabRows::TabAt(const QPoint& At) const {
  const std::vector<QRect> rects = Layout(width());
  for (size_t i = 0; i < rects.size(); ++i)
    if (rects[i].contains(At)) return static_cast<int>(i);
  return -1;
}

void TPaletteTabRows::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return QWidget::mousePressEvent(Event);
  const int tab = TabAt(Event->position().toPoint());
  if (tab >= 0 && tabs_->isTabEnabled(tab)) tabs_->setCurrentIndex(tab);
}

void TPaletteTabRows::mouseMoveEvent(QMouseEvent* Event) {
  if (const int tab = TabAt(Event->position().toPoint()); tab != hovered_) {
    hovered_ = tab;
    update();
  }
  QWidget::mouseMoveEvent(Event);
}

void TPaletteTabRows::leaveEvent(QEvent* Event) {
  hovered_ = -1;
  update();
  QWidget::leaveEvent(Event);
}

void TPaletteTabRows::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const std::vector<QRect> rects = Layout(width());
  const int current = tabs_->currentIndex();
  QStyleOptionTab selected;
  for (size_t i = 0; i < rects.size(); ++i) {
    const int index = static_cast<int>(i);
    QStyleOptionTab option;
    option.initFrom(this);
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.shape = QTabBar::RoundedNorth;
    option.rect = rects[i];
    option.text = tabs_->tabText(index);
    option.row = 0;
    // Each row is drawn as a tab bar of its own: its first and last tab
    // get the ends of one.
    const bool first = i == 0 || rects[i - 1].top() != rects[i].top();
    const bool last = i + 1 == rects.size() || rects[i + 1].top() != rects[i].top();
    option.position = first && last ? QStyleOptionTab::OnlyOneTab
                      : first       ? QStyleOptionTab::Beginning
                      : last        ? QStyleOptionTab::End
                                    : QStyleOptionTab::Middle;
    if (index == current) option.state |= QStyle::State_Selected;
    if (!first && index - 1 == current) option.selectedPosition = QStyleOptionTab::PreviousIsSelected;
    if (!last && index + 1 == current) option.selectedPosition = QStyleOptionTab::NextIsSelected;
    if (!tabs_->isTabEnabled(index)) option.state &= ~QStyle::State_Enabled;
    if (index == hovered_ && isEnabled()) option.state |= QStyle::State_MouseOver;
    // The current tab goes on top of its neighbours, as in a tab bar.
    if (index == current)
      selected = option;
    else
      DrawTab(painter, option);
  }
  if (current >= 0 && current < static_cast<int>(rects.size())) DrawTab(painter, selected);
}

void TPaletteTabRows::DrawTab(QPainter& Painter, const QStyleOptionTab& Option) const {
  // A style paints the current tab down past its rectangle, to join the
  // page under a one-row bar: kept to its own row, so that it does not
  // cover the names of the tabs in the row below.
  Painter.save();
  Painter.setClipRect(QRect(0, Option.rect.top(), width(), Option.rect.height()));
  style()->drawControl(QStyle::CE_TabBarTab, &Option, &Painter, this);
  Painter.restore();
}

}  // namespace zefa::designer
