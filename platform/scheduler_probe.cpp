#include "platform/scheduler_probe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zefa::platform {

namespace {

constexpr int kAnswerMs = 200;

bool Exists(const std::string& Path) {
  struct stat st {};
  return lstat(Path.c_str(), &st) == 0 || errno != ENOENT;
}

// The errno of a connection at once refused, or 0 for anything else (taken,
// still under way, an unusual failure).
int Refusal(int Family, const sockaddr* Address, socklen_t Length) {
  const int fd = socket(Family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  int error = connect(fd, Address, Length) == 0 ? 0 : errno;
  // A connection over the network is refused only once the other side has
  // answered, which over loopback takes no time; a side that does not answer
  // at once is left to the library.
  if (error == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    socklen_t size = sizeof error;
    if (poll(&p, 1, kAnswerMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = 0;
  }
  close(fd);
  switch (error) {
    case ECONNREFUSED:
    case ENOENT:
    case EADDRNOTAVAIL:
    case ENETUNREACH:
      return error;
    default:
      return 0;
  }
}

}  // namespace

SchedulerPlace ThisSchedulerPlace() {
  SchedulerPlace p;
  p.ServerVariable = std::getenv("CUPS_SERVER");
  p.PortVariable = std::getenv("IPP_PORT");
#if defined(ZF_CUPS_SERVER_ROOT) && defined(ZF_CUPS_LOCAL_SOCKET)
  const char* root = std::getenv("CUPS_SERVERROOT");
  const char* home = std::getenv("HOME");
  // Without HOME the library finds the user's folder by other means.
  if (home && *home) {
    p.ConfigFiles = {std::string(root && *root ? root : ZF_CUPS_SERVER_ROOT) + "/client.conf",
                     std::string(home) + "/.cups/client.conf"};
    p.LocalSocket = ZF_CUPS_LOCAL_SOCKET;
    p.OptionFiles = {std::string(root && *root ? root : ZF_CUPS_SERVER_ROOT) + "/lpoptions",
                     std::string(home) + "/.cups/lpoptions"};
    p.PpdFolder = std::string(root && *root ? root : ZF_CUPS_SERVER_ROOT) + "/ppd";
  }
#endif
  // The library reaches the discovery daemon over the system message bus;
  // with no bus, or no daemon running, nothing is discovered.
  const bool bus = std::getenv("DBUS_SYSTEM_BUS_ADDRESS") || Exists("/run/dbus/system_bus_socket") ||
                   Exists("/var/run/dbus/system_bus_socket");
  const bool daemon = Exists("/run/avahi-daemon/socket") || Exists("/run/avahi-daemon/pid") ||
                      Exists("/var/run/avahi-daemon/socket") || Exists("/var/run/avahi-daemon/pid");
  p.Discovery = bus && daemon;
  return p;
}

bool SchedulerKnownDown(const SchedulerPlace& Place, std::string& Server, int& Error) {
  if (Place.ServerVariable || Place.PortVariable || Place.ConfigFiles.empty() || Place.LocalSocket.empty())
    return false;
  for (const std::string& f : Place.ConfigFiles)
    if (Exists(f)) return false;
  // The library takes its local socket whenever it can read it, else
  // localhost.
  if (access(Place.LocalSocket.c_str(), R_OK) == 0) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (Place.LocalSocket.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, Place.LocalSocket.c_str(), Place.LocalSocket.size() + 1);
    const int error = Refusal(AF_UNIX, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (!error) return false;
    Server = Place.LocalSocket;
    Error = error;
    return true;
  }
  if (Exists(Place.LocalSocket)) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo("localhost", Place.Port.c_str(), &hints, &list) != 0 || !list) return false;
  int error = 0;
  for (addrinfo* a = list; a; a = a->ai_next) {
    error = Refusal(a->ai_family, a->ai_addr, a->ai_addrlen);
    if (!error) break;
  }
  freeaddrinfo(list);
  if (!error) return false;
  Server = "localhost";
  Error = ECONNREFUSED;
  return true;
}

}  // namespace zefa::platform
