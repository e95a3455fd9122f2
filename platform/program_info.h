// Where the running program lives. Inside a host application this is the
// host's executable, as for any library the host loads.
#pragma once
#include <string>

namespace zefa::platform {

// Absolute path of the running executable; empty when it cannot be found.
std::string ExecutablePath();

}  // namespace zefa::platform
