// The body of the metafile fuzz targets (WMF and EMF go through one loader:
// its checks, then the format's library in a child process): any input
// either reads as a drawing within the size bounds that draws, or is kept as
// a picture that is not valid and says why; never a crash or a hang of the
// caller.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "platform/painting_canvas.h"
#include "testing/fuzz_support.h"

namespace zefa::testing {

inline int FuzzMetafile(const uint8_t* data, size_t size) {
  FuzzInit();
  const std::vector<uint8_t> bytes(data, data + size);
  TMetafile mf;
  if (!mf.LoadFromBytes(bytes)) FuzzFail("metafile bytes refused");
  if (mf.SaveToBytes() != bytes) FuzzFail("metafile bytes not kept as loaded");
  if (!mf.Valid()) {
    if (!mf.Empty() && mf.Error().empty()) FuzzFail("unreadable metafile without a reason");
    return 0;
  }
  if (mf.Width() < 1 || mf.Height() < 1 || mf.Width() > kMaxImageSide || mf.Height() > kMaxImageSide)
    FuzzFail("metafile size beyond the bounds");
  PaintingCanvas canvas(64, 48, 96, 96);
  canvas.StretchDraw(TRect{0, 0, 64, 48}, mf);
  return 0;
}

}  // namespace zefa::testing
