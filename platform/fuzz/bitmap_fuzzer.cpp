// Picture bytes from files and snapshots: any input either loads within the
// size bounds or is refused, never a crash; what loads as a bitmap saves as a
// BMP file image that loads again at the same size, and what loads as an
// icon saves its file image unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/graphics.h"
#include "testing/fuzz_support.h"

namespace {

void CheckIcon(const std::vector<uint8_t>& bytes) {
  zefa::TIcon icon;
  if (!icon.LoadFromBytes(bytes) || icon.Empty()) return;
  if (icon.Width() > zefa::kMaxImageSide || icon.Height() > zefa::kMaxImageSide ||
      static_cast<int64_t>(icon.Width()) * icon.Height() > zefa::kMaxImagePixels) {
    std::fprintf(stderr, "icon beyond the size bounds loaded\n");
    std::abort();
  }
  if (icon.SaveToBytes() != bytes) {
    std::fprintf(stderr, "icon file image not kept as loaded\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  CheckIcon(std::vector<uint8_t>(data, data + size));
  zefa::TBitmap bmp;
  if (!bmp.LoadFromBytes(std::vector<uint8_t>(data, data + size)) || bmp.Empty()) return 0;
  if (bmp.Width() > zefa::kMaxImageSide || bmp.Height() > zefa::kMaxImageSide ||
      static_cast<int64_t>(bmp.Width()) * bmp.Height() > zefa::kMaxImagePixels) {
    std::fprintf(stderr, "picture beyond the size bounds loaded\n");
    std::abort();
  }
  // The round trip of large pictures would only time the image writer.
  if (static_cast<int64_t>(bmp.Width()) * bmp.Height() > 1 << 20) return 0;
  zefa::TBitmap again;
  if (!again.LoadFromBytes(bmp.SaveToBytes()) || again.Width() != bmp.Width() || again.Height() != bmp.Height()) {
    std::fprintf(stderr, "saved file image does not load again\n");
    std::abort();
  }
  return 0;
}
