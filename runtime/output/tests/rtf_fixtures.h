// The RTF documents made by other programs (tests/data/rtf) and the plain
// text they are compared by.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace zefa::testing {

inline std::string ReadRtfFixture(const std::string& name) {
  std::ifstream in(std::string(ZF_TEST_DATA) + "/rtf/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whitespace runs (line and paragraph breaks included) as one blank.
inline std::string Words(std::string_view s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace zefa::testing
