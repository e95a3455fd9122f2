// The tokenizer on arbitrary text: every input ends in the end-of-text
// token or a compile or conversion error, and positions only move forward.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/classes/exceptions.h"
#include "script/parser.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  zefa::testing::FuzzInit();
  zefa::TZefaParser parser;
  parser.LoadFromString(std::string_view(reinterpret_cast<const char*>(Data), Size));
  try {
    int32_t line = 1, column = 0;
    // Every token but the last consumes at least one byte.
    for (size_t n = 0; n <= Size + 1; ++n) {
      parser.NextToken();
      if (parser.TokenLine < line || (parser.TokenLine == line && parser.TokenColumn < column)) std::abort();
      line = parser.TokenLine;
      column = parser.TokenColumn;
      if (parser.TokenKind == zefa::ttEndOfText) return 0;
      if (parser.TokenKind != zefa::ttIdentifier && !parser.UpperText.empty()) std::abort();
    }
    std::abort();
  } catch (const zefa::EZefaCompiler&) {
  } catch (const zefa::EConvertError&) {
  }
  return 0;
}
