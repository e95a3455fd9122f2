// WMF pictures from files and snapshots, through the metafile loader (its
// checks, then the library in a child process): any input either reads as a
// drawing within the size bounds that draws, or is kept as a picture that
// is not valid and says why; never a crash or a hang of the caller.
#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "platform/painting_canvas.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  const std::vector<uint8_t> bytes(data, data + size);
  zefa::TMetafile mf;
  if (!mf.LoadFromBytes(bytes)) zefa::testing::FuzzFail("metafile bytes refused");
  if (mf.SaveToBytes() != bytes) zefa::testing::FuzzFail("metafile bytes not kept as loaded");
  if (!mf.Valid()) {
    if (!mf.Empty() && mf.Error().empty()) zefa::testing::FuzzFail("unreadable metafile without a reason");
    return 0;
  }
  if (mf.Width() < 1 || mf.Height() < 1 || mf.Width() > zefa::kMaxImageSide || mf.Height() > zefa::kMaxImageSide)
    zefa::testing::FuzzFail("metafile size beyond the bounds");
  zefa::PaintingCanvas canvas(64, 48, 96, 96);
  canvas.StretchDraw(zefa::TRect{0, 0, 64, 48}, mf);
  return 0;
}
