// Start-up shared by every fuzz target: call FuzzInit() first in
// LLVMFuzzerTestOneInput. Makes a headless application object once, installs
// a fake print service and user-interface services that never wait (message
// boxes answer their default button), starts the units and pins the format
// settings. The library also tells the leak
// checker to pass over the font configuration cache that lives as long as
// the process.
#pragma once
#include <string>

namespace zefa::testing {
void FuzzInit();

// Ends the run with what went wrong: a property the target checks does not hold.
[[noreturn]] void FuzzFail(const char* what);

// A private folder for the run (name starting with prefix), made on the first
// call and removed when the process ends.
const std::string& FuzzTempFolder(const char* prefix);
}
