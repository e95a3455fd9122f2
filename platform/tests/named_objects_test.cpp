// Named objects between real processes: forked children wait, signal, hold
// the mutex and get killed, as clients and hosts do.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/named_objects.h"

namespace zp = zefa::platform;

namespace {

// Whether process Pid is asleep in a futex wait (the kernel's view: state S
// and the syscall it sleeps in). A process woken since is runnable, so seen
// asleep it has also dealt with every wake-up given before the look.
bool AsleepInFutex(pid_t Pid) {
  std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat"), call("/proc/" + std::to_string(Pid) + "/syscall");
  std::string text, state;
  long number = -1;
  if (!std::getline(stat, text) || !(call >> number)) return false;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S' && number == SYS_futex;
}

// Waits at most Ms for Pid to be asleep in a futex wait.
bool AwaitAsleep(pid_t Pid, int Ms = 5000) {
  for (int i = 0; i < Ms; ++i) {
    if (AsleepInFutex(Pid)) return true;
    usleep(1000);
  }
  return false;
}

class NamedObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    zp::SetNamedObjectPrefix("zt" + std::to_string(getpid()) + "_" + std::to_string(n++) + "_");
  }
  void TearDown() override {
    for (zp::NamedHandle h : handles_) zp::CloseNamedObject(h);
    for (pid_t p : children_) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    zp::RemoveNamedObjects();
    zp::SetNamedObjectPrefix("");
  }
  // Runs Body in a child process, which exits with its result (0 = success).
  pid_t Spawn(const std::function<int()>& Body) {
    const pid_t p = fork();
    if (p == 0) _exit(Body());
    children_.push_back(p);
    return p;
  }
  // The child's exit code, or -1 when it has not ended within Ms.
  int ExitCode(pid_t Child, int Ms = 5000) {
    for (int i = 0; i < Ms / 5; ++i) {
      int status = 0;
      if (waitpid(Child, &status, WNOHANG) == Child) {
        std::erase(children_, Child);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      usleep(5000);
    }
    return -1;
  }
  // Handles of this process, closed at the end of the test.
  zp::NamedHandle Ev(const std::string& Name, bool Manual = false) {
    handles_.push_back(Manual ? zp::CreateNamedManualEvent(Name) : zp::CreateNamedEvent(Name));
    return handles_.back();
  }
  zp::NamedHandle Mx(const std::string& Name) {
    handles_.push_back(zp::CreateNamedMutex(Name));
    return handles_.back();
  }
  // Waits in a child for Event after signalling its own ready event: exit 0
  // when woken within WaitMs, 1 on a time-out.
  pid_t Waiter(const std::string& Event, bool Manual, uint32_t WaitMs) {
    const std::string ready = "Ready" + std::to_string(waiters_++);
    zp::NamedHandle r = Ev(ready);
    const pid_t p = Spawn([=] {
      zp::NamedHandle e = Manual ? zp::CreateNamedManualEvent(Event) : zp::CreateNamedEvent(Event);
      zp::SetEvent(zp::CreateNamedEvent(ready));
      return zp::WaitForAny({e}, WaitMs) == 0 ? 0 : 1;
    });
    ready_.push_back(r);
    waiting_.push_back(p);
    return p;
  }
  // Every waiter started so far is in its wait.
  void AwaitReady() {
    for (zp::NamedHandle r : ready_) ASSERT_EQ(zp::WaitForAny({r}, 5000), 0);
    ready_.clear();
    for (pid_t p : waiting_) ASSERT_TRUE(AwaitAsleep(p)) << "waiter " << p << " is not in its wait";
    waiting_.clear();
  }
  std::vector<pid_t> children_, waiting_;
  std::vector<zp::NamedHandle> handles_, ready_;
  int waiters_ = 0;
};

TEST_F(NamedObjectsTest, AutoResetSignalsCoalesceAndWakeOneWaiter) {
  zp::NamedHandle e = Ev("Ev");
  ASSERT_TRUE(e);
  // Two signals with nobody waiting are one.
  zp::SetEvent(e);
  zp::SetEvent(e);
  EXPECT_EQ(zp::WaitForAny({e}, 0), 0);
  EXPECT_EQ(zp::WaitForAny({e}, 0), zp::wrTimeout);

  const pid_t a = Waiter("Ev", false, 3000), b = Waiter("Ev", false, 3000);
  AwaitReady();
  zp::SetEvent(e);
  // The signal wakes both to look; one takes it and ends, the other goes
  // back to its wait.
  pid_t first = 0;
  for (int i = 0; i < 5000 && !first; ++i) {
    int status = 0;
    for (pid_t p : {a, b}) {
      if (!first && waitpid(p, &status, WNOHANG) == p) {
        std::erase(children_, p);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        first = p;
      }
    }
    if (!first) usleep(1000);
  }
  ASSERT_NE(first, 0) << "no waiter took the signal";
  const pid_t other = first == a ? b : a;
  EXPECT_TRUE(AwaitAsleep(other)) << "the signal woke both waiters";
  EXPECT_EQ(zp::WaitForAny({e}, 0), zp::wrTimeout);
  zp::SetEvent(e);  // the other one
  for (pid_t p : std::vector<pid_t>(children_)) EXPECT_EQ(ExitCode(p), 0);
}

TEST_F(NamedObjectsTest, PulseWakesOnlyTheWaitersPresent) {
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual ? "manual" : "auto");
    const std::string name = manual ? "Man" : "Auto";
    zp::NamedHandle e = Ev(name, manual);
    const pid_t a = Waiter(name, manual, 3000), b = Waiter(name, manual, 3000);
    AwaitReady();
    zp::PulseEvent(e);
    if (manual) {
      EXPECT_EQ(ExitCode(a), 0);
      EXPECT_EQ(ExitCode(b), 0);
    } else {
      // One waiter takes an auto-reset pulse; the other times out.
      const int ra = ExitCode(a), rb = ExitCode(b);
      EXPECT_EQ(ra + rb, 1);
    }
    // Nobody came later: the pulse left the event not signalled.
    EXPECT_EQ(zp::WaitForAny({e}, 20), zp::wrTimeout);
  }
}

TEST_F(NamedObjectsTest, WaitForAnyAnswersTheFirstSignalledInArgumentOrder) {
  zp::NamedHandle a = Ev("A"), b = Ev("B"), m = Ev("M", true);
  zp::SetEvent(b);
  zp::SetEvent(a);
  zp::SetEvent(m);
  EXPECT_EQ(zp::WaitForAny({b, a}, 0), 0);
  EXPECT_EQ(zp::WaitForAny({b, a}, 0), 1);
  EXPECT_EQ(zp::WaitForAny({a, b, m}, 0), 2);
  EXPECT_EQ(zp::WaitForAny({m}, 0), 0);  // manual: stays set
  zp::ResetEvent(m);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(zp::WaitForAny({a, b, m}, 100), zp::wrTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
  // A signal from another process ends the wait at once.
  Spawn([] {
    usleep(50000);
    zp::SetEvent(zp::CreateNamedEvent("B"));
    return 0;
  });
  // B's index, not the time-out's answer: the signal ended the wait.
  EXPECT_EQ(zp::WaitForAny({a, b}, 5000), 1);
}

TEST_F(NamedObjectsTest, AKilledOwnerLeavesTheMutexUsable) {
  zp::NamedHandle m = Mx("Ctl");
  zp::NamedHandle ready = Ev("Ready");
  ASSERT_TRUE(m);
  const pid_t owner = Spawn([] {
    zp::NamedHandle cm = zp::CreateNamedMutex("Ctl");
    if (zp::WaitForAny({cm}, 1000) != 0) return 1;
    zp::SetEvent(zp::CreateNamedEvent("Ready"));
    pause();
    return 0;
  });
  ASSERT_EQ(zp::WaitForAny({ready}, 5000), 0);
  EXPECT_EQ(zp::WaitForAny({m}, 50), zp::wrTimeout);
  kill(owner, SIGKILL);
  EXPECT_EQ(ExitCode(owner), 128);
  EXPECT_EQ(zp::WaitForAny({m}, 5000), zp::wrAbandoned);
  EXPECT_TRUE(zp::ReleaseMutex(m));
  // Consistent again: the next owner gets it the ordinary way.
  EXPECT_EQ(Spawn([] { return zp::WaitForAny({zp::CreateNamedMutex("Ctl")}, 1000) == 0 ? 0 : 1; }) > 0, true);
  EXPECT_EQ(ExitCode(children_.back()), 0);
}

TEST_F(NamedObjectsTest, WaitersKilledMidWaitLeaveTheOthersWorking) {
  std::vector<pid_t> doomed;
  for (int i = 0; i < 3; ++i) doomed.push_back(Waiter("Ev", false, 60000));
  AwaitReady();
  for (pid_t p : doomed) kill(p, SIGKILL);
  for (pid_t p : doomed) EXPECT_EQ(ExitCode(p), 128);
  const pid_t survivor = Waiter("Ev", false, 3000);
  AwaitReady();
  zp::SetEvent(Ev("Ev"));
  EXPECT_EQ(ExitCode(survivor), 0);
}

TEST_F(NamedObjectsTest, OddNamesGiveValidDistinctObjects) {
  const std::vector<std::string> names = {"a/b", "a%2Fb", std::string("a\0b", 3), "a", std::string(300, 'x'),
                                          std::string(300, 'x') + "y", "ZEFABUFFER", "zefabuffer", "..", "-"};
  std::vector<uint8_t*> views;
  for (size_t i = 0; i < names.size(); ++i) {
    zp::NamedHandle h = zp::CreateNamedMapping(names[i], 4096);
    ASSERT_TRUE(h) << i;
    auto* v = static_cast<uint8_t*>(zp::MapView(h));
    zp::CloseNamedObject(h);  // the view stays
    ASSERT_TRUE(v);
    v[0] = static_cast<uint8_t>(i + 1);
    views.push_back(v);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    zp::NamedHandle h = nullptr;
    ASSERT_TRUE(zp::OpenNamedMapping(names[i], h)) << i;
    auto* v = static_cast<uint8_t*>(zp::MapView(h));
    EXPECT_EQ(v[0], i + 1) << i;
    EXPECT_EQ(zp::MappingSize(h), 4096u);
    zp::UnmapView(v);
    zp::CloseNamedObject(h);
    zp::NamedHandle e = zp::CreateNamedEvent(names[i]);
    EXPECT_TRUE(e);
    zp::CloseNamedObject(e);
  }
  for (uint8_t* v : views) zp::UnmapView(v);
  struct stat st {};
  ASSERT_EQ(stat(("/dev/shm" + zp::SystemObjectName("a/b")).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(zp::CreateNamedEvent(""), nullptr);
  EXPECT_EQ(zp::CreateNamedMutex(""), nullptr);
  EXPECT_EQ(zp::CreateNamedMapping("", 10), nullptr);
  zp::NamedHandle none = nullptr;
  EXPECT_FALSE(zp::OpenNamedMapping("missing", none));
  EXPECT_EQ(zp::CreateNamedMapping("missing", 0), nullptr);
}

TEST_F(NamedObjectsTest, ASegmentTooSmallOrOfAnotherUserIsRefused) {
  const std::string sys = zp::SystemObjectName("ZEFABUFFER");
  const int fd = shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 100), 0);
  close(fd);
  EXPECT_EQ(zp::CreateNamedMapping("ZEFABUFFER", 65536), nullptr);
  // Open-only maps what is there, and says how much that is.
  zp::NamedHandle h = zp::CreateNamedMapping("ZEFABUFFER", 0);
  ASSERT_TRUE(h);
  EXPECT_EQ(zp::MappingSize(h), 100u);
  zp::CloseNamedObject(h);

  // Planted by another user (only root can make one here).
  const int foreign = shm_open(zp::SystemObjectName("Foreign").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(foreign, 0);
  ASSERT_EQ(ftruncate(foreign, 65536), 0);
  const bool chowned = fchown(foreign, 65534, 65534) == 0;
  close(foreign);
  if (chowned) {
    EXPECT_EQ(zp::CreateNamedMapping("Foreign", 65536), nullptr);
    zp::NamedHandle none = nullptr;
    EXPECT_FALSE(zp::OpenNamedMapping("Foreign", none));
  }
}

// The hub's lock word as another process could write it: the lock is the
// first word of the robust mutex that follows the hub's magic number.
void WriteHubLockWord(int32_t Value) {
  std::string hub = "/";  // appended: GCC 12 at -O3 warns falsely of "/" + string
  hub += zp::NamedObjectPrefix();
  hub += "hub";
  const int fd = shm_open(hub.c_str(), O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(p, MAP_FAILED);
  std::memcpy(static_cast<char*>(p) + 8, &Value, 4);
  munmap(p, 4096);
}

TEST_F(NamedObjectsTest, AForeignHubLockWordNeverHangsAndADeadOneIsTakenOver) {
  zp::NamedHandle e = Ev("Ev");
  ASSERT_TRUE(e);
  // A word naming a living thread that never lets go (this process's own
  // child): every operation gives up after the lock's time-out.
  const pid_t sleeper = Spawn([] {
    pause();
    return 0;
  });
  WriteHubLockWord(sleeper);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(zp::SetEvent(e));
  EXPECT_EQ(zp::EventHubHolder(), sleeper);
  // The holder has outlasted the lock's full wait once: a wait with a time
  // of its own never waits longer for the lock than that time, so a client
  // waiting in 100 ms ticks is not held 2 s a tick (the bound only guards
  // against that).
  for (int tick = 0; tick < 30; ++tick) EXPECT_EQ(zp::WaitForAny({e}, 100), zp::wrFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  // Once that thread is gone the lock is taken over and everything works.
  kill(sleeper, SIGKILL);
  EXPECT_EQ(ExitCode(sleeper), 128);
  t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(zp::SetEvent(e));
  EXPECT_EQ(zp::EventHubHolder(), 0);
  EXPECT_EQ(zp::WaitForAny({e}, 1000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
}

TEST_F(NamedObjectsTest, ASegmentCutShortIsDamageNotASignal) {
  zp::NamedHandle m = zp::CreateNamedMapping("Block", 65536);
  handles_.push_back(m);
  auto* v = static_cast<volatile uint8_t*>(zp::MapView(m));
  ASSERT_TRUE(v);
  v[60000] = 7;
  EXPECT_TRUE(zp::ViewIntact(const_cast<uint8_t*>(v)));
  // Another process cuts it to nothing.
  ASSERT_EQ(Spawn([] {
              const int fd = shm_open(zp::SystemObjectName("Block").c_str(), O_RDWR, 0600);
              return fd >= 0 && ftruncate(fd, 0) == 0 ? 0 : 1;
            }) > 0, true);
  ASSERT_EQ(ExitCode(children_.back()), 0);
  EXPECT_FALSE(zp::ViewIntact(const_cast<uint8_t*>(v)));
  // Reading and writing the missing pages goes on (zeros), the damage stays known.
  EXPECT_EQ(v[60000], 0);
  v[100] = 1;
  EXPECT_FALSE(zp::ViewIntact(const_cast<uint8_t*>(v)));
  // Repaired: the segment is whole again and shared again.
  ASSERT_TRUE(zp::RepairView(const_cast<uint8_t*>(v)));
  EXPECT_TRUE(zp::ViewIntact(const_cast<uint8_t*>(v)));
  v[200] = 9;
  ASSERT_EQ(Spawn([] {
              zp::NamedHandle h = zp::CreateNamedMapping("Block", 0);
              auto* w = static_cast<uint8_t*>(zp::MapView(h));
              return w && zp::MappingSize(h) == 65536 && w[200] == 9 ? 0 : 1;
            }) > 0, true);
  EXPECT_EQ(ExitCode(children_.back()), 0);
  zp::UnmapView(const_cast<uint8_t*>(v));
}

TEST_F(NamedObjectsTest, TheMutexOwnerIsNamedWithItsState) {
  zp::NamedHandle m = Mx("Ctl");
  zp::NamedHandle ready = Ev("Ready");
  EXPECT_EQ(zp::MutexOwner(m), 0);
  const pid_t owner = Spawn([] {
    if (zp::WaitForAny({zp::CreateNamedMutex("Ctl")}, 1000) != 0) return 1;
    zp::SetEvent(zp::CreateNamedEvent("Ready"));
    pause();
    return 0;
  });
  ASSERT_EQ(zp::WaitForAny({ready}, 5000), 0);
  EXPECT_EQ(zp::MutexOwner(m), owner);
  EXPECT_EQ(zp::StateOfProcess(owner), zp::ProcessState::Running);
  kill(owner, SIGSTOP);
  for (int i = 0; i < 200 && zp::StateOfProcess(owner) != zp::ProcessState::Stopped; ++i) usleep(5000);
  EXPECT_EQ(zp::StateOfProcess(owner), zp::ProcessState::Stopped);
  kill(owner, SIGKILL);
  EXPECT_EQ(ExitCode(owner), 128);
  EXPECT_EQ(zp::StateOfProcess(owner), zp::ProcessState::Gone);
}

TEST_F(NamedObjectsTest, AProcessRemovesOnlyWhatItCreatedAndNobodyElseHolds) {
  zp::NamedHandle ready = Ev("Ready");
  // Made by another process, used here too: not this process's to remove.
  ASSERT_EQ(Spawn([] { return zp::CreateNamedMapping("Theirs", 4096) ? 0 : 1; }) > 0, true);
  ASSERT_EQ(ExitCode(children_.back()), 0);
  zp::NamedHandle theirs = zp::CreateNamedMapping("Theirs", 4096);
  handles_.push_back(theirs);
  // Made here: one another process holds mapped, one nobody else holds.
  handles_.push_back(zp::CreateNamedMapping("Shared", 4096));
  zp::CloseNamedObject(zp::CreateNamedMapping("Alone", 4096));
  const pid_t user = Spawn([] {
    zp::NamedHandle h = zp::CreateNamedMapping("Shared", 0);
    if (!zp::MapView(h)) return 1;
    zp::CloseNamedObject(h);  // mapped, no longer open
    zp::SetEvent(zp::CreateNamedEvent("Ready"));
    pause();
    return 0;
  });
  ASSERT_EQ(zp::WaitForAny({ready}, 5000), 0);
  zp::RemoveCreatedNamedObjects();
  auto exists = [](const std::string& Name) { return access(("/dev/shm" + zp::SystemObjectName(Name)).c_str(), F_OK) == 0; };
  EXPECT_TRUE(exists("Theirs"));
  EXPECT_TRUE(exists("Shared"));
  EXPECT_FALSE(exists("Alone"));
  kill(user, SIGKILL);
  EXPECT_EQ(ExitCode(user), 128);
}

// Another run of the same user beside this one keeps what it uses; a holder
// killed with SIGKILL holds nothing any more, a stopped one still does. No
// process is looked at: the holds are locks the kernel drops with their process.
TEST_F(NamedObjectsTest, CleanupKeepsWhatOtherRunsHoldAndTakesWhatTheDeadLeft) {
  auto exists = [](const std::string& Name, char Kind = 's') {
    std::string path = zp::SystemObjectName(Name);
    path[path.size() - Name.size() - 2] = Kind;
    return access(("/dev/shm" + path).c_str(), F_OK) == 0;
  };
  // Made here and let go before the holders start, so only they hold them.
  for (const char* n : {"Dead", "Frozen"}) zp::CloseNamedObject(zp::CreateNamedMapping(n, 4096));
  auto holder = [&](const std::string& Name, const std::string& Ready) {
    zp::NamedHandle r = Ev(Ready);
    const pid_t p = Spawn([=] {
      zp::NamedHandle h = zp::CreateNamedMapping(Name, 0);
      if (!h || !zp::MapView(h)) return 1;
      zp::SetEvent(zp::CreateNamedEvent(Ready));
      pause();
      return 0;
    });
    EXPECT_EQ(zp::WaitForAny({r}, 5000), 0);
    return p;
  };
  const pid_t dead = holder("Dead", "DeadReady");
  const pid_t frozen = holder("Frozen", "FrozenReady");
  kill(dead, SIGKILL);
  EXPECT_EQ(ExitCode(dead), 128);
  kill(frozen, SIGSTOP);

  // The other run: opens the block and the mutex this run made, and works
  // on with them after this run's cleanup.
  zp::NamedHandle buf = zp::CreateNamedMapping("Buf", 4096);
  handles_.push_back(buf);
  auto* mine = static_cast<volatile uint8_t*>(zp::MapView(buf));
  ASSERT_TRUE(mine);
  Mx("Ctl");
  zp::NamedHandle go = Ev("Go");
  zp::NamedHandle ready = Ev("Ready");
  const pid_t other = Spawn([] {
    zp::NamedHandle b = zp::CreateNamedMapping("Buf", 0);
    auto* view = static_cast<uint8_t*>(zp::MapView(b));
    zp::NamedHandle ctl = zp::CreateNamedMutex("Ctl");
    zp::NamedHandle g = zp::CreateNamedEvent("Go");
    if (!view || !ctl || !g) return 1;
    zp::SetEvent(zp::CreateNamedEvent("Ready"));
    if (zp::WaitForAny({g}, 10000) != 0) return 2;
    if (zp::WaitForAny({ctl}, 1000) != 0) return 3;
    view[0] = 42;
    zp::ReleaseMutex(ctl);
    return 0;
  });
  ASSERT_EQ(zp::WaitForAny({ready}, 5000), 0);

  zp::RemoveCreatedNamedObjects();
  EXPECT_FALSE(exists("Dead"));
  EXPECT_TRUE(exists("Frozen"));
  EXPECT_TRUE(exists("Buf"));
  EXPECT_TRUE(exists("Ctl", 'x'));
  // A new open still finds the same segment, and the other run goes on.
  zp::NamedHandle again = zp::CreateNamedMapping("Buf", 0);
  handles_.push_back(again);
  ASSERT_TRUE(zp::SetEvent(go));
  EXPECT_EQ(ExitCode(other), 0);
  EXPECT_EQ(mine[0], 42);
  auto* seen = static_cast<uint8_t*>(zp::MapView(again));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen[0], 42);
  zp::UnmapView(seen);
  zp::UnmapView(const_cast<uint8_t*>(mine));
  kill(frozen, SIGKILL);
  EXPECT_EQ(ExitCode(frozen), 128);
}

TEST_F(NamedObjectsTest, AFullEventTableGivesNull) {
  std::vector<zp::NamedHandle> handles;
  zp::NamedHandle h;
  // "E" + number appended (GCC 12 at -O3 warns falsely of an impossible copy
  // in the inlined insert of "E" + string).
  auto name = [&] {
    std::string n = "E";
    n += std::to_string(handles.size());
    return n;
  };
  while ((h = zp::CreateNamedEvent(name())) && handles.size() < 5000)
    handles.push_back(h);
  EXPECT_GT(handles.size(), 100u);
  EXPECT_LT(handles.size(), 5000u);
  // Names already in the table are still found, the first and the last
  // taken alike, and in another process too.
  zp::NamedHandle again = zp::CreateNamedEvent("E0");
  EXPECT_TRUE(again);
  zp::SetEvent(again);
  EXPECT_EQ(zp::WaitForAny({handles[0]}, 0), 0);
  zp::CloseNamedObject(again);
  const std::string last = "E" + std::to_string(handles.size() - 1);
  const pid_t child = Spawn([&] {
    zp::NamedHandle e = zp::CreateNamedEvent(last);
    return e && zp::SetEvent(e) ? 0 : 1;
  });
  EXPECT_EQ(ExitCode(child), 0);
  EXPECT_EQ(zp::WaitForAny({handles.back()}, 0), 0);
  for (zp::NamedHandle x : handles) zp::CloseNamedObject(x);
}

}  // namespace
