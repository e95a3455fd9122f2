// Start-up shared by every fuzz target: call FuzzInit() first in
// LLVMFuzzerTestOneInput. Makes a headless application object once, starts
// the units and pins the format settings.
#pragma once

namespace zefa::testing {
void FuzzInit();
}
