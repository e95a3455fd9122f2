// Bar code texts come from data fields and stored reports: any bytes, valid
// UTF-8 or not, in any symbology and with any options, must encode and draw
// finite bars between the symbol's two ends.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "testing/fuzz_support.h"
#include "runtime/output/barcode/barcode.h"
#include "runtime/output/barcode/barcode_upc.h"

namespace {

zefa::TPKBarsBase* MakeBars(uint8_t kind) {
  switch (kind % 6) {
    case 0: return zefa::Create<zefa::TPKBarsPostNet>(nullptr);
    case 1: return zefa::Create<zefa::TPKBars2of5>(nullptr);
    case 2: return zefa::Create<zefa::TPKBarsCode39>(nullptr);
    case 3: return zefa::Create<zefa::TPKBarsCode128>(nullptr);
    case 4: return zefa::Create<zefa::TPKBarsUPC>(nullptr);
    default: return zefa::Create<zefa::TPKBarsEAN>(nullptr);
  }
}

}  // namespace

// Input: kind byte, option byte, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  if (size < 2) return 0;
  zefa::TPKBarsBase* b = MakeBars(data[0]);
  const uint8_t opt = data[1];
  b->SetUseChecksum(opt & 1);
  b->BarCodeRotation = static_cast<zefa::TBarCodeRotation>((opt >> 1) & 3);
  b->BarCodeJustify = static_cast<zefa::TPrintJustify>((opt >> 3) & 3);
  if (auto* c39 = dynamic_cast<zefa::TPKBarsCode39*>(b)) c39->Extended = opt & 0x20;
  if (auto* c128 = dynamic_cast<zefa::TPKBarsCode128*>(b)) {
    c128->Optimize = !(opt & 0x20);
    c128->CodePage = static_cast<zefa::TCodePage128>((opt >> 6) % 3);
  }
  b->Position = 1;
  b->Top = 1;
  b->SetText(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
  const double lo = std::fmin(b->GetLeft(), b->GetRight()) - 1, hi = std::fmax(b->GetLeft(), b->GetRight()) + 1;
  b->OnDrawBar = [&](double x1, double y1, double x2, double y2) {
    for (double v : {x1, y1, x2, y2})
      if (!std::isfinite(v) || v < lo - 1 || v > hi + 1) std::abort();
  };
  b->DrawBars();
  (void)b->GetChecksumText();
  (void)b->Text();
  b->free();
  return 0;
}
