// A preview scroll box of a fixed size that never scrolls and counts the
// pages shown: for benchmarks and fuzz targets that drive the preview
// without a window.
#pragma once
#include <cstdint>

#include "runtime/output/snapshot/snapshot_preview.h"

namespace zefa {

class FixedScrollBox : public TPreviewScrollBox {
 public:
  FixedScrollBox(int32_t W, int32_t H) : w_(W), h_(H) {}
  int32_t Width() override { return w_; }
  int32_t Height() override { return h_; }
  int32_t ClientWidth() override { return w_ - 4; }
  int32_t ClientHeight() override { return h_ - 4; }
  void SetHorzRange(int32_t) override {}
  void SetVertRange(int32_t) override {}
  int32_t HorzPosition() override { return 0; }
  int32_t VertPosition() override { return 0; }
  void SetHorzPosition(int32_t) override {}
  void SetVertPosition(int32_t) override {}
  TColor Color() override { return 0x808080; }
  void ShowPage(PaintingCanvas&, int32_t, int32_t, bool) override { ++Shown; }
  int Shown = 0;

 private:
  int32_t w_, h_;
};

}  // namespace zefa
