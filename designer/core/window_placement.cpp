/*
 * Computes window rectangles and applies them at a secondary window's first show, through an event
 * filter on the application. The filter collects the screens' free areas and the window's frame,
 * centres or keeps that frame, and hands it to SetFrameGeometry, which takes the margins off again
 * for the client. FrameMargins serves both directions, so a frame guessed for a window not yet
 * shown and the client size taken from it agree. InstallWindowPlacer needs an existing application
 * object and does nothing without one.
 */
#include "designer/core/window_placement.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace zefa::designer {

namespace {

// What a typical window manager puts around a window before it has told us.
constexpr QMargins kTypicalFrame(4, 28, 4, 4);

bool Undecorated(const QWidget* W) {
  const Qt::WindowFlags f = W->windowFlags();
  return (f & Qt::FramelessWindowHint) || W->windowType() == Qt::Popup || W->windowType() == Qt::ToolTip ||
         W->windowType() == Qt::SplashScreen;
}

// Null margins mean "not known" to FrameMargins. The right and bottom edges are compared like with
// like, so QRect's right() being one less than left() plus width() cancels out.
QMargins MarginsOfShown(const QWidget* W) {
  if (!W || !W->isVisible()) return {};
  const QRect frame = W->frameGeometry(), client = W->geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

}  // namespace

QMargins FrameMargins(const QWidget* W) {
  if (W && Undecorated(W)) return {};
  QMargins m = MarginsOfShown(W);
  if (!m.isNull()) return m;
  m = MarginsOfShown(QApplication::activeWindow());
  if (!m.isNull()) return m;
  // Offscreen and other platforms without a window manager draw no frame.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
  return kTypicalFrame;
}

// A free area of 1920 x 1040 gives 1536 x 832. One of 700 x 500 would give 560 x 400, which the
// floor raises to 640 x 480; one of 600 x 400 is filled whole.
QRect FirstStartFrame(const QRect& Available) {
  const int w = std::min(Available.width(), std::max(Available.width() * 4 / 5, 640));
  const int h = std::min(Available.height(), std::max(Available.height() * 4 / 5, 480));
  QRect r(0, 0, w, h);
  r.moveCenter(Available.center());
  return r;
}

QRect KeptOnScreens(const QRect& Frame, const QList<QRect>& Areas) {
  if (Areas.isEmpty()) return Frame;
  QRect area = Areas.first();
  qint64 best = 0;
  for (const QRect& a : Areas) {
    const QRect common = a.intersected(Frame);
    // Widened before multiplying, so that a large area cannot overflow an int.
    const qint64 size = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
    if (size > best) {
      best = size;
      area = a;
    }
  }
  QRect r = Frame;
  r.setWidth(std::clamp(r.width(), 1, area.width()));
  r.setHeight(std::clamp(r.height(), 1, area.height()));
  // The size is cut first, because std::clamp needs an upper bound not below the lower. In an area
  // 1920 wide from 0, a frame 400 wide at 1800 moves to 1520.
  r.moveLeft(std::clamp(r.left(), area.left(), area.left() + area.width() - r.width()));
  r.moveTop(std::clamp(r.top(), area.top(), area.top() + area.height() - r.height()));
  return r;
}

QRect CentredOver(const QSize& Size, const QRect& Over, const QList<QRect>& Areas) {
  QRect r(QPoint(0, 0), Size);
  r.moveCenter(Over.center());
  return KeptOnScreens(r, Areas);
}

QList<QRect> ScreenAreas() {
  QList<QRect> areas;
  if (QScreen* primary = QGuiApplication::primaryScreen()) areas.push_back(primary->availableGeometry());
  for (QScreen* s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) areas.push_back(s->availableGeometry());
  return areas;
}

QRect FrameOf(const QWidget* W) {
  if (W->isVisible()) return W->frameGeometry();
  return W->geometry().marginsAdded(FrameMargins(W));
}

void SetFrameGeometry(QWidget* W, const QRect& Frame) {
  const QMargins m = FrameMargins(W);
  // A frame smaller than its own margins still leaves a client of 1 x 1.
  W->resize(std::max(1, Frame.width() - m.left() - m.right()), std::max(1, Frame.height() - m.top() - m.bottom()));
  // move() places the frame's corner: the window manager keeps the title bar
  // where it is told.
  W->move(Frame.topLeft());
}

namespace {

class TWindowPlacer : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Answers false on every path, so the show event itself always goes on to the window.
  bool eventFilter(QObject* O, QEvent* E) override {
    if (E->type() != QEvent::Show || !O->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(O);
    if (!w->isWindow() || Undecorated(w) || qobject_cast<QMainWindow*>(w) || qobject_cast<QDockWidget*>(w) ||
        qobject_cast<QToolBar*>(w) ||
        w->windowType() == Qt::Desktop || w->isMaximized() || w->isFullScreen() ||
        w->property("zfPlaced").toBool())
      return false;
    // Placed once, at the first show: after that the user's place stands.
    w->setProperty("zfPlaced", true);
    const QList<QRect> areas = ScreenAreas();
    QRect frame = FrameOf(w);
    // Qt sets WA_Moved once a window was given a position; such a window is kept on the screens
    // but not centred.
    if (!w->testAttribute(Qt::WA_Moved)) {
      QWidget* over = w->parentWidget() ? w->parentWidget()->window() : nullptr;
      if (!over || !over->isVisible()) over = QApplication::activeWindow();
      if (over == w || (over && !over->isVisible())) over = nullptr;
      frame = over ? CentredOver(frame.size(), over->frameGeometry(), areas)
                   : CentredOver(frame.size(), areas.isEmpty() ? frame : areas.first(), areas);
    } else {
      frame = KeptOnScreens(frame, areas);
    }
    SetFrameGeometry(w, frame);
    return false;
  }
};

}  // namespace

void InstallWindowPlacer() {
  // One per application object: a designer made again in the same process
  // finds the one it installed before.
  static QPointer<QObject> placer;
  // The QPointer empties itself when the application deletes its child, so a later application
  // object gets a placer of its own.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || (placer && placer->parent() == app)) return;
  placer = new TWindowPlacer(app);
  app->installEventFilter(placer);
}

}  // namespace zefa::designer
