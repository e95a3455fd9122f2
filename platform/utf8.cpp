/*
 * Walks, counts, cuts, checks and encodes UTF-8 text by byte offset. SeqLen decides what a valid
 * sequence is and gives 0 where none starts; CharLen turns that 0 into 1, so loops built on it
 * move forward through malformed text and take each bad byte as one character.
 */
#include "platform/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/ascii_text.h"

namespace zefa {

namespace {

// The bytes 251 to 253 never occur in well-formed UTF-8, so they cannot be mistaken for part of a
// character.
bool IsToken(unsigned char c) { return c >= 251 && c <= 253; }

// Kept internal so that the stepping functions below inline it: an exported
// function of a shared library is called through the symbol table.
std::size_t SeqLen(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n;
  char32_t cp;
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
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
  // Refuses overlong forms, surrogates and values past U+10FFFF. E0 80 80, for example, has the
  // right bit patterns but decodes to 0.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}


}  // namespace

std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) { return SeqLen(s, i); }

std::size_t CharLen(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const std::size_t n = SeqLen(s, i);
  return n ? n : 1;
}

// For "a" followed by the three bytes of the euro sign and i = 4, four bytes back finds "a" with
// length 1, then three back matches and gives 1.
std::size_t PrevCharStart(std::string_view s, std::size_t i) {
  if (i == 0) return 0;
  // A sequence is at most 4 bytes: try the longest start that ends exactly at i.
  for (std::size_t back = std::min<std::size_t>(4, i); back >= 2; --back)
    if (SeqLen(s, i - back) == back) return i - back;
  return i - 1;
}

// The offset must lie inside the text. A byte that starts no valid sequence is returned as its own
// value.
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
  // Every character takes a byte at least (a font name, each time a font is
  // set, is the usual case).
  if (s.size() <= n) return std::string(s);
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
    // A character that does not fit whole is dropped: a three-byte one with maxBytes 2 leaves an
    // empty string.
    if (i + n > maxBytes) break;
    i += n;
  }
  return std::string(s.substr(0, i));
}

bool IsValidUtf8Text(std::string_view s) {
  for (std::size_t i = 0;;) {
    i = AsciiRunEnd(s, i);
    if (i >= s.size()) return true;
    const auto c = static_cast<unsigned char>(s[i]);
    if (IsToken(c)) {
      ++i;
      continue;
    }
    const std::size_t n = SeqLen(s, i);
    if (!n) return false;
    i += n;
  }
}

// U+20AC, for example, takes the three-byte branch and gives E2 82 AC.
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

}  // namespace zefa
