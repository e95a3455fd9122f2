#include "drivers/common/request_timer.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace zefa {

namespace {

using Clock = std::chrono::steady_clock;

int EnvSeconds() {
  const char* v = std::getenv("ZF_DB_TIMEOUT");
  if (!v || !*v) return 0;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return *end == 0 && n > 0 && n <= 86400 ? static_cast<int>(n) : 0;
}

// The sockets of this process: descriptor and inode.
std::vector<std::pair<int, ino_t>> ProcessSockets() {
  std::vector<std::pair<int, ino_t>> out;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return out;
  const int own = dirfd(d);
  while (const dirent* e = readdir(d)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    if (*end || end == e->d_name || fd == own) continue;
    struct stat st {};
    if (fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode))
      out.emplace_back(static_cast<int>(fd), st.st_ino);
  }
  closedir(d);
  return out;
}

struct TArmed {
  TConnectionSockets Sockets;
  std::shared_ptr<std::atomic<bool>> Expired;
};

// One thread for the process watches every armed request; it starts with
// the first one and lives as long as the process.
struct TWatch {
  std::mutex Lock;
  std::condition_variable Wake;
  std::map<std::pair<int64_t, uint64_t>, TArmed> Armed;
  uint64_t NextId = 0;
  bool Started = false;
  // When the thread wakes next by itself: a request armed with a later
  // deadline needs no wake-up (one per request would cost more than the
  // request itself when rows are fetched one by one).
  int64_t SleepsUntil = 0;

  void Run() {
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
      const int64_t now = Clock::now().time_since_epoch().count();
      if (!Armed.empty() && now >= Armed.begin()->first.first) {
        const auto first = Armed.begin();
        first->second.Expired->store(true);
        first->second.Sockets.ShutDown();
        Armed.erase(first);
        continue;
      }
      // Idle, it looks again within a second.
      const int64_t idle = (Clock::now() + std::chrono::seconds(1)).time_since_epoch().count();
      SleepsUntil = Armed.empty() ? idle : std::min(idle, Armed.begin()->first.first);
      Wake.wait_until(lock, Clock::time_point(Clock::duration(SleepsUntil)));
    }
  }
};

TWatch& Watch() {
  static TWatch* watch = new TWatch;  // never freed: its thread outlives every static
  return *watch;
}

// The thread runs this library's code: the library stays loaded for the
// rest of the process.
void KeepLibraryLoaded() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&KeepLibraryLoaded), &info) && info.dli_fname)
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

int LoginTimeoutSeconds() {
  const int env = EnvSeconds();
  return env ? env : 20;
}

int RequestTimeoutSeconds() {
  const int env = EnvSeconds();
  return env ? env : 60;
}

void TConnectionSockets::BeginConnect() {
  sockets_.clear();
  before_.clear();
  for (const auto& s : ProcessSockets()) before_.insert(s.second);
  connecting_ = true;
}

void TConnectionSockets::EndConnect() {
  sockets_.clear();
  for (const auto& s : ProcessSockets())
    if (!before_.count(s.second)) sockets_.push_back(s);
  before_.clear();
  connecting_ = false;
}

void TConnectionSockets::Assign(int Fd) {
  Clear();
  struct stat st {};
  if (Fd >= 0 && fstat(Fd, &st) == 0 && S_ISSOCK(st.st_mode)) sockets_.emplace_back(Fd, st.st_ino);
}

void TConnectionSockets::Clear() {
  sockets_.clear();
  before_.clear();
  connecting_ = false;
}

void TConnectionSockets::ShutDown() const {
  if (connecting_) {
    for (const auto& s : ProcessSockets())
      if (!before_.count(s.second)) shutdown(s.first, SHUT_RDWR);
    return;
  }
  for (const auto& s : sockets_) {
    struct stat st {};
    if (fstat(s.first, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == s.second) shutdown(s.first, SHUT_RDWR);
  }
}

TRequestTimer::TRequestTimer(const TConnectionSockets& Sockets, int Seconds)
    : expired_(std::make_shared<std::atomic<bool>>(false)) {
  if (Seconds <= 0 || Sockets.Empty()) return;
  TWatch& w = Watch();
  deadline_ = (Clock::now() + std::chrono::seconds(Seconds)).time_since_epoch().count();
  std::lock_guard<std::mutex> lock(w.Lock);
  if (!w.Started) {
    KeepLibraryLoaded();
    std::thread([&w] { w.Run(); }).detach();
    w.Started = true;
  }
  id_ = ++w.NextId;
  w.Armed.emplace(std::make_pair(deadline_, id_), TArmed{Sockets, expired_});
  if (deadline_ < w.SleepsUntil) w.Wake.notify_one();
}

TRequestTimer::~TRequestTimer() {
  if (!id_) return;
  TWatch& w = Watch();
  std::lock_guard<std::mutex> lock(w.Lock);
  w.Armed.erase(std::make_pair(deadline_, id_));
}

std::string TimeoutMessage(const std::string& Database, const std::string& Request, int Seconds) {
  return "The database " + (Database.empty() ? std::string("server") : "\"" + Database + "\"") +
         " did not answer within " + std::to_string(Seconds) + " seconds (" + Request +
         "): the connection was closed.";
}

}  // namespace zefa
