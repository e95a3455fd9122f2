// The emitter's byte forms: addresses, jumps, patched holes, growth and
// conversions.
#include <gtest/gtest.h>

#include "script/tests/script_fixture.h"

namespace zefa {
namespace {

using namespace zefa::testing;
using Bytes = std::vector<uint8_t>;

// The top two bits of the first byte give the location: 00 frame, 01 stack, 10 data, 11 data with
// a second number, as in Data(8, 2), where that number fills the low bits and the offset follows.
// Otherwise the low six bits hold a value up to 62, and 63 means it follows separately. Frame
// offsets are zigzagged to keep their sign: 12 becomes 24 (0x18), -4 becomes 7, and 32 becomes 64,
// which no longer fits and gives 0x3F, 0x40.
TEST(ScriptEmitter, AddressBytes) {
  const struct {
    TAddress a;
    Bytes bytes;
  } cases[] = {{Frame(-4), {0x07}},         {Stack(0), {0x40}},          {Data(10), {0x8A}},
               {Data(100), {0xBF, 0x64}},   {Data(8, 2), {0xC2, 0x08}},  {Frame(12), {0x18}},
               {Frame(32), {0x3F, 0x40}},   {Data(62), {0xBE}},          {Data(63), {0xBF, 0x3F}}};
  for (const auto& c : cases) {
    TProgram p;
    p.Code.EmitAddress(c.a);
    EXPECT_EQ(p.Bytes(0, p.Code.Length()), c.bytes) << int(c.a.Location) << " " << c.a.Offset;
  }
}

TEST(ScriptEmitter, BackwardJumpsTakeTheShortestForm) {
  TProgram p;
  TCodeLabel head;
  p.Code.LabelHere(head);
  p.Code.EmitJump(head);  // to its own opcode: -1 from the operand
  // Jump distances are zigzagged like frame offsets, so -1 is stored as 1 and fits one byte.
  EXPECT_EQ(p.Bytes(0, 2), (Bytes{opJump, 0x01}));
}

TEST(ScriptEmitter, ForwardJumpIsPatchedAndPadded) {
  TProgram p;
  TCodeLabel exit;
  p.Code.NewLabel(exit);
  p.Code.EmitJump(exit);
  EXPECT_EQ(p.Code.Length(), 5);  // the hole takes four bytes
  p.Code.PlaceLabel(exit);        // distance 4: the byte after the hole
  // Distance 4 zigzags to 8. The unused bytes of the hole become opNop, so the length stays 5 and
  // positions after the hole don't move.
  EXPECT_EQ(p.Bytes(0, 5), (Bytes{opJump, 0x08, opNop, opNop, opNop}));
}

TEST(ScriptEmitter, ForwardCallIsPatchedWithItsPosition) {
  TProgram p;
  TCodeLabel fn;
  p.Code.NewLabel(fn);
  p.Code.EmitCall(fn);
  for (int i = 0; i < 200; ++i) p.Code.EmitByte(opNop);
  p.Code.PlaceLabel(fn);  // position 205
  // A call holds the absolute position, not a zigzagged distance. 205 doesn't fit seven bits, so
  // it takes two bytes, high part first, with the top bit set as the mark.
  EXPECT_EQ(p.Bytes(0, 5), (Bytes{opCall, 0x80, 205, opNop, opNop}));
  EXPECT_EQ(p.Code.AbsoluteRef(fn), 205);
}

TEST(ScriptEmitter, EnterIsPatchedWithTheFrameSize) {
  TProgram p;
  const int32_t at = p.Code.EmitEnter();
  // The value comes first, then the position of the hole that EmitEnter returned. 300 is 0x012C,
  // which gives 0x81, 0x2C.
  p.Code.PatchIndex(300, at);
  EXPECT_EQ(p.Bytes(0, 5), (Bytes{opEnter, 0x81, 0x2C, opNop, opNop}));
}

TEST(ScriptEmitter, BufferGrowsInSteps) {
  TProgram p;
  EXPECT_EQ(p.Code.Capacity(), 1024);
  // One byte more than the first capacity, so the last one forces the growth.
  for (int i = 0; i < 1025; ++i) p.Code.EmitByte(opNop);
  EXPECT_EQ(p.Code.Capacity(), 4096);
  // The total is now 1025 + 4096 = 5121 bytes, past 4096, and Trim later cuts the code to just
  // that.
  for (int i = 0; i < 4096; ++i) p.Code.EmitByte(opNop);
  EXPECT_EQ(p.Code.Capacity(), 8192);
  p.Code.Trim();
  EXPECT_EQ(p.Module->Code.size(), 5121u);
}

TEST(ScriptEmitter, Conversions) {
  // An empty byte list stands both for a conversion that needs no code and for a refused one; only
  // ok tells them apart. Where two steps are needed, opDoubleConv comes before both opcodes and a
  // single address follows, here 0x80 for Data(0).
  const struct {
    uint8_t from, to;
    bool ok;
    Bytes bytes;
  } cases[] = {
      {tkSml, tkWrd, true, {}},
      {tkSng, tkInt, false, {}},
      {tkExt, tkInt, false, {}},
      {tkSht, tkSng, true, {opDoubleConv, opSht2Ext, opExt2Sng, 0x80}},
      {tkInt, tkExt, true, {opInt2Ext, 0x80}},
      {tkChr, tkStr, true, {opChr2Str, 0x80}},
      {tkStr, tkChr, false, {}},
      {tkByt, tkCur, true, {opDoubleConv, opByt2Int, opInt2Cur, 0x80}},
      {tkCur, tkDbl, true, {opDoubleConv, opCur2Ext, opExt2Dbl, 0x80}},
  };
  for (const auto& c : cases) {
    TProgram p;
    EXPECT_EQ(p.Code.EmitConversion(c.from, c.to, Data(0)), c.ok) << int(c.from) << "->" << int(c.to);
    EXPECT_EQ(p.Bytes(0, p.Code.Length()), c.bytes) << int(c.from) << "->" << int(c.to);
  }
}

TEST(ScriptEmitter, MnemonicTable) {
  EXPECT_EQ(OpcodeInfo(0).Mnemonic, nullptr);
  EXPECT_EQ(OpcodeInfo(145).Mnemonic, nullptr);
  const struct {
    uint8_t op;
    const char* name;
    const char* operands;
  } cases[] = {{1, "PUSHADDR", "a"},       {6, "PUSHSTR", "uax"},     {22, "CALLEXTERNALFUNC", "bap"},
               {33, "EQBOL", "a"},         {68, "GESTR", "a"},        {89, "DIVCUR", "a"},
               {116, "EXT2CUR", "a"},      {118, "DOUBLECONV", "bba"}, {135, "DIVCURASSIGN", ""},
               {144, "BREAKPOINT", ""}};
  for (const auto& c : cases) {
    EXPECT_STREQ(OpcodeInfo(c.op).Mnemonic, c.name);
    // An opcode without operands has an empty string, not null, which EXPECT_STREQ treats as
    // different.
    EXPECT_STREQ(OpcodeInfo(c.op).Operands, c.operands);
  }
  for (int op = 1; op <= kLastOpcode; ++op) EXPECT_NE(OpcodeInfo(static_cast<uint8_t>(op)).Mnemonic, nullptr) << op;
}

}  // namespace
}  // namespace zefa
