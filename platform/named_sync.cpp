// The events, mutexes and waits of the named objects: the event hub (one
// segment per prefix: a table of event slots, the robust lock over it and the
// futex word its waiters sleep on), the events and their signals, the robust
// process-shared mutex, the waits for any of several events or for the
// mutex, and who holds a mutex or the hub's lock. The segments under them
// (holds, guarded mappings, names, creation) are in named_segments.cpp.
#include "platform/named_objects.h"
#include "platform/named_objects_internal.h"

#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zefa::platform {

using namespace named_objects;

namespace {

constexpr uint32_t kHubMagic = 0x5a464842;    // "ZFHB"
constexpr uint32_t kMutexMagic = 0x5a464d58;  // "ZFMX"
constexpr int kSlotCount = 1024;
constexpr size_t kSlotNameSize = 184;

struct HubSlot {
  char Name[kSlotNameSize];
  uint32_t Used;
  uint32_t Manual;
  uint32_t Signaled;
  // Bumped by every pulse; a waiter that saw an older value was present.
  uint32_t PulseGen;
  // The last pulse of an auto-reset event that a waiter took.
  uint32_t PulseTaken;
};

}  // namespace

struct EventHub {
  uint32_t Magic;
  pthread_mutex_t Lock;
  // The futex word: every signal bumps it and wakes every sleeper, who then
  // look at their own events again.
  alignas(4) uint32_t Seq;
  HubSlot Slots[kSlotCount];
};

namespace {

struct MutexSegment {
  uint32_t Magic;
  pthread_mutex_t Mutex;
};

void InitRobustMutex(pthread_mutex_t* m, bool Recursive) {
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
  if (Recursive) pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &a);
  pthread_mutexattr_destroy(&a);
}

// The hub of a prefix stays mapped, and held, for the rest of the process.
EventHub* HubFor(const std::string& Prefix) {
  {
    std::lock_guard<std::mutex> g(gLock);
    auto it = gHubs.find(Prefix);
    if (it != gHubs.end()) return it->second;
  }
  uint32_t size = 0;
  SegmentKey key;
  const int fd = CreateLinked(
      Prefix, "/" + Prefix + "hub", sizeof(EventHub),
      [](void* p) {
        auto* hub = static_cast<EventHub*>(p);
        InitRobustMutex(&hub->Lock, false);
        hub->Seq = 0;
        hub->Magic = kHubMagic;
      },
      size, key);
  if (fd < 0) return nullptr;
  void* p = mmap(nullptr, sizeof(EventHub), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    Unhold(key);
    close(fd);
    return nullptr;
  }
  GuardMapping(p, sizeof(EventHub), fd);
  close(fd);
  auto* hub = static_cast<EventHub*>(p);
  const auto drop = [&] {
    UnguardMapping(p);
    munmap(p, sizeof(EventHub));
    Unhold(key);
  };
  if (hub->Magic != kHubMagic) {
    drop();
    return nullptr;
  }
  std::lock_guard<std::mutex> g(gLock);
  auto it = gHubs.find(Prefix);
  if (it != gHubs.end()) {
    // Another thread of this process mapped it meanwhile.
    drop();
    return it->second;
  }
  gHubs[Prefix] = hub;
  return hub;
}

// The thread that owns a robust mutex: the kernel's robust-list protocol keeps
// its id in the low bits of the lock word. 0 when nobody does.
pid_t LockOwner(pthread_mutex_t* M) {
  const int word = __atomic_load_n(&M->__data.__lock, __ATOMIC_SEQ_CST);
  return static_cast<pid_t>(word & FUTEX_TID_MASK);
}

bool ThreadExists(pid_t Tid) { return Tid > 0 && (kill(Tid, 0) == 0 || errno != ESRCH); }

// The thread holding the hub lock that the last lock of this process could
// not get past, and the process it belongs to: once a
// live thread has held the hub past the full wait, later locks wait only
// kHeldHubLockMs for it, so that a stuck holder costs every client one long
// wait and not one per operation.
std::atomic<pid_t> gStuckHubHolder{0};
std::atomic<pid_t> gHubHolder{0};

// The process of a thread (its thread group); the thread's id when /proc
// does not say.
pid_t ProcessOfThread(pid_t Tid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(Tid) + "/status").c_str(), "r");
  if (!f) return Tid;
  char line[256];
  pid_t tgid = Tid;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "Tgid:", 5) == 0) {
      tgid = static_cast<pid_t>(std::atoi(line + 5));
      break;
    }
  std::fclose(f);
  return tgid;
}

// Locks the hub, waiting at most kHubLockMs (or MaxWaitMs, when shorter: a
// wait with a time-out of its own never waits longer for the lock than for
// its events): the lock is held only for a few instructions, so a longer
// wait means a stopped process or a damaged lock. The lock of a process
// that died holding it is taken over, and so is a lock word naming no
// living thread (another process wrote it); false when the lock cannot be
// had (the caller's operation fails, and EventHubHolder names the holder).
constexpr uint32_t kHubLockMs = 2000;
constexpr uint32_t kHeldHubLockMs = 100;
bool LockHub(EventHub* Hub, uint32_t MaxWaitMs = kHubLockMs) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!GuardIntact(Hub)) return false;
    const pid_t holder = LockOwner(&Hub->Lock);
    uint32_t waitMs = std::min(MaxWaitMs, kHubLockMs);
    if (holder != 0 && holder == gStuckHubHolder.load()) waitMs = std::min(waitMs, kHeldHubLockMs);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += waitMs / 1000;
    ts.tv_nsec += static_cast<long>(waitMs % 1000) * 1000000;
    if (ts.tv_nsec >= 1000000000) {
      ts.tv_sec += 1;
      ts.tv_nsec -= 1000000000;
    }
    const int rc = pthread_mutex_clocklock(&Hub->Lock, CLOCK_MONOTONIC, &ts);
    if (rc == 0 || rc == EOWNERDEAD) {
      if (rc == EOWNERDEAD) pthread_mutex_consistent(&Hub->Lock);
      gStuckHubHolder.store(0);
      gHubHolder.store(0);
      return true;
    }
    const pid_t owner = LockOwner(&Hub->Lock);
    if ((rc == ETIMEDOUT && !ThreadExists(owner)) || rc == ENOTRECOVERABLE || rc == EINVAL) {
      InitRobustMutex(&Hub->Lock, false);
      continue;
    }
    if (rc == ETIMEDOUT && owner > 0) {
      // Only a holder that outlasted a full wait counts as stuck.
      if (waitMs >= kHubLockMs) gStuckHubHolder.store(owner);
      gHubHolder.store(ProcessOfThread(owner));
    }
    return false;
  }
  return false;
}
void UnlockHub(EventHub* Hub) { pthread_mutex_unlock(&Hub->Lock); }

void WakeAll(EventHub* Hub) {
  __atomic_add_fetch(&Hub->Seq, 1, __ATOMIC_SEQ_CST);
  syscall(SYS_futex, &Hub->Seq, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

NamedHandle OpenEvent(const std::string& Name, bool Manual) {
  if (Name.empty()) return nullptr;
  const std::string prefix = CurrentPrefix();
  EventHub* hub = HubFor(prefix);
  if (!hub) return nullptr;
  const std::string key = Escape(Name);
  if (!LockHub(hub)) return nullptr;
  // Slots are taken in order, each process (of any build) taking the first
  // free one under the lock, and never given back: the used slots are the
  // table's first ones, and the first free slot ends the search. (A hub cut
  // short by another process reads as zeros from the cut on, which keeps
  // that so.) A new hub is thus not read through its whole length, each
  // page of which the kernel would first have to fill.
  int slot = -1, freeSlot = -1;
  for (int i = 0; i < kSlotCount; ++i) {
    HubSlot& s = hub->Slots[i];
    if (!s.Used) {
      freeSlot = i;
      break;
    }
    if (std::strncmp(s.Name, key.c_str(), kSlotNameSize) == 0) {
      slot = i;
      break;
    }
  }
  if (slot < 0 && freeSlot >= 0) {
    HubSlot& s = hub->Slots[freeSlot];
    std::memset(&s, 0, sizeof s);
    std::strncpy(s.Name, key.c_str(), kSlotNameSize - 1);
    s.Manual = Manual ? 1 : 0;
    s.Used = 1;
    slot = freeSlot;
  }
  UnlockHub(hub);
  if (slot < 0) return nullptr;
  auto* h = new NamedObject{ObjectKind::Event};
  h->Hub = hub;
  h->Slot = slot;
  return h;
}

// Microseconds: a deadline kept in whole milliseconds could end a wait up to
// a millisecond before its time-out had passed.
int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int WaitForMutex(NamedHandle M, uint32_t TimeoutMs) {
  auto* seg = static_cast<MutexSegment*>(M->Base);
  if (!GuardIntact(seg) || seg->Magic != kMutexMagic) return wrFailed;
  int rc;
  if (TimeoutMs == UINT32_MAX) {
    rc = pthread_mutex_lock(&seg->Mutex);
  } else {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += TimeoutMs / 1000;
    ts.tv_nsec += static_cast<long>(TimeoutMs % 1000) * 1000000;
    if (ts.tv_nsec >= 1000000000) {
      ts.tv_sec += 1;
      ts.tv_nsec -= 1000000000;
    }
    rc = pthread_mutex_clocklock(&seg->Mutex, CLOCK_MONOTONIC, &ts);
  }
  if (rc == 0) return 0;
  if (rc == EOWNERDEAD) {
    pthread_mutex_consistent(&seg->Mutex);
    return wrAbandoned;
  }
  if (rc == ETIMEDOUT) return wrTimeout;
  if (rc == ENOTRECOVERABLE) {
    // Left inconsistent by a taker that died before marking it usable.
    InitRobustMutex(&seg->Mutex, true);
    return wrTimeout;
  }
  return wrFailed;
}

}  // namespace

NamedHandle CreateNamedEvent(const std::string& Name) { return OpenEvent(Name, false); }
NamedHandle CreateNamedManualEvent(const std::string& Name) { return OpenEvent(Name, true); }

NamedHandle CreateNamedMutex(const std::string& Name) {
  if (Name.empty()) return nullptr;
  const std::string prefix = CurrentPrefix();
  uint32_t size = 0;
  SegmentKey key;
  const int fd = CreateLinked(
      prefix, ShmName(prefix, 'x', Name), sizeof(MutexSegment),
      [](void* p) {
        auto* seg = static_cast<MutexSegment*>(p);
        InitRobustMutex(&seg->Mutex, true);
        seg->Magic = kMutexMagic;
      },
      size, key);
  if (fd < 0) return nullptr;
  void* p = mmap(nullptr, sizeof(MutexSegment), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    Unhold(key);
    close(fd);
    return nullptr;
  }
  GuardMapping(p, sizeof(MutexSegment), fd);
  close(fd);
  if (static_cast<MutexSegment*>(p)->Magic != kMutexMagic) {
    UnguardMapping(p);
    munmap(p, sizeof(MutexSegment));
    Unhold(key);
    return nullptr;
  }
  auto* h = new NamedObject{ObjectKind::Mutex};
  h->Base = p;
  h->Size = sizeof(MutexSegment);
  h->Held = key;
  h->Holds = true;
  return h;
}

bool SetEvent(NamedHandle Event) {
  if (!Event || Event->Kind != ObjectKind::Event) return false;
  if (!LockHub(Event->Hub)) return false;
  Event->Hub->Slots[Event->Slot].Signaled = 1;
  UnlockHub(Event->Hub);
  WakeAll(Event->Hub);
  return true;
}

bool ResetEvent(NamedHandle Event) {
  if (!Event || Event->Kind != ObjectKind::Event) return false;
  if (!LockHub(Event->Hub)) return false;
  Event->Hub->Slots[Event->Slot].Signaled = 0;
  UnlockHub(Event->Hub);
  return true;
}

bool PulseEvent(NamedHandle Event) {
  if (!Event || Event->Kind != ObjectKind::Event) return false;
  if (!LockHub(Event->Hub)) return false;
  HubSlot& s = Event->Hub->Slots[Event->Slot];
  s.PulseGen++;
  s.Signaled = 0;
  UnlockHub(Event->Hub);
  WakeAll(Event->Hub);
  return true;
}

int WaitForAny(const std::vector<NamedHandle>& Objects, uint32_t TimeoutMs) {
  if (Objects.empty()) return wrFailed;
  for (NamedHandle h : Objects)
    if (!h) return wrFailed;
  if (Objects[0]->Kind == ObjectKind::Mutex) {
    // A mutex is waited for on its own; mixed with events the wait fails.
    if (Objects.size() != 1) return wrFailed;
    return WaitForMutex(Objects[0], TimeoutMs);
  }
  EventHub* hub = Objects[0]->Hub;
  for (NamedHandle h : Objects)
    if (h->Kind != ObjectKind::Event || h->Hub != hub) return wrFailed;
  const int64_t deadline = TimeoutMs == UINT32_MAX ? INT64_MAX : NowUs() + int64_t{TimeoutMs} * 1000;
  std::vector<uint32_t> seenPulse(Objects.size());
  if (!LockHub(hub, TimeoutMs == UINT32_MAX ? kHubLockMs : std::clamp<uint32_t>(TimeoutMs, 10, kHubLockMs)))
    return wrFailed;
  for (size_t i = 0; i < Objects.size(); ++i) seenPulse[i] = hub->Slots[Objects[i]->Slot].PulseGen;
  for (;;) {
    for (size_t i = 0; i < Objects.size(); ++i) {
      HubSlot& s = hub->Slots[Objects[i]->Slot];
      if (s.Signaled) {
        if (!s.Manual) s.Signaled = 0;
        UnlockHub(hub);
        return static_cast<int>(i);
      }
      if (s.PulseGen != seenPulse[i] && (s.Manual || s.PulseTaken != s.PulseGen)) {
        if (!s.Manual) s.PulseTaken = s.PulseGen;
        UnlockHub(hub);
        return static_cast<int>(i);
      }
    }
    const uint32_t seq = __atomic_load_n(&hub->Seq, __ATOMIC_SEQ_CST);
    UnlockHub(hub);
    const int64_t now = NowUs();
    if (now >= deadline) return wrTimeout;
    timespec ts{};
    const int64_t left = deadline == INT64_MAX ? 1000000 : deadline - now;
    ts.tv_sec = left / 1000000;
    ts.tv_nsec = (left % 1000000) * 1000;
    // A signal between the unlock and here changed the word: no sleep then.
    syscall(SYS_futex, &hub->Seq, FUTEX_WAIT, seq, &ts, nullptr, 0);
    const int64_t after = NowUs();
    if (!LockHub(hub, deadline == INT64_MAX ? kHubLockMs
                                            : static_cast<uint32_t>(std::clamp<int64_t>((deadline - after) / 1000, 10, kHubLockMs))))
      return wrFailed;
  }
}

bool ReleaseMutex(NamedHandle Mutex) {
  if (!Mutex || Mutex->Kind != ObjectKind::Mutex) return false;
  return pthread_mutex_unlock(&static_cast<MutexSegment*>(Mutex->Base)->Mutex) == 0;
}

pid_t MutexOwner(NamedHandle Mutex) {
  if (!Mutex || Mutex->Kind != ObjectKind::Mutex || !GuardIntact(Mutex->Base)) return 0;
  const pid_t tid = LockOwner(&static_cast<MutexSegment*>(Mutex->Base)->Mutex);
  if (tid <= 0) return 0;
  return ProcessOfThread(tid);
}

pid_t EventHubHolder() { return gHubHolder.load(); }

ProcessState StateOfProcess(pid_t Pid) {
  if (Pid <= 0) return ProcessState::Unknown;
  FILE* f = std::fopen(("/proc/" + std::to_string(Pid) + "/stat").c_str(), "r");
  if (!f) return kill(Pid, 0) == 0 || errno != ESRCH ? ProcessState::Running : ProcessState::Gone;
  char buf[512];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // "pid (name) S ...": the state follows the last ')'.
  const char* p = std::strrchr(buf, ')');
  if (!p || p[1] != ' ') return ProcessState::Running;
  switch (p[2]) {
    case 'Z': case 'X': case 'x': return ProcessState::Gone;
    case 'T': case 't': return ProcessState::Stopped;
    default: return ProcessState::Running;
  }
}

}  // namespace zefa::platform
