// Time limits for the requests of a database connection. A server that
// stops answering (a stopped process, a machine gone behind a live route)
// leaves a client library's blocking read waiting for ever: the kernel goes
// on answering TCP for a stopped process, so neither keepalives nor a TCP
// user time-out end it. A request is therefore also timed from outside:
// when it is still running at its deadline, the connection's sockets are
// shut down, which ends the blocked read with an error inside the client
// library. The connection is dead from then on. Compiled into each driver
// that uses it.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zefa {

// Seconds allowed for logging on and for one request. The environment
// variable ZF_DB_TIMEOUT (whole seconds) replaces both; the tests use it to
// stay short.
int LoginTimeoutSeconds();
int RequestTimeoutSeconds();

// The sockets of one connection: those that appeared in this process while
// it connected (the client libraries do not show theirs), or the one a
// library names.
class TConnectionSockets {
 public:
  // Notes the sockets that exist before a connect ...
  void BeginConnect();
  // ... and takes those that appeared since as the connection's.
  void EndConnect();
  void Assign(int Fd);
  void Clear();
  bool Empty() const { return sockets_.empty() && !connecting_; }
  // Shuts down the connection's sockets (while connecting: every socket
  // that appeared since BeginConnect); one closed meanwhile and its number
  // reused is left alone.
  void ShutDown() const;

 private:
  std::vector<std::pair<int, uint64_t>> sockets_;  // descriptor, inode
  std::set<uint64_t> before_;
  bool connecting_ = false;
};

// Times one request of a connection: when it is still running after
// Seconds, the sockets are shut down. Seconds <= 0 or no sockets: untimed.
//
// A stop request of the process (a host's SIGINT or SIGTERM, see
// platform/wait_interrupt.h) while the request runs calls Cancel (the back
// end's own cancel of the running statement) from the watching thread; when
// the request is still running a second later, the sockets are shut down.
class TRequestTimer {
 public:
  TRequestTimer(const TConnectionSockets& Sockets, int Seconds, std::function<void()> Cancel = {});
  ~TRequestTimer();
  TRequestTimer(const TRequestTimer&) = delete;
  TRequestTimer& operator=(const TRequestTimer&) = delete;
  // Whether the deadline passed and the connection was cut.
  bool Expired() const { return expired_->load(); }
  // Whether a stop request reached the request.
  bool Interrupted() const { return interrupted_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> expired_;
  std::shared_ptr<std::atomic<bool>> interrupted_;
  int64_t deadline_ = 0;  // steady clock, nanoseconds
  uint64_t id_ = 0;       // 0: not armed
};

// Times the requests of one open cursor (its fetches) as TRequestTimer times
// a single request: the same time limit from each request's start, the same
// Cancel and cut on a stop request while one runs. It is armed once while
// the cursor is open; a request then only marks its start and its end,
// without a lock or an allocation. Cancel is never called once the watch is
// gone, nor while no request runs. One thread uses it at a time.
class TRequestWatch {
 public:
  TRequestWatch(const TConnectionSockets& Sockets, int Seconds, std::function<void()> Cancel);
  ~TRequestWatch();
  TRequestWatch(const TRequestWatch&) = delete;
  TRequestWatch& operator=(const TRequestWatch&) = delete;

  struct TState;
  // One request, from its construction to its end.
  class TRequest {
   public:
    explicit TRequest(TRequestWatch& Watch);
    ~TRequest() { End(); }
    TRequest(const TRequest&) = delete;
    TRequest& operator=(const TRequest&) = delete;
    // Ends the request; then Expired and Interrupted are final.
    void End();
    bool Expired() const;
    bool Interrupted() const;

   private:
    TState* state_;
    bool ended_ = false;
  };

 private:
  std::unique_ptr<TState> state_;
};

// The message of a request that ran out of time: names the database and
// what was asked.
std::string TimeoutMessage(const std::string& Database, const std::string& Request, int Seconds);
// The message of a request that a stop request ended.
std::string StoppedMessage(const std::string& Database, const std::string& Request);

}  // namespace zefa
