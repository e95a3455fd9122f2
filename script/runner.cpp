#include "script/runner.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"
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

long double CheckExt(long double V) {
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

int64_t CurMul(int64_t L, int64_t R) {
  return RoundCur(static_cast<long double>(L) * static_cast<long double>(R) / 10000.0L);
}

int64_t CurDiv(int64_t L, int64_t R) {
  if (R == 0) Fail(L == 0 ? "Invalid floating point operation" : "Floating point division by zero");
  return RoundCur(static_cast<long double>(L) / static_cast<long double>(R) * 10000.0L);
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
      forFlags_(block_->ForFlags) {
  stackSize_ = Module->StackSize;
  if (stack_.size() < std::max<uint32_t>(stackSize_, 16)) stack_.resize(std::max<uint32_t>(stackSize_, 16));
  for (uint32_t i = 0; i < nregs_; ++i) regs_[i] = TRegion{nullptr, 0, false};
  nregs_ = 0;
  mods_.clear();
  forFlags_.clear();
  regs_[nregs_++] = TRegion{nullptr, 0, false};
  ss_ = stack_.data();
  regs_[nregs_++] = TRegion{ss_, stackSize_, true};
}

TZCPURunner::~TZCPURunner() {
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
  mods_.push_back({Module, code, code + 1});
  return static_cast<uint32_t>(mods_.size() - 1);
}

inline void TZCPURunner::SwitchTo(uint32_t Slot) {
  cur_ = Slot;
  const TRegion& code = regs_[mods_[Slot].CodeRegion];
  cs_ = code.Base;
  csize_ = code.Size;
  dataRegion_ = mods_[Slot].DataRegion;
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

long double TZCPURunner::GetExt(uint32_t A) {
  uint8_t b[kExtendedSize];
  std::memcpy(b, Mem(A, kExtendedSize, false), kExtendedSize);
  return ExtendedToLongDouble(b);
}

void TZCPURunner::PutExt(uint32_t A, long double V) {
  uint8_t b[kExtendedSize];
  LongDoubleToExtended(V, b);
  std::memcpy(Mem(A, kExtendedSize, true), b, kExtendedSize);
}

uint8_t* TZCPURunner::Ptr(uint32_t A, uint32_t Len, bool Write) { return Mem(A, Len, Write); }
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
  const TNativeTable& natives = TNativeTable::Instance();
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
  int64_t csize, pos, sp, bp, steps;
  uint32_t dreg;
  bool reentry;
  int staged = 0;
  uint8_t op;

#define ZF_SAVE() (pos_ = pos, sp_ = sp, bp_ = bp, steps_ = steps, reentry_ = reentry)
#define ZF_LOAD()                                                                                     \
  (cs = cs_, csize = csize_, dreg = dataRegion_, pos = pos_, sp = sp_, bp = bp_, steps = steps_, \
   reentry = reentry_)
  ZF_LOAD();

  // A code read past either end of the code fails; the unsigned compare
  // also catches a position that a jump made negative.
  const auto inCode = [&](int64_t At) __attribute__((always_inline)) {
    return static_cast<uint64_t>(At) < static_cast<uint64_t>(csize);
  };
  const auto byte = [&]() __attribute__((always_inline)) -> uint8_t {
    if (!inCode(pos)) Fail("Code position out of range");
    return cs[pos++];
  };
  const auto index = [&]() __attribute__((always_inline)) -> uint32_t {
    if (!inCode(pos)) Fail("Code position out of range");
    uint32_t v;
    if (!IndexAt(cs, csize, pos, v)) Fail("Code position out of range");
    return v;
  };
  const auto mem = [&](uint32_t A, uint32_t Len, bool Write) __attribute__((always_inline)) -> uint8_t* {
    const TRegion& reg = regs[A >> kRegionBits];
    const uint32_t off = A & (kMaxRegionSize - 1);
    if (!reg.Base || uint64_t{off} + Len > reg.Size || (Write && !reg.Writable)) FailAddr(A);
    return reg.Base + off;
  };
  const auto get32 = [&](uint32_t A) __attribute__((always_inline)) { return Load<uint32_t>(mem(A, 4, false)); };
  const auto put32 = [&](uint32_t A, uint32_t V) __attribute__((always_inline)) { Store(mem(A, 4, true), V); };
  const auto address = [&]() __attribute__((always_inline)) -> uint32_t {
    const uint8_t b = byte();
    uint32_t v = b & 63;
    if (v == 63) v = index();
    switch (b >> 6) {
      case 0: return MakeAddr(kStackRegion, bp + UnZig(v));
      case 1: return MakeAddr(kStackRegion, sp + UnZig(v));
      case 2: return MakeAddr(dreg, v);
      default: {
        const uint32_t off = index();
        return UsedData(v, off);
      }
    }
  };
  const auto push = [&](uint32_t V) __attribute__((always_inline)) {
    if (sp - 4 < 0) Fail("Stack Overflow");
    sp -= 4;
    Store(ss + sp, V);
  };
  const auto pop = [&]() __attribute__((always_inline)) -> uint32_t {
    if (sp + 4 > ssize) Fail("Stack Underflow");
    const uint32_t v = Load<uint32_t>(ss + sp);
    sp += 4;
    return v;
  };
  const auto step = [&]() __attribute__((always_inline)) {
    if (++steps > maxSteps) Fail("Script stopped: step limit reached");
    if ((steps & 1023) == 0 && limits.CancelRequest.load(std::memory_order_relaxed))
      ScriptInterrupt();
  };
  const auto stage = [&](uint32_t V) __attribute__((always_inline)) {
    if (staged >= kStageDwords) Fail("Too many native arguments");
    stage_[staged++] = V;
  };

  static_assert(opPushAddr == 1 && opPushVar == 3 && opPushConst == 5 && opPop == 9 && opEnter == 10);
  static_assert(opLoadVar == 17 && opLoadData == 18 && opReturn == 19 && opReturnRes == 20 && opCall == 21);
  static_assert(opCallExternalFunc == 22 && opCallExternalProc == 23 && opJump == 31 && opEqBol + 6 == 39);
  static_assert(opAddInt == 72 && opOrInt == 77 && opShrInt == 81 && opAssign == 119 && opRightAssign == 121);
  static_assert(opBeginForTo == 136 && opEndFor == 138 && opIfTest == 140 && opNop == 141 && opTerminate == 142);
  static const void* const kHandlers[256] = {
      &&L_Other, &&L_PushAddr, &&L_Other, &&L_PushVar, &&L_Other, &&L_PushConst, &&L_Other, &&L_Other,
      &&L_Other, &&L_Pop, &&L_Enter, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other,
      &&L_Other, &&L_LoadVar, &&L_LoadData, &&L_Return, &&L_ReturnRes, &&L_Call, &&L_CallFunc, &&L_CallProc,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Jump,
      &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_Other, &&L_EqInt,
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

#define ZF_NEXT()                                                \
  do {                                                           \
    if (!inCode(pos)) Fail("Code position out of range");        \
    op = cs[pos++];                                              \
    goto* kHandlers[op];                                         \
  } while (0)

  ZF_NEXT();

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
  if (sp - n < 0) Fail("Stack Overflow");
  sp -= n;
  std::memset(ss + sp, 0, n);
  forFlags_.push_back(reentry);
  reentry = false;
  ZF_NEXT();
}
L_Return:
L_ReturnRes: {
  const uint32_t n = index();
  step();
  if (bp > ssize) Fail("Stack Underflow");
  sp = bp;
  bp = pop();
  if (!forFlags_.empty()) {
    reentry = forFlags_.back();
    forFlags_.pop_back();
  } else {
    reentry = false;
  }
  if (op == opReturn && sp == ssize) goto L_Done;
  const uint32_t ret = pop(), mod = pop();
  if (sp + n > ssize) Fail("Stack Underflow");
  sp += n;
  if (mod == 0 || mod > mods_.size()) Fail("Invalid module reference");
  SwitchTo(mod - 1);
  cs = cs_;
  csize = csize_;
  dreg = dataRegion_;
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
    const TZefaNativeAdapter fn = slot ? natives.At(slot - 1) : nullptr;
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

L_Other:
  ZF_SAVE();
  Execute(op);
  ZF_LOAD();
  ZF_NEXT();

L_Done:
  ZF_SAVE();
  stop_ = true;
#undef ZF_NEXT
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
      TStringPool::Instance().Release(h);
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
  } else {
    const long double v = GetExt(Src);
    switch (Op) {
      case opExt2Sng: Store(Mem(Dst, 4, true), ToSingle(v)); break;
      case opExt2Dbl: Store(Mem(Dst, 8, true), ToDouble(v)); break;
      default: Store(Mem(Dst, 8, true), RoundCur(v * 10000.0L)); break;
    }
  }
}

void TZCPURunner::Compound(uint8_t Op) {
  const uint32_t r = Pop(), d = Pop();
  if (Op <= opMulIntAssign) {
    const uint32_t x = Get32(d), y = Get32(r);
    Put32(d, Op == opAddIntAssign ? x + y : Op == opSubIntAssign ? x - y : x * y);
  } else if (Op <= opDivExtAssign) {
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
      pool.Set(slot, std::string(text, strnlen(text, n)));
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
        case opExt2Cur: Store(Mem(a, 8, true), RoundCur(ev * 10000.0L)); break;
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
