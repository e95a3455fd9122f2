#include "platform/named_objects.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

namespace zefa::platform {

enum class ObjectKind { Event, Mutex, Mapping };

// A segment as the kernel knows it (device and inode): what a hold is on.
struct SegmentKey {
  dev_t Dev = 0;
  ino_t Ino = 0;
  bool operator<(const SegmentKey& o) const { return Dev != o.Dev ? Dev < o.Dev : Ino < o.Ino; }
  bool operator==(const SegmentKey& o) const { return Dev == o.Dev && Ino == o.Ino; }
};

struct NamedObject {
  ObjectKind Kind;
  int Fd = -1;
  uint32_t Size = 0;
  void* Base = nullptr;  // the mutex segment, mapped for the handle's life
  struct EventHub* Hub = nullptr;
  int Slot = -1;
  // The segment a mapping or mutex handle holds (see Hold); empty for events.
  SegmentKey Held{};
  bool Holds = false;
};

namespace {

constexpr uint32_t kHubMagic = 0x5a464842;    // "ZFHB"
constexpr uint32_t kMutexMagic = 0x5a464d58;  // "ZFMX"
constexpr int kSlotCount = 1024;
constexpr size_t kSlotNameSize = 184;
// Escaped names longer than this are cut and get a hash of the whole, so that
// prefix, kind and name stay within the file-name limit of 255 bytes.
constexpr size_t kMaxEscaped = 160;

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

std::mutex gLock;  // guards the prefix and the hub cache of this process
std::string gPrefix;
std::map<std::string, EventHub*> gHubs;
// Mapped views, their sizes and the segment each holds, so that UnmapView
// needs only the address.
struct ViewEntry {
  uint32_t Size;
  SegmentKey Held{};
  bool Holds;
};
std::map<void*, ViewEntry>& ViewSizes() {
  static std::map<void*, ViewEntry> sizes;
  return sizes;
}


// ---- Holds ------------------------------------------------------------------------
// Every process that uses a segment keeps a shared lock on it (an open file
// description lock, through a descriptor of its own, one per segment and
// process) from the moment it opens the segment until its last handle and
// view of it are gone. The kernel drops the lock when the process ends,
// however it ends. So a segment that takes an exclusive lock is held by
// nobody else, and a process at its exit learns that without looking at any
// other process. A remover keeps the exclusive lock until the name is gone;
// an opener that meets it, or that finds the name taken away between its
// open and its lock, opens again.

struct Holder {
  int Fd;
  int Refs;
};
std::mutex gHoldLock;
std::map<SegmentKey, Holder>& Holders() {
  static std::map<SegmentKey, Holder> holders;
  return holders;
}

bool SetLock(int Fd, short Type) {
  struct flock l {};
  l.l_type = Type;
  l.l_whence = SEEK_SET;
  return fcntl(Fd, F_OFD_SETLK, &l) == 0;
}

bool KeyOf(int Fd, SegmentKey& Key) {
  struct stat st {};
  if (fstat(Fd, &st) != 0) return false;
  Key = {st.st_dev, st.st_ino};
  return true;
}

// A forked child shares its parent's lock descriptions, which the parent may
// let go at any time: it takes locks of its own on everything it inherited.
void ChildRelocks() {
  for (auto& [key, h] : Holders()) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", h.Fd);
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    close(h.Fd);
    h.Fd = fd;
    if (fd >= 0) SetLock(fd, F_RDLCK);
  }
}

// Takes this process's hold on the segment open at Fd. False when another
// process is removing it (it holds the exclusive lock).
bool Hold(int Fd, SegmentKey& Key) {
  static std::once_flag atFork;
  std::call_once(atFork, [] {
    pthread_atfork([] { gHoldLock.lock(); }, [] { gHoldLock.unlock(); },
                   [] {
                     ChildRelocks();
                     gHoldLock.unlock();
                   });
  });
  if (!KeyOf(Fd, Key)) return false;
  std::lock_guard<std::mutex> g(gHoldLock);
  auto it = Holders().find(Key);
  if (it != Holders().end()) {
    ++it->second.Refs;
    return true;
  }
  const int fd = fcntl(Fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  if (!SetLock(fd, F_RDLCK)) {
    close(fd);
    return false;
  }
  Holders()[Key] = Holder{fd, 1};
  return true;
}

void Unhold(const SegmentKey& Key) {
  std::lock_guard<std::mutex> g(gHoldLock);
  auto it = Holders().find(Key);
  if (it == Holders().end() || --it->second.Refs > 0) return;
  // Other descriptors of this description (the mapping's) would keep it alive.
  SetLock(it->second.Fd, F_UNLCK);
  close(it->second.Fd);
  Holders().erase(it);
}

// Whether the name still leads to the segment of Key.
bool NameLeadsTo(const std::string& Name, const SegmentKey& Key) {
  struct stat st {};
  return stat(("/dev/shm" + Name).c_str(), &st) == 0 && SegmentKey{st.st_dev, st.st_ino} == Key;
}


// ---- Guarded mappings ------------------------------------------------------------
// Another process of the user can cut a segment short at any moment; touching
// a page past the new end raises SIGBUS. Every mapping of this layer is
// entered here: a fault inside one puts a private zero page in place of the
// missing one and marks the mapping cut, so the access reads zeros and the
// owner sees the damage at its next check instead of dying. Faults elsewhere
// go to the handler that was there before.

struct Guard {
  std::atomic<uintptr_t> Base{0};
  std::atomic<size_t> Size{0};
  std::atomic<int> Fd{-1};
  std::atomic<int> Cut{0};
};
constexpr int kGuardCount = 256;
Guard gGuards[kGuardCount];
// Slots at or past this one were never taken: lookups stop there (a data
// connection checks its mapping on every request).
std::atomic<int> gGuardsUsed{0};
struct sigaction gOldBus {};
std::once_flag gBusOnce;
std::atomic<uintptr_t> gPageSize{4096};

void OnBus(int Sig, siginfo_t* Info, void* Context) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(Info->si_addr);
  const int used = gGuardsUsed.load(std::memory_order_acquire);
  for (int i = 0; i < used; ++i) {
    Guard& g = gGuards[i];
    const uintptr_t base = g.Base.load(std::memory_order_acquire);
    if (!base || a < base || a >= base + g.Size.load(std::memory_order_acquire)) continue;
    const uintptr_t pageSize = gPageSize.load(std::memory_order_relaxed);
    const uintptr_t page = a & ~(pageSize - 1);
    syscall(SYS_mmap, page, static_cast<size_t>(pageSize), PROT_READ | PROT_WRITE,
            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    g.Cut.store(1, std::memory_order_release);
    return;
  }
  if ((gOldBus.sa_flags & SA_SIGINFO) && gOldBus.sa_sigaction) {
    gOldBus.sa_sigaction(Sig, Info, Context);
  } else if (gOldBus.sa_handler != SIG_DFL && gOldBus.sa_handler != SIG_IGN && gOldBus.sa_handler) {
    gOldBus.sa_handler(Sig);
  } else {
    // Not ours: the fault comes again on return and ends the process.
    signal(SIGBUS, SIG_DFL);
  }
}

// Enters a mapping; Fd (duplicated here) lets its size be checked later.
void GuardMapping(void* Base, size_t Size, int Fd) {
  std::call_once(gBusOnce, [] {
    gPageSize.store(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)));
    struct sigaction sa {};
    sa.sa_sigaction = OnBus;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &gOldBus);
  });
  const int fd = Fd >= 0 ? fcntl(Fd, F_DUPFD_CLOEXEC, 0) : -1;
  for (int i = 0; i < kGuardCount; ++i) {
    Guard& g = gGuards[i];
    uintptr_t expected = 0;
    if (g.Base.load() != 0) continue;
    g.Size.store(Size);
    g.Fd.store(fd);
    g.Cut.store(0);
    if (g.Base.compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(Base))) {
      int used = gGuardsUsed.load();
      while (used <= i && !gGuardsUsed.compare_exchange_weak(used, i + 1)) {
      }
      return;
    }
  }
  if (fd >= 0) close(fd);  // table full: the mapping is used unguarded
}

Guard* FindGuard(const void* Base) {
  const uintptr_t b = reinterpret_cast<uintptr_t>(Base);
  if (!b) return nullptr;
  const int used = gGuardsUsed.load();
  for (int i = 0; i < used; ++i)
    if (gGuards[i].Base.load() == b) return &gGuards[i];
  return nullptr;
}

void UnguardMapping(void* Base) {
  if (Guard* g = FindGuard(Base)) {
    const int fd = g->Fd.exchange(-1);
    g->Base.store(0);
    if (fd >= 0) close(fd);
  }
}

// Whether the guarded mapping at Base is whole: never cut, and its segment
// still as long as the mapping.
bool GuardIntact(const void* Base) {
  Guard* g = FindGuard(Base);
  if (!g) return true;
  if (g->Cut.load()) return false;
  struct stat st {};
  const int fd = g->Fd.load();
  return fd < 0 || (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= g->Size.load());
}

// The segments this process linked into place, by name.
struct Created {
  std::string Name;
  SegmentKey Key;
};
std::vector<Created>& CreatedNames() {
  static std::vector<Created> names;
  return names;
}

std::string DefaultPrefix() { return "zefa-" + std::to_string(static_cast<unsigned>(geteuid())) + "-"; }

std::string CurrentPrefix() {
  std::lock_guard<std::mutex> g(gLock);
  return gPrefix.empty() ? DefaultPrefix() : gPrefix;
}

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string Escape(const std::string& Name) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : Name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
        c == '-') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  if (r.size() > kMaxEscaped) {
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(Fnv1a(r)));
    r = r.substr(0, kMaxEscaped - 17) + tail;
  }
  return r;
}

// "/" + prefix + kind + "_" + escaped name: the kind keeps a mutex and a
// mapping of the same name apart.
std::string ShmName(const std::string& Prefix, char Kind, const std::string& Name) {
  return "/" + Prefix + Kind + "_" + Escape(Name);
}

std::string TempName(const std::string& Prefix) {
  static std::atomic<unsigned> counter{0};
  return "/" + Prefix + "tmp_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// Opens an existing segment when it is ours and at least MinSize bytes, and
// holds it (Key). -1 when there is none (or it went while it was opened),
// -2 when it is there but not fit to use.
int OpenExisting(const std::string& Name, uint32_t MinSize, uint32_t& Size, SegmentKey& Key) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = shm_open(Name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) < MinSize || static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
      close(fd);
      errno = EACCES;
      return -2;
    }
    // Being removed, or removed between the open and the hold: its name is
    // gone or going, so the next open finds no segment or a new one.
    if (!Hold(fd, Key)) {
      close(fd);
      continue;
    }
    if (!NameLeadsTo(Name, Key)) {
      Unhold(Key);
      close(fd);
      continue;
    }
    Size = static_cast<uint32_t>(st.st_size);
    return fd;
  }
  errno = ENOENT;
  return -1;
}

// Makes a segment of Size bytes under a temporary name, lets Setup fill it and
// then links it into place, so nobody sees it half made. When another process
// linked one first, that one is opened instead. -1 when neither works.
// The segment is held (Key) when this returns a descriptor.
template <class F>
int CreateLinked(const std::string& Prefix, const std::string& Name, uint32_t Size, F Setup, uint32_t& GotSize,
                 SegmentKey& Key) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = OpenExisting(Name, Size, GotSize, Key);
    if (fd >= 0) return fd;
    if (fd == -2) return -1;  // there, but not fit to use
    const std::string temp = TempName(Prefix);
    fd = shm_open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    fchmod(fd, 0600);
    if (ftruncate(fd, Size) != 0) {
      close(fd);
      shm_unlink(temp.c_str());
      return -1;
    }
    void* p = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      close(fd);
      shm_unlink(temp.c_str());
      return -1;
    }
    Setup(p);
    munmap(p, Size);
    // Held before its name is seen, so no remover ever finds it unheld.
    if (!Hold(fd, Key)) {
      close(fd);
      shm_unlink(temp.c_str());
      return -1;
    }
    const std::string from = "/dev/shm" + temp, to = "/dev/shm" + Name;
    const int linked = link(from.c_str(), to.c_str());
    const int linkError = errno;
    shm_unlink(temp.c_str());
    if (linked == 0) {
      GotSize = Size;
      {
        std::lock_guard<std::mutex> g(gLock);
        CreatedNames().push_back(Created{Name, Key});
      }
      return fd;
    }
    Unhold(Key);
    close(fd);
    if (linkError != EEXIST) return -1;
  }
  return -1;
}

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
  int slot = -1, freeSlot = -1;
  for (int i = 0; i < kSlotCount; ++i) {
    HubSlot& s = hub->Slots[i];
    if (!s.Used) {
      if (freeSlot < 0) freeSlot = i;
    } else if (std::strncmp(s.Name, key.c_str(), kSlotNameSize) == 0) {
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

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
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

bool OpenNamedMapping(const std::string& Name, NamedHandle& Mapping) {
  Mapping = nullptr;
  if (Name.empty()) return false;
  uint32_t size = 0;
  SegmentKey key;
  const int fd = OpenExisting(ShmName(CurrentPrefix(), 's', Name), 0, size, key);
  if (fd < 0) return false;
  Mapping = new NamedObject{ObjectKind::Mapping};
  Mapping->Fd = fd;
  Mapping->Size = size;
  Mapping->Held = key;
  Mapping->Holds = true;
  return true;
}

NamedHandle CreateNamedMapping(const std::string& Name, uint32_t Size) {
  NamedHandle h = nullptr;
  if (Name.empty()) return nullptr;
  const std::string prefix = CurrentPrefix();
  const std::string name = ShmName(prefix, 's', Name);
  uint32_t size = 0;
  int fd;
  if (Size == 0) {
    if (!OpenNamedMapping(Name, h)) return nullptr;
    return h;
  }
  SegmentKey key;
  fd = CreateLinked(prefix, name, Size, [](void*) {}, size, key);
  if (fd < 0) return nullptr;
  h = new NamedObject{ObjectKind::Mapping};
  h->Fd = fd;
  h->Size = size;
  h->Held = key;
  h->Holds = true;
  return h;
}

void* MapView(NamedHandle Mapping) {
  if (!Mapping || Mapping->Kind != ObjectKind::Mapping || Mapping->Size == 0) return nullptr;
  // A segment cut short since it was opened is not mapped at its old size.
  struct stat st {};
  if (fstat(Mapping->Fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < Mapping->Size) return nullptr;
  void* p = mmap(nullptr, Mapping->Size, PROT_READ | PROT_WRITE, MAP_SHARED, Mapping->Fd, 0);
  if (p == MAP_FAILED) return nullptr;
  GuardMapping(p, Mapping->Size, Mapping->Fd);
  // A view holds its segment on its own: it may outlive the handle.
  SegmentKey key;
  const bool holds = Hold(Mapping->Fd, key);
  std::lock_guard<std::mutex> g(gLock);
  ViewSizes()[p] = ViewEntry{Mapping->Size, key, holds};
  return p;
}

void RemoveNamedMapping(const std::string& Name) {
  if (!Name.empty()) shm_unlink(ShmName(CurrentPrefix(), 's', Name).c_str());
}

uint32_t MappingSize(NamedHandle Mapping) {
  return Mapping && Mapping->Kind == ObjectKind::Mapping ? Mapping->Size : 0;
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
  const int64_t deadline = TimeoutMs == UINT32_MAX ? INT64_MAX : NowMs() + TimeoutMs;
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
    const int64_t now = NowMs();
    if (now >= deadline) return wrTimeout;
    timespec ts{};
    const int64_t left = deadline == INT64_MAX ? 1000 : deadline - now;
    ts.tv_sec = left / 1000;
    ts.tv_nsec = (left % 1000) * 1000000;
    // A signal between the unlock and here changed the word: no sleep then.
    syscall(SYS_futex, &hub->Seq, FUTEX_WAIT, seq, &ts, nullptr, 0);
    const int64_t after = NowMs();
    if (!LockHub(hub, deadline == INT64_MAX ? kHubLockMs
                                            : static_cast<uint32_t>(std::clamp<int64_t>(deadline - after, 10, kHubLockMs))))
      return wrFailed;
  }
}

bool ReleaseMutex(NamedHandle Mutex) {
  if (!Mutex || Mutex->Kind != ObjectKind::Mutex) return false;
  return pthread_mutex_unlock(&static_cast<MutexSegment*>(Mutex->Base)->Mutex) == 0;
}

void UnmapView(void* View) {
  if (!View) return;
  ViewEntry view{};
  {
    std::lock_guard<std::mutex> g(gLock);
    auto it = ViewSizes().find(View);
    if (it == ViewSizes().end()) return;
    view = it->second;
    ViewSizes().erase(it);
  }
  UnguardMapping(View);
  munmap(View, view.Size);
  if (view.Holds) Unhold(view.Held);
}

void CloseNamedObject(NamedHandle Object) {
  if (!Object) return;
  if (Object->Fd >= 0) close(Object->Fd);
  if (Object->Kind == ObjectKind::Mutex && Object->Base) {
    UnguardMapping(Object->Base);
    munmap(Object->Base, Object->Size);
  }
  if (Object->Holds) Unhold(Object->Held);
  delete Object;
}

void SetNamedObjectPrefix(const std::string& Prefix) {
  std::lock_guard<std::mutex> g(gLock);
  gPrefix = Prefix;
}

std::string NamedObjectPrefix() { return CurrentPrefix(); }

std::string SystemObjectName(const std::string& Name) { return ShmName(CurrentPrefix(), 's', Name); }

void RemoveNamedObjects() {
  const std::string prefix = CurrentPrefix();
  {
    // Handles already open keep the old hub mapped; new ones get a new hub.
    std::lock_guard<std::mutex> g(gLock);
    gHubs.erase(prefix);
  }
  DIR* d = opendir("/dev/shm");
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.emplace_back(e->d_name);
  closedir(d);
  for (const std::string& n : names) shm_unlink(("/" + n).c_str());
}

bool ResizeNamedMapping(const std::string& Name, uint32_t Size) {
  const int fd = shm_open(SystemObjectName(Name).c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool resized = ftruncate(fd, static_cast<off_t>(Size)) == 0;
  close(fd);
  return resized;
}

bool ViewIntact(const void* View) { return GuardIntact(View); }

bool RepairView(void* View) {
  Guard* g = FindGuard(View);
  if (!g) return false;
  const int fd = g->Fd.load();
  const size_t size = g->Size.load();
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if (static_cast<uint64_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
  // The shared pages again, over any private page a fault put in.
  if (mmap(View, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) return false;
  g->Cut.store(0);
  return true;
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

void RemoveCreatedNamedObjects() {
  std::vector<Created> created;
  {
    std::lock_guard<std::mutex> g(gLock);
    created.swap(CreatedNames());
  }
  for (const Created& c : created) {
    // This process's own hold is raised to the exclusive lock in place (its
    // handles stay usable); otherwise the segment is opened for the test.
    std::unique_lock<std::mutex> g(gHoldLock);
    auto it = Holders().find(c.Key);
    const bool own = it != Holders().end();
    int fd = own ? it->second.Fd : -1;
    if (!own) {
      g.unlock();
      fd = shm_open(c.Name.c_str(), O_RDWR | O_CLOEXEC, 0600);
      if (fd < 0) continue;
      SegmentKey key;
      if (!KeyOf(fd, key) || !(key == c.Key)) {
        // Gone, and made anew by somebody else: not ours.
        close(fd);
        continue;
      }
    }
    // Fails while any other process holds it.
    if (SetLock(fd, F_WRLCK)) {
      if (NameLeadsTo(c.Name, c.Key)) shm_unlink(c.Name.c_str());
      if (own) SetLock(fd, F_RDLCK);
    }
    if (!own) close(fd);
  }
}

}  // namespace zefa::platform
