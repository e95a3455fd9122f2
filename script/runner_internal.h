// What the files of the interpreter share: the arithmetic the loop and the
// rarer instructions both use, the run loop's inline helpers over the
// registers (code bytes and indexes, memory by region, pushes and pops,
// copies, the step checks), where the places of fused operands lie, the
// out-of-loop runners of translated sequences, and the runner's own inline
// members. Only the interpreter's files include it:
//   run_loop.cpp            the run loop and the dispatch of the plain instructions
//   run_fused_handlers.inc  the handlers of the translated sequences, inside the loop
//   run_call_handlers.inc   those of a call's pushes and of the step taking its result
//   run_steps.cpp           the translated runs and loop passes out of the loop
//   run_arith.cpp           arithmetic, comparisons and conversions
//   runner.cpp              the runner's state, modules, calls, frames, natives and the rarer instructions
#pragma once
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/classes/currency_arith.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_arith.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"
#include "script/code_translation.h"
#include "script/cpu_module.h"
#include "script/module_io.h"
#include "script/opcodes.h"
#include "script/runner.h"
#include "script/script_cancel.h"
#include "script/vm_handles.h"

namespace zefa {
namespace vmrun {

// A run-time error: the text through the translation hook.
[[noreturn]] void Fail(const char* Text);
// An address outside its region, or a write into code.
[[noreturn]] void FailAddr(uint32_t A);

// A finite value less itself is zero; an infinity or a NaN gives a NaN,
// which the x87 tells by comparing the difference with itself: one
// comparison, with no zero to load (an extended constant is a slow load)
// and none to pop after it.
inline __attribute__((always_inline)) bool IsFiniteExt(long double V) {
  const long double d = V - V;
  return d == d;
}

// L op R for opAddExt to opDivExt on the ten bytes, where integer
// arithmetic gives the x87's very result; false where long double must
// compute it (and tell an error).
inline __attribute__((always_inline)) bool ExtBytes(uint8_t Op, const uint8_t* L, const uint8_t* R,
                                                    extended_arith::TExtBits& V) {
  if (Op == opDivExt) return extended_arith::Div(L, R, V);
  return Op == opMulExt ? extended_arith::Mul(L, R, V) : extended_arith::Add(L, R, Op == opSubExt, V);
}

// L op R for the extended operation Op into Out's ten bytes (which may be
// L's or R's: both are read first); false where the plain instruction
// fails (a division by zero, a result out of range), Out untouched then.
inline __attribute__((always_inline)) bool ExtOperation(uint8_t Op, const uint8_t* L, const uint8_t* R,
                                                        uint8_t* Out) {
  extended_arith::TExtBits b;
  if (ExtBytes(Op, L, R, b)) [[likely]] {
    b.Store(Out);
    return true;
  }
  const long double x = LoadExtended(L), y = LoadExtended(R);
  if (Op == opDivExt && y == 0) return false;
  const long double v = Op == opAddExt ? x + y : Op == opSubExt ? x - y : Op == opMulExt ? x * y : x / y;
  if (!IsFiniteExt(v)) return false;
  StoreExtended(Out, v);
  return true;
}

inline long double CheckExt(long double V) {
  if (IsFiniteExt(V)) [[likely]]
    return V;
  if (std::isnan(V)) Fail("Invalid floating point operation");
  if (std::isinf(V)) Fail("Floating point overflow");
  return V;
}

// V rounded to a currency's scaled value, ties to even.
int64_t RoundCur(long double V);

inline long double DivExt(long double L, long double R) {
  if (R == 0) {
    if (L == 0 || std::isnan(L)) Fail("Invalid floating point operation");
    Fail("Floating point division by zero");
  }
  return CheckExt(L / R);
}

// Currency sums, differences, products and quotients on scaled values.
int64_t CurAdd(int64_t L, int64_t R, bool Sub);
int64_t CurMul(int64_t L, int64_t R);
int64_t CurDiv(int64_t L, int64_t R);
// An extended value in its ten bytes times 10,000, rounded into a currency.
int64_t ExtToCur(const uint8_t* Bytes);

// L DIV R or L MOD R for R not 0.
inline __attribute__((always_inline)) int32_t DivIntNonZero(int32_t L, int32_t R, bool Mod) {
  if (L == INT32_MIN && R == -1) return Mod ? 0 : INT32_MIN;  // wraps
  return Mod ? L % R : L / R;
}

inline int32_t DivInt(int32_t L, int32_t R, bool Mod) {
  if (R == 0) Fail("Division by zero");
  return DivIntNonZero(L, R, Mod);
}

// L op R for opAddCur to opDivCur where the operation cannot fail: false
// for an overflow, a division by zero, a product or quotient whose
// operands leave the range where it always fits, or one that
// currency_arith leaves to long double (a quotient that is a tie): the
// plain instruction then tells the error, or computes it. Its products and
// quotients are inline, so that a step makes no call.
inline __attribute__((always_inline)) bool CurOp(uint8_t Op, int64_t L, int64_t R, int64_t& V) {
  const auto small = [](int64_t X) { return static_cast<uint64_t>(X) + (uint64_t{1} << 31) < (uint64_t{1} << 32); };
  switch (Op) {
    case opAddCur: return !__builtin_add_overflow(L, R, &V);
    case opSubCur: return !__builtin_sub_overflow(L, R, &V);
    case opMulCur: return small(L) && small(R) && currency_arith::MulSmall(L, R, V);
    default: return small(L) && currency_arith::Div(L, R, V);
  }
}

// Extended values rounded to single and double, with their errors.
float ToSingle(long double V);
double ToDouble(long double V);

template <class T>
T Load(const uint8_t* P) {
  T v;
  std::memcpy(&v, P, sizeof v);
  return v;
}
template <class T>
void Store(uint8_t* P, T V) {
  std::memcpy(P, &V, sizeof V);
}

template <class T>
inline int Cmp(T L, T R) {
  return L < R ? -1 : (R < L ? 1 : 0);
}

inline bool Holds(uint8_t Rel, int C) {
  switch (Rel) {
    case relEQ: return C == 0;
    case relNE: return C != 0;
    case relLT: return C < 0;
    case relGT: return C > 0;
    case relLE: return C <= 0;
    default: return C >= 0;
  }
}

// Whether relation Rel (TRelation) holds between X and Y, without a branch.
template <class T>
inline __attribute__((always_inline)) bool RelationHolds(uint32_t Rel, T X, T Y) {
  // By relation, the results for X < Y, X = Y and X > Y as bits 0 to 2.
  static constexpr uint8_t kHolds[6] = {0b010, 0b101, 0b001, 0b100, 0b011, 0b110};
  const int c = (X > Y) - (X < Y);
  return (kHolds[Rel] >> (c + 1)) & 1;
}

// Whether relation Rel holds between the extended values at L and R:
// unordered values hold only "not equal".
inline __attribute__((always_inline)) bool ExtRelation(uint8_t Rel, const uint8_t* L, const uint8_t* R) {
  int c;
  if (extended_arith::Compare(L, R, c)) [[likely]]
    return RelationHolds(Rel, c, 0);
  const long double x = LoadExtended(L), y = LoadExtended(R);
  return (std::isnan(x) || std::isnan(y)) ? Rel == relNE : Holds(Rel, Cmp(x, y));
}

// Whether relation Rel holds between X and Y as loaded: what ExtRelation
// gives for their ten bytes (unordered values, and encodings the x87
// refuses, hold only "not equal"), from one compare and no branch.
inline __attribute__((always_inline)) bool LoadedRelation(uint32_t Rel, long double X, long double Y) {
  // By relation (a byte each), the results for X > Y, X < Y, X = Y and
  // unordered as bits 0, 1, 2 and 7.
  constexpr uint64_t kHolds = 0x050601028304;
#if ZF_X87_EXTENDED
  bool below, zero, parity;
  asm("fucomi %%st(1), %%st" : "=@ccb"(below), "=@ccz"(zero), "=@ccp"(parity) : "t"(X), "u"(Y));
  const unsigned k = unsigned{below} | unsigned{zero} << 1 | unsigned{parity} << 2;
#else
  const unsigned k = X > Y ? 0 : X < Y ? 1 : X == Y ? 2 : 7;
#endif
  return (kHolds >> (8 * Rel + k)) & 1;
}

// An extended value stored as a double, the value kept in the register.
inline __attribute__((always_inline)) void StoreAsDouble(uint8_t* P, long double V) {
#if ZF_X87_EXTENDED
  asm("fstl %0" : "=m"(*reinterpret_cast<double*>(P)) : "t"(V));
#else
  Store(P, static_cast<double>(V));
#endif
}

// The same as the value's last use: the register popped.
inline __attribute__((always_inline)) void StoreAsDoubleLast(uint8_t* P, long double V) {
#if ZF_X87_EXTENDED
  asm("fstpl %0" : "=m"(*reinterpret_cast<double*>(P)) : "t"(V) : "st");
#else
  Store(P, static_cast<double>(V));
#endif
}

// The first half of a conversion: the source as an integer (95-98, and
// the int source of 99-106) or as an extended (107-113, and 114-116).
inline bool FromInteger(uint8_t Op) { return (Op >= opSht2Int && Op <= opWrd2Int); }
inline bool FromExtended(uint8_t Op) { return Op >= opSht2Ext && Op <= opCur2Ext; }

// The variable-length index at Pos, which lies inside the code (one to four
// bytes, the first byte's high bits giving the length), Pos moved past it;
// false when the index runs past the end of the code.
__attribute__((always_inline)) inline bool IndexAt(const uint8_t* Code, int64_t Size, int64_t& Pos, uint32_t& Out) {
  const uint8_t* p = Code + Pos;
  const uint8_t b0 = p[0];
  if (b0 < 0x80) {
    ++Pos;
    Out = b0;
    return true;
  }
  const int len = b0 < 0xC0 ? 2 : b0 < 0xE0 ? 3 : 4;
  if (Pos + len > Size) return false;
  Pos += len;
  switch (len) {
    case 2: Out = (uint32_t(b0 - 0x80) << 8) | p[1]; break;
    case 3: Out = (uint32_t(b0 - 0xC0) << 16) | (uint32_t(p[1]) << 8) | p[2]; break;
    default: Out = (uint32_t(b0 - 0xE0) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }
  return true;
}

// The run loop's helpers. They take the registers as values, or as
// references that inlining removes, so that the registers stay in machine
// registers across the loop.
#define ZF_ALWAYS inline __attribute__((always_inline))

ZF_ALWAYS bool InCode(int64_t At, int64_t Size) {
  // The unsigned compare also catches a position that a jump made negative.
  return static_cast<uint64_t>(At) < static_cast<uint64_t>(Size);
}

ZF_ALWAYS uint8_t CodeByte(const uint8_t* Code, int64_t Size, int64_t& Pos) {
  if (!InCode(Pos, Size)) Fail("Code position out of range");
  return Code[Pos++];
}

ZF_ALWAYS uint32_t CodeIndex(const uint8_t* Code, int64_t Size, int64_t& Pos) {
  if (!InCode(Pos, Size)) Fail("Code position out of range");
  uint32_t v;
  if (!IndexAt(Code, Size, Pos, v)) Fail("Code position out of range");
  return v;
}

template <class R>
ZF_ALWAYS uint8_t* RegionMem(const R* Regs, uint32_t A, uint32_t Len, bool Write) {
  const R& reg = Regs[A >> kRegionBits];
  const uint32_t off = A & (kMaxRegionSize - 1);
  if (!reg.Base || uint64_t{off} + Len > reg.Size || (Write && !reg.Writable)) FailAddr(A);
  return reg.Base + off;
}

ZF_ALWAYS void StackPush(uint8_t* Stack, int64_t& Sp, uint32_t V) {
  if (Sp - 4 < 0) Fail("Stack Overflow");
  Sp -= 4;
  Store(Stack + Sp, V);
}

ZF_ALWAYS uint32_t StackPop(const uint8_t* Stack, int64_t Size, int64_t& Sp) {
  if (Sp + 4 > Size) Fail("Stack Underflow");
  const uint32_t v = Load<uint32_t>(Stack + Sp);
  Sp += 4;
  return v;
}

// Copies that the loop makes most: a 4-byte value (an integer, a handle,
// an address), an 8-byte one (a double, a currency) and an extended value
// inline, the loads before the stores so that overlapping places copy as
// memmove copies them.
ZF_ALWAYS void CopyBytes(uint8_t* To, const uint8_t* From, uint32_t N) {
  if (N == 4) {
    Store(To, Load<uint32_t>(From));
  } else if (N == kExtendedSize) {
    const uint64_t lo = Load<uint64_t>(From);
    const uint16_t hi = Load<uint16_t>(From + 8);
    Store(To, lo);
    Store(To + 8, hi);
  } else if (N == 8) {
    Store(To, Load<uint64_t>(From));
  } else {
    std::memmove(To, From, N);
  }
}

// A value parameter's copy into its callee's frame: a double, a currency
// or an extended value (8 to 16 bytes) as two overlapping 8-byte words
// read before either is written, any other size as CopyBytes copies it.
ZF_ALWAYS void CopyArgument(uint8_t* To, const uint8_t* From, uint32_t N) {
  if (N - 8 <= 8) {
    const uint64_t a = Load<uint64_t>(From), b = Load<uint64_t>(From + N - 8);
    Store(To, a);
    Store(To + N - 8, b);
  } else {
    CopyBytes(To, From, N);
  }
}

// Stages the Len bytes at P as LOADDATA stages a native's argument, from
// Stage[Count] on: a 4-byte value as it is; an extended value's sign and
// exponent, then its significand's high and low dwords; any other value
// its tail dword first, then its whole dwords last to first.
ZF_ALWAYS void StageBytes(const uint8_t* P, uint32_t Len, uint32_t* Stage, int& Count) {
  if (Len == 4) {
    Stage[Count++] = Load<uint32_t>(P);
    return;
  }
  if (Len == kExtendedSize) {
    Stage[Count] = Load<uint16_t>(P + 8);
    Stage[Count + 1] = Load<uint32_t>(P + 4);
    Stage[Count + 2] = Load<uint32_t>(P);
    Count += 3;
    return;
  }
  if (Len % 4) {
    uint32_t tail = 0;
    std::memcpy(&tail, P + Len - Len % 4, Len % 4);
    Stage[Count++] = tail;
  }
  for (uint32_t i = Len / 4; i-- > 0;) Stage[Count++] = Load<uint32_t>(P + 4 * i);
}

// A copy of N bytes as memmove makes it, inline: a step of a run that
// copies a currency or a record makes no call.
ZF_ALWAYS void MoveBytes(uint8_t* To, const uint8_t* From, uint32_t N) {
  if (N <= 16 && N >= 8) {
    const uint64_t a = Load<uint64_t>(From), b = Load<uint64_t>(From + N - 8);
    Store(To, a);
    Store(To + N - 8, b);
    return;
  }
  if (N < 8) {
    if (N >= 4) {
      const uint32_t a = Load<uint32_t>(From), b = Load<uint32_t>(From + N - 4);
      Store(To, a);
      Store(To + N - 4, b);
    } else if (N) {
      const uint8_t a = From[0], b = From[N / 2], c = From[N - 1];
      To[0] = a;
      To[N / 2] = b;
      To[N - 1] = c;
    }
    return;
  }
  // Longer values 8 bytes at a time, away from the overlap, the last 8
  // bytes read before the first store; the empty statement keeps the
  // compiler from making the loop a call.
  const uint64_t last = Load<uint64_t>(From + N - 8);
  if (To <= From) {
    for (uint32_t i = 0; i + 8 < N; i += 8) {
      Store(To + i, Load<uint64_t>(From + i));
      asm volatile("" ::: "memory");
    }
    Store(To + N - 8, last);
  } else {
    const uint64_t first = Load<uint64_t>(From);
    for (uint32_t i = (N - 9) & ~7u; i > 0; i -= 8) {
      Store(To + i, Load<uint64_t>(From + i));
      asm volatile("" ::: "memory");
    }
    Store(To, first);
    Store(To + N - 8, last);
  }
}

// Zeroes a frame: the small ones with a few overlapping 8-byte stores,
// those of a function with several extended locals with four 16-byte ones.
ZF_ALWAYS void ZeroBytes(uint8_t* P, uint32_t N) {
  if (N >= 8 && N <= 32) {
    Store<uint64_t>(P, 0);
    Store<uint64_t>(P + N - 8, 0);
    if (N > 16) {
      Store<uint64_t>(P + 8, 0);
      Store<uint64_t>(P + N - 16, 0);
    }
  } else if (N > 32 && N <= 64) {
    static constexpr uint8_t kZero[16] = {};
    std::memcpy(P, kZero, 16);
    std::memcpy(P + 16, kZero, 16);
    std::memcpy(P + N - 32, kZero, 16);
    std::memcpy(P + N - 16, kZero, 16);
  } else if (N) {
    std::memset(P, 0, N);
  }
}

// The step count at which the loop next looks at the limit and the cancel
// request: the limit's next step or the next multiple of 1,024.
ZF_ALWAYS int64_t NextCheckAt(int64_t MaxSteps, int64_t Steps) {
  return std::min<int64_t>(MaxSteps == std::numeric_limits<int64_t>::max() ? MaxSteps : MaxSteps + 1,
                           (Steps | 1023) + 1);
}

// What a fused operand's place depends on in the run: the stack, the
// regions, BP and the current module.
template <class R>
struct TFusedView {
  const R* Regs;
  uint8_t* Stack;
  int64_t Slim;  // the end of the stack within a region
  int64_t Bp;
  uint32_t DataRegion, CodeRegion;
  const uint8_t* Code;
};

// Where the Len bytes of a place of kind K are (see FusedOperandAt).
template <class R>
ZF_ALWAYS uint8_t* FusedPlace(const TFusedView<R>& V, TFusedOperand::TKind K, int32_t Off, int64_t At, uint32_t Len,
                              bool Write, int64_t Floor, uint32_t& A) {
  switch (K) {
    case TFusedOperand::Frame:
    case TFusedOperand::Stack: {
      const int64_t o = (K == TFusedOperand::Frame ? V.Bp : At) + Off;
      if (o < Floor || o + Len > V.Slim) return nullptr;
      A = (kStackRegion << kRegionBits) | static_cast<uint32_t>(o);
      return V.Stack + o;
    }
    case TFusedOperand::Data: {
      const R& r = V.Regs[V.DataRegion];
      if (!r.Base || uint64_t{static_cast<uint32_t>(Off)} + Len > r.Size) return nullptr;
      A = (V.DataRegion << kRegionBits) | static_cast<uint32_t>(Off);
      return r.Base + Off;
    }
    case TFusedOperand::Code:
      // Translation checked that the bytes lie in the code.
      if (Write) return nullptr;
      A = (V.CodeRegion << kRegionBits) | static_cast<uint32_t>(Off);
      return const_cast<uint8_t*>(V.Code) + Off;
    default: return nullptr;
  }
}

// The Len bytes at address A, null where a plain instruction would fail
// or where they lie in the stack below Floor.
template <class R>
ZF_ALWAYS uint8_t* MemAbove(const R* Regs, uint32_t A, uint32_t Len, bool Write, int64_t Floor) {
  const uint32_t r = A >> kRegionBits;
  const R& reg = Regs[r];
  const uint32_t off = A & (kMaxRegionSize - 1);
  if (!reg.Base || uint64_t{off} + Len > reg.Size || (Write && !reg.Writable)) return nullptr;
  if (r == kStackRegion && off < Floor) return nullptr;
  return reg.Base + off;
}

// Where the Len bytes of a fused operand are, and the address its push
// pushes, SP standing at At when it runs; null when a plain instruction
// would fail there, or when the bytes lie in the stack below Floor (the
// SP the sequence started at), which the sequence's pushes write.
template <class R>
ZF_ALWAYS uint8_t* FusedOperandAt(const TFusedView<R>& V, const TFusedOperand& O, int64_t At, uint32_t Len, bool Write,
                                  int64_t Floor, uint32_t& A) {
  if (O.Kind != TFusedOperand::Var) return FusedPlace(V, O.Kind, O.Offset, At, Len, Write, Floor, A);
  uint32_t slotAddr;
  const uint8_t* slot = FusedPlace(V, O.Slot, O.Offset, At, 4, false, Floor, slotAddr);
  if (!slot) return nullptr;
  A = Load<uint32_t>(slot);
  return MemAbove(V.Regs, A, Len, Write, Floor);
}

// Of the translated steps (run_steps.cpp, run_loop_passes.cpp): a
// comparison of booleans, chars, extended or currency values (xsCmp).
inline bool CompareValues(uint8_t Op, const uint8_t* L, const uint8_t* R) {
  const uint8_t group = static_cast<uint8_t>((Op - opEqBol) / 6), rel = static_cast<uint8_t>((Op - opEqBol) % 6);
  if (group == 2) return ExtRelation(rel, L, R);
  if (group == 3) return Holds(rel, Cmp(Load<int64_t>(L), Load<int64_t>(R)));
  return Holds(rel, Cmp(*L, *R));
}

// L op R for the extended operation Op, in long double.
inline long double ExtValue(uint8_t Op, long double L, long double R) {
  return Op == opAddExt ? L + R : Op == opSubExt ? L - R : Op == opMulExt ? L * R : L / R;
}

// T op= L for an extended compound assignment; false where the plain
// instruction fails (a division by zero, a result out of range).
[[gnu::always_inline]] inline bool ExtCompound(uint8_t Op, uint8_t* T, const uint8_t* L) {
  return ExtOperation(static_cast<uint8_t>(opAddExt + (Op - opAddExtAssign)), T, L, T);
}

// A boolean, unary or string comparison step's operation (esLogic,
// esUnary, esStrCmp: ORBOL to ANDBOL, NOTBOL to NEGCUR, the string
// relations) from L (and R) to T, as the plain instruction makes it, bytes
// other than 0 and 1 included: OR and AND give 0 or 1, XOR and NOT flip
// bits. False where that fails (the most negative currency negated, a
// handle that names no live string), T then untouched.
ZF_ALWAYS bool LogicStep(uint8_t Op, const uint8_t* L, const uint8_t* R, uint8_t* T) {
  if (Op >= opEqBol + 30 && Op < opEqBol + 36) {
    const TStringPool& pool = TStringPool::Instance();
    const uint32_t l = Load<uint32_t>(L), r = Load<uint32_t>(R);
    const std::string *const a = pool.Find(l), *const b = pool.Find(r);
    if (!a || !b) return false;
    const int c = l == r ? 0 : CompareTexts(*a, *b);
    *T = Holds(static_cast<uint8_t>((Op - opEqBol) % 6), c < 0 ? -1 : c > 0) ? 1 : 0;
    return true;
  }
  switch (Op) {
    case opOrBol: *T = (*L || *R) ? 1 : 0; return true;
    case opXorBol: *T = static_cast<uint8_t>(*L ^ *R); return true;
    case opAndBol: *T = (*L && *R) ? 1 : 0; return true;
    case opNotBol: *T = static_cast<uint8_t>(*L ^ 1); return true;
    case opNotInt: Store(T, ~Load<uint32_t>(L)); return true;
    case opNegInt: Store(T, 0u - Load<uint32_t>(L)); return true;
    case opNegExt: StoreExtended(T, -LoadExtended(L)); return true;
    default: {
      const auto v = Load<int64_t>(L);
      if (v == INT64_MIN) return false;
      Store(T, -v);
      return true;
    }
  }
}

// An xsInt step's operation on X and Y (Y not 0 for DIV and MOD, so that
// it makes no call).
ZF_ALWAYS uint32_t OtherIntOp(uint8_t Op, uint32_t X, uint32_t Y) {
  switch (Op) {
    case opDivInt:
    case opModInt:
      return static_cast<uint32_t>(DivIntNonZero(static_cast<int32_t>(X), static_cast<int32_t>(Y), Op == opModInt));
    case opOrInt: return X | Y;
    case opXorInt: return X ^ Y;
    case opAndInt: return X & Y;
    case opShlInt: return X << (Y & 31);
    default: return X >> (Y & 31);
  }
}

// A FOR loop whose body is one fkExpr run that goes straight on into its
// ENDFOR (fhLoopExpr): the places of its head's limit and variable, and
// their addresses.
struct TExprLoop {
  const uint8_t* Limit;
  uint8_t* Var;
  uint32_t LimitAddr, VarAddr;
};

// Where the places of translated operands lie, by kind (TFusedOperand),
// as bytes and as VM addresses, and the run's regions, in which a run
// finds the places of its PUSHVARs.
struct TPlaceBases {
  uint8_t* Bytes[kPlaceKinds];
  uint32_t Addr[kPlaceKinds];
  const TZCPURunner::TRegion* Regs;
  // RunExprSteps's cases, which it gives when asked with no step.
  const void* const* Cases;
  // What RunExprSteps needs to go from one run into the next (Region
  // set): the SP the current run starts at, the stack block and its end,
  // and the steps left before the loop's next check (the loop's "left": a
  // jump that would bring it to 0 is left to the loop). Where it went on
  // elsewhere, S0 is the SP to go on with at Pos, into the sequence Next
  // (null: the one there, if any); Passed tells that it made an ENDFOR's
  // next pass, whose head took the FOR re-entry flag. HeldRefused is the
  // first step of the body that the held-value passes refused when they
  // were last asked to make it, for a reason other than the steps left
  // (RunHeldBody), and null where they did not: the other bodies' ways in
  // ask them still.
  bool Region, Passed;
  // The FOR re-entry flag as the loop entered the runs (a FOR head's first
  // entry is made by the runs only without it).
  bool Reentry;
  const TExprStep* HeldRefused;
  uint8_t* S0;
  uint8_t* Stack;
  uint8_t* StackEnd;
  int64_t Left;
  int64_t Pos;
  const TFusedOp* Next;
  // The current module's translation, and from a step's operand to its
  // bound entries there (TCodeTranslation::AtDelta, AddrDelta), which
  // BindRun sets before a run.
  const TCodeTranslation* Translation;
  uintptr_t AtDelta, AddrDelta;
  // The current module slot's view (TZCPURunner::TModSlot::View).
  uint64_t View;
  // For a native's call in region mode (TZCPURunner::CallNativeInRuns):
  // the runner, and 0 where the loop has no dwords staged (set by the
  // instructions that stage them, cleared by the plain native call; a
  // fused call that takes them leaves it set, and the runs' calls go
  // through the loop until the next plain one).
  TZCPURunner* Runner;
  int Staged;
  // The plan of the held-value passes this run last took (run_held_plans.inc).
  const void* HeldLast;
};

// Before the run F of the current module's translation: the groups of
// steps it may reach bound to the places of Bases, where they were bound
// to others (another frame, another slot's view). Within a view the
// runner's stack stays where it is, so that the frame's bytes settle its
// addresses too.
ZF_ALWAYS void BindRun(const TFusedOp& F, TPlaceBases& Bases) {
  const TCodeTranslation& t = *Bases.Translation;
  const auto bound = [&](uint32_t G) {
    const TBindKey& k = t.Keys[G];
    return k.View == Bases.View && k.Frame == Bases.Bytes[TFusedOperand::Frame];
  };
  // A run that reaches no other: its own group.
  if (F.Bind & kBindOne) {
    const uint32_t g = F.Bind & ~kBindOne;
    if (!bound(g)) [[unlikely]]
      BindGroup(t, g, Bases.Bytes, Bases.Addr, Bases.View);
    return;
  }
  // Its whole reach found bound to these bases before, and no group
  // bound since: each group still is.
  TReachKey& all = t.ReachKeys[F.Bind];
  if (all.Binds == t.Binds && all.View == Bases.View && all.Frame == Bases.Bytes[TFusedOperand::Frame]) return;
  const uint32_t* r = t.Reach.data() + F.Bind;
  for (uint32_t n = *r++; n > 0; --n, ++r)
    if (!bound(*r)) [[unlikely]]
      BindGroup(t, *r, Bases.Bytes, Bases.Addr, Bases.View);
  all.View = Bases.View, all.Frame = Bases.Bytes[TFusedOperand::Frame], all.Binds = t.Binds;
}

// The steps of an fkExpr run from e on (run_steps.cpp), s0 the SP it
// starts at. Without Bases.Region, null where the run's steps ran and its
// end is for the loop. With it, the run's end goes on into the runs, JUMPs
// and ENDFORs it leads to (LinkRuns), with their steps, whose checks the
// loop made as it entered (TFusedOp::Chains), as long as the steps stay
// clear of the loop's next check: &kWentOn where they went on to Pos,
// Bases.S0 the SP there. Else the step whose operation would fail or
// whose PUSHVAR's place the run could not take, or the control step whose
// IFTEST, LOOPTEST, JUMP or ENDFOR is for the loop to make: its plain
// instruction runs at At, SP Bases.S0 + Sp. The run's operands are those
// BindRun bound. A PUSHVAR sets its place's address in the bases and binds
// the place for the steps that take it; its place must lie in their
// regions, out of the stack below its run's start.
[[gnu::visibility("hidden")]] extern const TExprStep kWentOn;
[[gnu::visibility("hidden")]] const TExprStep* RunExprSteps(const TExprStep* e, uint8_t* s0, TPlaceBases& Bases);
// Writes the address slots below S0 that the record's steps From up to
// End write, in their order (run_steps.cpp): where a run stops before its
// end, the slots the steps that ran left out (see TExprStep::Record).
[[gnu::visibility("hidden"), gnu::cold]] void ReplaySlots(const TExprStep* From, const TExprStep* End, uint8_t* S0,
                                                          const uint32_t* abase);
// The passes of an fhLoopExpr loop (run_steps.cpp).
template <bool Up>
[[gnu::visibility("hidden"), gnu::aligned(64)]] const TExprStep* RunExprLoop(uint64_t Serial, const TExprStep* First,
                                                                             uint8_t* S0, uint8_t* const* pbase,
                                                                             const uint32_t* abase,
                                                                             const TExprLoop& Loop, int64_t Passes,
                                                                             int64_t& Ran);
// The passes of an fhLoopExpr loop whose run is extended arithmetic, with
// the values it reads again held in x87 registers (run_held_passes.cpp),
// the steps of its record from Record up to End, their plan kept by the
// translation's Serial (0: none kept): false where it leaves the loop to
// RunExprLoop; else as RunExprLoop, the step whose operation would fail in
// Failed (or null).
template <bool Up>
[[gnu::visibility("hidden")]] bool RunHeldPasses(uint64_t Serial, const TExprStep* Record, const TExprStep* End,
                                                 uint8_t* S0, uint8_t* const* pbase, const uint32_t* abase, const TExprLoop& Loop,
                                                 int64_t Passes, int64_t& Ran, const TExprStep*& Failed);
// The passes of a FOR body of runs joined by IFs and JUMPs whose values
// the x87 holds (fhHeldBody; run_held_passes.cpp), from its first
// step First, S0 the SP there: the step RunExprSteps goes on at in region
// mode, at Bases.S0 (First where they made none of it), or null with the
// step that would fail, run as its plain instruction, in Failed (SP
// Bases.S0 + its Sp). They count their steps off Bases.Left and set
// Bases.Passed where they made a pass. A LOOP body's passes begin at
// After instead where it is given: the step its head's LOOPTEST goes on at
// into the body, which the step runner made (S0 the SP there); After is
// then where they make none of it.
[[gnu::visibility("hidden")]] const TExprStep* RunHeldBody(const TExprStep* First, uint8_t* S0, TPlaceBases& Bases,
                                                           const TExprStep*& Failed,
                                                           const TExprStep* After = nullptr);
// The passes of an fhLoopIntAssign loop (run_steps.cpp).
[[gnu::visibility("hidden")]] int64_t RunLoopPasses(const TFusedOp& H, const TFusedOp& B, uint8_t* const* pbase,
                                                    const uint32_t* abase, uint8_t* Top, int64_t Passes);

}  // namespace vmrun

// The runner's members that inline into the loop and the rarer instructions.
inline int32_t TZCPURunner::Signed() { return UnZig(Index()); }

// The slot of a module reached from the current one: the slot remembers
// the last one it reached, so that a loop calling into a library does not
// search the slots on every call.
inline uint32_t TZCPURunner::UsedSlotOf(TZCPUModule* Module) {
  if (mods_[cur_].LastUsed == Module) return mods_[cur_].LastSlot;
  const uint32_t from = cur_;
  const uint32_t slot = SlotOf(Module);
  mods_[from].LastUsed = Module;
  mods_[from].LastSlot = slot;
  return slot;
}

inline void TZCPURunner::SwitchTo(uint32_t Slot) {
  cur_ = Slot;
  const TModSlot& slot = mods_[Slot];
  cs_ = slot.Code;
  csize_ = static_cast<uint32_t>(slot.CodeSize);
  dataRegion_ = slot.DataRegion;
}

inline uint8_t* TZCPURunner::Mem(uint32_t A, uint32_t Len, bool Write) {
  const uint32_t r = A >> kRegionBits;
  const uint32_t off = A & (kMaxRegionSize - 1);
  // Region 0 is nil, and an empty data area has no base: no access at all.
  const TRegion& reg = regs_[r];
  if (!reg.Base || uint64_t{off} + Len > reg.Size || (Write && !reg.Writable)) vmrun::FailAddr(A);
  return reg.Base + off;
}

inline uint32_t TZCPURunner::Get32(uint32_t A) { return vmrun::Load<uint32_t>(Mem(A, 4, false)); }
inline void TZCPURunner::Put32(uint32_t A, uint32_t V) { vmrun::Store(Mem(A, 4, true), V); }

inline uint8_t TZCPURunner::Byte() {
  if (pos_ < 0 || pos_ >= csize_) vmrun::Fail("Code position out of range");
  return cs_[pos_++];
}

inline uint32_t TZCPURunner::Index() {
  if (pos_ < 0 || pos_ >= csize_) vmrun::Fail("Code position out of range");
  uint32_t v;
  if (!vmrun::IndexAt(cs_, csize_, pos_, v)) vmrun::Fail("Code position out of range");
  return v;
}

inline int32_t TZCPURunner::UnZig(uint32_t Z) { return UnZigZag(Z); }

inline uint32_t TZCPURunner::MakeAddr(uint32_t Region, int64_t Offset) {
  if (Offset < 0 || Offset >= kMaxRegionSize) vmrun::FailAddr(static_cast<uint32_t>(Offset));
  return (Region << kRegionBits) | static_cast<uint32_t>(Offset);
}

inline uint32_t TZCPURunner::Address() {
  const uint8_t b = Byte();
  uint32_t v = b & 63;
  if (v == 63) v = Index();
  switch (b >> 6) {
    case 0: return MakeAddr(kStackRegion, bp_ + UnZig(v));
    case 1: return MakeAddr(kStackRegion, sp_ + UnZig(v));
    case 2: return MakeAddr(dataRegion_, v);
    default: {
      const uint32_t off = Index();
      TZCPUModule* m = mods_[cur_].Module->UsedModule(static_cast<int>(v));
      if (!m) throw EPrintwick(Format(Trans("Used module %d is not available"), {v}));
      return MakeAddr(mods_[SlotOf(m)].DataRegion, off);
    }
  }
}

inline void TZCPURunner::Reserve(int64_t N) {
  if (sp_ - N < 0) vmrun::Fail("Stack Overflow");
  sp_ -= N;
}

inline void TZCPURunner::Release(int64_t N) {
  if (sp_ + N > stackSize_) vmrun::Fail("Stack Underflow");
  sp_ += N;
}

inline void TZCPURunner::Push(uint32_t V) {
  Reserve(4);
  vmrun::Store(ss_ + sp_, V);
}

inline uint32_t TZCPURunner::Pop() {
  if (sp_ + 4 > stackSize_) vmrun::Fail("Stack Underflow");
  const uint32_t v = vmrun::Load<uint32_t>(ss_ + sp_);
  sp_ += 4;
  return v;
}

inline void TZCPURunner::Stage(uint32_t V) {
  if (staged_ >= kStageDwords) vmrun::Fail("Too many native arguments");
  stage_[staged_++] = V;
}

inline void TZCPURunner::Step() {
  if (++steps_ > maxSteps_) vmrun::Fail("Script stopped: step limit reached");
  if ((steps_ & 1023) == 0 && ScriptLimits().CancelRequest.load(std::memory_order_relaxed))
    ScriptInterrupt();
}

inline void TZCPURunner::Jump(int64_t Base, int32_t Delta) {
  Step();
  pos_ = Base + Delta;
}

}  // namespace zefa
