// The table of paper sizes by Windows paper number, with names as users see
// them and the portrait size in inches.
#pragma once
#include <cstdint>
#include <string>

namespace zefa {

struct TPaperSizeName {
  const char* Name;
  int32_t PaperSize;  // Windows paper number
  double Width;       // portrait, inches; 0 without a fixed size
  double Height;
};
constexpr int kPaperSizeCount = 43;
extern const TPaperSizeName PaperSizeName[kPaperSizeCount];
// First row holding the paper number, or null.
const TPaperSizeName* FindPaperSize(int32_t PaperSize);
const TPaperSizeName* FindPaperSizeByName(const std::string& Name);

}  // namespace zefa
