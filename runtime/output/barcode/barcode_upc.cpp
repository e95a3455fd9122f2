#include "runtime/output/barcode/barcode_upc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/output/base_report.h"

namespace zefa {

namespace {

// Digit patterns (module widths) as drawn in the left half, space first; the
// right half draws them bar first, the even-parity left digits reversed.
constexpr const char* kUPCDigit[10] = {"3211", "2221", "2122", "1411", "1132",
                                       "1231", "1114", "1312", "1213", "3112"};
constexpr const char* kOuterGuard = "111";
constexpr const char* kCentreGuard = "11111";
// Parity of the six left-half digits by the leading EAN digit: "E" draws the
// pattern reversed. UPC-A is the row of 0.
constexpr const char* kEANParity[10] = {"OOOOOO", "OOEOEE", "OOEEOE", "OOEEEO", "OEOOEE",
                                        "OEEOOE", "OEEEOO", "OEOEOE", "OEOEEO", "OEEOEO"};

}  // namespace

TPKBarsUPC::TPKBarsUPC(TBaseReport* Report) : TPKBarsBase(Report) {
  Modulus = 10;
  FUseChecksum = true;
}

void TPKBarsUPC::SetText(const std::string& S) {
  TPKBarsBase::SetText(S);
  FText = Digits();
}

std::string TPKBarsUPC::Digits() const {
  const std::size_t Len = static_cast<std::size_t>(std::clamp(ValidLength, 0, 64));
  std::string D = FText.substr(0, std::min(FText.size(), Len));
  D.insert(0, Len - D.size(), '0');
  return D;
}

std::string_view TPKBarsUPC::GetCharPattern(uint8_t C) {
  return C >= '0' && C <= '9' ? kUPCDigit[C - '0'] : std::string_view();
}

std::string TPKBarsUPC::GetChecksumText() {
  std::string D = Digits();
  // EAN: the leading (parity) digit counts once; of the rest the first,
  // third, ... weigh 3. UPC has no leading digit.
  int P = 0;
  if (ValidLength == 12 && !D.empty()) {
    P = D[0] - '0';
    D.erase(0, 1);
  }
  int Odd = 0, Other = 0;
  for (std::size_t i = 0; i < D.size(); ++i) (i % 2 == 0 ? Odd : Other) += D[i] - '0';
  return std::string(1, static_cast<char>('0' + (10 - (3 * Odd + Other + P) % 10) % 10));
}

std::string TPKBarsUPC::GetCodeText() { return Digits() + GetChecksumText(); }

void TPKBarsUPC::GetElementSize(char C, double& Width, double& Y, double& Height) {
  Width = (C >= '0' && C <= '9' ? C - '0' : 0) * BarWidth;
  Height = DrawingGuard || !FPrintReadable ? BarHeight : BarHeight - FReadableHeight / 2;
}

void TPKBarsUPC::DrawContent() {
  if (OnDrawBar || !BaseReport) {
    FReadableHeight = GetReadableHeight();
    CurrentX = GetLeft();
    CurrentY = GetBarTop();
    DrawSymbol();
    return;
  }
  TBaseReport& R = *BaseReport;
  // The whole font state comes back, so the size is exactly what it was
  // rather than re-derived from whole device pixels.
  TPKFontRecord Saved;
  R.GetFontRecord(Saved);
  try {
    R.SetFontSize(GetReadableFontSize());
    FReadableHeight = GetReadableHeight();
    CurrentX = GetLeft();
    CurrentY = GetBarTop();
    DrawSymbol();
    if (FPrintReadable) Print();
  } catch (...) {
    try {
      R.SetFontRecord(Saved);
    } catch (...) {
    }
    throw;
  }
  R.SetFontRecord(Saved);
}

void TPKBarsUPC::DrawSymbol() {
  std::string Code = GetCodeText();
  int P = 0;
  if (ValidLength == 12) {
    P = Code[0] - '0';
    Code.erase(0, 1);
  }
  // Six digits per half, whatever ValidLength was set to.
  if (Code.size() < 12) Code.insert(0, 12 - Code.size(), '0');
  Code.resize(12);
  DrawingGuard = true;
  DrawPattern(kOuterGuard, true, false);
  for (int k = 0; k < 12; ++k) {
    if (k == 6) {
      DrawingGuard = true;
      DrawPattern(kCentreGuard, false, false);
    }
    DrawingGuard = false;
    const std::string_view Pat = GetCharPattern(static_cast<uint8_t>(Code[k]));
    if (k < 6) {
      char Buf[4];
      std::copy(Pat.begin(), Pat.end(), Buf);
      if (kEANParity[P][k] == 'E') std::reverse(Buf, Buf + 4);
      DrawPattern(std::string_view(Buf, 4), false, false);
    } else {
      DrawPattern(Pat, true, false);
    }
  }
  DrawingGuard = true;
  DrawPattern(kOuterGuard, true, false);
}

double TPKBarsUPC::ReadableFontSize(const std::string& Zeros) {
  if (!BaseReport) return 0;
  TBaseReport& R = *BaseReport;
  const double Start = R.GetFontSize();
  if (!std::isfinite(Start) || Start <= 0) return 0.9 * Start;
  TPKFontRecord Saved;
  R.GetFontRecord(Saved);
  const double Room = GetWidth() - 11 * BarWidth;
  auto SizeAt = [&](int64_t k) { return Start - 0.1 * static_cast<double>(k); };
  auto Fits = [&](int64_t k) {
    R.SetFontSize(SizeAt(k));
    return !(Room < R.TextWidth(Zeros));
  };
  // Sizes Start - 0.1 k for k = 0 .. Last are above 0.
  int64_t Last = static_cast<int64_t>(std::min(std::ceil(Start * 10), 1e15)) - 1;
  for (int n = 0; n < 2 && Last > 0 && SizeAt(Last) <= 0; ++n) --Last;
  for (int n = 0; n < 2 && SizeAt(Last + 1) > 0; ++n) ++Last;
  double Found = Start;
  try {
    if (!Fits(0)) {
      // The text grows with the size, so the first size that fits is found
      // by halving instead of stepping through every tenth of a point; Last
      // + 1 stands for "none fits".
      int64_t Lo = 1, Hi = Last + 1;
      while (Lo < Hi) {
        const int64_t Mid = Lo + (Hi - Lo) / 2;
        if (Fits(Mid))
          Hi = Mid;
        else
          Lo = Mid + 1;
      }
      if (Lo <= Last) Found = SizeAt(Lo);
    }
  } catch (...) {
    try {
      R.SetFontRecord(Saved);
    } catch (...) {
    }
    throw;
  }
  R.SetFontRecord(Saved);
  return 0.9 * Found;
}

double TPKBarsUPC::GetReadableFontSize() { return ReadableFontSize("0000000000"); }

void TPKBarsUPC::PrintGroups(const std::string& First, const std::string& Left, const std::string& Right,
                             const std::string& Check, double AcrossFactor, const std::string& GroupZeros) {
  TBaseReport& R = *BaseReport;
  const int32_t SavedRotation = R.GetFontRotation();
  const double Size = R.GetFontSize();
  const bool Small = !Check.empty();  // UPC prints its outer digits small
  auto SetSmall = [&](bool On) {
    if (Small) R.SetFontSize(On ? Size * 2 / 3 : Size);
  };
  try {
    const double BW = BarWidth;
    const double LH = R.GetLineHeight();
    const double L = GetLeft(), Rt = GetRight(), B = GetBottom();
    // The first digit is measured at the size it prints in.
    SetSmall(true);
    const double Z1 = R.TextWidth("0");
    SetSmall(false);
    const double Zq = (42 * BW - R.TextWidth(GroupZeros)) / 2;
    if (BarCodeRotation == Rot0) {
      R.SetFontRotation(0);
      R.SetLineTop(GetBarBottom() - LH / 2);
      SetSmall(true);
      R.PrintRight(First, L - 2 * BW);
      SetSmall(false);
      R.PrintCenter(Left, L + 24 * BW);
      R.PrintCenter(Right, L + 71 * BW);
      if (!Check.empty()) {
        SetSmall(true);
        R.PrintLeft(Check, Rt + 2 * BW);
        SetSmall(false);
      }
    } else {
      R.SetFontRotation(BarCodeRotation * 90);
      // Along-the-code places of the four pieces, then the line across the code:
      // each group centred between its guard bars (modules 3-45 and 50-92) as
      // the unturned code centres it.
      // UPC's digits sit on the baseline of the unturned code, half a line
      // below the bars' bottom less the line's descent (SetLineTop puts the
      // baseline a descent above the line's foot); the text's place across
      // the code is its baseline.
      const double Inward = Small ? LH / 2 + R.GetLineDescent() : LH * AcrossFactor;
      double At[4];
      double Across;
      switch (BarCodeRotation) {
        case Rot90:
          At[0] = L + 2 * BW + Z1, At[1] = L - 3 * BW - Zq, At[2] = L - 50 * BW - Zq, At[3] = Rt - 2 * BW;
          Across = B - Inward;
          break;
        case Rot180:
          // The first digit keeps the two modules clear of the guard bars
          // that it keeps in the other turns.
          At[0] = L + 2 * BW + Z1, At[1] = L - 3 * BW - Zq, At[2] = L - 50 * BW - Zq, At[3] = Rt - 2 * BW;
          Across = B + Inward;
          break;
        default:
          At[0] = L - 2 * BW - Z1, At[1] = L + 3 * BW + Zq, At[2] = L + 50 * BW + Zq, At[3] = Rt + 2 * BW;
          Across = B + Inward;
          break;
      }
      const std::string* Piece[4] = {&First, &Left, &Right, &Check};
      for (int k = 0; k < 4; ++k) {
        if (Piece[k]->empty()) continue;
        const bool Outer = k == 0 || k == 3;
        if (Outer) SetSmall(true);
        if (BarCodeRotation == Rot180) {
          R.SetXPos(At[k]);
          R.SetYPos(Across);
        } else {
          R.SetXPos(Across);
          R.SetYPos(At[k]);
        }
        R.Print(*Piece[k]);
        if (Outer) SetSmall(false);
      }
    }
  } catch (...) {
    try {
      R.SetFontSize(Size);
      R.SetFontRotation(SavedRotation);
    } catch (...) {
    }
    throw;
  }
  R.SetFontRotation(SavedRotation);
}

void TPKBarsUPC::Print() {
  if (OnDrawBar || !FPrintReadable || !BaseReport) return;
  const std::string D = Digits();
  PrintGroups(D.substr(0, 1), D.substr(1, 5), D.substr(6, 5), GetChecksumText(), 0.5, "00000");
}

TPKBarsEAN::TPKBarsEAN(TBaseReport* Report) : TPKBarsUPC(Report) { ValidLength = 12; }

double TPKBarsEAN::GetReadableFontSize() { return ReadableFontSize("000000000000"); }

void TPKBarsEAN::Print() {
  if (OnDrawBar || !FPrintReadable || !BaseReport) return;
  const std::string D = GetCodeText();  // 13 digits, the check digit last
  PrintGroups(D.substr(0, 1), D.substr(1, 6), D.substr(7, 6), std::string(), 2.0 / 3, "000000");
}

}  // namespace zefa
