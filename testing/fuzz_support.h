// Start-up shared by every fuzz target: call FuzzInit() first in
// LLVMFuzzerTestOneInput. Makes a headless application object once, starts
// the units and pins the format settings. The library also tells the leak
// checker to pass over the font configuration cache that lives as long as
// the process.
#pragma once

namespace zefa::testing {
void FuzzInit();
}
