// One designer program per user: a lock file held for the life of the
// process stands for the named mutex "PKZefaCheckPriorInstance", and the
// holder listens on a local socket of the same name beside it. A second
// start sends "raise" there and ends before it shows any window.
#pragma once
#include <functional>
#include <string>

class QSocketNotifier;

namespace zefa::designer {

inline constexpr const char* kInstanceName = "PKZefaCheckPriorInstance";
inline constexpr const char* kRaiseMessage = "raise";

// $XDG_RUNTIME_DIR, or else a folder of this user's own (mode 0700) under
// the temporary folder; empty when neither can be had.
std::string InstanceFolder();

class TInstanceGuard {
 public:
  enum class TResult {
    First,     // the lock is ours: this is the only instance
    Running,   // another process holds the lock
    Unguarded  // no lock could be made: runs without the guard
  };

  explicit TInstanceGuard(std::string Folder = InstanceFolder());
  ~TInstanceGuard();
  TInstanceGuard(const TInstanceGuard&) = delete;
  TInstanceGuard& operator=(const TInstanceGuard&) = delete;

  // Takes the lock without waiting. Unguarded leaves the reason in Error().
  TResult Acquire();
  const std::string& Error() const { return error_; }

  // After First: listens for a later start's message; OnRaise runs (in the
  // event loop) for every "raise" from a process of this user. A listener
  // that cannot be made leaves the guard working without it.
  bool Listen(std::function<void()> OnRaise);

  // After Running: sends "raise" to the holder, waiting at most TimeoutMs
  // in all; false when it could not be delivered.
  bool SendRaise(int TimeoutMs = 2000);

  std::string LockPath() const;
  std::string SocketPath() const;

 private:
  void AcceptOne();

  std::string folder_;
  std::string error_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  std::function<void()> onRaise_;
};

}  // namespace zefa::designer
