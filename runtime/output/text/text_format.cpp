/*
 * Converts between embedded code groups, formatting states and the report's font, and measures
 * text that carries such groups. ReadCode is the scanner beneath ParsePKTF, PKTFJustify and
 * ApplyPKTF, which each act on the code it returns. NextPKTFRun instead cuts a text into groups
 * and the printable run behind them, and the width and height functions apply and measure run
 * after run. The way back goes from BuildPKTF through AddPKTFCode, with finite numbers in a form
 * the readers here take back. Measuring changes the report's font and so works between PushFont
 * and PopFont.
 */
#include "runtime/output/text/text_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/base_report.h"
#include "runtime/output/output_enums.h"

namespace zefa {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

[[noreturn]] void BadFloat(std::string_view Text) {
  throw EConvertError("'" + std::string(Text) + "' is not a valid floating point value");
}

[[noreturn]] void BadInteger(std::string_view Text) {
  throw EConvertError("'" + std::string(Text) + "' is not a valid integer value");
}

// Reads one code at or after Pos (1-based); false when none is left. The
// separator at Pos-1 and the letter are consumed; the argument stops before
// the next 2 or 4.
bool ReadCode(std::string_view Text, std::size_t& Pos, char& Code, std::string& Arg) {
  if (Pos == 0) Pos = 1;
  const std::size_t n = Text.size();
  while (Pos <= n && Text[Pos - 1] != PKTFGroupStart && Text[Pos - 1] != PKTFSeparator) ++Pos;
  if (Pos > n) return false;
  // Steps from the separator to the letter. With byte 1, "B1", byte 2, "I0", byte 4, the first
  // call returns B with "1" and leaves Pos at 4, on the byte 2 where the next call starts.
  ++Pos;
  // A separator as the last byte has no letter behind it: Code becomes 0 with an empty argument,
  // and Pos lands past the end, so the next call finds nothing.
  Code = Pos <= n ? Text[Pos - 1] : '\0';
  ++Pos;
  Arg.clear();
  while (Pos <= n) {
    const char c = Text[Pos - 1];
    // Pos stays on the delimiter because the next call finds its code by a byte 2. A byte 4 is
    // passed over by that call's search.
    if (c == PKTFSeparator || c == PKTFGroupEnd) break;
    if (c != PKTFIgnored) Arg += c;
    ++Pos;
  }
  return true;
}

// Only the first letter counts; an empty or unknown argument keeps the current pitch.
TFontPitch PitchOf(const std::string& Arg, TFontPitch Current) {
  if (Arg.empty()) return Current;
  switch (Arg[0]) {
    case 'D': return fpDefault;
    case 'V': return fpVariable;
    case 'F': return fpFixed;
    default: return Current;
  }
}

TPrintJustify JustifyOf(const std::string& Arg, TPrintJustify Current) {
  if (Arg.empty()) return Current;
  switch (Arg[0]) {
    case 'C': return pjCenter;
    case 'L': return pjLeft;
    case 'R': return pjRight;
    case 'B': return pjBlock;
    default: return Current;
  }
}

// Takes just the character styling from a default state. Name, size, justification and indents
// stay, which is what sets code r apart from code R.
void ResetStyle(TPKTFState& S) {
  const TPKTFState d;
  S.Bold = d.Bold;
  S.Italic = d.Italic;
  S.Underline = d.Underline;
  S.StrikeOut = d.StrikeOut;
  S.Subscript = d.Subscript;
  S.Superscript = d.Superscript;
  S.Pitch = d.Pitch;
  S.Color = d.Color;
}

void AddFlag(std::string& Codes, char Letter, bool On) {
  const char code[2] = {Letter, On ? '1' : '0'};
  AddPKTFCode(Codes, std::string_view(code, 2));
}

void AddValue(std::string& Codes, char Letter, const std::string& Value) {
  std::string code(1, Letter);
  code += Value;
  AddPKTFCode(Codes, code);
}

}  // namespace

// ---- Numbers -------------------------------------------------------------------

std::string PKTFFloatToStr(double Value) {
  // These words hold no digit, so PKTFStrToFloat refuses them.
  if (!std::isfinite(Value)) return Value != Value ? "NAN" : (Value > 0 ? "INF" : "-INF");
  // Catches negative zero too, which would otherwise be written with its sign.
  if (Value == 0) return "0";
  // The few doubles next to the largest would round up past it at 15 digits
  // and no longer read back.
  constexpr double kLargest15 = 1.79769313486231e308;
  if (std::fabs(Value) > kLargest15) Value = std::copysign(kLargest15, Value);
  // 15 significant digits, rounded once; then laid out like the general
  // format of the class library: fixed for decimal exponents -5..14 (as
  // d.ddd x 10^e), else mantissa and "E" with the exponent's plain digits.
  char buf[64];
  // One digit and 14 decimals make the 15: 12.5 becomes 1.25000000000000e+01, from which the
  // digits 125 and the exponent 1 are taken below.
  auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, 14);
  std::string_view s(buf, r.ptr - buf);
  std::string out;
  if (s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  const std::size_t e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e))
    if (IsDigit(c)) digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exp = 0;
  // std::from_chars accepts no plus sign, so the start moves past it; a minus is read as part of
  // the number.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp);
  const char sep = FormatSettings().DecimalSeparator;
  if (exp < -4 || exp >= 15) {
    out += digits[0];
    // Digits 15 with exponent 20 give 1.5E20; a single digit gets no separator, as in 1E20.
    if (digits.size() > 1) {
      out += sep;
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exp);
  } else if (exp < 0) {
    out += '0';
    out += sep;
    // The zeros between the separator and the first digit: 0.05 has the exponent -2 and gets one.
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
  } else {
    // With exponent 1 the digits 125 split after two, giving 12.5. With exponent 3 the digits 12
    // are filled up to four places, which restores the zeros stripped above: 1200.
    const std::size_t intLen = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= intLen) {
      out += digits;
      out.append(intLen - digits.size(), '0');
    } else {
      out.append(digits, 0, intLen);
      out += sep;
      out.append(digits, intLen);
    }
  }
  return out;
}

// Rewrites the input into the one form std::from_chars reads in any locale, then converts it:
// "+1,5E+2" becomes "1.5e2" and gives 150.
double PKTFStrToFloat(std::string_view Text) {
  const std::string_view t = TrimBlanks(Text);
  const char localSep = FormatSettings().DecimalSeparator;
  std::string norm;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    if (t[i] == '-') norm += '-';
    ++i;
  }
  std::size_t mantissaDigits = 0, intDigits = 0;
  bool sepSeen = false, leading = true;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (IsDigit(c)) {
      ++mantissaDigits;
      // Leading zeros are left out, so that the count tells the magnitude when the value turns out
      // of range: 007.5 counts one digit.
      if (!sepSeen && !(leading && c == '0')) ++intDigits;
      if (c != '0') leading = false;
      norm += c;
    } else if (!sepSeen && (c == '.' || c == ',' || c == localSep)) {
      // Only one separator is taken. A second one ends the loop and is no exponent letter, so
      // "1.234,5" fails instead of being read as a grouped number.
      sepSeen = true;
      norm += '.';
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) BadFloat(Text);
  long exp = 0;
  if (i < t.size()) {
    if (t[i] != 'e' && t[i] != 'E') BadFloat(Text);
    norm += 'e';
    ++i;
    std::size_t expStart = i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      if (t[i] == '-') norm += '-';
      ++i;
      ++expStart;
    }
    if (i >= t.size()) BadFloat(Text);
    for (; i < t.size(); ++i) {
      if (!IsDigit(t[i])) BadFloat(Text);
      norm += t[i];
      // Stops growing at six digits, so that an exponent of any length cannot overflow; norm still
      // receives all of its digits.
      if (exp < 100000) exp = exp * 10 + (t[i] - '0');
    }
    // expStart is the first exponent digit, so the byte before it is either the sign or the letter
    // e itself.
    if (t[expStart - 1] == '-') exp = -exp;
  }
  double v = 0;
  const auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v);
  // Both directions give the same error, so the magnitude is estimated from the integer digits and
  // the exponent: 1e400 gives 1 + 400 and fails, 1e-400 gives 1 - 400 and becomes 0.
  if (r.ec == std::errc::result_out_of_range) {
    // Too small to represent is zero; too large is no value at all.
    if (static_cast<long>(intDigits) + exp > 0) BadFloat(Text);
    return 0.0;
  }
  if (r.ec != std::errc() || r.ptr != norm.data() + norm.size() || !std::isfinite(v)) BadFloat(Text);
  return v;
}

// Blanks are dropped only in front; unlike in PKTFStrToFloat, one at the end is an error.
int32_t PKTFStrToInt(std::string_view Text) {
  std::string_view t = Text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  bool neg = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) BadInteger(Text);
  int64_t v = 0;
  for (char c : t) {
    if (!IsDigit(c)) BadInteger(Text);
    v = v * 10 + (c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is. One
    // past the largest value is let through for -2147483648; without the minus the check after the
    // loop refuses it.
    if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) BadInteger(Text);
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) BadInteger(Text);
  return static_cast<int32_t>(v);
}

// ---- Parsing ---------------------------------------------------------------------

void ReadPKTFCode(std::string_view Text, std::size_t& Pos, char& Code, std::string& Arg) {
  if (!ReadCode(Text, Pos, Code, Arg)) {
    Code = ' ';
    Arg.clear();
  }
}

// A call with Pos inside the text moves Pos forward, which the measuring loops need in order to
// end. With byte 1, "B1", byte 4, "Hi" and another byte 1, a call at 1 returns the first four
// bytes as Codes and "Hi" as RunText, and leaves Pos at 7. RunText is empty only when no printable
// text is left.
void NextPKTFRun(std::string_view Text, std::size_t& Pos, std::string& RunText, std::string& Codes) {
  RunText.clear();
  Codes.clear();
  if (Pos == 0) Pos = 1;
  const std::size_t n = Text.size();
  while (Pos <= n && Text[Pos - 1] == PKTFGroupStart) {
    const std::size_t end = Text.find(PKTFGroupEnd, Pos);
    // The 1-based position of the byte 4, or of the last byte when the group is not closed.
    const std::size_t stop = end == std::string_view::npos ? n : end + 1;
    Codes.append(Text.substr(Pos - 1, stop - (Pos - 1)));
    Pos = stop + 1;
  }
  if (Pos > n) return;
  std::size_t next = Text.find(PKTFGroupStart, Pos - 1);
  if (next == std::string_view::npos) next = n;
  RunText.assign(Text.substr(Pos - 1, next - (Pos - 1)));
  Pos = next + 1;
}

// The first pass finds the natural width and counts the stretchable blanks, the second places the
// words. With every character 1 wide, the runs " a b" and " c " have a natural width of 4 + 2 = 6
// and two such blanks. A Width of 12 adds 3 to each: "a b" stands at 1 and is 6 wide, "c" stands
// at 11 and ends at 12.
std::vector<TPKTFBlockPiece> SpreadBlockRuns(const std::vector<TPKTFBlockRun>& Runs, double Width) {
  std::vector<TPKTFBlockPiece> pieces;
  const std::size_t none = Runs.size();
  std::size_t firstRun = none, lastRun = 0;
  for (std::size_t i = 0; i < Runs.size(); ++i) {
    if (Runs[i].Text.find_first_not_of(' ') == std::string::npos) continue;
    if (firstRun == none) firstRun = i;
    lastRun = i;
  }
  if (firstRun == none) return pieces;
  auto blanks = [](std::string_view T) { return static_cast<std::size_t>(std::count(T.begin(), T.end(), ' ')); };
  // The natural width up to the end of the last word, and the blanks that
  // take what Width leaves.
  std::size_t gaps = 0;
  double natural = 0;
  for (std::size_t i = 0; i <= lastRun; ++i) {
    const TPKTFBlockRun& r = Runs[i];
    std::string_view t = r.Text;
    if (i == lastRun) {
      // The blanks behind the last word count neither as width nor as gaps; otherwise that word
      // would end short of Width.
      t = t.substr(0, t.find_last_not_of(' ') + 1);
      natural += r.Lead + r.Words;
    } else {
      natural += r.Width;
    }
    if (i == firstRun) t.remove_prefix(t.find_first_not_of(' '));
    if (i >= firstRun) gaps += blanks(t);
  }
  // Negative when the words are wider than Width, so the blanks then shrink. With no gaps or an
  // infinite Width nothing is spread.
  const double extra = gaps > 0 && std::isfinite(Width) ? (Width - natural) / static_cast<double>(gaps) : 0;
  double x = 0;
  for (std::size_t i = 0; i <= lastRun; ++i) {
    const TPKTFBlockRun& r = Runs[i];
    const bool spread = i >= firstRun;
    const std::size_t first = r.Text.find_first_not_of(' ');
    if (first == std::string::npos) {
      // A run of blanks alone yields no piece but still moves x, with its share of the extra space
      // only once the first word has been passed.
      x += r.Width + (spread ? static_cast<double>(r.Text.size()) * extra : 0);
      continue;
    }
    const std::size_t last = r.Text.find_last_not_of(' ');
    x += r.Lead + (i == firstRun ? 0 : static_cast<double>(first) * extra);
    TPKTFBlockPiece p{i, r.Text.substr(first, last + 1 - first), x, 0};
    p.Width = r.Words + static_cast<double>(blanks(p.Words)) * extra;
    // The bracket is the width of the run's trailing blanks, which also take their share before
    // the next run starts.
    x += p.Width + (r.Width - r.Lead - r.Words) + static_cast<double>(r.Text.size() - last - 1) * extra;
    pieces.push_back(std::move(p));
  }
  return pieces;
}

// Counts with 0-based indexes, unlike the positions used elsewhere here. An unclosed group hides
// the rest of the text, as in NextPKTFRun.
std::size_t PKTFVisibleLength(std::string_view Text) {
  std::size_t count = 0, i = 0;
  const std::size_t n = Text.size();
  while (i < n) {
    if (Text[i] == PKTFGroupStart) {
      const std::size_t end = Text.find(PKTFGroupEnd, i);
      if (end == std::string_view::npos) break;
      i = end + 1;
      continue;
    }
    std::size_t next = Text.find(PKTFGroupStart, i);
    if (next == std::string_view::npos) next = n;
    count += CharCount(Text.substr(i, next - i));
    i = next;
  }
  return count;
}

std::size_t PKTFVisibleLength(const char* Buffer, std::size_t Length) {
  return Buffer ? PKTFVisibleLength(std::string_view(Buffer, Length)) : 0;
}

// ---- State and codes -------------------------------------------------------------

void InitPKTFState(TPKTFState& State) { State = TPKTFState{}; }

// A flag goes on only for the exact argument "1"; any other, also an empty one, switches it off.
// Subscript and superscript may both end up set here, whereas ApplyCode lets one clear the other.
void ParsePKTF(TPKTFState& State, std::string_view Codes) {
  std::size_t pos = 1;
  char code;
  std::string arg;
  while (ReadCode(Codes, pos, code, arg)) {
    switch (code) {
      case 'B': State.Bold = arg == "1"; break;
      case 'I': State.Italic = arg == "1"; break;
      case 'U': State.Underline = arg == "1"; break;
      case 'K': State.StrikeOut = arg == "1"; break;
      case 'S': State.Subscript = arg == "1"; break;
      case 'P': State.Superscript = arg == "1"; break;
      case 'C': State.Color = PKTFStrToInt(arg); break;
      case 'Z': State.Size = PKTFStrToFloat(arg); break;
      case 'N': State.Name = CutChars(arg, PKTFStateNameLength); break;
      case 'H': State.Pitch = PitchOf(arg, State.Pitch); break;
      case 'J': State.Justify = JustifyOf(arg, State.Justify); break;
      case 'F': State.FirstIndent = PKTFStrToFloat(arg); break;
      case 'L': State.LeftIndent = PKTFStrToFloat(arg); break;
      case 'G': State.RightIndent = PKTFStrToFloat(arg); break;
      case 'R': State = TPKTFState{}; break;
      case 'r': ResetStyle(State); break;
      default: break;
    }
  }
}

void AddPKTFCode(std::string& Codes, std::string_view Code) {
  // Whether Codes is empty decides the delimiter, so a caller that has already opened a group, as
  // PKTFStateToCodes does, gets separators.
  Codes += Codes.empty() ? PKTFGroupStart : PKTFSeparator;
  Codes.append(Code);
}

// Equal states add nothing. Starting from empty Codes the result is an opened group without its
// byte 4, which the caller has to add.
void BuildPKTF(std::string& Codes, const TPKTFState& Reference, const TPKTFState& State, std::string& Result) {
  const TPKTFState& r = Reference;
  const TPKTFState& s = State;
  if (s.FirstIndent != r.FirstIndent) AddValue(Codes, 'F', PKTFFloatToStr(s.FirstIndent));
  if (s.LeftIndent != r.LeftIndent) AddValue(Codes, 'L', PKTFFloatToStr(s.LeftIndent));
  if (s.RightIndent != r.RightIndent) AddValue(Codes, 'G', PKTFFloatToStr(s.RightIndent));
  if (s.Name != r.Name) AddValue(Codes, 'N', s.Name);
  if (s.Size != r.Size) AddValue(Codes, 'Z', PKTFFloatToStr(s.Size));
  if (s.Bold != r.Bold) AddFlag(Codes, 'B', s.Bold);
  if (s.Italic != r.Italic) AddFlag(Codes, 'I', s.Italic);
  if (s.Underline != r.Underline) AddFlag(Codes, 'U', s.Underline);
  if (s.StrikeOut != r.StrikeOut) AddFlag(Codes, 'K', s.StrikeOut);
  if (s.Subscript != r.Subscript) AddFlag(Codes, 'S', s.Subscript);
  if (s.Superscript != r.Superscript) AddFlag(Codes, 'P', s.Superscript);
  if (s.Color != r.Color) AddValue(Codes, 'C', std::to_string(s.Color));
  if (s.Justify != r.Justify) {
    static const char kJustify[] = {'C', 'L', 'R', 'B'};  // TPrintJustify order
    // The mask keeps the index inside the four letters.
    AddValue(Codes, 'J', std::string(1, kJustify[s.Justify & 3]));
  }
  // PKTFStateToCodes passes one string for both parameters; then there is nothing to copy.
  if (&Result != &Codes) Result = Codes;
}

void PKTFStateToCodes(const TPKTFState& State, std::string& Codes) {
  Codes.assign(1, PKTFGroupStart);
  Codes += 'R';
  // Comparing with the default state is enough because the R just written takes a reader back to
  // it. A state that differs only in bold gives byte 1, R, byte 2, B1, byte 4.
  BuildPKTF(Codes, TPKTFState{}, State, Codes);
  Codes += PKTFGroupEnd;
}

std::string PKTFStateToCodes(const TPKTFState& State) {
  std::string codes;
  PKTFStateToCodes(State, codes);
  return codes;
}

TPrintJustify PKTFJustify(std::string_view Text, TPrintJustify Default) {
  TPrintJustify result = Default;
  std::size_t pos = 1;
  char code;
  std::string arg;
  while (ReadCode(Text, pos, code, arg)) {
    if (code == 'R') {
      result = pjLeft;
    } else if (code == 'J') {
      // An unknown letter still ends the search and returns what was found up to here.
      return JustifyOf(arg, result);
    }
  }
  return result;
}

// ---- Report font and measuring ------------------------------------------------------

namespace {

// Bounds of a size that a code may give the report font: a size of 0 or less
// is no size (as for SetFont), and the largest keeps device fonts and their
// pixel arithmetic within reach.
constexpr double kMaxCodeFontSize = 16384;

// The counterpart of ParsePKTF for the report's font record. The justification code J falls to the
// default branch and changes nothing.
void ApplyCode(TPKFontRecord& F, char Code, const std::string& Arg) {
  auto flag = [&Arg] { return static_cast<uint8_t>(Arg == "1"); };
  switch (Code) {
    case 'B': F.Bold = flag(); break;
    case 'I': F.Italic = flag(); break;
    case 'U': F.Underline = flag(); break;
    case 'K': F.StrikeOut = flag(); break;
    case 'S':
      F.Subscript = flag();
      if (F.Subscript) F.Superscript = 0;  // at most one of the two
      break;
    case 'P':
      F.Superscript = flag();
      if (F.Superscript) F.Subscript = 0;
      break;
    case 'C': F.Color = PKTFStrToInt(Arg); break;
    case 'Z': {
      // Converted before the range test, so an argument that is no number raises the error. A size
      // of 0 or less leaves the font as it was; 36 points give a Height of 36 / 72 = 0.5.
      const double size = PKTFStrToFloat(Arg);
      if (size > 0) {
        F.Size = std::min(size, kMaxCodeFontSize);
        F.Height = F.Size / 72;
      }
      break;
    }
    case 'N': F.Name = CutChars(Arg, PKTFReportNameLength); break;
    // A stored pitch above 2 is taken as 0 before the cast, since PitchOf may hand the current
    // value back.
    case 'H': F.Pitch = static_cast<uint8_t>(PitchOf(Arg, static_cast<TFontPitch>(F.Pitch > 2 ? 0 : F.Pitch))); break;
    case 'F':
    case 'L':
    case 'G': PKTFStrToFloat(Arg); break;  // paragraph codes: only checked here
    case 'R':
      F.Name = "Arial";
      F.Size = 12;
      F.Height = 12.0 / 72;
      // R is r plus the name, size and height, so the remaining fields are reset in one place.
      [[fallthrough]];
    case 'r':
      F.Bold = F.Underline = F.Italic = F.StrikeOut = F.Subscript = F.Superscript = 0;
      F.Color = 0;
      F.Pitch = 0;
      F.Charset = 1;
      F.Rotation = 0;
      F.Width = 0;
      F.Align = 0;
      break;
    default: break;
  }
}

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Runs Body between PushFont and PopFont; the font comes back also when Body
// fails. Not a guard: PopFont's own failure must propagate after a good Body.
template <class F>
void WithPushedFont(TBaseReport& Report, F&& Body) {
  Report.PushFont();
  try {
    Body();
  } catch (...) {
    // A second failure, from PopFont, is swallowed here so that the caller gets the error of Body.
    try {
      Report.PopFont();
    } catch (...) {
    }
    throw;
  }
  Report.PopFont();
}

// Has the parameter type of the hook, while PKTFTextWidth takes a view. Its address also tells
// FinalizePKTFUnit whose hook is set.
int32_t CodedTextWidthSeam(TBaseReport& Report, const std::string& Text) { return PKTFTextWidth(Report, Text); }

}  // namespace

void ApplyPKTF(TBaseReport& Report, std::string_view Codes) {
  TPKFontRecord f;
  Report.GetFontRecord(f);
  std::size_t pos = 1;
  char code;
  std::string arg;
  try {
    while (ReadCode(Codes, pos, code, arg)) ApplyCode(f, code, arg);
  } catch (...) {
    // The codes worked on a copy of the record. Writing it back before the rethrow lets the codes
    // ahead of the bad one take effect, as in ParsePKTF.
    Report.SetFontRecord(f);
    throw;
  }
  Report.SetFontRecord(f);
}

void ApplyNextPKTFRun(TBaseReport& Report, std::string_view Text, std::size_t& Pos, std::string& RunText) {
  std::string codes;
  NextPKTFRun(Text, Pos, RunText, codes);
  // The font stays set on the report, so a code holds for the following runs until another code
  // changes it.
  if (!codes.empty()) ApplyPKTF(Report, codes);
}

int32_t PKTFTabTextWidth(TBaseReport& Report, std::string_view Text, int32_t StartWidth) {
  // The grid in device units; one that rounds below one unit leaves tabs
  // where they stand.
  const int64_t grid =
      std::max<int32_t>(1, TBaseReport::Round(Report.XU2I(Report.TabCharWidth) * Report.XDPI));
  int64_t w = StartWidth;
  std::size_t tab;
  while ((tab = Text.find('\t')) != std::string_view::npos) {
    if (tab > 0) w += Report.GetTextExtent(std::string(Text.substr(0, tab))).cx;
    Text.remove_prefix(tab + 1);
    // Rounds up to the grid: with a grid of 100, a width of 250 moves to 300 and one of 300 stays.
    w = ((w - 1) / grid + 1) * grid;
    // Clamping at every tab keeps the 64-bit sum far from overflow in a text with many tabs.
    w = Saturate(w);
  }
  if (!Text.empty()) w += Report.GetTextExtent(std::string(Text)).cx;
  return Saturate(w);
}

int32_t PKTFTextWidth(TBaseReport& Report, std::string_view Text) {
  int32_t w = 0;
  WithPushedFont(Report, [&] {
    std::size_t pos = 1;
    std::string run;
    while (pos <= Text.size()) {
      ApplyNextPKTFRun(Report, Text, pos, run);
      if (run.empty()) continue;
      // Selected anew for each run, after its codes have changed the font record; the guard
      // deselects it also when measuring throws.
      Report.SelectFont();
      TScopeGuard deselect([&Report] { Report.DeselectFont(); });
      // The width so far goes in as the start, so that tabs align to the whole line and not to the
      // run.
      w = PKTFTabTextWidth(Report, run, w);
    }
  });
  return w == 0 ? 1 : w;
}

double PKTFLineHeight(TBaseReport& Report, std::string_view Text) {
  double h = 0;
  WithPushedFont(Report, [&] {
    std::size_t pos = 1;
    std::string run;
    // The body runs at least once, so an empty text gives the height of the font in force. A group
    // at the very end counts too, even with no text behind it.
    do {
      ApplyNextPKTFRun(Report, Text, pos, run);
      h = std::max(h, Report.GetFontHeight());
    } while (pos <= Text.size());
  });
  return h;
}

void InitPKTFUnit() { PKTFTextWidthHook = CodedTextWidthSeam; }

void FinalizePKTFUnit() {
  // Clears the hook only while it is still the one set by InitPKTFUnit; a different one stays.
  if (PKTFTextWidthHook == CodedTextWidthSeam) PKTFTextWidthHook = nullptr;
}

}  // namespace zefa
