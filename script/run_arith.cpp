// Arithmetic, comparisons and conversions: the currency and float helpers
// with their errors, and the runner's group handlers for the comparison,
// binary, unary, conversion and compound-assignment instructions that the
// loop does not run itself.
#include <cfloat>
#include <cmath>

#include "runtime/classes/currency_arith.h"
#include "runtime/classes/extended_arith.h"
#include "runtime/classes/extended_float.h"
#include "script/runner_internal.h"
#include "script/vm_handles.h"

namespace zefa {

namespace vmrun {

int64_t RoundCur(long double V) {
  CheckExt(V);
  const long double r = std::nearbyint(V);
  // The upper bound is exclusive because 2^63 does not fit an int64_t, while -2^63 does; casting a
  // value outside that range would be undefined. The test comes after the rounding, so that a
  // value that only reaches 2^63 by rounding up fails too.
  if (r < -9223372036854775808.0L || r >= 9223372036854775808.0L) Fail("Floating point overflow");
  return static_cast<int64_t>(r);
}

// Both amounts carry the same factor of 10000, so they add without rescaling: 1.50 + 0.25 is 15000
// + 2500 = 17500.
int64_t CurAdd(int64_t L, int64_t R, bool Sub) {
  int64_t r;
  if (Sub ? __builtin_sub_overflow(L, R, &r) : __builtin_add_overflow(L, R, &r)) Fail("Floating point overflow");
  return r;
}

// The products, quotients and stores the integer steps cannot be sure of
// go through long double, which defines them and tells every error.
[[gnu::noinline]] static int64_t CurMulExt(int64_t L, int64_t R) {
  // The product carries the factor 10000 twice, and one is divided out: 1.5 * 2 is 15000 * 20000 /
  // 10000 = 30000.
  return RoundCur(static_cast<long double>(L) * static_cast<long double>(R) / 10000.0L);
}

[[gnu::noinline]] static int64_t CurDivExt(int64_t L, int64_t R) {
  // A zero divisor is caught before the division, with 0 / 0 told apart from any other dividend.
  if (R == 0) Fail(L == 0 ? "Invalid floating point operation" : "Floating point division by zero");
  // The factors cancel in the quotient, so it is scaled again: 3 / 2 is 30000 / 20000 * 10000 =
  // 15000.
  return RoundCur(static_cast<long double>(L) / static_cast<long double>(R) * 10000.0L);
}

int64_t CurMul(int64_t L, int64_t R) {
  int64_t v;
  return currency_arith::Mul(L, R, v) ? v : CurMulExt(L, R);
}

int64_t CurDiv(int64_t L, int64_t R) {
  int64_t v;
  return currency_arith::Div(L, R, v) ? v : CurDivExt(L, R);
}

int64_t ExtToCur(const uint8_t* Bytes) {
  int64_t v;
  // Scaling comes before rounding, which keeps four decimals: 1.23456 becomes 12345.6 and then
  // 12346.
  return currency_arith::FromExtended(Bytes, v) ? v : RoundCur(LoadExtended(Bytes) * 10000.0L);
}

float ToSingle(long double V) {
  CheckExt(V);
  // The range is tested on the wide value, before the cast: a magnitude even slightly above
  // FLT_MAX fails rather than being rounded down to it.
  if (std::fabs(V) > FLT_MAX) Fail("Floating point overflow");
  return static_cast<float>(V);
}

double ToDouble(long double V) {
  CheckExt(V);
  if (std::fabs(V) > DBL_MAX) Fail("Floating point overflow");
  return static_cast<double>(V);
}

}  // namespace vmrun

using namespace vmrun;

void TZCPURunner::Compare(uint8_t Op) {
  // The right operand lies on top of the stack, so it is popped first; the place for the result
  // comes after both.
  const uint32_t r = Pop(), l = Pop(), a = Address();
  // The comparison opcodes run in groups of six relations, one group per operand type: an Op 14
  // above opEqBol is group 2, relation 2. Inserting or reordering opcodes breaks this split.
  const uint8_t group = static_cast<uint8_t>((Op - opEqBol) / 6), rel = static_cast<uint8_t>((Op - opEqBol) % 6);
  bool result;
  switch (group) {
    case 0: case 4: result = Holds(rel, Cmp(*Mem(l, 1, false), *Mem(r, 1, false))); break;
    case 1: result = Holds(rel, Cmp(static_cast<int32_t>(Get32(l)), static_cast<int32_t>(Get32(r)))); break;
    case 2: result = ExtRelation(rel, Mem(l, kExtendedSize, false), Mem(r, kExtendedSize, false)); break;
    case 3: result = Holds(rel, Cmp(Load<int64_t>(Mem(l, 8, false)), Load<int64_t>(Mem(r, 8, false)))); break;
    default: {
      const int c = pool_->Get(Get32(l)).compare(pool_->Get(Get32(r)));
      // compare may return any negative or positive number, so it is brought to -1, 0 or 1, as
      // Cmp's results are for the other types.
      result = Holds(rel, c < 0 ? -1 : c > 0);
      break;
    }
  }
  // The result's address stays on the stack, where the next instruction can take it as an operand.
  Push(a);
  *Mem(a, 1, true) = result ? 1 : 0;
}

// Picks the operand type by opcode range, so the tests depend on the opcodes being numbered
// Boolean, integer, extended, then currency. The result's address is pushed before the operation,
// so it is already on the stack if a later step fails.
void TZCPURunner::Binary(uint8_t Op) {
  const uint32_t r = Pop(), l = Pop(), a = Address();
  Push(a);
  if (Op <= opAndBol) {
    const uint8_t x = *Mem(l, 1, false), y = *Mem(r, 1, false);
    *Mem(a, 1, true) = Op == opOrBol ? (x || y) : Op == opXorBol ? (x ^ y) : (x && y);
  } else if (Op <= opShrInt) {
    const auto x = static_cast<int32_t>(Get32(l)), y = static_cast<int32_t>(Get32(r));
    // Unsigned copies make overflow wrap, where signed overflow would be undefined: 2147483647 + 1
    // gives -2147483648. Division keeps the signed values.
    const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    uint32_t v;
    switch (Op) {
      case opAddInt: v = ux + uy; break;
      case opSubInt: v = ux - uy; break;
      case opMulInt: v = ux * uy; break;
      case opDivInt: v = static_cast<uint32_t>(DivInt(x, y, false)); break;
      case opModInt: v = static_cast<uint32_t>(DivInt(x, y, true)); break;
      case opOrInt: v = ux | uy; break;
      case opXorInt: v = ux ^ uy; break;
      case opAndInt: v = ux & uy; break;
      // Only the low five bits of the count are used, since a shift by 32 or more is undefined in
      // C++: a count of 33 shifts by 1.
      case opShlInt: v = ux << (uy & 31); break;
      // The right shift is logical, filling with zeros even for a negative number: -1 shifted by
      // 28 gives 15.
      default: v = ux >> (uy & 31); break;
    }
    Put32(a, v);
  } else if (Op <= opDivExt) {
    extended_arith::TExtBits b;
    // The operation is tried on the ten-byte forms first; where ExtBytes returns false, the long
    // double path below computes it with its checks.
    if (ExtBytes(Op, Mem(l, kExtendedSize, false), Mem(r, kExtendedSize, false), b)) {
      b.Store(Mem(a, kExtendedSize, true));
      return;
    }
    const long double x = GetExt(l), y = GetExt(r);
    long double v;
    switch (Op) {
      case opAddExt: v = CheckExt(x + y); break;
      case opSubExt: v = CheckExt(x - y); break;
      case opMulExt: v = CheckExt(x * y); break;
      default: v = DivExt(x, y); break;
    }
    PutExt(a, v);
  } else {
    const auto x = Load<int64_t>(Mem(l, 8, false)), y = Load<int64_t>(Mem(r, 8, false));
    int64_t v;
    switch (Op) {
      case opAddCur: v = CurAdd(x, y, false); break;
      case opSubCur: v = CurAdd(x, y, true); break;
      case opMulCur: v = CurMul(x, y); break;
      default: v = CurDiv(x, y); break;
    }
    Store(Mem(a, 8, true), v);
  }
}

void TZCPURunner::Unary(uint8_t Op) {
  const uint32_t s = Pop(), a = Address();
  Push(a);
  switch (Op) {
    // Flips the lowest bit alone, so it relies on the operand being 0 or 1.
    case opNotBol: *Mem(a, 1, true) = *Mem(s, 1, false) ^ 1; break;
    case opNotInt: Put32(a, ~Get32(s)); break;
    // Subtracting from unsigned zero wraps, so the lowest integer negates to itself without an
    // error, unlike the currency case below.
    case opNegInt: Put32(a, 0u - Get32(s)); break;
    case opNegExt: PutExt(a, -GetExt(s)); break;
    default: {
      const auto v = Load<int64_t>(Mem(s, 8, false));
      // The lowest int64_t has no positive counterpart, and negating it would be undefined.
      if (v == INT64_MIN) Fail("Floating point overflow");
      Store(Mem(a, 8, true), -v);
    }
  }
}

// Works on the two addresses it is given and leaves the stack alone.
void TZCPURunner::Convert(uint8_t Op, uint32_t Src, uint32_t Dst) {
  if (FromInteger(Op)) {
    int32_t v;
    switch (Op) {
      // The cast to a signed byte extends the sign: 0xFF becomes -1 here and 255 in the next case.
      case opSht2Int: v = static_cast<int8_t>(*Mem(Src, 1, false)); break;
      case opByt2Int: v = *Mem(Src, 1, false); break;
      case opSml2Int: v = Load<int16_t>(Mem(Src, 2, false)); break;
      default: v = Load<uint16_t>(Mem(Src, 2, false)); break;
    }
    Put32(Dst, static_cast<uint32_t>(v));
  } else if (Op >= opInt2Sht && Op <= opInt2Cur) {
    const auto v = static_cast<int32_t>(Get32(Src));
    switch (Op) {
      // Narrowing keeps the low bits without a range check, so signed and unsigned targets share a
      // store: 300 becomes 44.
      case opInt2Sht: case opInt2Byt: *Mem(Dst, 1, true) = static_cast<uint8_t>(v); break;
      case opInt2Sml: case opInt2Wrd: Store(Mem(Dst, 2, true), static_cast<uint16_t>(v)); break;
      case opInt2Sng: Store(Mem(Dst, 4, true), static_cast<float>(v)); break;
      case opInt2Dbl: Store(Mem(Dst, 8, true), static_cast<double>(v)); break;
      case opInt2Ext: extended_arith::FromInt(v).Store(Mem(Dst, kExtendedSize, true)); break;
      // Widened before multiplying, so that no 32-bit value can overflow.
      default: Store(Mem(Dst, 8, true), int64_t{v} * 10000); break;
    }
  } else if (FromExtended(Op)) {
    long double v;
    switch (Op) {
      case opSht2Ext: v = static_cast<int8_t>(*Mem(Src, 1, false)); break;
      case opByt2Ext: v = *Mem(Src, 1, false); break;
      case opSml2Ext: v = Load<int16_t>(Mem(Src, 2, false)); break;
      case opWrd2Ext: v = Load<uint16_t>(Mem(Src, 2, false)); break;
      case opSng2Ext: v = Load<float>(Mem(Src, 4, false)); break;
      case opDbl2Ext: v = Load<double>(Mem(Src, 8, false)); break;
      default: v = static_cast<long double>(Load<int64_t>(Mem(Src, 8, false))) / 10000.0L; break;
    }
    PutExt(Dst, v);
  } else if (Op == opExt2Cur) {
    Store(Mem(Dst, 8, true), ExtToCur(Mem(Src, kExtendedSize, false)));
  } else {
    const long double v = GetExt(Src);
    if (Op == opExt2Sng) Store(Mem(Dst, 4, true), ToSingle(v));
    else Store(Mem(Dst, 8, true), ToDouble(v));
  }
}

void TZCPURunner::Compound(uint8_t Op) {
  // The destination is also the left operand, and no address is pushed back, unlike in Binary.
  const uint32_t r = Pop(), d = Pop();
  if (Op <= opMulIntAssign) {
    const uint32_t x = Get32(d), y = Get32(r);
    Put32(d, Op == opAddIntAssign ? x + y : Op == opSubIntAssign ? x - y : x * y);
  } else if (Op <= opDivExtAssign) {
    extended_arith::TExtBits b;
    // Maps the compound opcode to its plain one by offset, which needs both sets of four in the
    // same order.
    const uint8_t op = static_cast<uint8_t>(opAddExt + (Op - opAddExtAssign));
    if (ExtBytes(op, Mem(d, kExtendedSize, false), Mem(r, kExtendedSize, false), b)) {
      b.Store(Mem(d, kExtendedSize, true));
      return;
    }
    const long double x = GetExt(d), y = GetExt(r);
    PutExt(d, Op == opAddExtAssign   ? CheckExt(x + y)
             : Op == opSubExtAssign ? CheckExt(x - y)
             : Op == opMulExtAssign ? CheckExt(x * y)
                                    : DivExt(x, y));
  } else {
    const auto x = Load<int64_t>(Mem(d, 8, false)), y = Load<int64_t>(Mem(r, 8, false));
    const int64_t v = Op == opAddCurAssign   ? CurAdd(x, y, false)
                      : Op == opSubCurAssign ? CurAdd(x, y, true)
                      : Op == opMulCurAssign ? CurMul(x, y)
                                             : CurDiv(x, y);
    Store(Mem(d, 8, true), v);
  }
}

}  // namespace zefa
