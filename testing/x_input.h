// Real input for the tests that drive widgets under an X server: xdotool run
// while this process's events are handled, and waits on a condition.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <functional>

namespace zefa::testing {

// What xdotool prints for Args (a window's name, the windows it found), run
// to its end with this process's events handled all along (a bound of a
// minute only against a hang). A modal dialog may open inside processEvents
// and see the helper end: its state is asked, not waitForFinished (false for
// a process already gone).
inline QString XdotoolOutput(const QStringList& Args) {
  QProcess p;
  p.start("xdotool", Args);
  QElapsedTimer t;
  t.start();
  while (p.state() != QProcess::NotRunning && t.elapsed() < 60000) {
    p.waitForFinished(5);
    QApplication::processEvents();
  }
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Runs xdotool with Args to its end, as above.
inline void RunXdotool(const QStringList& Args) { XdotoolOutput(Args); }

// Spins until Done or the time is up (by default a bound only against a
// hang); whether Done came true.
inline bool SpinUntil(const std::function<bool()>& Done, int Ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!Done() && t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return Done();
}

}  // namespace zefa::testing
