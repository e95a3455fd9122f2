// Plain ASCII found eight bytes at a time: whether a whole text is, and
// where a run of it ends. Every reading of UTF-8 and every single-byte code
// page here takes such bytes as they stand.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zefa {

// True when every byte of s is below 128: such text is valid UTF-8, holds no
// token byte and is its own Windows-1252 form.
inline bool IsAsciiText(std::string_view s) {
  const char* p = s.data();
  const std::size_t n = s.size();
  uint64_t any = 0;
  if (n >= 8) {
    // Whole words, the last one overlapping the one before it.
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      any |= w;
    }
    uint64_t w;
    std::memcpy(&w, p + n - 8, 8);
    any |= w;
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    any = a | b;
  } else {
    for (std::size_t i = 0; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
  }
  return (any & 0x8080808080808080u) == 0;
}

// The end of the run of ASCII bytes that starts at s[i].
inline std::size_t AsciiRunEnd(std::string_view s, std::size_t i) {
  while (i + 8 <= s.size()) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080u) break;
    i += 8;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace zefa
