// The shared-memory segments under the named objects: the hold every
// process keeps on each segment it uses (a lock the kernel drops however the
// process ends), the guarded mappings that survive a segment another process
// cut short (the SIGBUS guard), the prefix and the escaping of names, opening
// segments and creating them under a temporary name linked into place, the
// mappings and their views, and the removal of the segments a process made,
// at its exit. The event hub, the events, the mutexes and the waits are in
// named_sync.cpp.
#include "platform/named_objects.h"
#include "platform/named_objects_internal.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zefa::platform {

using namespace named_objects;

namespace {

// Escaped names longer than this are cut and get a hash of the whole, so that
// prefix, kind and name stay within the file-name limit of 255 bytes.
constexpr size_t kMaxEscaped = 160;

}  // namespace

namespace named_objects {

std::mutex gLock;  // guards the prefix and the hub cache of this process
std::map<std::string, EventHub*> gHubs;

}  // namespace named_objects

namespace {

std::string gPrefix;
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

// Whether the name still leads to the segment of Key.
bool NameLeadsTo(const std::string& Name, const SegmentKey& Key) {
  struct stat st {};
  return stat(("/dev/shm" + Name).c_str(), &st) == 0 && SegmentKey{st.st_dev, st.st_ino} == Key;
}

}  // namespace

namespace named_objects {

void Unhold(const SegmentKey& Key) {
  std::lock_guard<std::mutex> g(gHoldLock);
  auto it = Holders().find(Key);
  if (it == Holders().end() || --it->second.Refs > 0) return;
  // Other descriptors of this description (the mapping's) would keep it alive.
  SetLock(it->second.Fd, F_UNLCK);
  close(it->second.Fd);
  Holders().erase(it);
}

}  // namespace named_objects

namespace {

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

Guard* FindGuard(const void* Base) {
  const uintptr_t b = reinterpret_cast<uintptr_t>(Base);
  if (!b) return nullptr;
  const int used = gGuardsUsed.load();
  for (int i = 0; i < used; ++i)
    if (gGuards[i].Base.load() == b) return &gGuards[i];
  return nullptr;
}

}  // namespace

namespace named_objects {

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

}  // namespace named_objects

namespace {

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

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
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

}  // namespace

namespace named_objects {

std::string CurrentPrefix() {
  std::lock_guard<std::mutex> g(gLock);
  return gPrefix.empty() ? DefaultPrefix() : gPrefix;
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

// Makes a segment of Size bytes under a temporary name, lets Setup fill it and
// then links it into place, so nobody sees it half made. When another process
// linked one first, that one is opened instead. -1 when neither works.
// The segment is held (Key) when this returns a descriptor.
int CreateLinked(const std::string& Prefix, const std::string& Name, uint32_t Size, void (*Setup)(void*),
                 uint32_t& GotSize, SegmentKey& Key) {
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

}  // namespace named_objects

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
