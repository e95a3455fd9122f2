/*
 * Carries report text from the caller to the page: it splits text at tabs, places it by
 * justification, measures and shortens it, fills in macros, and builds the status label and the
 * page selection. Lengths are converted between report units and inches by XU2I and XI2U at the
 * edges. The printing loops share FXPos, reading it back after one piece to place the next.
 * TextWidth drives TruncateText, which PrintTab uses. Macro either hands out a token or resolves
 * the number through MacroText, and ExpandMacros resolves tokens through the same MacroText.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/base_report.h"
#include "runtime/output/output_enums.h"

namespace zefa {

// While this is null, TextWidth measures with the device. Once set, the hook measures the texts
// holding chr(1) and must answer in pixels at XDPI, since its result goes through the same
// conversion.
TPKTFTextWidthFunc PKTFTextWidthHook = nullptr;

namespace {

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The class library's integer conversion: leading blanks, a sign, decimal
// digits or "$"/"0x" hexadecimal; anything else (or overflow) is an error.
int32_t StrToInt(const std::string& S) {
  auto fail = [&S]() -> int32_t { throw EConvertError("'" + S + "' is not a valid integer value"); };
  size_t i = 0;
  while (i < S.size() && S[i] == ' ') ++i;
  bool neg = false;
  if (i < S.size() && (S[i] == '-' || S[i] == '+')) neg = S[i++] == '-';
  int base = 10;
  if (i < S.size() && S[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Catches empty text, blanks alone, and a sign or hexadecimal prefix with no digit after it.
  if (i >= S.size()) return fail();
  int64_t v = 0;
  for (; i < S.size(); ++i) {
    const char c = S[i];
    int d;
    if (IsAsciiDigit(c)) d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return fail();
    v = v * base + d;
    // Checked after each digit, so v stays far below the int64_t limit however long the text is.
    // 2147483648 still passes here because "-2147483648" is valid; the check after the sign is
    // applied rejects the positive one.
    if (v > 0x80000000LL) return fail();
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return fail();
  return static_cast<int32_t>(v);
}

}  // namespace

// ---- Printing -------------------------------------------------------------------

void TBaseReport::Print(const std::string& Text) {
  size_t from = 0;
  for (;;) {
    const size_t tab = Text.find('\t', from);
    const std::string piece = Text.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
    // FXPos is read anew for each piece, so a piece starts where the position stands after the
    // previous one; Tab() does not move it.
    PrintLeftInch(piece, FXPos);
    if (tab == std::string::npos) break;
    Tab();
    from = tab + 1;
  }
}

void TBaseReport::PrintLeft(const std::string& Text, double X) { PrintJustify(Text, pjLeft, XU2I(X), 0, 0); }
void TBaseReport::PrintCenter(const std::string& Text, double X) { PrintJustify(Text, pjCenter, XU2I(X), 0, 0); }
void TBaseReport::PrintRight(const std::string& Text, double X) { PrintJustify(Text, pjRight, XU2I(X), 0, 0); }

// X, Margin and Width are in inches, while TabCharWidth is still in report units. Centring ignores
// Margin, right justification takes it off the right edge, and a block loses it on both sides.
// With Margin and Width 0, as the three methods above pass, X itself is the anchor.
void TBaseReport::PrintJustify(const std::string& Text, TPrintJustify Justify, double X, double Margin,
                               double Width) {
  switch (Justify) {
    case pjCenter:
      PrintCenterInch(Text, X + Width / 2);
      break;
    case pjRight:
      PrintRightInch(Text, X + Width - Margin);
      break;
    case pjBlock:
      PrintBlockInch(Text, X + Margin, Width - 2 * Margin);
      break;
    case pjLeft: {
      // Tab characters step to the next multiple of TabCharWidth from X. The
      // font stack is held so that codes in one piece carry into the next.
      const double t = XU2I(TabCharWidth);
      TRestoreOnExit oldLock(FontStackLock);
      FontStackLock = true;
      double start = X + Margin;
      size_t from = 0;
      size_t tab;
      while ((tab = Text.find('\t', from)) != std::string::npos) {
        if (tab > from) {
          PrintLeftInch(Text.substr(from, tab - from), start);
          start = FXPos;
        }
        // A tab width of zero would divide by zero and a negative one would step backwards, so in
        // these cases a tab moves nothing.
        if (t > 0 && std::isfinite(t)) {
          // With X = 1, t = 0.5 and start = 1.7, n is 1 and the next stop is 2.0. The added 0.001
          // makes a start just short of a stop count as being on it: 1.4995 goes to 2.0, not to
          // 1.5.
          const double n = std::trunc((start - X + 0.001) / t);
          start = X + t * (n + 1);
        }
        from = tab + 1;
      }
      // A text without tabs (most) goes on as it is, not copied.
      if (from == 0) PrintLeftInch(Text, start);
      else PrintLeftInch(Text.substr(from), start);
      break;
    }
  }
}

void TBaseReport::Tab(int32_t LeftWidth, int32_t RightWidth, int32_t TopWidth, int32_t BottomWidth,
                      int32_t Shade) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  // No operation defines a tab stop, so there is never a next stop to move to.
  FTabPending = false;
}

void TBaseReport::PrintTab(const std::string& Text) {
  Tab();
  // Without a tab stop the width is 0: only a text holding a token survives.
  const std::string s = TruncateText(Text, 0);
  if (!s.empty()) Print(s);
}

// ---- Measuring ------------------------------------------------------------------

double TBaseReport::TextWidth(const std::string& Text) {
  CheckPrinting();
  int32_t px;
  if (PKTFTextWidthHook && Text.find('\x01') != std::string::npos) {
    px = PKTFTextWidthHook(*this, Text);
  } else {
    SelectFont();
    {
      // Pairs with SelectFont even when measuring throws.
      TScopeGuard deselect([this] { DeselectFont(); });
      px = GetLocalDevice()->TextWidth(Text);
    }
    if (Text.empty()) px = 1;
  }
  // Pixels become inches scaled by FScaleX percent: 300 pixels at 600 dpi with FScaleX 50 give
  // 0.25 inch, which then becomes report units.
  return XI2U(static_cast<double>(px) * FScaleX / (static_cast<double>(XDPI) * 100));
}

TSize TBaseReport::GetTextExtent(const std::string& Text) {
  if (Text.empty()) return {};
  return GetCanvas()->TextExtent(Text);
}

// Moves the print position along the text direction. The division undoes scale and zoom, both in
// percent: 1 inch at FScaleX 50 and ZoomPercent 100 moves FXPos by 2. Rotation is in degrees; at
// 90 practically the whole move goes to FYPos, which decreases.
void TBaseReport::AdvanceX(double Width) {
  const double inches = XU2I(Width);
  const double w = inches * 10000 / (FScaleX * ZoomPercent);
  if (FFont.Rotation == 0) {
    FXPos += w;
    return;
  }
  const double r = FFont.Rotation * std::numbers::pi / 180;
  const double wy = inches * 10000 / (FScaleY * ZoomPercent);
  FXPos += std::cos(r) * w;
  FYPos -= std::sin(r) * wy;
}

std::string TBaseReport::TruncateText(const std::string& Text, double Width) {
  std::string r = Text;
  // A text holding a token comes back uncut, whatever its width.
  if (HasToken(r)) return r;
  while (!r.empty() && TextWidth(r) > Width) {
    // Trailing code groups go whole: back to (and with) their chr(1); a
    // chr(4) without a chr(1) before it goes alone.
    while (!r.empty() && r.back() == '\x04') {
      // The search starts before the closing chr(4). For "ab" followed by chr(1), "x" and chr(4),
      // the group goes first and then "b", leaving "a" to be measured again.
      const size_t open = r.size() >= 2 ? r.rfind('\x01', r.size() - 2) : std::string::npos;
      if (open == std::string::npos) r.pop_back();
      else r.erase(open);
    }
    if (r.empty()) break;
    r.erase(PrevCharStart(r, r.size()));
  }
  return r;
}

// ---- Macros and variables ---------------------------------------------------------

std::string TBaseReport::Macro(int32_t Number) {
  // File output keeps the token for ExpandMacros to fill in; number 12, the offset page number, is
  // fixed at once from the current page.
  if (OutputKind() == okFile && Number != 12) return MacroToken(Number);
  return MacroText(Number);
}

std::string TBaseReport::MacroText(int32_t Number) {
  switch (Number) {
    case 0: return FormatDateTime("ddddd", FJobDateTime);
    case 1: return FormatDateTime("dddddd", FJobDateTime);
    case 2: return FormatDateTime("mm/dd/yy", FJobDateTime);
    case 3: return FormatDateTime("dd/mm/yy", FJobDateTime);
    case 4: return FormatDateTime("t", FJobDateTime);
    case 5: return FormatDateTime("tt", FJobDateTime);
    case 6: return FormatDateTime("hh:nn ampm", FJobDateTime);
    case 7: return FormatDateTime("hh:nn", FJobDateTime);
    case 8: return std::to_string(FirstPage);
    case 9: return std::to_string(LastPage);
    case 10: return std::to_string(TotalPages);
    case 11: return std::to_string(FCurrentPage);
    // Widened before adding, so that a high page number plus the offset does not overflow 32 bits.
    case 12: return std::to_string(static_cast<int64_t>(FCurrentPage) + PageNumOffset);
    case 13: return GetDeviceName();
    case 14: return GetDriverName();
    case 15: return GetPort();
    default:
      // Number 16 reads macro string 0 and 35 reads string 19. A number past the end of the list
      // gives an empty text, as an unknown number does.
      if (Number >= 16 && Number <= 35 && Number - 16 < FMacroStrings->Count()) return FMacroStrings->Get(Number - 16);
      return {};
  }
}

namespace {

// The base report's macro table and its post-initialize variables.
class TReportTokens final : public TTokenValues {
 public:
  // Keeps only a reference, so the report must outlive this object; ExpandMacros makes one for a
  // single expansion.
  explicit TReportTokens(TBaseReport& Report) : report_(Report) {}
  std::string MacroText(int32_t Number) override { return report_.MacroText(Number); }
  std::string VariableText(const std::string& Name) override { return report_.GetPIVar(Name); }

 private:
  TBaseReport& report_;
};

}  // namespace

void TBaseReport::ExpandMacros(std::string& Text) {
  if (!HasToken(Text)) return;
  TReportTokens values(*this);
  Text = ExpandTokens(Text, values);
}

void TBaseReport::SetMacroStrings(const TStrings& Value) {
  FMacroStrings->Clear();
  for (int i = 0; i < Value.Count(); ++i) FMacroStrings->Add(Value.Get(i));
}

// ---- Job text ---------------------------------------------------------------------

void TBaseReport::UpdateStatus() {
  if (!FStatusLabel) return;
  std::string s = StatusFormat;
  size_t i = s.find('%');
  // A lone % at the end of the format has no code after it and stays as text.
  while (i != std::string::npos && i + 1 < s.size()) {
    const size_t codeLen = CharLen(s, i + 1);
    const char code = s[i + 1];
    std::string rep;
    bool passOver = false;
    switch (code >= 'a' && code <= 'z' ? static_cast<char>(code - 32) : code) {
      case '%': rep = "%"; break;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        const int line = code - '0';
        if (line < FStatusText->Count()) rep = FStatusText->Get(line);
        else passOver = true;
        break;
      }
      case 'C': rep = std::to_string(CurrentCopy); break;
      case 'D': rep = GetDeviceName(); break;
      case 'F': rep = std::to_string(FirstPage); break;
      case 'L': rep = std::to_string(LastPage); break;
      case 'N': rep = "\r"; break;
      case 'P': rep = std::to_string(FCurrentPage); break;
      case 'R': rep = GetDriverName(); break;
      case 'S': rep = std::to_string(StatusCopies); break;
      case 'T': rep = GetPort(); break;
      default: rep = "<ERROR-%" + s.substr(i + 1, codeLen) + ">"; break;
    }
    s.replace(i, 1 + codeLen, rep);
    // Goes on behind the inserted text, so a % inside a device name or status line is not read as
    // a code.
    i += rep.size();
    // A code for a status line that does not exist vanishes, and the character after it stays in
    // the text without being read as the start of a code.
    if (passOver && i < s.size()) i += CharLen(s, i);
    i = s.find('%', i);
  }
  // A printer that holds the job (paused) says so under the progress.
  for (const std::string& warning : GetLocalDevice()->Warnings()) s += "\r" + warning;
  FStatusLabel->SetCaption(s);
  ProcessMessages();
}

bool TBaseReport::PagesSelected(int32_t PageNum) {
  // Without a list the range counts, both ends included; kOpenLastPage leaves its end open.
  if (PageList.empty()) return FirstPage <= PageNum && (LastPage == kOpenLastPage || PageNum <= LastPage);
  size_t from = 0;
  for (;;) {
    const size_t comma = PageList.find(',', from);
    // Items are tried from left to right and the first hit ends the search, so a malformed item
    // raises EConvertError only if no earlier one matched. "2,5-7,10-" selects page 6 at its
    // second item and page 12 at its third.
    const std::string item =
        UpperCase(PageList.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    bool hit = false;
    // An empty item, as in "1,,3", and R select nothing; they must be caught here because StrToInt
    // would raise on them.
    if (item.empty() || item == "R") {
    } else if (item == "E" || item == "EVEN") {
      hit = PageNum % 2 == 0;
    } else if (item == "O" || item == "ODD") {
      hit = PageNum % 2 != 0;
    } else if (item == "A" || item == "ALL") {
      hit = true;
    } else {
      const size_t dash = item.find('-');
      if (dash == std::string::npos) {
        hit = PageNum == StrToInt(item);
      } else {
        const std::string a = item.substr(0, dash), b = item.substr(dash + 1);
        // "-5" means pages 1 to 5 and "10-" means 10 onwards. The first dash is the separator, so
        // a lower bound cannot be negative.
        const int32_t lo = a.empty() ? 1 : StrToInt(a);
        if (b.empty()) hit = PageNum >= lo;
        else hit = lo <= PageNum && PageNum <= StrToInt(b);
      }
    }
    if (hit) return true;
    if (comma == std::string::npos) return false;
    from = comma + 1;
  }
}

}  // namespace zefa
