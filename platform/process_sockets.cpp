/*
 * Finds this process's sockets by walking its descriptor table under /proc, and lets a caller wait
 * on one or shut it down by number.
 */
#include "platform/process_sockets.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace zefa::platform {

std::vector<TProcessSocket> ProcessSockets() {
  std::vector<TProcessSocket> out;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return out;
  const int own = dirfd(d);
  while (const dirent* e = readdir(d)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor that opendir itself holds for
    // this walk.
    if (*end || end == e->d_name || fd == own) continue;
    uint64_t inode = 0;
    if (SocketInode(static_cast<int>(fd), inode)) out.push_back({static_cast<int>(fd), inode});
  }
  closedir(d);
  return out;
}

bool SocketInode(int Fd, uint64_t& Inode) {
  struct stat st {};
  if (Fd < 0 || fstat(Fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  Inode = st.st_ino;
  return true;
}

void ShutDownSocket(int Fd) { shutdown(Fd, SHUT_RDWR); }

int WaitForSocket(int Fd, bool Write, int TimeoutMs) {
  pollfd p{Fd, static_cast<short>(Write ? POLLOUT : POLLIN), 0};
  const int ready = poll(&p, 1, TimeoutMs);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  // poll also wakes for a hang-up or a socket error, so after 1 the next read or write may still
  // fail.
  return ready > 0 ? 1 : 0;
}

}  // namespace zefa::platform
