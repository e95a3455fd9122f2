#include "runtime/classes/text_utils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(Up(static_cast<unsigned char>(c)));
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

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
    std::size_t j = i;
    for (uint64_t w; j + 8 <= s.size(); j += 8) {
      std::memcpy(&w, s.data() + j, 8);
      if (w & 0x8080808080808080u) break;
    }
    while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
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
