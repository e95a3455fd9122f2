// UPC-A and EAN-13 symbols: 95 modules, guard bars drawn at full height, data
// bars shortened by half a readable line, the readable digits in the usual
// groups at a size that fits the symbol.
#pragma once
#include <string>

#include "runtime/output/barcode/barcode.h"

namespace zefa {

class TPKBarsUPC : public TPKBarsBase {
 public:
  explicit TPKBarsUPC(TBaseReport* Report);

  bool DrawingGuard = false;  // the elements being drawn belong to a guard pattern
  int32_t ValidLength = 11;   // data digits: 11 for UPC-A, 12 for EAN-13

  // Keeps the digits, cut or padded on the left with "0" to ValidLength.
  void SetText(const std::string& S) override;
  void Print() override;
  double GetWidth() override { return 95 * BarWidth; }
  // The check digit is always part of the symbol.
  void SetUseChecksum(bool Value) override { FUseChecksum = true; }
  std::string_view GetCharPattern(uint8_t C) override;
  std::string GetChecksumText() override;
  void GetElementSize(char C, double& Width, double& Y, double& Height) override;
  std::string GetCodeText() override;
  bool IsValidChar(uint8_t C) override { return C >= '0' && C <= '9'; }
  // Point size of the readable digits: the largest size, in steps of 0.1
  // point down from the report's, at which the digits fit under the symbol
  // (the report's size when none does), times 0.9. 0 without a report.
  virtual double GetReadableFontSize();

 protected:
  void DrawContent() override;
  void DrawSymbol() override;
  // The data digits, exactly ValidLength of them.
  std::string Digits() const;
  double ReadableFontSize(const std::string& Zeros);
  // Prints the first digit, two groups and (UPC) the check digit, the
  // groups' places fixed by the symbol's modules.
  void PrintGroups(const std::string& First, const std::string& Left, const std::string& Right,
                   const std::string& Check, double AcrossFactor, const std::string& GroupZeros);

 private:
  double FReadableHeight = 0;
};

class TPKBarsEAN : public TPKBarsUPC {
 public:
  explicit TPKBarsEAN(TBaseReport* Report);
  void Print() override;
  double GetReadableFontSize() override;
};

}  // namespace zefa
