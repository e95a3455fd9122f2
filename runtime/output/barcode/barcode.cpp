/*
 * Turns a text into strings of bar and space widths and draws them as filled rectangles on a
 * report, or hands them to a hook, for four linear symbologies. SetText reduces the text to bytes
 * the symbology accepts; DrawBars then prepares the report and runs DrawContent, which sets the
 * cursor, lets DrawSymbol feed patterns to DrawPattern, and prints the readable text. DrawPattern
 * asks GetElementSize for each element and moves CurrentX past it. Start, end and centre of the
 * symbol are computed on demand from Position, the justification and GetWidth, so a symbology's
 * GetWidth has to agree with what its DrawSymbol draws.
 */
#include "runtime/output/barcode/barcode.h"

#include <cmath>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/output/base_report.h"
#include "runtime/output/output_enums.h"

namespace zefa {

namespace {

// ---- Pattern tables ---------------------------------------------------------

// PostNet digits: five bars each, "2" full and "1" half, with a space ("0")
// after every bar.
constexpr const char* kPostNetDigit[10] = {
    "2020101010", "1010102020", "1010201020", "1010202010", "1020101020",
    "1020102010", "1020201010", "2010101020", "2010102010", "2010201010"};

// Interleaved 2 of 5 digits: five elements, "2" wide.
constexpr const char* k2of5Digit[10] = {"11221", "21112", "12112", "22111", "11212",
                                         "21211", "12211", "11122", "21121", "12121"};
// Four narrow elements open the symbol and a wide bar, a narrow space and a narrow bar close it.
// Together they make the WideFactor + 6 modules that GetWidth adds to the digit pairs.
constexpr const char* k2of5Start = "1111";
constexpr const char* k2of5Stop = "211";

// Code 39: the basic set in check-value order, and the nine elements (bar
// first, "2" wide) of each of its characters; the start/stop character last.
constexpr std::string_view kCode39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr const char* kCode39Pattern[44] = {
    "111221211", "211211112", "112211112", "212211111", "111221112", "211221111",  // 0-5
    "112221111", "111211212", "211211211", "112211211", "211112112", "112112112",  // 6-B
    "212112111", "111122112", "211122111", "112122111", "111112212", "211112211",  // C-H
    "112112211", "111122211", "211111122", "112111122", "212111121", "111121122",  // I-N
    "211121121", "112121121", "111111222", "211111221", "112111221", "111121221",  // O-T
    "221111112", "122111112", "222111111", "121121112", "221121111", "122121111",  // U-Z
    "121111212", "221111211", "122111211", "121212111", "121211121", "121112121",  // - . space $ / +
    "111212121",                                                                  // %
    "121121211"};                                                                 // *
// One past the 43 characters of kCode39Chars, so a lookup there cannot yield this pattern and no
// check value can stand for it.
constexpr int kCode39StartStop = 43;

// Full ASCII: the basic-set characters that stand for each code 0-127.
constexpr const char* kCode39Ascii[128] = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G", "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O",
    "$P", "$Q", "$R", "$S", "$T", "$U", "$V", "$W", "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E",
    " ",  "/A", "/B", "/C", "/D", "/E", "/F", "/G", "/H", "/I", "/J", "/K", "/L", "-",  ".",  "/O",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "/Z", "%F", "%G", "%H", "%I", "%J",
    "%V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "%K", "%L", "%M", "%N", "%O",
    "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G", "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O",
    "+P", "+Q", "+R", "+S", "+T", "+U", "+V", "+W", "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T"};

// Code 128: the six elements of values 0-105 (bar first), then the stop.
constexpr const char* kCode128Pattern[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Code 128 symbol values of the functions.
enum : uint8_t {
  // Values 100 and 101 have two meanings, depending on the set in force: 100 is CODE B in set A
  // but FNC4 in set B, and 101 is CODE A in set B but FNC4 in set A.
  kValFNC3 = 96, kValFNC2 = 97, kValShift = 98, kValCodeC = 99, kValCodeB = 100, kValFNC4B = 100,
  kValCodeA = 101, kValFNC4A = 101, kValFNC1 = 102, kValStartA = 103, kValStop = 106
};

bool IsDigit(uint8_t C) { return C >= '0' && C <= '9'; }

// Set A: 32-95 as values 0-63, the controls 0-31 as 64-95, and the specials
// that have a meaning in set A (CODE A itself has none there).
int Code128ValueA(uint8_t C) {
  // 'A' (65) becomes 33 and a tab (9) becomes 73. Codes 96-127 end in the default, and that -1
  // makes Encode try set B.
  if (C >= 32 && C <= 95) return C - 32;
  if (C < 32) return C + 64;
  switch (C) {
    case kCode128FNC1: return kValFNC1;
    case kCode128FNC2: return kValFNC2;
    case kCode128FNC3: return kValFNC3;
    case kCode128FNC4: return kValFNC4A;
    case kCode128CodeB: return kValCodeB;
    case kCode128CodeC: return kValCodeC;
    case kCode128Shift: return kValShift;
    default: return -1;
  }
}

// Set B: 32-127 as values 0-95 and the specials but CODE B.
int Code128ValueB(uint8_t C) {
  // 'a' (97) becomes 65. The controls 0-31 give -1 here, which sends Encode to set A.
  if (C >= 32 && C <= 127) return C - 32;
  switch (C) {
    case kCode128FNC1: return kValFNC1;
    case kCode128FNC2: return kValFNC2;
    case kCode128FNC3: return kValFNC3;
    case kCode128FNC4: return kValFNC4B;
    case kCode128CodeA: return kValCodeA;
    case kCode128CodeC: return kValCodeC;
    case kCode128Shift: return kValShift;
    default: return -1;
  }
}

// Value of a plain character (0-127) in the other set that a SHIFT reaches.
int Code128ShiftedValue(TCodePage128 From, uint8_t C) {
  // Both value functions also accept function bytes such as FNC1, so this test keeps them from
  // being taken as the shifted character.
  if (C > 127) return -1;
  return From == cpCodeA ? Code128ValueB(C) : Code128ValueA(C);
}

int DigitValue(char C) { return C >= '0' && C <= '9' ? C - '0' : 0; }

}  // namespace

// ---- TPKBarsBase -------------------------------------------------------------

TPKBarsBase::TPKBarsBase(TBaseReport* Report) : BaseReport(Report) {
  // The symbol is anchored at the print position the report has now; later moves of the report do
  // not carry it along.
  if (Report) {
    Position = Report->GetXPos();
    Top = Report->GetYPos();
  }
}

std::string TPKBarsBase::Text() const { return Cp1252ToUtf8(FText); }

// The filter runs once, with the options as they stand at this call. For Code 39, Extended must
// therefore be set before the text, because characters dropped here do not return when it is
// switched on later.
void TPKBarsBase::SetText(const std::string& S) {
  // A character outside Windows-1252 becomes byte 255, which no symbology accepts.
  const std::string bytes = Utf8ToCp1252(S, '\xFF');
  FText.clear();
  for (char c : bytes)
    if (IsValidChar(static_cast<uint8_t>(c))) FText += c;
}

// Left means the end where the code starts, not the smaller coordinate. With Position 5, width 2
// and pjCenter it is 4 at Rot0 but 6 at Rot90, where the code runs toward smaller values.
double TPKBarsBase::GetLeft() {
  const double W = GetWidth();
  switch (BarCodeJustify) {
    case pjCenter: return RotatedBack() ? Position + W / 2 : Position - W / 2;
    case pjRight: return RotatedBack() ? Position + W : Position - W;
    default: return Position;
  }
}

// The end of the code, opposite GetLeft: with Position 5, width 2 and pjCenter it is 6 at Rot0 and
// 4 at Rot180.
double TPKBarsBase::GetRight() {
  const double W = GetWidth();
  switch (BarCodeJustify) {
    case pjRight: return Position;
    case pjCenter: return RotatedBack() ? Position - W / 2 : Position + W / 2;
    default: return RotatedBack() ? Position - W : Position + W;
  }
}

double TPKBarsBase::GetCenter() {
  const double W = GetWidth();
  switch (BarCodeJustify) {
    case pjCenter: return Position;
    case pjRight: return RotatedBack() ? Position + W / 2 : Position - W / 2;
    default: return RotatedBack() ? Position - W / 2 : Position + W / 2;
  }
}

// Moves the anchor and the justification together, so this edge stays in place when the text or
// the bar width changes afterwards.
void TPKBarsBase::SetLeft(double X) {
  Position = X;
  BarCodeJustify = pjLeft;
}

void TPKBarsBase::SetCenter(double X) {
  Position = X;
  BarCodeJustify = pjCenter;
}

void TPKBarsBase::SetRight(double X) {
  Position = X;
  BarCodeJustify = pjRight;
}

double TPKBarsBase::GetReadableHeight() {
  if (!BaseReport || !FPrintReadable) return 0;
  BaseReport->UpdateLineHeight();
  return BaseReport->GetLineHeight();
}

// Text above the bars pushes them one text line away from Top, in the direction the bars grow.
// With Top 1 and a line of 0.2 they start at 1.2 for Rot0 and at 0.8 for Rot180.
double TPKBarsBase::GetBarTop() {
  if (!PrintTop) return Top;
  const double RH = GetReadableHeight();
  return RotatedAcrossBack() ? Top - RH : Top + RH;
}

void TPKBarsBase::SetBarTop(double Y) { Top = PrintTop ? Y - GetReadableHeight() : Y; }

double TPKBarsBase::GetBarBottom() {
  const double Extent = BarHeight + (PrintTop ? GetReadableHeight() : 0);
  return RotatedAcrossBack() ? Top - Extent : Top + Extent;
}

// Counts the text line on whichever side it is printed, which gives the far edge of the whole
// symbol; GetBarBottom counts it just when it lies before the bars.
double TPKBarsBase::GetBottom() {
  const double Extent = BarHeight + GetReadableHeight();
  return RotatedAcrossBack() ? Top - Extent : Top + Extent;
}

void TPKBarsBase::SetBottom(double Y) { Top = Y - BarHeight - GetReadableHeight(); }

// A NaN or an infinity in one of these would spread into the rectangle coordinates, so it is
// rejected before the canvas is fetched or the hook is called.
void TPKBarsBase::CheckGeometry() const {
  for (double v : {BarWidth, BarHeight, WideFactor, Position, Top})
    if (!std::isfinite(v)) RaiseError(Trans("Invalid bar code size or position."));
}

void TPKBarsBase::DrawBars() {
  if (!OnDrawBar && !BaseReport) RaiseError(Trans("TBaseReport object not defined.  Printing Aborted."));
  CheckGeometry();
  // The hook path leaves before brush, pen and pixel sizes are set, since DrawBar passes the hook
  // the plain rectangle and needs none of them.
  if (OnDrawBar) {
    DrawContent();
    return;
  }
  // The canvas raises when the report is not printing, before anything changes.
  TCanvas* Canvas = BaseReport->GetCanvas();
  // Brush and pen are copied, because the canvas's own objects change with the SetBrush and SetPen
  // calls below.
  TBrush SavedBrush;
  SavedBrush.Assign(Canvas->Brush());
  TPen SavedPen;
  SavedPen.Assign(Canvas->Pen());
  auto Restore = [&] {
    BaseReport->SetBrush(SavedBrush.Color(), SavedBrush.Style(), SavedBrush.Bitmap());
    BaseReport->SetPen(SavedPen.Color(), SavedPen.Style(), SavedPen.Width(), SavedPen.Mode());
  };
  try {
    BaseReport->SetBrush(clBlack, bsSolid, nullptr);
    BaseReport->SetPen(clBlack, psInsideFrame, 1, pmCopy);
    // One dot is 1/DPI inch, converted to user units. A resolution of zero or less counts as 1 to
    // avoid a division by zero. Both sizes must be known before DrawContent, as DrawBar subtracts
    // them.
    FPixel = BaseReport->XI2U(1.0 / (BaseReport->XDPI > 0 ? BaseReport->XDPI : 1));
    FPixelY = BaseReport->YI2U(1.0 / (BaseReport->YDPI > 0 ? BaseReport->YDPI : 1));
    DrawContent();
  } catch (...) {
    try {
      Restore();
    } catch (...) {
      // The first failure is the one to report.
    }
    // The inner handler has ended by now, so this rethrows the drawing failure and not one raised
    // by Restore.
    throw;
  }
  Restore();
}

// The cursor has to be placed before DrawSymbol, which moves CurrentX along the code. Print works
// its position out from the geometry again and does not depend on where the cursor ended.
void TPKBarsBase::DrawContent() {
  CurrentX = GetLeft();
  CurrentY = GetBarTop();
  DrawSymbol();
  Print();
}

void TPKBarsBase::DrawPattern(std::string_view Pattern, bool FirstIsBar, bool AddGap) {
  const bool Forward = !RotatedBack();
  // These live outside the loop, so a GetElementSize that sets just the width leaves Y and H at
  // the full bar.
  double W = BarWidth, Y = CurrentY, H = BarHeight;
  for (std::size_t i = 0; i < Pattern.size(); ++i) {
    GetElementSize(Pattern[i], W, Y, H);
    // Elements count from 1: odd ones are bars when the pattern starts with a bar.
    if ((i % 2 == 0) == FirstIsBar) {
      // CurrentX is the coordinate along the code and Y the one across it. At 90 and 270 degrees
      // the code runs vertically, so the two change places in the rectangle.
      switch (BarCodeRotation) {
        case Rot0: DrawBar(CurrentX, Y, CurrentX + W, Y + H); break;
        case Rot90: DrawBar(Y, CurrentX, Y + H, CurrentX - W); break;
        case Rot180: DrawBar(CurrentX, Y, CurrentX - W, Y - H); break;
        case Rot270: DrawBar(Y, CurrentX, Y - H, CurrentX + W); break;
      }
    }
    // Spaces advance the cursor just as bars do; that is the whole effect of a space.
    CurrentX += Forward ? W : -W;
  }
  // The narrow gap between characters is for patterns that end with a bar, as those of Code 39 do;
  // without it two bars would merge.
  if (AddGap) CurrentX += Forward ? BarWidth : -BarWidth;
}

void TPKBarsBase::DrawBar(double X1, double Y1, double X2, double Y2) {
  if (OnDrawBar) {
    OnDrawBar(X1, Y1, X2, Y2);
    return;
  }
  // A filled rectangle covers one device pixel more than its size; that
  // pixel comes off the bar's width, whichever way the symbol is turned, so
  // that bars keep their module widths (taken off the length instead, or
  // off an edge that lies before the start, the bars of a turned symbol
  // grow and it misreads).
  if (BarCodeRotation == Rot0 || BarCodeRotation == Rot180)
    X2 += X2 < X1 ? FPixel : -FPixel;
  else
    Y2 += Y2 < Y1 ? FPixelY : -FPixelY;
  // With FPixel 0.01, a bar from 2 to 2.05 is sent as 2 to 2.04, and one running back from 2 to
  // 1.95 as 2 to 1.96.
  BaseReport->Rectangle(X1, Y1, X2, Y2);
}

std::string TPKBarsBase::ReadableText() {
  std::string S = FText;
  if (PrintChecksum) S += GetChecksumText();
  std::string Kept;
  // The limit removes the Code 128 function bytes 241-248, which control the encoding and are not
  // text to be read.
  for (char c : S)
    if (static_cast<uint8_t>(c) <= 200) Kept += c;
  return Cp1252ToUtf8(Kept);
}

void TPKBarsBase::Print() {
  if (OnDrawBar || !FPrintReadable || !BaseReport) return;
  TBaseReport& R = *BaseReport;
  // The font rotation belongs to the report, so it is put back on the normal path and on the
  // failure path alike.
  const int32_t SavedRotation = R.GetFontRotation();
  try {
    if (PrintTop)
      R.SetFontBottom(GetBarTop());
    else
      R.SetLineTop(GetBarBottom());
    const std::string S = ReadableText();
    // Unrotated text can use the report's own justified printing. For the other rotations the
    // start point is computed by hand, and it replaces the vertical position set above.
    if (BarCodeRotation == Rot0) {
      R.SetFontRotation(0);
      switch (TextJustify) {
        case pjCenter: R.PrintCenter(S, GetCenter()); break;
        case pjRight: R.PrintRight(S, GetRight()); break;
        default: R.PrintLeft(S, GetLeft()); break;
      }
    } else {
      // The enumerators count quarter turns, so Rot270, with value 3, gives 270 degrees.
      R.SetFontRotation(BarCodeRotation * 90);
      const double TW = R.TextWidth(S);
      const double LH = R.GetLineHeight();
      const double D = R.GetLineDescent();
      // Along the code the text starts where its first character must stand.
      double Along;
      // Text runs the same way as the code: toward smaller coordinates at 90 and 180, toward
      // larger ones at 270. Centred on 4 with a width of 1, it starts at 4.5 for Rot90 and at 3.5
      // for Rot270.
      switch (TextJustify) {
        case pjCenter: Along = GetCenter() + (BarCodeRotation == Rot270 ? -TW / 2 : TW / 2); break;
        case pjRight: Along = GetRight() + (BarCodeRotation == Rot270 ? -TW : TW); break;
        default: Along = GetLeft(); break;
      }
      double Across;
      // The baseline lies a line height less the descent beyond the edge the text hangs from. With
      // Top 1, BarHeight 0.5, LH 0.2, D 0.05 and the text after the bars, that is 1.65 at Rot90
      // and 0.35 at Rot180 and Rot270.
      switch (BarCodeRotation) {
        case Rot90: Across = PrintTop ? LH + Top - D : LH + Top + BarHeight - D; break;
        case Rot180: Across = PrintTop ? GetBarTop() + D : GetBottom() + D; break;
        default: Across = PrintTop ? Top - LH + D : Top - BarHeight - LH + D; break;
      }
      // At 180 degrees the code still runs along X; at 90 and 270 it runs along Y, so the two
      // coordinates swap.
      if (BarCodeRotation == Rot180) {
        R.SetXPos(Along);
        R.SetYPos(Across);
      } else {
        R.SetXPos(Across);
        R.SetYPos(Along);
      }
      R.Print(S);
    }
  } catch (...) {
    try {
      // A second failure here is swallowed so that the first one reaches the caller.
      R.SetFontRotation(SavedRotation);
    } catch (...) {
    }
    throw;
  }
  R.SetFontRotation(SavedRotation);
}

// ---- PostNet -------------------------------------------------------------------

TPKBarsPostNet::TPKBarsPostNet(TBaseReport* Report) : TPKBarsBase(Report) {
  Modulus = 10;
  FUseChecksum = true;
}

// Lengths are adjusted after the filter, so "12345-6789" counts as nine digits. Longer texts lose
// their tail beyond 11 digits; shorter ones get zeros in front, "123" becoming "00123" and an
// empty text "00000".
void TPKBarsPostNet::SetText(const std::string& S) {
  TPKBarsBase::SetText(S);
  if (FText.size() > 11) FText.resize(11);
  if (FText.size() < 5) FText.insert(0, 5 - FText.size(), '0');
}

// The width drawn, element by element: the spaces keep their fixed width
// whatever the bar width, so no multiple of the bar width measures it, and
// justified and centred symbols and their readable text go by this.
double TPKBarsPostNet::GetWidth() {
  auto widthOf = [this](std::string_view Pattern) {
    double Sum = 0;
    for (char C : Pattern) {
      double W = BarWidth, Y = 0, H = 0;
      GetElementSize(C, W, Y, H);
      Sum += W;
    }
    return Sum;
  };
  // The same frame patterns as in DrawSymbol. Five digits and a check digit make 32 bars and 31
  // spaces; with BarWidth 0.01 that is 0.32 + 31 x 0.0254 = 1.1074.
  double Width = widthOf("20") + widthOf("2");
  for (char c : GetCodeText()) Width += widthOf(GetCharPattern(static_cast<uint8_t>(c)));
  return Width;
}

std::string_view TPKBarsPostNet::GetCharPattern(uint8_t C) {
  return IsDigit(C) ? kPostNetDigit[C - '0'] : std::string_view();
}

std::string TPKBarsPostNet::GetChecksumText() {
  if (!FUseChecksum) return {};
  int Sum = 0;
  for (char c : FText) Sum += DigitValue(c);
  // Digits 12345 add up to 15, so the check digit is 5. The outer remainder turns 10 into 0 when
  // the sum is already a multiple of ten.
  return std::string(1, static_cast<char>('0' + (10 - Sum % 10) % 10));
}

// Both bar cases set all three values, because a half bar before them leaves its own top and
// height behind. A space can leave those two alone, as it is not drawn.
void TPKBarsPostNet::GetElementSize(char C, double& Width, double& Y, double& Height) {
  switch (C) {
    case '0':
      // The spaces keep a fixed width whatever the bar width.
      Width = 0.0254;
      break;
    case '1':
      // Half bars stand on the edge where the full bars end, in every rotation.
      Width = BarWidth;
      // With BarHeight 0.5 a half bar is 0.2 high and starts 0.3 further on, so it ends level with
      // a full bar.
      Height = 0.4 * BarHeight;
      Y = RotatedAcrossBack() ? CurrentY - 0.6 * BarHeight : CurrentY + 0.6 * BarHeight;
      break;
    default:
      Width = BarWidth;
      Height = BarHeight;
      Y = CurrentY;
      break;
  }
}

std::string TPKBarsPostNet::GetCodeText() { return FText + GetChecksumText(); }

void TPKBarsPostNet::DrawSymbol() {
  // The digit patterns end with their own space, so no pattern here asks for a gap.
  DrawPattern("20", true, false);
  for (char c : GetCodeText()) DrawPattern(GetCharPattern(static_cast<uint8_t>(c)), true, false);
  DrawPattern("2", true, false);
}

// ---- Interleaved 2 of 5 --------------------------------------------------------

TPKBars2of5::TPKBars2of5(TBaseReport* Report) : TPKBarsBase(Report) {
  // The base class leaves WideFactor at 0, which would give wide elements no width at all.
  WideFactor = 3.0;
  Modulus = 10;
}

double TPKBars2of5::GetWidth() {
  // Rounds up to whole pairs, matching the zero that GetCodeText puts in front of an odd count.
  // Each digit has two wide and three narrow elements: five digits without a check digit and
  // WideFactor 3 give 3 + 18 x 3 + 6 = 63 modules.
  const std::size_t Pairs = (FText.size() + (FUseChecksum ? 1 : 0) + 1) / 2;
  return (WideFactor + (2 * WideFactor + 3) * 2 * static_cast<double>(Pairs) + 6) * BarWidth;
}

std::string_view TPKBars2of5::GetCharPattern(uint8_t C) {
  return IsDigit(C) ? k2of5Digit[C - '0'] : std::string_view();
}

std::string TPKBars2of5::GetChecksumText() {
  if (!FUseChecksum) return {};
  // From the right: the last digit weighs 3, the one before 1, and so on.
  int Sum = 0;
  // For 12345 the sum is 5x3 + 4x1 + 3x3 + 2x1 + 1x3 = 33, so the check digit is 7. Weighing from
  // the right means a zero padded in front changes nothing.
  for (std::size_t i = 0; i < FText.size(); ++i)
    Sum += DigitValue(FText[FText.size() - 1 - i]) * (i % 2 == 0 ? 3 : 1);
  return std::string(1, static_cast<char>('0' + (10 - Sum % 10) % 10));
}

void TPKBars2of5::GetElementSize(char C, double& Width, double& Y, double& Height) {
  Width = C == '2' ? BarWidth * WideFactor : BarWidth;
}

std::string TPKBars2of5::GetCodeText() {
  std::string S = FText + GetChecksumText();
  // Digits are encoded two at a time, so the count must be even. The zero goes in front, where it
  // keeps the numeric value: "12345" becomes "012345".
  if (S.size() % 2) S.insert(0, 1, '0');
  return S;
}

void TPKBars2of5::DrawSymbol() {
  DrawPattern(k2of5Start, true, false);
  const std::string S = GetCodeText();
  for (std::size_t i = 0; i + 1 < S.size(); i += 2) {
    // The first digit of a pair gives the bars, the second the spaces.
    const std::string_view B = GetCharPattern(static_cast<uint8_t>(S[i]));
    const std::string_view Sp = GetCharPattern(static_cast<uint8_t>(S[i + 1]));
    // The loop below reads five elements of each pattern without a bounds check, so both must have
    // that length.
    if (B.size() != 5 || Sp.size() != 5) continue;
    char Pair[10];
    for (int k = 0; k < 5; ++k) {
      // For the pair "12", the bars 21112 and the spaces 12112 interleave to 2112111122.
      Pair[2 * k] = B[k];
      Pair[2 * k + 1] = Sp[k];
    }
    DrawPattern(std::string_view(Pair, 10), true, false);
  }
  DrawPattern(k2of5Stop, true, false);
}

// ---- Code 39 -------------------------------------------------------------------

TPKBarsCode39::TPKBarsCode39(TBaseReport* Report) : TPKBarsBase(Report) {
  WideFactor = 3.0;
  Modulus = 43;
}

bool TPKBarsCode39::IsValidChar(uint8_t C) {
  // In the basic set '*' is refused, and with Extended it is written as "/J", so the start/stop
  // pattern cannot turn up inside the data.
  if (Extended) return C <= 127;
  return C != 0 && kCode39Chars.find(static_cast<char>(C)) != std::string_view::npos;
}

std::string TPKBarsCode39::GetExtendedText() {
  std::string S;
  for (char c : FText) {
    const auto C = static_cast<uint8_t>(c);
    // The text may have been filtered under the other setting of Extended, so each byte is tested
    // again. With Extended "a1" becomes "+A1"; without it a lower-case letter left in the text is
    // skipped.
    if (Extended) {
      if (C <= 127) S += kCode39Ascii[C];
    } else if (C != 0 && kCode39Chars.find(c) != std::string_view::npos) {
      S += c;
    }
  }
  return S;
}

std::string TPKBarsCode39::GetChecksumText() {
  if (!FUseChecksum) return {};
  // Over the characters actually encoded, so that an extended symbol carries
  // one basic check character like any other.
  int Sum = 0;
  // The expansion yields basic-set characters alone, so each lookup succeeds. "A1" gives 10 + 1 =
  // 11, whose check character is 'B'.
  for (char c : GetExtendedText()) Sum += static_cast<int>(kCode39Chars.find(c));
  return std::string(1, kCode39Chars[Sum % 43]);
}

std::string TPKBarsCode39::GetCodeText() { return GetExtendedText() + GetChecksumText(); }

double TPKBarsCode39::GetWidth() {
  const double n = static_cast<double>(GetCodeText().size());
  // Each character has three wide and six narrow elements; the 2 stands for the start and stop
  // characters, with a gap between neighbours. "A1" without a check character at WideFactor 3
  // takes 15 x 4 + 3 = 63 modules.
  return (3 * WideFactor + 6) * (n + 2) * BarWidth + (n + 1) * BarWidth;
}

std::string_view TPKBarsCode39::GetCharPattern(uint8_t C) {
  if (C == '*') return kCode39Pattern[kCode39StartStop];
  if (C == 0) return {};
  const std::size_t i = kCode39Chars.find(static_cast<char>(C));
  return i == std::string_view::npos ? std::string_view() : kCode39Pattern[i];
}

void TPKBarsCode39::GetElementSize(char C, double& Width, double& Y, double& Height) {
  Width = C == '2' ? BarWidth * WideFactor : BarWidth;
}

void TPKBarsCode39::DrawSymbol() {
  DrawPattern(GetCharPattern('*'), true, true);
  for (char c : GetCodeText()) DrawPattern(GetCharPattern(static_cast<uint8_t>(c)), true, true);
  // The gap after the stop character moves the cursor but draws nothing, and GetWidth leaves it
  // out.
  DrawPattern(GetCharPattern('*'), true, true);
}

// ---- Code 128 ------------------------------------------------------------------

TPKBarsCode128::TPKBarsCode128(TBaseReport* Report) : TPKBarsBase(Report) {
  Modulus = 103;
  FUseChecksum = true;
}

std::vector<uint8_t> TPKBarsCode128::Encode(int32_t Limit) {
  std::vector<uint8_t> Out;
  const std::string& T = FText;
  const std::size_t N = T.size();
  auto At = [&](std::size_t i) { return static_cast<uint8_t>(T[i]); };
  auto Put = [&](int V) { Out.push_back(static_cast<uint8_t>(V)); };
  TCodePage128 Cur = StartCodePage;
  std::size_t i = 0;
  while (i < N) {
    // The limit is tested between steps, and a step can add up to three values, so the result may
    // run slightly past it. EncodeText needs to know just that a cut attempt is not shorter than
    // the limit.
    if (Limit > 0 && Out.size() >= static_cast<std::size_t>(Limit)) break;
    const uint8_t C = At(i);
    // When optimizing, Encode picks the sets itself, so set changes and shifts written in the text
    // are ignored. FNC1 to FNC4 lie below this range and are kept.
    if (Optimize && C >= kCode128CodeA && C <= kCode128Shift) {
      ++i;
      continue;
    }
    if (Optimize && Cur != cpCodeC) {
      std::size_t Run = 0;
      while (i + Run < N && IsDigit(At(i + Run))) ++Run;
      // Six digits cost four values in set C instead of six. An odd run first gives one digit to
      // the current set: in set B "1234567" becomes 17, 99, 23, 45, 67.
      if (Run > 5 && Run % 2 == 0) {
        Put(kValCodeC);
        Cur = cpCodeC;
      }
    }
    if (Cur == cpCodeC) {
      if (C == kCode128CodeC) {
        ++i;
      } else if (IsDigit(C) && i + 1 < N && IsDigit(At(i + 1))) {
        Put((C - '0') * 10 + (At(i + 1) - '0'));
        i += 2;
      } else if (C == kCode128FNC1) {
        Put(kValFNC1);
        ++i;
      } else if (C == kCode128CodeA) {
        Put(kValCodeA);
        Cur = cpCodeA;
        ++i;
      } else if (C == kCode128CodeB) {
        Put(kValCodeB);
        Cur = cpCodeB;
        ++i;
      } else if (C == kCode128Shift) {
        // Set C has no shift; the next character finds its set by itself.
        ++i;
      } else {
        TCodePage128 Next;
        // Reached by a digit without a partner or by a character set C lacks. Set B is tried
        // first, which leaves set A for the controls 0-31.
        if (Code128ValueB(C) >= 0) {
          Put(kValCodeB);
          Put(Code128ValueB(C));
          Next = cpCodeB;
        } else if (Code128ValueA(C) >= 0) {
          Put(kValCodeA);
          Put(Code128ValueA(C));
          Next = cpCodeA;
        } else {
          ++i;
          continue;
        }
        ++i;
        // When four digits follow, the symbol goes straight back to set C and Cur stays as it is.
        // From set C, "12a3456" gives 12, 100, 65, 99, 34, 56.
        const bool FourDigits = i + 4 <= N && IsDigit(At(i)) && IsDigit(At(i + 1)) && IsDigit(At(i + 2)) &&
                                IsDigit(At(i + 3));
        if (FourDigits)
          Put(kValCodeC);
        else
          Cur = Next;
      }
      continue;
    }
    // Sets A and B.
    const bool InA = Cur == cpCodeA;
    const uint8_t SelfCode = InA ? kCode128CodeA : kCode128CodeB;
    // Without this test the code for the set already in force would be found in the other set's
    // table below and cause a needless switch there, leaving Cur out of step with the symbol.
    if (C == SelfCode) {
      ++i;
      continue;
    }
    if (C == kCode128Shift) {
      // A shift changes the set of the one character after it only; without
      // such a character there is nothing to shift.
      const int V = i + 1 < N ? Code128ShiftedValue(Cur, At(i + 1)) : -1;
      // In set A a shift before 'a' gives 98, 65. Cur stays unchanged, so the character after it
      // is read in set A again.
      if (V >= 0) {
        Put(kValShift);
        Put(V);
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    const int Own = InA ? Code128ValueA(C) : Code128ValueB(C);
    const int Other = InA ? Code128ValueB(C) : Code128ValueA(C);
    if (Own >= 0) {
      Put(Own);
      // These values change the set for the reader of the symbol, so Cur has to follow or later
      // characters would be encoded from the wrong table.
      if (C == kCode128CodeC)
        Cur = cpCodeC;
      else if (C == kCode128CodeA)
        Cur = cpCodeA;
      else if (C == kCode128CodeB)
        Cur = cpCodeB;
    } else if (Other >= 0) {
      // A character found just in the other set brings a lasting switch, not a shift: 'a' in set A
      // gives 100, 65 and continues in set B.
      Put(InA ? kValCodeB : kValCodeA);
      Put(Other);
      Cur = InA ? cpCodeB : cpCodeA;
    }
    ++i;
  }
  return Out;
}

std::vector<uint8_t> TPKBarsCode128::EncodeText() {
  // Without Optimize, the chosen start set and the set changes in the text decide the encoding.
  if (!Optimize) {
    CodePageUsed = CodePage;
    StartCodePage = CodePage;
    return Encode(0);
  }
  std::vector<uint8_t> Best;
  bool Have = false;
  for (TCodePage128 Cp : {cpCodeA, cpCodeB, cpCodeC}) {
    // StartCodePage serves as the input of Encode and is left at the last set tried; CodePageUsed
    // holds the winner. For "1234" sets A and B need four values and set C two, so C wins.
    StartCodePage = Cp;
    // An attempt that reaches the best length so far cannot win (ties go to
    // the earlier start set), so it stops there.
    std::vector<uint8_t> V = Encode(Have ? static_cast<int32_t>(Best.size()) : 0);
    if (!Have || V.size() < Best.size()) {
      Best = std::move(V);
      CodePageUsed = Cp;
      Have = true;
    }
  }
  return Best;
}

std::vector<uint8_t> TPKBarsCode128::SymbolValues() {
  std::vector<uint8_t> Values = EncodeText();
  // CodePageUsed is settled by EncodeText, so the encoding must come first. Sets A, B and C start
  // with 103, 104 and 105.
  const int Start = kValStartA + static_cast<int>(CodePageUsed);
  int64_t Sum = Start;
  // The start value counts once and each data value is weighted by its position from 1. "1234" in
  // set C gives 105 + 12x1 + 34x2 = 185, and 185 mod 103 is 82.
  for (std::size_t k = 0; k < Values.size(); ++k) Sum = (Sum + static_cast<int64_t>(k + 1) % 103 * Values[k]) % 103;
  Values.insert(Values.begin(), static_cast<uint8_t>(Start));
  Values.push_back(static_cast<uint8_t>(Sum));
  return Values;
}

// Each value takes 11 modules; the 35 are start and check with 11 each and the stop with 13.
// "1234" needs two values, so it is 57 modules wide. Every call encodes the text anew.
double TPKBarsCode128::GetWidth() { return (11.0 * static_cast<double>(EncodeText().size()) + 35) * BarWidth; }

// Takes a symbol value, not a character of the text as in the other symbologies.
std::string_view TPKBarsCode128::GetCharPattern(uint8_t C) {
  return C <= kValStop ? kCode128Pattern[C] : std::string_view();
}

std::string TPKBarsCode128::GetChecksumText() {
  // Hands back the check value itself as a byte, without translating it to a character of a code
  // set.
  return std::string(1, static_cast<char>(SymbolValues().back()));
}

void TPKBarsCode128::GetElementSize(char C, double& Width, double& Y, double& Height) {
  // The pattern digits are the module counts themselves, so WideFactor plays no part.
  Width = DigitValue(C) * BarWidth;
}

void TPKBarsCode128::DrawSymbol() {
  for (uint8_t V : SymbolValues()) DrawPattern(GetCharPattern(V), true, false);
  // The stop is drawn separately because it is not among SymbolValues and does not enter the check
  // sum. Its seventh element is the bar that closes the symbol.
  DrawPattern(GetCharPattern(kValStop), true, false);
}

}  // namespace zefa
