/*
 * Lets one process per user hold a file lock and lets later starts wake that holder through a Unix
 * socket. Acquire comes first and its result decides the rest: the holder goes on to Listen, a
 * process that finds the lock taken goes on to SendRaise. Listen ties the socket to the Qt event
 * loop, which calls AcceptOne for a waiting connection and from there the callback. The kernel
 * drops the lock when the holder dies, but a socket file can stay behind, so only the lock tells
 * whether an instance is alive.
 */
#include "designer/program/instance_guard.h"

#include <QtCore/QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zefa::designer {

namespace {

// A folder we may trust: ours, a real folder, and nobody else may enter.
bool PrivateFolder(const std::string& Path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a folder fails the directory test. Mode
  // 0700 passes, while 0750 leaves 050 under the mask and fails.
  if (lstat(Path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool FillAddress(const std::string& Path, sockaddr_un& Address) {
  std::memset(&Address, 0, sizeof Address);
  Address.sun_family = AF_UNIX;
  // The path needs room for its closing zero, which the memset supplies: with the 108 bytes of
  // Linux, 107 characters fit and 108 are refused.
  if (Path.size() >= sizeof Address.sun_path) return false;
  std::memcpy(Address.sun_path, Path.c_str(), Path.size());
  return true;
}

// Never negative, because poll would take a negative time as "wait forever".
int RemainingMs(std::chrono::steady_clock::time_point End) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::string InstanceFolder() {
  if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
  const char* tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zefa-" + std::to_string(getuid());
  // An existing folder is accepted here and examined on the next line, since another user could
  // have made it. For user 1000 without TMPDIR the path is /tmp/zefa-1000.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return PrivateFolder(folder) ? folder : std::string();
}

TInstanceGuard::TInstanceGuard(std::string Folder) : folder_(std::move(Folder)) {}

TInstanceGuard::~TInstanceGuard() {
  // The notifier watches listenFd_, so it must go before the descriptor is closed.
  delete notifier_;
  if (listenFd_ >= 0) {
    close(listenFd_);
    // Removed only by the process that listened, and while the lock is still held; after the lock
    // is released, this path could already belong to the next instance.
    unlink(SocketPath().c_str());
  }
  // The lock goes with the descriptor; the file stays, so a start racing
  // this one never locks a file that is about to vanish.
  if (lockFd_ >= 0) close(lockFd_);
}

std::string TInstanceGuard::LockPath() const { return folder_ + "/" + kInstanceName + ".lock"; }
std::string TInstanceGuard::SocketPath() const { return folder_ + "/" + kInstanceName; }

TInstanceGuard::TResult TInstanceGuard::Acquire() {
  if (folder_.empty()) {
    error_ = "no private folder for the instance lock";
    return TResult::Unguarded;
  }
  // O_CLOEXEC keeps a started child program from inheriting the descriptor, which would hold the
  // lock after this process has ended.
  int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = LockPath() + ": " + std::strerror(errno);
    return TResult::Unguarded;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    lockFd_ = fd;
    return TResult::First;
  }
  // Saved at once because close may overwrite errno.
  const int err = errno;
  close(fd);
  if (err == EWOULDBLOCK) return TResult::Running;
  error_ = LockPath() + ": " + std::strerror(err);
  return TResult::Unguarded;
}

bool TInstanceGuard::Listen(std::function<void()> OnRaise) {
  if (lockFd_ < 0) return false;
  onRaise_ = std::move(OnRaise);
  sockaddr_un address;
  const std::string path = SocketPath();
  if (!FillAddress(path, address)) return false;
  // Holding the lock, any socket left here is a dead instance's.
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // The socket file gets its mode when bind creates it, here 0777 without 077, which is 0700. The
  // mask applies to the whole process, so it is put back immediately.
  const mode_t old = umask(077);
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  umask(old);
  if (!bound || listen(fd, 4) != 0) {
    close(fd);
    return false;
  }
  listenFd_ = fd;
  notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, [this] { AcceptOne(); });
  return true;
}

void TInstanceGuard::AcceptOne() {
  int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  ucred peer {};
  socklen_t len = sizeof peer;
  bool accepted = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == getuid();
  // One short message, read within a moment: a client that says nothing or
  // too much is dropped and cannot hold up the designer.
  char buffer[17] = {};
  size_t got = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  // The loop ends when the sender closes, the buffer is full or the 200 ms are over. "raise" gives
  // got = 5 and matches; a longer text gives another length and is dropped.
  while (accepted && got < 17) {
    pollfd p {client, POLLIN, 0};
    if (poll(&p, 1, RemainingMs(end)) <= 0) break;
    ssize_t n = read(client, buffer + got, sizeof buffer - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(client);
  if (accepted && got == std::strlen(kRaiseMessage) && std::memcmp(buffer, kRaiseMessage, got) == 0 && onRaise_)
    onRaise_();
}

bool TInstanceGuard::SendRaise(int TimeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  sockaddr_un address;
  if (!FillAddress(SocketPath(), address)) return false;
  // The holder may still be starting: its socket appears a moment later.
  for (;;) {
    // Each attempt takes a new socket, since one whose connect failed cannot be reused portably.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const size_t len = std::strlen(kRaiseMessage);
      // MSG_NOSIGNAL turns a connection closed by the holder into an error result; otherwise
      // SIGPIPE could end this process.
      bool sent = send(fd, kRaiseMessage, len, MSG_NOSIGNAL) == static_cast<ssize_t>(len);
      close(fd);
      return sent;
    }
    close(fd);
    const int left = RemainingMs(end);
    if (left == 0) return false;
    // Pauses 50 ms between attempts, or just the rest of the time: with 30 ms left it sleeps 30.
    usleep(static_cast<useconds_t>(std::min(left, 50)) * 1000);
  }
}

}  // namespace zefa::designer
