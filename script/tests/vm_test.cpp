// The interpreter: instruction values, loops, calls, natives, run-time
// errors and hostile code, on programs built with the emitter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/classes/component.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "script/natives.h"
#include "script/runner.h"
#include "script/script_cancel.h"
#include "script/tests/script_fixture.h"
#include "script/vm_handles.h"

namespace zefa {
namespace {

using namespace zefa::testing;

// Operands at data offsets 0 and 16, the result at 32.
struct TBinary : TProgram {
  // Both operand addresses go on the stack, left first, and the operation takes its result address
  // from its own operand. One 4-byte entry is left afterwards, which the pop drops before the run
  // ends. The operands are read only at run time, so a test builds the program first and sets
  // offsets 0 and 16 later.
  explicit TBinary(uint8_t Op) {
    Code.EmitPushAddr(Data(0));
    Code.EmitPushAddr(Data(16));
    Code.EmitOpAddress(Op, Data(32));
    Code.EmitPop(4);
    Code.EmitTerminate();
  }
};

// The cases sit at the edges of 32-bit arithmetic. Shift counts are taken modulo 32, so 1 shl 33
// shifts by 1 and gives 2, and shr fills with zeros, so -1 shr 28 leaves 15. A remainder takes the
// sign of the dividend (-7 mod 2 is -1). Overflow wraps: 65536 * 65536 is 2^32, stored as 0, and
// INT32_MIN div -1 stays INT32_MIN instead of trapping.
TEST(ScriptVM, IntegerOperations) {
  const struct {
    uint8_t op;
    int32_t l, r, result;
  } cases[] = {
      {opShrInt, -1, 28, 15},        {opShlInt, 1, 33, 2},          {opModInt, -7, 2, -1},
      {opDivInt, -7, 2, -3},         {opDivInt, INT32_MIN, -1, INT32_MIN}, {opModInt, INT32_MIN, -1, 0},
      {opAddInt, INT32_MAX, 1, INT32_MIN}, {opMulInt, 65536, 65536, 0}, {opSubInt, INT32_MIN, 1, INT32_MAX},
      {opAndInt, 12, 10, 8},         {opOrInt, 12, 10, 14},         {opXorInt, 12, 10, 6},
      {static_cast<uint8_t>(opEqBol + 6 + relLT), -1, 0, 1}, {static_cast<uint8_t>(opEqBol + 6 + relGE), 3, 3, 1},
  };
  for (const auto& c : cases) {
    TBinary p(c.op);
    p.SetInt(0, c.l);
    p.SetInt(16, c.r);
    p.Run();
    // A comparison writes a one-byte Boolean, so only that byte is read for opcodes from opEqBol
    // up to opOrBol; the others give a full 32-bit integer.
    const int32_t got = c.op >= opEqBol && c.op < opOrBol ? *p.At(32) : p.Int(32);
    EXPECT_EQ(got, c.result) << OpcodeInfo(c.op).Mnemonic << " " << c.l << " " << c.r;
  }
}

// Currency values are integers counting ten-thousandths, so a product is divided by 10000 and a
// quotient multiplied by it: 15000 * 25000 / 10000 = 37500, which is 1.5 * 2.5 = 3.75. Ties go to
// the even neighbour: 5 * 5000 / 10000 = 2.5 gives 2, while 15 * 5000 / 10000 = 7.5 gives 8.
TEST(ScriptVM, CurrencyAndExtendedOperations) {
  const struct {
    uint8_t op;
    int64_t l, r, result;
  } cur[] = {{opMulCur, 15000, 25000, 37500}, {opDivCur, 10000, 30000, 3333}, {opAddCur, 5, -7, -2},
             {opMulCur, 5, 5000, 2} /* 0.00025 rounds half to even */, {opMulCur, 15, 5000, 8},
             {opMulCur, -15, 5000, -8},
             // A product beyond 2^64 and quotients on a tie take the long
             // double way.
             {opMulCur, int64_t{1} << 40, int64_t{1} << 30,
              static_cast<int64_t>(std::nearbyint(0x1p70L / 10000.0L))},
             {opDivCur, 1, 20000, static_cast<int64_t>(std::nearbyint(1.0L / 20000.0L * 10000.0L))},
             {opDivCur, -3, 20000, static_cast<int64_t>(std::nearbyint(-3.0L / 20000.0L * 10000.0L))}};
  for (const auto& c : cur) {
    TBinary p(c.op);
    p.SetCur(0, c.l);
    p.SetCur(16, c.r);
    p.Run();
    EXPECT_EQ(p.Cur(32), c.result) << OpcodeInfo(c.op).Mnemonic << " " << c.l << " " << c.r;
  }
  // One third has no finite binary form, so a pass through a 64-bit double on the way in or out
  // would change its low bits and fail the exact comparison.
  TBinary e(opDivExt);
  e.SetExt(0, 1);
  e.SetExt(16, 3);
  e.Run();
  EXPECT_EQ(e.Ext(32), 1.0L / 3.0L);  // full 64-bit precision survives the 10 bytes
}

// The error depends on the operands as well as the opcode: a nonzero value over zero is a division
// by zero, but zero over zero is an invalid operation, for extended and currency alike. Integer
// division has a message of its own. The two integer cases set only the left operand and rely on
// the data of a new program being zero.
TEST(ScriptVM, ArithmeticErrors) {
  const struct {
    uint8_t op;
    std::function<void(TProgram&)> set;
    const char* error;
  } cases[] = {
      {opDivInt, [](TProgram& p) { p.SetInt(0, 1); }, "Division by zero"},
      {opModInt, [](TProgram& p) { p.SetInt(0, 1); }, "Division by zero"},
      {opDivExt, [](TProgram& p) { p.SetExt(0, 1); p.SetExt(16, 0); }, "Floating point division by zero"},
      {opDivExt, [](TProgram& p) { p.SetExt(0, 0); p.SetExt(16, 0); }, "Invalid floating point operation"},
      {opMulExt, [](TProgram& p) { p.SetExt(0, 1e4000L); p.SetExt(16, 1e4000L); }, "Floating point overflow"},
      {opDivCur, [](TProgram& p) { p.SetCur(0, 1); p.SetCur(16, 0); }, "Floating point division by zero"},
      {opAddCur, [](TProgram& p) { p.SetCur(0, INT64_MAX); p.SetCur(16, 1); }, "Floating point overflow"},
      {opMulCur, [](TProgram& p) { p.SetCur(0, INT64_MAX); p.SetCur(16, 20000); }, "Floating point overflow"},
      {opDivCur, [](TProgram& p) { p.SetCur(0, INT64_MIN); p.SetCur(16, 1); }, "Floating point overflow"},
      {opDivCur, [](TProgram& p) { p.SetCur(0, 0); p.SetCur(16, 0); }, "Invalid floating point operation"},
  };
  // Each case gets its own program, so no operand or result of the case before can decide the
  // outcome.
  for (const auto& c : cases) {
    TBinary p(c.op);
    c.set(p);
    EXPECT_EQ(p.RunError(), c.error) << OpcodeInfo(c.op).Mnemonic;
  }
}

TEST(ScriptVM, Conversions) {
  // Builds and runs a program of one conversion from offset 0 to offset 32. A script error comes
  // back as text from RunError and is thrown again as std::runtime_error, so the cases that must
  // fail can use EXPECT_THROW and the others can read the returned program.
  auto convert = [](uint8_t Op, auto Set) {
    TProgram p;
    Set(p);
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitOpAddress(Op, Data(32));
    p.Code.EmitTerminate();
    const std::string err = p.RunError();
    if (!err.empty()) throw std::runtime_error(err);
    return p;
  };
  {
    // 1.23456 is 12345.6 ten-thousandths, which rounds to 12346; cutting the fraction off would
    // give 12345.
    auto p = convert(opExt2Cur, [](TProgram& q) { q.SetExt(0, 1.23456L); });
    EXPECT_EQ(p.Cur(32), 12346);
  }
  {
    auto p = convert(opCur2Ext, [](TProgram& q) { q.SetCur(0, 12345); });
    EXPECT_EQ(p.Ext(32), 12345.0L / 10000.0L);
  }
  {
    // Narrowing to a byte keeps the low eight bits without an error: 300 - 256 = 44.
    auto p = convert(opInt2Byt, [](TProgram& q) { q.SetInt(0, 300); });
    EXPECT_EQ(*p.At(32), 44);
  }
  {
    auto p = convert(opChr2Str, [](TProgram& q) { *q.At(0) = 0xE9; });
    EXPECT_EQ(p.Str(32), "\xC3\xA9");  // U+00E9 in UTF-8
  }
  // These three have no value in the target type: 1e300 is past the single range of about 3.4e38,
  // 1e30 scaled by 10000 does not fit 64 bits, and NaN has no integer form. Each must raise an
  // error and not store a wrapped or arbitrary result.
  EXPECT_THROW(convert(opExt2Sng, [](TProgram& q) { q.SetExt(0, 1e300L); }), std::runtime_error);
  EXPECT_THROW(convert(opExt2Cur, [](TProgram& q) { q.SetExt(0, 1e30L); }), std::runtime_error);
  EXPECT_THROW(convert(opExt2Cur, [](TProgram& q) { q.SetExt(0, std::numeric_limits<long double>::quiet_NaN()); }),
               std::runtime_error);

}

TEST(ScriptVM, StringsCompareByUnsignedBytes) {
  const struct {
    const char* l;
    const char* r;
    uint8_t rel;
    int result;
  } cases[] = {{"ab", "abc", relLT, 1}, {"B", "a", relLT, 1}, {"\xC3\xA9", "z", relGT, 1},
               {"x", "x", relEQ, 1},    {"", "", relLE, 1},    {"b", "a", relLE, 0}};
  auto& pool = TStringPool::Instance();
  for (const auto& c : cases) {
    // The comparison opcodes come in blocks of six, one for each relation, starting at opEqBol.
    // Integers use the block at +6 and strings the one at +30, and the relation is added to that.
    // The 0xC3 case needs unsigned bytes: as a signed char it would be negative and sort before
    // 'z'.
    TBinary p(static_cast<uint8_t>(opEqBol + 30 + c.rel));
    p.SetInt(0, static_cast<int32_t>(pool.New(c.l)));
    p.SetInt(16, static_cast<int32_t>(pool.New(c.r)));
    p.Run();
    EXPECT_EQ(*p.At(32), c.result) << c.l << " " << c.r;
    // The data area holds bare handles into the shared pool, so the test gives back the two
    // references it made. Zeroing the slot afterwards keeps a released handle from staying in the
    // data.
    for (int off : {0, 16}) {
      pool.Release(static_cast<uint32_t>(p.Int(off)));
      p.SetInt(off, 0);
    }
  }
}

TEST(ScriptVM, StringBuildingCountsReferences) {
  auto& pool = TStringPool::Instance();
  // The pool is shared by the whole process and may already hold strings, so the check at the end
  // compares with this count and not with zero.
  const size_t live = pool.LiveCount();
  {
    TProgram p;
    // S := 'ab'; T := S; S := S + 'c'  (S at 0, T at 4, temporary at 8)
    p.Code.EmitPushStr(Data(8), "ab");
    // The two assignments take their operands in opposite order. opRightAssignStr has the source
    // below and the destination on top, and leaves an entry that must be popped; opAssignStr has
    // the destination below and the source on top, and leaves nothing to pop.
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitOp(opRightAssignStr);
    p.Code.EmitPop(4);
    p.Code.EmitPushAddr(Data(4));
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitOp(opAssignStr);
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitPushStr(Data(8), "c");
    p.Code.EmitOpAddress(opAddStr, Data(0));
    p.Code.EmitPop(4);
    p.Code.EmitTerminate();
    p.Run();
    EXPECT_EQ(p.Str(0), "abc");
    EXPECT_EQ(p.Str(4), "ab");  // shared before the append: not changed in place
    for (int off : {0, 4, 8}) {
      pool.Release(static_cast<uint32_t>(p.Int(off)));
      p.SetInt(off, 0);
    }
  }
  EXPECT_EQ(pool.LiveCount(), live);
}

// Released slots come back for new strings, more of them than the free
// list first has room for, short texts and long ones alike; a released
// handle stays refused, and so does a stale handle appended to.
TEST(ScriptVM, StringPoolReusesReleasedSlots) {
  auto& pool = TStringPool::Instance();
  const size_t live = pool.LiveCount(), bytes = pool.TotalBytes();
  const std::string longText(40, 'x');
  // The second round asks for the same 300 strings after the first has released all of its slots,
  // so it runs on reused slots. Counts and bytes must return to their starting values both times.
  for (int round = 0; round < 2; ++round) {
    std::vector<uint32_t> handles;
    // Every third text is the long one, starting with index 0, which is why handle 7 reads "s7"
    // and handle 9 reads the 40 characters.
    for (int i = 0; i < 300; ++i) handles.push_back(pool.New(i % 3 ? "s" + std::to_string(i) : longText));
    EXPECT_EQ(pool.LiveCount(), live + 300);
    EXPECT_EQ(pool.Get(handles[7]), "s7");
    EXPECT_EQ(pool.Get(handles[9]), longText);
    for (uint32_t h : handles) pool.Release(h);
    EXPECT_EQ(pool.LiveCount(), live);
    EXPECT_EQ(pool.TotalBytes(), bytes);
    for (uint32_t h : {handles[0], handles[7], handles[299]}) {
      EXPECT_FALSE(pool.Valid(h));
      EXPECT_THROW(pool.Get(h), EPrintwick);
    }
    uint32_t stale = handles[5];
    // Handle 5 was released above. The append has to throw before it touches the caller's slot, so
    // the variable still holds the old handle afterwards.
    EXPECT_THROW(pool.Append(stale, pool.Get(0), "z"), EPrintwick);
    EXPECT_EQ(stale, handles[5]);
  }
}

TEST(ScriptVM, CopyParamStrDefaultOfASingleZeroIsEmpty) {
  TProgram p;
  // The destination starts with a live string, so a 0 found there at the end was written by the
  // instruction and is not left over from empty data.
  p.SetInt(0, static_cast<int32_t>(TStringPool::Instance().New("old")));
  p.Code.EmitPushDefault();
  // The last argument is the code position of the default text. The NOPs below fill the code up to
  // position 8 so that the single zero byte lands exactly there; the instructions before it must
  // therefore take no more than 8 bytes.
  p.Code.EmitCopyParamStrDef(Stack(0), Data(0), 8);
  p.Code.EmitTerminate();
  while (p.Code.Length() < 8) p.Code.EmitByte(opNop);
  p.Code.EmitByte(0);
  p.Run();
  EXPECT_EQ(p.Int(0), 0);
}

// FOR I := From TO Limit (DOWNTO when Down) counting the passes at 12.
int ForPasses(int32_t From, int32_t Limit, bool Down) {
  TProgram p;
  p.SetInt(4, From);
  p.SetInt(8, Limit);
  p.SetInt(16, 1);
  TCodeLabel head, exit;
  // The start value's address is pushed before the head label, so it is pushed once only. END FOR
  // jumps back to the head, where the addresses of the limit and the control variable are pushed
  // again for every test.
  p.Code.EmitPushAddr(Data(4));
  p.Code.LabelHere(head);
  p.Code.NewLabel(exit);
  p.Code.EmitPushAddr(Data(8));
  p.Code.EmitPushAddr(Data(0));
  Down ? p.Code.EmitBeginForDownTo(exit) : p.Code.EmitBeginForTo(exit);
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitOp(opAddIntAssign);
  p.Code.EmitEndFor(head);
  p.Code.PlaceLabel(exit);
  p.Code.EmitTerminate();
  p.Run();
  return p.Int(12);
}

TEST(ScriptVM, ForAndLoopCounts) {
  EXPECT_EQ(ForPasses(1, 10, false), 10);
  EXPECT_EQ(ForPasses(1, 0, false), 0);
  EXPECT_EQ(ForPasses(5, 5, false), 1);
  EXPECT_EQ(ForPasses(1, 1, true), 1);
  EXPECT_EQ(ForPasses(3, 1, true), 3);
  // The loop has to stop on reaching the limit without stepping past it: INT32_MAX + 1 would wrap
  // to a negative value, which is again below the limit.
  EXPECT_EQ(ForPasses(INT32_MAX - 1, INT32_MAX, false), 2);  // no wrap past the limit

  for (int32_t n : {0, 1, 3}) {
    TProgram p;
    p.SetInt(0, n);
    p.SetInt(16, 1);
    TCodeLabel head, exit;
    p.Code.NewLabel(exit);
    // The counter lives on the stack and is pushed before the head, so the jump back returns to
    // the test without resetting it. The test comes before the body, so a count of 0 makes no
    // pass.
    p.Code.EmitPushDefault();  // the counter starts at 0
    p.Code.LabelHere(head);
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitLoopTest(exit);
    p.Code.EmitPushAddr(Data(12));
    p.Code.EmitPushAddr(Data(16));
    p.Code.EmitOp(opAddIntAssign);
    p.Code.EmitJump(head);
    p.Code.PlaceLabel(exit);
    p.Code.EmitTerminate();
    p.Run();
    EXPECT_EQ(p.Int(12), n);
  }
}

// FOR I := 1 TO F() where F runs a FOR of its own: the re-entry flag set
// by the outer END FOR must reach the outer head, not F's loop.
TEST(ScriptVM, ForLimitCallingAFunctionWithItsOwnFor) {
  TProgram p;
  p.SetInt(4, 1);   // start of both loops
  p.SetInt(16, 1);  // one
  p.SetInt(20, 3);  // inner limit
  p.SetInt(32, 5);  // F's result
  TCodeLabel head, exit, f, innerHead, innerExit;
  p.Code.NewLabel(exit);
  p.Code.NewLabel(f);
  p.Code.EmitPushAddr(Data(4));
  p.Code.LabelHere(head);
  // The address of offset 8 serves twice. F stores its result through it, and because it is still
  // on the stack after the call, BEGIN FOR then takes it as the address of the limit.
  p.Code.EmitPushAddr(Data(8));  // F's result lands at 8: the limit
  p.Code.EmitCall(f);
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitBeginForTo(exit);
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitOp(opAddIntAssign);
  p.Code.EmitEndFor(head);
  p.Code.PlaceLabel(exit);
  p.Code.EmitTerminate();

  p.Code.PlaceLabel(f);
  p.Code.EmitOpIndex(opEnter, 0);
  p.Code.NewLabel(innerExit);
  p.Code.EmitPushAddr(Data(4));
  p.Code.LabelHere(innerHead);
  p.Code.EmitPushAddr(Data(20));
  p.Code.EmitPushAddr(Data(24));
  p.Code.EmitBeginForTo(innerExit);
  p.Code.EmitPushAddr(Data(28));
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitOp(opAddIntAssign);
  p.Code.EmitEndFor(innerHead);
  p.Code.PlaceLabel(innerExit);
  // The caller pushed the result address before the call, and it now lies 12 bytes above the frame
  // base. Pushing the content of that slot gives the destination address, so the assignment stores
  // 5 at offset 8.
  p.Code.EmitPushVar(Frame(12));  // the result slot
  p.Code.EmitPushAddr(Data(32));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitReturn(0, true);
  p.Run();
  EXPECT_EQ(p.Int(12), 5);
  // The outer head is reached six times, for five passes and the test that ends the loop, and each
  // time F's own loop adds 3 to offset 28, giving 18. A re-entry flag consumed by F's loop would
  // change one or both counts.
  EXPECT_EQ(p.Int(28), 3 * 6);  // the limit is evaluated before each of 5 passes and once more
}

TEST(ScriptVM, CallsAndReturns) {
  {  // an empty event function
    TProgram p;
    p.Code.EmitOpIndex(opEnter, 0);
    p.Code.EmitReturn(0);
    EXPECT_EQ(p.RunError(), "");
  }
  {  // TERMINATE in a callee ends the whole run
    TProgram p;
    TCodeLabel f;
    p.Code.NewLabel(f);
    p.Code.EmitOpIndex(opEnter, 0);
    p.Code.EmitCall(f);
    // These would copy the 9 from offset 16 to offset 0. Finding 0 there after the run shows that
    // TERMINATE did not merely return to the caller.
    p.Code.EmitPushAddr(Data(0));  // never reached
    p.Code.EmitPushAddr(Data(16));
    p.Code.EmitOpIndex(opAssign, 4);
    p.Code.EmitReturn(0);
    p.Code.PlaceLabel(f);
    p.Code.EmitOpIndex(opEnter, 0);
    p.Code.EmitTerminate();
    p.SetInt(16, 9);
    EXPECT_EQ(p.RunError(), "");
    EXPECT_EQ(p.Int(0), 0);
  }
}

// One program holds several entry points, and RunError takes the code position to start from.
// Positions 0, 1 and 2 are fixed by the two single bytes emitted first; the later ones are read
// from the code length. The last run must succeed although each run before it on the same module
// failed.
TEST(ScriptVM, RunTimeErrorsAndARunAfterThem) {
  TProgram p;
  p.Code.EmitByte(0);  // 0: not an instruction
  p.Code.EmitByte(145);  // 1
  // RETURNRES needs the result slot a caller has pushed. Started directly at this position there
  // is no caller and no slot, so the return runs out of stack.
  p.Code.EmitOpIndex(opEnter, 0);  // 2: RETURNRES at the outer frame
  p.Code.EmitReturn(0, true);
  const int32_t recurse = p.Code.Length();
  TCodeLabel self;
  p.Code.LabelHere(self);
  p.Code.EmitOpIndex(opEnter, 0);
  p.Code.EmitCall(self);
  const int32_t ok = p.Code.Length();
  p.Code.EmitOpIndex(opEnter, 0);
  p.Code.EmitReturn(0);
  EXPECT_EQ(p.RunError(0), "Cannot execute command (00)");
  EXPECT_EQ(p.RunError(1), "Cannot execute command (91)");
  EXPECT_EQ(p.RunError(2), "Stack Underflow");
  EXPECT_EQ(p.RunError(recurse), "Stack Overflow");
  EXPECT_EQ(p.RunError(ok), "");
  EXPECT_EQ(p.Module->StartPos, ok);
}

// Byte code that tries to leave its bounds.
TEST(ScriptVM, HostileCodeIsRefused) {
  const struct {
    const char* what;
    std::function<void(TProgram&)> emit;
    const char* error;
  } cases[] = {
      {"jump out of the code", [](TProgram& p) { p.Code.EmitByte(opJump); p.Code.EmitSigned(100); },
       "Code position out of range"},
      {"address past the data", [](TProgram& p) { p.Code.EmitPushVar(Data(1000)); }, "Invalid memory access"},
      {"write into code",
       [](TProgram& p) {
         const uint8_t four[4] = {1, 2, 3, 4};
         // The constant's bytes lie in the code and their address is pushed as the destination,
         // since opAssign takes the destination first. Code may be read through an address but not
         // written.
         p.Code.EmitPushConst(four, 4);
         p.Code.EmitPushAddr(Data(0));
         p.Code.EmitOpIndex(opAssign, 4);
       },
       "Invalid memory access"},
      {"forged string handle",
       [](TProgram& p) {
         p.SetInt(0, 0x00123456);
         p.Code.EmitFreeStr(Data(0));
       },
       "Invalid string reference"},
      {"forged module handle",
       [](TProgram& p) {
         // The two zero words lie where a call would have left its return data, so the return
         // takes them as such and has to check the module reference before following it. With
         // nothing pushed, the same ENTER and RETURN simply end the run.
         p.Code.EmitPushDefault();
         p.Code.EmitPushDefault();
         p.Code.EmitOpIndex(opEnter, 0);
         p.Code.EmitReturn(0);
       },
       "Invalid module reference"},
      {"missing used module", [](TProgram& p) { p.Code.EmitLongCall(3, 0); }, "Used module 3 is not available"},
      {"text past the code", [](TProgram& p) { p.Code.EmitByte(opPushStr); p.Code.EmitIndex(50); p.Code.EmitAddress(Data(0)); },
       "Code position out of range"},
      {"too many native arguments",
       [](TProgram& p) {
         for (int i = 0; i < 257; ++i) p.Code.EmitLoadVar(Data(0));
       },
       "Too many native arguments"},
      {"one value wider than the native arguments",
       [](TProgram& p) {
         // 1028 bytes are 257 words of 4 bytes, the same amount as the 257 single loads above but
         // in one instruction. The limit must therefore count the width of the value and not only
         // the number of loads.
         const std::vector<uint8_t> wide(1028, 7);
         p.Code.EmitPushConst(wide.data(), static_cast<int32_t>(wide.size()));
         p.Code.EmitLoadData(Stack(0), 1028);
       },
       "Too many native arguments"},
      {"jump before the code", [](TProgram& p) { p.Code.EmitByte(opJump); p.Code.EmitSigned(-100); },
       "Code position out of range"},
      // The terminating byte below is all that follows these.
      {"index cut by the code end", [](TProgram& p) { p.Code.EmitByte(opPop); p.Code.EmitByte(0xE0); },
       "Code position out of range"},
      {"native slot cut by the code end", [](TProgram& p) { p.Code.EmitByte(opCallExternalProc); },
       "Code position out of range"},
      {"comparison of two bad addresses names the right one",
       [](TProgram& p) {
         // Both addresses are out of range, and the message shows which one is reported: 2000 is
         // 0x7D0, the low part of 030007D0, while the left one would have ended in 3E8.
         p.Code.EmitPushAddr(Data(1000));
         p.Code.EmitPushAddr(Data(2000));
         p.Code.EmitOpAddress(static_cast<uint8_t>(opEqBol + 6 + relLT), Frame(-4));
       },
       "Invalid memory access (030007D0)"},
  };
  for (const auto& c : cases) {
    TProgram p;
    c.emit(p);
    p.Code.EmitTerminate();
    // Only the start of the message is compared, because some errors add details such as the
    // address. The second RunError is evaluated only when the check fails.
    EXPECT_EQ(p.RunError().rfind(c.error, 0), 0u) << c.what << ": " << p.RunError();
  }
}

TEST(ScriptVM, StepBudgetStopsEndlessLoops) {
  TRestoreOnExit<int64_t> keep(ScriptLimits().MaxSteps);
  ScriptLimits().MaxSteps = 1000;
  TProgram p;
  TCodeLabel self;
  p.Code.LabelHere(self);
  p.Code.EmitJump(self);
  EXPECT_EQ(p.RunError(), "Script stopped: step limit reached");

  // A stop requested while the loop runs (here from the message pump the
  // run drives, as a Cancel button would) ends it with the silent abort;
  // the step budget is only the safety net.
  struct TStopOnPump : platform::UiServices {
    // The request is made on the second pump and not the first, so the run must go on after a pump
    // without a request. The equality holds only once, so later pumps ask for nothing.
    int Pumps = 0;
    void ProcessMessages() override {
      if (++Pumps == 2) RequestScriptStop();
    }
  };
  auto pump = std::make_unique<TStopOnPump>();
  // Ownership of the pump moves into InstallServices, so this plain pointer is kept for reading
  // the count. It is valid only until the guard puts the earlier services back at the end of the
  // test.
  TStopOnPump* seen = pump.get();
  auto saved = platform::InstallServices(std::move(pump));
  TScopeGuard restore([&] { platform::InstallServices(std::move(saved)); });
  // The budget is raised far enough that the loop reaches its second pump first; with the limit of
  // 1000 above, the step error could come before any request.
  ScriptLimits().MaxSteps = int64_t{1} << 34;
  try {
    p.Run();
    ADD_FAILURE() << "the loop ended by itself";
  } catch (const EAbort& e) {
    EXPECT_STREQ(e.what(), "Script stopped on request");
  }
  EXPECT_EQ(seen->Pumps, 2);
  // A request left from before is forgotten when the next run starts.
  RequestScriptStop();
  // With the small budget back, a remembered request would show as the abort message, while a
  // forgotten one lets the loop run into the step limit.
  ScriptLimits().MaxSteps = 1000;
  EXPECT_EQ(p.RunError(), "Script stopped: step limit reached");
}

// ---- Natives ----

std::vector<uint32_t> captured;

// Registers three natives under the module name TESTNAT, which is how the externals of this module
// find them. Arguments reach a native as 32-bit words; an ordinal result is returned in
// OrdinalResult, while a string native writes to the destination itself. The table is shared by
// the process, so the entries outlast the test.
struct TNativeModule : TProgram {
  TNativeModule() {
    Module->ModuleName = "TESTNAT";
    auto& t = TNativeTable::Instance();
    t.Register("TESTNAT", "TWICE", [](TNativeCall& c) { c.OrdinalResult = static_cast<int32_t>(c.Arg(0) * 2); });
    t.Register("TESTNAT", "CAPTURE", [](TNativeCall& c) { captured.assign(c.Args, c.Args + c.ArgCount); });
    t.Register("TESTNAT", "GREET", [](TNativeCall& c) {
      // The destination may already hold a string, so its handle is read first and passed to Set,
      // which replaces the text and may change the handle. The slot is then written back, or the
      // script variable would keep the old one.
      uint32_t slot = c.Runner.Rd32(c.ResultAddress);
      TStringPool::Instance().Set(slot, "hi " + TStringPool::Instance().Get(c.Arg(0)));
      c.Runner.Wr32(c.ResultAddress, slot);
    });
  }
  // The arguments must be loaded before this is called. The destination address is pushed last, so
  // that Stack(0) refers to it when the call stores its result, and it is popped afterwards
  // because the call leaves it there.
  void Call(const char* Name, uint8_t Kind, int32_t Dest) {
    Code.EmitPushAddr(Data(Dest));  // the destination's address, at SP
    Module->AddExternal(Name, Code.EmitCallExternalFunc(Kind, Stack(0)));
    Code.EmitPop(4);
  }
};

TEST(ScriptVM, NativeCallsStoreTheirResults) {
  TNativeModule p;
  p.SetInt(0, 21);
  p.SetInt(8, static_cast<int32_t>(TStringPool::Instance().New("Ann")));
  p.Code.EmitLoadVar(Data(0));
  p.Call("TWICE", tkInt, 4);
  p.Code.EmitLoadVar(Data(8));
  p.Call("GREET", tkStr, 12);
  p.SetExt(20, 1.5L);
  p.Code.EmitPushAddr(Data(20));
  // An extended value has 10 bytes and is passed as three words, the last one padded with zeros.
  // CAPTURE sees them from the highest word down: for 1.5 these are 0x3FFF, 0xC0000000 and 0.
  p.Code.EmitLoadData(Stack(0), 10);
  p.Code.EmitPop(4);
  p.Module->AddExternal("CAPTURE", p.Code.EmitCallExternalProc());
  p.Code.EmitTerminate();
  p.Code.Trim();
  // Binding looks up the natives for the names given to AddExternal, so it has to come after the
  // last external call has been emitted.
  BindModuleExternals(p.Module.get());
  p.Run();
  EXPECT_EQ(p.Int(4), 42);
  EXPECT_EQ(p.Str(12), "hi Ann");
  uint8_t ext[kExtendedSize];
  LongDoubleToExtended(1.5L, ext);
  uint32_t d0, d1, d2 = uint32_t{ext[8]} | uint32_t{ext[9]} << 8;
  std::memcpy(&d0, ext, 4);
  std::memcpy(&d1, ext + 4, 4);
  EXPECT_EQ(captured, (std::vector<uint32_t>{d2, d1, d0}));
  for (int off : {8, 12}) TStringPool::Instance().Release(static_cast<uint32_t>(p.Int(off)));
  p.SetInt(8, 0);
  p.SetInt(12, 0);
}

TEST(ScriptVM, UnboundNativeIsNamed) {
  TNativeModule p;
  p.Module->AddExternal("MISSING", p.Code.EmitCallExternalProc());
  p.Code.EmitTerminate();
  EXPECT_EQ(p.RunError(), "Native function MISSING is not available");
}

TEST(ScriptVM, NestedRunsAreCapped) {
  // The native is a lambda without captures, so it reaches the module through this static pointer.
  // Each call runs the module from position 0, which calls the native again, so only the runner's
  // own cap on nesting ends it.
  static TZCPUModule* self = nullptr;
  TNativeModule p;
  self = p.Module.get();
  // The table keeps the native after the test; damaged code of a later test
  // may name it, and finds no module to run then.
  TNativeTable::Instance().Register("TESTNAT", "AGAIN", [](TNativeCall&) {
    if (self) self->Execute(0);
  });
  TScopeGuard forget([] { self = nullptr; });
  p.Module->AddExternal("AGAIN", p.Code.EmitCallExternalProc());
  p.Code.EmitTerminate();
  p.Code.Trim();
  BindModuleExternals(p.Module.get());
  EXPECT_EQ(p.RunError(), "Script runs nested too deeply");
  // The error passes through all the nested runs, and each must take back its own count on the way
  // out, or the module would still seem to be running.
  EXPECT_EQ(p.Module->ActiveRuns, 0);
}

// Calls into two used modules in turn, and from one of them into the
// other: each call reaches the module it names, whichever was reached last.
TEST(ScriptVM, LongCallsAlternateBetweenModules) {
  for (const bool fused : {false, true}) {
    TRestoreOnExit<bool> keep(ScriptFusing());
    ScriptFusing() = fused;
    // Each library adds its Data(4) to its Data(0); B also calls C at 16.
    TProgram b, c;
    for (TProgram* lib : {&b, &c}) {
      lib->Code.EmitOpIndex(opEnter, 0);
      lib->Code.EmitPushAddr(Data(0));
      lib->Code.EmitPushAddr(Data(4));
      lib->Code.EmitOpAddress(opAddInt, Data(0));
      lib->Code.EmitPop(4);
      lib->Code.EmitReturn(0);
    }
    while (b.Code.Length() < 16) b.Code.EmitByte(opNop);
    b.Code.EmitOpIndex(opEnter, 0);
    // Module numbers count from 1 in the calling module's own list, so 1 means C here but B in the
    // calls made from A.
    b.Code.EmitLongCall(1, 0);
    b.Code.EmitReturn(0);
    b.SetInt(4, 1);
    c.SetInt(4, 100);
    TProgram a;
    a.Module->AppendUsedModule(b.Module.get());
    a.Module->AppendUsedModule(c.Module.get());
    b.Module->AppendUsedModule(c.Module.get());
    const std::pair<int32_t, int32_t> calls[] = {{1, 0}, {2, 0}, {1, 0}, {1, 16}, {2, 0}, {1, 0}};
    for (const auto& [module, at] : calls) a.Code.EmitLongCall(module, at);
    a.Code.EmitTerminate();
    b.Code.Trim();
    c.Code.Trim();
    a.Run();
    // B's adder is called three times at position 0, adding 1 each time. C's is called twice from
    // A and once through B at position 16, adding 100 each time. A call sent to the module reached
    // last would move a count from one to the other.
    EXPECT_EQ(b.Int(0), 3) << fused;
    EXPECT_EQ(c.Int(0), 300) << fused;
  }
}

// ---- Variables by name ----

TEST(ScriptVM, VariablesByName) {
  auto m = BuildSystemModule();
  auto mod = MakeOwned<TZCPUModule>();
  mod->AppendUsedModule(m.get());
  mod->AddVariable("ParamString", m->FindType("STRING"));
  mod->AddVariable("ParamFloat", m->FindType("EXTENDED"));
  mod->AddVariable("Count", m->FindType("INTEGER"));
  mod->AddVariable("Obj", m->FindType("TClass"));
  // Each added variable moves NextOffset on, so the data area can be sized only after the last
  // one; sized earlier, it would not cover the later variables.
  mod->SetDataSize(mod->Scope()->NextOffset);

  mod->SetStringVar("paramstring", "value");
  EXPECT_EQ(mod->GetStringVar("ParamString"), "value");
  mod->SetFloatVar("ParamFloat", 2.5);
  EXPECT_EQ(mod->GetFloatVar("PARAMFLOAT"), 2.5);
  auto obj = MakeOwned<TComponent>(nullptr);
  mod->SetPointerVar("Obj", obj.get());
  EXPECT_EQ(mod->GetPointerVar("Obj"), obj.get());
  // Pointer access by an unknown name is quiet: the set does nothing and the get gives nullptr. A
  // string read of an unknown name throws instead, as checked below.
  mod->SetPointerVar("Nothing", obj.get());
  EXPECT_EQ(mod->GetPointerVar("Nothing"), nullptr);

  EXPECT_THROW(mod->SetFloatVar("Count", 1), EInvalidCast);   // 10 bytes into 4
  EXPECT_THROW(mod->GetStringVar("ParamFloat"), EInvalidCast);
  // Even a null pointer is refused here, so the variable's type is checked whatever the value is.
  EXPECT_THROW(mod->SetPointerVar("Count", nullptr), EInvalidCast);
  try {
    mod->GetStringVar("Nope");
    FAIL();
  } catch (const EPrintwick& e) {
    EXPECT_EQ(e.Message(), "Unknown script variable Nope");
  }
  // The variable holds a handle into the object table and not the address itself. Once the table
  // has forgotten the object, reading the variable throws, although the object still exists here.
  TObjectTable::Instance().Forget(obj.get());
  EXPECT_THROW(mod->GetPointerVar("Obj"), EPrintwick);  // a stale handle
}

}  // namespace
}  // namespace zefa
