// The benchmarks' view of the process's memory, from the kernel's status
// file: resident size now, its peak, and starting the peak anew.
#pragma once
#include <cstdlib>
#include <fstream>
#include <string>

namespace zefa::bench {

// A field of /proc/self/status in KiB (-1 when missing).
inline long StatusKiB(const std::string& Field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, Field.size() + 1, Field + ":") == 0) return std::atol(line.c_str() + Field.size() + 1);
  return -1;
}

inline long PeakKiB() { return StatusKiB("VmHWM"); }

// From here on the peak counts from what is resident now.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace zefa::bench
