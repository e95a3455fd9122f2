// The standard output of a shell command, for tests that compare with what
// outside programs (clients, decoders, queue tools) answer.
#pragma once
#include <cstdio>
#include <string>

namespace zefa::testing {

// Empty when the command cannot be started.
inline std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace zefa::testing
