// Whether the print scheduler is certainly not running, found without the
// print library: the library and the libraries below it take longer to load
// than a whole small report takes to run, and a machine that only makes PDF
// files often has no scheduler at all.
#pragma once
#include <string>
#include <vector>

namespace zefa::platform {

// Where the print library would look for the scheduler.
struct SchedulerPlace {
  // The CUPS_SERVER environment variable; null when it is not set.
  const char* ServerVariable = nullptr;
  // The IPP_PORT environment variable; null when it is not set.
  const char* PortVariable = nullptr;
  // The client configuration files the library reads, any of which may name
  // another scheduler; empty: they are not known.
  std::vector<std::string> ConfigFiles;
  // The library's own local socket; empty: not known.
  std::string LocalSocket;
  // The port at localhost the library tries when its local socket is absent.
  std::string Port = "631";
  // The option files the library reads (a default printer, instances);
  // empty: not known.
  std::vector<std::string> OptionFiles;
  // The scheduler's folder of its queues' PPD files; empty: not known.
  std::string PpdFolder;
  // Whether the library may also look for printers on the network (the
  // service discovery daemon may be reached).
  bool Discovery = true;
};

// The place of this process: the environment, the configuration files and
// the local socket of the print library this build was made against.
SchedulerPlace ThisSchedulerPlace();

// True only when the scheduler the library would connect to does not take
// connections: nothing names another scheduler (no CUPS_SERVER, no
// configuration file, no IPP_PORT), and the library's local socket, or
// without it every address of localhost at Port, refuses them. Server
// and Error are then the place tried and the refusal's errno. In every other
// case (a scheduler that answers, anything unknown or unusual) false: the
// library itself is asked.
bool SchedulerKnownDown(const SchedulerPlace& Place, std::string& Server, int& Error);

}  // namespace zefa::platform
