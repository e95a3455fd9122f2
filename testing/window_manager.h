// A window manager for a test under a real X server (xvfb-run), started and
// stopped with the test.
#pragma once
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace zefa::testing {

class TTestWindowManager {
 public:
  // Starts openbox when the test talks to an X server and openbox is
  // installed, and waits until it manages new windows: it runs its start-up
  // command then. A window mapped before that, even after openbox published
  // its check window, can stay unmanaged and unmapped.
  explicit TTestWindowManager(int WaitMs = 10000) {
    if (QGuiApplication::platformName() != "xcb" || QStandardPaths::findExecutable("openbox").isEmpty()) return;
    const QString started = dir_.filePath("started");
    wm_.start("openbox", {"--sm-disable", "--startup", "touch " + started});
    if (!wm_.waitForStarted(5000)) return;
    running_ = QTest::qWaitFor([&] { return QFile::exists(started); }, WaitMs);
  }
  ~TTestWindowManager() {
    if (wm_.state() == QProcess::NotRunning) return;
    wm_.terminate();
    wm_.waitForFinished(5000);
  }
  TTestWindowManager(const TTestWindowManager&) = delete;
  TTestWindowManager& operator=(const TTestWindowManager&) = delete;

  // Whether it runs and manages the windows shown from now on.
  bool Running() const { return running_ && wm_.state() == QProcess::Running; }

 private:
  QTemporaryDir dir_;
  QProcess wm_;
  bool running_ = false;
};

}  // namespace zefa::testing
