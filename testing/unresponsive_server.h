// Servers that stop answering, for the tests of time limits: a running
// server's process stopped for a scope, and a port that takes connections
// but never answers a word.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace zefa::testing {

// SIGSTOP for the scope's life, SIGCONT at its end (also when a check fails).
class TStoppedProcess {
 public:
  explicit TStoppedProcess(pid_t Pid) : pid_(Pid) {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  ~TStoppedProcess() {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }
  TStoppedProcess(const TStoppedProcess&) = delete;
  TStoppedProcess& operator=(const TStoppedProcess&) = delete;

 private:
  pid_t pid_;
};

// A loopback port whose connections the kernel completes and nobody reads.
class TSilentServer {
 public:
  TSilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~TSilentServer() {
    if (fd_ >= 0) close(fd_);
  }
  TSilentServer(const TSilentServer&) = delete;
  TSilentServer& operator=(const TSilentServer&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The database time limits (seconds) for the scope: short, so that the
// tests of a server that stops answering end soon.
class TShortDatabaseTimeouts {
 public:
  explicit TShortDatabaseTimeouts(int Seconds) { setenv("ZF_DB_TIMEOUT", std::to_string(Seconds).c_str(), 1); }
  ~TShortDatabaseTimeouts() { unsetenv("ZF_DB_TIMEOUT"); }
};

inline double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

}  // namespace zefa::testing
