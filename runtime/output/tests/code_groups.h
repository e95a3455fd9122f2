// Texts with formatting code groups, written readably in the tests.
#pragma once
#include <string>

namespace zefa::testing {

// '[' is byte 1, '|' byte 2, ']' byte 4.
inline std::string Coded(std::string s) {
  for (char& c : s) {
    if (c == '[') c = '\x01';
    else if (c == '|') c = '\x02';
    else if (c == ']') c = '\x04';
  }
  return s;
}

}  // namespace zefa::testing
