// The single-instance guard: the lock across processes (the program itself,
// flock(1), a killed holder) and the raise socket's strictness.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtTest/QTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "designer/program/instance_guard.h"

namespace zefa::designer {
namespace {

// Owns a new directory for one test and deletes the whole tree at the end, with any lock file,
// socket or settings left in it. Tests declare it before their guards, so the guards are destroyed
// first and the folder outlives them.
struct TTempFolder {
  std::string Path;
  TTempFolder() {
    // mkdtemp writes the chosen name over the X's, so it needs a writable array and not a string
    // literal.
    char t[] = "/tmp/zf-guard-XXXXXX";
    Path = mkdtemp(t);
  }
  ~TTempFolder() { std::filesystem::remove_all(Path); }
};

// Starts from the system environment and overrides only what a test must control: the runtime
// folder the child shares with the test's guards, a settings folder that can be checked for files,
// and a Qt platform that needs no display.
QProcessEnvironment ProgramEnvironment(const std::string& RuntimeDir, const std::string& ConfigDir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(RuntimeDir));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(ConfigDir));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // A leak report at the child's exit would change the exit code, which the tests compare with 0.
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  return env;
}

// Runs the program to its end; the milliseconds it took, -1 when it did not
// end within Limit.
int RunToEnd(QProcess& P, int LimitMs, int* ExitCode) {
  QElapsedTimer t;
  t.start();
  P.start(ZEFA_PROGRAM, {});
  // The child is killed and waited for before returning, so none outlives the call. On this path
  // ExitCode keeps the caller's value; a crash within the limit stores -1 instead.
  if (!P.waitForFinished(LimitMs)) {
    P.kill();
    P.waitForFinished();
    return -1;
  }
  *ExitCode = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
  return static_cast<int>(t.elapsed());
}

// Polls Done and runs this thread's events between the checks, since a callback given to Listen
// needs the event loop. Done is checked before the clock, so a condition that already holds
// succeeds at once. With a Done that stays false it is a pause that still handles events.
bool WaitFor(const std::function<bool()>& Done, int LimitMs) {
  QElapsedTimer t;
  t.start();
  while (!Done()) {
    if (t.elapsed() > LimitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
  return true;
}

// A bare client that bypasses SendRaise, so that malformed messages can be sent too. Returns the
// number of bytes sent, or -1 when connecting or sending fails.
int SendBytes(const std::string& SocketPath, const std::string& Bytes) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; the zeroed struct supplies the terminating
  // null.
  std::strncpy(a.sun_path, SocketPath.c_str(), sizeof a.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  // MSG_NOSIGNAL turns a peer that already hung up into an error return; without it SIGPIPE would
  // end the whole test program.
  ssize_t n = Bytes.empty() ? 0 : send(fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
  close(fd);
  return static_cast<int>(n);
}

}  // namespace

// The first holder is a guard inside this test and the second is the real program, so both the
// lock and the message cross a process boundary.
TEST(InstanceGuard, SecondStartOfTheProgramRaisesTheFirstAndEndsAtOnce) {
  TTempFolder runtime, config;
  TInstanceGuard first(runtime.Path);
  ASSERT_EQ(first.Acquire(), TInstanceGuard::TResult::First);
  int raised = 0;
  ASSERT_TRUE(first.Listen([&] { ++raised; }));

  QProcess second;
  second.setProcessEnvironment(ProgramEnvironment(runtime.Path, config.Path));
  int code = -1;
  // The program must not wait on our event loop to deliver: the message
  // queues in the socket while this thread waits for the process.
  const int took = RunToEnd(second, 10000, &code);
  ASSERT_GE(took, 0) << "the second start did not end";
  EXPECT_EQ(code, 0);
  // Its own start-up (seconds under the sanitizers on a loaded machine) plus
  // at most the 2 s wait: well below the 10 s of a start that waits on.
  EXPECT_LT(took, 2000 + 5000);
  // Only here does the event loop run again, so the waiting message is read now and the callback
  // counts it once.
  EXPECT_TRUE(WaitFor([&] { return raised == 1; }, 2000));
  // It made no settings: nothing of the designer ran.
  EXPECT_TRUE(std::filesystem::is_empty(config.Path));
}

TEST(InstanceGuard, LockHeldByAnotherProgramEndsTheStartWithinTheWait) {
  TTempFolder runtime, config;
  // Only supplies the lock path for flock; it does not acquire anything itself.
  TInstanceGuard probe(runtime.Path);
  QProcess holder;
  holder.start("flock", {QString::fromStdString(probe.LockPath()), "sleep", "30"});
  ASSERT_TRUE(holder.waitForStarted());
  // A started flock process need not have the lock yet, so this polls until a guard is refused.
  // Each try uses a fresh guard that lives for just that check.
  ASSERT_TRUE(WaitFor([&] { return TInstanceGuard(runtime.Path).Acquire() == TInstanceGuard::TResult::Running; }, 5000));
  QProcess second;
  second.setProcessEnvironment(ProgramEnvironment(runtime.Path, config.Path));
  int code = -1;
  const int took = RunToEnd(second, 10000, &code);
  holder.kill();
  holder.waitForFinished();
  ASSERT_GE(took, 0);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(std::filesystem::is_empty(config.Path));
}

TEST(InstanceGuard, KilledHolderLeavesTheLockFree) {
  TTempFolder runtime, config;
  QProcess first;
  first.setProcessEnvironment(ProgramEnvironment(runtime.Path, config.Path));
  first.start(ZEFA_PROGRAM, {});
  ASSERT_TRUE(first.waitForStarted());
  ASSERT_TRUE(WaitFor([&] { return TInstanceGuard(runtime.Path).Acquire() == TInstanceGuard::TResult::Running; }, 20000));
  ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
  // SIGKILL lets the program do no clean-up of its own. Once this wait returns the process is
  // gone, and the system has dropped its lock with it.
  first.waitForFinished();
  // Its socket file is left behind; the next holder replaces it.
  TInstanceGuard next(runtime.Path);
  ASSERT_EQ(next.Acquire(), TInstanceGuard::TResult::First);
  int raised = 0;
  ASSERT_TRUE(next.Listen([&] { ++raised; }));
  // This guard is in the same process as the holder and is still refused, so the lock is between
  // guards and not just between processes.
  TInstanceGuard later(runtime.Path);
  ASSERT_EQ(later.Acquire(), TInstanceGuard::TResult::Running);
  EXPECT_TRUE(later.SendRaise(2000));
  EXPECT_TRUE(WaitFor([&] { return raised == 1; }, 2000));
}

TEST(InstanceGuard, OnlyTheExactMessageRaises) {
  TTempFolder runtime;
  TInstanceGuard first(runtime.Path);
  ASSERT_EQ(first.Acquire(), TInstanceGuard::TResult::First);
  int raised = 0;
  ASSERT_TRUE(first.Listen([&] { ++raised; }));
  struct stat st {};
  ASSERT_EQ(stat(first.SocketPath().c_str(), &st), 0);
  // The mask 077 picks the group and other bits: a mode of 0600 gives 0, while 0660 would give 060
  // and fail.
  EXPECT_EQ(st.st_mode & 077, 0u) << "others may not reach the socket";
  // Near misses of the exact word: wrong case, one byte more, one byte less, and the word padded
  // to 25 bytes. The explicit length 6 keeps the trailing null byte in the string.
  const std::vector<std::string> bads = {"", "RAISE", "raisex", "rais", std::string("raise\0", 6),
                                        std::string(40, 'r'), std::string("raise") + std::string(20, ' ')};
  for (const std::string& bad : bads) {
    SendBytes(first.SocketPath(), bad);
    // Waits the full 250 ms with events running, so the holder has had time to read the message
    // before the count is checked.
    WaitFor([] { return false; }, 250);
    EXPECT_EQ(raised, 0) << "message of " << bad.size() << " bytes";
  }
  // Sent after all the refused ones, so it also shows that they did not stop the listener.
  ASSERT_EQ(SendBytes(first.SocketPath(), "raise"), 5);
  EXPECT_TRUE(WaitFor([&] { return raised == 1; }, 2000));
}

TEST(InstanceGuard, SilentClientDoesNotHoldUpTheHolder) {
  TTempFolder runtime;
  TInstanceGuard first(runtime.Path);
  ASSERT_EQ(first.Acquire(), TInstanceGuard::TResult::First);
  int raised = 0;
  ASSERT_TRUE(first.Listen([&] { ++raised; }));
  // This client connects, sends nothing and stays open to the end of the test, while a second
  // client must still be served.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, first.SocketPath().c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  QElapsedTimer t;
  t.start();
  // Lets the holder take in the silent connection before the real message arrives.
  WaitFor([] { return false; }, 100);
  ASSERT_EQ(SendBytes(first.SocketPath(), "raise"), 5);
  EXPECT_TRUE(WaitFor([&] { return raised == 1; }, 2000));
  // The timer started before the 100 ms pause, so about 1400 ms remain for the raise itself.
  EXPECT_LT(t.elapsed(), 1500);
  close(fd);
}

TEST(InstanceGuard, NoUsableFolderRunsUnguarded) {
  TTempFolder parent;
  for (const std::string& folder : std::vector<std::string>{std::string(), parent.Path + "/missing"}) {
    TInstanceGuard g(folder);
    EXPECT_EQ(g.Acquire(), TInstanceGuard::TResult::Unguarded) << folder;
    EXPECT_FALSE(g.Error().empty());
  }
  // Without XDG_RUNTIME_DIR the folder is a private one of our own.
  const std::string saved = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
  // With the variable gone, InstanceFolder has to build its folder under TMPDIR. Both variables
  // are put back before the checks, so a failing ASSERT leaves the environment as it was.
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", parent.Path.c_str(), 1);
  const std::string own = InstanceFolder();
  unsetenv("TMPDIR");
  if (!saved.empty()) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  ASSERT_EQ(own, parent.Path + "/zefa-" + std::to_string(getuid()));
  struct stat st {};
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder others could enter is not trusted.
  chmod(own.c_str(), 0755);
  setenv("TMPDIR", parent.Path.c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  // The folder already exists here with mode 0755; it is refused as it stands, not changed back to
  // 0700.
  EXPECT_EQ(InstanceFolder(), "");
  unsetenv("TMPDIR");
  if (!saved.empty()) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace zefa::designer
