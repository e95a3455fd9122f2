#include "runtime/classes/text_utils.h"

#include <algorithm>

namespace zefa {

namespace {

unsigned char Up(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool IsToken(unsigned char c) { return c >= 251 && c <= 253; }

// Length of a valid UTF-8 sequence at s[i], or 0 when none starts there.
std::size_t SeqLen(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n;
  char32_t cp;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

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

std::size_t CharLen(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const std::size_t n = SeqLen(s, i);
  return n ? n : 1;
}

std::size_t PrevCharStart(std::string_view s, std::size_t i) {
  if (i == 0) return 0;
  // A sequence is at most 4 bytes: try the longest start that ends exactly at i.
  for (std::size_t back = std::min<std::size_t>(4, i); back >= 2; --back)
    if (SeqLen(s, i - back) == back) return i - back;
  return i - 1;
}

char32_t CharAt(std::string_view s, std::size_t i) {
  const std::size_t n = SeqLen(s, i);
  const auto c = static_cast<unsigned char>(s[i]);
  if (n <= 1) return c;
  char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += CharLen(s, i)) ++n;
  return n;
}

std::string CutChars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (n > 0 && i < s.size()) {
    i += CharLen(s, i);
    --n;
  }
  return std::string(s.substr(0, i));
}

std::string CutBytes(std::string_view s, std::size_t maxBytes) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = CharLen(s, i);
    if (i + n > maxBytes) break;
    i += n;
  }
  return std::string(s.substr(0, i));
}

bool IsValidUtf8Text(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (IsToken(c)) {
      ++i;
      continue;
    }
    const std::size_t n = SeqLen(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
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

std::string Utf8ToCp1252(std::string_view s, char unmapped) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (IsToken(c) || SeqLen(s, i) == 0) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t n = SeqLen(s, i);
    const char32_t cp = CharAt(s, i);
    i += n;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = unmapped;
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] && kCp1252High[k] == cp) mapped = static_cast<char>(0x80 + k);
    if (cp >= 0x80 && cp < 0xA0 && !kCp1252High[cp - 0x80]) mapped = static_cast<char>(cp);
    out += mapped;
  }
  return out;
}

}  // namespace zefa
