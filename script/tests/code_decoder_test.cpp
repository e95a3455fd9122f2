// The instruction decoder the code translation reads code with: where an
// instruction of two address operands ends, whichever of them is indexed.
#include <gtest/gtest.h>

#include <vector>

#include "script/code_decoder.h"

using namespace zefa;
using namespace zefa::code_decoding;

namespace {

TEST(CodeDecoder, EachAddressOperandCarriesItsOwnIndex) {
  // COPYPARAMSTR's two addresses: a byte of mode (top two bits) and value,
  // and after an indexed one (mode 3) its index.
  struct TDecodeCase {
    std::vector<uint8_t> Operands;
    uint8_t Mode, Mode2;
    int64_t Next;
  } cases[] = {
      {{0x09, 0x4A}, 0, 1, 3},
      {{0xC5, 0x07, 0x09}, 3, 0, 4},
      {{0x09, 0xC5, 0x07}, 0, 3, 4},
      {{0xC5, 0x07, 0xC6, 0x08}, 3, 3, 5},
  };
  for (const TDecodeCase& c : cases) {
    std::vector<uint8_t> code{opCopyParamStr};
    code.insert(code.end(), c.Operands.begin(), c.Operands.end());
    code.push_back(opCopyParamStr);  // the next instruction
    TInst i;
    ASSERT_TRUE(TDecoder(code.data(), static_cast<int64_t>(code.size())).Decode(0, i));
    EXPECT_EQ(i.Mode, c.Mode);
    EXPECT_EQ(i.Mode2, c.Mode2);
    EXPECT_EQ(i.Next, c.Next) << "operands " << c.Operands.size();
    // Cut before its last index byte, the instruction is no instruction.
    if (c.Mode2 == 3) {
      EXPECT_FALSE(TDecoder(code.data(), c.Next - 1).Decode(0, i));
    }
  }
}

}  // namespace
