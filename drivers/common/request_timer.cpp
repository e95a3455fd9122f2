#include "drivers/common/request_timer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/dynamic_library.h"
#include "platform/process_sockets.h"
#include "platform/wait_interrupt.h"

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
  std::function<void()> Cancel;
  std::shared_ptr<std::atomic<bool>> Interrupted;
  int64_t CutAt = 0;  // after a stop request: when the sockets go
};

// The thread runs this library's code: the library stays loaded for the
// rest of the process.
void KeepThisLibraryLoaded() { platform::KeepLibraryLoaded(reinterpret_cast<const void*>(&KeepThisLibraryLoaded)); }

// A request a stop request reached is cancelled at once and cut this long
// after, when the cancel did not end it.
constexpr int64_t kCutAfterStopNs = 1'000'000'000;
// While requests run, the stop request is looked at this often.
constexpr auto kStopCheck = std::chrono::milliseconds(100);

}  // namespace

struct TRequestWatch::TState {
  TConnectionSockets Sockets;
  int64_t LimitNs = 0;  // 0: untimed
  std::function<void()> Cancel;
  // 0: no request runs; 1: one runs; 2: the watching thread acts on it (the
  // request's end waits for that).
  std::atomic<int> Run{0};
  std::atomic<int64_t> Started{0};     // steady clock, nanoseconds
  std::atomic<uint64_t> Requests{0};  // counts the requests begun
  std::atomic<bool> Expired{false}, Interrupted{false};
  // The watching thread's own, under its lock: the request it saw last and
  // what it did to it.
  uint64_t Seen = 0;
  int64_t CutAt = 0;
  bool Cut = false;
};

namespace {

// One thread for the process watches every armed request and every open
// cursor's; it starts with the first one and lives as long as the process.
struct TWatch {
  std::mutex Lock;
  std::condition_variable Wake;
  std::map<std::pair<int64_t, uint64_t>, TArmed> Armed;
  std::vector<TRequestWatch::TState*> Cursors;
  uint64_t NextId = 0;
  bool Started = false;
  // When the thread wakes next by itself: a request armed with a later
  // deadline needs no wake-up (one per request would cost more than the
  // request itself when rows are fetched one by one).
  int64_t SleepsUntil = 0;
  // The thread sleeps up to a second although cursors are open, none of
  // them busy: a cursor's next request wakes it.
  std::atomic<bool> SleepsLong{false};

  void Start() {
    if (Started) return;
    KeepThisLibraryLoaded();
    std::thread([this] { Run(); }).detach();
    Started = true;
  }

  // Looks at the cursors' running requests: the time limit of each, a stop
  // request. Whether any request ran since the last look.
  bool LookAtCursors(int64_t now, bool stop) {
    bool active = false;
    for (TRequestWatch::TState* c : Cursors) {
      // Taken while a request runs, the count is that request's: the next
      // one cannot begin before the thread lets go.
      int running = 1;
      const bool runs = c->Run.compare_exchange_strong(running, 2);
      const uint64_t requests = c->Requests.load();
      if (requests != c->Seen) {
        c->Seen = requests;
        c->CutAt = 0;
        c->Cut = false;
        active = true;
      }
      if (!runs) continue;
      active = true;
      // A request cut for time is left alone.
      if (!c->Cut && c->LimitNs && now >= c->Started.load() + c->LimitNs) {
        c->Expired.store(true);
        c->Sockets.ShutDown();
        c->Cut = true;
      } else if (!c->Cut && stop) {
        if (!c->Interrupted.exchange(true)) {
          c->CutAt = now + kCutAfterStopNs;
          if (c->Cancel) c->Cancel();
        } else if (c->CutAt && now >= c->CutAt) {
          c->CutAt = 0;
          c->Sockets.ShutDown();
        }
      }
      c->Run.store(1);
      c->Run.notify_all();
    }
    return active;
  }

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
      const bool stop = platform::WaitInterruptRequested();
      if (stop)
        for (auto& [key, armed] : Armed) {
          if (!armed.Interrupted->exchange(true)) {
            armed.CutAt = now + kCutAfterStopNs;
            if (armed.Cancel) armed.Cancel();
          } else if (armed.CutAt && now >= armed.CutAt) {
            armed.CutAt = 0;
            armed.Sockets.ShutDown();
          }
        }
      bool busy = LookAtCursors(now, stop) || !Armed.empty();
      if (!busy && !Cursors.empty()) {
        // A request that begins from now on sees SleepsLong and wakes the
        // thread; one that began before is seen here.
        SleepsLong.store(true);
        for (TRequestWatch::TState* c : Cursors)
          if (c->Run.load() != 0) busy = true;
        if (busy) SleepsLong.store(false);
      }
      // Idle, it looks again within a second; a stop request is seen
      // within a tenth of one.
      const int64_t idle =
          (Clock::now() + (busy ? kStopCheck : std::chrono::milliseconds(1000))).time_since_epoch().count();
      SleepsUntil = Armed.empty() ? idle : std::min(idle, Armed.begin()->first.first);
      Wake.wait_until(lock, Clock::time_point(Clock::duration(SleepsUntil)));
      SleepsLong.store(false);
    }
  }
};

TWatch& Watch() {
  static TWatch* watch = new TWatch;  // never freed: its thread outlives every static
  return *watch;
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

namespace {

// Both flags of a request in one allocation: rows fetched one by one arm a
// timer each.
struct TRequestFlags {
  std::atomic<bool> Expired{false};
  std::atomic<bool> Interrupted{false};
};

}  // namespace

TRequestTimer::TRequestTimer(const TConnectionSockets& Sockets, int Seconds, std::function<void()> Cancel) {
  const auto flags = std::make_shared<TRequestFlags>();
  expired_ = std::shared_ptr<std::atomic<bool>>(flags, &flags->Expired);
  interrupted_ = std::shared_ptr<std::atomic<bool>>(flags, &flags->Interrupted);
  const bool timed = Seconds > 0 && !Sockets.Empty();
  if (!timed && !Cancel) return;
  TWatch& w = Watch();
  deadline_ = timed ? (Clock::now() + std::chrono::seconds(Seconds)).time_since_epoch().count() : INT64_MAX;
  std::lock_guard<std::mutex> lock(w.Lock);
  w.Start();
  id_ = ++w.NextId;
  w.Armed.emplace(std::make_pair(deadline_, id_), TArmed{Sockets, expired_, std::move(Cancel), interrupted_});
  // The thread sleeps up to a second while idle: it must look at the stop
  // request again soon.
  if (deadline_ < w.SleepsUntil || w.SleepsUntil - Clock::now().time_since_epoch().count() >
                                       std::chrono::nanoseconds(kStopCheck).count())
    w.Wake.notify_one();
}

TRequestTimer::~TRequestTimer() {
  if (!id_) return;
  TWatch& w = Watch();
  std::lock_guard<std::mutex> lock(w.Lock);
  w.Armed.erase(std::make_pair(deadline_, id_));
}

TRequestWatch::TRequestWatch(const TConnectionSockets& Sockets, int Seconds, std::function<void()> Cancel) {
  const bool timed = Seconds > 0 && !Sockets.Empty();
  if (!timed && !Cancel) return;
  state_ = std::make_unique<TState>();
  state_->Sockets = Sockets;
  state_->LimitNs = timed ? std::chrono::nanoseconds(std::chrono::seconds(Seconds)).count() : 0;
  state_->Cancel = std::move(Cancel);
  TWatch& w = Watch();
  std::lock_guard<std::mutex> lock(w.Lock);
  w.Start();
  w.Cursors.push_back(state_.get());
  if (w.SleepsLong.load()) {
    w.SleepsLong.store(false);
    w.Wake.notify_one();
  }
}

TRequestWatch::~TRequestWatch() {
  if (!state_) return;
  TWatch& w = Watch();
  std::lock_guard<std::mutex> lock(w.Lock);
  w.Cursors.erase(std::find(w.Cursors.begin(), w.Cursors.end(), state_.get()));
}

TRequestWatch::TRequest::TRequest(TRequestWatch& Watch) : state_(Watch.state_.get()) {
  if (!state_) return;
  state_->Expired.store(false, std::memory_order_relaxed);
  state_->Interrupted.store(false, std::memory_order_relaxed);
  if (state_->LimitNs) state_->Started.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  state_->Requests.store(state_->Requests.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  state_->Run.store(1);
  TWatch& w = ::zefa::Watch();
  if (w.SleepsLong.load()) {
    std::lock_guard<std::mutex> lock(w.Lock);
    if (w.SleepsLong.exchange(false)) w.Wake.notify_one();
  }
}

void TRequestWatch::TRequest::End() {
  if (ended_ || !state_) return;
  ended_ = true;
  int running = 1;
  while (!state_->Run.compare_exchange_weak(running, 0)) {
    if (running == 2) state_->Run.wait(2);
    running = 1;
  }
}

bool TRequestWatch::TRequest::Expired() const { return state_ && state_->Expired.load(); }
bool TRequestWatch::TRequest::Interrupted() const { return state_ && state_->Interrupted.load(); }

std::string TimeoutMessage(const std::string& Database, const std::string& Request, int Seconds) {
  return "The database " + (Database.empty() ? std::string("server") : "\"" + Database + "\"") +
         " did not answer within " + std::to_string(Seconds) + " seconds (" + Request +
         "): the connection was closed.";
}

std::string StoppedMessage(const std::string& Database, const std::string& Request) {
  return "The request to the database " + (Database.empty() ? std::string("server") : "\"" + Database + "\"") + " (" +
         Request + ") was stopped.";
}

}  // namespace zefa
