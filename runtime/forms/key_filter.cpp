/*
 * Reduces a key press to one character and lets two predicates decide whether the watched widget
 * gets it.
 */
#include "runtime/forms/key_filter.h"

#include <QtGui/QKeyEvent>

namespace zefa {

char32_t KeyChar(const QKeyEvent& Event) {
  switch (Event.key()) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    default: break;
  }
  // Keys with Ctrl or Alt are shortcuts, not characters.
  if (Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return 0;
  const QString t = Event.text();
  if (t.isEmpty()) return 0;
  // Decoding to UCS-4 joins surrogate pairs, so a character above U+FFFF comes out whole.
  const auto u = t.toUcs4();
  return u.isEmpty() ? 0 : u.front();
}

bool TKeyFilter::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::KeyPress) return false;
  const char32_t ch = KeyChar(*static_cast<QKeyEvent*>(Event));
  if (ch == 0) return false;
  // Handle runs before Accept, so a key it consumes is not put to Accept.
  if (FHandle && FHandle(ch)) return true;
  return FAccept && !FAccept(ch);
}

}  // namespace zefa
