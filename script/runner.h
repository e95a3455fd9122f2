// The interpreter's runner (its files are listed in runner_internal.h).
// Every VM address is 32 bits: the top byte names
// a region of the run (1 = the run's stack, then the code and the data area
// of each module the run reaches), the low 24 bits an offset in it; every
// access is checked against the region's bounds, and code is read-only.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace zefa {

class TZCPUModule;
class TStringPool;
struct TNativeCall;
struct TCodeTranslation;
struct TFusedOp;
struct TClosedCall;
struct TExprStep;
namespace vmrun {
struct TPlaceBases;
}

// Process-wide limits of script runs (the GUI thread runs scripts).
struct TScriptLimits {
  // Control transfers (jumps, calls, returns, loop steps) one run may make;
  // 0 for no limit.
  int64_t MaxSteps = 0;
  // While set, every 1,024 control transfers a run calls ScriptInterrupt,
  // which stops it when a stop was requested and otherwise lets the user
  // interface react (script/script_cancel.h).
  std::atomic<bool> CancelRequest{false};
  // How deeply Execute calls may nest (natives that fire events).
  int MaxNesting = 64;
};
TScriptLimits& ScriptLimits();

// Whether runs use the fused sequences of their modules' translations (on
// by default); off, every instruction runs on its own, as the reference
// that the tests hold the fused runs against.
bool& ScriptFusing();

constexpr uint32_t kRegionBits = 24;
constexpr uint32_t kMaxRegionSize = uint32_t{1} << kRegionBits;
constexpr uint32_t kStackRegion = 1;
constexpr int kStageDwords = 256;

class TZCPURunner {
 public:
  explicit TZCPURunner(TZCPUModule* Module);
  ~TZCPURunner();
  TZCPURunner(const TZCPURunner&) = delete;
  TZCPURunner& operator=(const TZCPURunner&) = delete;

  // Runs the module from its start position to the outermost return or a
  // terminate instruction.
  void Run();

  // Len bytes at Address; EPrintwick when they leave their region or a
  // write aims at code. Inline: natives reach their results through it.
  uint8_t* Ptr(uint32_t Address, uint32_t Len, bool Write) {
    const TRegion& reg = regs_[Address >> kRegionBits];
    const uint32_t off = Address & (kMaxRegionSize - 1);
    if (reg.Base && uint64_t{off} + Len <= reg.Size && (!Write || reg.Writable)) return reg.Base + off;
    BadPtr(Address);
  }
  // The string pool the run's string values live in.
  TStringPool& Pool() const { return *pool_; }
  uint32_t Rd32(uint32_t Address);
  void Wr32(uint32_t Address, uint32_t Value);
  long double RdExt(uint32_t Address);
  void WrExt(uint32_t Address, long double Value);

  // Frees the run blocks kept for later runs, so that the next run starts
  // on a fresh, zeroed stack (tests that compare two runs).
  static void DropRunBlocks() { BlockPool().clear(); }
  // The stack that the run which ended last left in its block (kept for
  // later runs), or null: tests compare what two runs leave there.
  static const std::vector<uint8_t>* LastRunStack() {
    return BlockPool().empty() ? nullptr : &BlockPool().back()->Stack;
  }

  int64_t SP() const { return sp_; }
  int64_t BP() const { return bp_; }
  uint32_t StackSize() const { return stackSize_; }

  // A region of the run's address space: its bytes, or none.
  struct TRegion {
    uint8_t* Base;
    uint32_t Size;
    bool Writable;
  };

 private:
  struct TModSlot {
    TZCPUModule* Module;
    uint32_t CodeRegion, DataRegion;
    // The module's translation, used by the run; null without one.
    const TCodeTranslation* Translation;
    // The module's view for the run loop, fixed while the run lasts: its
    // code, its data area (null when it has none) and its fused sequences
    // by code position with the sequences themselves (null without).
    const uint8_t* Code;
    int64_t CodeSize;
    uint8_t* Data;
    const uint32_t* FusedAt;
    const TFusedOp* FusedOps;
    // The module last reached from this one by a long call, and its slot.
    TZCPUModule* LastUsed;
    uint32_t LastSlot;
    // This slot's view (code, data area, their regions) among all slots
    // of all runs, which translated steps bound to its places name.
    uint64_t View;
  };
  // What a run needs besides its registers; reused from run to run so that
  // starting an event allocates nothing.
  struct TRunBlock {
    std::vector<uint8_t> Stack;
    // Indexed by an address's top byte; unused entries have no base.
    std::array<TRegion, 256> Regions{};
    uint32_t RegionCount = 0;
    std::vector<TModSlot> Mods;
    // The call depths (ENTERs less RETURNs) at which an ENTER met a set
    // FOR re-entry flag, the deepest last: its RETURN sets the flag again.
    std::vector<int64_t> ForMarks;
  };
  static std::vector<std::unique_ptr<TRunBlock>>& BlockPool();
  [[noreturn]] static void BadPtr(uint32_t Address);
  static std::unique_ptr<TRunBlock> TakeBlock();

  // The private helpers stay inside the library and inline into the loop.
#define ZF_RUNNER_HOT [[gnu::always_inline, gnu::visibility("hidden")]] inline
#define ZF_RUNNER_LOCAL [[gnu::visibility("hidden")]]
  ZF_RUNNER_HOT uint8_t* Mem(uint32_t Address, uint32_t Len, bool Write);
  ZF_RUNNER_HOT uint32_t Get32(uint32_t Address);
  ZF_RUNNER_HOT void Put32(uint32_t Address, uint32_t Value);
  ZF_RUNNER_LOCAL long double GetExt(uint32_t Address);
  ZF_RUNNER_LOCAL void PutExt(uint32_t Address, long double Value);
  ZF_RUNNER_LOCAL uint32_t SlotOf(TZCPUModule* Module);
  ZF_RUNNER_HOT uint32_t UsedSlotOf(TZCPUModule* Module);
  ZF_RUNNER_HOT void SwitchTo(uint32_t Slot);
  ZF_RUNNER_HOT uint8_t Byte();
  ZF_RUNNER_HOT uint32_t Index();
  ZF_RUNNER_HOT int32_t Signed();
  ZF_RUNNER_HOT static int32_t UnZig(uint32_t Z);
  ZF_RUNNER_HOT uint32_t Address();
  ZF_RUNNER_HOT uint32_t MakeAddr(uint32_t Region, int64_t Offset);
  ZF_RUNNER_HOT void Push(uint32_t V);
  ZF_RUNNER_HOT uint32_t Pop();
  ZF_RUNNER_HOT void Reserve(int64_t N);
  ZF_RUNNER_HOT void Release(int64_t N);
  ZF_RUNNER_HOT void Stage(uint32_t V);
  ZF_RUNNER_HOT void Step();
  ZF_RUNNER_HOT void Jump(int64_t Base, int32_t Delta);
  ZF_RUNNER_LOCAL void CallNative(void (*Fn)(TNativeCall&), uint8_t Kind, bool HasResult, uint32_t Dest,
                                  int Staged);
  // A native of an integer result called, its value given back (which
  // CallNative would store).
  ZF_RUNNER_LOCAL int32_t CallIntNative(void (*Fn)(TNativeCall&), int Staged);
  // A native of a string result called, its result's place (Place, at
  // Dest) found by the caller: the place emptied and handed to the native,
  // as CallNative makes it.
  ZF_RUNNER_LOCAL void CallStrNative(void (*Fn)(TNativeCall&), uint8_t* Place, uint32_t Dest, int Staged);

 public:
  // The LONGCALL into a native stub and the ASSIGN of its result that the
  // step runner reached (a kCaseNativeCall step, the SP S0 at the LONGCALL,
  // Bases the runs' places): 0 where it is left to the loop with nothing
  // written that the plain instructions do not write again; 1 made, the
  // ASSIGN too; 2 made up to the ASSIGN, which the loop makes at
  // Bases.Pos with SP Bases.S0 (run_native_steps.cpp).
  ZF_RUNNER_LOCAL int CallNativeInRuns(const TExprStep& E, uint8_t* S0, vmrun::TPlaceBases& Bases);

 private:
  // The address Offset in the data area of used module Index.
  ZF_RUNNER_LOCAL uint32_t UsedData(uint32_t Index, uint32_t Offset);
  [[noreturn]] ZF_RUNNER_LOCAL void NativeMissing(int64_t SlotPos);
  ZF_RUNNER_LOCAL void Execute(uint8_t Op);
  ZF_RUNNER_LOCAL void Compare(uint8_t Op);
  ZF_RUNNER_LOCAL void Binary(uint8_t Op);
  ZF_RUNNER_LOCAL void Unary(uint8_t Op);
  ZF_RUNNER_LOCAL void Convert(uint8_t Op, uint32_t Src, uint32_t Dst);
  ZF_RUNNER_LOCAL void Compound(uint8_t Op);

#undef ZF_RUNNER_HOT
#undef ZF_RUNNER_LOCAL

  TZCPUModule* module_;
  TStringPool* pool_;
  std::unique_ptr<TRunBlock> block_;
  TRegion* regs_;
  uint32_t& nregs_;
  std::vector<TModSlot>& mods_;
  std::vector<uint8_t>& stack_;
  // The FOR re-entry flags of the frames below the current one, as the
  // depths of those that were set (TRunBlock::ForMarks).
  std::vector<int64_t>& forMarks_;
  uint8_t* ss_ = nullptr;
  uint32_t stackSize_ = 0;
  int64_t sp_ = 0, bp_ = 0;
  uint32_t cur_ = 0;
  const uint8_t* cs_ = nullptr;
  uint32_t csize_ = 0;
  uint32_t dataRegion_ = 0;
  int64_t pos_ = 0;
  uint32_t stage_[kStageDwords];
  int staged_ = 0;
  bool reentry_ = false;
  bool stop_ = false;
  int8_t cmpFlag_ = 0;
  // Control transfers so far, and how many the run may make.
  int64_t steps_ = 0, maxSteps_ = 0;
  // The frame (its BP) of the call into a closed callee last made, -1 for
  // none, and what that call knows (TClosedCall): the callee calls
  // nothing, so that the next RETURN from that frame is its own. Any
  // RETURN the plain way, and each run's start, forget it. (Kept here, out
  // of the loop's registers.)
  int64_t knownBp_ = -1;
  const TClosedCall* known_ = nullptr;
};

}  // namespace zefa
