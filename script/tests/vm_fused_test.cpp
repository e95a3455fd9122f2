// The fused instruction sequences against the plain instructions: the same
// values, and on damaged code the same error and the same data area.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "runtime/output/base_report.h"
#include "script/code_translation.h"
#include "script/natives.h"
#include "script/runner.h"
#include "script/runner_internal.h"
#include "script/tests/compiler_fixture.h"
#include "script/tests/script_fixture.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::testing;
using namespace zefa::fused_testing;

// A loop that runs every kind of fused sequence: N at data 0; integers at
// 4, 8, 12, 44, 52 and 56; extendeds at 16 and 32; a VAR parameter's address at 48.
void EmitWorkload(TProgram& p) {
  TCodeLabel head, exit, skip, skip2, sub;
  const int32_t one = 1, two = 2, three = 3, seven = 7;
  p.Code.EmitOpIndex(opEnter, 44);
  p.Code.EmitPushConst(&one, 4);
  p.Code.LabelHere(head);
  p.Code.NewLabel(exit);
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitBeginForTo(exit);
  // B := B + I
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitOpAddress(opAddInt, Frame(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  // IF I < 3 THEN C := I (through the VAR address)
  p.Code.NewLabel(skip);
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitPushConst(&three, 4);
  p.Code.EmitOpAddress(static_cast<uint8_t>(opEqBol + 6 + relLT), Frame(-9));
  p.Code.EmitIfTest(skip);
  p.Code.EmitPushVar(Data(48));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.PlaceLabel(skip);
  // X := I; Y := Y * 0.5 + X
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitOpAddress(opInt2Ext, Frame(-20));
  p.Code.EmitOpIndex(opAssign, 10);
  uint8_t half[kExtendedSize];
  LongDoubleToExtended(0.5L, half);
  p.Code.EmitPushAddr(Data(32));
  p.Code.EmitPushAddr(Data(32));
  p.Code.EmitPushConst(half, kExtendedSize);
  p.Code.EmitOpAddress(opMulExt, Frame(-30));
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitOpAddress(opAddExt, Frame(-40));
  p.Code.EmitOpIndex(opAssign, 10);
  // IF X > Y THEN B := B * 2
  p.Code.NewLabel(skip2);
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitPushAddr(Data(32));
  p.Code.EmitOpAddress(static_cast<uint8_t>(opEqBol + 12 + relGT), Frame(-9));
  p.Code.EmitIfTest(skip2);
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushConst(&two, 4);
  p.Code.EmitOpAddress(opMulInt, Frame(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.PlaceLabel(skip2);
  // D := C through the VAR address, among pushes that start no sequence
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitPushVar(Data(48));
  p.Code.EmitOpIndex(opLeftAssign, 4);
  p.Code.EmitPop(8);
  // a copy of C as a value parameter copies it
  p.Code.EmitCopyParamData(4, Data(48), Frame(-44));
  // E := (B - I) * 3 DIV I, one run of three operations
  p.Code.EmitPushAddr(Data(52));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitOpAddress(opSubInt, Frame(-8));
  p.Code.EmitPushConst(&three, 4);
  p.Code.EmitOpAddress(opMulInt, Frame(-8));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitOpAddress(opDivInt, Frame(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  // a call of a function with a frame of its own: F := F + I
  p.Code.NewLabel(sub);
  p.Code.EmitCall(sub);
  p.Code.EmitEndFor(head);
  p.Code.PlaceLabel(exit);
  // D := B MOD 7
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushConst(&seven, 4);
  p.Code.EmitOpAddress(opModInt, Frame(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitReturn(0);
  p.Code.PlaceLabel(sub);
  p.Code.EmitOpIndex(opEnter, 12);
  p.Code.EmitPushAddr(Data(56));
  p.Code.EmitPushAddr(Data(56));
  p.Code.EmitPushAddr(Frame(52));  // the caller's I, past the return slots
  p.Code.EmitOpAddress(opAddInt, Frame(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  // Sums whose addresses were pushed before a call, as a sum of two
  // function results is: T := I + I on the frame, then G := G - T.
  TCodeLabel none;
  p.Code.NewLabel(none);
  p.Code.EmitPushAddr(Frame(-12));
  p.Code.EmitPushAddr(Frame(52));
  p.Code.EmitPushAddr(Frame(52));
  p.Code.EmitCall(none);
  p.Code.EmitOpAddress(opAddInt, Frame(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitPushAddr(Data(60));
  p.Code.EmitPushAddr(Data(60));
  p.Code.EmitPushAddr(Frame(-12));
  p.Code.EmitCall(none);
  p.Code.EmitOpAddress(opSubInt, Frame(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  // G := G + I * 3, the product made before the call
  p.Code.EmitPushAddr(Data(60));
  p.Code.EmitPushAddr(Data(60));
  p.Code.EmitPushAddr(Frame(52));
  p.Code.EmitPushConst(&three, 4);
  p.Code.EmitOpAddress(opMulInt, Frame(-4));
  p.Code.EmitCall(none);
  p.Code.EmitOpAddress(opAddInt, Frame(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  // H := I - 1 with H's address pushed alone before the difference, as an
  // argument's place is before a call.
  p.Code.EmitPushAddr(Data(44));
  p.Code.EmitPushAddr(Frame(52));
  p.Code.EmitPushConst(&one, 4);
  p.Code.EmitOpAddress(opSubInt, Frame(-4));
  p.Code.EmitCall(none);
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitReturn(0);
  p.Code.PlaceLabel(none);
  p.Code.EmitOpIndex(opEnter, 0);
  p.Code.EmitReturn(0);
  p.Code.Trim();
}

// A call's pushes joined with the call, their words written one by one or
// copied as a run wrote them last.
bool IsCallPushes(const TFusedOp& F) { return F.Handler == fhCallPushes || F.Handler == fhCallPushWords; }

// The workload's set-up: N, and the VAR parameter's address (data 8 of the
// one module).
void SetUpWorkload(TProgram& p, int32_t N) {
  p.SetInt(0, N);
  p.SetInt(48, static_cast<int32_t>((3u << kRegionBits) | 8u));
}

TOutcome RunWith(const std::vector<uint8_t>& Code, int32_t Start, int32_t N, bool Fused) {
  return RunProgram(Code, Start, Fused, [N](TProgram& p) { SetUpWorkload(p, N); });
}

TEST(ScriptFused, WorkloadGivesThePlainValues) {
  TProgram p;
  EmitWorkload(p);
  const std::shared_ptr<const TCodeTranslation> t = p.Module->Translation();
  std::vector<int> kinds(fkCount);
  for (const TFusedOp& f : t->Ops) ++kinds[f.Kind];
  // The calls' program has the jumps, the native-call workload the
  // native-call kinds (below).
  for (int k = 0; k < fkCount; ++k) {
    if (k != fkJump && k != fkLongCall && k != fkNativeStub && k != fkPushStr && k != fkFreeStr) {
      EXPECT_GT(kinds[k], 0) << "no fused sequence of kind " << k;
    }
  }
  std::vector<int> handlers(fhCount);
  for (const TFusedOp& f : t->Ops) ++handlers[f.Handler];
  for (int h : {fhStackIntAssign, fhStaticIntOp, fhStaticIntTest, fhPush})
    EXPECT_GT(handlers[h], 0) << "no handler " << h;
  const TOutcome fused = SameEnd([&](bool F) { return RunWith(p.Module->Code, 0, 10, F); }, "workload", "");
  int32_t b, c;
  std::memcpy(&b, fused.Data.data() + 4, 4);
  std::memcpy(&c, fused.Data.data() + 8, 4);
  EXPECT_EQ(c, 2);
  EXPECT_NE(b, 0);
  int32_t f;
  std::memcpy(&f, fused.Data.data() + 56, 4);
  EXPECT_EQ(f, 55);
  std::memcpy(&f, fused.Data.data() + 60, 4);
  EXPECT_EQ(f, 55);
  std::memcpy(&f, fused.Data.data() + 44, 4);
  EXPECT_EQ(f, 9);
}

// A run of operations whose operation fails part way (a division by zero,
// an extended result out of range) fails as the plain instructions do,
// having written what they wrote before.
TEST(ScriptFused, FailingOperationInAnExpressionEndsAsThePlainRun) {
  struct TCase {
    const char* Name;
    uint8_t First, Second;
    bool Ext;
    long double A, B;
    const char* Error;
  };
  const TCase cases[] = {
      {"DIV by zero", opAddInt, opDivInt, false, 0, 0, "Division by zero"},
      {"MOD by zero", opSubInt, opModInt, false, 0, 0, "Division by zero"},
      {"extended division by zero", opAddExt, opDivExt, true, 1, 0, "Floating point division by zero"},
      {"0 / 0", opSubExt, opDivExt, true, 0, 0, "Invalid floating point operation"},
      {"overflow", opMulExt, opMulExt, true, 1e4000L, 1e4000L, "Floating point overflow"},
      {"overflow in the first operation", opMulExt, opAddExt, true, 1e4000L, 1e4000L, "Floating point overflow"},
  };
  for (const TCase& c : cases)
  for (bool assign : {true, false}) {
    // R := (A op1 B) op2 B, A at data 0, B at 12, R at 24; temporaries on
    // the frame. Without the ASSIGN, an integer run is short enough for
    // the loop to run it itself.
    if (!assign && c.Ext) continue;
    const uint32_t len = c.Ext ? kExtendedSize : 4;
    TProgram p;
    p.Code.EmitOpIndex(opEnter, 24);
    p.Code.EmitPushAddr(Data(24));
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitPushAddr(Data(12));
    p.Code.EmitOpAddress(c.First, Frame(-12));
    p.Code.EmitPushAddr(Data(12));
    p.Code.EmitOpAddress(c.Second, Frame(-24));
    if (assign) p.Code.EmitOpIndex(opAssign, len);
    p.Code.EmitReturn(0);
    p.Code.Trim();
    int exprs = 0, short_ = 0;
    for (const TFusedOp& f : p.Module->Translation()->Ops) {
      exprs += f.Kind == fkExpr;
      short_ += f.Handler == fhExprInline;
    }
    EXPECT_GE(exprs, 1) << c.Name;
    if (!assign) {
      EXPECT_GE(short_, 1) << c.Name;
    }
    TOutcome r[2];
    for (bool fused : {false, true}) {
      r[fused] = RunProgram(p.Module->Code, 0, fused, [&c](TProgram& q) {
        if (c.Ext) {
          q.SetExt(0, c.A);
          q.SetExt(12, c.B);
        } else {
          q.SetInt(0, static_cast<int32_t>(c.A));
          q.SetInt(12, static_cast<int32_t>(c.B));
        }
        q.SetInt(24, 77);
      });
    }
    EXPECT_EQ(r[0].Error, c.Error) << c.Name;
    ExpectSameEnd(r[1], r[0], c.Name);
  }
}

// The address slots below the stack top, which plain instructions can read
// through addresses off SP: a run that leaves out the stores a later step of
// it makes again leaves every slot as the plain instructions do, at its end
// and where it stops early. The run holds three statements:
//   D := (A + B) * (A - B);  E := V^;  F := A + B + A;
// with V a VAR whose slot holds the address of a data place, or of the slot
// 12 bytes below the run's start, where the run stops at V's push and goes
// on as plain instructions: E then copies that slot, which the first
// statement's difference wrote and the third statement's pushes write
// again. After the run, the slots 12 and 16 bytes below SP are copied.
TEST(ScriptFused, StackSlotsAreAsThePlainRunLeavesThem) {
  // A at 0, B at 4, D at 12, E at 16, V's slot at 20, F at 24, a place for
  // V at 32, the temporaries from 36 on, the copied slots at 48 and 52.
  TProgram p;
  p.Code.EmitOpIndex(opEnter, 0);
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitOpAddress(opAddInt, Data(36));
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitOpAddress(opSubInt, Data(40));
  p.Code.EmitOpAddress(opMulInt, Data(44));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitPushVar(Data(20));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitPushAddr(Data(24));
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitOpAddress(opAddInt, Data(56));
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitOpAddress(opAddInt, Data(60));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitPushAddr(Data(48));
  p.Code.EmitPushAddr(Stack(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitPushAddr(Data(52));
  p.Code.EmitPushAddr(Stack(-12));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitReturn(0);
  p.Code.Trim();
  // One run of all three after the ENTER, which leaves stores out.
  const std::shared_ptr<const TCodeTranslation> t = p.Module->Translation();
  const uint32_t first = t->At[2];
  ASSERT_NE(first, 0u);
  const TFusedOp& run = t->Ops[first - 1];
  ASSERT_EQ(run.Kind, fkExpr);
  int quiet = 0;
  for (const TExprStep* e = run.StepPtr; e->Run != xsEnd; ++e) quiet += e->Run >= kQuietRuns;
  EXPECT_GT(quiet, 0);
  EXPECT_LT(run.StepCount, 19u);
  const uint32_t data = 3u << kRegionBits;
  // The run starts below the saved BP.
  const uint32_t slot = (kStackRegion << kRegionBits) | (p.Module->StackSize - 4 - 12);
  for (const uint32_t var : {data | 32u, slot}) {
    TOutcome r[2];
    for (bool fused : {false, true}) {
      r[fused] = RunProgram(p.Module->Code, 0, fused, [var](TProgram& q) {
        q.SetInt(0, 7);
        q.SetInt(4, 3);
        q.SetInt(20, static_cast<int32_t>(var));
        q.SetInt(32, 55);
      });
    }
    EXPECT_EQ(r[0].Error, "") << var;
    ExpectSameEnd(r[1], r[0], var);
    int32_t e;
    std::memcpy(&e, r[1].Data.data() + 16, 4);
    EXPECT_EQ(static_cast<uint32_t>(e), var == slot ? data | 40u : 55u) << var;
  }
}

// R := A op B with its assignment, and A op B without, on data places,
// for the integer operations other than a sum and a difference, each with
// operands that matter to it: the values of the plain instructions, and
// their error for a division by zero.
TEST(ScriptFused, StaticIntegerOperationsGiveThePlainValues) {
  struct TCase {
    uint8_t Op;
    int32_t A, B;
  };
  const TCase cases[] = {
      {opMulInt, 70000, 70000},   {opMulInt, -3, 5},         {opDivInt, -7, 2},        {opDivInt, INT32_MIN, -1},
      {opDivInt, 5, 0},           {opModInt, -7, 2},         {opModInt, INT32_MIN, -1}, {opModInt, 5, 0},
      {opOrInt, 12, 3},           {opXorInt, -1, 5},         {opAndInt, 12, 10},       {opShlInt, 1, 33},
      {opShrInt, -1, 28},
  };
  for (const TCase& c : cases)
  for (bool assign : {true, false}) {
    // Without the assignment the result stays in the frame's temporary.
    TProgram p;
    p.Code.EmitOpIndex(opEnter, 4);
    if (assign) p.Code.EmitPushAddr(Data(8));
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitPushAddr(Data(4));
    p.Code.EmitOpAddress(c.Op, assign ? Frame(-4) : Data(8));
    if (assign) p.Code.EmitOpIndex(opAssign, 4);
    p.Code.EmitReturn(0);
    p.Code.Trim();
    int handlers = 0;
    for (const TFusedOp& f : p.Module->Translation()->Ops)
      handlers += f.Handler == (assign ? fhStaticIntAssign : fhStaticIntOp);
    EXPECT_EQ(handlers, 1) << int{c.Op};
    TOutcome r[2];
    for (bool fused : {false, true}) {
      r[fused] = RunProgram(p.Module->Code, 0, fused, [&c](TProgram& q) {
        q.SetInt(0, c.A);
        q.SetInt(4, c.B);
        q.SetInt(8, 77);
      });
    }
    EXPECT_EQ(r[0].Error, c.B == 0 ? "Division by zero" : "") << int{c.Op} << " " << c.A << " " << c.B;
    ExpectSameEnd(r[1], r[0], ::testing::Message() << int{c.Op} << " " << c.A << " " << c.B);
  }
}

// Every operation and assignment size a run of operations takes, in
// R := (A op1 B) op2 (A op2 B), against the plain instructions.
TEST(ScriptFused, EveryStepOfAnExpressionGivesThePlainValues) {
  const uint8_t ints[] = {opAddInt, opSubInt, opMulInt, opDivInt, opModInt, opOrInt, opXorInt, opAndInt, opShlInt, opShrInt};
  const uint8_t exts[] = {opAddExt, opSubExt, opMulExt, opDivExt};
  struct TCase {
    uint8_t First, Second;
    bool Ext;
    uint32_t Len;
  };
  std::vector<TCase> cases;
  for (uint8_t a : ints)
    for (uint8_t b : ints) cases.push_back({a, b, false, 4});
  for (uint8_t a : exts)
    for (uint8_t b : exts) cases.push_back({a, b, true, kExtendedSize});
  // Assignments of other sizes copy bytes as they are.
  cases.push_back({opAddInt, opMulInt, false, 2});
  cases.push_back({opAddExt, opMulExt, true, 8});
  for (const TCase& c : cases) {
    TProgram p;
    p.Code.EmitOpIndex(opEnter, 36);
    p.Code.EmitPushAddr(Data(24));
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitPushAddr(Data(12));
    p.Code.EmitOpAddress(c.First, Frame(-12));
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitPushAddr(Data(12));
    p.Code.EmitOpAddress(c.Second, Frame(-24));
    p.Code.EmitOpAddress(c.Second, Frame(-36));
    p.Code.EmitOpIndex(opAssign, c.Len);
    p.Code.EmitReturn(0);
    p.Code.Trim();
    const std::string name = std::to_string(c.First) + " " + std::to_string(c.Second) + " " + std::to_string(c.Len);
    int exprs = 0;
    for (const TFusedOp& f : p.Module->Translation()->Ops) exprs += f.Kind == fkExpr;
    EXPECT_GE(exprs, 1) << name;
    TOutcome r[2];
    for (bool fused : {false, true}) {
      r[fused] = RunProgram(p.Module->Code, 0, fused, [&c](TProgram& q) {
        if (c.Ext) {
          q.SetExt(0, 7.25L);
          q.SetExt(12, -1.5L);
        } else {
          q.SetInt(0, 1000003);
          q.SetInt(12, 5);
        }
        q.SetInt(24, 77);
      });
    }
    EXPECT_EQ(r[0].Error, "") << name;
    ExpectSameEnd(r[1], r[0], name);
  }
}

// FOR loops up and down, whose passes run as one step, with the limit
// reached, never reached and passed at the start: S := S + I at data 4.
TEST(ScriptFused, ForLoopsUpAndDownGiveThePlainValues) {
  for (bool up : {true, false}) {
    TProgram p;
    TCodeLabel head, exit;
    p.Code.EmitOpIndex(opEnter, 8);
    p.Code.EmitPushAddr(Data(8));  // the start value
    p.Code.LabelHere(head);
    p.Code.NewLabel(exit);
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitPushAddr(Frame(-4));
    if (up)
      p.Code.EmitBeginForTo(exit);
    else
      p.Code.EmitBeginForDownTo(exit);
    p.Code.EmitPushAddr(Data(4));
    p.Code.EmitPushAddr(Data(4));
    p.Code.EmitPushAddr(Frame(-4));
    p.Code.EmitOpAddress(opAddInt, Frame(-8));
    p.Code.EmitOpIndex(opAssign, 4);
    p.Code.EmitEndFor(head);
    p.Code.PlaceLabel(exit);
    p.Code.EmitReturn(0);
    p.Code.Trim();
    int loops = 0;
    for (const TFusedOp& f : p.Module->Translation()->Ops) loops += f.Handler == fhLoopIntAssign;
    EXPECT_GT(loops, 0) << up;
    for (const auto& [start, limit] : std::vector<std::pair<int32_t, int32_t>>{
             {1, 2000}, {2000, 1}, {5, 5}, {INT32_MAX - 3, INT32_MAX}, {INT32_MIN + 3, INT32_MIN}}) {
      TOutcome r[2];
      for (bool fused : {false, true}) {
        r[fused] = RunProgram(p.Module->Code, 0, fused, [start = start, limit = limit](TProgram& q) {
          q.SetInt(0, limit);
          q.SetInt(8, start);
        });
      }
      EXPECT_EQ(r[0].Error, "") << up << " " << start;
      ExpectSameEnd(r[1], r[0], ::testing::Message() << up << " " << start);
    }
  }
}

// FOR loops whose body is an IF with a one-statement arm (IF I > K THEN
// S := S + I): the arm's run goes on into the ENDFOR and makes the next
// pass itself. After the loop the SP is kept at data 20. Data: the limit
// at 0, K at 4, the start at 8, S at 12. Up and down, every K, every step
// limit over the first passes and around the checks every 1,024 steps,
// and damaged copies.
TEST(ScriptFused, ArmsGoingOnIntoTheirLoopsPassGiveThePlainValues) {
  const void* const* cases = ExprStepCases();
  for (const bool up : {true, false}) {
    TProgram p;
    TCodeLabel head, exit, skip;
    p.Code.EmitOpIndex(opEnter, 16);
    p.Code.EmitPushAddr(Data(8));
    p.Code.LabelHere(head);
    p.Code.NewLabel(exit);
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitPushAddr(Frame(-4));
    if (up)
      p.Code.EmitBeginForTo(exit);
    else
      p.Code.EmitBeginForDownTo(exit);
    p.Code.NewLabel(skip);
    p.Code.EmitPushAddr(Frame(-4));
    p.Code.EmitPushAddr(Data(4));
    p.Code.EmitOpAddress(static_cast<uint8_t>(opEqBol + 6 + relGT), Frame(-9));
    p.Code.EmitIfTest(skip);
    p.Code.EmitPushAddr(Data(12));
    p.Code.EmitPushAddr(Data(12));
    p.Code.EmitPushAddr(Frame(-4));
    p.Code.EmitOpAddress(opAddInt, Frame(-8));
    p.Code.EmitOpIndex(opAssign, 4);
    p.Code.PlaceLabel(skip);
    p.Code.EmitEndFor(head);
    p.Code.PlaceLabel(exit);
    // Data 20 := the address of the stack top.
    p.Code.EmitPushAddr(Stack(0));
    p.Code.EmitPushAddr(Data(20));
    p.Code.EmitPushAddr(Stack(4));
    p.Code.EmitOpIndex(opAssign, 4);
    p.Code.EmitPop(4);
    p.Code.EmitReturn(0);
    p.Code.Trim();
    const std::string what = up ? "up" : "down";
    int passing = 0;
    for (const TExprStep& e : p.Module->Translation()->Steps)
      passing += e.Handler == cases[kCaseControl + (up ? csNextPassUp : csNextPassDown)];
    EXPECT_EQ(passing, 1) << what;
    const auto setup = [up](int32_t N, int32_t K) {
      return [=](TProgram& q) {
        q.SetInt(0, up ? N : -N);
        q.SetInt(4, up ? K : -K);
        q.SetInt(8, up ? 1 : -1);
      };
    };
    for (const int32_t k : {-5, 0, 3, 7, 40})
      EXPECT_EQ(SamePlainAndFused(p.Module->Code, setup(40, k), what).Error, "") << what << " " << k;
    TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
    std::vector<int64_t> limits;
    for (int64_t l = 1; l <= 80; ++l) limits.push_back(l);
    for (int64_t l = 1016; l <= 1032; ++l) limits.push_back(l);
    for (const int64_t limit : limits) {
      ScriptLimits().MaxSteps = limit;
      EXPECT_EQ(SamePlainAndFused(p.Module->Code, setup(2000, 2), what + " " + std::to_string(limit)).Error,
                "Script stopped: step limit reached")
          << what << " " << limit;
    }
    ScriptLimits().MaxSteps = 2000;
    int errors = 0;
    CheckDamagedCopies(
        p.Module->Code, 20261216, 300,
        [&](std::mt19937& rng) {
          return setup(static_cast<int32_t>(rng() % 30), static_cast<int32_t>(rng() % 10) - 3);
        },
        "arms", 8, errors);
    EXPECT_GT(errors, 0) << what;
  }
}

// FOR loops whose body is one sum or difference, or one run of
// operations, run their passes in one go: they stop at the step the plain
// run stops at, wherever the step limit falls in a pass and around the
// checks every 1,024 steps, where the body writes the loop variable or the
// limit, or a temporary lies on the loop variable, and where an operation
// fails part way through the loop. A product runs pass by pass, as the
// reference. The limit at data 0, the start value at 8, S at 4, an
// extended X at 16, 2 at 28; the loop variable at data 12 or on the frame.
TEST(ScriptFused, LoopPassesStopWhereThePlainRunStops) {
  struct TBody {
    const char* Name;
    TAddress Var;
    std::function<void(TProgram&)> Emit;
    int Handler;  // the ENDFOR's
    std::string UpError = "", DownError = "";  // of the whole run
  };
  const auto intAssign = [](uint8_t Op, TAddress D, TAddress L, TAddress R, TAddress T) {
    return [=](TProgram& p) {
      p.Code.EmitPushAddr(D);
      p.Code.EmitPushAddr(L);
      p.Code.EmitPushAddr(R);
      p.Code.EmitOpAddress(Op, T);
      p.Code.EmitOpIndex(opAssign, 4);
    };
  };
  // D := (L op1 R) op2 E
  const auto intExpr = [](TAddress D, TAddress L, uint8_t Op1, TAddress R, uint8_t Op2, TAddress E) {
    return [=](TProgram& p) {
      p.Code.EmitPushAddr(D);
      p.Code.EmitPushAddr(L);
      p.Code.EmitPushAddr(R);
      p.Code.EmitOpAddress(Op1, Frame(-8));
      p.Code.EmitPushAddr(E);
      p.Code.EmitOpAddress(Op2, Frame(-8));
      p.Code.EmitOpIndex(opAssign, 4);
    };
  };
  // X := X + I * C and X := X * C, as the compiler makes them.
  const auto extSum = [](TAddress Var, long double C) {
    return [=](TProgram& p) {
      uint8_t c[kExtendedSize];
      LongDoubleToExtended(C, c);
      p.Code.EmitPushAddr(Data(16));
      p.Code.EmitPushAddr(Data(16));
      p.Code.EmitPushAddr(Var);
      p.Code.EmitOpAddress(opInt2Ext, Frame(-24));
      p.Code.EmitPushConst(c, kExtendedSize);
      p.Code.EmitOpAddress(opMulExt, Frame(-24));
      p.Code.EmitOpAddress(opAddExt, Frame(-24));
      p.Code.EmitOpIndex(opAssign, kExtendedSize);
    };
  };
  const auto extProduct = [](long double C) {
    return [=](TProgram& p) {
      uint8_t c[kExtendedSize];
      LongDoubleToExtended(C, c);
      p.Code.EmitPushAddr(Data(16));
      p.Code.EmitPushAddr(Data(16));
      p.Code.EmitPushConst(c, kExtendedSize);
      p.Code.EmitOpAddress(opMulExt, Frame(-24));
      p.Code.EmitPushConst(c, kExtendedSize);
      p.Code.EmitOpAddress(opDivExt, Frame(-24));
      p.Code.EmitPushConst(c, kExtendedSize);
      p.Code.EmitOpAddress(opMulExt, Frame(-24));
      p.Code.EmitOpIndex(opAssign, kExtendedSize);
    };
  };
  const TBody bodies[] = {
      {"S := S + I", Data(12), intAssign(opAddInt, Data(4), Data(4), Data(12), Frame(-8)), fhLoopIntAssign},
      {"S := I - S, I on the frame", Frame(-4), intAssign(opSubInt, Data(4), Frame(-4), Data(4), Frame(-8)),
       fhLoopIntAssign},
      {"I := I + S", Data(12), intAssign(opAddInt, Data(12), Data(12), Data(4), Frame(-8)), fhLoopIntAssign},
      {"N := N - I", Data(12), intAssign(opSubInt, Data(0), Data(0), Data(12), Frame(-8)), fhLoopIntAssign},
      {"S := S + I, the temporary on I", Frame(-4), intAssign(opAddInt, Data(4), Data(4), Frame(-4), Frame(-4)),
       fhLoopIntAssign},
      // A statement of one operation is a run whose passes the loop makes whole.
      {"S := S * I", Data(12), intAssign(opMulInt, Data(4), Data(4), Data(12), Frame(-8)), fhLoopExpr},
      // Bodies with a branch: their passes go on in the step runner, which
      // leaves each jump that would reach the loop's check to the loop.
      {"IF I > S THEN S := S + I ELSE S := S - 2", Data(12),
       [=](TProgram& p) {
         TCodeLabel other, done;
         p.Code.NewLabel(other);
         p.Code.NewLabel(done);
         p.Code.EmitPushAddr(Data(12));
         p.Code.EmitPushAddr(Data(4));
         p.Code.EmitOpAddress(static_cast<uint8_t>(opEqBol + 6 + relGT), Frame(-9));
         p.Code.EmitIfTest(other);
         intAssign(opAddInt, Data(4), Data(4), Data(12), Frame(-8))(p);
         p.Code.EmitJump(done);
         p.Code.PlaceLabel(other);
         intAssign(opSubInt, Data(4), Data(4), Data(28), Frame(-8))(p);
         p.Code.PlaceLabel(done);
       },
       -1},
      {"IF I > 700 THEN S := S + 1 ELSE S := (S + I) DIV (I - 700), dividing by zero up", Data(12),
       [=](TProgram& p) {
         const int32_t k = 700;
         TCodeLabel other, done;
         p.Code.NewLabel(other);
         p.Code.NewLabel(done);
         p.Code.EmitPushAddr(Data(12));
         p.Code.EmitPushConst(&k, 4);
         p.Code.EmitOpAddress(static_cast<uint8_t>(opEqBol + 6 + relGT), Frame(-9));
         p.Code.EmitIfTest(other);
         intAssign(opAddInt, Data(4), Data(4), Data(8), Frame(-8))(p);
         p.Code.EmitJump(done);
         p.Code.PlaceLabel(other);
         p.Code.EmitPushAddr(Data(4));
         p.Code.EmitPushAddr(Data(4));
         p.Code.EmitPushAddr(Data(12));
         p.Code.EmitOpAddress(opAddInt, Frame(-8));
         p.Code.EmitPushAddr(Data(12));
         p.Code.EmitPushConst(&k, 4);
         p.Code.EmitOpAddress(opSubInt, Frame(-12));
         p.Code.EmitOpAddress(opDivInt, Frame(-8));
         p.Code.EmitOpIndex(opAssign, 4);
         p.Code.PlaceLabel(done);
       },
       -1, "Division by zero"},
      {"X := X + I * 0.5", Frame(-4), extSum(Frame(-4), 0.5L), fhLoopExpr},
      {"X := X + I * 1e-3, I in the data", Data(12), extSum(Data(12), 1e-3L), fhLoopExpr},
      {"X := X * 1e300 / 1e300 * 1e300, overflowing", Data(12), extProduct(1e300L), fhLoopExpr,
       "Floating point overflow", "Floating point overflow"},
      {"S := (S + I) DIV (I - 700), dividing by zero up", Data(12),
       [](TProgram& p) {
         const int32_t k = 700;
         p.Code.EmitPushAddr(Data(4));
         p.Code.EmitPushAddr(Data(4));
         p.Code.EmitPushAddr(Data(12));
         p.Code.EmitOpAddress(opAddInt, Frame(-8));
         p.Code.EmitPushAddr(Data(12));
         p.Code.EmitPushConst(&k, 4);
         p.Code.EmitOpAddress(opSubInt, Frame(-12));
         p.Code.EmitOpAddress(opDivInt, Frame(-8));
         p.Code.EmitOpIndex(opAssign, 4);
       },
       fhLoopExpr, "Division by zero"},
      {"N := N - I - I", Data(12), intExpr(Data(0), Data(0), opSubInt, Data(12), opSubInt, Data(12)), fhLoopExpr},
      {"I := I + S - 2", Data(12), intExpr(Data(12), Data(12), opAddInt, Data(4), opSubInt, Data(28)), fhLoopExpr},
  };
  std::vector<int64_t> limits = {0};
  for (int64_t n = 1; n <= 14; ++n) limits.push_back(n);
  for (int64_t n = 1018; n <= 1030; ++n) limits.push_back(n);
  for (int64_t n = 2044; n <= 2052; ++n) limits.push_back(n);
  for (int64_t n = 3066; n <= 3076; ++n) limits.push_back(n);
  TRestoreOnExit<int64_t> keep(ScriptLimits().MaxSteps);
  for (const TBody& b : bodies) {
    for (bool up : {true, false}) {
      TProgram p;
      TCodeLabel head, exit;
      p.Code.EmitOpIndex(opEnter, 24);
      p.Code.EmitPushAddr(Data(8));
      p.Code.LabelHere(head);
      p.Code.NewLabel(exit);
      p.Code.EmitPushAddr(Data(0));
      p.Code.EmitPushAddr(b.Var);
      if (up)
        p.Code.EmitBeginForTo(exit);
      else
        p.Code.EmitBeginForDownTo(exit);
      b.Emit(p);
      p.Code.EmitEndFor(head);
      p.Code.PlaceLabel(exit);
      p.Code.EmitReturn(0);
      p.Code.Trim();
      const std::string name = std::string(b.Name) + (up ? " up" : " down");
      int passes = 0, loops = 0;
      for (const TFusedOp& f : p.Module->Translation()->Ops) {
        passes += f.Handler == b.Handler;
        loops += f.Handler == fhLoopIntAssign || f.Handler == fhLoopExpr;
      }
      EXPECT_EQ(passes, b.Handler < 0 ? 0 : 1) << name;
      EXPECT_EQ(loops, passes) << name;
      const auto setup = [up](TProgram& q) {
        q.SetInt(0, up ? 1500 : -1500);
        q.SetInt(4, up ? 3 : -3);
        q.SetInt(8, 1);
        q.SetExt(16, 1.0L);
        q.SetInt(28, 2);
      };
      // The steps the whole run takes, the least limit it passes, and the
      // limits that fall in its last passes.
      int64_t lo = 1, hi = int64_t{1} << 20;
      while (lo < hi) {
        const int64_t mid = (lo + hi) / 2;
        ScriptLimits().MaxSteps = mid;
        if (RunProgram(p.Module->Code, 0, false, setup).Error.empty())
          hi = mid;
        else
          lo = mid + 1;
      }
      ASSERT_GT(lo, 8) << name;
      std::vector<int64_t> all = limits;
      for (int64_t n = lo - 6; n <= lo + 1; ++n) all.push_back(n);
      for (const int64_t max : all) {
        TOutcome r[2];
        for (bool fused : {false, true}) {
          ScriptLimits().MaxSteps = max;
          r[fused] = RunProgram(p.Module->Code, 0, fused, setup);
        }
        ExpectSameEnd(r[1], r[0], ::testing::Message() << name << " " << max);
        if (max == 0) {
          EXPECT_EQ(r[0].Error, up ? b.UpError : b.DownError) << name;
        }
        if (max > 0 && max <= 14) {
          EXPECT_EQ(r[0].Error, "Script stopped: step limit reached") << name << " " << max;
        }
      }
    }
  }

  // A stop that stands when the run starts ends it at its first check,
  // 1,024 steps in, in the middle of the passes.
  TProgram p;
  TCodeLabel head, exit;
  p.Code.EmitOpIndex(opEnter, 8);
  p.Code.EmitPushAddr(Data(8));
  p.Code.LabelHere(head);
  p.Code.NewLabel(exit);
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitBeginForTo(exit);
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitOpAddress(opAddInt, Frame(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitEndFor(head);
  p.Code.PlaceLabel(exit);
  p.Code.EmitReturn(0);
  p.Code.Trim();
  const TOutcome stopped = ExpectStopsOnRequest([&](bool F) {
    return RunProgram(p.Module->Code, 0, F, [](TProgram& q) {
      q.SetInt(0, 1000000);
      q.SetInt(8, 1);
    });
  });
  int32_t i;
  std::memcpy(&i, stopped.Data.data() + 12, 4);
  EXPECT_GT(i, 500);
  EXPECT_LT(i, 520);
}

// A FOR loop whose body branches three ways, each arm a run of its own
// that the step runner goes on into: V1^ := V1^ + I * 2 through a VAR,
// V1^ := I * 2 + V2^ through two (the pushes and the product before V2's
// push leave their slots to later steps), or S := (S + I) DIV D. N at data 0, S at 4,
// the start value 1 at 8, I at 12, the VARs' slots at 20 and 24, D at 32;
// after the loop, the stack slots below its SP copied to 40 to 56.
void EmitBranchingLoop(TProgram& p) {
  TCodeLabel head, exit, second, third, done;
  const int32_t two = 2, three = 3, zero = 0, one = 1;
  // IF I MOD 3 = K, going to Else where it does not hold.
  const auto ifMod3 = [&](const int32_t& K, TCodeLabel& Else) {
    p.Code.EmitPushAddr(Data(12));
    p.Code.EmitPushConst(&three, 4);
    p.Code.EmitOpAddress(opModInt, Frame(-8));
    p.Code.EmitPushConst(&K, 4);
    p.Code.EmitOpAddress(static_cast<uint8_t>(opEqBol + 6 + relEQ), Frame(-9));
    p.Code.EmitIfTest(Else);
  };
  p.Code.EmitOpIndex(opEnter, 24);
  p.Code.EmitPushAddr(Data(8));
  p.Code.LabelHere(head);
  p.Code.NewLabel(exit);
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitBeginForTo(exit);
  // IF I MOD 3 = 0 THEN V1^ := V1^ + I * 2
  p.Code.NewLabel(second);
  p.Code.NewLabel(done);
  ifMod3(zero, second);
  p.Code.EmitPushVar(Data(20));
  p.Code.EmitPushVar(Data(20));
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitPushConst(&two, 4);
  p.Code.EmitOpAddress(opMulInt, Frame(-8));
  p.Code.EmitOpAddress(opAddInt, Frame(-12));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitJump(done);
  // ELSEIF I MOD 3 = 1 THEN V2^ := V2^ + I
  p.Code.PlaceLabel(second);
  p.Code.NewLabel(third);
  ifMod3(one, third);
  p.Code.EmitPushVar(Data(20));
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitPushConst(&two, 4);
  p.Code.EmitOpAddress(opMulInt, Frame(-8));
  p.Code.EmitPushVar(Data(24));
  p.Code.EmitOpAddress(opAddInt, Frame(-12));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitJump(done);
  // ELSE S := (S + I) DIV D
  p.Code.PlaceLabel(third);
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitOpAddress(opAddInt, Frame(-8));
  p.Code.EmitPushAddr(Data(32));
  p.Code.EmitOpAddress(opDivInt, Frame(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.PlaceLabel(done);
  p.Code.EmitEndFor(head);
  p.Code.PlaceLabel(exit);
  // Each copy's first push writes the slot below SP: the copies read from
  // the second slot down (SP - 8, - 12, - 16, - 20), and the slot far
  // below that a VAR may name (SP - 40).
  for (int32_t k = 0; k < 5; ++k) {
    p.Code.EmitPushAddr(Data(40 + 4 * k));
    p.Code.EmitPushAddr(Stack(k < 4 ? -4 - 4 * k : -36));
    p.Code.EmitOpIndex(opAssign, 4);
  }
  p.Code.EmitReturn(0);
  p.Code.Trim();
}

// The branching loop against the plain run: each arm a run that the step
// runner goes on into, with the checks of all three made as it enters;
// the stack below SP as the plain run leaves it, along whichever arm the
// last pass took; a VAR naming a slot below the run's start, which the
// step runner cannot take, run by the plain instructions, whose sum pops
// the product's address from the slot that the steps before it left out;
// a division by zero on an arm; a step limit at each step of the first
// passes and around the checks.
TEST(ScriptFused, BranchesInLoopsLeaveThePlainStack) {
  TProgram p;
  EmitBranchingLoop(p);
  const std::shared_ptr<const TCodeTranslation> t = p.Module->Translation();
  const void* const* cases = ExprStepCases();
  int chains = 0, dynamic = 0, passes = 0, tests = 0;
  for (const TFusedOp& f : t->Ops) {
    if (f.Kind != fkExpr || !f.Chains) continue;
    ++chains;
    dynamic += f.Dynamic;
  }
  for (const TExprStep& e : t->Steps) {
    passes += e.Handler == cases[kCaseControl + csPassUp];
    tests += e.Handler == cases[kCaseControl + csIfEq];
  }
  EXPECT_GE(chains, 4);
  EXPECT_EQ(dynamic, 2);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(tests, 2);
  // The run starts below the saved BP, the frame and the start value's
  // address; the slot 40 below it.
  const uint32_t data = 3u << kRegionBits;
  const uint32_t deep = (kStackRegion << kRegionBits) | (p.Module->StackSize - 4 - 24 - 40);
  struct TCase {
    int32_t N, D;
    uint32_t V2;
    const char* Error;
  };
  const TCase cases2[] = {{0, 3, data | 16u, ""},  {1, 3, data | 16u, ""},  {2, 3, data | 16u, ""},
                          {3, 3, data | 16u, ""},  {50, 3, data | 16u, ""}, {50, 3, deep, ""},
                          {51, 3, deep, ""},       {52, 7, deep, ""},       {3, 0, data | 16u, "Division by zero"},
                          {40, 0, deep, "Division by zero"}};
  for (const TCase& c : cases2) {
    const auto setup = [&](TProgram& q) {
      q.SetInt(0, c.N);
      q.SetInt(8, 1);
      q.SetInt(20, static_cast<int32_t>(data | 4u));
      q.SetInt(24, static_cast<int32_t>(c.V2));
      q.SetInt(32, c.D);
    };
    SameEnd([&](bool F) { return RunProgram(p.Module->Code, 0, F, setup); },
            std::to_string(c.N) + " " + std::to_string(c.V2), c.Error);
  }
  for (const uint32_t v2 : {data | 16u, deep}) {
    const auto setup = [&](TProgram& q) {
      q.SetInt(0, 2000);
      q.SetInt(8, 1);
      q.SetInt(20, static_cast<int32_t>(data | 4u));
      q.SetInt(24, static_cast<int32_t>(v2));
      q.SetInt(32, 3);
    };
    ExpectStopsAtEachLimit([&](bool F) { return RunProgram(p.Module->Code, 0, F, setup); },
                           StepLimits(160, {1024}, 8), std::to_string(v2));
  }
}

// Damaged copies of the branching loop end as the plain run ends.
TEST(ScriptFused, DamagedBranchingLoopsEndAsThePlainRun) {
  TProgram p;
  EmitBranchingLoop(p);
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  ScriptLimits().MaxSteps = 3000;
  const uint32_t data = 3u << kRegionBits;
  const uint32_t deep = (kStackRegion << kRegionBits) | (p.Module->StackSize - 4 - 24 - 40);
  int errors = 0;
  CheckDamagedCopies(
      p.Module->Code, 20261215, 1200,
      [&](std::mt19937& rng) {
        const auto n = static_cast<int32_t>(rng() % 60) - 2, d = static_cast<int32_t>(rng() % 3);
        const uint32_t v2 = rng() % 2 ? deep : data | 16u;
        return [=](TProgram& q) {
          q.SetInt(0, n);
          q.SetInt(8, 1);
          q.SetInt(20, static_cast<int32_t>(data | 4u));
          q.SetInt(24, static_cast<int32_t>(v2));
          q.SetInt(32, d);
        };
      },
      "branches", 16, errors);
  EXPECT_GT(errors, 100);
  EXPECT_LT(errors, 1200);
}

// Damaged copies of the workload, entered at damaged positions too: the
// fused and the plain runs end alike. The copies cover stack overflow,
// frames out of the stack, bad addresses, changed sizes and jumps into the
// middle of sequences.
TEST(ScriptFused, DamagedCodeEndsAsThePlainRun) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  ScriptLimits().MaxSteps = 3000;
  TProgram p;
  EmitWorkload(p);
  int errors = 0;
  CheckDamagedCopies(
      p.Module->Code, 20261213, 3000,
      [](std::mt19937& rng) {
        const int32_t n = static_cast<int32_t>(rng() % 8) - 1;
        return [n](TProgram& q) { SetUpWorkload(q, n); };
      },
      "fused", 16, errors);
  // Most copies fail somewhere; some still run to the end.
  EXPECT_GT(errors, 300);
  EXPECT_LT(errors, 3000);
}

// Calls as the compiler makes them: FOR I := 1 TO F() where F runs
// FOR J := 1 TO G() (the re-entry flag of each head set across the calls of
// its limit, two deep), then recursive FIB(N) with its result assigned
// through the caller's address, its leaves jumping to the RETURN. Data: I
// at 0, one at 4 and 16, F's result at 8, passes of the outer loop at 12,
// G's result at 20, passes of F's loop at 24, calls of G at 28, five at 32,
// three at 36, N at 40, FIB(N) at 44.
void EmitCalls(TProgram& p) {
  TCodeLabel head, exit, f, fhead, fexit, g, fib, other, done;
  p.Code.NewLabel(exit);
  p.Code.NewLabel(f);
  p.Code.NewLabel(g);
  p.Code.NewLabel(fib);
  p.Code.EmitOpIndex(opEnter, 0);
  p.Code.EmitPushAddr(Data(4));
  p.Code.LabelHere(head);
  p.Code.EmitPushAddr(Data(8));
  p.Code.EmitCall(f);
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitBeginForTo(exit);
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitOp(opAddIntAssign);
  p.Code.EmitEndFor(head);
  p.Code.PlaceLabel(exit);
  p.Code.EmitPushAddr(Data(44));
  p.Code.EmitPushAddr(Data(40));
  p.Code.EmitCall(fib);
  p.Code.EmitPop(4);
  p.Code.EmitReturn(0);

  p.Code.PlaceLabel(f);
  p.Code.EmitOpIndex(opEnter, 4);
  p.Code.NewLabel(fexit);
  p.Code.EmitPushAddr(Data(4));
  p.Code.LabelHere(fhead);
  p.Code.EmitPushAddr(Data(20));
  p.Code.EmitCall(g);
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitBeginForTo(fexit);
  p.Code.EmitPushAddr(Data(24));
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitOp(opAddIntAssign);
  p.Code.EmitEndFor(fhead);
  p.Code.PlaceLabel(fexit);
  p.Code.EmitPushVar(Frame(12));
  p.Code.EmitPushAddr(Data(32));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitReturn(0, true);

  p.Code.PlaceLabel(g);
  p.Code.EmitOpIndex(opEnter, 0);
  p.Code.EmitPushAddr(Data(28));
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitOp(opAddIntAssign);
  p.Code.EmitPushVar(Frame(12));
  p.Code.EmitPushAddr(Data(36));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitReturn(0, true);

  const int32_t two = 2, one = 1;
  p.Code.PlaceLabel(fib);
  p.Code.NewLabel(other);
  p.Code.NewLabel(done);
  p.Code.EmitOpIndex(opEnter, 28);
  p.Code.EmitCopyParamData(4, Frame(12), Frame(-4));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitPushConst(&two, 4);
  p.Code.EmitOpAddress(static_cast<uint8_t>(opEqBol + 6 + relLT), Frame(-8));
  p.Code.EmitIfTest(other);
  p.Code.EmitPushVar(Frame(16));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitJump(done);
  p.Code.PlaceLabel(other);
  p.Code.EmitPushVar(Frame(16));
  p.Code.EmitPushAddr(Frame(-12));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitPushConst(&one, 4);
  p.Code.EmitOpAddress(opSubInt, Frame(-16));
  p.Code.EmitCall(fib);
  p.Code.EmitPushAddr(Frame(-20));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitPushConst(&two, 4);
  p.Code.EmitOpAddress(opSubInt, Frame(-24));
  p.Code.EmitCall(fib);
  p.Code.EmitOpAddress(opAddInt, Frame(-28));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.PlaceLabel(done);
  p.Code.EmitReturn(4, true);
  p.Code.Trim();
}

void SetUpCalls(TProgram& p, int32_t N) {
  for (int32_t off : {4, 16}) p.SetInt(off, 1);
  p.SetInt(32, 5);
  p.SetInt(36, 3);
  p.SetInt(40, N);
}

TEST(ScriptFused, CallsGiveThePlainValues) {
  TProgram p;
  EmitCalls(p);
  std::vector<int> kinds(fkCount);
  for (const TFusedOp& f : p.Module->Translation()->Ops) ++kinds[f.Kind];
  for (int k : {fkCallEnter, fkReturn, fkJump, fkCopyParam})
    EXPECT_GT(kinds[k], 0) << "no fused sequence of kind " << k;
  std::vector<int> handlers(fhCount);
  for (const TFusedOp& f : p.Module->Translation()->Ops) ++handlers[f.Handler];
  for (int h : {fhMoveVar, fhCallEnterCopy}) EXPECT_GT(handlers[h], 0) << "no handler " << h;
  for (int32_t n : {0, 1, 2, 12}) {
    TOutcome r[2];
    for (bool fused : {false, true})
      r[fused] = RunProgram(p.Module->Code, 0, fused, [n](TProgram& q) { SetUpCalls(q, n); });
    EXPECT_EQ(r[0].Error, "") << n;
    ExpectSameEnd(r[1], r[0], n);
    const auto at = [&r](int32_t Off) {
      int32_t v;
      std::memcpy(&v, r[1].Data.data() + Off, 4);
      return v;
    };
    // F is called before each of the 5 passes and once more, G likewise
    // before each of F's 3 passes.
    EXPECT_EQ(at(12), 5) << n;
    EXPECT_EQ(at(24), 6 * 3) << n;
    EXPECT_EQ(at(28), 6 * 4) << n;
    EXPECT_EQ(at(44), n == 12 ? 144 : n == 0 ? 0 : 1) << n;
  }
}

// Recursion deeper than the stack holds: the stack overflows where the
// plain instructions overflow it, whichever instruction of the call meets
// the end (the stack sizes step by 4 bytes through FIB's frames).
TEST(ScriptFused, DeepRecursionOverflowsAsThePlainRun) {
  TProgram p;
  EmitCalls(p);
  int overflows = 0;
  for (uint32_t stack = 160; stack <= 480; stack += 4) {
    TOutcome r[2];
    for (bool fused : {false, true}) {
      r[fused] = RunProgram(p.Module->Code, 0, fused, [stack](TProgram& q) {
        q.Module->StackSize = stack;
        SetUpCalls(q, 12);
      });
    }
    ExpectSameEnd(r[1], r[0], stack);
    overflows += r[0].Error == "Stack Overflow";
  }
  EXPECT_GT(overflows, 10);
}

// Two FOR loops whose bodies are one run of operations each: X := X + I *
// 0.5 up to the limit at data 0, then S := (S + J) * 3 - J down to the
// limit at 32. The start value at 8, S at 4, X at 16, J at 28.
void EmitExpressionLoops(TProgram& p) {
  TCodeLabel head, exit, head2, exit2;
  const int32_t three = 3;
  uint8_t half[kExtendedSize];
  LongDoubleToExtended(0.5L, half);
  p.Code.EmitOpIndex(opEnter, 24);
  p.Code.EmitPushAddr(Data(8));
  p.Code.LabelHere(head);
  p.Code.NewLabel(exit);
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitBeginForTo(exit);
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitOpAddress(opInt2Ext, Frame(-24));
  p.Code.EmitPushConst(half, kExtendedSize);
  p.Code.EmitOpAddress(opMulExt, Frame(-24));
  p.Code.EmitOpAddress(opAddExt, Frame(-24));
  p.Code.EmitOpIndex(opAssign, kExtendedSize);
  p.Code.EmitEndFor(head);
  p.Code.PlaceLabel(exit);
  p.Code.EmitPushAddr(Data(8));
  p.Code.LabelHere(head2);
  p.Code.NewLabel(exit2);
  p.Code.EmitPushAddr(Data(32));
  p.Code.EmitPushAddr(Data(28));
  p.Code.EmitBeginForDownTo(exit2);
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Data(28));
  p.Code.EmitOpAddress(opAddInt, Frame(-8));
  p.Code.EmitPushConst(&three, 4);
  p.Code.EmitOpAddress(opMulInt, Frame(-8));
  p.Code.EmitPushAddr(Data(28));
  p.Code.EmitOpAddress(opSubInt, Frame(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitEndFor(head2);
  p.Code.PlaceLabel(exit2);
  p.Code.EmitReturn(0);
  p.Code.Trim();
}

// Damaged copies of the two loops, entered at damaged positions too, with
// limits that run them for no pass up to many: the fused and the plain
// runs end alike.
TEST(ScriptFused, DamagedExpressionLoopsEndAsThePlainRun) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  ScriptLimits().MaxSteps = 3000;
  TProgram p;
  EmitExpressionLoops(p);
  int loops = 0;
  for (const TFusedOp& f : p.Module->Translation()->Ops) loops += f.Handler == fhLoopExpr;
  EXPECT_EQ(loops, 2);
  int errors = 0;
  CheckDamagedCopies(
      p.Module->Code, 20261215, 2000,
      [](std::mt19937& rng) {
        const auto n = static_cast<int32_t>(rng() % 1200) - 100;
        return [n](TProgram& q) {
          q.SetInt(0, n);
          q.SetInt(8, 1);
          q.SetExt(16, 1.0L);
          q.SetInt(32, -n);
        };
      },
      "loops", 12, errors);
  EXPECT_GT(errors, 200);
  EXPECT_LT(errors, 2000);
}

// An ENDFOR whose target is no FOR head (damaged code) sets the re-entry
// flag, which the next head takes. Here it jumps into the body of a loop
// whose passes run in one go: that loop's head takes the flag, and the
// loop after it starts afresh, as in the plain run. The limit at data 0, S
// at 4, the start value at 8, I at 12, J at 16, T at 24; the entry at the
// stray ENDFOR.
TEST(ScriptFused, TheFlagOfAStrayEndForIsTakenByTheNextHead) {
  struct TBody {
    const char* Name;
    uint8_t Op1, Op2;  // Op2 0: one operation
    int Handler;
  };
  const int32_t three = 3;
  // The last: IF S > 0 THEN S := S * I, whose passes go on in the step runner.
  const TBody bodies[] = {{"S := S + I", opAddInt, 0, fhLoopIntAssign},
                          {"S := S * I", opMulInt, 0, fhLoopExpr},
                          {"S := (S + I) * 3", opAddInt, opMulInt, fhLoopExpr},
                          {"IF S > 0 THEN S := S * I", opMulInt, 0, fhStaticLoop}};
  for (const TBody& b : bodies) {
    TProgram p;
    TCodeLabel head1, body1, exit1, head2, exit2, stray;
    p.Code.LabelHere(head1);
    p.Code.NewLabel(exit1);
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitPushAddr(Data(12));
    p.Code.EmitBeginForTo(exit1);
    p.Code.LabelHere(body1);
    TCodeLabel skip;
    const bool guarded = b.Handler == fhStaticLoop;
    if (guarded) {
      const int32_t zero = 0;
      p.Code.NewLabel(skip);
      p.Code.EmitPushAddr(Data(4));
      p.Code.EmitPushConst(&zero, 4);
      p.Code.EmitOpAddress(static_cast<uint8_t>(opEqBol + 6 + relGT), Data(28));
      p.Code.EmitIfTest(skip);
    }
    p.Code.EmitPushAddr(Data(4));
    p.Code.EmitPushAddr(Data(4));
    p.Code.EmitPushAddr(Data(12));
    p.Code.EmitOpAddress(b.Op1, Data(20));
    if (b.Op2) {
      p.Code.EmitPushConst(&three, 4);
      p.Code.EmitOpAddress(b.Op2, Data(20));
    }
    p.Code.EmitOpIndex(opAssign, 4);
    if (guarded) p.Code.PlaceLabel(skip);
    p.Code.EmitEndFor(head1);
    p.Code.PlaceLabel(exit1);
    p.Code.EmitPushAddr(Data(8));
    p.Code.LabelHere(head2);
    p.Code.NewLabel(exit2);
    p.Code.EmitPushAddr(Data(0));
    p.Code.EmitPushAddr(Data(16));
    p.Code.EmitBeginForTo(exit2);
    p.Code.EmitPushAddr(Data(24));
    p.Code.EmitPushAddr(Data(24));
    p.Code.EmitPushAddr(Data(16));
    p.Code.EmitOpAddress(opAddInt, Data(20));
    p.Code.EmitOpIndex(opAssign, 4);
    p.Code.EmitEndFor(head2);
    p.Code.PlaceLabel(exit2);
    p.Code.EmitReturn(0);
    p.Code.LabelHere(stray);
    p.Code.EmitOpIndex(opEnter, 0);
    p.Code.EmitEndFor(body1);
    p.Code.Trim();
    int handlers = 0;
    for (const TFusedOp& f : p.Module->Translation()->Ops) handlers += f.Handler == b.Handler;
    EXPECT_EQ(handlers, b.Handler == fhLoopIntAssign ? 2 : 1) << b.Name;
    TOutcome r[2];
    for (bool fused : {false, true}) {
      r[fused] = RunProgram(p.Module->Code, stray.Position, fused, [](TProgram& q) {
        q.SetInt(0, 50);
        q.SetInt(4, 1);
        q.SetInt(8, 10);
        q.SetInt(12, 1);
      });
    }
    EXPECT_EQ(r[0].Error, "") << b.Name;
    ExpectSameEnd(r[1], r[0], b.Name);
    // J ran from the start value: T is 10 + ... + 50.
    int32_t t;
    std::memcpy(&t, r[0].Data.data() + 24, 4);
    EXPECT_EQ(t, 1230) << b.Name;
  }
}

// Damaged copies of the calls, entered at damaged positions too, end as
// the plain run does: calls into the middle of frames, returns with the
// wrong counts, FOR flags meeting the wrong RETURN, stack overflow.
TEST(ScriptFused, DamagedCallsEndAsThePlainRun) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  ScriptLimits().MaxSteps = 3000;
  TProgram p;
  EmitCalls(p);
  int errors = 0;
  CheckDamagedCopies(
      p.Module->Code, 20261214, 2000,
      [](std::mt19937& rng) {
        const int32_t n = static_cast<int32_t>(rng() % 8);
        return [n](TProgram& q) { SetUpCalls(q, n); };
      },
      "calls", 12, errors);
  EXPECT_GT(errors, 200);
  EXPECT_LT(errors, 2000);
}

// A loop calling H(I, A, B), whose frame takes its three value parameters
// by three COPYPARAMDATAs in a row, and adds them into the total at 12:
// N at 0, A at 4, B at 8 (or, through the VAR slot at 20, whatever address
// the set-up puts there), I at 16.
void EmitCopies(TProgram& p) {
  TCodeLabel head, exit, h;
  const int32_t one = 1;
  p.Code.NewLabel(exit);
  p.Code.NewLabel(h);
  p.Code.EmitOpIndex(opEnter, 0);
  p.Code.EmitPushConst(&one, 4);
  p.Code.LabelHere(head);
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitBeginForTo(exit);
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitPushVar(Data(20));
  p.Code.EmitPushAddr(Data(8));
  p.Code.EmitCall(h);
  p.Code.EmitEndFor(head);
  p.Code.PlaceLabel(exit);
  p.Code.EmitReturn(0);

  p.Code.PlaceLabel(h);
  p.Code.EmitOpIndex(opEnter, 12);
  p.Code.EmitCopyParamData(4, Frame(20), Frame(-4));
  p.Code.EmitCopyParamData(4, Frame(16), Frame(-8));
  p.Code.EmitCopyParamData(4, Frame(12), Frame(-12));
  for (int32_t local : {-4, -8, -12}) {
    p.Code.EmitPushAddr(Data(12));
    p.Code.EmitPushAddr(Frame(local));
    p.Code.EmitOp(opAddIntAssign);
  }
  p.Code.EmitReturn(12);
  p.Code.Trim();
}

// The callee's copies made with the call give the plain values; where the
// second argument's address is bad, or the stack leaves no room, the run
// fails as the plain one does; damaged copies end as the plain run does.
TEST(ScriptFused, CopiesOfValueParametersGiveThePlainValues) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  ScriptLimits().MaxSteps = 3000;
  TProgram p;
  EmitCopies(p);
  const std::vector<uint8_t> code = p.Module->Code;
  int calls = 0;
  for (const TFusedOp& f : p.Module->Translation()->Ops) calls += f.Handler == fhCallEnterCopy && f.PushCount == 3;
  EXPECT_EQ(calls, 1);
  const auto setUp = [](int32_t N, uint32_t Second, uint32_t Stack) {
    return [=](TProgram& q) {
      q.SetInt(0, N);
      q.SetInt(4, 100);
      q.SetInt(8, 10000);
      q.SetInt(20, static_cast<int32_t>(Second));
      if (Stack) q.Module->StackSize = Stack;
    };
  };
  const uint32_t a = (3u << kRegionBits) | 4u;
  struct TCase {
    int32_t N;
    uint32_t Second, Stack;
    const char* Error;
  };
  for (const TCase& c : std::initializer_list<TCase>{{0, a, 0, ""},
                                                     {1, a, 0, ""},
                                                     {7, a, 0, ""},
                                                     {3, 0, 0, "Invalid memory access (00000000)"},
                                                     {3, (3u << kRegionBits) | 62u, 0, nullptr},
                                                     {3, a, 36, nullptr},
                                                     {3, a, 40, nullptr},
                                                     {3, a, 44, nullptr}}) {
    TOutcome r[2];
    for (bool fused : {false, true}) r[fused] = RunProgram(code, 0, fused, setUp(c.N, c.Second, c.Stack));
    ExpectSameEnd(r[1], r[0], ::testing::Message() << c.N << " " << c.Second << " " << c.Stack);
    if (c.Error) {
      EXPECT_EQ(r[0].Error, c.Error) << c.N;
    }
    if (c.Error && !*c.Error) {
      int32_t total;
      std::memcpy(&total, r[1].Data.data() + 12, 4);
      EXPECT_EQ(total, c.N * (c.N + 1) / 2 + c.N * 10100) << c.N;
    }
  }
  int errors = 0;
  CheckDamagedCopies(
      code, 20261215, 1000,
      [a](std::mt19937& rng) {
        const int32_t n = static_cast<int32_t>(rng() % 6);
        const uint32_t second = rng() % 4 == 0 ? static_cast<uint32_t>(rng() % 96) : a;
        return [n, second](TProgram& q) {
          q.SetInt(0, n);
          q.SetInt(4, 100);
          q.SetInt(8, 10000);
          q.SetInt(20, static_cast<int32_t>(second));
        };
      },
      "copies", 16, errors);
  EXPECT_GT(errors, 100);
  EXPECT_LT(errors, 1000);
}

// A loop calling G(S, I, A, 7, B), H(X, V) and K(S): G's first parameter
// is a VAR (the total's address, from the slot at 20), its other four are
// value parameters taken from a frame place, two data places and a
// constant; H takes an extended from a data place and an integer through
// the slot at 16 (A's address, or whatever the set-up puts there), the copy
// that checks its address coming second; K adds 1 to its VAR and copies nothing. N at 0, A at 4, B at 8, the total at 12, X at
// 24, H's copy of X stored at 40; the loop's I at the caller's frame.
void EmitCallArguments(TProgram& p) {
  TCodeLabel head, exit, g, h, k;
  const int32_t one = 1, seven = 7;
  p.Code.NewLabel(exit);
  p.Code.NewLabel(g);
  p.Code.NewLabel(h);
  p.Code.NewLabel(k);
  p.Code.EmitOpIndex(opEnter, 4);
  p.Code.EmitPushConst(&one, 4);
  p.Code.LabelHere(head);
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitBeginForTo(exit);
  p.Code.EmitPushVar(Data(20));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushConst(&seven, 4);
  p.Code.EmitPushAddr(Data(8));
  p.Code.EmitCall(g);
  p.Code.EmitPushAddr(Data(24));
  p.Code.EmitPushVar(Data(16));
  p.Code.EmitCall(h);
  p.Code.EmitPushVar(Data(20));
  p.Code.EmitCall(k);
  p.Code.EmitEndFor(head);
  p.Code.PlaceLabel(exit);
  p.Code.EmitReturn(0);

  // G: four copies and a fifth local, which the frame's zeroing leaves 0.
  p.Code.PlaceLabel(g);
  p.Code.EmitOpIndex(opEnter, 20);
  p.Code.EmitCopyParamData(4, Frame(24), Frame(-4));
  p.Code.EmitCopyParamData(4, Frame(20), Frame(-8));
  p.Code.EmitCopyParamData(4, Frame(16), Frame(-12));
  p.Code.EmitCopyParamData(4, Frame(12), Frame(-16));
  for (int32_t local : {-4, -8, -12, -16, -20}) {
    p.Code.EmitPushVar(Frame(28));
    p.Code.EmitPushAddr(Frame(local));
    p.Code.EmitOp(opAddIntAssign);
  }
  p.Code.EmitReturn(20);

  p.Code.PlaceLabel(h);
  p.Code.EmitOpIndex(opEnter, 16);
  p.Code.EmitCopyParamData(kExtendedSize, Frame(16), Frame(-10));
  p.Code.EmitCopyParamData(4, Frame(12), Frame(-14));
  p.Code.EmitPushAddr(Data(40));
  p.Code.EmitPushAddr(Frame(-10));
  p.Code.EmitOpIndex(opAssign, kExtendedSize);
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitPushAddr(Frame(-14));
  p.Code.EmitOp(opAddIntAssign);
  p.Code.EmitReturn(8);

  p.Code.PlaceLabel(k);
  p.Code.EmitOpIndex(opEnter, 0);
  p.Code.EmitPushVar(Frame(12));
  p.Code.EmitPushConst(&one, 4);
  p.Code.EmitOp(opAddIntAssign);
  p.Code.EmitReturn(4);
  p.Code.Trim();
}

// The calls' pushes, the calls and their copies as one sequence each give
// the plain values; a bad address through either VAR slot (the second
// copy's checked one fails after the first was made), a stack that ends
// anywhere in the pushes, the return slots or the frames, and a step limit
// falling anywhere in the loop, the calls among it, end as the plain run
// ends; damaged copies too.
TEST(ScriptFused, CallArgumentsCopiedWithTheCallGiveThePlainValues) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  TProgram p;
  EmitCallArguments(p);
  const std::vector<uint8_t> code = p.Module->Code;
  int settled = 0, checked = 0, none = 0;
  for (const TFusedOp& f : p.Module->Translation()->Ops) {
    settled += IsCallPushes(f) && !f.Dynamic && f.PushCount == 5 && f.Pushed == 1 && f.StepCount == 4;
    checked += IsCallPushes(f) && f.Dynamic && f.PushCount == 2 && f.Pushed == 1 && f.StepCount == 2;
    none += IsCallPushes(f) && f.PushCount == 1 && f.StepCount == 0;
  }
  EXPECT_EQ(settled, 1);
  EXPECT_EQ(checked, 1);
  EXPECT_GE(none, 1);
  const uint32_t a = (3u << kRegionBits) | 4u, total = (3u << kRegionBits) | 12u;
  const auto setUp = [](int32_t N, uint32_t Value, uint32_t Total, uint32_t Stack) {
    return [=](TProgram& q) {
      q.SetInt(0, N);
      q.SetInt(4, 100);
      q.SetInt(8, 10000);
      q.SetInt(16, static_cast<int32_t>(Value));
      q.SetInt(20, static_cast<int32_t>(Total));
      q.SetExt(24, 2.5L);
      if (Stack) q.Module->StackSize = Stack;
    };
  };
  const auto same = [&code](const std::function<void(TProgram&)>& SetUp, const std::string& What) {
    return SamePlainAndFused(code, SetUp, What);
  };
  ScriptLimits().MaxSteps = 100000;
  struct TCase {
    int32_t N;
    uint32_t Value, Total;
    const char* Error;
  };
  for (const TCase& c : std::initializer_list<TCase>{{0, a, total, ""},
                                                     {1, a, total, ""},
                                                     {9, a, total, ""},
                                                     {3, 0, total, "Invalid memory access (00000000)"},
                                                     {3, (3u << kRegionBits) | 62u, total, nullptr},
                                                     {3, a, 0, "Invalid memory access (00000000)"}}) {
    const TOutcome plain = same(setUp(c.N, c.Value, c.Total, 0), std::to_string(c.N) + " " +
                                                                     std::to_string(c.Value) + " " +
                                                                     std::to_string(c.Total));
    if (c.Error) {
      EXPECT_EQ(plain.Error, c.Error) << c.N;
    }
    if (c.Error && !*c.Error) {
      int32_t sum;
      std::memcpy(&sum, plain.Data.data() + 12, 4);
      EXPECT_EQ(sum, c.N * (c.N + 1) / 2 + c.N * (100 + 7 + 10000 + 100 + 1)) << c.N;
    }
  }
  int overflows = 0;
  for (uint32_t stack = 4; stack <= 96; stack += 2) {
    overflows += same(setUp(2, a, total, stack), "stack " + std::to_string(stack)).Error == "Stack Overflow";
  }
  EXPECT_GT(overflows, 20);
  int stopped = 0;
  for (int64_t limit = 1; limit <= 40; ++limit) {
    ScriptLimits().MaxSteps = limit;
    stopped += same(setUp(3, a, total, 0), "limit " + std::to_string(limit)).Error ==
               "Script stopped: step limit reached";
  }
  EXPECT_GT(stopped, 10);
  EXPECT_LT(stopped, 40);
  ScriptLimits().MaxSteps = 3000;
  int errors = 0;
  CheckDamagedCopies(
      code, 20261214, 1000,
      [a, total](std::mt19937& rng) {
        const int32_t n = static_cast<int32_t>(rng() % 5);
        const uint32_t value = rng() % 4 == 0 ? static_cast<uint32_t>(rng() % 96) : a;
        const uint32_t sum = rng() % 8 == 0 ? static_cast<uint32_t>(rng() % 96) : total;
        return [n, value, sum](TProgram& q) {
          q.SetInt(0, n);
          q.SetInt(4, 100);
          q.SetInt(8, 10000);
          q.SetInt(16, static_cast<int32_t>(value));
          q.SetInt(20, static_cast<int32_t>(sum));
          q.SetExt(24, 2.5L);
        };
      },
      "call_arguments", 16, errors);
  EXPECT_GT(errors, 100);
  EXPECT_LT(errors, 1000);
}

// A stack too small for a sequence's pushes, and a frame reaching out of
// the stack, give the plain instructions' errors.
TEST(ScriptFused, ChecksTheRunDecidesFallBackToThePlainInstructions) {
  TProgram p;
  EmitWorkload(p);
  const std::vector<uint8_t> code = p.Module->Code;
  for (uint32_t stack : {16u, 44u, 48u, 52u, 56u, 60u, 64u, 4096u}) {
    TOutcome r[2];
    for (bool fused : {true, false}) {
      r[fused] = RunProgram(code, 0, fused, [stack](TProgram& q) {
        q.Module->StackSize = stack;
        SetUpWorkload(q, 5);
      });
    }
    ExpectSameEnd(r[1], r[0], stack);
    if (stack == 16) {
      EXPECT_EQ(r[1].Error, "Stack Overflow");
    }
    if (stack == 4096) {
      EXPECT_EQ(r[1].Error, "");
    }
  }
}

// A data area that ends at or before the workload's last places, set
// before the first run or between runs of one module: the fused run ends
// as the plain one, with the same error and the same data.
TEST(ScriptFused, DataPlacesBeyondTheDataAreaFallBackToThePlainInstructions) {
  TProgram p;
  EmitWorkload(p);
  const std::vector<uint8_t> code = p.Module->Code;
  for (uint32_t size : {64u, 60u, 58u, 52u}) {
    TOutcome r[2];
    for (bool fused : {true, false}) {
      r[fused] = RunProgram(code, 0, fused, [size](TProgram& q) {
        q.Module->SetDataSize(size);
        SetUpWorkload(q, 5);
      });
    }
    ExpectSameEnd(r[1], r[0], size);
    EXPECT_EQ(r[1].Error.empty(), size == 64) << size << r[1].Error;
  }
  const TOutcome plain = RunProgram(code, 0, false, [](TProgram& q) {
    q.Module->SetDataSize(58);
    SetUpWorkload(q, 5);
  });
  const TOutcome fused = RunProgram(code, 0, true, [](TProgram& q) {
    SetUpWorkload(q, 5);
    q.Module->Execute(0);
    q.Module->SetDataSize(58);
    SetUpWorkload(q, 5);
  });
  ExpectSameEnd(fused, plain, "data area cut");
}


// ---- Native calls ----

// A library module with native stubs as the compiler lays them out, and a
// caller that runs K := K + LEN(CUT(T, I, 3)) and MIX(R, X, D) in a FOR
// loop: N at data 0, K at 4, T at 8, R at 12, X (extended) at 16, D
// (double) at 32. MIX adds X and D, truncated, to its VAR parameter, and
// refuses to take R past Limit (data 40 of the library).
struct TNativeWorkload {
  std::vector<uint8_t> Caller, Library;
  int32_t Cut = 0, Len = 0, Mix = 0;
};

TZCPUModule* fusedLibrary = nullptr;
TZCPUModule* fusedCaller = nullptr;
// What MIX does first on its RebindAt-th call of a run (counted in
// mixCalls), for the tests of modules bound again while a run goes on.
void (*rebind)() = nullptr;
int mixCalls = 0, rebindAt = 0;
// Where LEN's native slot lies in the library's code.
int32_t lenSlot = 0;

void RegisterFusedNatives() {
  auto& t = TNativeTable::Instance();
  t.Register("FUSENAT", "CUT", [](TNativeCall& c) {
    int p = 0;
    const std::string& s = c.Str(p);
    const int32_t from = c.Int(p), count = c.Int(p);
    const auto at = static_cast<size_t>(std::clamp<int64_t>(int64_t{from} - 1, 0, static_cast<int64_t>(s.size())));
    c.SetStr(s.substr(at, static_cast<size_t>(std::max(count, 0))));
  });
  t.Register("FUSENAT", "LEN", [](TNativeCall& c) {
    int p = 0;
    c.OrdinalResult = static_cast<int32_t>(c.Str(p).size());
  });
  t.Register("FUSENAT", "MIX", [](TNativeCall& c) {
    if (++mixCalls == rebindAt && rebind) rebind();
    int p = 0;
    const uint32_t var = c.Dword(p);
    const long double x = c.Ext(p);
    const double d = c.Double(p);
    int32_t limit;
    std::memcpy(&limit, fusedLibrary->DataArea().data() + 40, 4);
    // Damaged code passes anything: what no integer holds counts 0.
    const auto part = [](long double V) -> int64_t { return std::fabs(V) < 1e9L ? static_cast<int64_t>(V) : 0; };
    const int64_t v = int64_t{static_cast<int32_t>(c.Runner.Rd32(var))} + part(x) + part(d);
    if (v > limit) throw EPrintwick("MIX refused");
    c.Runner.Wr32(var, static_cast<uint32_t>(v));
  });
}

TNativeWorkload EmitNativeWorkload() {
  RegisterFusedNatives();
  TNativeWorkload w;
  TProgram lib;
  lib.Module->ModuleName = "FUSENAT";
  // CUT(S, From, Count): string, with the room ENTER leaves for its size.
  w.Cut = lib.Code.Length();
  lib.Code.EmitOpIndex(opEnter, 0);
  for (int i = 0; i < 3; ++i) lib.Code.EmitOp(opNop);
  lib.Code.EmitLoadData(Frame(20), 4);
  lib.Code.EmitLoadData(Frame(16), 4);
  lib.Code.EmitLoadData(Frame(12), 4);
  lib.Module->AddExternal("CUT", lib.Code.EmitCallExternalFunc(tkStr, Frame(24)));
  lib.Code.EmitReturn(12, true);
  w.Len = lib.Code.Length();
  lib.Code.EmitOpIndex(opEnter, 0);
  lib.Code.EmitLoadData(Frame(12), 4);
  lenSlot = lib.Code.EmitCallExternalFunc(tkInt, Frame(16));
  lib.Module->AddExternal("LEN", lenSlot);
  lib.Code.EmitReturn(4, true);
  // MIX(VAR R; X: extended; D: double), with a frame of its own.
  w.Mix = lib.Code.Length();
  lib.Code.EmitOpIndex(opEnter, 8);
  lib.Code.EmitLoadVar(Frame(20));
  lib.Code.EmitLoadData(Frame(16), kExtendedSize);
  lib.Code.EmitLoadData(Frame(12), 8);
  lib.Module->AddExternal("MIX", lib.Code.EmitCallExternalProc());
  lib.Code.EmitReturn(12);
  lib.Code.Trim();
  BindModuleExternals(lib.Module.get());
  w.Library = lib.Module->Code;

  TProgram p;
  TCodeLabel head, exit;
  const int32_t one = 1, three = 3;
  p.Code.EmitOpIndex(opEnter, 16);
  p.Code.EmitPushConst(&one, 4);
  p.Code.LabelHere(head);
  p.Code.NewLabel(exit);
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitBeginForTo(exit);
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Frame(-8));
  p.Code.EmitPushStr(Frame(-12), "");
  p.Code.EmitPushAddr(Data(8));
  p.Code.EmitPushAddr(Frame(-4));
  p.Code.EmitPushConst(&three, 4);
  p.Code.EmitLongCall(1, w.Cut);
  p.Code.EmitLongCall(1, w.Len);
  p.Code.EmitFreeStr(Frame(-12));
  p.Code.EmitOpAddress(opAddInt, Frame(-8));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitPushAddr(Data(32));
  p.Code.EmitLongCall(1, w.Mix);
  p.Code.EmitEndFor(head);
  p.Code.PlaceLabel(exit);
  p.Code.EmitReturn(0);
  p.Code.Trim();
  w.Caller = p.Module->Code;
  return w;
}

// Runs the workload, fused or plain, from Start in the caller.
TOutcome RunNatives(const TNativeWorkload& W, bool Fused, int32_t N, long double X, int32_t Limit,
                    uint32_t Stack = 0, int32_t Start = 0) {
  TRestoreOnExit<bool> keep(ScriptFusing());
  ScriptFusing() = Fused;
  TZCPURunner::DropRunBlocks();
  TProgram lib, p(48);
  lib.Module->ModuleName = "FUSENAT";
  lib.Module->Code = W.Library;
  fusedLibrary = lib.Module.get();
  fusedCaller = p.Module.get();
  mixCalls = 0;
  lib.SetInt(40, Limit);
  p.Module->Code = W.Caller;
  p.Module->AppendUsedModule(lib.Module.get());
  if (Stack) p.Module->StackSize = Stack;
  p.SetInt(0, N);
  p.SetInt(8, static_cast<int32_t>(TStringPool::Instance().New("Hello, world")));
  p.SetExt(16, X);
  const double d = 2.75;
  std::memcpy(p.At(32), &d, 8);
  TOutcome out;
  try {
    p.Module->Execute(Start);
  } catch (const Exception& e) {
    out.Error = e.Message();
  }
  out.Data = p.Module->DataArea();
  TStringPool::Instance().Clear();
  return out;
}

// W := S + '!' as a script assigns a concatenation: ADDSTR into a
// temporary, ASSIGNSTR of it, FREESTR of it. The destination is the address
// at data 12 (or the temporary itself); S is at data 4, W at data 0.
std::vector<uint8_t> EmitStringMove(bool TempInData, bool DestIsTemp, bool SourceIsTemp) {
  TProgram p;
  const TAddress temp = TempInData ? Data(20) : Frame(-4);
  p.Code.EmitOpIndex(opEnter, 8);
  if (DestIsTemp)
    p.Code.EmitPushAddr(temp);
  else
    p.Code.EmitPushVar(Data(12));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushStr(Frame(-8), "!");
  p.Code.EmitOpAddress(opAddStr, temp);
  if (!SourceIsTemp) {
    p.Code.EmitPop(4);
    p.Code.EmitPushAddr(Data(4));
  }
  p.Code.EmitOp(opAssignStr);
  p.Code.EmitFreeStr(temp);
  p.Code.EmitFreeStr(Frame(-8));
  p.Code.EmitReturn(0);
  p.Code.Trim();
  return p.Module->Code;
}

TEST(ScriptFused, StringMovesGiveThePlainStringsAndErrors) {
  {
    TProgram p;
    p.Module->Code = EmitStringMove(false, false, true);
    const auto& ops = p.Module->Translation()->Ops;
    EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [](const TFusedOp& F) { return F.Handler == fhAssignFreeStr; }));
  }
  enum TOld { kEmpty, kLive, kStale, kForged };
  constexpr uint32_t kDataW = (3u << kRegionBits) | 0u, kCode = 2u << kRegionBits;
  struct TCase {
    const char* What;
    bool TempInData, DestIsTemp, SourceIsTemp;
    TOld Old;
    uint32_t Dest;
    const char* Text;  // W afterwards, when the run ends without an error
    bool Fails;
  };
  const TCase cases[] = {
      {"into an empty variable", false, false, true, kEmpty, kDataW, "abc!", false},
      {"over a string", false, false, true, kLive, kDataW, "abc!", false},
      {"temporary in the data area", true, false, true, kLive, kDataW, "abc!", false},
      {"over a released handle", false, false, true, kStale, kDataW, nullptr, true},
      {"over a forged handle", false, false, true, kForged, kDataW, nullptr, true},
      {"into the code", false, false, true, kLive, kCode, nullptr, true},
      {"through nil", false, false, true, kLive, 0, nullptr, true},
      {"into the temporary itself", false, true, true, kLive, kDataW, nullptr, false},
      // Half over the temporary (data 20): the assignment changes the
      // handle that FREESTR then reads.
      {"across the temporary", true, false, true, kLive, kDataW + 22, nullptr, false},
      {"from another string", false, false, false, kLive, kDataW, "abc", false},
  };
  struct TRun {
    std::string Error, Text;
    std::vector<uint8_t> Data;
    size_t Live = 0;
  };
  for (const TCase& c : cases) {
    const std::vector<uint8_t> code = EmitStringMove(c.TempInData, c.DestIsTemp, c.SourceIsTemp);
    TRun r[2];
    for (bool fused : {false, true}) {
      TRestoreOnExit<bool> keep(ScriptFusing());
      ScriptFusing() = fused;
      TZCPURunner::DropRunBlocks();
      TStringPool& pool = TStringPool::Instance();
      TProgram p;
      p.Module->Code = code;
      p.SetInt(4, static_cast<int32_t>(pool.New("abc")));
      uint32_t old = 0;
      if (c.Old == kLive) old = pool.New("old");
      if (c.Old == kStale) pool.Release(old = pool.New("gone"));
      if (c.Old == kForged) old = 0x05000009;
      p.SetInt(0, static_cast<int32_t>(old));
      p.SetInt(12, static_cast<int32_t>(c.Dest));
      try {
        p.Module->Execute(0);
      } catch (const Exception& e) {
        r[fused].Error = e.Message();
      }
      if (r[fused].Error.empty()) r[fused].Text = p.Str(0);
      r[fused].Data = p.Module->DataArea();
      r[fused].Live = pool.LiveCount();
      pool.Clear();
    }
    ExpectSameEnd(r[1], r[0], c.What);
    EXPECT_EQ(r[1].Live, r[0].Live) << c.What;
    EXPECT_EQ(r[1].Text, r[0].Text) << c.What;
    if (c.Text) {
      EXPECT_EQ(r[1].Error, "") << c.What;
      EXPECT_EQ(r[1].Text, c.Text) << c.What;
    }
    if (c.Fails) {
      EXPECT_NE(r[1].Error, "") << c.What;
    }
  }
}

TEST(ScriptFused, NativeCallsGiveThePlainValues) {
  const TNativeWorkload w = EmitNativeWorkload();
  {
    TProgram lib, p;
    lib.Module->Code = w.Library;
    p.Module->Code = w.Caller;
    std::vector<int> kinds(fkCount);
    for (const TFusedOp& f : lib.Module->Translation()->Ops) ++kinds[f.Kind];
    for (const TFusedOp& f : p.Module->Translation()->Ops) ++kinds[f.Kind];
    // Every position is tried: operand bytes may read as instructions too.
    EXPECT_EQ(kinds[fkNativeStub], 3);
    EXPECT_GE(kinds[fkLongCall], 3);
    EXPECT_GE(kinds[fkPushStr], 1);
    EXPECT_GE(kinds[fkFreeStr], 1);
  }
  struct TCase {
    int32_t N;
    long double X;
    int32_t Limit;
    const char* Error;
  };
  // MIX refusing on the first pass, part way and never; no pass at all.
  const TCase cases[] = {{10, 5.5L, 1000, ""}, {10, 5.5L, 30, "MIX refused"}, {3, 5.5L, 0, "MIX refused"},
                         {0, 1, 0, ""}, {1, -7.5L, 1000, ""}};
  for (const TCase& c : cases) {
    SameEnd([&](bool F) { return RunNatives(w, F, c.N, c.X, c.Limit); },
            std::to_string(c.N) + " " + std::to_string(c.Limit), c.Error);
  }
  const TOutcome r = RunNatives(w, true, 10, 5.5L, 1000);
  int32_t k, sum;
  std::memcpy(&k, r.Data.data() + 4, 4);
  std::memcpy(&sum, r.Data.data() + 12, 4);
  EXPECT_EQ(k, 30);    // "Hel", "ell", ... "rld"
  EXPECT_EQ(sum, 70);  // 10 x (5 + 2)
}

// Natives bound again and a used module emptied between two calls of
// the same run: the calls after it reach what the plain instructions
// reach, a native call site that ran before too.
TEST(ScriptFused, CallsAfterABindingChangedReachTheNewBinding) {
  const TNativeWorkload w = EmitNativeWorkload();
  struct TCase {
    void (*Rebind)();
    const char* Error;
    int32_t K;
  };
  const TCase cases[] = {
      // LEN bound again to a native that counts twice.
      {[] {
         TNativeTable::Instance().Register("FUSENAT", "LEN", [](TNativeCall& c) {
           int p = 0;
           c.OrdinalResult = 2 * static_cast<int32_t>(c.Str(p).size());
         });
         fusedLibrary->AddExternal("LEN", lenSlot);
         BindModuleExternals(fusedLibrary);
       },
       "", 3 * 3 + 7 * 6},
      // The caller's library entry emptied, as when the library is freed.
      {[] { fusedCaller->UsedModuleFreed(fusedLibrary, nullptr); }, "Used module 1 is not available", 3 * 3},
  };
  for (const TCase& c : cases) {
    rebind = c.Rebind;
    rebindAt = 3;
    const TOutcome fused = RunNatives(w, true, 10, 5.5L, 1000);
    RegisterFusedNatives();
    const TOutcome plain = RunNatives(w, false, 10, 5.5L, 1000);
    RegisterFusedNatives();
    EXPECT_EQ(plain.Error, c.Error);
    ExpectSameEnd(fused, plain, "rebound");
    int32_t k;
    std::memcpy(&k, fused.Data.data() + 4, 4);
    EXPECT_EQ(k, c.K);
  }
  rebind = nullptr;
  rebindAt = 0;
}

// Stacks too small for the calls' slots and frames, and step limits that
// fall among the three steps a native call takes, end as the plain run.
TEST(ScriptFused, NativeCallChecksFallBackToThePlainInstructions) {
  const TNativeWorkload w = EmitNativeWorkload();
  for (uint32_t stack : {16u, 32u, 36u, 40u, 44u, 48u, 52u, 56u, 60u, 64u, 68u, 72u, 4096u})
    SameEnd([&](bool F) { return RunNatives(w, F, 4, 1, 1000, stack); }, "stack " + std::to_string(stack));
  ExpectStopsAtEachLimit([&](bool F) { return RunNatives(w, F, 4, 1, 1000); }, StepLimits(39));
}

// Damaged copies of the caller and of the library, entered at damaged
// positions too: the fused and the plain runs end alike.
TEST(ScriptFused, DamagedNativeCallsEndAsThePlainRun) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  ScriptLimits().MaxSteps = 3000;
  const TNativeWorkload base = EmitNativeWorkload();
  std::mt19937 rng(20261214);
  int errors = 0;
  for (int i = 0; i < 2000; ++i) {
    TNativeWorkload w = base;
    std::vector<uint8_t>& code = rng() % 2 ? w.Caller : w.Library;
    Damage(code, rng);
    const auto start = static_cast<int32_t>(rng() % 4 == 0 ? rng() % w.Caller.size() : 0);
    const int32_t n = static_cast<int32_t>(rng() % 6) - 1;
    const TOutcome fused = RunNatives(w, true, n, 3, 1000, 0, start),
                   plain = RunNatives(w, false, n, 3, 1000, 0, start);
    ASSERT_EQ(fused.Error, plain.Error) << "copy " << i;
    ASSERT_EQ(fused.Data, plain.Data) << "copy " << i;
    errors += !fused.Error.empty();
  }
  EXPECT_GT(errors, 200);
  EXPECT_LT(errors, 2000);
}

// The steps' inline copy of other sizes moves bytes as memmove does, the
// places apart or overlapping either way.
TEST(ScriptFused, StepCopiesMoveAsMemmove) {
  for (uint32_t n = 0; n <= 70; ++n) {
    for (int shift = -20; shift <= 20; ++shift) {
      uint8_t want[128], got[128];
      for (int i = 0; i < 128; ++i) want[i] = got[i] = static_cast<uint8_t>(i * 7 + 1);
      std::memmove(want + 30 + shift, want + 30, n);
      vmrun::MoveBytes(got + 30 + shift, got + 30, n);
      ASSERT_EQ(std::memcmp(want, got, sizeof want), 0) << n << " " << shift;
    }
  }
}

// The currency steps' products and quotients, where they answer, round as
// long double rounds them, half to even: ties, negatives and the ends of
// the range where they answer; beyond it, a zero divisor and a quotient
// that is a tie they leave to the plain instruction.
TEST(ScriptFused, CurrencyStepsRoundAsLongDouble) {
  const int64_t edge = (int64_t{1} << 31) - 1;
  const int64_t values[] = {0,     1,      -1,      2,     3,      5000,    -5000,      9999,  10000,
                            15000, 25000,  -25000,  12345, 33333,  -77777,  edge,       -edge, -edge - 1,
                            edge + 1, -edge - 2, 3 * 10000 + 1, 1999900,
                            // Products on a half of either parity, both signs.
                            7, -3, -7, 15000, -15000, 49999, 50001, -50001};
  int answered = 0, declined = 0;
  for (int64_t l : values) {
    for (int64_t r : values) {
      for (uint8_t op : {opMulCur, opDivCur}) {
        int64_t v;
        if (!vmrun::CurOp(op, l, r, v)) {
          ++declined;
          continue;
        }
        ++answered;
        const long double x = static_cast<long double>(l), y = static_cast<long double>(r);
        const long double want = std::nearbyint(op == opMulCur ? x * y / 10000.0L : x / y * 10000.0L);
        EXPECT_EQ(static_cast<long double>(v), want) << l << (op == opMulCur ? " * " : " / ") << r;
      }
    }
  }
  EXPECT_GT(answered, 600);
  EXPECT_GT(declined, 100);
  int64_t v;
  EXPECT_FALSE(vmrun::CurOp(opDivCur, 1, 20000, v));  // 0.00005: a tie
  EXPECT_FALSE(vmrun::CurOp(opDivCur, 5, 0, v));
  EXPECT_FALSE(vmrun::CurOp(opMulCur, edge + 1, 2, v));
  ASSERT_TRUE(vmrun::CurOp(opMulCur, 1, 5000, v));  // 0.00005 rounds to the even 0
  EXPECT_EQ(v, 0);
  ASSERT_TRUE(vmrun::CurOp(opMulCur, 3, 5000, v));  // 0.00015 to 0.0002
  EXPECT_EQ(v, 2);
  ASSERT_TRUE(vmrun::CurOp(opMulCur, -5, 5000, v));  // -0.00025 to -0.0002
  EXPECT_EQ(v, -2);
  ASSERT_TRUE(vmrun::CurOp(opMulCur, -edge, edge, v));  // the largest products
  EXPECT_EQ(static_cast<long double>(v), std::nearbyint(-static_cast<long double>(edge) * edge / 10000.0L));
}

// Scripts of the shapes reports have, compiled: IF / ELSEIF / ELSE bodies
// and IF chains in FOR loops, LOOPs left by a test at the start or the end
// of the body, DIV and MOD, compound assignments of each type, CURRENCY
// and EXTENDED arithmetic with comparisons. Runs of operations that end
// in an IFTEST or a JUMP, and the comparisons, currency operations,
// conversions and compound assignments in them, run as translated steps;
// each function is held against the plain instructions, and so are runs
// through a VAR parameter and a function's result. Module data: N, one
// result each, X, C.
const char* const kShapesSource =
    "module SHAPES;\ndefinition\n"
    "var N, R1, R2, R3, R4, R5, R6: integer; B: boolean; X: extended; C, D: currency;\n"
    "implementation\n"
    "function IfElse;\nvar I, K, A, P, Q: integer;\n"
    "begin A := 0; P := 0; Q := 0;\n"
    "  for I := 1 to N do K := I mod 7;\n"
    "    if K = 0 then A := A + I; elseif K < 3 then P := P + K; else Q := Q - 1; end if;\n"
    "    R1 := A + P - Q;\n"
    "  end for; end IfElse;\n"
    "function Collatz(V, Limit: integer): integer;\nvar K, Go: integer;\n"
    "begin K := 0; Go := Limit;\n"
    "  loop Go times\n"
    "    if V = 1 then Go := 0; elseif V mod 2 = 0 then V := V div 2; K += 1; else V := 3 * V + 1; K += 1; end if;\n"
    "  end loop; result := K; end Collatz;\n"
    "function Digits;\nvar I, V, S, Go: integer;\n"
    "begin R2 := 0; for I := 1 to N do V := I * 37; S := 0; Go := 100;\n"
    "    loop Go times S := S + V mod 10; V := V div 10; if V = 0 then Go := 0; end if; end loop;\n"
    "    R2 := R2 + S + Collatz(I, 50);\n"
    "  end for; end Digits;\n"
    "function Chain;\nvar I, K, A: integer;\n"
    "begin A := 0; for I := 1 to N do K := I mod 9;\n"
    "    if K = 0 then A := A + 1; elseif K = 1 then A := A + 2; elseif K = 2 then A := A * 3;\n"
    "    elseif K = 3 then A := A - 4; elseif K = 4 then A := A div 2; elseif K = 5 then A -= 6;\n"
    "    elseif K = 6 then A *= 7; else A := A - 1; end if; end for; R3 := A; end Chain;\n"
    "function Money;\nvar I: integer; P, Q, T: currency;\n"
    "begin T := 0; P := $1.25;\n"
    "  for I := 1 to N do Q := I mod 10;\n"
    "    if Q > $5 then T := T + P * Q; elseif Q <> $0 then T := T - $0.5 / Q; else T -= $0.0001; end if;\n"
    "    if T >= $100 then T *= $0.5; end if; if T < -$100 then T /= $3; end if; T += Q * $0.01;\n"
    "  end for; C := T; end Money;\n"
    "function Floats;\nvar I: integer; V, Lo, Hi, S: extended;\n"
    "begin Lo := 1000000.0; Hi := -1000000.0; S := 0;\n"
    "  for I := 1 to N do V := (I mod 13) / 7 - 1;\n"
    "    if V < Lo then Lo := V; end if; if V >= Hi then Hi := V; end if;\n"
    "    S += V / 3; S -= 0.25; S *= 1.001; S /= 1.0005; if V / 3 > Hi then S -= 0.5; end if;\n"
    "    B := V <> Lo; D := D / 2 + S;\n"
    "  end for; X := S + Lo + Hi + C; D := C * 2 + C / 4; end Floats;\n"
    "function Sums;\nvar I, S: integer;\n"
    "begin S := 0; for I := 1 to N do S += I; if I > 3 then S := S - 1; end if; end for; R4 := S; end Sums;\n"
    "function Compounds;\nvar I: integer;\n"
    "begin for I := 1 to N do R5 += I; R6 *= 3; R6 -= I; X += 0.5; X *= 1.25; C += $0.25; C -= $0.125; end for;\n"
    "  for I := 1 to N do B := I >= 3; D := C * $1.5 - D / $4; C := D * 0.75 + 0.5; end for; end Compounds;\n"
    "function Grow;\nvar I: integer;\n"
    "begin C := $1; for I := 1 to N do C *= $1000; D += C; end for; end Grow;\n"
    "function Cents;\nvar I: integer;\n"
    "begin X := 1; for I := 1 to N do X *= 1000; C := X; end for; end Cents;\n"
    "function Halve;\nvar I: integer;\n"
    "begin X := 1; for I := 1 to N do X /= N - I; end for; end Halve;\n"
    "function Scale(var V: integer; F: integer): integer;\n"
    "begin V := V * F + 1; V -= F; if V > 1000 then V := V mod 1000 + F; end if; result := V - F * 2; end Scale;\n"
    "function Vars;\nvar I: integer;\n"
    "begin R6 := 1; for I := 1 to N do R5 := R5 + Scale(R6, I mod 5 + 2) * 3; end for; end Vars;\n"
    // A loop body longer than a run's room, which ends one run with its
    // last whole statement and goes on in the next.
    "function Long;\nvar I, A, B, P, Q: integer;\n"
    "begin A := 1; B := 2; for I := 1 to N do A := A + I * 3 - B; B := B + A mod 7; P := A * B + I;\n"
    "    Q := P div 3 + A - B; A := Q mod 1000 + P mod 10; B := B mod 500 + Q * 2 - A; R5 := R5 + A - B;\n"
    "    A := A + B * 2 - Q mod 9; B := B - A mod 11 + P mod 13;\n"
    "  end for; end Long;\n"
    // EXTENDED operations with their assignment and comparisons in runs
    // stepped one by one and in a FOR loop's passes, a call whose EXTENDED
    // arguments a run computes, a local updated by a function's result,
    // divisions by zero in both kinds of run and a product that overflows.
    "function Mix(A, W: extended; K: integer): extended;\nbegin result := A * W - K; end Mix;\n"
    "function Ratios;\nvar I: integer; P, Q, S: extended;\n"
    "begin P := 1; Q := 0; S := 0;\n"
    "  for I := 1 to N do Q := P * 1.5; P := Q / (I mod 4 + 1) - 0.125; if P < 0.5 then P := P + 2; end if;\n"
    "    S := S + Mix(P * 2, Q / 3, I mod 4); end for;\n"
    "  for I := 1 to N do Q := Q * 0.75 + P; P := P / (I mod 3 + 1); end for; X := X + P + Q + S; end Ratios;\n"
    "function Powers;\nvar I: integer; S: extended;\n"
    "begin S := 2; for I := 1 to N do S := S * Mix(S, 1, 0); end for; X := S; end Powers;\n"
    "function Shares;\nvar I: integer; P, Q: extended;\n"
    "begin P := 1; Q := 0; for I := 1 to N do Q := P * 1.5 - Q; P := Q / (N - I); end for; X := P + Q; end Shares;\n"
    "function Parts;\nvar I: integer; P, Q: extended;\n"
    "begin P := 1; Q := 0; for I := 1 to N do Q := P * 1.5 - Q; P := Q / (N - I);\n"
    "    if P > Q then R4 := R4 + 1; end if; end for; X := P + Q; end Parts;\n"
    // Short runs between string steps, which lead into no run: the loop
    // runs them itself, ended by an IFTEST, a JUMP, a LOOPTEST and none.
    "function Texts;\nvar I, K, Go: integer; T: string;\n"
    "begin T := ''; K := 0;\n"
    "  for I := 1 to N do T := T + 'x';\n"
    "    if I + K * 2 > 3 then T := T + 'y'; K += I; else T := T + 'q'; end if;\n"
    "    T := T + 'z'; Go := 3;\n"
    "    loop Go times T := T + 'w'; K += 1; if K > 5 then Go := 0; end if; end loop;\n"
    "    T := ''; R1 := R1 + K;\n"
    "  end for; end Texts;\n"
    "function All;\nbegin IfElse; Digits; Chain; Money; Floats; Sums; Compounds; Vars; Long; Ratios; Texts; end All;\n"
    "end SHAPES;\n";

struct ScriptFusedShapes : ScriptFusedModule {
  int32_t entry = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kShapesSource);
    entry = At("All");
  }
  TOutcome Run(const std::vector<uint8_t>& Code, int32_t N, bool Fused, int32_t Start = -1) {
    return RunWithN(Code, Start < 0 ? entry : Start, N, Fused);
  }
};

TEST_F(ScriptFusedShapes, GiveThePlainValues) {
  const std::shared_ptr<const TCodeTranslation> t = module->Translation();
  // Runs that end in a test, in a jump and in each LOOP's test; and every
  // kind of new step.
  int tests = 0, jumps = 0, loopTests = 0;
  std::vector<int> runs(2 * xsCount);
  for (const TFusedOp& f : t->Ops) {
    if (f.Kind != fkExpr) continue;
    tests += f.Op == opIfTest;
    jumps += f.Op == opJump;
    loopTests += f.Op == opLoopTest;
    for (const TExprStep* e = f.StepPtr; e->Run != xsEnd; ++e) ++runs[e->Run];
  }
  EXPECT_GT(tests, 5);
  EXPECT_GT(jumps, 5);
  EXPECT_GE(loopTests, 2);
  // Long's loop body (its code lies before All's) fills one run's room and
  // goes on in another.
  const auto longAt = static_cast<uint32_t>(At("Long"));
  int longRuns = 0;
  uint32_t longest = 0;
  for (const TFusedOp& f : t->Ops) {
    if (f.Kind != fkExpr || f.StepPtr->At < longAt || f.StepPtr->At >= static_cast<uint32_t>(entry)) continue;
    ++longRuns;
    longest = std::max<uint32_t>(longest, f.StepPtr[f.StepCount].RecordAt);
  }
  EXPECT_GE(longRuns, 2);
  EXPECT_GT(longest, 40u);
  for (int k = xsCmpInt; k < xsCount; ++k) EXPECT_GT(runs[k] + runs[k + kQuietRuns], 0) << "no step of kind " << k;
  for (int h : {fhStackExtAssign, fhStaticExtTest})
    EXPECT_GT(std::count_if(t->Ops.begin(), t->Ops.end(), [h](const TFusedOp& F) { return F.Handler == h; }), 0) << h;
  // Extended comparisons that their IFTEST tests, made with the test.
  const void* const* cases = ExprStepCases();
  EXPECT_GT(std::count_if(t->Steps.begin(), t->Steps.end(),
                          [cases](const TExprStep& E) {
                            return std::find(cases + kCaseExtIf, cases + kCaseJoined, E.Handler) != cases + kCaseJoined;
                          }),
            0);
  // Steps whose result address a later step of their run overwrites, which
  // leave that store out.
  for (int k : {xsAddInt, xsSubInt, xsMulInt, xsInt, xsCur, xsDivExt, xsIntToCur})
    EXPECT_GT(runs[k + kQuietRuns], 0) << "no quiet step of kind " << k;
  // Short runs that the loop runs itself, ended by each of the three and by
  // none, with every kind of step they take.
  std::vector<int> inlineEnds(256), inlineSteps(xsCount);
  for (const TFusedOp& f : t->Ops) {
    if (f.Handler != fhExprInline) continue;
    ++inlineEnds[f.Op];
    for (const TExprStep* e = f.StepPtr; e->Run != xsEnd; ++e) ++inlineSteps[LoudRun(e->Run)];
  }
  for (int op : {0, int{opIfTest}, int{opLoopTest}, int{opJump}}) EXPECT_GT(inlineEnds[op], 0) << "no short run ending in " << op;
  for (int k : {xsPush, xsPush2, xsPush3, xsAddInt, xsSubInt, xsMulInt, xsInt, xsCmpInt, xsIntCompound})
    EXPECT_GT(inlineSteps[k], 0) << "no short run with a step of kind " << k;
  for (int32_t n : {0, 1, 2, 30, 400})
    SameEnd([&](bool F) { return Run(module->Code, n, F); }, std::to_string(n), "");
  // A FOR loop whose body is compound assignments and currency arithmetic
  // runs its passes at once.
  int loops = 0, storedExtended = 0;
  for (const TFusedOp& f : t->Ops) {
    if (f.Handler != fhLoopExpr) continue;
    ++loops;
    for (const TExprStep* e = f.TargetPtr->NextPtr->StepPtr; e->Run != xsEnd; ++e) storedExtended += LoudRun(e->Run) == xsExtToCur;
  }
  EXPECT_GE(loops, 4);
  EXPECT_GT(storedExtended, 0);
  // A product too large for a currency and an extended too large for one
  // (both from the fifth pass), and a division by zero (in the last pass),
  // fail in the loop as in the plain run.
  ExpectFunctionsEnd({{"Grow", 4, ""}, {"Grow", 10, "Floating point overflow"}, {"Cents", 4, ""},
                     {"Cents", 5, "Floating point overflow"},
                     {"Halve", 1, "Floating point division by zero"},
                     {"Halve", 9, "Floating point division by zero"}, {"Shares", 0, ""},
                     {"Shares", 3, "Floating point division by zero"},
                     {"Parts", 3, "Floating point division by zero"}, {"Powers", 13, ""},
                     {"Powers", 20, "Floating point overflow"}});
  // S += I less one from the fourth pass on.
  const TOutcome r = Run(module->Code, 30, true);
  int32_t sums;
  std::memcpy(&sums, r.Data.data() + VarAt("R4"), 4);
  EXPECT_EQ(sums, 465 - 27);
}

// A step limit at every step of the first passes, of later passes and
// around the checks at multiples of 1,024 stops both runs at the same step
// with the same data; a stop request standing at the start stops them at
// step 1,024.
TEST_F(ScriptFusedShapes, StopWhereThePlainRunStops) {
  ExpectStopsAtEachLimit([&](bool F) { return Run(module->Code, 40, F); }, StepLimits(120, {1025, 2048}, 10));
  ExpectStopsOnRequest([&](bool F) { return Run(module->Code, 400, F); });
}

// Damaged copies of the compiled shapes, entered at their driver or at
// damaged positions: the fused and the plain runs end alike.
TEST_F(ScriptFusedShapes, DamagedCopiesEndAsThePlainRun) {
  CheckDamagedCopiesWithN(20261216, 3000, "shapes", 16, entry, 300);
}

// Runs whose end leads into another run go on into it in the step runner:
// LOOPs with their test at the start (WHILE) and at the end (REPEAT) of
// the body, IF / ELSEIF chains, and JUMPs between them, and a FOR loop
// whose body is one run of DIV and MOD steps, on module data so that every
// write shows.
const char* const kChainsSource =
    "module CHAINS;\ndefinition\nvar N, S, V, K, T, Go: integer;\nimplementation\n"
    "function Digits;\nvar I: integer;\n"
    "begin T := 0; for I := 1 to N do V := I * 37; S := 0; Go := 100;\n"
    "    loop Go times S := S + V mod 10; V := V div 10; if V = 0 then Go := 0; end if; end loop;\n"
    "    T := T + S; end for; end Digits;\n"
    "function Walks;\nvar I: integer;\n"
    "begin K := 0; S := 0; for I := 1 to N do V := I; Go := 40;\n"
    "    loop Go times if (V + K) mod 3 = 0 then S := S + 1; else S := S - V * 2; end if;\n"
    "    if V = 1 then Go := 0; elseif V mod 2 = 0 then V := V div 2; K := K + 1;\n"
    "    else V := 3 * V + 1; K := K + 2; end if; end loop; end for; end Walks;\n"
    "function Dates;\nvar I: integer;\n"
    "begin for I := 1 to N do K := I div 7; V := I mod 365; T := T + K + V mod 31; end for; end Dates;\n"
    "function All;\nbegin Digits; Walks; Dates; end All;\n"
    "end CHAINS;\n";

struct ScriptFusedChains : ScriptFusedModule {
  int32_t entry = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kChainsSource);
    entry = At("All");
  }
  TOutcome Run(int32_t N, bool Fused) { return RunWithN(module->Code, entry, N, Fused); }
};

// The runs that go on, with each end; their values, and every step limit
// of the first passes and around the checks at multiples of 1,024 (where
// the step runner leaves the jump that reaches the check to the loop), and
// a stop request, against the plain run.
TEST_F(ScriptFusedChains, GoOnAsThePlainRunGoesOn) {
  std::vector<int> chains(256);
  for (const TFusedOp& f : module->Translation()->Ops)
    if (f.Kind == fkExpr && f.Chains) ++chains[f.Op];
  for (int op : {int{opIfTest}, int{opLoopTest}, int{opJump}}) EXPECT_GT(chains[op], 0) << "no run ending in " << op;
  int loops = 0;
  for (const TFusedOp& f : module->Translation()->Ops) loops += f.Handler == fhLoopExpr;
  EXPECT_EQ(loops, 1);
  for (int32_t n : {0, 1, 7, 60}) SameEnd([&](bool F) { return Run(n, F); }, std::to_string(n), "");
  ExpectStopsAtEachLimit([&](bool F) { return Run(60, F); }, StepLimits(400, {1024, 2048, 3072, 5120}, 12));
  ExpectStopsOnRequest([&](bool F) { return Run(400, F); });
}

// Damaged copies of the chained runs end as the plain run ends.
TEST_F(ScriptFusedChains, DamagedCopiesEndAsThePlainRun) {
  CheckDamagedCopiesWithN(20261214, 1500, "chains", 8, entry, 100);
}

// The same runs on other places: a loop of IF / ELSEIF tests on locals
// in each frame of a recursion, and a procedure whose VAR parameters name
// other variables from call to call. A run bound to the places it met
// first would write the frame or the variable of an earlier call.
const char* const kBindsSource =
    "module BINDS;\ndefinition\nvar N, R, A, B, C: integer;\nimplementation\n"
    "function Tally(var S, K: integer; V: integer);\nbegin S := S + V * 2; K := K + 1; end Tally;\n"
    "function Walk(D: integer): integer;\nvar I, X, T: integer;\n"
    "begin T := 0; if D > 0 then T := Walk(D - 1); end if;\n"
    "  for I := 1 to N do X := I mod 5;\n"
    "    if X = 0 then T := T + D; elseif X < 3 then T := T - I; else T := T + I * D; end if; end for;\n"
    "  result := T * 3 + D; end Walk;\n"
    "function All;\nvar I: integer;\n"
    "begin A := 0; B := 0; C := 0;\n"
    "  for I := 1 to N do if I mod 3 = 0 then Tally(A, B, I); else Tally(C, A, I); end if; end for;\n"
    "  R := Walk(4) - Walk(2); end All;\n"
    "end BINDS;\n";

struct ScriptFusedBinds : ScriptFusedModule {};

TEST_F(ScriptFusedBinds, RunsOnOtherFramesAndVariablesGiveThePlainValues) {
  Load(kBindsSource);
  int chains = 0, vars = 0;
  for (const TFusedOp& f : module->Translation()->Ops) {
    chains += f.Kind == fkExpr && f.Chains;
    vars += f.Kind == fkExpr && f.Dynamic;
  }
  EXPECT_GT(chains, 0);
  EXPECT_GT(vars, 0);
  const int32_t entry = At("All"), rAt = VarAt("R");
  for (int32_t n : {1, 6, 40}) {
    const TOutcome plain = SameEnd([&](bool F) { return RunWithN(module->Code, entry, n, F); }, std::to_string(n), "");
    int32_t r;
    std::memcpy(&r, plain.Data.data() + rAt, 4);
    EXPECT_NE(r, 0) << n;
  }
}

// Currency steps each of one operation: sums, differences, products and
// quotients alone and with the ASSIGN of their result, comparisons tested
// and stored, stores of integers and extendeds into currencies, ASSIGNs of
// eight bytes and compound assignments, on frame and module data. Grow,
// Spend, Split and Store fail from the pass that N names (an overflow of
// each operation with its ASSIGN, a division by zero, an extended too large
// for a currency).
const char* const kCurrencySource =
    "module CURSTEPS;\ndefinition\n"
    "var N, K: integer; B: boolean; X: extended; C, D, E, F: currency;\n"
    "implementation\n"
    "function Steps;\nvar I: integer; P, Q, T: currency;\n"
    "begin T := 0; P := $1.25; K := 0;\n"
    "  for I := 1 to N do Q := I mod 7 - 3; P := P * $1.5 - Q; T := T + P / (Q + $0.5);\n"
    "    D := Q / $3; E := Q * P; F := P - Q; C := C + D - E * $0.01;\n"
    "    if Q = $0 then K := K + 1; end if; if Q <> $1 then K := K + 2; end if;\n"
    "    if Q < -$1 then K := K + 4; end if; if Q > $2 then K := K + 8; end if;\n"
    "    if Q <= $1 then K := K + 16; end if; if Q >= -$2 then K := K + 32; end if;\n"
    "    B := T >= D; F := F + Q; if B then K := K - 1; end if; if T > $500 then T := T / $3; end if;\n"
    "    if P > $100 then P := -P / $7; end if; if P < -$100 then P := $0.0001 - P / $11; end if;\n"
    "    X := I * 0.3333; F := X; E := F; T += $0.25; T -= Q; T *= $1.0001; T /= $1.0002;\n"
    "    C := (P - Q) * $2 + C; D := I;\n"
    "  end for; end Steps;\n"
    "function Grow;\nvar I: integer;\n"
    "begin C := $1; for I := 1 to N do C := C * $1000; end for; end Grow;\n"
    "function Spend;\nvar I: integer;\n"
    "begin C := -$900000000000000; for I := 1 to N do C := C - $4000000000000; end for; end Spend;\n"
    "function Split;\nvar I: integer;\n"
    "begin C := $10; for I := 1 to N do D := C / (N - I); end for; end Split;\n"
    "function Store;\nvar I: integer;\n"
    "begin X := 1; for I := 1 to N do X := X * 100000; C := X; end for; end Store;\n"
    "end CURSTEPS;\n";

struct ScriptFusedCurrency : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kCurrencySource);
  }
  TOutcome Run(const std::vector<uint8_t>& Code, const char* Function, int32_t N, bool Fused) {
    return RunWithN(Code, At(Function), N, Fused);
  }
};

TEST_F(ScriptFusedCurrency, StepsOfOneOperationGiveThePlainValues) {
  // Every currency case runs in these runs.
  const void* const* cases = ExprStepCases();
  std::set<const void*> used;
  ForEachRunStep([&](const TExprStep& e) { used.insert(e.Handler); });
  for (int k = 0; k < kCurrencyCases; ++k)
    EXPECT_TRUE(used.count(cases[kCaseCurrency + k])) << "no step of currency case " << k;
  for (int32_t n : {0, 1, 2, 7, 30, 400})
    SameEnd([&](bool F) { return Run(module->Code, "Steps", n, F); }, std::to_string(n), "");
  ExpectFunctionsEnd({{"Grow", 4, ""}, {"Grow", 5, "Floating point overflow"}, {"Spend", 5, ""},
                      {"Spend", 6, "Floating point overflow"}, {"Split", 1, "Floating point division by zero"},
                      {"Split", 6, "Floating point division by zero"}, {"Store", 2, ""},
                      {"Store", 3, "Floating point overflow"}});
  // A step limit at every step of the first passes stops both runs at the
  // same step with the same data.
  ExpectStopsAtEachLimit([&](bool F) { return Run(module->Code, "Steps", 20, F); }, StepLimits(150));
}

// Damaged copies of the currency runs end as the plain run ends.
TEST_F(ScriptFusedCurrency, DamagedCopiesEndAsThePlainRun) {
  CheckDamagedCopiesWithN(20261215, 1500, "currency", 16, At("Steps"), 100);
}

// Conversions of doubles in the runs: date serials counted on in a
// double, a double from an integer, extended quotients of doubles, and a
// currency from an extended; a product that leaves the double range fails
// where it is stored (Grow), one below it rounds to a denormal and then
// to zero without an error (Tiny).
const char* const kDoublesSource =
    "module DOUBLES;\ndefinition\nvar N, R: integer; D, E: double; X: extended; C: currency;\nimplementation\n"
    "function Days;\nvar I: integer; T: double;\n"
    "begin T := 45000.5; R := 0;\n"
    "  for I := 1 to N do T := T + 1; E := T - 45000; D := I; X := D / 3; C := X;\n"
    "    if E > 100 then R := R + 1; end if; end for; D := T; end Days;\n"
    "function Grow;\nvar I: integer;\nbegin D := 1; for I := 1 to N do D := D * 1.0e100; end for; end Grow;\n"
    "function Tiny;\nvar I: integer;\n"
    "begin D := 1; for I := 1 to N do D := D * 1.0e-100; X := D; end for; end Tiny;\n"
    "function Negs;\nvar I: integer;\nbegin E := 0; for I := 1 to N do D := -I * 7; E := E + D / 3; end for; end Negs;\n"
    // Chains begun by a conversion to an extended (of an integer, a
    // currency, a double) and ended by one to a double, failing in an
    // operation from the 119th pass (Heads) and in the conversion from the
    // sixth (Ends); an IF in each body, so that the step runner runs them.
    "function Heads;\nvar I: integer;\n"
    "begin for I := 1 to N do X := (I * 1.0e2000) * 1.0e2930; E := X * 1.0e-4700; C := I; X := C * 1.5 + X;\n"
    "    D := E; E := (D + 1) * 2; if I = N then R := R + 1; end if; end for; end Heads;\n"
    "function Ends;\nvar I: integer;\n"
    "begin for I := 1 to N do E := (I * 1.0e307) * 3; if I = N then R := R + 1; end if; end for; end Ends;\n"
    "end DOUBLES;\n";

struct ScriptFusedDoubles : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kDoublesSource);
  }
  TOutcome Run(const char* Function, int32_t N, bool Fused) { return RunWithN(module->Code, At(Function), N, Fused); }
};

TEST_F(ScriptFusedDoubles, ConversionsGiveThePlainValuesAndErrors) {
  std::set<uint8_t> converted;
  ForEachRunStep([&](const TExprStep& e) { converted.insert(e.Op); });
  for (uint8_t op : {opInt2Dbl, opDbl2Ext, opExt2Dbl, opExt2Cur})
    EXPECT_TRUE(converted.count(op)) << "no step of conversion " << int{op};
  // Conversions that begin an x87 chain, and those that end one.
  std::set<uint8_t> heads, ends;
  for (const TExprStep& e : module->Translation()->Steps) {
    if (e.Chain & kChainHead) heads.insert(e.Op);
    if (e.Kind == esConv && (e.Chain & kChainLQ)) ends.insert(e.Op);
  }
  EXPECT_EQ(heads, (std::set<uint8_t>{opInt2Ext, opCur2Ext, opDbl2Ext}));
  EXPECT_EQ(ends, std::set<uint8_t>{opExt2Dbl});
  ExpectFunctionsEnd({{"Days", 0, ""}, {"Days", 1, ""}, {"Days", 150, ""}, {"Grow", 3, ""},
                      {"Grow", 4, "Floating point overflow"}, {"Tiny", 3, ""}, {"Tiny", 4, ""}, {"Tiny", 40, ""},
                      {"Negs", 0, ""}, {"Negs", 50, ""}, {"Heads", 118, ""}, {"Heads", 119, "Floating point overflow"},
                      {"Ends", 5, ""}, {"Ends", 6, "Floating point overflow"}});
  // The values themselves, as the double arithmetic gives them.
  const TOutcome days = Run("Days", 150, true);
  double d, e;
  std::memcpy(&d, days.Data.data() + VarAt("D"), 8);
  std::memcpy(&e, days.Data.data() + VarAt("E"), 8);
  EXPECT_EQ(d, 45150.5);
  EXPECT_EQ(e, 150.5);
  const TOutcome tiny = Run("Tiny", 4, true);
  std::memcpy(&d, tiny.Data.data() + VarAt("D"), 8);
  EXPECT_EQ(d, 0.0);
  ExpectStopsAtEachLimit([&](bool F) { return Run("Days", 60, F); }, StepLimits(150));
  CheckDamagedCopiesWithN(20261218, 1000, "doubles", 16, At("Days"), 60);
}

// Comparisons of doubles widened to extendeds, each relation in both
// orders, against another double, a constant and an extended variable, on
// values the set-up gives (equal ones, zeros of both signs, infinities, no
// numbers, a denormal) and moved on by a quarter each pass (which an
// infinity or no number stops, as an overflow); a comparison kept as a
// boolean, the doubles assigned from extended sums, and an integer and a
// currency widened and compared.
const char* const kDoubleTestsSource =
    "module DOUBLETESTS;\ndefinition\nvar N, R: integer; A, B: double; X: extended; F: boolean; C: currency;\n"
    "implementation\n"
    "function Tests;\nvar I: integer;\n"
    "begin R := 0;\n"
    "  for I := 1 to N do R := R * 3;\n"
    "    if A > B then R := R + 1; end if; if A < B then R := R + 2; end if; if A = B then R := R + 4; end if;\n"
    "    if A <> B then R := R + 8; end if; if A >= B then R := R + 16; end if; if A <= B then R := R + 32; end if;\n"
    "    if B > 2.5 then R := R + 64; end if; if 2.5 > A then R := R + 128; end if; if X <= A then R := R + 256; end if;\n"
    "    if A >= X then R := R + 512; end if; if A = 0 then R := R + 1024; end if; if 0 <> B then R := R + 2048; end if;\n"
    "    if 2.5 < B then R := R + 4096; end if; if 2.5 = A then R := R + 8192; end if;\n"
    "    F := A < B; if F then R := R + 16384; end if; if I > X then R := R + 32768; end if;\n"
    "    if C <= X then R := R + 65536; end if; A := A + 0.25; B := B - 0.25; C := C + $0.5;\n"
    "  end for; end Tests;\n"
    "end DOUBLETESTS;\n";

struct ScriptFusedDoubleTests : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kDoubleTestsSource);
  }
  // Runs Tests N times from A, B and X.
  TOutcome Run(int32_t N, double A, double B, long double X, bool Fused) const {
    const int32_t a = VarAt("A"), b = VarAt("B"), x = VarAt("X");
    return RunProgram(module->Code, At("Tests"), Fused, [=, this](TProgram& p) {
      p.SetInt(nAt, N);
      std::memcpy(p.At(a), &A, 8);
      std::memcpy(p.At(b), &B, 8);
      p.SetExt(x, X);
    });
  }
};

TEST_F(ScriptFusedDoubleTests, GiveThePlainResults) {
  // Comparisons taking a widened double from the register, on either
  // side, fused with their IFTEST and not; a narrowing with its ASSIGN.
  int left = 0, right = 0, kept = 0, assigned = 0;
  std::set<uint8_t> heads;  // conversions whose value a comparison takes
  const std::vector<TExprStep>& steps = module->Translation()->Steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    size_t n = i + 1;
    while (n < steps.size() && steps[n].Kind == esPush) ++n;
    if ((steps[i].Chain & kChainHead) && n < steps.size() && steps[n].Kind == esCmp) heads.insert(steps[i].Op);
  }
  EXPECT_EQ(heads, (std::set<uint8_t>{opInt2Ext, opCur2Ext, opDbl2Ext}));
  for (const TExprStep& e : steps) {
    if (e.Kind == esCmp && (e.Chain & kChainLQ)) ++left;
    if (e.Kind == esCmp && (e.Chain & kChainRQ)) ++right;
    if (e.Kind == esCmp && e.Chain && e.Handler == ExprStepCases()[LoudRun(e.Run)]) ++kept;
    if (e.Kind == esConv && e.Op == opExt2Dbl && e.Size == 8) ++assigned;
  }
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
  EXPECT_GT(kept, 0);
  EXPECT_GT(assigned, 0);
  const double inf = HUGE_VAL, nan = std::nan(""), denormal = 4.9e-324;
  double signalling;
  const uint64_t sbits = 0x7FF0000000000001u;
  std::memcpy(&signalling, &sbits, 8);
  struct TCase {
    double A, B;
    long double X;
    int32_t N;
    const char* Error;
  };
  const char* const overflow = "Floating point overflow";
  for (const TCase& c : {TCase{1, 2, 1.5L, 12, ""}, TCase{2.5, 2.5, 2.5L, 12, ""}, TCase{-0.0, 0.0, -0.0L, 4, ""},
                         TCase{0.0, -0.0, 0.0L, 4, ""}, TCase{denormal, 0, 0, 3, ""}, TCase{-1e300, 1e300, 1e4000L, 3, ""},
                         TCase{inf, 1, 1, 1, overflow}, TCase{-inf, inf, -HUGE_VALL, 1, overflow},
                         TCase{nan, 1, 1, 1, nullptr}, TCase{1, nan, nan, 1, nullptr},
                         TCase{signalling, signalling, 0, 1, nullptr}, TCase{3, 2, nan, 9, ""}}) {
    const std::string what = std::to_string(c.A) + " " + std::to_string(c.B) + " " + std::to_string(double(c.X));
    SameEnd([&](bool F) { return Run(c.N, c.A, c.B, c.X, F); }, what, c.Error);
  }
  // The results of the first pass of 1 against 2, checked bit by bit.
  const TOutcome one = Run(1, 1, 2, 1.5L, true);
  int32_t r;
  std::memcpy(&r, one.Data.data() + VarAt("R"), 4);
  EXPECT_EQ(r, 2 + 8 + 32 + 128 + 2048 + 16384 + 65536);
  const TOutcome zeros = Run(1, -0.0, 0.0, 0.0L, true);
  std::memcpy(&r, zeros.Data.data() + VarAt("R"), 4);
  EXPECT_EQ(r, 4 + 16 + 32 + 128 + 256 + 512 + 1024 + 32768 + 65536);
  const TOutcome nans = Run(1, nan, 2, 1.5L, true);
  std::memcpy(&r, nans.Data.data() + VarAt("R"), 4);
  EXPECT_EQ(r, 8 + 2048 + 65536);
  ExpectStopsAtEachLimit([&](bool F) { return Run(60, 1, 2, 1.5L, F); }, StepLimits(150));
  CheckDamagedCopiesWithN(20261222, 1000, "double_tests", 16, At("Tests"), 60);
}

// ---- Booleans joined, NOT and negations ----

// Conditions and values of every boolean and unary operation, on booleans
// from comparisons and on A and B, which the set-up may give bytes other
// than 0 and 1 (XOR and NOT keep such bytes, OR and AND give 0 or 1); L
// and M hold what the set-up gives, the most negative values among them;
// S is compared with the string T of the set-up.
const char* const kLogicSource =
    "module LOGIC;\ndefinition\n"
    "var N, K, J, L: integer; A, B, C: boolean; X: extended; M: currency; S, T: string;\n"
    "implementation\n"
    "function Steps;\nvar I, V: integer; P, Q: boolean; Y: extended; Z: currency;\n"
    "begin K := 0; J := 0; V := 0; Z := $0.5;\n"
    "  for I := 1 to N do P := I mod 3 = 0; Q := (I mod 5 = 0) or A;\n"
    "    C := (P xor B) and not Q; if P and not Q then K := K + 1; elseif Q or (I mod 7 = 0) then K := K + 2; end if;\n"
    "    if A xor P then K := K + 4; end if; if not B then K := K + 8; end if;\n"
    "    C := P xor B; if not C then K := K + 16; end if; A := not A; B := B xor C;\n"
    "    V := -(I * 3) + not V; J := J + V mod 11 - L; L := -L; J := J xor not L;\n"
    "    Y := -(I * 0.25); X := X - Y * -X; M := -M; K := K + 1; Z := -Z - M;\n"
    "    if I mod 2 = 0 then S := 'abc'; else S := 'ab'; end if;\n"
    "    if S < T then K := K + 32; elseif S = T then K := K + 64; end if; C := S >= T;\n"
    "    P := (S <> T) and (S <= T) or (S > T); if P then J := J + 1; end if;\n"
    "  end for; end Steps;\n"
    "function Flips;\nvar I: integer; Z: currency;\n"
    "begin for I := 1 to N do A := not A; B := (A xor B) or C; L := -L + not I; M := M - $1; Z := -M; K := K + I;\n"
    "  end for;\n"
    "end Flips;\n"
    "end LOGIC;\n";

struct ScriptFusedLogic : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kLogicSource);
  }
  // N passes, A and B given the bytes A and B, L and M the values L and M,
  // X the bytes of the extended value X, T a new string of Text or (with
  // none) the handle Handle.
  struct TSet {
    int32_t N = 0;
    uint8_t A = 0, B = 0;
    int32_t L = 0;
    int64_t M = 0;
    long double X = 0;
    const char* Text = nullptr;
    uint32_t Handle = 0;
  };
  std::function<void(TProgram&)> SetUpWith(const TSet& S) const {
    return [this, S](TProgram& p) {
      p.SetInt(nAt, S.N);
      *p.At(VarAt("A")) = S.A;
      *p.At(VarAt("B")) = S.B;
      p.SetInt(VarAt("L"), S.L);
      p.SetCur(VarAt("M"), S.M);
      p.SetExt(VarAt("X"), S.X);
      p.SetInt(VarAt("T"), static_cast<int32_t>(S.Text ? TStringPool::Instance().New(S.Text) : S.Handle));
    };
  }
  TOutcome Run(const std::vector<uint8_t>& Code, const TSet& S, bool Fused, const char* Function = "Steps") {
    return RunProgram(Code, At(Function), Fused, SetUpWith(S));
  }
};

TEST_F(ScriptFusedLogic, BooleanAndUnaryStepsGiveThePlainValues) {
  // Each operation runs as a step of its own case in these runs, and an
  // AND or OR with the IFTEST that tests it.
  const void* const* cases = ExprStepCases();
  std::set<const void*> used;
  ForEachRunStep([&](const TExprStep& e) { used.insert(e.Handler); });
  for (int k = 0; k < kLogicOps; ++k)
    EXPECT_TRUE(used.count(cases[kCaseLogic + k]) || used.count(cases[kCaseLogic + kLogicOps + k]))
        << "no step of operation " << k;
  EXPECT_TRUE(used.count(cases[kCaseLogicIf + (opAndBol - opOrBol)]));
  EXPECT_TRUE(used.count(cases[kCaseLogicIf + (opOrBol - opOrBol)]));
  EXPECT_TRUE(used.count(cases[kCaseStrCmp]) && used.count(cases[kCaseStrCmp + 1]));
  struct TCase {
    TSet Set;
    const char* Error;
  };
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  for (const TCase& c : {TCase{{0, 0, 0, 5, 7, 1.5L}, ""}, TCase{{1, 1, 0, 5, 7, -2.0L}, ""},
                         TCase{{30, 0, 1, -9, 30000, 0.0L}, ""}, TCase{{105, 2, 0x80, INT_MIN, -1, 3.25L}, ""},
                         TCase{{40, 0xFF, 3, INT_MAX, 123456789, -0.0L}, ""},
                         TCase{{9, 0xFE, 0xFF, 1, 0, nan}, nullptr},
                         TCase{{12, 1, 2, 0, INT64_MAX, 1e4000L}, "Floating point overflow"},
                         TCase{{3, 0, 0, 0, INT64_MIN, 1.0L}, "Floating point overflow"},
                         TCase{{30, 0, 1, 0, 0, 1.0L, "abc"}, ""}, TCase{{30, 0, 1, 0, 0, 1.0L, "abd"}, ""},
                         TCase{{30, 0, 1, 0, 0, 1.0L, "aa"}, ""}, TCase{{30, 0, 1, 0, 0, 1.0L, "abcd"}, ""},
                         TCase{{5, 0, 1, 0, 0, 1.0L, nullptr, 0x7F000001}, "Invalid string reference"}}) {
    const std::string what = "N " + std::to_string(c.Set.N) + " A " + std::to_string(c.Set.A) + " B " +
                             std::to_string(c.Set.B) + " M " + std::to_string(c.Set.M);
    SameEnd([&](bool F) { return Run(module->Code, c.Set, F); }, what, c.Error);
  }
  // A loop whose body is one run (fhLoopExpr) makes each step as well, and
  // stops where the plain run fails, in its first pass or a later one.
  const auto& ops = module->Translation()->Ops;
  EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [](const TFusedOp& F) { return F.Handler == fhLoopExpr; }));
  for (const TCase& c : {TCase{{50, 2, 0x80, INT_MIN, INT64_MAX, 0}, ""}, TCase{{7, 1, 0, 3, -5, 0}, ""},
                         TCase{{4, 0, 3, 0, INT64_MIN + 10000, 0}, "Floating point overflow"},
                         TCase{{9, 0, 3, 0, INT64_MIN + 50000, 0}, "Floating point overflow"}})
    SameEnd([&](bool F) { return Run(module->Code, c.Set, F, "Flips"); }, "Flips " + std::to_string(c.Set.N),
            c.Error);
  // A step limit at every step of the first passes stops both runs at the
  // same step with the same data.
  ExpectStopsAtEachLimit([&](bool F) { return Run(module->Code, {200, 2, 0x81, INT_MIN, 7, 2.5L, "abc"}, F); },
                         StepLimits(300));
  ExpectStopsOnRequest([&](bool F) { return Run(module->Code, {400, 2, 1, 3, 7, 2.5L}, F); });
}

// Damaged copies of the boolean and unary runs end as the plain run ends.
TEST_F(ScriptFusedLogic, DamagedCopiesEndAsThePlainRun) {
  CheckDamagedCopiesWithN(20261217, 1500, "logic", 16, At("Steps"), 100);
}

// ---- Calls whose arguments a run computes ----

// A loop running S := S + G(V^, A * B, B / (Z - I), I MOD 3), where V^ is
// the extended value at the address in the slot at 68, pushed before a
// JUMP so that the run computing the other three starts after it; G adds
// X * Y + V + K into its result, and the loop then copies the eight
// address slots below its SP (the arguments', the return's and the
// callee's BP) to 128-156. Data: N at 0, I at 4, A at 8, B at 20, Z at
// 32, S at 44, V at 56, its slot at 68, the temporaries from 72 on.
void EmitComputedArguments(TProgram& p) {
  TCodeLabel head, exit, into, g;
  const int32_t one = 1, three = 3;
  p.Code.NewLabel(exit);
  p.Code.NewLabel(into);
  p.Code.NewLabel(g);
  p.Code.EmitOpIndex(opEnter, 0);
  p.Code.EmitPushConst(&one, 4);
  p.Code.LabelHere(head);
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitBeginForTo(exit);
  p.Code.EmitPushAddr(Data(44));
  p.Code.EmitPushAddr(Data(44));
  p.Code.EmitPushAddr(Data(100));
  p.Code.EmitPushVar(Data(68));
  p.Code.EmitJump(into);
  p.Code.PlaceLabel(into);
  p.Code.EmitPushAddr(Data(8));
  p.Code.EmitPushAddr(Data(20));
  p.Code.EmitOpAddress(opMulExt, Data(72));
  p.Code.EmitPushAddr(Data(20));
  p.Code.EmitPushAddr(Data(32));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitOpAddress(opInt2Ext, Data(84));
  p.Code.EmitOpAddress(opSubExt, Data(84));
  p.Code.EmitOpAddress(opDivExt, Data(84));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushConst(&three, 4);
  p.Code.EmitOpAddress(opModInt, Data(96));
  p.Code.EmitCall(g);
  p.Code.EmitOpAddress(opAddExt, Data(112));
  p.Code.EmitOpIndex(opAssign, 10);
  for (int32_t k = 0; k < 8; ++k) {
    p.Code.EmitPushAddr(Data(128 + 4 * k));
    p.Code.EmitPushAddr(Stack(-8 - 4 * k));
    p.Code.EmitOpIndex(opAssign, 4);
  }
  p.Code.EmitEndFor(head);
  p.Code.PlaceLabel(exit);
  p.Code.EmitReturn(0);

  p.Code.PlaceLabel(g);
  p.Code.EmitOpIndex(opEnter, 56);
  p.Code.EmitCopyParamData(10, Frame(24), Frame(-10));
  p.Code.EmitCopyParamData(10, Frame(20), Frame(-20));
  p.Code.EmitCopyParamData(10, Frame(16), Frame(-30));
  p.Code.EmitCopyParamData(4, Frame(12), Frame(-34));
  p.Code.EmitPushVar(Frame(28));
  p.Code.EmitPushAddr(Frame(-20));
  p.Code.EmitPushAddr(Frame(-30));
  p.Code.EmitOpAddress(opMulExt, Frame(-44));
  p.Code.EmitPushAddr(Frame(-10));
  p.Code.EmitOpAddress(opAddExt, Frame(-44));
  p.Code.EmitPushAddr(Frame(-34));
  p.Code.EmitOpAddress(opInt2Ext, Frame(-54));
  p.Code.EmitOpAddress(opAddExt, Frame(-44));
  p.Code.EmitOpIndex(opAssign, 10);
  p.Code.EmitReturn(16, true);
  p.Code.Trim();
}

// The run computing a call's arguments goes on into the call, whose copies
// read the three values it computed from their places and check the
// address pushed before it: the plain values and the plain stack slots
// below SP; a division by zero in an argument, a bad address in the
// checked slot, a stack that ends anywhere in the pushes, the return
// slots or the callee's frame, and a step limit anywhere in the loop end
// as the plain run ends; damaged copies too.
TEST(ScriptFused, CallArgumentsComputedByARunGiveThePlainValues) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  TProgram p(160);
  EmitComputedArguments(p);
  const std::vector<uint8_t> code = p.Module->Code;
  // The run from the JUMP's target on settles the last three arguments (a
  // run entered further on, fewer).
  int settled = 0;
  for (const TFusedOp& f : p.Module->Translation()->Ops) {
    if (f.Handler != fhCallPushes || f.PushCount != 0) continue;
    ASSERT_EQ(f.StepCount, 4u);
    EXPECT_TRUE(f.Dynamic);
    settled += !f.Parts[0].Fixed && f.Parts[1].Fixed && f.Parts[2].Fixed && f.Parts[3].Fixed;
  }
  EXPECT_EQ(settled, 1);
  const uint32_t v = (3u << kRegionBits) | 56u;
  const auto setUp = [](int32_t N, long double Z, long double B, uint32_t V, uint32_t Stack) {
    return [=](TProgram& q) {
      q.Module->SetDataSize(160);
      q.SetInt(0, N);
      q.SetExt(8, 1.5L);
      q.SetExt(20, B);
      q.SetExt(32, Z);
      q.SetExt(44, 0.25L);
      q.SetExt(56, -3.75L);
      q.SetInt(68, static_cast<int32_t>(V));
      if (Stack) q.Module->StackSize = Stack;
    };
  };
  const auto same = [&code](const std::function<void(TProgram&)>& SetUp, const std::string& What) {
    return SamePlainAndFused(code, SetUp, What);
  };
  ScriptLimits().MaxSteps = 100000;
  struct TCase {
    int32_t N;
    long double Z, B;
    uint32_t V;
    const char* Error;
  };
  for (const TCase& c : std::initializer_list<TCase>{{0, 100, 2, v, ""},
                                                     {1, 100, 2, v, ""},
                                                     {7, 100, 2, v, ""},
                                                     {7, 100, 1e4000L, v, "Floating point overflow"},
                                                     {4, 3, 2, v, "Floating point division by zero"},
                                                     {4, 3, 0, v, "Invalid floating point operation"},
                                                     {3, 100, 2, 0, "Invalid memory access (00000000)"},
                                                     {3, 100, 2, (3u << kRegionBits) | 152u, nullptr}}) {
    const std::string what = std::to_string(c.N) + " " + std::to_string(static_cast<double>(c.Z)) + " " +
                             std::to_string(static_cast<double>(c.B)) + " " + std::to_string(c.V);
    const TOutcome plain = same(setUp(c.N, c.Z, c.B, c.V, 0), what);
    if (c.Error) {
      EXPECT_EQ(plain.Error, c.Error) << what;
    }
    if (c.Error && !*c.Error) {
      long double sum = 0.25L;
      for (int32_t i = 1; i <= c.N; ++i)
        sum = sum + (((1.5L * c.B) * (c.B / (c.Z - i)) + -3.75L) + static_cast<long double>(i % 3));
      uint8_t want[kExtendedSize];
      LongDoubleToExtended(sum, want);
      EXPECT_EQ(std::memcmp(plain.Data.data() + 44, want, kExtendedSize), 0) << what;
    }
  }
  int overflows = 0;
  for (uint32_t stack = 4; stack <= 140; stack += 2)
    overflows += same(setUp(2, 100, 2, v, stack), "stack " + std::to_string(stack)).Error == "Stack Overflow";
  EXPECT_GT(overflows, 30);
  int stopped = 0;
  for (int64_t limit = 1; limit <= 60; ++limit) {
    ScriptLimits().MaxSteps = limit;
    stopped += same(setUp(4, 100, 2, v, 0), "limit " + std::to_string(limit)).Error ==
               "Script stopped: step limit reached";
  }
  EXPECT_GT(stopped, 10);
  EXPECT_LT(stopped, 60);
  ScriptLimits().MaxSteps = 3000;
  int errors = 0;
  CheckDamagedCopies(
      code, 20261215, 1000,
      [v](std::mt19937& rng) {
        const int32_t n = static_cast<int32_t>(rng() % 6);
        const long double z = rng() % 4 == 0 ? 2 : 100;
        const uint32_t at = rng() % 8 == 0 ? static_cast<uint32_t>(rng() % 160) : v;
        return [n, z, at](TProgram& q) {
          q.Module->SetDataSize(160);
          q.SetInt(0, n);
          q.SetExt(8, 1.5L);
          q.SetExt(20, 2);
          q.SetExt(32, z);
          q.SetExt(56, -3.75L);
          q.SetInt(68, static_cast<int32_t>(at));
        };
      },
      "computed_arguments", 40, errors);
  EXPECT_GT(errors, 100);
  EXPECT_LT(errors, 1000);
}

// Three calls of G(VAR total, X, Y) a pass, each with one argument an
// integer operation computes: M and I mod D; M div I and I, the
// operation between the pushes, below an address that a POP takes after
// the call; the value at the address a local holds (A at first), pushed
// through that VAR slot, and A + Z, which the operation then writes into
// the slot. Data: N 0, I 4, total 8, D 12, M 16, A 20, Z 24, W 28 and 32.
void EmitOperationArguments(TProgram& p) {
  TCodeLabel head, exit, g;
  const int32_t one = 1;
  p.Code.NewLabel(exit);
  p.Code.NewLabel(g);
  p.Code.EmitOpIndex(opEnter, 12);
  p.Code.EmitPushAddr(Frame(-12));
  p.Code.EmitPushAddr(Data(20));
  p.Code.EmitOpIndex(opAssign, 4);
  p.Code.EmitPushConst(&one, 4);
  p.Code.LabelHere(head);
  p.Code.EmitPushAddr(Data(0));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitBeginForTo(exit);
  p.Code.EmitPushAddr(Data(8));
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitPushAddr(Data(12));
  p.Code.EmitOpAddress(opModInt, Frame(-4));
  p.Code.EmitCall(g);
  p.Code.EmitPushAddr(Data(8));
  p.Code.EmitPushAddr(Data(8));
  p.Code.EmitPushAddr(Data(16));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitOpAddress(opDivInt, Frame(-8));
  p.Code.EmitPushAddr(Data(4));
  p.Code.EmitCall(g);
  p.Code.EmitPop(4);
  p.Code.EmitPushAddr(Data(8));
  p.Code.EmitPushVar(Frame(-12));
  p.Code.EmitPushAddr(Data(20));
  p.Code.EmitPushAddr(Data(24));
  p.Code.EmitOpAddress(opAddInt, Frame(-12));
  p.Code.EmitCall(g);
  p.Code.EmitEndFor(head);
  p.Code.PlaceLabel(exit);
  p.Code.EmitReturn(0);

  p.Code.PlaceLabel(g);
  p.Code.EmitOpIndex(opEnter, 8);
  p.Code.EmitCopyParamData(4, Frame(16), Frame(-4));
  p.Code.EmitCopyParamData(4, Frame(12), Frame(-8));
  for (int32_t local : {-4, -8}) {
    p.Code.EmitPushVar(Frame(20));
    p.Code.EmitPushAddr(Frame(local));
    p.Code.EmitOp(opAddIntAssign);
  }
  p.Code.EmitReturn(12);
  p.Code.Trim();
}

// The first two calls' operations run with their pushes and copies as one
// sequence each; the third's cannot run before its VAR push (which would
// then read the new address) and stays apart. The plain values and errors: a division by zero in a joined
// operation, a bad address through the third call's VAR, a stack that
// ends anywhere in a call, and a step limit anywhere in the loop; damaged
// copies too.
TEST(ScriptFused, CallArgumentsComputedByOperationsGiveThePlainValues) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  TProgram p;
  EmitOperationArguments(p);
  const std::vector<uint8_t> code = p.Module->Code;
  // (A push further on into a joined call starts one of its own.)
  std::set<uint32_t> joined;
  for (const TFusedOp& f : p.Module->Translation()->Ops) {
    if (!IsCallPushes(f) || f.Size == 0) continue;
    EXPECT_EQ(f.Size, 1u);
    EXPECT_EQ(f.StepCount, 2u);
    EXPECT_FALSE(f.Dynamic);
    joined.insert(f.Next);
  }
  EXPECT_EQ(joined.size(), 2u);
  const uint32_t w = (3u << kRegionBits) | 28u;
  const auto setUp = [](int32_t N, int32_t D, uint32_t A, uint32_t Stack) {
    return [=](TProgram& q) {
      q.SetInt(0, N);
      q.SetInt(12, D);
      q.SetInt(16, 360);
      q.SetInt(20, static_cast<int32_t>(A));
      q.SetInt(24, 4);
      q.SetInt(28, 5);
      q.SetInt(32, 7);
      if (Stack) q.Module->StackSize = Stack;
    };
  };
  const auto same = [&code](const std::function<void(TProgram&)>& SetUp, const std::string& What) {
    return SamePlainAndFused(code, SetUp, What);
  };
  ScriptLimits().MaxSteps = 100000;
  struct TCase {
    int32_t N, D;
    uint32_t A;
    const char* Error;
  };
  for (const TCase& c : std::initializer_list<TCase>{{0, 100, w, ""},
                                                     {1, 100, w, ""},
                                                     {9, 4, w, ""},
                                                     {3, 0, w, "Division by zero"},
                                                     {3, 100, 0, "Invalid memory access (00000000)"}}) {
    const std::string what = std::to_string(c.N) + " " + std::to_string(c.D) + " " + std::to_string(c.A);
    const TOutcome plain = same(setUp(c.N, c.D, c.A, 0), what);
    EXPECT_EQ(plain.Error, c.Error) << what;
    if (*c.Error) continue;
    uint32_t sum = 0;
    for (int32_t i = 1; i <= c.N; ++i) sum += 360 + i % c.D + 360 / i + i + (i == 1 ? 5 : 7) + w + 4;
    uint32_t total;
    std::memcpy(&total, plain.Data.data() + 8, 4);
    EXPECT_EQ(total, sum) << what;
  }
  int overflows = 0;
  for (uint32_t stack = 4; stack <= 64; stack += 2)
    overflows += same(setUp(2, 100, w, stack), "stack " + std::to_string(stack)).Error == "Stack Overflow";
  EXPECT_GT(overflows, 10);
  int stopped = 0;
  for (int64_t limit = 1; limit <= 40; ++limit) {
    ScriptLimits().MaxSteps = limit;
    stopped += same(setUp(3, 100, w, 0), "limit " + std::to_string(limit)).Error ==
               "Script stopped: step limit reached";
  }
  EXPECT_GT(stopped, 10);
  EXPECT_LT(stopped, 40);
  ScriptLimits().MaxSteps = 3000;
  int errors = 0;
  CheckDamagedCopies(
      code, 20261216, 1000,
      [w](std::mt19937& rng) {
        const int32_t n = static_cast<int32_t>(rng() % 6);
        const int32_t d = rng() % 4 == 0 ? static_cast<int32_t>(rng() % 4) : 100;
        const uint32_t a = rng() % 8 == 0 ? static_cast<uint32_t>(rng() % 64) : w;
        return [n, d, a](TProgram& q) {
          q.SetInt(0, n);
          q.SetInt(12, d);
          q.SetInt(16, 360);
          q.SetInt(20, static_cast<int32_t>(a));
          q.SetInt(24, 4);
          q.SetInt(28, 5);
          q.SetInt(32, 7);
        };
      },
      "operation_arguments", 16, errors);
  EXPECT_GT(errors, 100);
  EXPECT_LT(errors, 1000);
}

// Pushes that go straight on into an integer operation, a comparison, an
// ASSIGN or a run's test, which make one step with it: statements of each
// operation, with the ASSIGN of its result or inside a longer expression,
// in FOR loops up and down and in LOOPs, IF tests of every relation and of
// a boolean, and DIV / MOD whose divisor D may be zero, on module data so
// that every write shows.
const char* const kJoinedSource =
    "module JOINED;\n"
    "definition\n"
    "var N, S, V, K, T, Go, D, W: integer; B: boolean;\n"
    "implementation\n"
    "function Ups;\n"
    "var I: integer;\n"
    "begin for I := 1 to N do V := I * 3 - K; B := V > 7; K := K + V mod 5 - I; K := K * 2 - K; W := V * 3;\n"
    "    S := S + W mod 7; W := I + 7000; K := W div 365 - K; W := W mod 365; T := T + K * 100 + W;\n"
    "    if B then S := S - V div 3; end if; if K <= I then K := K + 1; end if;\n"
    "    if V = 4 then T := T + 1; elseif V <> 9 then T := T + 2; elseif K >= 3 then T := T - 2; end if;\n"
    "    if V < 2 then T := T - 1; else T := (T * 3) mod 1000 + V; W := I * 5; end if; end for;\n"
    "  for I := 1 to N do T := T - I * 2; S := S + V * I; end for; end Ups;\n"
    "function Downs;\n"
    "var I: integer;\n"
    "begin for I := N downto 1 do V := I mod 9; if V >= 6 then S := S + V; else S := S - I div D; end if; end for;\n"
    "  for I := N downto 1 do V := V + I mod D; T := T - V; if T < -1000 then T := T + 999; end if; end for;\n"
    "end Downs;\n"
    "function Loops;\n"
    "var I: integer;\n"
    "begin for I := 1 to N do V := I; Go := 50;\n"
    "    loop Go times if V <= 1 then Go := 0; else V := V div 2; end if; end loop;\n"
    "    Go := 20; loop Go times K := K + V; V := V + 1; W := W * 10 + V mod 10; W := W div 10;\n"
    "      if V > 30 then Go := 0; end if; S := S - V; end loop;\n"
    "    T := K - S; end for; end Loops;\n"
    "function All;\n"
    "begin Ups; Downs; Loops; end All;\n"
    "end JOINED;\n";

struct ScriptFusedJoined : ScriptFusedModule {
  int32_t entry = 0, dAt = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kJoinedSource);
    entry = At("All");
    dAt = VarAt("D");
  }
  TOutcome Run(int32_t N, int32_t D, bool Fused) {
    return RunProgram(module->Code, entry, Fused, [this, N, D](TProgram& p) {
      p.SetInt(nAt, N);
      p.SetInt(dAt, D);
    });
  }
};

// Every joined case is in the runs; their values, a division by zero in
// a joined step, and every step limit of the first passes and around the
// checks at multiples of 1,024, against the plain run.
TEST_F(ScriptFusedJoined, GoOnAsThePlainRunGoesOn) {
  const void* const* cases = ExprStepCases();
  std::set<const void*> used;
  for (const TExprStep& e : module->Translation()->Steps) used.insert(e.Handler);
  for (int k = kCaseJoined; k < kCaseJoinedTwo + kJoinTwoCount; ++k)
    EXPECT_TRUE(used.count(cases[k])) << "no step of joined case " << k;
  struct TCase {
    int32_t N, D;
    const char* Error;
  };
  for (const TCase& c : {TCase{0, 3, ""}, TCase{1, 3, ""}, TCase{7, 4, ""}, TCase{60, 7, ""},
                         TCase{5, 0, "Division by zero"}, TCase{60, 0, "Division by zero"}}) {
    SameEnd([&](bool F) { return Run(c.N, c.D, F); }, std::to_string(c.N) + " " + std::to_string(c.D), c.Error);
  }
  ExpectStopsAtEachLimit([&](bool F) { return Run(60, 5, F); }, StepLimits(400, {1024, 2048, 3072}, 12));
}

// Damaged copies of the joined runs end as the plain run ends.
TEST_F(ScriptFusedJoined, DamagedCopiesEndAsThePlainRun) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  ScriptLimits().MaxSteps = 3000;
  const int32_t n = nAt, d = dAt;
  int errors = 0;
  CheckDamagedCopies(
      module->Code, 20261217, 1500,
      [n, d](std::mt19937& rng) {
        const auto count = static_cast<int32_t>(rng() % 40) - 2;
        const auto div = static_cast<int32_t>(rng() % 4);
        return [count, div, n, d](TProgram& q) {
          q.SetInt(n, count);
          q.SetInt(d, div);
        };
      },
      "joined", 9, errors, entry);
  EXPECT_GT(errors, 100);
  EXPECT_LT(errors, 1500);
}


// Chains of extended operations, each taking the result of the one before
// (kept on the x87 from one step to the next): a polynomial with a running
// maximum, chains whose first, middle or last operation overflows or
// divides by zero in a later pass, in a FOR loop's passes and in a LOOP,
// and comparisons of a chain's result, an IF's and an assigned one.
// Each stops where the plain run stops, with the same data and error.
const char* const kExtChainsSource =
    "module CHAINS;\ndefinition\nvar N, R: integer; X, Y: extended; B: boolean;\nimplementation\n"
    "function Poly;\nvar I: integer; P, M, Z: extended;\n"
    "begin M := -1000000.0;\n"
    "  for I := 1 to N do Z := (I mod 200) / 100; P := ((2.5 * Z - 1.5) * Z + 0.5) * Z - 3;\n"
    "    if P > M then M := P; R := R + 1; end if; end for; X := M; end Poly;\n"
    "function First;\nvar I: integer; S: extended;\n"
    "begin S := 1; for I := 1 to N do Y := ((S * 1.0e2000) + 1) * 0.5 - 2; S := S * 1.0e600; end for; X := S;\n"
    "end First;\n"
    "function Middle;\nvar I: integer; S: extended;\n"
    "begin S := 1; for I := 1 to N do Y := ((S + 1) * 1.0e2000) * 0.5 + 1; S := S * 1.0e600; end for; X := S;\n"
    "end Middle;\n"
    "function Last;\nvar I: integer; S: extended;\n"
    "begin S := 1; for I := 1 to N do Y := ((S + 1) - 0.5) * 1.0e2000; S := S * 1.0e600; end for; X := S;\n"
    "end Last;\n"
    "function Zero;\nvar I, Go: integer; S, D: extended;\n"
    "begin S := 0; I := 0; Go := N;\n"
    "  loop Go times I := I + 1; D := 3 - I; S := ((S + 1) / D) * 2 - S; end loop; X := S; end Zero;\n"
    // A comparison of a chain's result assigned, and tested where the
    // result is a denormal (which the x87 compares).
    "function Sign;\nvar I: integer; H: extended;\n"
    "begin H := 2.5; for I := 1 to N do B := (H - I) * 0.5 - 0.25 < 0; if B then R := R + 1; end if; end for;\n"
    "end Sign;\n"
    "function Tiny;\nvar I: integer; S: extended;\n"
    "begin S := 1; for I := 1 to N do if (S * 1.0e-2500) * 1.0e-2440 > 0 then R := R + 1; end if; S := S * 0.125;\n"
    "  end for; X := S; end Tiny;\n"
    // Chains going on through the variable a statement assigns into the
    // next statement's operation and into compound assignments (of that
    // variable too), which overflow or divide by zero where the plain run
    // does.
    "function Carry;\nvar I: integer; S, V: extended;\n"
    "begin S := 1; V := 0;\n"
    "  for I := 1 to N do X := S * 1.5 - 0.25; X += X; Y := X * X + X; V += Y / X; S := S * 1.0e600; end for;\n"
    "  Y := V; end Carry;\n"
    "function Split;\nvar I: integer; S, Z: extended;\n"
    "begin S := 1;\n"
    "  for I := 1 to N do Z := 3 - I; X := (Z + 1) * 2 - 2; S += X; S /= X * 0.5; end for; Y := S; end Split;\n"
    // FOR loops whose body is one run of extended arithmetic, its running
    // values read again from pass to pass: two sums; a quotient by zero at
    // pass 20 and at pass 2 (the first of the loop's own passes), with a
    // running value written before and after it; a product that overflows
    // at pass 9; and a running mean and spread with more values than the
    // loop keeps, dividing by zero where the count comes to zero; and a
    // loop counting down that divides by zero at 20.
    "function Sums;\nvar I: integer;\n"
    "begin for I := 1 to N do X := X + I * 0.5; Y := Y + X / 4; end for; end Sums;\n"
    "function Late;\nvar I: integer;\n"
    "begin for I := 1 to N do Y := Y * 1.5 + 1 / (20 - I); X := X + Y; end for; end Late;\n"
    "function Early;\nvar I: integer;\n"
    "begin for I := 1 to N do X := X + 1.5; Y := Y + 1 / (2 - I); X := X * 0.5 + Y; end for; end Early;\n"
    "function Down;\nvar I: integer;\n"
    "begin for I := N downto 1 do X := X + I * 0.5; Y := Y + X / (I - 20); end for; end Down;\n"
    "function Grow;\nvar I: integer;\n"
    "begin Y := 1; for I := 1 to N do Y := Y * 1.0e600 + X; X := X + 1; end for; end Grow;\n"
    "function Moments;\nvar I: integer; K, D, Z: extended;\n"
    "begin K := R;\n"
    "  for I := 1 to N do Z := I * 0.25; K := K + 1; D := Z - X; X := X + D / K; Y := Y + D * (Z - X); end for;\n"
    "end Moments;\n"
    "end CHAINS;\n";

struct ScriptExtChains : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kExtChainsSource);
  }
};

TEST_F(ScriptExtChains, StopWhereThePlainRunStops) {
  // Chains of more than one operation, and a quotient in one.
  const std::shared_ptr<const TCodeTranslation> t = module->Translation();
  int chained = 0, compounds = 0;
  for (const TFusedOp& f : t->Ops) {
    if (f.Kind != fkExpr) continue;
    for (const TExprStep* e = f.StepPtr; e->Run != xsEnd; ++e) {
      chained += LoudRun(e->Run) == xsExtThen && LoudRun(e[e[1].Run == xsPush ? 2 : 1].Run) == xsExtThen;
      compounds += e->Run == xsExtCompound && e->Chain != 0;
    }
  }
  EXPECT_GT(chained, 0);
  EXPECT_GT(compounds, 0);
  ExpectFunctionsEnd({{"Poly", 0, ""}, {"Poly", 1, ""}, {"Poly", 450, ""}, {"First", 4, ""},
                      {"First", 6, "Floating point overflow"}, {"Middle", 4, ""},
                      {"Middle", 6, "Floating point overflow"}, {"Last", 4, ""},
                      {"Last", 6, "Floating point overflow"}, {"Zero", 2, ""},
                      {"Zero", 3, "Floating point division by zero"}, {"Sign", 6, ""}, {"Tiny", 40, ""},
                      {"Carry", 5, ""}, {"Carry", 6, "Floating point overflow"}, {"Split", 2, ""},
                      {"Split", 3, "Floating point division by zero"}});
}



// Loops that keep their running values in x87 registers from pass to pass
// stop where the plain run stops (a quotient by zero, an overflow, the
// step limit) with every value in memory as the plain run leaves it, and
// leave the x87's stack empty.
TEST_F(ScriptExtChains, LoopsHoldingValuesStopWhereThePlainRunStops) {
  const int32_t xAt = VarAt("X"), yAt = VarAt("Y"), rAt = VarAt("R");
  struct TCase {
    const char* Function;
    int32_t N, R;
    const char* Error;
  };
  const auto same = [&](const TCase& c, const std::string& What) {
    const int32_t at = At(c.Function);
    const auto setup = [&](TProgram& p) {
      p.SetInt(nAt, c.N);
      p.SetInt(rAt, c.R);
      p.SetExt(xAt, 0.75L);
      p.SetExt(yAt, -2.5L);
    };
    const TOutcome fused = RunProgram(module->Code, at, true, setup);
    EXPECT_TRUE(X87Empty()) << What;
    const TOutcome plain = RunProgram(module->Code, at, false, setup);
    ExpectSameEnd(fused, plain, What);
    return plain.Error;
  };
  for (const TCase& c : {TCase{"Sums", 0, 0, ""}, TCase{"Sums", 1, 0, ""}, TCase{"Sums", 17, 0, ""},
                         TCase{"Sums", 300, 0, ""}, TCase{"Late", 19, 0, ""},
                         TCase{"Late", 40, 0, "Floating point division by zero"},
                         TCase{"Early", 40, 0, "Floating point division by zero"}, TCase{"Down", 19, 0, ""},
                         TCase{"Down", 60, 0, "Floating point division by zero"}, TCase{"Grow", 8, 0, ""},
                         TCase{"Grow", 40, 0, "Floating point overflow"}, TCase{"Moments", 500, 0, ""},
                         TCase{"Moments", 40, -30, "Floating point division by zero"}}) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N);
    EXPECT_EQ(same(c, what), c.Error) << what;
  }
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  for (const char* f : {"Sums", "Moments", "Grow", "Down"})
    for (int64_t limit = 1; limit <= 400; limit += 3) {
      ScriptLimits().MaxSteps = limit;
      same(TCase{f, 60, 0, ""}, std::string(f) + " limit " + std::to_string(limit));
    }
}


// FOR bodies of extended arithmetic joined by IFs, whose passes keep their
// running values in x87 registers across the arms: an IF taken now and
// then with a run after it (Wrap), an IF / ELSE (Cap), an ELSEIF chain
// (Bands), a loop counting down that keeps a value written in an arm alone
// (Peak), a kept value copied in an arm after another was made (Low), compound assignments (Squares); a quotient by zero (ArmZero) and
// an overflow (ArmBig, its IF on the loop's integer) in an arm part way,
// after the kept values were written many times; and comparisons of a
// NaN, of which <> alone holds.
const char* const kHeldIfSource =
    "module HELDIF;\ndefinition\nvar N, R: integer; X, Y, Z: extended;\nimplementation\n"
    "function Wrap;\nvar I: integer;\n"
    "begin for I := 1 to N do Y := Y + I * 0.5; if Y > 100 then Y := Y - 100; R := R + 1; end if;\n"
    "  X := X + Y / 8; end for; end Wrap;\n"
    "function Cap;\nvar I: integer;\n"
    "begin for I := 1 to N do X := X + 1.5; if X >= 20 then Y := Y + 2.5; else Y := Y + X; end if; end for;\n"
    "end Cap;\n"
    "function Bands;\nvar I: integer;\n"
    "begin for I := 1 to N do X := (I mod 40) * 1.25;\n"
    "  if X < 10 then Y := Y + 1; elseif X < 30 then Y := Y * 0.5; R := R + 1; else Y := Y - X; end if;\n"
    "  end for; end Bands;\n"
    "function Peak;\nvar I: integer;\n"
    "begin for I := N downto 1 do X := X + (I mod 7) * 0.25 - 0.5; if X > Y then Y := X; end if; end for;\n"
    "end Peak;\n"
    "function Low;\nvar I: integer;\n"
    "begin for I := 1 to N do X := (I mod 13) * 0.5 - 4; Z := Z + X / 3; if X < Y then Y := X; end if; end for;\n"
    "end Low;\n"
    "function Squares;\nvar I: integer;\n"
    "begin for I := 1 to N do X := (I mod 50) * 0.125 - 2; Y += X * X; Z -= X / 8;\n"
    "  if Y > 10 then Y -= 10; end if; end for; end Squares;\n"
    "function ArmZero;\nvar I: integer;\n"
    "begin for I := 1 to N do X := X + 1; if X > 10 then Y := Y + 1 / (50.75 - X); else Y := Y + X; end if;\n"
    "  end for; end ArmZero;\n"
    "function ArmBig;\nvar I: integer;\n"
    "begin for I := 1 to N do X := X + 1; if I > 30 then Y := Y * 1.0e600; else Y := Y + X; end if; end for;\n"
    "end ArmBig;\n"
    "function NotANumber;\nvar I: integer;\n"
    "begin for I := 1 to N do X := X + 1; if Z <> Y then R := R + 1; end if; if Z < Y then Y := Y + 1; end if;\n"
    "  Y := Y + 0.5; end for; end NotANumber;\n"
    "end HELDIF;\n";

struct ScriptHeldIf : ScriptFusedModule {
  int32_t xAt = 0, yAt = 0, zAt = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kHeldIfSource);
    xAt = VarAt("X"), yAt = VarAt("Y"), zAt = VarAt("Z");
  }
  // Runs Function with N set to Count, X at 0.75, Y at -2.5 and Z at Z0.
  TOutcome Run(const char* Function, int32_t Count, bool Fused, long double Z0 = 3) const {
    const auto setup = [&](TProgram& p) {
      p.SetInt(nAt, Count);
      p.SetExt(xAt, 0.75L);
      p.SetExt(yAt, -2.5L);
      p.SetExt(zAt, Z0);
    };
    const TOutcome out = RunProgram(module->Code, At(Function), Fused, setup);
    EXPECT_TRUE(X87Empty()) << Function;
    return out;
  }
};

TEST_F(ScriptHeldIf, ArmsGiveThePlainValuesAndStopWhereItStops) {
  // Each loop's body is one the held-value passes make.
  const std::shared_ptr<const TCodeTranslation> t = module->Translation();
  int held = 0;
  for (const TFusedOp& f : t->Ops) held += f.Handler == fhHeldBody;
  EXPECT_EQ(held, 9);
  struct TCase {
    const char* Function;
    int32_t N;
    const char* Error;
  };
  for (const TCase& c :
       {TCase{"Wrap", 0, ""}, TCase{"Wrap", 1, ""}, TCase{"Wrap", 40, ""}, TCase{"Wrap", 900, ""},
        TCase{"Cap", 300, ""}, TCase{"Bands", 1, ""}, TCase{"Bands", 700, ""}, TCase{"Peak", 500, ""}, TCase{"Low", 300, ""},
        TCase{"Squares", 2500, ""}, TCase{"ArmZero", 49, ""}, TCase{"ArmZero", 200, "Floating point division by zero"},
        TCase{"ArmBig", 38, ""}, TCase{"ArmBig", 200, "Floating point overflow"}}) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N);
    SameEnd([&](bool F) { return Run(c.Function, c.N, F); }, what, c.Error);
  }
  // A NaN compared: the x87's unordered result gives <> alone.
  const TOutcome nan =
      SameEnd([&](bool F) { return Run("NotANumber", 300, F, std::numeric_limits<long double>::quiet_NaN()); },
              "NotANumber", "");
  int32_t r;
  std::memcpy(&r, nan.Data.data() + VarAt("R"), 4);
  EXPECT_EQ(r, 300);
  // Every step limit of the first passes and around the first checks,
  // and before the quotient by zero at pass 50; a stop request.
  for (const char* f : {"Wrap", "Cap", "Bands", "Peak"}) {
    ExpectStopsAtEachLimit([&](bool F) { return Run(f, 1500, F); }, StepLimits(100, {1024, 2048}, 4), f);
    ExpectStopsOnRequest([&](bool F) { return Run(f, 1500, F); });
  }
  ExpectStopsAtEachLimit([&](bool F) { return Run("ArmZero", 200, F); }, StepLimits(120), "ArmZero");
  ExpectStopsAtEachLimit([&](bool F) { return Run("ArmBig", 35, F); }, StepLimits(90), "ArmBig");
}

TEST_F(ScriptHeldIf, DamagedCopiesEndAsThePlainRunEnds) {
  for (const char* f : {"Wrap", "Bands", "ArmZero"}) CheckDamagedCopiesWithN(20261215, 400, f, 16, At(f), 20);
}

// String value parameters, first, between integers and last: each call's
// copies join its step, the callee's copy sharing the caller's string.
const char* const kStringParamsSource =
    "module STRPARAMS;\ndefinition\nvar N, R: integer; W, V: string;\nimplementation\n"
    "function Tag(S: string; K: integer): integer;\n"
    "begin if K > 2 then S := S + '!'; V := S; end if; result := K; end Tag;\n"
    "function Pair(K: integer; A: string; J: integer; B: string): integer;\n"
    "begin B := B + A; V := B; result := K * 2 + J; end Pair;\n"
    "function All;\nvar I: integer; L: string;\n"
    "begin L := 'de'; for I := 1 to N do R := R + Tag(W, I mod 5) + Pair(I, L, 3, W) + Tag(L, I); end for;\n"
    "end All;\n"
    "end STRPARAMS;\n";

struct ScriptFusedStringParams : ScriptFusedModule {
  int32_t entry = 0, wAt = 0, vAt = 0, rAt = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kStringParamsSource);
    entry = At("All");
    wAt = VarAt("W"), vAt = VarAt("V"), rAt = VarAt("R");
  }
};

// A callee that changes its copy leaves the caller's string as it was; a
// handle that names no live string (released, forged) fails as the plain
// copy fails; both runs leave the same strings live. Damaged copies end
// as the plain run ends.
TEST_F(ScriptFusedStringParams, ShareTheCallersStringsAsThePlainCopies) {
  int joined = 0;
  for (const TCallPart& p : module->Translation()->CallParts) joined += p.Str;
  EXPECT_GE(joined, 4);
  const auto& ops = module->Translation()->Ops;
  EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const TFusedOp& F) { return F.Handler == fhCallEnterShare; }), 3);
  enum TW { kEmpty, kLive, kStale, kForged };
  struct TRun {
    std::string Error, W, V;
    std::vector<uint8_t> Data;
    size_t Live = 0;
  };
  for (TW w : {kEmpty, kLive, kStale, kForged}) {
    for (int32_t n : {0, 1, 4, 9}) {
      TRun r[2];
      for (bool fused : {false, true}) {
        TRestoreOnExit<bool> keep(ScriptFusing());
        ScriptFusing() = fused;
        TZCPURunner::DropRunBlocks();
        TStringPool& pool = TStringPool::Instance();
        const size_t before = pool.LiveCount();
        TProgram p;
        p.Module->Code = module->Code;
        p.SetInt(nAt, n);
        uint32_t h = 0;
        if (w == kLive) h = pool.New("abc");
        if (w == kStale) pool.Release(h = pool.New("gone"));
        if (w == kForged) h = 0x05000009;
        p.SetInt(wAt, static_cast<int32_t>(h));
        try {
          p.Module->Execute(entry);
        } catch (const Exception& e) {
          r[fused].Error = e.Message();
        }
        // (W as the set-up left it where no call ran.)
        if (r[fused].Error.empty() && pool.Valid(static_cast<uint32_t>(p.Int(wAt))))
          r[fused].W = p.Str(wAt), r[fused].V = p.Str(vAt);
        r[fused].Data = p.Module->DataArea();
        r[fused].Live = pool.LiveCount() - before;
        for (int32_t at : {wAt, vAt}) {
          const auto s = static_cast<uint32_t>(p.Int(at));
          if (s && pool.Valid(s)) pool.Release(s);
        }
        // A run without an error released all but W's and V's.
        if (r[fused].Error.empty()) {
          EXPECT_EQ(pool.LiveCount(), before) << w << " " << n << " " << fused;
        }
        pool.Clear();
      }
      ExpectSameEnd(r[1], r[0], ::testing::Message() << w << " " << n);
      EXPECT_EQ(r[1].Live, r[0].Live) << w << " " << n;
      EXPECT_EQ(r[1].W, r[0].W) << w << " " << n;
      EXPECT_EQ(r[1].V, r[0].V) << w << " " << n;
      if (n > 0 && (w == kStale || w == kForged)) {
        EXPECT_NE(r[1].Error, "") << w << " " << n;
      }
      if (w == kLive) {
        EXPECT_EQ(r[1].Error, "") << n;
        EXPECT_EQ(r[1].W, "abc") << n;
      }
      if (w == kLive && n == 4) {
        EXPECT_EQ(r[1].V, "de!");
      }
      if (w == kLive && n == 1) {
        EXPECT_EQ(r[1].V, "abcde");
      }
    }
  }
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  ScriptLimits().MaxSteps = 3000;
  const int32_t nAt = this->nAt, wAt = this->wAt;
  int errors = 0;
  CheckDamagedCopies(
      module->Code, 20261217, 600,
      [nAt, wAt](std::mt19937& rng) {
        const auto n = static_cast<int32_t>(rng() % 8);
        const bool live = rng() % 4 != 0;
        return [n, live, nAt, wAt](TProgram& q) {
          q.SetInt(nAt, n);
          q.SetInt(wAt, live ? static_cast<int32_t>(TStringPool::Instance().New("abc")) : 0x05000009);
        };
      },
      "strparams", 16, errors, entry);
  EXPECT_GT(errors, 60);
  EXPECT_LT(errors, 600);
}

// Results that the statement after the call takes at once, as
// X := X + F(...): of EXTENDED functions (one that divides by zero for
// some arguments, and a sum that overflows in the caller), of integer ones
// into locals and module variables, of a function of a string parameter,
// and of a recursive one, at every depth of its recursion.
const char* const kResultsSource =
    "module RESULTS;\ndefinition\nvar N, R, Q: integer; X, Y: extended; W: string;\nimplementation\n"
    "function Ratio(A, B: extended; K: integer): extended;\nbegin result := A / (B - K); end Ratio;\n"
    "function Plus(A, B: integer): integer;\nbegin result := A * 3 - B; end Plus;\n"
    "function Tag(S: string; K: integer): integer;\n"
    "begin if K > 2 then S := S + '!'; W := S; end if; result := K * 2; end Tag;\n"
    "function Depth(K: integer): integer;\nvar T: integer;\n"
    "begin T := K; if K > 0 then T := T + Depth(K - 1); end if; result := T; end Depth;\n"
    "function All;\nvar I, J: integer; S: extended;\n"
    "begin S := 0; J := 0;\n"
    "  for I := 1 to N do S := S + Ratio(1.5, Y, I mod 7); X := X - Ratio(S, 2.5, I mod 3);\n"
    "    J := J + Plus(I, 2); Q := Q - Plus(J, I); R := R + Tag(W, I mod 5); R := R - Depth(I mod 6); end for;\n"
    "  X := X + S; R := R + J; end All;\n"
    "end RESULTS;\n";

// A module whose function All runs N passes on an extended Y, run from
// All fused or plain with N, Y and (where given) the stack's size set.
struct ScriptFusedAllOfNY : ScriptFusedModule {
  int32_t entry = 0, yAt = 0;
  void LoadAll(const char* Source) {
    CompilerTest::SetUp();
    Load(Source);
    entry = At("All");
    yAt = VarAt("Y");
  }
  std::function<void(TProgram&)> SetUp(int32_t N, long double Y, uint32_t Stack = 0) const {
    return [this, N, Y, Stack](TProgram& p) {
      p.SetInt(nAt, N);
      p.SetExt(yAt, Y);
      if (Stack) p.Module->StackSize = Stack;
    };
  }
  TRunOf Run(const std::function<void(TProgram&)>& SetUp) const {
    return [this, SetUp](bool Fused) { return RunProgram(module->Code, entry, Fused, SetUp); };
  }
};

struct ScriptFusedResults : ScriptFusedAllOfNY {
  using ScriptFusedAllOfNY::SetUp;
  int32_t rAt = 0, qAt = 0;
  void SetUp() override {
    LoadAll(kResultsSource);
    rAt = VarAt("R"), qAt = VarAt("Q");
  }
};

// Each such step knows its places, and the calls' pushes of four places
// or more copy their words as a run wrote them last (the recursion's from
// another frame at every depth); the runs give the plain values and
// errors, for every stack size that ends somewhere in a call and every
// step limit, and damaged copies end as the plain run ends.
TEST_F(ScriptFusedResults, TakenAtOnceGiveThePlainValues) {
  int ints = 0, exts = 0, words = 0;
  for (const TFusedOp& f : module->Translation()->Ops) {
    ints += f.Handler == fhResultIntAssign;
    exts += f.Handler == fhResultExtAssign;
    words += f.Handler == fhCallPushWords;
  }
  EXPECT_EQ(ints, 5);
  EXPECT_EQ(exts, 2);
  // (The calls of Ratio, Plus and Depth push four places or more.)
  EXPECT_GE(words, 3);
  struct TCase {
    int32_t N;
    long double Y;
    const char* Error;
  };
  for (const TCase& c : std::initializer_list<TCase>{{0, 100, ""},
                                                     {1, 100, ""},
                                                     {40, 100, ""},
                                                     {40, 3, "Floating point division by zero"},
                                                     {60, 1e-4931L, "Floating point overflow"}}) {
    const std::string what = std::to_string(c.N) + " " + std::to_string(static_cast<double>(c.Y));
    const TOutcome plain = SameEnd(Run(SetUp(c.N, c.Y)), what);
    EXPECT_EQ(plain.Error, c.Error) << what;
    if (*c.Error) continue;
    // The integer results alone, as the script computes them.
    int32_t r = 0, q = 0, j = 0;
    for (int32_t i = 1; i <= c.N; ++i) {
      j += i * 3 - 2;
      q -= j * 3 - i;
      r += (i % 5) * 2;
      r -= (i % 6) * (i % 6 + 1) / 2;
    }
    int32_t gotR, gotQ;
    std::memcpy(&gotR, plain.Data.data() + rAt, 4);
    std::memcpy(&gotQ, plain.Data.data() + qAt, 4);
    EXPECT_EQ(gotR, r + j) << what;
    EXPECT_EQ(gotQ, q) << what;
  }
  int overflows = 0;
  for (uint32_t stack = 8; stack <= 200; stack += 4)
    overflows += SameEnd(Run(SetUp(7, 100, stack)), "stack " + std::to_string(stack)).Error == "Stack Overflow";
  EXPECT_GT(overflows, 20);
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  int stopped = 0;
  for (int64_t limit = 1; limit <= 160; ++limit) {
    ScriptLimits().MaxSteps = limit;
    stopped += SameEnd(Run(SetUp(7, 100)), "limit " + std::to_string(limit)).Error == "Script stopped: step limit reached";
  }
  EXPECT_GT(stopped, 100);
  ScriptLimits().MaxSteps = 5000;
  const int32_t nAt = this->nAt, yAt = this->yAt;
  int errors = 0;
  CheckDamagedCopies(
      module->Code, 20261218, 600,
      [nAt, yAt](std::mt19937& rng) {
        const auto n = static_cast<int32_t>(rng() % 12);
        const long double y = rng() % 4 == 0 ? 3 : 100;
        return [n, y, nAt, yAt](TProgram& q) {
          q.SetInt(nAt, n);
          q.SetExt(yAt, y);
        };
      },
      "results", 16, errors, entry);
  EXPECT_GT(errors, 60);
  EXPECT_LT(errors, 600);
}


// Natives of each argument kind (extended, string, integer, char, words, a
// VAR) and result kind (integer, boolean, char, extended, currency,
// double, string), most of them assigned straight after the call. At
// pass Bad the text that STRTOINT reads goes bad; at pass Big the value
// that ROUND rounds goes out of the 64-bit range it rounds through.
const char* const kNativeStepsSource =
    "module NATSTEPS;\ndefinition\nimport SYSFUNC;\n"
    "var N, R, Bad, Big: integer; X: extended; S: string; Cu: currency; D: double;\nimplementation\n"
    "function Steps;\nvar I, J, K: integer; B: boolean; Ch: char; T: string; Y, M, Dd: word; E: extended;\n"
    "begin R := 0; S := '12'; E := 0;\n"
    "  for I := 1 to N do\n"
    "    K := ROUND(I * 0.37 + E);\n"
    "    J := LENGTH(S);\n"
    "    B := ODD(I + J);\n"
    "    Ch := CHR(65 + I mod 26);\n"
    "    X := SQRT(I * 1.5);\n"
    "    Cu := STRTOCURR(INTTOSTR(I));\n"
    "    D := CREATEDATE(2000, 1, I mod 28 + 1);\n"
    "    BREAKUPDATE(D, Y, M, Dd);\n"
    "    T := MAKESTR(Ch, 2);\n"
    "    K := K + STRTOINT(S) + LENGTH(T) + Dd;\n"
    "    if B then R := R + K; else R := R - J; end if;\n"
    "    if I = Bad then S := '1x'; end if;\n"
    "    if I = Big then E := 20000000000000000000.0; end if;\n"
    "  end for; end Steps;\n"
    "end NATSTEPS;\n";

struct ScriptFusedNativeSteps : ScriptFusedModule {
  int32_t entry = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    RegisterLibraryNatives();
    module = Compile(kNativeStepsSource);
    nAt = VarAt("N");
    entry = At("Steps");
  }
  // Runs the module's code (or Code, a copy of it, from Start) fused or
  // plain on a zeroed data area with N, Bad and Big set.
  TOutcome Run(bool Fused, int32_t N, int32_t Bad = 0, int32_t Big = 0, const std::vector<uint8_t>* Code = nullptr,
               int32_t Start = -1) {
    return RunModule(
        Fused, Start < 0 ? entry : Start,
        [&](std::vector<uint8_t>& Data) {
          const auto set = [&](const char* Name, int32_t V) { std::memcpy(Data.data() + VarAt(Name), &V, 4); };
          set("N", N);
          set("Bad", Bad);
          set("Big", Big);
        },
        Code);
  }

  // Damaged copies of the code run fused and plain, from the entry (that
  // of each of Functions in turn, where given) or from anywhere, with
  // small N, Bad and Big, end alike; a good share of them fail.
  void ExpectDamagedCopiesEndAlike(uint32_t Seed, int Copies, const std::vector<const char*>& Functions = {}) {
    std::vector<int32_t> entries;
    for (const char* f : Functions) entries.push_back(At(f));
    if (entries.empty()) entries.push_back(entry);
    ExpectDamagedRunsEndAlike(module->Code, entries, Seed, Copies,
                              [&](std::mt19937& rng, const std::vector<uint8_t>& Code, int32_t Start,
                                  const std::string& What, bool& Failed) {
                                const auto n = static_cast<int32_t>(rng() % 12) - 1,
                                           bad = static_cast<int32_t>(rng() % 12), big = static_cast<int32_t>(rng() % 12);
                                const TOutcome fused = Run(true, n, bad, big, &Code, Start),
                                               plain = Run(false, n, bad, big, &Code, Start);
                                ASSERT_EQ(fused.Error, plain.Error) << What;
                                ASSERT_EQ(fused.Data, plain.Data) << What;
                                Failed = !fused.Error.empty();
                              });
  }
};

// The calls whose result an ASSIGN takes are one step with it, for every
// size of result; the runs give the plain values and errors, stop where
// the plain run stops, and damaged copies end as the plain run ends.
TEST_F(ScriptFusedNativeSteps, GiveThePlainValuesAndErrors) {
  std::set<int32_t> sizes;
  for (const TFusedOp& f : module->Translation()->Ops)
    if (f.Kind == fkLongCall && f.HasDest) sizes.insert(f.Depth);
  EXPECT_EQ(sizes, (std::set<int32_t>{1, 4, 8, kExtendedSize}));
  // The step runner makes such calls as it goes from the run that pushes
  // the arguments to the run after the ASSIGN.
  int between = 0;
  for (const TExprStep& e : module->Translation()->Steps) between += e.Handler == ExprStepCases()[kCaseNativeCall];
  EXPECT_GE(between, 3);
  struct TCase {
    int32_t N, Bad, Big;
    const char* Error;
  };
  const TCase cases[] = {
      {0, 0, 0, ""},
      {1, 0, 0, ""},
      {40, 0, 0, ""},
      {40, 3, 0, "'1x' is not a valid integer value"},
      {40, 0, 5, nullptr},
      {40, 7, 2, nullptr},
  };
  for (const TCase& c : cases) {
    const std::string what = std::to_string(c.N) + " " + std::to_string(c.Bad) + " " + std::to_string(c.Big);
    const TOutcome plain = SameEnd([&](bool F) { return Run(F, c.N, c.Bad, c.Big); }, what, c.Error);
    if (!c.Error) {
      EXPECT_NE(plain.Error, "") << what;
    }
  }
  const TOutcome done = Run(true, 40);
  int32_t r;
  std::memcpy(&r, done.Data.data() + VarAt("R"), 4);
  EXPECT_NE(r, 0);
  ExpectStopsAtEachLimit([&](bool F) { return Run(F, 6); }, StepLimits(90));
  ExpectStopsAtEachLimit([&](bool F) { return Run(F, 6, 2, 0); }, StepLimits(60));
  ExpectStopsOnRequest([&](bool F) { return Run(F, 300); });

  ExpectDamagedCopiesEndAlike(20261219, 1500);
}

// FOR bodies whose runs end right at a native's call with the ASSIGN of
// its result, which the step runner makes between its runs: arguments of
// each kind that a run computes (an extended value from a chain, a
// quotient, integers, a string place beside a computed integer, words)
// and results of each kind (integer, boolean, char, extended, double,
// string). ROUND at pass Big goes out of its range; at pass Bad the text
// becomes bad, which STRTOINTDEF takes and STRTOINT refuses.
const char* const kNativeRunsSource =
    "module NATRUNS;\ndefinition\nimport SYSFUNC;\n"
    "var N, R, Bad, Big: integer; X: extended; S: string; D: double;\nimplementation\n"
    "function Rounds;\nvar I, K: integer; E: extended;\n"
    "begin R := 0; E := 0; for I := 1 to N do K := ROUND(I * 0.37 + E); R := R + K mod 7;\n"
    "    if I = Big then E := 20000000000000000000.0; end if; end for; end Rounds;\n"
    "function Truncs;\nvar I, K: integer;\n"
    "begin R := 0; for I := 1 to N do K := TRUNC(I / 3 - 2.5); R := R + K; end for; end Truncs;\n"
    "function Odds;\nvar I: integer; B: boolean;\n"
    "begin R := 0; for I := 1 to N do B := ODD(I + R); if B then R := R + 3; else R := R - 1; end if;\n"
    "  end for; end Odds;\n"
    "function Chars;\nvar I: integer; Ch: char;\n"
    "begin R := 0; for I := 1 to N do Ch := CHR(65 + I mod 26); S := MAKESTR(Ch, 2); R := R + I;\n"
    "  end for; end Chars;\n"
    "function Texts;\nvar I, K: integer;\n"
    "begin R := 0; S := '12'; for I := 1 to N do K := STRTOINTDEF(S, I mod 5); R := R + K;\n"
    "    K := STRTOINT(COPY(S, 1, I mod 2 + 1)); R := R + K;\n"
    "    if I = Bad then S := '1x'; end if; end for; end Texts;\n"
    "function Roots;\nvar I: integer; Y: extended;\n"
    "begin X := 0; for I := 1 to N do Y := SQRT(I * 1.5 - Big); X := X + Y; end for; end Roots;\n"
    "function Dates;\nvar I: integer; E: double;\n"
    "begin D := 0; for I := 1 to N do E := CREATEDATE(2000, 1, I mod 28 + 1); D := D + E; end for; end Dates;\n"
    "function Captions;\nvar I: integer;\n"
    "begin R := 0; for I := 1 to N do S := INTTOSTR(I * 7 - Bad); R := R + I; end for; end Captions;\n"
    "end NATRUNS;\n";

struct ScriptFusedNativeRuns : ScriptFusedNativeSteps {
  void SetUp() override {
    CompilerTest::SetUp();
    RegisterLibraryNatives();
    module = Compile(kNativeRunsSource);
    nAt = VarAt("N");
  }
};

// The calls that the step runner makes between its runs give the plain
// values and errors (ROUND out of range, STRTOINT of bad text, SQRT of a
// negative value part way), stop where the plain run stops at every step
// limit of the first passes and on a stop request, and damaged copies end
// as the plain run ends.
TEST_F(ScriptFusedNativeRuns, GiveThePlainValuesAndErrors) {
  const void* const native = ExprStepCases()[kCaseNativeCall];
  int between = 0;
  for (const TExprStep& e : module->Translation()->Steps) between += e.Handler == native;
  EXPECT_GE(between, 4);
  struct TCase {
    const char* Function;
    int32_t N, Bad, Big;
    const char* Error;
  };
  const char* const invalid = "Invalid floating point operation";
  const TCase cases[] = {
      {"Rounds", 0, 0, 0, ""},       {"Rounds", 40, 0, 0, ""},       {"Rounds", 40, 0, 9, invalid},
      {"Truncs", 40, 0, 0, ""},      {"Odds", 40, 0, 0, ""},         {"Chars", 40, 0, 0, ""},
      {"Texts", 40, 0, 0, ""},       {"Texts", 40, 7, 0, "'1x' is not a valid integer value"},
      {"Roots", 40, 0, 0, ""},       {"Roots", 40, 0, 30, invalid},  {"Dates", 40, 0, 0, ""},
      {"Captions", 40, 0, 0, ""},    {"Captions", 40, 5, 0, ""},
  };
  for (const TCase& c : cases) {
    entry = At(c.Function);
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " " + std::to_string(c.Bad) +
                             " " + std::to_string(c.Big);
    SameEnd([&](bool F) { return Run(F, c.N, c.Bad, c.Big); }, what, c.Error);
  }
  for (const char* f : {"Rounds", "Texts", "Roots", "Captions"}) {
    entry = At(f);
    ExpectStopsAtEachLimit([&](bool F) { return Run(F, 20); }, StepLimits(60));
    ExpectStopsAtEachLimit([&](bool F) { return Run(F, 20, 12); }, StepLimits(60));
    ExpectStopsOnRequest([&](bool F) { return Run(F, 300); });
  }
  ExpectDamagedCopiesEndAlike(20261215, 1200,
                              {"Rounds", "Truncs", "Odds", "Chars", "Texts", "Roots", "Dates", "Captions"});
}

// Functions whose body is one run of operations straight into its RETURN,
// which run as one sequence: of EXTENDED, DOUBLE, CURRENCY and integer
// parameters and results; one that divides by zero for one argument (Ratio
// at I = 900) and one that overflows part way for a large Y (Cube), each
// inside the callee. And one whose IF's arms end it (Convert): an arm of
// one operation and its JUMP to the RETURN, arms of runs ended by that
// JUMP, and the last arm's run straight into the RETURN.
const char* const kCallRunsSource =
    "module CALLRUNS;\ndefinition\nvar N, R: integer; X, Y, Z: extended; D: double; C: currency;\nimplementation\n"
    "function Lerp(A, B: extended; K: integer): extended;\nvar T, U: extended;\n"
    "begin T := K / 100; U := 1 - T; result := A * U + B * T; end Lerp;\n"
    "function Ratio(A: extended; K: integer): extended;\nbegin result := A / (K - 900); end Ratio;\n"
    "function Cube(V: extended): extended;\nbegin result := V * V * V - 1; end Cube;\n"
    "function Half(V: double): double;\nbegin result := V / 2 + 1; end Half;\n"
    "function Share(P: currency; K: integer): currency;\nbegin result := P * K - P + 1; end Share;\n"
    "function Plus(A, B: integer): integer;\nbegin result := A * 3 - B; end Plus;\n"
    "function Convert(V: extended; K: integer): extended;\n"
    "begin if K = 0 then result := V * 2.54; elseif K = 1 then result := V / 2.54 - 1;\n"
    "  elseif K = 2 then result := (V - 32) * 5 / 9; else result := V * 9 / 5 + 32; end if; end Convert;\n"
    "function All;\nvar I: integer; S: extended;\n"
    "begin S := 0;\n"
    "  for I := 1 to N do S := S + Lerp(2.5, Y, I mod 100); X := X - Ratio(S, I); X := X + Cube(Y);\n"
    "    D := D + Half(D); C := C + Share(C, I mod 3); R := R + Plus(I, R mod 5); Z := Z + Convert(S, I mod 4);\n"
    "  end for;\n"
    "  X := X + S; end All;\n"
    "end CALLRUNS;\n";

struct ScriptFusedCallRuns : ScriptFusedAllOfNY {
  using ScriptFusedAllOfNY::SetUp;
  void SetUp() override { LoadAll(kCallRunsSource); }
};

// The calls give the plain values and errors (the callee's own, at its
// step), for every stack size that ends somewhere in a call, every step
// limit across the first passes' runs and RETURNs and a stop request; and
// damaged copies end as the plain run ends.
TEST_F(ScriptFusedCallRuns, GiveThePlainValuesAndErrors) {
  int runs = 0, jumps = 0;
  for (const TFusedOp& f : module->Translation()->Ops) {
    runs += f.Handler == fhExprReturn;
    jumps += f.Handler == fhExprJumpReturn || f.Handler == fhJumpReturn;
  }
  EXPECT_GE(runs, 6);
  EXPECT_GE(jumps, 2);
  struct TCase {
    int32_t N;
    long double Y;
    const char* Error;
  };
  for (const TCase& c : std::initializer_list<TCase>{{0, 100, ""},
                                                     {1, 100, ""},
                                                     {8, 100, ""},
                                                     {1000, 100, "Floating point division by zero"},
                                                     {3, 1e2000L, "Floating point overflow"}}) {
    const std::string what = std::to_string(c.N) + " " + std::to_string(static_cast<double>(c.Y));
    const TOutcome plain = SameEnd(Run(SetUp(c.N, c.Y)), what, c.Error);
    if (c.N != 8) continue;
    int32_t r = 0;
    for (int32_t i = 1; i <= c.N; ++i) r += i * 3 - r % 5;
    int32_t got;
    std::memcpy(&got, plain.Data.data() + VarAt("R"), 4);
    EXPECT_EQ(got, r);
  }
  int overflows = 0;
  for (uint32_t stack = 8; stack <= 240; stack += 4)
    overflows += SameEnd(Run(SetUp(3, 100, stack)), "stack " + std::to_string(stack)).Error == "Stack Overflow";
  EXPECT_GT(overflows, 20);
  ExpectStopsAtEachLimit(Run(SetUp(100, 100)), StepLimits(200, {1024}, 30));
  ExpectStopsOnRequest(Run(SetUp(200, 100)));
  CheckDamagedCopiesWithN(20261215, 600, "callruns", 16, entry, 60);
}

// An IFTEST or LOOPTEST of the place a VAR's slot names, after a run of
// operations: B := A + 1 (the count, or C := A + 1 before the test of the
// boolean at 12), then the test of V^, V's slot at 16 holding the address
// of data 12 or of data 20 (a place past the area: an error).
TEST(ScriptFused, TestsOfAVarsPlaceGiveThePlainValues) {
  const int32_t one = 1;
  for (uint8_t end : {opIfTest, opLoopTest})
    for (uint32_t place : {12u, 20u, 62u}) {
      TProgram p;
      TCodeLabel out;
      p.Code.NewLabel(out);
      p.Code.EmitOpIndex(opEnter, 8);
      if (end == opLoopTest) p.Code.EmitPushDefault();
      p.Code.EmitPushAddr(Data(4));
      p.Code.EmitPushAddr(Data(0));
      p.Code.EmitPushConst(&one, 4);
      p.Code.EmitOpAddress(opAddInt, Frame(-4));
      p.Code.EmitOpIndex(opAssign, 4);
      p.Code.EmitPushVar(Data(16));
      if (end == opIfTest) {
        p.Code.EmitIfTest(out);
      } else {
        p.Code.EmitLoopTest(out);
      }
      p.Code.EmitPushAddr(Data(8));
      p.Code.EmitPushAddr(Data(0));
      p.Code.EmitOpIndex(opAssign, 4);
      p.Code.PlaceLabel(out);
      p.Code.EmitReturn(0);
      p.Code.Trim();
      const std::string what = std::to_string(end) + " at " + std::to_string(place);
      for (int32_t tested : {0, 1, 5})
        SamePlainAndFused(
            p.Module->Code,
            [&](TProgram& q) {
              q.SetInt(0, 7);
              q.SetInt(12, tested);
              q.SetInt(16, static_cast<int32_t>((3u << kRegionBits) | place));
            },
            what + " " + std::to_string(tested));
    }
}
}  // namespace
}  // namespace zefa
