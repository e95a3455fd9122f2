// The sockets a process holds, found from outside the libraries that opened
// them: a client library that hides its connection's socket can still have
// it shut down when a request runs out of time.
#pragma once
#include <cstdint>
#include <vector>

namespace zefa::platform {

// A socket of this process: its descriptor and the inode that tells it apart
// from a later socket given the same descriptor.
struct TProcessSocket {
  int Fd = -1;
  uint64_t Inode = 0;
};

// Every socket open in this process now.
std::vector<TProcessSocket> ProcessSockets();
// The inode of descriptor Fd when it is a socket; false otherwise.
bool SocketInode(int Fd, uint64_t& Inode);
// Shuts a socket down both ways: a read blocked on it ends with an error.
void ShutDownSocket(int Fd);
// Waits at most TimeoutMs for socket Fd to be readable (or writable, with
// Write): 1 when it is, 0 when the time ran out or a signal came, -1 on an
// error (errno tells which).
int WaitForSocket(int Fd, bool Write, int TimeoutMs);

}  // namespace zefa::platform
