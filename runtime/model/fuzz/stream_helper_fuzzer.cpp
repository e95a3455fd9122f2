// The stream helper's readers on arbitrary bytes. The input is both the
// program and the data: each byte read as an operation picks the next read
// (index, string, raw bytes, block start or end), so nested and damaged
// blocks, cut indexes and oversized lengths all come up.
#include <cstddef>
#include <cstdint>

#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/model/stream_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  zefa::TMemoryStream stream;
  if (size) stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  zefa::TStreamHelper helper(&stream);
  helper.MaxBlockBytes = int64_t{64} << 20;
  int open = 0;
  try {
    for (int step = 0; step < 10000 && !helper.AtEnd(); ++step) {
      switch (helper.ReadByte() % 6) {
        case 0: helper.ReadIndex(); break;
        case 1: helper.ReadString(); break;
        case 2: {
          uint8_t buf[64];
          helper.ReadBuf(buf, helper.ReadByte() % sizeof buf);
          break;
        }
        case 3:
          helper.StartReadBlock();
          ++open;
          break;
        case 4:
          if (open > 0) {
            helper.FinishReadBlock();
            --open;
          }
          break;
        case 5:
          helper.MarkPos();
          helper.ReadIndex();
          helper.RestorePos();
          helper.ReadByte();
          break;
      }
      // An exhausted block gives way to the one around it.
      while (open > 0 && helper.AtEnd()) {
        helper.FinishReadBlock();
        --open;
      }
    }
  } catch (const zefa::Exception&) {
  }
  return 0;
}
