// The runner's state and what the loop calls out to: the process-wide
// limits, the reused run blocks, the modules a run reaches (their regions
// and translations), checked memory access for natives, native calls with
// their results, and the rarer instructions (pushes of data and texts,
// parameter copies, record frees, long jumps, conversions in two steps,
// the arithmetic groups). The loop itself is in run_loop.cpp.
#include "script/runner.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"
#include "script/natives.h"
#include "script/runner_internal.h"
#include "script/script_cancel.h"
#include "script/vm_handles.h"

namespace zefa {

namespace vmrun {

// Text is the untranslated message: it goes through Trans here, so callers pass the plain English
// literal.
[[noreturn]] void Fail(const char* Text) { throw EPrintwick(Trans(Text)); }
// Prints all eight hex digits, hence nine bytes with the terminator. The first two are the region
// and the last six the offset: 02000010 is offset 16 in region 2.
[[noreturn]] void FailAddr(uint32_t A) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", A);
  throw EPrintwick(Format(Trans("Invalid memory access (%s)"), {std::string(hex)}));
}

}  // namespace vmrun

using namespace vmrun;

namespace {

// Treats C as a code point from 0 to 255. From 0x80 up it takes two bytes: 0xE9 gives 0xC0 | 3 =
// 0xC3, then 0x80 | 0x29 = 0xA9.
std::string CharToUtf8(uint8_t C) {
  if (C < 0x80) return std::string(1, static_cast<char>(C));
  return {static_cast<char>(0xC0 | (C >> 6)), static_cast<char>(0x80 | (C & 0x3F))};
}

// A string result's place handed to the native: emptied first, its old
// string released (the place stays where it is while the native runs: the
// regions are fixed once made, so SetStr writes it without a second look).
inline void HandResultPlace(TNativeCall& Call, TStringPool& Pool, uint8_t* Place) {
  uint32_t h;
  // The handle is copied out and the place zeroed before the release, so the place does not hold a
  // handle that has been given up. memcpy also allows for a place that is not aligned to four
  // bytes.
  std::memcpy(&h, Place, 4);
  std::memset(Place, 0, 4);
  Pool.Release(h);
  Call.ResultPlace = Place;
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

// The block is moved out of the pool, so a run nested in another gets a block of its own. The one
// returned last goes out first.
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
  // What an earlier run kept of its calls names its own slots.
  ++ModuleBindings;
  stackSize_ = Module->StackSize;
  // The vector only grows, and is at least 16 bytes so that data() is a real pointer even for a
  // stack size of 0. What a run may address is bounded by stackSize_, not by the vector: a module
  // with a 4,096-byte stack on a larger reused block still gets a region of 4,096.
  if (stack_.size() < std::max<uint32_t>(stackSize_, 16)) stack_.resize(std::max<uint32_t>(stackSize_, 16));
  // nregs_ refers to the block's own count, so here it still tells how many regions the earlier
  // run made. Clearing them keeps an address with a stale top byte from reaching that run's
  // modules.
  for (uint32_t i = 0; i < nregs_; ++i) regs_[i] = TRegion{nullptr, 0, false};
  nregs_ = 0;
  mods_.clear();
  forMarks_.clear();
  // Region 0 has no base, so address 0 and every other address with a zero top byte fails the
  // check.
  regs_[nregs_++] = TRegion{nullptr, 0, false};
  // Taken only after the resize above, which may move the stack's storage. The stack becomes
  // region 1, kStackRegion.
  ss_ = stack_.data();
  regs_[nregs_++] = TRegion{ss_, stackSize_, true};
}

// Gives back the translation counts that SlotOf took and returns the block to the pool. The
// regions stay filled in the block until the next constructor clears them.
TZCPURunner::~TZCPURunner() {
  ++ModuleBindings;
  for (const TModSlot& m : mods_)
    if (m.Translation) ReleaseTranslation(m.Translation);
  mods_.clear();
  auto& pool = BlockPool();
  // Nested runs each hold a block; a few are kept for the next runs.
  if (pool.size() < 8) pool.push_back(std::move(block_));
}

// Finds the module's slot, or adds one when the run reaches it for the first time. Slots are only
// appended during a run, so an index stays good, but push_back may move the slots themselves:
// references into mods_ must not be kept across this call.
uint32_t TZCPURunner::SlotOf(TZCPUModule* Module) {
  for (uint32_t i = 0; i < mods_.size(); ++i)
    if (mods_[i].Module == Module) return i;
  // A region number must fit the address's top byte. With regions 0 and 1 taken and two per
  // module, 127 modules fit; the 128th fails here.
  if (nregs_ + 2 > 256) Fail("Too many modules in one script run");
  std::vector<uint8_t>& data = Module->DataArea();
  const uint32_t code = nregs_;
  // Code and data take neighbouring regions: 2 and 3 for the first module, 4 and 5 for the second.
  // Raw pointers are kept, so neither buffer may be reallocated while the run lasts.
  regs_[nregs_++] = TRegion{Module->Code.data(), static_cast<uint32_t>(Module->Code.size()), false};
  regs_[nregs_++] = TRegion{data.data(), static_cast<uint32_t>(data.size()), true};
  const TRegion& dataReg = regs_[code + 1];
  // The translation settles whether a sequence's data places lie within
  // the area, so the run checks only the frame.
  const uint32_t dataSize = dataReg.Base ? dataReg.Size : 0;
  const TCodeTranslation* translation = ScriptFusing() ? Module->Translation(dataSize).get() : nullptr;
  // Counted per slot as in use by this run; the destructor makes the matching ReleaseTranslation
  // call.
  if (translation) ++translation->Users;
  const uint32_t* fusedAt = translation && !translation->At.empty() ? translation->At.data() : nullptr;
  static std::atomic<uint64_t> views{0};
  // The counter starts at 0 and one is added, so the first view is 1 and a View of 0 names no
  // slot.
  mods_.push_back({Module, code, code + 1, translation, regs_[code].Base, regs_[code].Size, dataReg.Base, fusedAt,
                   fusedAt ? translation->Ops.data() : nullptr, nullptr, 0, views.fetch_add(1, std::memory_order_relaxed) + 1});
  return static_cast<uint32_t>(mods_.size() - 1);
}

long double TZCPURunner::GetExt(uint32_t A) { return LoadExtended(Mem(A, kExtendedSize, false)); }

void TZCPURunner::PutExt(uint32_t A, long double V) { StoreExtended(Mem(A, kExtendedSize, true), V); }

void TZCPURunner::BadPtr(uint32_t A) { FailAddr(A); }
uint32_t TZCPURunner::Rd32(uint32_t A) { return Get32(A); }
void TZCPURunner::Wr32(uint32_t A, uint32_t V) { Put32(A, V); }
long double TZCPURunner::RdExt(uint32_t A) { return GetExt(A); }
void TZCPURunner::WrExt(uint32_t A, long double V) { PutExt(A, V); }

uint32_t TZCPURunner::UsedData(uint32_t Index, uint32_t Offset) {
  // The index counts in the used modules of the module now running, so the same Index may mean
  // another module after a switch.
  TZCPUModule* m = mods_[cur_].Module->UsedModule(static_cast<int>(Index));
  if (!m) throw EPrintwick(Format(Trans("Used module %d is not available"), {Index}));
  return MakeAddr(mods_[SlotOf(m)].DataRegion, Offset);
}

// Called once a native is found to be missing; only then is its name looked up, with "?" for an
// empty one.
void TZCPURunner::NativeMissing(int64_t SlotPos) {
  std::string name = mods_[cur_].Module->ExternalAt(static_cast<int32_t>(SlotPos));
  throw EPrintwick(Format(Trans("Native function %s is not available"), {name.empty() ? std::string("?") : name}));
}

// Calls a native on the Staged values in stage_ and stores its result at Dest by Kind. If the
// native throws, nothing is stored, though a string place has already been emptied.
[[gnu::aligned(64)]] void TZCPURunner::CallNative(TZefaNativeAdapter Fn, uint8_t Kind, bool HasResult,
                                                      uint32_t Dest, int Staged) {
  TNativeCall call{*this, stage_, Staged};
  call.Strings = pool_;
  if (HasResult && (Kind == tkStr || Kind == tkCpx)) {
    // A string's Dest is checked before the native runs. For the simple kinds below it is checked
    // only afterwards, when the native's effects have already happened.
    if (Kind == tkStr) HandResultPlace(call, *pool_, Mem(Dest, 4, true));
    call.ResultAddress = Dest;
  }
  Fn(call);
  if (!HasResult) return;
  switch (Kind) {
    // Only the low byte is kept: a result of 300 stores 44.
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

// Place and Dest must name the same four bytes; Place is not checked again here.
void TZCPURunner::CallStrNative(TZefaNativeAdapter Fn, uint8_t* Place, uint32_t Dest, int Staged) {
  TNativeCall call{*this, stage_, Staged};
  call.Strings = pool_;
  HandResultPlace(call, *pool_, Place);
  call.ResultAddress = Dest;
  Fn(call);
}

int32_t TZCPURunner::CallIntNative(TZefaNativeAdapter Fn, int Staged) {
  TNativeCall call{*this, stage_, Staged};
  call.Strings = pool_;
  Fn(call);
  return call.OrdinalResult;
}

// The instructions the run loop leaves to a call (string constants,
// parameters, assignments and concatenation are in the loop itself).
void TZCPURunner::Execute(uint8_t Op) {
  TStringPool& pool = *pool_;
  switch (Op) {
    // Slips the address in beneath the value on top, which stays on top.
    case opPushMethodAddr: {
      const uint32_t x = Pop();
      Push(Address());
      Push(x);
      break;
    }
    case opPushData: {
      // Declarators are evaluated left to right, so this order is the operands' order in the code;
      // swapping them would misread the instruction.
      const uint32_t n = Index(), a = Address();
      const uint8_t* src = Mem(a, n, false);
      Reserve(n);
      // memmove, because the source may itself lie in the stack and overlap the reserved bytes.
      std::memmove(ss_ + sp_, src, n);
      break;
    }
    case opCopyParamData:
    case opCopyParamDataDef: {
      const uint32_t n = Index(), from = Address(), to = Address();
      const uint32_t def = Op == opCopyParamDataDef ? Index() : 0;
      // The place at from holds the address of the value, not the value. An address of 0 selects
      // the default in the Def form; in the plain form it fails as an access to region 0.
      const uint32_t src = Get32(from);
      const uint8_t* p;
      if (src == 0 && Op == opCopyParamDataDef) {
        // Summed in 64 bits: def 0xFFFFFFFF with n 4 would wrap to 3 in 32 bits and pass. The
        // default's bytes lie in the current module's code.
        if (uint64_t{def} + n > csize_) Fail("Code position out of range");
        p = cs_ + def;
      } else {
        p = Mem(src, n, false);
      }
      std::memmove(Mem(to, n, true), p, n);
      break;
    }
    case opFreeStr: {
      const uint32_t a = Address();
      const uint32_t h = Get32(a);
      // Cleared before the release, so a place that cannot be written fails with its handle still
      // held.
      Put32(a, 0);
      pool.Release(h);
      break;
    }
    case opFreeRec: {
      const uint32_t a = Address(), m = Index(), t = Index();
      TZCPUModule* mod = mods_[cur_].Module->UsedModule(static_cast<int>(m));
      if (!mod) throw EPrintwick(Format(Trans("Used module %d is not available"), {m}));
      TScopeManager* scope = mod->ModuleScope();
      // Type references count from 1 within module m's scope: t = 1 is TypeAt(0).
      if (t < 1 || t > static_cast<uint32_t>(scope->Types.Count())) Fail("Invalid type reference");
      TBaseType* type = scope->Types.TypeAt(static_cast<int>(t) - 1);
      // A negative size becomes 0 instead of a huge unsigned length.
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
        // The return place is pushed before SwitchTo, while cur_ and pos_ still name the caller;
        // with both operands read, pos_ is just past this instruction. The slot goes up by one, so
        // slot 0 is pushed as 1.
        Push(cur_ + 1);
        Push(static_cast<uint32_t>(pos_));
      }
      SwitchTo(SlotOf(mod));
      pos_ = t;
      break;
    }
    case opJumpEQ: case opJumpNE: case opJumpLT: case opJumpLE: case opJumpGT: case opJumpGE: {
      // The distance counts from where the operand begins, so the position is saved before Signed
      // moves it. The operand is read even when the jump is not taken, to get past it.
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
      // The handle now in the place goes to Set, and the handle that Set leaves in slot is written
      // back.
      uint32_t slot = Get32(a);
      pool.Set(slot, CharToUtf8(c));
      Put32(a, slot);
      break;
    }
    // Two conversions in one instruction: first loads the source into iv or ev, second stores from
    // the same one. A byte 5 through opByt2Int and opInt2Cur becomes iv = 5 and is stored as
    // 50000.
    case opDoubleConv: {
      const uint8_t first = Byte(), second = Byte();
      const uint32_t s = Pop(), a = Address();
      Push(a);
      int32_t iv = 0;
      long double ev = 0;
      if (FromInteger(first)) {
        switch (first) {
          // The cast brings in the sign: byte 0xFF loads as -1 here but as 255 for opByt2Int.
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
          // Currency is a 64-bit count of ten-thousandths: 12345 loads as 1.2345.
          default: ev = static_cast<long double>(Load<int64_t>(Mem(s, 8, false))) / 10000.0L; break;
        }
      }
      switch (second) {
        // Signed and unsigned targets share a store, as the low bits are the same: -1 stores 0xFF
        // either way.
        case opInt2Sht: case opInt2Byt: *Mem(a, 1, true) = static_cast<uint8_t>(iv); break;
        case opInt2Sml: case opInt2Wrd: Store(Mem(a, 2, true), static_cast<uint16_t>(iv)); break;
        case opInt2Sng: Store(Mem(a, 4, true), static_cast<float>(iv)); break;
        case opInt2Dbl: Store(Mem(a, 8, true), static_cast<double>(iv)); break;
        // Widened before multiplying: 300000 * 10000 is 3,000,000,000, too large for 32 bits.
        case opInt2Cur: Store(Mem(a, 8, true), int64_t{iv} * 10000); break;
        case opExt2Sng: Store(Mem(a, 4, true), ToSingle(ev)); break;
        case opExt2Dbl: Store(Mem(a, 8, true), ToDouble(ev)); break;
        case opExt2Cur: {
          uint8_t b[kExtendedSize];
          // ExtToCur takes the value in its stored byte form, hence the detour through a buffer.
          StoreExtended(b, ev);
          Store(Mem(a, 8, true), ExtToCur(b));
          break;
        }
        default: break;
      }
      break;
    }
    case opBreakpoint: break;
    default:
      // The groups are told apart by opcode ranges, so they depend on the order of the opcode
      // values: a new opcode must fall within its own group's range.
      if (Op >= opEqBol && Op < opOrBol) {
        Compare(Op);
      } else if (Op >= opOrBol && Op <= opDivCur) {
        Binary(Op);
      } else if (Op >= opNotBol && Op <= opNegCur) {
        Unary(Op);
      } else if (Op >= opSht2Int && Op <= opExt2Cur) {
        const uint32_t s = Pop(), a = Address();
        // The destination's address stays on the stack as the instruction's result, as in the
        // two-step conversion above.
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
