/*
 * Asks the system for the running executable's path and the process number.
 */
#include "platform/program_info.h"

#include <limits.h>
#include <unistd.h>

namespace zefa::platform {

std::string ExecutablePath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating null, so the length must come from n.
  return std::string(buf, static_cast<size_t>(n));
}

int32_t CurrentProcessId() { return static_cast<int32_t>(::getpid()); }

}  // namespace zefa::platform
