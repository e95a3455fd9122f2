#include "drivers/common/request_timer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/dynamic_library.h"
#include "platform/process_sockets.h"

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
void KeepThisLibraryLoaded() { platform::KeepLibraryLoaded(reinterpret_cast<const void*>(&KeepThisLibraryLoaded)); }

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
  for (const platform::TProcessSocket& s : platform::ProcessSockets()) before_.insert(s.Inode);
  connecting_ = true;
}

void TConnectionSockets::EndConnect() {
  sockets_.clear();
  for (const platform::TProcessSocket& s : platform::ProcessSockets())
    if (!before_.count(s.Inode)) sockets_.emplace_back(s.Fd, s.Inode);
  before_.clear();
  connecting_ = false;
}

void TConnectionSockets::Assign(int Fd) {
  Clear();
  uint64_t inode = 0;
  if (platform::SocketInode(Fd, inode)) sockets_.emplace_back(Fd, inode);
}

void TConnectionSockets::Clear() {
  sockets_.clear();
  before_.clear();
  connecting_ = false;
}

void TConnectionSockets::ShutDown() const {
  if (connecting_) {
    for (const platform::TProcessSocket& s : platform::ProcessSockets())
      if (!before_.count(s.Inode)) platform::ShutDownSocket(s.Fd);
    return;
  }
  for (const auto& s : sockets_) {
    uint64_t inode = 0;
    if (platform::SocketInode(s.first, inode) && inode == s.second) platform::ShutDownSocket(s.first);
  }
}

TRequestTimer::TRequestTimer(const TConnectionSockets& Sockets, int Seconds)
    : expired_(std::make_shared<std::atomic<bool>>(false)) {
  if (Seconds <= 0 || Sockets.Empty()) return;
  TWatch& w = Watch();
  deadline_ = (Clock::now() + std::chrono::seconds(Seconds)).time_since_epoch().count();
  std::lock_guard<std::mutex> lock(w.Lock);
  if (!w.Started) {
    KeepThisLibraryLoaded();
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
