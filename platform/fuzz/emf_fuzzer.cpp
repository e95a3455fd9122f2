// EMF pictures from files and snapshots, through the metafile loader.
#include "platform/fuzz/metafile_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zefa::testing::FuzzMetafile(data, size);
}
