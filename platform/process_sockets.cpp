#include "platform/process_sockets.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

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

}  // namespace zefa::platform
