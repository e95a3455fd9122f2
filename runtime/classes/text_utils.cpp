#include "runtime/classes/text_utils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/ascii_text.h"

namespace zefa {

namespace {

unsigned char Up(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool IsToken(unsigned char c) { return c >= 251 && c <= 253; }

// Unicode code points of Windows-1252 bytes 0x80-0x9F (0 where undefined).
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int d = Up(static_cast<unsigned char>(a[i])) - Up(static_cast<unsigned char>(b[i]));
    if (d) return d;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

namespace {

// The letters a to z of eight bytes made capitals (Upper) or A to Z small
// letters, every other byte as it was: each byte below 0x80 in the range
// gets its 0x20 bit flipped. Bytes of 0x80 and above (all bytes of a
// UTF-8 sequence of more than one) stay, so the text's units stay whole.
uint64_t CaseWord(uint64_t W, bool Upper) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  const uint64_t first = Upper ? 'a' : 'A', last = Upper ? 'z' : 'Z';
  // Seven bits a byte, so that the sums below carry into no other byte.
  const uint64_t low = W & ~kHigh;
  const uint64_t atLeast = low + kOnes * (0x80 - first);   // high bit: byte >= first
  const uint64_t above = low + kOnes * (0x80 - last - 1);  // high bit: byte > last
  const uint64_t in = atLeast & ~above & ~W & kHigh;
  return W ^ (in >> 2);
}

// Eight bytes at a time: script code changes the case of text in loops.
std::string CaseChanged(std::string_view S, bool Upper) {
  std::string r(S);
  char* p = r.data();
  const size_t n = r.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    w = CaseWord(w, Upper);
    std::memcpy(p + i, &w, 8);
  }
  const char first = Upper ? 'a' : 'A', last = Upper ? 'z' : 'Z';
  for (; i < n; ++i)
    if (p[i] >= first && p[i] <= last) p[i] = static_cast<char>(p[i] ^ 0x20);
  return r;
}

}  // namespace

std::string UpperCase(std::string_view s) { return CaseChanged(s, true); }

std::string LowerCase(std::string_view s) { return CaseChanged(s, false); }

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string Cp1252ToUtf8(std::string_view raw) {
  std::string out;
  out.reserve(raw.size() + raw.size() / 4);
  for (char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80 || IsToken(c)) {
      out += ch;
    } else if (c < 0xA0) {
      const char16_t u = kCp1252High[c - 0x80];
      AppendUtf8(out, u ? u : c);  // undefined bytes map to the C1 control
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string TextFromFile(std::string_view raw) {
  return IsValidUtf8Text(raw) ? std::string(raw) : Cp1252ToUtf8(raw);
}

void AppendCp1252(std::string& out, std::string_view s, char unmapped) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of ASCII, most text, are copied as they stand; they are found
    // eight bytes at a time.
    const std::size_t j = AsciiRunEnd(s, i);
    out.append(s.data() + i, j - i);
    i = j;
    if (i >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (IsToken(c) || Utf8SequenceLength(s, i) == 0) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t n = Utf8SequenceLength(s, i);
    const char32_t cp = CharAt(s, i);
    i += n;
    if (cp >= 0xA0 && cp <= 0xFF) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = unmapped;
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] && kCp1252High[k] == cp) mapped = static_cast<char>(0x80 + k);
    if (cp >= 0x80 && cp < 0xA0 && !kCp1252High[cp - 0x80]) mapped = static_cast<char>(cp);
    out += mapped;
  }
}

std::string Utf8ToCp1252(std::string_view s, char unmapped) {
  std::string out;
  out.reserve(s.size());
  AppendCp1252(out, s, unmapped);
  return out;
}

}  // namespace zefa
