// Where the running program lives and which process it is. Inside a host
// application this is the host's executable, as for any library the host
// loads.
#pragma once
#include <cstdint>
#include <string>

namespace zefa::platform {

// Absolute path of the running executable; empty when it cannot be found.
std::string ExecutablePath();

// The system's number of this process.
int32_t CurrentProcessId();

}  // namespace zefa::platform
