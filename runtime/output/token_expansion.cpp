/*
 * Writes macro and variable tokens and replaces them in text by values asked from the caller's
 * TTokenValues. ExpandInto copies the plain text between tokens, reads each token with MacroNumber
 * or VariableName, and calls itself for values that hold tokens again. Both readers move End past
 * the token, which is where copying resumes.
 */
#include "runtime/output/token_expansion.h"

#include <cstdio>

#include "platform/utf8.h"
#include "runtime/output/macro_names.h"

namespace zefa {

const char* const kReportVarNames[16] = {
    "DateShort", "DateLong",   "DateUS",      "DateInter",   "TimeShort",    "TimeLong",    "TimeAMPM",  "Time24",
    "FirstPage", "LastPage",   "TotalPages",  "CurrentPage", "RelativePage", "PrinterName", "DriverName", "PortName"};

namespace {

constexpr std::string_view kTokenPrefix = "\xFD$PKC";

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The macro number after "M": two characters, each a whole code point;
// -1 unless both are decimal digits. End is moved past them.
int MacroNumber(std::string_view Text, std::size_t& End) {
  int number = 0;
  int got = 0;
  for (; got < 2 && End < Text.size(); ++got) {
    const std::size_t len = CharLen(Text, End);
    // A character that is no digit makes the number so negative that a digit after it cannot bring
    // it back: -1000 becomes at most -9991. The loop still consumes both characters, so a
    // malformed token leaves no remains in the output.
    if (len == 1 && IsAsciiDigit(Text[End])) number = number * 10 + (Text[End] - '0');
    else number = -1000;
    End += len;
  }
  return got == 2 && number >= 0 ? number : -1;
}

// The variable name after "V"; End is moved past the token.
std::string VariableName(std::string_view Text, std::size_t& End) {
  if (End < Text.size() && Text[End] == kTokenNameStart) {
    const std::size_t close = Text.find(kTokenNameEnd, End + 1);
    std::string name;
    if (close == std::string_view::npos) {
      name = std::string(Text.substr(End + 1));
      End = Text.size();
    } else {
      name = std::string(Text.substr(End + 1, close - End - 1));
      End = close + 1;
    }
    return name;
  }
  if (End < Text.size()) End += CharLen(Text, End);
  return {};
}

void ExpandInto(std::string& Out, std::string_view Text, TTokenValues& Values, int Depth) {
  std::size_t i = 0;
  while (i < Text.size()) {
    const std::size_t p = Text.find(kTokenPrefix, i);
    if (p == std::string_view::npos) {
      Out.append(Text.substr(i));
      return;
    }
    const std::size_t kindAt = p + kTokenPrefix.size();
    // Not a known kind: the prefix is copied as text and the search goes on right behind it.
    if (kindAt >= Text.size() || (Text[kindAt] != 'M' && Text[kindAt] != 'V')) {
      Out.append(Text.substr(i, kindAt - i));
      i = kindAt;
      continue;
    }
    Out.append(Text.substr(i, p - i));
    std::string value;
    std::size_t end = kindAt + 1;
    if (Text[kindAt] == 'M') {
      const int number = MacroNumber(Text, end);
      if (number >= 0) value = Values.MacroText(number);
    } else {
      value = Values.VariableText(VariableName(Text, end));
    }
    i = end;
    if (Out.size() >= kMaxExpandedSize) continue;
    // At the depth limit the value is appended with its tokens unexpanded, which ends a value that
    // names itself.
    if (Depth < kMaxExpandDepth && HasToken(value)) ExpandInto(Out, value, Values, Depth + 1);
    else Out.append(value);
    if (Out.size() > kMaxExpandedSize) Out.resize(CutBytes(Out, kMaxExpandedSize).size());
  }
}

}  // namespace

// Number must lie in 0 to 99: 7 is written as "07", but 100 would give three digits, of which
// MacroNumber reads two.
std::string MacroToken(int Number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%.2d", Number);
  return std::string(kTokenPrefix) + "M" + digits;
}

// Name must not hold byte 251, which would end the token early.
std::string PIVarToken(const std::string& Name) {
  return std::string(kTokenPrefix) + "V" + kTokenNameStart + Name + kTokenNameEnd;
}

bool HasToken(std::string_view Text) { return Text.find(kTokenPrefix) != std::string_view::npos; }

std::string ExpandTokens(std::string_view Text, TTokenValues& Values) {
  std::string out;
  if (!HasToken(Text)) {
    out.assign(Text);
    return out;
  }
  out.reserve(Text.size());
  ExpandInto(out, Text, Values, 0);
  return out;
}

}  // namespace zefa
