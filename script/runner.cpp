#include "script/runner.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/classes/currency_arith.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_arith.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"
#include "script/code_translation.h"
#include "script/cpu_module.h"
#include "script/module_io.h"
#include "script/natives.h"
#include "script/opcodes.h"
#include "script/script_cancel.h"
#include "script/vm_handles.h"

namespace zefa {

namespace {

[[noreturn]] void Fail(const char* Text) { throw EPrintwick(Trans(Text)); }
[[noreturn]] void FailAddr(uint32_t A) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", A);
  throw EPrintwick(Format(Trans("Invalid memory access (%s)"), {std::string(hex)}));
}

// A finite value less itself is zero; an infinity or a NaN gives a NaN.
// (The test needs no constant: an extended constant is a slow load.)
inline __attribute__((always_inline)) bool IsFiniteExt(long double V) { return V - V == 0; }

// L op R for opAddExt, opSubExt and opMulExt on the ten bytes, where
// integer arithmetic gives the x87's very result; false where long double
// must compute it (and tell an error).
inline __attribute__((always_inline)) bool ExtBytes(uint8_t Op, const uint8_t* L, const uint8_t* R,
                                                    extended_arith::TExtBits& V) {
  return Op == opMulExt ? extended_arith::Mul(L, R, V) : extended_arith::Add(L, R, Op == opSubExt, V);
}

long double CheckExt(long double V) {
  if (IsFiniteExt(V)) [[likely]]
    return V;
  if (std::isnan(V)) Fail("Invalid floating point operation");
  if (std::isinf(V)) Fail("Floating point overflow");
  return V;
}

int64_t RoundCur(long double V) {
  CheckExt(V);
  const long double r = std::nearbyint(V);
  if (r < -9223372036854775808.0L || r >= 9223372036854775808.0L) Fail("Floating point overflow");
  return static_cast<int64_t>(r);
}

long double DivExt(long double L, long double R) {
  if (R == 0) {
    if (L == 0 || std::isnan(L)) Fail("Invalid floating point operation");
    Fail("Floating point division by zero");
  }
  return CheckExt(L / R);
}

int64_t CurAdd(int64_t L, int64_t R, bool Sub) {
  int64_t r;
  if (Sub ? __builtin_sub_overflow(L, R, &r) : __builtin_add_overflow(L, R, &r)) Fail("Floating point overflow");
  return r;
}

// The products, quotients and stores the integer steps cannot be sure of
// go through long double, which defines them and tells every error.
[[gnu::noinline]] int64_t CurMulExt(int64_t L, int64_t R) {
  return RoundCur(static_cast<long double>(L) * static_cast<long double>(R) / 10000.0L);
}

[[gnu::noinline]] int64_t CurDivExt(int64_t L, int64_t R) {
  if (R == 0) Fail(L == 0 ? "Invalid floating point operation" : "Floating point division by zero");
  return RoundCur(static_cast<long double>(L) / static_cast<long double>(R) * 10000.0L);
}

inline int64_t CurMul(int64_t L, int64_t R) {
  int64_t v;
  return currency_arith::Mul(L, R, v) ? v : CurMulExt(L, R);
}

inline int64_t CurDiv(int64_t L, int64_t R) {
  int64_t v;
  return currency_arith::Div(L, R, v) ? v : CurDivExt(L, R);
}

// An extended value in its ten bytes times 10,000, rounded into a currency.
int64_t ExtToCur(const uint8_t* Bytes) {
  int64_t v;
  return currency_arith::FromExtended(Bytes, v) ? v : RoundCur(LoadExtended(Bytes) * 10000.0L);
}

int32_t DivInt(int32_t L, int32_t R, bool Mod) {
  if (R == 0) Fail("Division by zero");
  if (L == INT32_MIN && R == -1) return Mod ? 0 : INT32_MIN;  // wraps
  return Mod ? L % R : L / R;
}

float ToSingle(long double V) {
  CheckExt(V);
  if (std::fabs(V) > FLT_MAX) Fail("Floating point overflow");
  return static_cast<float>(V);
}

double ToDouble(long double V) {
  CheckExt(V);
  if (std::fabs(V) > DBL_MAX) Fail("Floating point overflow");
  return static_cast<double>(V);
}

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

std::string CharToUtf8(uint8_t C) {
  if (C < 0x80) return std::string(1, static_cast<char>(C));
  return {static_cast<char>(0xC0 | (C >> 6)), static_cast<char>(0x80 | (C & 0x3F))};
}

template <class T>
int Cmp(T L, T R) {
  return L < R ? -1 : (R < L ? 1 : 0);
}

bool Holds(uint8_t Rel, int C) {
  switch (Rel) {
    case relEQ: return C == 0;
    case relNE: return C != 0;
    case relLT: return C < 0;
    case relGT: return C > 0;
    case relLE: return C <= 0;
    default: return C >= 0;
  }
}

}  // namespace

TScriptLimits& ScriptLimits() {
  static TScriptLimits limits;
  return limits;
}

bool& ScriptFusing() {
  static bool fusing = true;
  return fusing;
}

std::vector<std::unique_ptr<TZCPURunner::TRunBlock>>& TZCPURunner::BlockPool() {
  static std::vector<std::unique_ptr<TRunBlock>> pool;
  return pool;
}

std::unique_ptr<TZCPURunner::TRunBlock> TZCPURunner::TakeBlock() {
  auto& pool = BlockPool();
  if (pool.empty()) return std::make_unique<TRunBlock>();
  std::unique_ptr<TRunBlock> b = std::move(pool.back());
  pool.pop_back();
  return b;
}

// A reused stack block is not cleared: ENTER zeroes what it reserves, as
// the stack of a fresh run would need anyway.
TZCPURunner::TZCPURunner(TZCPUModule* Module)
    : module_(Module),
      pool_(&TStringPool::Instance()),
      block_(TakeBlock()),
      regs_(block_->Regions.data()),
      nregs_(block_->RegionCount),
      mods_(block_->Mods),
      stack_(block_->Stack),
      forMarks_(block_->ForMarks) {
  stackSize_ = Module->StackSize;
  if (stack_.size() < std::max<uint32_t>(stackSize_, 16)) stack_.resize(std::max<uint32_t>(stackSize_, 16));
  for (uint32_t i = 0; i < nregs_; ++i) regs_[i] = TRegion{nullptr, 0, false};
  nregs_ = 0;
  mods_.clear();
  forMarks_.clear();
  regs_[nregs_++] = TRegion{nullptr, 0, false};
  ss_ = stack_.data();
  regs_[nregs_++] = TRegion{ss_, stackSize_, true};
}

TZCPURunner::~TZCPURunner() {
  for (const TModSlot& m : mods_)
    if (m.Translation) ReleaseTranslation(m.Translation);
  mods_.clear();
  auto& pool = BlockPool();
  // Nested runs each hold a block; a few are kept for the next runs.
  if (pool.size() < 8) pool.push_back(std::move(block_));
}

inline int32_t TZCPURunner::Signed() { return UnZig(Index()); }

uint32_t TZCPURunner::SlotOf(TZCPUModule* Module) {
  for (uint32_t i = 0; i < mods_.size(); ++i)
    if (mods_[i].Module == Module) return i;
  if (nregs_ + 2 > 256) Fail("Too many modules in one script run");
  std::vector<uint8_t>& data = Module->DataArea();
  const uint32_t code = nregs_;
  regs_[nregs_++] = TRegion{Module->Code.data(), static_cast<uint32_t>(Module->Code.size()), false};
  regs_[nregs_++] = TRegion{data.data(), static_cast<uint32_t>(data.size()), true};
  const TCodeTranslation* translation = ScriptFusing() ? Module->Translation().get() : nullptr;
  if (translation) ++translation->Users;
  const uint32_t* fusedAt = translation && !translation->At.empty() ? translation->At.data() : nullptr;
  const TRegion& dataReg = regs_[code + 1];
  mods_.push_back({Module, code, code + 1, translation, regs_[code].Base, regs_[code].Size, dataReg.Base,
                   dataReg.Base ? dataReg.Size : 0, fusedAt, fusedAt ? translation->Ops.data() : nullptr,
                   nullptr, 0});
  return static_cast<uint32_t>(mods_.size() - 1);
}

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
  if (!reg.Base || uint64_t{off} + Len > reg.Size || (Write && !reg.Writable)) FailAddr(A);
  return reg.Base + off;
}

inline uint32_t TZCPURunner::Get32(uint32_t A) { return Load<uint32_t>(Mem(A, 4, false)); }
inline void TZCPURunner::Put32(uint32_t A, uint32_t V) { Store(Mem(A, 4, true), V); }

long double TZCPURunner::GetExt(uint32_t A) { return LoadExtended(Mem(A, kExtendedSize, false)); }

void TZCPURunner::PutExt(uint32_t A, long double V) { StoreExtended(Mem(A, kExtendedSize, true), V); }

void TZCPURunner::BadPtr(uint32_t A) { FailAddr(A); }
uint32_t TZCPURunner::Rd32(uint32_t A) { return Get32(A); }
void TZCPURunner::Wr32(uint32_t A, uint32_t V) { Put32(A, V); }
long double TZCPURunner::RdExt(uint32_t A) { return GetExt(A); }
void TZCPURunner::WrExt(uint32_t A, long double V) { PutExt(A, V); }

inline uint8_t TZCPURunner::Byte() {
  if (pos_ < 0 || pos_ >= csize_) Fail("Code position out of range");
  return cs_[pos_++];
}

namespace {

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
// an address) and an extended value inline, both loads before the stores
// so that overlapping places copy as memmove copies them.
ZF_ALWAYS void CopyBytes(uint8_t* To, const uint8_t* From, uint32_t N) {
  if (N == 4) {
    Store(To, Load<uint32_t>(From));
  } else if (N == kExtendedSize) {
    const uint64_t lo = Load<uint64_t>(From);
    const uint16_t hi = Load<uint16_t>(From + 8);
    Store(To, lo);
    Store(To + 8, hi);
  } else {
    std::memmove(To, From, N);
  }
}

// Zeroes a frame: the small ones with a few overlapping 8-byte stores.
ZF_ALWAYS void ZeroBytes(uint8_t* P, uint32_t N) {
  if (N >= 8 && N <= 32) {
    Store<uint64_t>(P, 0);
    Store<uint64_t>(P + N - 8, 0);
    if (N > 16) {
      Store<uint64_t>(P + 8, 0);
      Store<uint64_t>(P + N - 16, 0);
    }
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

// A step reached its check: the limit fails, a cancel request interrupts,
// else the next check.
[[gnu::noinline]] int64_t StepCheck(int64_t Steps, int64_t MaxSteps, const TScriptLimits& Limits) {
  if (Steps > MaxSteps) Fail("Script stopped: step limit reached");
  if ((Steps & 1023) == 0 && Limits.CancelRequest.load(std::memory_order_relaxed)) ScriptInterrupt();
  return NextCheckAt(MaxSteps, Steps);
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

// An xsInt step's operation on X and Y (Y not 0 for DIV and MOD).
ZF_ALWAYS uint32_t OtherIntOp(uint8_t Op, uint32_t X, uint32_t Y) {
  switch (Op) {
    case opDivInt:
    case opModInt:
      return static_cast<uint32_t>(DivInt(static_cast<int32_t>(X), static_cast<int32_t>(Y), Op == opModInt));
    case opOrInt: return X | Y;
    case opXorInt: return X ^ Y;
    case opAndInt: return X & Y;
    case opShlInt: return X << (Y & 31);
    default: return X >> (Y & 31);
  }
}

// The steps of an fkExpr run (see L_FusedExpr in Run), on the places of
// the kinds' bases: null when all ran, else the step whose operation would
// fail, which then runs as its plain instruction. Out of the loop, so that
// its cases leave the loop's registers alone.
[[gnu::noinline]] const TExprStep* RunExprSteps(const TExprStep* e, uint8_t* s0, uint8_t* const* pbase,
                                                const uint32_t* abase) {
#define STEP_AT(O) (pbase[(O).Kind] + (O).Offset)
#define STEP_ADDR(O) (abase[(O).Kind] + static_cast<uint32_t>((O).Offset))
  // Each step goes straight on into the next one's case.
  static const void* const kSteps[xsCount] = {
      &&X_Push,   &&X_AddInt, &&X_SubInt, &&X_MulInt,    &&X_Int,     &&X_AddExt,  &&X_SubExt,
      &&X_MulExt, &&X_DivExt, &&X_IntToExt, &&X_Assign4, &&X_Assign10, &&X_Assign, &&X_End,
      &&X_Push2,  &&X_Push3};
  static_assert(xsPush == 0 && xsInt == 4 && xsDivExt == 8 && xsAssign4 == 10 && xsEnd == 13 && xsPush3 == 15 &&
                xsCount == 16);
#define ZF_STEP()           \
  do {                      \
    ++e;                    \
    goto* kSteps[e->Run];   \
  } while (0)
  goto* kSteps[e->Run];
X_Push:
  Store(s0 + e->Sp - 4, STEP_ADDR(e->T));
  ZF_STEP();
X_Push3:
  Store(s0 + e->Sp - 4, STEP_ADDR(e->T));
  ++e;
X_Push2:
  Store(s0 + e->Sp - 4, STEP_ADDR(e->T));
  Store(s0 + e[1].Sp - 4, STEP_ADDR(e[1].T));
  ++e;
  ZF_STEP();
#define ZF_EXPR_INT(Label, Expr)                                                \
  Label : {                                                                     \
    const uint32_t x = Load<uint32_t>(STEP_AT(e->L)), y = Load<uint32_t>(STEP_AT(e->R)); \
    Store(s0 + e->Sp + 4, STEP_ADDR(e->T));                                       \
    Store(STEP_AT(e->T), static_cast<uint32_t>(Expr));                            \
    ZF_STEP();                                                                  \
  }
  ZF_EXPR_INT(X_AddInt, x + y)
  ZF_EXPR_INT(X_SubInt, x - y)
  ZF_EXPR_INT(X_MulInt, x * y)
#undef ZF_EXPR_INT
X_Int: {
  const uint32_t x = Load<uint32_t>(STEP_AT(e->L)), y = Load<uint32_t>(STEP_AT(e->R));
  if (y == 0 && (e->Op == opDivInt || e->Op == opModInt)) return e;
  Store(s0 + e->Sp + 4, STEP_ADDR(e->T));
  Store(STEP_AT(e->T), OtherIntOp(e->Op, x, y));
  ZF_STEP();
}
  // The sum, difference or product on the ten bytes where it can be.
#define ZF_EXPR_EXT(Label, Bytes, Expr)                                                 \
  Label : {                                                                             \
    extended_arith::TExtBits b;                                                         \
    if (Bytes) [[likely]] {                                                             \
      Store(s0 + e->Sp + 4, STEP_ADDR(e->T));                                           \
      b.Store(STEP_AT(e->T));                                                           \
      ZF_STEP();                                                                        \
    }                                                                                   \
    const long double x = LoadExtended(STEP_AT(e->L)), y = LoadExtended(STEP_AT(e->R)); \
    if (e->Run == xsDivExt && y == 0) return e;                                         \
    const long double v = (Expr);                                                       \
    if (!IsFiniteExt(v)) return e;                                                      \
    Store(s0 + e->Sp + 4, STEP_ADDR(e->T));                                             \
    StoreExtended(STEP_AT(e->T), v);                                                    \
    ZF_STEP();                                                                          \
  }
  ZF_EXPR_EXT(X_AddExt, extended_arith::Add(STEP_AT(e->L), STEP_AT(e->R), false, b), x + y)
  ZF_EXPR_EXT(X_SubExt, extended_arith::Add(STEP_AT(e->L), STEP_AT(e->R), true, b), x - y)
  ZF_EXPR_EXT(X_MulExt, extended_arith::Mul(STEP_AT(e->L), STEP_AT(e->R), b), x * y)
  ZF_EXPR_EXT(X_DivExt, false, x / y)
#undef ZF_EXPR_EXT
X_IntToExt:
  Store(s0 + e->Sp, STEP_ADDR(e->T));
  extended_arith::FromInt(static_cast<int32_t>(Load<uint32_t>(STEP_AT(e->L)))).Store(STEP_AT(e->T));
  ZF_STEP();
  // Both loads come before the stores: right for overlapping places too.
X_Assign4:
  Store(STEP_AT(e->T), Load<uint32_t>(STEP_AT(e->L)));
  ZF_STEP();
X_Assign10: {
  const uint8_t* const from = STEP_AT(e->L);
  const uint64_t lo = Load<uint64_t>(from);
  const uint16_t hi = Load<uint16_t>(from + 8);
  uint8_t* const to = STEP_AT(e->T);
  Store(to, lo);
  Store(to + 8, hi);
  ZF_STEP();
}
X_Assign:
  std::memmove(STEP_AT(e->T), STEP_AT(e->L), e->Size);
  ZF_STEP();
#undef ZF_STEP
X_End:
  return nullptr;
#undef STEP_AT
#undef STEP_ADDR
}

// A FOR loop whose body is one fkExpr run that goes straight on into its
// ENDFOR (fhLoopExpr): the places of its head's limit and variable, and
// their addresses.
struct TExprLoop {
  const uint8_t* Limit;
  uint8_t* Var;
  uint32_t LimitAddr, VarAddr;
};

// The stack slots below S0 (SP) that the head's re-entry and then the
// steps from First up to End write, in their order: the head's two
// addresses, the pushes, and the addresses of the operations' results.
void WriteExprSlots(const TExprLoop& L, const TExprStep* First, const TExprStep* End, uint8_t* S0,
                    const uint32_t* abase) {
  Store(S0 - 4, L.LimitAddr);
  Store(S0 - 8, L.VarAddr);
  for (const TExprStep* e = First; e != End; ++e) {
    const uint32_t a = abase[e->T.Kind] + static_cast<uint32_t>(e->T.Offset);
    switch (e->Kind) {
      case esPush: Store(S0 + e->Sp - 4, a); break;
      case esInt:
      case esExt: Store(S0 + e->Sp + 4, a); break;
      case esIntToExt: Store(S0 + e->Sp, a); break;
      default: break;
    }
  }
}

// A step of an fkExpr run as RunExprLoop runs it: its places found, its
// pushes left out.
struct TValueStep {
  const void* Run;  // its case in RunExprLoop
  uint8_t Op;
  uint32_t Size;
  const uint8_t* L;
  const uint8_t* R;
  uint8_t* T;
  const TExprStep* Step;
};

// The passes of a FOR loop whose body is one fkExpr run (fhLoopExpr), at
// most Passes of them, on the places of the kinds' bases, S0 the stack at
// SP. A pass makes the loads and stores of the head's re-entry and the
// steps' operations on their places, in their order; the stack slots below
// SP, which no place of the loop can reach (see ZF_STATIC_OK), are written
// once, as the plain run leaves them where the passes end. Ran is set to
// the steps taken: 2 a pass begun (the ENDFOR's and the head's), plus 3
// for the pass that found the loop done. Returns null, or the step whose
// operation would fail, which then runs as its plain instruction.
template <bool Up>
[[gnu::noinline]] const TExprStep* RunExprLoop(const TExprStep* First, uint8_t* S0, uint8_t* const* pbase,
                                               const uint32_t* abase, const TExprLoop& Loop, int64_t Passes,
                                               int64_t& Ran) {
  // (The pushes are left out.)
  static const void* const kSteps[xsCount] = {
      &&V_End,    &&V_AddInt, &&V_SubInt, &&V_MulInt,    &&V_Int,     &&V_AddExt,  &&V_SubExt,
      &&V_MulExt, &&V_DivExt, &&V_IntToExt, &&V_Assign4, &&V_Assign10, &&V_Assign, &&V_End,
      &&V_End,    &&V_End};
  TValueStep steps[kMaxLoopExprSteps + 1];
  const TExprStep* end = First;
  int n = 0;
  for (; end->Run != xsEnd; ++end) {
    if (end->Kind == esPush) continue;
    if (n == kMaxLoopExprSteps) {
      Ran = 0;
      return nullptr;
    }
    const TExprStep& e = *end;
    steps[n++] = TValueStep{kSteps[e.Run], e.Op, e.Size, pbase[e.L.Kind] + e.L.Offset, pbase[e.R.Kind] + e.R.Offset,
                            pbase[e.T.Kind] + e.T.Offset, &e};
  }
  steps[n] = TValueStep{&&V_End, 0, 0, nullptr, nullptr, nullptr, end};
  const TValueStep* v;
  // The passes left to begin.
  int64_t left = Passes;
  uint8_t* const var = Loop.Var;
  const uint8_t* const limitAt = Loop.Limit;
  // An operation that would fail: the slots as the plain run leaves them there.
#define ZF_FAIL()                                          \
  do {                                                     \
    WriteExprSlots(Loop, First, v->Step, S0, abase);       \
    Ran = 2 * (Passes - left);                             \
    return v->Step;                                        \
  } while (0)
#define ZF_NEXT_STEP() \
  do {                 \
    ++v;               \
    goto* v->Run;      \
  } while (0)
V_End: {
  if (left == 0) {
    WriteExprSlots(Loop, First, end, S0, abase);
    Ran = 2 * Passes;
    return nullptr;
  }
  const auto limit = static_cast<int32_t>(Load<uint32_t>(limitAt));
  const auto cur = static_cast<int32_t>(Load<uint32_t>(var));
  if (Up ? cur >= limit : cur <= limit) {
    if (left != Passes) WriteExprSlots(Loop, First, end, S0, abase);
    Store(S0 - 4, Loop.LimitAddr);
    Store(S0 - 8, Loop.VarAddr);
    Ran = 2 * (Passes - left) + 3;
    return nullptr;
  }
  --left;
  Store(var, static_cast<uint32_t>(Up ? cur + 1 : cur - 1));
  v = steps;
  goto* v->Run;
}
#define ZF_VALUE_INT(Label, Expr)                                         \
  Label : {                                                               \
    const uint32_t x = Load<uint32_t>(v->L), y = Load<uint32_t>(v->R);    \
    Store(v->T, static_cast<uint32_t>(Expr));                             \
    ZF_NEXT_STEP();                                                       \
  }
  ZF_VALUE_INT(V_AddInt, x + y)
  ZF_VALUE_INT(V_SubInt, x - y)
  ZF_VALUE_INT(V_MulInt, x * y)
#undef ZF_VALUE_INT
V_Int: {
  const uint32_t x = Load<uint32_t>(v->L), y = Load<uint32_t>(v->R);
  if (y == 0 && (v->Op == opDivInt || v->Op == opModInt)) ZF_FAIL();
  Store(v->T, OtherIntOp(v->Op, x, y));
  ZF_NEXT_STEP();
}
#define ZF_VALUE_EXT(Label, Bytes, Expr)                                  \
  Label : {                                                               \
    extended_arith::TExtBits b;                                           \
    if (Bytes) [[likely]] {                                               \
      b.Store(v->T);                                                      \
      ZF_NEXT_STEP();                                                     \
    }                                                                     \
    const long double x = LoadExtended(v->L), y = LoadExtended(v->R);     \
    if (v->Step->Run == xsDivExt && y == 0) ZF_FAIL();                    \
    const long double r = (Expr);                                         \
    if (!IsFiniteExt(r)) ZF_FAIL();                                       \
    StoreExtended(v->T, r);                                               \
    ZF_NEXT_STEP();                                                       \
  }
  ZF_VALUE_EXT(V_AddExt, extended_arith::Add(v->L, v->R, false, b), x + y)
  ZF_VALUE_EXT(V_SubExt, extended_arith::Add(v->L, v->R, true, b), x - y)
  ZF_VALUE_EXT(V_MulExt, extended_arith::Mul(v->L, v->R, b), x * y)
  ZF_VALUE_EXT(V_DivExt, false, x / y)
#undef ZF_VALUE_EXT
V_IntToExt:
  extended_arith::FromInt(static_cast<int32_t>(Load<uint32_t>(v->L))).Store(v->T);
  ZF_NEXT_STEP();
  // Both loads come before the stores: right for overlapping places too.
V_Assign4:
  Store(v->T, Load<uint32_t>(v->L));
  ZF_NEXT_STEP();
V_Assign10: {
  const uint64_t lo = Load<uint64_t>(v->L);
  const uint16_t hi = Load<uint16_t>(v->L + 8);
  Store(v->T, lo);
  Store(v->T + 8, hi);
  ZF_NEXT_STEP();
}
V_Assign:
  std::memmove(v->T, v->L, v->Size);
  ZF_NEXT_STEP();
#undef ZF_NEXT_STEP
#undef ZF_FAIL
}

// The passes of a FOR loop whose body is one static sum or difference with
// its assignment (fhLoopIntAssign), at most Passes of them, each with the
// loads and stores of the head's re-entry and the body in their order: the
// passes that ran whole, times 2, plus 1 when the next one found the loop
// done.
template <bool Up, bool Sub>
int64_t LoopPasses(uint8_t* pV, const uint8_t* pLimit, const uint8_t* pL, const uint8_t* pR, uint8_t* pT,
                   uint8_t* pD, int64_t Passes) {
  for (int64_t k = 0; k < Passes; ++k) {
    const auto limit = static_cast<int32_t>(Load<uint32_t>(pLimit));
    const auto cur = static_cast<int32_t>(Load<uint32_t>(pV));
    if (Up ? cur >= limit : cur <= limit) return 2 * k + 1;
    Store(pV, static_cast<uint32_t>(Up ? cur + 1 : cur - 1));
    const uint32_t x = Load<uint32_t>(pL), y = Load<uint32_t>(pR);
    Store(pT, Sub ? x - y : x + y);
    Store(pD, Load<uint32_t>(pT));
  }
  return 2 * Passes;
}

// Runs them on the places of the kinds' bases, and writes the address
// slots below Top (the stack at SP), which no place of the passes can
// reach, once: as the last pass leaves them. Returns the steps taken (2 a
// pass, the one that found the loop done included), plus 1 when the loop
// is done. Out of the loop, so that it leaves the loop's registers alone.
[[gnu::noinline]] int64_t RunLoopPasses(const TFusedOp& H, const TFusedOp& B, uint8_t* const* pbase,
                                        const uint32_t* abase, uint8_t* Top, int64_t Passes) {
#define PLACE(O) (pbase[(O).Kind] + (O).Offset)
#define ADDR(O) (abase[(O).Kind] + static_cast<uint32_t>((O).Offset))
  uint8_t* const pV = PLACE(H.R);
  const uint8_t* const pLimit = PLACE(H.L);
  const uint8_t* const pL = PLACE(B.L);
  const uint8_t* const pR = PLACE(B.R);
  uint8_t* const pT = PLACE(B.T);
  uint8_t* const pD = PLACE(B.D);
  const bool sub = B.Op == opSubInt;
  int64_t ran;
  if (H.Op == opBeginForTo)
    ran = sub ? LoopPasses<true, true>(pV, pLimit, pL, pR, pT, pD, Passes)
              : LoopPasses<true, false>(pV, pLimit, pL, pR, pT, pD, Passes);
  else
    ran = sub ? LoopPasses<false, true>(pV, pLimit, pL, pR, pT, pD, Passes)
              : LoopPasses<false, false>(pV, pLimit, pL, pR, pT, pD, Passes);
  if (ran >= 2) {
    Store(Top - 12, ADDR(B.R));
    Store(Top - 4, ADDR(B.D));
    Store(Top - 8, ADDR(B.T));
  }
  if (!(ran & 1)) return ran;
  Store(Top - 4, ADDR(H.L));
  Store(Top - 8, ADDR(H.R));
  return ran + 2;
#undef PLACE
#undef ADDR
}

}  // namespace

inline uint32_t TZCPURunner::Index() {
  if (pos_ < 0 || pos_ >= csize_) Fail("Code position out of range");
  uint32_t v;
  if (!IndexAt(cs_, csize_, pos_, v)) Fail("Code position out of range");
  return v;
}

inline int32_t TZCPURunner::UnZig(uint32_t Z) { return UnZigZag(Z); }

inline uint32_t TZCPURunner::MakeAddr(uint32_t Region, int64_t Offset) {
  if (Offset < 0 || Offset >= kMaxRegionSize) FailAddr(static_cast<uint32_t>(Offset));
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
  if (sp_ - N < 0) Fail("Stack Overflow");
  sp_ -= N;
}

inline void TZCPURunner::Release(int64_t N) {
  if (sp_ + N > stackSize_) Fail("Stack Underflow");
  sp_ += N;
}

inline void TZCPURunner::Push(uint32_t V) {
  Reserve(4);
  Store(ss_ + sp_, V);
}

inline uint32_t TZCPURunner::Pop() {
  if (sp_ + 4 > stackSize_) Fail("Stack Underflow");
  const uint32_t v = Load<uint32_t>(ss_ + sp_);
  sp_ += 4;
  return v;
}

inline void TZCPURunner::Stage(uint32_t V) {
  if (staged_ >= kStageDwords) Fail("Too many native arguments");
  stage_[staged_++] = V;
}

inline void TZCPURunner::Step() {
  if (++steps_ > maxSteps_) Fail("Script stopped: step limit reached");
  if ((steps_ & 1023) == 0 && ScriptLimits().CancelRequest.load(std::memory_order_relaxed))
    ScriptInterrupt();
}

inline void TZCPURunner::Jump(int64_t Base, int32_t Delta) {
  Step();
  pos_ = Base + Delta;
}

uint32_t TZCPURunner::UsedData(uint32_t Index, uint32_t Offset) {
  TZCPUModule* m = mods_[cur_].Module->UsedModule(static_cast<int>(Index));
  if (!m) throw EPrintwick(Format(Trans("Used module %d is not available"), {Index}));
  return MakeAddr(mods_[SlotOf(m)].DataRegion, Offset);
}

void TZCPURunner::NativeMissing(int64_t SlotPos) {
  std::string name = mods_[cur_].Module->ExternalAt(static_cast<int32_t>(SlotPos));
  throw EPrintwick(Format(Trans("Native function %s is not available"), {name.empty() ? std::string("?") : name}));
}

// The registers of the run (code position, stack and frame pointers, the
// steps taken, the FOR re-entry flag) live in locals here and reach the
// members only around what can see them: the rarer instructions in Execute,
// native calls and the end of the run; the staged argument count goes to
// the native call itself. An
// error needs no write-back: nothing reads a runner's registers after it
// threw. Every instruction has its own handler and its own jump to the next
// one, so that each jump is predicted from where it stands.
void TZCPURunner::Run() {
  cmpFlag_ = 0;
  TScriptLimits& limits = ScriptLimits();
  const int64_t max = limits.MaxSteps;
  maxSteps_ = max > 0 ? max : std::numeric_limits<int64_t>::max();
  steps_ = 0;
  SwitchTo(SlotOf(module_));
  pos_ = module_->StartPos;
  sp_ = bp_ = stackSize_;
  staged_ = 0;
  reentry_ = false;
  stop_ = false;

  const TRegion* const regs = regs_;
  uint8_t* const ss = ss_;
  const int64_t ssize = stackSize_;
  const uint8_t* cs;
  const int64_t maxSteps = maxSteps_;
  int64_t csize, pos, sp, bp;
  // The step count at which step() next looks at the limit and the cancel
  // request (NextCheckAt), and the steps left until then: the steps taken
  // are check - left.
  int64_t check, left;
  uint32_t dreg;
  bool reentry;
  int staged = 0;
  uint8_t op = 0;
  // The current module's fused sequences by code position (null when it
  // has none), the one being run, and the module's code region.
  const uint32_t* fz = nullptr;
  const TFusedOp* fops = nullptr;
  const TFusedOp* fop = nullptr;
  uint32_t creg = 0;
  // Where the places of a static fused sequence are, by operand kind
  // (frame, -, data, code), as bytes and as VM addresses; and the size of
  // the current module's data area (0 when it has none).
  uint8_t* pbase[4];
  uint32_t abase[4];
  int64_t dsize = 0;
  // The FOR re-entry flag across calls: ENTERs less RETURNs so far (it
  // may go below 0, where RETURNs outnumber ENTERs: only the difference
  // between an ENTER and its RETURN counts), and the deepest of the
  // forMarks_, kNoMark for none. An ENTER that meets a set flag marks its
  // depth; the RETURN back to that depth sets the flag again. So a call
  // made outside a FOR head's limit touches no memory for it.
  constexpr int64_t kNoMark = std::numeric_limits<int64_t>::min();
  int64_t depth = 0, markTop = kNoMark;
  // A RETURN's byte count.
  uint32_t retN = 0;

#define ZF_SAVE() (pos_ = pos, sp_ = sp, bp_ = bp, steps_ = check - left, reentry_ = reentry)
#define ZF_MODULE()                                                                                  \
  do {                                                                                               \
    const TModSlot& slot_ = mods_[cur_];                                                             \
    cs = slot_.Code;                                                                                 \
    csize = slot_.CodeSize;                                                                          \
    dreg = slot_.DataRegion;                                                                         \
    creg = slot_.CodeRegion;                                                                         \
    fz = slot_.FusedAt;                                                                              \
    fops = slot_.FusedOps;                                                                           \
    dsize = slot_.DataSize;                                                                          \
    pbase[TFusedOperand::Data] = slot_.Data;                                                         \
    abase[TFusedOperand::Data] = dreg << kRegionBits;                                                \
    pbase[TFusedOperand::Code] = const_cast<uint8_t*>(cs);                                           \
    abase[TFusedOperand::Code] = creg << kRegionBits;                                                \
  } while (0)
  // After BP changed.
#define ZF_FRAME()                                                                        \
  (pbase[TFusedOperand::Frame] = ss + bp,                                                  \
   abase[TFusedOperand::Frame] = (kStackRegion << kRegionBits) + static_cast<uint32_t>(bp))
#define ZF_LOAD()                                                                  \
  do {                                                                             \
    ZF_MODULE();                                                                   \
    pos = pos_, sp = sp_, bp = bp_, reentry = reentry_;                            \
    ZF_FRAME();                                                                    \
    check = NextCheckAt(maxSteps, steps_), left = check - steps_;                  \
  } while (0)
  ZF_LOAD();

  // The loop's helpers are macros over functions that take the registers
  // as values or as references that inlining removes: a lambda capturing
  // them by reference would keep them in memory for the whole loop.
#define inCode(At) InCode(At, csize)
#define byte() CodeByte(cs, csize, pos)
#define index() CodeIndex(cs, csize, pos)
#define mem(A, Len, Write) RegionMem(regs, A, Len, Write)
#define get32(A) Load<uint32_t>(mem(A, 4, false))
#define put32(A, V) Store<uint32_t>(mem(A, 4, true), static_cast<uint32_t>(V))
#define address()                                                          \
  ({                                                                       \
    const uint8_t b_ = byte();                                             \
    uint32_t v_ = b_ & 63;                                                 \
    if (v_ == 63) v_ = index();                                            \
    uint32_t a_;                                                           \
    switch (b_ >> 6) {                                                     \
      case 0: a_ = MakeAddr(kStackRegion, bp + UnZig(v_)); break;          \
      case 1: a_ = MakeAddr(kStackRegion, sp + UnZig(v_)); break;          \
      case 2: a_ = MakeAddr(dreg, v_); break;                              \
      default: {                                                           \
        const uint32_t off_ = index();                                     \
        a_ = UsedData(v_, off_);                                           \
      }                                                                    \
    }                                                                      \
    a_;                                                                    \
  })
#define push(V) StackPush(ss, sp, V)
#define pop() StackPop(ss, ssize, sp)
#define step()                                                    \
  do {                                                            \
    if (--left <= 0) [[unlikely]] {                               \
      const int64_t s_ = check - left;                            \
      check = StepCheck(s_, maxSteps, limits);                    \
      left = check - s_;                                          \
    }                                                             \
  } while (0)
#define enterFor()                                                \
  do {                                                            \
    if (reentry) [[unlikely]] {                                   \
      forMarks_.push_back(depth);                                 \
      markTop = depth;                                            \
      reentry = false;                                            \
    }                                                             \
    ++depth;                                                      \
  } while (0)
#define returnFor()                                               \
  do {                                                            \
    reentry = --depth == markTop;                                 \
    if (reentry) [[unlikely]] {                                   \
      forMarks_.pop_back();                                       \
      markTop = forMarks_.empty() ? kNoMark : forMarks_.back();   \
    }                                                             \
  } while (0)
#define stage(V)                                                  \
  do {                                                            \
    if (staged >= kStageDwords) Fail("Too many native arguments"); \
    stage_[staged++] = (V);                                       \
  } while (0)

  static_assert(opPushAddr == 1 && opPushVar == 3 && opPushConst == 5 && opPop == 9 && opEnter == 10);
  static_assert(opLoadVar == 17 && opLoadData == 18 && opReturn == 19 && opReturnRes == 20 && opCall == 21);
  static_assert(opCallExternalFunc == 22 && opCallExternalProc == 23 && opJump == 31 && opEqBol + 6 == 39);
  static_assert(opLongCall == 24 && opLongJump == 32 && opCopyParamData == 11 && opFreeStr == 15);
  static_assert(opAddInt == 72 && opOrInt == 77 && opShrInt == 81 && opAssign == 119 && opRightAssign == 121);
  static_assert(opBeginForTo == 136 && opEndFor == 138 && opIfTest == 140 && opNop == 141 && opTerminate == 142);
  static const void* const kHandlers[256] = {
      &&L_Other, &&L_PushAddr, &&L_Other, &&L_PushVar, &&L_Other, &&L_PushConst, &&L_Other, &&L_Other,
      &&L_Other, &&L_Pop, &&L_Enter, &&L_CopyParamData, &&L_Other, &&L_Other, &&L_Other, &&L_FreeStr,
      &&L_Other, &&L_LoadVar, &&L_LoadData, &&L_Return, &&L_ReturnRes, &&L_Call, &&L_CallFunc, &&L_CallProc,
      &&L_LongCall, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Jump,
      &&L_LongCall, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_EqInt,
      &&L_NeInt, &&L_LtInt, &&L_GtInt, &&L_LeInt, &&L_GeInt, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_AddInt, &&L_SubInt, &&L_MulInt, &&L_Other, &&L_Other, &&L_OrInt, &&L_XorInt, &&L_AndInt,
      &&L_ShlInt, &&L_ShrInt, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Assign,
      &&L_LeftAssign, &&L_RightAssign, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_ForTo, &&L_ForDownTo, &&L_EndFor, &&L_Other, &&L_IfTest, &&L_Nop, &&L_Terminate, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
  };

  static const void* const kFused[fhCount] = {
      &&L_FusedMove,    &&L_FusedIntBinary,   &&L_FusedExtBinary,   &&L_FusedIntTest, &&L_FusedExtTest,
      &&L_FusedIntToExt, &&L_FusedForHead,    &&L_FusedEndFor,      &&L_FusedPushes,  &&L_FusedCopyParam,
      &&L_FusedExpr,    &&L_FusedCallEnter,   &&L_FusedReturn,      &&L_FusedJump,
      &&L_FusedLongCall, &&L_FusedNativeStub, &&L_FusedPushEmptyStr, &&L_FusedFreeStr,
      &&L_StaticAddInt,
      &&L_StaticSubInt, &&L_StaticLoop,       &&L_StackIntAssign,   &&L_StaticIntOp,  &&L_StaticIntTest,
      &&L_StaticLoopDown, &&L_FusedPush,        &&L_MoveVar,          &&L_CallEnterCopy, &&L_LoopIntAssign,
      &&L_LoopExpr};
  static_assert(fkPushes == 8 && fkCopyParam == 9 && fkExpr == 10 && fkCallEnter == 11 && fkReturn == 12 &&
                fkJump == 13 && fkLongCall == 14 && fkNativeStub == 15 && fkPushEmptyStr == 16 && fkFreeStr == 17 &&
                fhStaticAddInt == 18 && fhStaticSubInt == 19 && fhStaticLoop == 20 &&
                fhStackIntAssign == 21 && fhStaticIntOp == 22 && fhStaticIntTest == 23 && fhStaticLoopDown == 24 &&
                fhPush == 25 && fhMoveVar == 26 && fhCallEnterCopy == 27 && fhLoopIntAssign == 28 &&
                fhLoopExpr == 29 && fhCount == 30);
  static_assert(fkMove == 0 && fkIntBinary == 1 && fkExtBinary == 2 && fkIntTest == 3 && fkExtTest == 4 &&
                fkIntToExt == 5 && fkForHead == 6 && fkEndFor == 7 && fkCount == 18);

#define ZF_NEXT()                                                \
  do {                                                           \
    if (!inCode(pos)) Fail("Code position out of range");        \
    if (fz) {                                                    \
      if (const uint32_t f_ = fz[pos]) {                         \
        fop = fops + (f_ - 1);                                   \
        goto* kFused[fop->Handler];                                 \
      }                                                          \
    }                                                            \
    op = cs[pos++];                                              \
    goto* kHandlers[op];                                         \
  } while (0)

  // On at Pos, straight into the sequence Link (1 + its index) when there is one there.
#define ZF_CONTINUE(Pos, Link)                  \
  do {                                          \
    pos = (Pos);                                \
    if (const TFusedOp* l_ = (Link)) {          \
      fop = l_;                                 \
      goto* kFused[l_->Handler];                \
    }                                           \
    ZF_NEXT();                                  \
  } while (0)

  // A fused sequence whose checks fail runs as its plain instructions.
#define ZF_PLAIN()       \
  do {                   \
    op = cs[pos++];      \
    goto* kHandlers[op]; \
  } while (0)

  // The places of fused operands (see FusedOperandAt), from a view of the
  // registers made where they are used.
  const int64_t slim = std::min<int64_t>(ssize, kMaxRegionSize);
#define memAbove(A, Len, Write, Floor) MemAbove(regs, A, Len, Write, Floor)
#define operand(V, O, At, Len, Write, Floor, A) FusedOperandAt(V, O, At, Len, Write, Floor, A)

  // A static sequence's checks (see TFusedOp::Static): its places are
  // then base + offset by kind. The pushes are the last ones of the sequence, so
  // the floor below which a frame place may not lie is SP.
  const int64_t frameEnd = slim;
#define ZF_STATIC_OK(F) (bp + (F).FrameLo >= sp && bp + (F).FrameHi <= frameEnd && (F).DataEnd <= dsize)
#define ZF_VIEW() const TFusedView<TRegion> view{regs, ss, slim, bp, dreg, creg, cs}
#define ZF_AT(O) (pbase[(O).Kind] + (O).Offset)
#define ZF_ADDR(O) (abase[(O).Kind] + static_cast<uint32_t>((O).Offset))

  ZF_NEXT();

// PUSH D; PUSH S; ASSIGN n
L_FusedMove: {
  const TFusedOp& f = *fop;
  if (sp - 8 < 0) ZF_PLAIN();
  uint32_t aD = 0, aS = 0;
  uint8_t* pD;
  const uint8_t* pS;
  if (f.Static) {
    if (!ZF_STATIC_OK(f)) ZF_PLAIN();
    pD = ZF_AT(f.D), aD = ZF_ADDR(f.D);
    pS = ZF_AT(f.R), aS = ZF_ADDR(f.R);
  } else {
    ZF_VIEW();
    pD = operand(view, f.D, sp, f.Size, true, sp, aD);
    pS = operand(view, f.R, sp - 4, f.Size, false, sp, aS);
    if (!pD || !pS) ZF_PLAIN();
  }
  Store(ss + sp - 4, aD);
  Store(ss + sp - 8, aS);
  CopyBytes(pD, pS, f.Size);
  ZF_CONTINUE(f.Next, f.NextPtr);
}

// PUSH D; PUSH S; ASSIGN n where D is a VAR whose slot, like S, lies in
// the frame, the data area or the code: the checks of the general path
// come down to the slot's and S's range and the place the slot names.
L_MoveVar: {
  const TFusedOp& f = *fop;
  if (sp < 8 || !ZF_STATIC_OK(f)) ZF_PLAIN();
  const uint32_t aD = Load<uint32_t>(pbase[f.D.Slot] + f.D.Offset);
  uint8_t* const pD = memAbove(aD, f.Size, true, sp);
  if (!pD) ZF_PLAIN();
  Store(ss + sp - 4, aD);
  Store(ss + sp - 8, ZF_ADDR(f.R));
  CopyBytes(pD, ZF_AT(f.R), f.Size);
  ZF_CONTINUE(f.Next, f.NextPtr);
}

// [[[PUSH D;] PUSH L;] PUSH R;] OP T [; ASSIGN n] and the conversion
// [[PUSH D;] PUSH L;] INT2EXT T [; ASSIGN 10]. Before the operation R's
// address stands at s, L's at s + 4 and D's at s + 8, pushed by the
// sequence or before it (the conversion has no R: its s is one slot
// lower, where R would stand); the stack keeps the addresses the plain
// instructions leave below SP.
#define ZF_FUSED_OPERANDS(Operands, Len, ResultLen)                                   \
  const TFusedOp& f = *fop;                                                           \
  if (sp - 4 * int64_t{f.PushCount} < 0) ZF_PLAIN();                                  \
  const int64_t s = sp - 4 * int64_t{f.PushCount} - (Operands == 2 ? 4 : 0);          \
  uint8_t* pD = nullptr;                                                              \
  const uint8_t* pL;                                                                  \
  const uint8_t* pR = nullptr;                                                        \
  uint8_t* pT;                                                                        \
  if (f.Static) {                                                                     \
    if (!ZF_STATIC_OK(f)) ZF_PLAIN();                                                     \
    pT = ZF_AT(f.T);                                                                  \
    pL = ZF_AT(f.L);                                                                  \
    if (Operands == 3) {                                                              \
      pR = ZF_AT(f.R);                                                                \
      Store(ss + s, ZF_ADDR(f.R));                                                    \
    }                                                                                 \
    if (f.HasDest) {                                                                  \
      pD = ZF_AT(f.D);                                                                \
      Store(ss + s + 8, ZF_ADDR(f.D));                                                \
    }                                                                                 \
    Store(ss + s + 4, ZF_ADDR(f.T));                                                  \
  } else {                                                                            \
  /* Nothing the sequence reads or writes may lie in the stack up to the */          \
  /* last address slot it pops: the plain instructions read those slots  */          \
  /* after the pushes and the operation have written.                    */          \
  const int64_t floor = s + (f.HasDest ? 12 : 8);                                     \
  ZF_VIEW();                                                                          \
  int64_t at = sp;                                                                    \
  uint32_t aD = 0, aL = 0, aR = 0, aT;                                                \
  if (f.HasDest) {                                                                    \
    if (f.Pushed & 1) {                                                               \
      pD = operand(view, f.D, at, ResultLen, true, floor, aD);                              \
      at -= 4;                                                                        \
    } else {                                                                          \
      if (s + 12 > ssize) ZF_PLAIN();                                                 \
      aD = Load<uint32_t>(ss + s + 8);                                                \
      pD = memAbove(aD, ResultLen, true, floor);                                      \
    }                                                                                 \
    if (!pD) ZF_PLAIN();                                                              \
  }                                                                                   \
  if (f.Pushed & 2) {                                                                 \
    pL = operand(view, f.L, at, Len, false, floor, aL);                                     \
    at -= 4;                                                                          \
  } else {                                                                            \
    if (s + 8 > ssize) ZF_PLAIN();                                                    \
    aL = Load<uint32_t>(ss + s + 4);                                                  \
    pL = memAbove(aL, Len, false, floor);                                             \
  }                                                                                   \
  if (Operands == 3) {                                                                \
    if (f.Pushed & 4) {                                                               \
      pR = operand(view, f.R, at, Len, false, floor, aR);                                   \
    } else {                                                                          \
      if (s + 4 > ssize) ZF_PLAIN();                                                  \
      aR = Load<uint32_t>(ss + s);                                                    \
      pR = memAbove(aR, Len, false, floor);                                           \
    }                                                                                 \
    if (!pR) ZF_PLAIN();                                                              \
  }                                                                                   \
  pT = operand(view, f.T, s + 8, ResultLen, true, floor, aT);                               \
  if (!pL || !pT) ZF_PLAIN();                                                         \
  if (f.Pushed & 1) Store(ss + s + 8, aD);                                            \
  if (Operands == 3 && (f.Pushed & 4)) Store(ss + s, aR);                             \
  Store(ss + s + 4, aT);                                                              \
  }
// The value is in T: ASSIGN copies it to D and pops both, or T stays.
#define ZF_FUSED_RESULT(Len)     \
  if (f.HasDest) {               \
    std::memmove(pD, pT, Len);   \
    sp = s + 12;                 \
  } else {                       \
    sp = s + 4;                  \
  }                              \
  ZF_CONTINUE(f.Next, f.NextPtr);

L_FusedIntBinary: {
  ZF_FUSED_OPERANDS(3, 4, 4)
  const uint32_t x = Load<uint32_t>(pL), y = Load<uint32_t>(pR);
  uint32_t v;
  switch (f.Op) {
    case opAddInt: v = x + y; break;
    case opSubInt: v = x - y; break;
    case opMulInt: v = x * y; break;
    case opDivInt: v = static_cast<uint32_t>(DivInt(static_cast<int32_t>(x), static_cast<int32_t>(y), false)); break;
    case opModInt: v = static_cast<uint32_t>(DivInt(static_cast<int32_t>(x), static_cast<int32_t>(y), true)); break;
    case opOrInt: v = x | y; break;
    case opXorInt: v = x ^ y; break;
    case opAndInt: v = x & y; break;
    case opShlInt: v = x << (y & 31); break;
    default: v = x >> (y & 31); break;
  }
  Store(pT, v);
  ZF_FUSED_RESULT(4)
}

L_FusedExtBinary: {
  ZF_FUSED_OPERANDS(3, kExtendedSize, kExtendedSize)
  extended_arith::TExtBits b;
  if (f.Op != opDivExt && ExtBytes(f.Op, pL, pR, b)) [[likely]] {
    b.Store(pT);
  } else {
    const long double x = LoadExtended(pL), y = LoadExtended(pR);
    long double v;
    switch (f.Op) {
      case opAddExt: v = CheckExt(x + y); break;
      case opSubExt: v = CheckExt(x - y); break;
      case opMulExt: v = CheckExt(x * y); break;
      default: v = DivExt(x, y); break;
    }
    StoreExtended(pT, v);
  }
  ZF_FUSED_RESULT(kExtendedSize)
}

L_FusedIntToExt: {
  ZF_FUSED_OPERANDS(2, 4, kExtendedSize)
  extended_arith::FromInt(static_cast<int32_t>(Load<uint32_t>(pL))).Store(pT);
  ZF_FUSED_RESULT(kExtendedSize)
}

// [[PUSH L;] PUSH R;] CMP T; IFTEST s: IFTEST pops T.
#define ZF_FUSED_BRANCH(Result) \
  *pT = (Result) ? 1 : 0;       \
  sp = s + 8;                   \
  if (*pT == 0) {               \
    step();                     \
    ZF_CONTINUE(f.Target, f.TargetPtr); \
  }                             \
  ZF_CONTINUE(f.Next, f.NextPtr);

L_FusedIntTest: {
  ZF_FUSED_OPERANDS(3, 4, 1)
  const auto y = static_cast<int32_t>(Load<uint32_t>(pR)), x = static_cast<int32_t>(Load<uint32_t>(pL));
  ZF_FUSED_BRANCH(Holds(static_cast<uint8_t>(f.Op - opEqBol - 6), Cmp(x, y)))
}

L_FusedExtTest: {
  ZF_FUSED_OPERANDS(3, kExtendedSize, 1)
  const long double x = LoadExtended(pL), y = LoadExtended(pR);
  const uint8_t rel = static_cast<uint8_t>(f.Op - opEqBol - 12);
  // Unordered values hold only "not equal".
  ZF_FUSED_BRANCH((std::isnan(x) || std::isnan(y)) ? rel == relNE : Holds(rel, Cmp(x, y)))
}
#undef ZF_FUSED_OPERANDS
#undef ZF_FUSED_RESULT
#undef ZF_FUSED_BRANCH

// The static sequences of an integer operation with its assignment.
#define ZF_STATIC_INT(Label, Expr)                                  \
  Label : {                                                         \
    const TFusedOp& f = *fop;                                       \
    if (sp < 12 || !ZF_STATIC_OK(f)) ZF_PLAIN();                        \
    const int64_t s = sp - 12;                                      \
    uint8_t* const pT = ZF_AT(f.T);                                 \
    Store(ss + s, ZF_ADDR(f.R));                                    \
    Store(ss + s + 8, ZF_ADDR(f.D));                                \
    Store(ss + s + 4, ZF_ADDR(f.T));                                \
    const uint32_t x = Load<uint32_t>(ZF_AT(f.L));                  \
    const uint32_t y = Load<uint32_t>(ZF_AT(f.R));                  \
    Store(pT, static_cast<uint32_t>(Expr));                         \
    Store(ZF_AT(f.D), Load<uint32_t>(pT));                          \
    ZF_CONTINUE(f.Next, f.NextPtr);                                  \
  }
  ZF_STATIC_INT(L_StaticAddInt, x + y)
  ZF_STATIC_INT(L_StaticSubInt, x - y)
#undef ZF_STATIC_INT

// PUSH L; PUSH R; OP T on static places, T's address left on the stack.
L_StaticIntOp: {
  const TFusedOp& f = *fop;
  if (sp < 8 || !ZF_STATIC_OK(f)) ZF_PLAIN();
  const int64_t s = sp - 8;
  Store(ss + s, ZF_ADDR(f.R));
  Store(ss + s + 4, ZF_ADDR(f.T));
  const uint32_t x = Load<uint32_t>(ZF_AT(f.L)), y = Load<uint32_t>(ZF_AT(f.R));
  Store(ZF_AT(f.T), f.Op == opAddInt ? x + y : f.Op == opSubInt ? x - y : x * y);
  sp = s + 4;
  ZF_CONTINUE(f.Next, f.NextPtr);
}

// PUSH L; PUSH R; CMP T; IFTEST s on static places.
L_StaticIntTest: {
  const TFusedOp& f = *fop;
  if (sp < 8 || !ZF_STATIC_OK(f)) ZF_PLAIN();
  const int64_t s = sp - 8;
  Store(ss + s, ZF_ADDR(f.R));
  Store(ss + s + 4, ZF_ADDR(f.T));
  const auto y = static_cast<int32_t>(Load<uint32_t>(ZF_AT(f.R))), x = static_cast<int32_t>(Load<uint32_t>(ZF_AT(f.L)));
  const bool holds = Holds(static_cast<uint8_t>(f.Op - opEqBol - 6), Cmp(x, y));
  *ZF_AT(f.T) = holds ? 1 : 0;
  sp = s + 8;
  if (!holds) {
    step();
    ZF_CONTINUE(f.Target, f.TargetPtr);
  }
  ZF_CONTINUE(f.Next, f.NextPtr);
}

// OP T; ASSIGN 4 on the three addresses the stack holds (R on top, then L
// and D), T a frame place: where all four lie in the stack above the slots
// the sequence pops, the checks of the general path come down to these.
L_StackIntAssign: {
  const TFusedOp& f = *fop;
  const int64_t s = sp, floor = s + 12, t = bp + f.T.Offset;
  if (floor > ssize || t < floor || t + 4 > slim) goto L_FusedIntBinary;
  const uint32_t aR = Load<uint32_t>(ss + s), aL = Load<uint32_t>(ss + s + 4), aD = Load<uint32_t>(ss + s + 8);
  const auto above = [&](uint32_t A) {
    const uint32_t off = A & (kMaxRegionSize - 1);
    return (A >> kRegionBits) == kStackRegion && off >= floor && off + 4 <= ssize;
  };
  if (!above(aR) || !above(aL) || !above(aD)) goto L_FusedIntBinary;
  const uint32_t x = Load<uint32_t>(ss + (aL & (kMaxRegionSize - 1)));
  const uint32_t y = Load<uint32_t>(ss + (aR & (kMaxRegionSize - 1)));
  const uint32_t v = f.Op == opAddInt ? x + y : x - y;
  Store(ss + s + 4, (kStackRegion << kRegionBits) | static_cast<uint32_t>(t));
  Store(ss + t, v);
  Store(ss + (aD & (kMaxRegionSize - 1)), v);
  sp = floor;
  ZF_CONTINUE(f.Next, f.NextPtr);
}

// ENDFOR s straight into the next pass of its static FOR head: the head's
// re-entry path.
#define ZF_STATIC_LOOP(Label, Up)                                    \
  Label : {                                                          \
    const TFusedOp& f = *fop->TargetPtr;                             \
    /* Both steps (ENDFOR's and the head's) far from a check, else */ \
    /* as the ENDFOR and the head's own handler run them.          */ \
    if (left <= 2 || sp < 8 || !ZF_STATIC_OK(f)) {                   \
      reentry = true;                                                \
      step();                                                        \
      pos = fop->Target;                                             \
      fop = &f;                                                      \
      goto L_FusedForHead;                                           \
    }                                                                \
    left -= 2;                                                       \
    /* The head takes the flag the ENDFOR sets. */                   \
    reentry = false;                                                 \
    Store(ss + sp - 4, ZF_ADDR(f.L));                                \
    Store(ss + sp - 8, ZF_ADDR(f.R));                                \
    const auto limit = static_cast<int32_t>(Load<uint32_t>(ZF_AT(f.L))); \
    uint8_t* const pV = ZF_AT(f.R);                                  \
    const auto cur = static_cast<int32_t>(Load<uint32_t>(pV));       \
    if (Up ? cur < limit : cur > limit) {                            \
      Store(pV, static_cast<uint32_t>(Up ? cur + 1 : cur - 1));      \
      ZF_CONTINUE(f.Next, f.NextPtr);                                \
    }                                                                \
    ZF_CONTINUE(f.Target, f.TargetPtr);                              \
  }
  ZF_STATIC_LOOP(L_StaticLoop, true)
  ZF_STATIC_LOOP(L_StaticLoopDown, false)
#undef ZF_STATIC_LOOP

// ENDFOR s of a static FOR head whose body is one static sum or difference
// with its assignment, which ends at this ENDFOR: the passes whose two
// steps lie far from a check run one after another in RunLoopPasses, each
// with the loads and stores, in their order, of the ENDFOR, the head's
// re-entry and the body's sequence.
L_LoopIntAssign: {
  const TFusedOp& h = *fop->TargetPtr;
  const TFusedOp& b = *h.NextPtr;
  if (left > 2 && sp >= 12 && ZF_STATIC_OK(h) && ZF_STATIC_OK(b)) {
    // A pass needs more than its two steps left (see fhStaticLoop).
    const int64_t ran = RunLoopPasses(h, b, pbase, abase, ss + sp, (left - 1) / 2);
    left -= ran & ~int64_t{1};
    // Each pass's head takes the flag its ENDFOR sets.
    if (ran) reentry = false;
    if (ran & 1) ZF_CONTINUE(h.Target, h.TargetPtr);
  }
  // Near a check, or a place out of the run's bounds: as the ENDFOR and
  // the head's own handler run them.
  goto L_FusedEndFor;
}

// ENDFOR s of a static FOR head whose body is one fkExpr run that ends at
// this ENDFOR: the passes whose two steps lie far from a check run one
// after another in RunExprLoop. A step that would fail runs as its plain
// instruction, as in L_FusedExpr.
L_LoopExpr: {
  const TFusedOp& h = *fop->TargetPtr;
  const TFusedOp& b = *h.NextPtr;
  if (left > 2 && sp >= 8 && sp >= b.Depth && ZF_STATIC_OK(h) && ZF_STATIC_OK(b)) {
    // A pass needs more than its two steps left (see fhStaticLoop).
    const TExprLoop loop{ZF_AT(h.L), ZF_AT(h.R), ZF_ADDR(h.L), ZF_ADDR(h.R)};
    int64_t ran = 0;
    const TExprStep* const e =
        h.Op == opBeginForTo ? RunExprLoop<true>(b.StepPtr, ss + sp, pbase, abase, loop, (left - 1) / 2, ran)
                             : RunExprLoop<false>(b.StepPtr, ss + sp, pbase, abase, loop, (left - 1) / 2, ran);
    left -= ran & ~int64_t{1};
    // Each pass's head takes the flag its ENDFOR sets.
    if (ran) reentry = false;
    if (e) {
      pos = e->At;
      sp += e->Sp;
      ZF_PLAIN();
    }
    if (ran & 1) ZF_CONTINUE(h.Target, h.TargetPtr);
  }
  // Near a check, or a place out of the run's bounds: as the ENDFOR and
  // the head's own handler run them.
  goto L_FusedEndFor;
}

// Pushes one after another: a VAR reads its slot after the pushes before it.
L_FusedPushes: {
  const TFusedOp& f = *fop;
  if (sp < 4 * int64_t{f.PushCount} || bp + f.FrameLo < 0 || bp + f.FrameHi > frameEnd || f.DataEnd > dsize)
    ZF_PLAIN();
#define pushed(O)                                                                                            \
  do {                                                                                                       \
    const uint32_t v_ = (O).Kind == TFusedOperand::Var ? Load<uint32_t>(pbase[(O).Slot] + (O).Offset) : ZF_ADDR(O); \
    sp -= 4;                                                                                                 \
    Store(ss + sp, v_);                                                                                      \
  } while (0)
  pushed(f.D);
  pushed(f.L);
  if (f.PushCount > 2) {
    pushed(f.R);
    if (f.PushCount > 3) pushed(f.T);
  }
  ZF_CONTINUE(f.Next, f.NextPtr);
}

// One push, the sequence after it entered directly.
L_FusedPush: {
  const TFusedOp& f = *fop;
  if (sp < 4 || bp + f.FrameLo < 0 || bp + f.FrameHi > frameEnd || f.DataEnd > dsize) ZF_PLAIN();
  pushed(f.D);
#undef pushed
  ZF_CONTINUE(f.Next, f.NextPtr);
}

// A value parameter copied into its frame variable, when its places are
// static: the value's address read from its slot is checked as the plain
// instruction checks it.
L_FusedCopyParam: {
  const TFusedOp& f = *fop;
  if (!f.Static || !ZF_STATIC_OK(f)) ZF_PLAIN();
  const uint8_t* const src = memAbove(Load<uint32_t>(ZF_AT(f.L)), f.Size, false, 0);
  if (!src) ZF_PLAIN();
  CopyBytes(ZF_AT(f.D), src, f.Size);
  ZF_CONTINUE(f.Next, f.NextPtr);
}

// A run of pushes, operations and ASSIGNs on static places: each step
// writes the stack slots its plain instruction writes. An operation that
// would fail (a division by zero, an extended result out of range) runs
// as its plain instruction, from the stack the steps before it left.
L_FusedExpr: {
  const TFusedOp& f = *fop;
  if (sp < f.Depth || !ZF_STATIC_OK(f)) ZF_PLAIN();
  if (const TExprStep* e = RunExprSteps(f.StepPtr, ss + sp, pbase, abase)) {
    pos = e->At;
    sp += e->Sp;
    ZF_PLAIN();
  }
  sp += f.EndSp;
  ZF_CONTINUE(f.Next, f.NextPtr);
}

// CALL t; ENTER n at t: the return module and position, BP and the zeroed
// frame, as the two instructions leave them. Without room for all of it
// the plain instructions fail where they do, before the step when the
// CALL's own pushes fail.
L_FusedCallEnter: {
  const TFusedOp& f = *fop;
  if (sp < 12 + int64_t{f.Size}) ZF_PLAIN();
  step();
  Store(ss + sp - 4, cur_ + 1);
  Store(ss + sp - 8, f.Return);
  Store(ss + sp - 12, static_cast<uint32_t>(bp));
  sp -= 12;
  bp = sp;
  ZF_FRAME();
  sp -= f.Size;
  ZeroBytes(ss + sp, f.Size);
  enterFor();
  ZF_CONTINUE(f.Next, f.NextPtr);
}

// LONGCALL m, t into a native stub (fkNativeStub) at t: the call, the
// stub's frame, the staging of its arguments, the native and the RETURN as
// one step, the module's view left as it is. The stub's module and the
// checks that the run decides are looked at first; what fails (or a target
// that is no stub) runs as the plain instructions, which then write the
// same stack slots again.
L_FusedLongCall: {
  const TFusedOp& f = *fop;
  TZCPUModule* const mod = mods_[cur_].Module->UsedModule(static_cast<int>(f.Size));
  // Three steps: the LONGCALL's, the native call's and the RETURN's.
  if (!mod || sp < 8 || left <= 3) ZF_PLAIN();
  const uint32_t slot = UsedSlotOf(mod);
  const TModSlot& ms = mods_[slot];
  const auto t = static_cast<uint64_t>(f.Target);
  const uint32_t k = ms.FusedAt && t < static_cast<uint64_t>(ms.CodeSize) ? ms.FusedAt[t] : 0;
  if (!k || ms.FusedOps[k - 1].Kind != fkNativeStub) ZF_PLAIN();
  const TFusedOp& n = ms.FusedOps[k - 1];
  const TNativeStub& st = *n.Stub;
  // ENTER's BP, below the return module and position and the saved BP.
  const int64_t nbp = sp - 12;
  if (nbp < int64_t{n.Size} || nbp + n.FrameHi > frameEnd || nbp + 12 + int64_t{st.ReturnBytes} > ssize ||
      staged + int64_t{st.StagedDwords} > kStageDwords)
    ZF_PLAIN();
  static const TNativeTable* const natives = &TNativeTable::Instance();
  const uint32_t entry = Load<uint32_t>(ms.Code + st.NativeSlot);
  const TZefaNativeAdapter fn = entry ? natives->At(entry - 1) : nullptr;
  if (!fn) ZF_PLAIN();
  Store(ss + sp - 4, cur_ + 1);
  Store(ss + sp - 8, f.Return);
  Store(ss + nbp, static_cast<uint32_t>(bp));
  ZeroBytes(ss + nbp - n.Size, n.Size);
  // The arguments in the order LOADDATA stages them: a value's tail dword
  // first, then its whole dwords last to first.
  int count = staged;
  for (const TNativeArg *a = st.Args, *end = a + st.ArgCount; a != end; ++a) {
    const uint32_t v = Load<uint32_t>(ss + nbp + a->Offset);
    if (st.Words) {
      // Every argument a 4-byte value (an integer, a string, an object).
      const TRegion& r = regs[v >> kRegionBits];
      const uint32_t off = v & (kMaxRegionSize - 1);
      if (!r.Base || uint64_t{off} + 4 > r.Size) ZF_PLAIN();
      stage_[count++] = Load<uint32_t>(r.Base + off);
      continue;
    }
    if (a->Direct) {
      stage_[count++] = v;
      continue;
    }
    const uint8_t* const p = memAbove(v, a->Len, false, 0);
    if (!p) ZF_PLAIN();
    const uint32_t len = a->Len;
    if (len == 4) {
      stage_[count++] = Load<uint32_t>(p);
      continue;
    }
    if (len % 4) {
      uint32_t tail = 0;
      std::memcpy(&tail, p + len - len % 4, len % 4);
      stage_[count++] = tail;
    }
    for (uint32_t i = len / 4; i-- > 0;) stage_[count++] = Load<uint32_t>(p + 4 * i);
  }
  const uint32_t dest = n.HasDest ? Load<uint32_t>(ss + nbp + n.D.Offset) : 0;
  left -= 2;
  staged = 0;
  // Nothing reads the runner's registers while a native runs (an event it
  // fires runs on a runner of its own), nor after it threw: SP, BP and the
  // steps stay in the loop's locals.
  const int64_t callerBp = bp;
  CallNative(fn, st.ResultKind, n.HasDest, dest, count);
  --left;
  // The RETURN, from what the stack holds now.
  bp = Load<uint32_t>(ss + nbp);
  const uint32_t ret = Load<uint32_t>(ss + nbp + 4), back = Load<uint32_t>(ss + nbp + 8);
  sp = nbp + 12 + st.ReturnBytes;
  if (bp != callerBp) ZF_FRAME();
  if (back - 1 != cur_) {
    if (back == 0 || back > mods_.size()) Fail("Invalid module reference");
    SwitchTo(back - 1);
    ZF_MODULE();
  }
  // Back after the LONGCALL, as the stub returns there: straight on.
  if (ret == f.Return && back == cur_ + 1) ZF_CONTINUE(f.Next, f.NextPtr);
  pos = ret;
  ZF_NEXT();
}

// PUSHSTR of an empty text: the place's string released and emptied, its
// address pushed. A text that is not empty runs as the plain instruction.
L_FusedPushEmptyStr: {
  const TFusedOp& f = *fop;
  if (sp < 4 || !ZF_STATIC_OK(f) || (f.Size && cs[f.Target])) ZF_PLAIN();
  uint8_t* const p = ZF_AT(f.T);
  // The old string goes first: a bad handle leaves the place as it was.
  if (const uint32_t old = Load<uint32_t>(p)) pool_->Release(old);
  Store<uint32_t>(p, 0);
  sp -= 4;
  Store(ss + sp, ZF_ADDR(f.T));
  ZF_CONTINUE(f.Next, f.NextPtr);
}

// FREESTR T on a frame or data place: emptied, then its string released.
L_FusedFreeStr: {
  const TFusedOp& f = *fop;
  if (!ZF_STATIC_OK(f)) ZF_PLAIN();
  uint8_t* const p = ZF_AT(f.T);
  const uint32_t h = Load<uint32_t>(p);
  Store<uint32_t>(p, 0);
  pool_->Release(h);
  ZF_CONTINUE(f.Next, f.NextPtr);
}

// A native stub entered by other means runs as its plain instructions.
L_FusedNativeStub:
  ZF_PLAIN();

// CALL t; ENTER n at t, then the callee's COPYPARAMDATA of a value
// parameter from and to its frame: the call as above, and the copy as its
// own sequence runs it, where its frame places lie inside the stack (the
// callee's frame size keeps them above SP).
L_CallEnterCopy: {
  const TFusedOp& f = *fop;
  const int64_t s0 = sp;
  if (s0 < 12 + int64_t{f.Size}) ZF_PLAIN();
  step();
  Store(ss + s0 - 4, cur_ + 1);
  Store(ss + s0 - 8, f.Return);
  Store(ss + s0 - 12, static_cast<uint32_t>(bp));
  bp = s0 - 12;
  ZF_FRAME();
  sp = bp - f.Size;
  ZeroBytes(ss + sp, f.Size);
  enterFor();
  const TFusedOp& c = *f.NextPtr;
  if (s0 + f.FrameHi > frameEnd) ZF_CONTINUE(f.Next, &c);
  const uint8_t* const src = memAbove(Load<uint32_t>(ss + bp + c.L.Offset), c.Size, false, 0);
  if (!src) ZF_CONTINUE(f.Next, &c);
  CopyBytes(ss + bp + c.D.Offset, src, c.Size);
  ZF_CONTINUE(c.Next, c.NextPtr);
}

// RETURN n: the plain instruction with its byte count decoded.
L_FusedReturn:
  retN = fop->Size;
  op = fop->Op;
  pos = fop->Next;
  goto L_ReturnStep;

// JUMP s: its step, then on at its target.
L_FusedJump:
  step();
  ZF_CONTINUE(fop->Target, fop->TargetPtr);

// ENDFOR s: its target is a FOR head in the code.
L_FusedEndFor:
  reentry = true;
  step();
  pos = fop->Target;
  fop = fops + (fz[pos] - 1);
  goto L_FusedForHead;

// PUSH Limit; PUSH V; BEGINFORTO/BEGINFORDOWNTO s
L_FusedForHead: {
  const TFusedOp& f = *fop;
  const int64_t s0 = sp;
  if (s0 - 8 < 0) ZF_PLAIN();
  uint32_t aL = 0, aV = 0;
  const uint8_t* pL;
  uint8_t* pV;
  if (f.Static) {
    if (!ZF_STATIC_OK(f)) ZF_PLAIN();
    pL = ZF_AT(f.L), aL = ZF_ADDR(f.L);
    pV = ZF_AT(f.R), aV = ZF_ADDR(f.R);
  } else {
    ZF_VIEW();
    pL = operand(view, f.L, s0, 4, false, s0, aL);
    pV = operand(view, f.R, s0 - 4, 4, true, s0, aV);
    if (!pL || !pV) ZF_PLAIN();
  }
  const uint8_t* pS = nullptr;
  if (!reentry) {
    // The start value's address, pushed before the loop.
    if (s0 + 4 > ssize) ZF_PLAIN();
    pS = memAbove(Load<uint32_t>(ss + s0), 4, false, s0);
    if (!pS) ZF_PLAIN();
  }
  Store(ss + s0 - 4, aL);
  Store(ss + s0 - 8, aV);
  step();
  const auto limit = static_cast<int32_t>(Load<uint32_t>(pL));
  const bool up = f.Op == opBeginForTo;
  bool done;
  if (reentry) {
    reentry = false;
    const auto cur = static_cast<int32_t>(Load<uint32_t>(pV));
    done = !(up ? cur < limit : cur > limit);
    if (!done) Store(pV, static_cast<uint32_t>(up ? cur + 1 : cur - 1));
  } else {
    const auto start = static_cast<int32_t>(Load<uint32_t>(pS));
    Store(pV, static_cast<uint32_t>(start));
    sp = s0 + 4;
    done = up ? start > limit : start < limit;
  }
  if (done) ZF_CONTINUE(f.Target, f.TargetPtr);
  ZF_CONTINUE(f.Next, f.NextPtr);
}

L_Nop:
  ZF_NEXT();
L_PushAddr:
  push(address());
  ZF_NEXT();
L_PushVar:
  push(get32(address()));
  ZF_NEXT();
L_PushConst: {
  const uint32_t n = index();
  if (pos + n > csize) Fail("Code position out of range");
  push(MakeAddr(mods_[cur_].CodeRegion, pos));
  pos += n;
  ZF_NEXT();
}
L_Pop: {
  const uint32_t n = index();
  if (sp + n > ssize) Fail("Stack Underflow");
  sp += n;
  ZF_NEXT();
}
L_Enter: {
  const uint32_t n = index();
  push(static_cast<uint32_t>(bp));
  bp = sp;
  ZF_FRAME();
  if (sp - n < 0) Fail("Stack Overflow");
  sp -= n;
  if (n) std::memset(ss + sp, 0, n);
  enterFor();
  ZF_NEXT();
}
L_Return:
L_ReturnRes:
  retN = index();
L_ReturnStep: {
  const uint32_t n = retN;
  step();
  uint32_t ret, mod;
  // The saved BP, return position and module with the arguments above
  // them all inside the stack: one check for the four that the plain
  // path makes (the first frame's RETURN, which ends the run, never is).
  if (bp + 12 + int64_t{n} <= ssize) [[likely]] {
    const int64_t at = bp;
    bp = Load<uint32_t>(ss + at);
    ret = Load<uint32_t>(ss + at + 4);
    mod = Load<uint32_t>(ss + at + 8);
    sp = at + 12 + n;
    ZF_FRAME();
    returnFor();
  } else {
    if (bp > ssize) Fail("Stack Underflow");
    sp = bp;
    bp = pop();
    ZF_FRAME();
    returnFor();
    if (op == opReturn && sp == ssize) goto L_Done;
    ret = pop(), mod = pop();
    if (sp + n > ssize) Fail("Stack Underflow");
    sp += n;
  }
  // The current module's own number needs no check.
  if (mod - 1 != cur_) {
    if (mod == 0 || mod > mods_.size()) Fail("Invalid module reference");
    SwitchTo(mod - 1);
    ZF_MODULE();
  }
  pos = ret;
  ZF_NEXT();
}
L_Call: {
  const uint32_t t = index();
  step();
  push(cur_ + 1);
  push(static_cast<uint32_t>(pos));
  pos = t;
  ZF_NEXT();
}
// A value parameter copied into its frame variable.
L_CopyParamData: {
  const uint32_t n = index(), from = address(), to = address();
  const uint8_t* p = mem(get32(from), n, false);
  std::memmove(mem(to, n, true), p, n);
  ZF_NEXT();
}
// A string temporary released after a call.
L_FreeStr: {
  const uint32_t a = address();
  const uint32_t h = get32(a);
  put32(a, 0);
  pool_->Release(h);
  ZF_NEXT();
}
// Calls of other modules: a library module's native stubs.
L_LongCall: {
  const uint32_t m = index(), t = index();
  step();
  TZCPUModule* mod = mods_[cur_].Module->UsedModule(static_cast<int>(m));
  if (!mod) throw EPrintwick(Format(Trans("Used module %d is not available"), {m}));
  if (op == opLongCall) {
    push(cur_ + 1);
    push(static_cast<uint32_t>(pos));
  }
  SwitchTo(UsedSlotOf(mod));
  ZF_MODULE();
  pos = t;
  ZF_NEXT();
}
L_Jump: {
  const int64_t base = pos;
  const int32_t s = UnZig(index());
  step();
  pos = base + s;
  ZF_NEXT();
}
L_Assign:
L_LeftAssign:
L_RightAssign: {
  const uint32_t n = index();
  uint32_t src = pop(), dst = pop();
  if (op == opRightAssign) std::swap(src, dst);
  const uint8_t* p = mem(src, n, false);
  std::memmove(mem(dst, n, true), p, n);
  if (op != opAssign) push(dst);
  ZF_NEXT();
}
L_ForTo:
L_ForDownTo: {
  const int64_t base = pos;
  const int32_t s = UnZig(index());
  step();
  const uint32_t v = pop(), l = pop();
  const auto limit = static_cast<int32_t>(get32(l));
  const bool up = op == opBeginForTo;
  if (reentry) {
    reentry = false;
    const auto cur = static_cast<int32_t>(get32(v));
    if (up ? cur < limit : cur > limit)
      put32(v, static_cast<uint32_t>(up ? cur + 1 : cur - 1));
    else
      pos = base + s;
  } else {
    const auto start = static_cast<int32_t>(get32(pop()));
    put32(v, static_cast<uint32_t>(start));
    if (up ? start > limit : start < limit) pos = base + s;
  }
  ZF_NEXT();
}
L_EndFor: {
  const int64_t base = pos;
  const int32_t s = UnZig(index());
  reentry = true;
  step();
  pos = base + s;
  ZF_NEXT();
}
L_IfTest: {
  const int64_t base = pos;
  const int32_t s = UnZig(index());
  if (*mem(pop(), 1, false) == 0) {
    step();
    pos = base + s;
  }
  ZF_NEXT();
}

#define ZF_INT_BINARY(Label, Expr)                        \
  Label : {                                               \
    const uint32_t r = pop(), l = pop(), a = address();   \
    push(a);                                              \
    const uint32_t x = get32(l), y = get32(r);            \
    put32(a, Expr);                                       \
    ZF_NEXT();                                            \
  }
  ZF_INT_BINARY(L_AddInt, x + y)
  ZF_INT_BINARY(L_SubInt, x - y)
  ZF_INT_BINARY(L_MulInt, x * y)
  ZF_INT_BINARY(L_OrInt, x | y)
  ZF_INT_BINARY(L_XorInt, x ^ y)
  ZF_INT_BINARY(L_AndInt, x & y)
  ZF_INT_BINARY(L_ShlInt, x << (y & 31))
  ZF_INT_BINARY(L_ShrInt, x >> (y & 31))
#undef ZF_INT_BINARY

// The right operand is read first, as it always was: a comparison of two
// bad addresses names the right one.
#define ZF_INT_COMPARE(Label, Rel)                                             \
  Label : {                                                                    \
    const uint32_t r = pop(), l = pop(), a = address();                        \
    const auto y = static_cast<int32_t>(get32(r)), x = static_cast<int32_t>(get32(l)); \
    push(a);                                                                   \
    *mem(a, 1, true) = (x Rel y) ? 1 : 0;                                      \
    ZF_NEXT();                                                                 \
  }
  ZF_INT_COMPARE(L_EqInt, ==)
  ZF_INT_COMPARE(L_NeInt, !=)
  ZF_INT_COMPARE(L_LtInt, <)
  ZF_INT_COMPARE(L_GtInt, >)
  ZF_INT_COMPARE(L_LeInt, <=)
  ZF_INT_COMPARE(L_GeInt, >=)
#undef ZF_INT_COMPARE

  // Native calls and the staging of their arguments: what scripts that
  // call the components' methods run most.
L_LoadVar:
  stage(get32(address()));
  ZF_NEXT();
L_LoadData: {
  const uint32_t a = address(), n = index();
  const uint8_t* p = mem(get32(a), n, false);
  if (n == 4) {
    // A 4-byte value (an integer, a string's or object's handle): one slot.
    stage(Load<uint32_t>(p));
    ZF_NEXT();
  }
  // One check for the whole value; mem above bounds n by its region.
  if (staged + int64_t{n / 4} + (n % 4 ? 1 : 0) > kStageDwords) Fail("Too many native arguments");
  if (n % 4) {
    uint32_t tail = 0;
    std::memcpy(&tail, p + n - n % 4, n % 4);
    stage_[staged++] = tail;
  }
  for (uint32_t i = n / 4; i-- > 0;) stage_[staged++] = Load<uint32_t>(p + 4 * i);
  ZF_NEXT();
}
  {
    uint8_t kind;
    bool hasResult;
    uint32_t dest;
  L_CallFunc:
    kind = byte();
    hasResult = kind < 14;
    {
      const uint32_t a = address();
      dest = hasResult ? get32(a) : 0;
    }
    goto L_Native;
  L_CallProc:
    kind = 0;
    hasResult = false;
    dest = 0;
  L_Native:
    const int64_t slotPos = pos;
    if (slotPos + 4 > csize) Fail("Code position out of range");
    const uint32_t slot = Load<uint32_t>(cs + slotPos);
    pos += 4;
    static const TNativeTable* const natives = &TNativeTable::Instance();
    const TZefaNativeAdapter fn = slot ? natives->At(slot - 1) : nullptr;
    if (!fn) NativeMissing(slotPos);
    step();
    ZF_SAVE();
    const int count = staged;
    staged = 0;
    CallNative(fn, kind, hasResult, dest, count);
    ZF_NEXT();
  }

L_Terminate:
  goto L_Done;

// The rarer instructions stay in their module (calls of other modules run
// in the loop): only the registers come back, and the module's view when
// one did move.
L_Other: {
  const uint32_t was = cur_;
  ZF_SAVE();
  Execute(op);
  if (cur_ != was) ZF_MODULE();
  pos = pos_, sp = sp_, bp = bp_, reentry = reentry_;
  ZF_FRAME();
  if (steps_ != check - left) {
    check = NextCheckAt(maxSteps, steps_);
    left = check - steps_;
  }
  ZF_NEXT();
}

L_Done:
  ZF_SAVE();
  stop_ = true;
#undef inCode
#undef byte
#undef index
#undef mem
#undef get32
#undef put32
#undef address
#undef push
#undef pop
#undef step
#undef stage
#undef enterFor
#undef returnFor
#undef memAbove
#undef operand
#undef ZF_NEXT
#undef ZF_AT
#undef ZF_ADDR
#undef ZF_VIEW
#undef ZF_STATIC_OK
#undef ZF_FRAME
#undef ZF_CONTINUE
#undef ZF_PLAIN
#undef ZF_MODULE
#undef ZF_SAVE
#undef ZF_LOAD
}

void TZCPURunner::CallNative(TZefaNativeAdapter Fn, uint8_t Kind, bool HasResult, uint32_t Dest, int Staged) {
  TNativeCall call{*this, stage_, Staged};
  if (HasResult && (Kind == tkStr || Kind == tkCpx)) {
    if (Kind == tkStr) {
      uint32_t* p = reinterpret_cast<uint32_t*>(Mem(Dest, 4, true));
      uint32_t h;
      std::memcpy(&h, p, 4);
      std::memset(p, 0, 4);
      pool_->Release(h);
    }
    call.ResultAddress = Dest;
  }
  Fn(call);
  if (!HasResult) return;
  switch (Kind) {
    case tkBol: case tkSht: case tkByt: case tkChr:
      *Mem(Dest, 1, true) = static_cast<uint8_t>(call.OrdinalResult);
      break;
    case tkSml: case tkWrd: Store(Mem(Dest, 2, true), static_cast<uint16_t>(call.OrdinalResult)); break;
    case tkInt: case tkPtr: Store(Mem(Dest, 4, true), call.OrdinalResult); break;
    case tkSng: Store(Mem(Dest, 4, true), ToSingle(call.FloatResult)); break;
    case tkDbl: {
      // One compare passes every number a double holds; ToDouble tells the rest apart.
      const long double v = call.FloatResult;
      Store(Mem(Dest, 8, true), std::fabs(v) <= DBL_MAX ? static_cast<double>(v) : ToDouble(v));
      break;
    }
    case tkExt: PutExt(Dest, CheckExt(call.FloatResult)); break;
    case tkCur: Store(Mem(Dest, 8, true), RoundCur(call.FloatResult)); break;
    default: break;  // str and cpx were filled by the native; 14-255 store nothing
  }
}

void TZCPURunner::Compare(uint8_t Op) {
  const uint32_t r = Pop(), l = Pop(), a = Address();
  const uint8_t group = static_cast<uint8_t>((Op - opEqBol) / 6), rel = static_cast<uint8_t>((Op - opEqBol) % 6);
  bool result;
  switch (group) {
    case 0: case 4: result = Holds(rel, Cmp(*Mem(l, 1, false), *Mem(r, 1, false))); break;
    case 1: result = Holds(rel, Cmp(static_cast<int32_t>(Get32(l)), static_cast<int32_t>(Get32(r)))); break;
    case 2: {
      const long double x = GetExt(l), y = GetExt(r);
      // Unordered values hold only "not equal".
      result = (std::isnan(x) || std::isnan(y)) ? rel == relNE : Holds(rel, Cmp(x, y));
      break;
    }
    case 3: result = Holds(rel, Cmp(Load<int64_t>(Mem(l, 8, false)), Load<int64_t>(Mem(r, 8, false)))); break;
    default: {
      const int c = pool_->Get(Get32(l)).compare(pool_->Get(Get32(r)));
      result = Holds(rel, c < 0 ? -1 : c > 0);
      break;
    }
  }
  Push(a);
  *Mem(a, 1, true) = result ? 1 : 0;
}

inline void TZCPURunner::IntBinary(uint8_t Op) {
  const uint32_t r = Pop(), l = Pop(), a = Address();
  Push(a);
  const uint32_t x = Get32(l), y = Get32(r);
  uint32_t v;
  switch (Op) {
    case opAddInt: v = x + y; break;
    case opSubInt: v = x - y; break;
    case opMulInt: v = x * y; break;
    case opOrInt: v = x | y; break;
    case opXorInt: v = x ^ y; break;
    case opAndInt: v = x & y; break;
    case opShlInt: v = x << (y & 31); break;
    default: v = x >> (y & 31); break;
  }
  Put32(a, v);
}

inline void TZCPURunner::IntCompare(uint8_t Op) {
  const uint32_t r = Pop(), l = Pop(), a = Address();
  const bool result = Holds(static_cast<uint8_t>((Op - opEqBol) % 6),
                            Cmp(static_cast<int32_t>(Get32(l)), static_cast<int32_t>(Get32(r))));
  Push(a);
  *Mem(a, 1, true) = result ? 1 : 0;
}

void TZCPURunner::Binary(uint8_t Op) {
  const uint32_t r = Pop(), l = Pop(), a = Address();
  Push(a);
  if (Op <= opAndBol) {
    const uint8_t x = *Mem(l, 1, false), y = *Mem(r, 1, false);
    *Mem(a, 1, true) = Op == opOrBol ? (x || y) : Op == opXorBol ? (x ^ y) : (x && y);
  } else if (Op <= opShrInt) {
    const auto x = static_cast<int32_t>(Get32(l)), y = static_cast<int32_t>(Get32(r));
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
      case opShlInt: v = ux << (uy & 31); break;
      default: v = ux >> (uy & 31); break;
    }
    Put32(a, v);
  } else if (Op <= opDivExt) {
    extended_arith::TExtBits b;
    if (Op != opDivExt && ExtBytes(Op, Mem(l, kExtendedSize, false), Mem(r, kExtendedSize, false), b)) {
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
    case opNotBol: *Mem(a, 1, true) = *Mem(s, 1, false) ^ 1; break;
    case opNotInt: Put32(a, ~Get32(s)); break;
    case opNegInt: Put32(a, 0u - Get32(s)); break;
    case opNegExt: PutExt(a, -GetExt(s)); break;
    default: {
      const auto v = Load<int64_t>(Mem(s, 8, false));
      if (v == INT64_MIN) Fail("Floating point overflow");
      Store(Mem(a, 8, true), -v);
    }
  }
}

namespace {
// The first half of a conversion: the source as an integer (95-98, and
// the int source of 99-106) or as an extended (107-113, and 114-116).
bool FromInteger(uint8_t Op) { return (Op >= opSht2Int && Op <= opWrd2Int); }
bool FromExtended(uint8_t Op) { return Op >= opSht2Ext && Op <= opCur2Ext; }
}  // namespace

void TZCPURunner::Convert(uint8_t Op, uint32_t Src, uint32_t Dst) {
  if (FromInteger(Op)) {
    int32_t v;
    switch (Op) {
      case opSht2Int: v = static_cast<int8_t>(*Mem(Src, 1, false)); break;
      case opByt2Int: v = *Mem(Src, 1, false); break;
      case opSml2Int: v = Load<int16_t>(Mem(Src, 2, false)); break;
      default: v = Load<uint16_t>(Mem(Src, 2, false)); break;
    }
    Put32(Dst, static_cast<uint32_t>(v));
  } else if (Op >= opInt2Sht && Op <= opInt2Cur) {
    const auto v = static_cast<int32_t>(Get32(Src));
    switch (Op) {
      case opInt2Sht: case opInt2Byt: *Mem(Dst, 1, true) = static_cast<uint8_t>(v); break;
      case opInt2Sml: case opInt2Wrd: Store(Mem(Dst, 2, true), static_cast<uint16_t>(v)); break;
      case opInt2Sng: Store(Mem(Dst, 4, true), static_cast<float>(v)); break;
      case opInt2Dbl: Store(Mem(Dst, 8, true), static_cast<double>(v)); break;
      case opInt2Ext: PutExt(Dst, v); break;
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
  const uint32_t r = Pop(), d = Pop();
  if (Op <= opMulIntAssign) {
    const uint32_t x = Get32(d), y = Get32(r);
    Put32(d, Op == opAddIntAssign ? x + y : Op == opSubIntAssign ? x - y : x * y);
  } else if (Op <= opDivExtAssign) {
    extended_arith::TExtBits b;
    const uint8_t op = static_cast<uint8_t>(opAddExt + (Op - opAddExtAssign));
    if (op != opDivExt && ExtBytes(op, Mem(d, kExtendedSize, false), Mem(r, kExtendedSize, false), b)) {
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

void TZCPURunner::Execute(uint8_t Op) {
  TStringPool& pool = *pool_;
  switch (Op) {
    case opPushMethodAddr: {
      const uint32_t x = Pop();
      Push(Address());
      Push(x);
      break;
    }
    case opPushData: {
      const uint32_t n = Index(), a = Address();
      const uint8_t* src = Mem(a, n, false);
      Reserve(n);
      std::memmove(ss_ + sp_, src, n);
      break;
    }
    case opPushStr:
    case opPushMethodStr: {
      const uint32_t x = Op == opPushMethodStr ? Pop() : 0;
      const uint32_t n = Index(), a = Address();
      if (pos_ + n > csize_) Fail("Code position out of range");
      const char* text = reinterpret_cast<const char*>(cs_ + pos_);
      uint32_t slot = Get32(a);
      pool.Set(slot, text, strnlen(text, n));
      Put32(a, slot);
      pos_ += n;
      Push(a);
      if (Op == opPushMethodStr) Push(x);
      break;
    }
    case opPushDefault: Push(0); break;
    case opCopyParamData:
    case opCopyParamDataDef: {
      const uint32_t n = Index(), from = Address(), to = Address();
      const uint32_t def = Op == opCopyParamDataDef ? Index() : 0;
      const uint32_t src = Get32(from);
      const uint8_t* p;
      if (src == 0 && Op == opCopyParamDataDef) {
        if (uint64_t{def} + n > csize_) Fail("Code position out of range");
        p = cs_ + def;
      } else {
        p = Mem(src, n, false);
      }
      std::memmove(Mem(to, n, true), p, n);
      break;
    }
    case opCopyParamStr:
    case opCopyParamStrDef: {
      const uint32_t from = Address(), to = Address();
      const uint32_t def = Op == opCopyParamStrDef ? Index() : 0;
      const uint32_t src = Get32(from);
      uint32_t slot = Get32(to);
      if (src == 0 && Op == opCopyParamStrDef) {
        if (def >= csize_) Fail("Code position out of range");
        const char* text = reinterpret_cast<const char*>(cs_ + def);
        pool.Set(slot, std::string(text, strnlen(text, csize_ - def)));
      } else {
        pool.Assign(slot, Get32(src));
      }
      Put32(to, slot);
      break;
    }
    case opFreeStr: {
      const uint32_t a = Address();
      const uint32_t h = Get32(a);
      Put32(a, 0);
      pool.Release(h);
      break;
    }
    case opFreeRec: {
      const uint32_t a = Address(), m = Index(), t = Index();
      TZCPUModule* mod = mods_[cur_].Module->UsedModule(static_cast<int>(m));
      if (!mod) throw EPrintwick(Format(Trans("Used module %d is not available"), {m}));
      TScopeManager* scope = mod->ModuleScope();
      if (t < 1 || t > static_cast<uint32_t>(scope->Types.Count())) Fail("Invalid type reference");
      TBaseType* type = scope->Types.TypeAt(static_cast<int>(t) - 1);
      const auto size = static_cast<uint32_t>(std::max(0, type->GetSize()));
      type->FinalizeValue(std::span<uint8_t>(Mem(a, size, true), size));
      break;
    }
    case opLongCall:
    case opLongJump: {
      const uint32_t m = Index(), t = Index();
      Step();
      TZCPUModule* mod = mods_[cur_].Module->UsedModule(static_cast<int>(m));
      if (!mod) throw EPrintwick(Format(Trans("Used module %d is not available"), {m}));
      if (Op == opLongCall) {
        Push(cur_ + 1);
        Push(static_cast<uint32_t>(pos_));
      }
      SwitchTo(SlotOf(mod));
      pos_ = t;
      break;
    }
    case opJumpEQ: case opJumpNE: case opJumpLT: case opJumpLE: case opJumpGT: case opJumpGE: {
      const int64_t base = pos_;
      const int32_t s = Signed();
      const bool take = Op == opJumpEQ   ? cmpFlag_ == 0
                        : Op == opJumpNE ? cmpFlag_ != 0
                        : Op == opJumpLT ? cmpFlag_ < 0
                        : Op == opJumpLE ? cmpFlag_ <= 0
                        : Op == opJumpGT ? cmpFlag_ > 0
                                         : cmpFlag_ >= 0;
      if (take) Jump(base, s);
      break;
    }
    case opChr2Str: {
      const uint32_t s = Pop(), a = Address();
      const uint8_t c = *Mem(s, 1, false);
      Push(a);
      uint32_t slot = Get32(a);
      pool.Set(slot, CharToUtf8(c));
      Put32(a, slot);
      break;
    }
    case opDoubleConv: {
      const uint8_t first = Byte(), second = Byte();
      const uint32_t s = Pop(), a = Address();
      Push(a);
      int32_t iv = 0;
      long double ev = 0;
      if (FromInteger(first)) {
        switch (first) {
          case opSht2Int: iv = static_cast<int8_t>(*Mem(s, 1, false)); break;
          case opByt2Int: iv = *Mem(s, 1, false); break;
          case opSml2Int: iv = Load<int16_t>(Mem(s, 2, false)); break;
          default: iv = Load<uint16_t>(Mem(s, 2, false)); break;
        }
      } else if (FromExtended(first)) {
        switch (first) {
          case opSht2Ext: ev = static_cast<int8_t>(*Mem(s, 1, false)); break;
          case opByt2Ext: ev = *Mem(s, 1, false); break;
          case opSml2Ext: ev = Load<int16_t>(Mem(s, 2, false)); break;
          case opWrd2Ext: ev = Load<uint16_t>(Mem(s, 2, false)); break;
          case opSng2Ext: ev = Load<float>(Mem(s, 4, false)); break;
          case opDbl2Ext: ev = Load<double>(Mem(s, 8, false)); break;
          default: ev = static_cast<long double>(Load<int64_t>(Mem(s, 8, false))) / 10000.0L; break;
        }
      }
      switch (second) {
        case opInt2Sht: case opInt2Byt: *Mem(a, 1, true) = static_cast<uint8_t>(iv); break;
        case opInt2Sml: case opInt2Wrd: Store(Mem(a, 2, true), static_cast<uint16_t>(iv)); break;
        case opInt2Sng: Store(Mem(a, 4, true), static_cast<float>(iv)); break;
        case opInt2Dbl: Store(Mem(a, 8, true), static_cast<double>(iv)); break;
        case opInt2Cur: Store(Mem(a, 8, true), int64_t{iv} * 10000); break;
        case opExt2Sng: Store(Mem(a, 4, true), ToSingle(ev)); break;
        case opExt2Dbl: Store(Mem(a, 8, true), ToDouble(ev)); break;
        case opExt2Cur: {
          uint8_t b[kExtendedSize];
          StoreExtended(b, ev);
          Store(Mem(a, 8, true), ExtToCur(b));
          break;
        }
        default: break;
      }
      break;
    }
    case opAssignStr:
    case opLeftAssignStr:
    case opRightAssignStr: {
      uint32_t src = Pop(), dst = Pop();
      if (Op == opRightAssignStr) std::swap(src, dst);
      uint32_t slot = Get32(dst);
      pool.Assign(slot, Get32(src));
      Put32(dst, slot);
      if (Op != opAssignStr) Push(dst);
      break;
    }
    case opLoopTest: {
      const int64_t base = pos_;
      const int32_t s = Signed();
      Step();
      const uint32_t countAddr = Pop();
      const auto k = static_cast<int32_t>(Pop());
      const auto count = static_cast<int32_t>(Get32(countAddr));
      if (int64_t{count} < int64_t{k} + 1)
        pos_ = base + s;
      else
        Push(static_cast<uint32_t>(k + 1));
      break;
    }
    case opAddStr: {
      const uint32_t r = Pop(), l = Pop(), a = Address();
      Push(a);
      const std::string& left = pool.Get(Get32(l));
      const std::string& right = pool.Get(Get32(r));
      uint32_t slot = Get32(a);
      if (slot == Get32(l)) {
        pool.Append(slot, left, right);
      } else {
        std::string s;
        if (left.size() + right.size() > pool.MaxLength) TStringPool::TooLong();
        s.reserve(left.size() + right.size());
        s += left;
        s += right;
        pool.Set(slot, std::move(s));
      }
      Put32(a, slot);
      break;
    }
    case opBreakpoint: break;
    default:
      if (Op >= opEqBol && Op < opOrBol) {
        Compare(Op);
      } else if (Op >= opOrBol && Op <= opDivCur) {
        Binary(Op);
      } else if (Op >= opNotBol && Op <= opNegCur) {
        Unary(Op);
      } else if (Op >= opSht2Int && Op <= opExt2Cur) {
        const uint32_t s = Pop(), a = Address();
        Push(a);
        Convert(Op, s, a);
      } else if (Op >= opAddIntAssign && Op <= opDivCurAssign) {
        Compound(Op);
      } else {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", Op);
        throw EPrintwick(Format(Trans("Cannot execute command (%s)"), {std::string(hex)}));
      }
  }
}

}  // namespace zefa
