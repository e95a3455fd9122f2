// Where the designer's top-level windows open: a first start's share of the
// screen, stored places kept on the screens that exist now, dialogs over the
// window they belong to. Rectangles are frames: the window manager's title
// bar and border included.
#pragma once
#include <QtCore/QList>
#include <QtCore/QMargins>
#include <QtCore/QRect>

class QWidget;

namespace zefa::designer {

// The frame around a window's client area: the one the window manager gave
// a shown window, else that of the application's active window (all windows
// get the same decoration), else a typical title bar and border. An
// undecorated window has none.
QMargins FrameMargins(const QWidget* W);

// A first start's main window: four fifths of the free area each way (at
// least 640 x 480 where that fits), centred.
QRect FirstStartFrame(const QRect& Available);

// Frame moved, and shrunk where it is larger, so that it lies whole in the
// free area of the screen it overlaps most (the first one when it overlaps
// none, as after a monitor was removed).
QRect KeptOnScreens(const QRect& Frame, const QList<QRect>& Areas);

// A frame of Size centred over Over, then kept on the screens.
QRect CentredOver(const QSize& Size, const QRect& Over, const QList<QRect>& Areas);

// The free areas of the screens that exist now, the primary one first.
QList<QRect> ScreenAreas();

// Places a top-level window so that its frame is Frame: the client gets the
// size inside the frame, the frame's corner goes where the window manager
// puts it (not the client's, which would push the title bar off-screen).
void SetFrameGeometry(QWidget* W, const QRect& Frame);

// The frame a top-level window has or will have: its geometry and margins.
QRect FrameOf(const QWidget* W);

// Installs, once per application, the rule for dialogs and other secondary
// windows: one shown without a place of its own opens centred over the
// window it belongs to (its parent's window, else the active window), and
// every one of them opens whole on the screens.
void InstallWindowPlacer();

}  // namespace zefa::designer
