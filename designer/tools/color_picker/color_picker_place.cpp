/*
 * Centres a window on the primary screen and reports that screen's usable size, both from the same
 * rectangle.
 */
#include "designer/tools/color_picker/color_picker_place.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace zefa::designer {

namespace {

// Without a screen a 1024 x 768 area stands in, so callers get a usable size.
QRect ScreenRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// Positions other than the two centred ones leave the window where it is.
void TPickerWindowPlace::SetPosition(TZefaFormPosition Value) {
  if (Value != TZefaFormPosition::poScreenCenter && Value != TZefaFormPosition::poDesktopCenter) return;
  // The size has to be final before it is halved for centring.
  window_.adjustSize();
  const QRect screen = ScreenRect();
  window_.move(screen.center() - QPoint(window_.width() / 2, window_.height() / 2));
}

int TPickerWindowPlace::ScreenWidth() const { return ScreenRect().width(); }
int TPickerWindowPlace::ScreenHeight() const { return ScreenRect().height(); }

}  // namespace zefa::designer
