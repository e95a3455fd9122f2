// Snapshot files from anywhere: the decoder reads the header, walks the page
// links both ways and every record of every page it can reach. Any input
// ends in records or in one of the decoder's errors, within bounded time and
// memory.
#include <cstdint>
#include <exception>

#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/output/snapshot/snapshot_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  zefa::TMemoryStream* m = zefa::Create<zefa::TMemoryStream>();
  m->Write(data, static_cast<int64_t>(size));
  try {
    zefa::TSnapshotReader r(*m);
    r.ReadHeader();
    const uint16_t total = r.Header().TotalPages;
    for (uint16_t n : {uint16_t(1), total, uint16_t(0), uint16_t(65535), uint16_t(2)}) {
      try {
        r.GotoPage(n);
        zefa::TSnapshotRecord rec;
        while (r.ReadRecord(rec)) {
        }
      } catch (const zefa::Exception&) {
      }
    }
    try {
      for (const auto& p : r.PageIndex()) {
        r.ReadPageHeader(p.Position);
        zefa::TSnapshotRecord rec;
        while (r.ReadRecord(rec)) {
        }
      }
    } catch (const zefa::Exception&) {
    }
  } catch (const zefa::Exception&) {
  }
  m->free();
  return 0;
}
