// The passes of a FOR loop whose body is one fkExpr run of extended
// arithmetic (fhLoopExpr), made on the x87 with the places that the passes
// read again kept in its registers from step to step and pass to pass.
//
// On the ten bytes an extended operation costs some fifty instructions;
// on the x87 it costs a few, but a value read back from the ten bytes an
// x87 store has just written waits for that store, and the x87's ten-byte
// stores themselves are slow. A loop's running total or mean is written by
// one pass and read by the next, and an operation's result is read by the
// one after it: a kept place is read from its register and written to
// memory once, where the passes stop (at their end, at a step that would
// fail, before the step limit or a cancel check), so that memory is then
// as the plain run leaves it. The other places are stored at once.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "runtime/classes/extended_float.h"
#include "script/runner_internal.h"

namespace zefa::vmrun {

namespace {

// What a step of the passes makes: the value steps, then (in a body of
// runs joined by IFs and JUMPs) an extended comparison with the IFTEST
// that tests it, a run's end going on to another without a jump, a JUMP
// (a step), the ENDFOR with its head's re-entry (two steps), and an
// integer comparison with its IFTEST.
// After them, a double widened to an extended and an extended narrowed to
// a double (with the ASSIGN 8 of its result, D its place).
enum THeldKind : uint8_t {
  hkExt, hkFromInt, hkInt, hkAssign4, hkAssign10, hkAssign, hkIf, hkGoto, hkJump, hkPass, hkIfInt, hkFromDbl, hkToDbl
};

// The places kept in x87 registers at most. A step runs as a case of its
// own form (its operation, where its operands come from and where its
// results go), so that it makes no test of these: two places and the
// result of the step before make 768 forms of an extended operation.
// (Cases of where the results go apart from the operation's made each
// step jump twice, which cost loops of few steps more than it gained.)
constexpr int kKept = 2;

// (Made as THeldStep{}, all zero; an array of them is left unset until
// its steps are made. Sixty-four bytes, so that the passes find a step
// by its index with a shift.)
struct alignas(64) THeldStep {
  THeldKind Kind;
  uint8_t Op;
  // Where L and R come from: 0 their places, k + 1 the value of the place
  // kept in register k, kSourcePrevious the result of the step before.
  // Where the result goes: T, and D where the step has its ASSIGN, each at
  // once (0) or into the register that keeps it (k + 1).
  uint8_t SrcL, SrcR, KeepT, KeepD;
  // Its case in HeldLoop (see SetForms).
  uint16_t Form;
  // The control steps: where they go on (an IF's when its comparison
  // holds), and where an IF goes when it does not; the run a step belongs
  // to (kNoRun for a JUMP or ENDFOR of no run).
  uint8_t To, Else;
  uint8_t Run;
  uint32_t Size;
  const uint8_t* L;
  const uint8_t* R;
  uint8_t* T;
  // An extended operation with the ASSIGN 10 of its result after it: that
  // ASSIGN's place, which the step writes after T.
  uint8_t* D;
  const TExprStep* Step;
};

// The places whose values are kept in registers, and for each the first
// step that writes it.
struct TKept {
  uint8_t* Place[kKept] = {};
  int First[kKept] = {};
  int Count = 0;
};

// An operand's source that is the result of the step before.
constexpr uint8_t kSourcePrevious = kKept + 1;

// Loops of fewer passes run as the other steps do: finding what to keep
// costs about as much as some passes.
constexpr int64_t kHeldMinPasses = 16;

inline bool Overlap(const uint8_t* A, size_t NA, const uint8_t* B, size_t NB) { return A < B + NB && B < A + NA; }

inline bool IsValue(const THeldStep& S) { return S.Kind <= hkFromInt || S.Kind == hkFromDbl; }
static_assert(hkExt == 0 && hkFromInt == 1);

// The bytes the step S writes at T, and reads at L (and R).
// (By kind; 0 for an ASSIGN of another size, which writes and reads its
// Size; the control steps other than the IFs have no places.)
constexpr uint8_t kWritten[] = {kExtendedSize, kExtendedSize, 4, 4, kExtendedSize, 0, 1, 0, 0, 0, 1, kExtendedSize, 8};
constexpr uint8_t kRead[] = {kExtendedSize, 4, 4, 4, kExtendedSize, 0, kExtendedSize, 0, 0, 0, 4, 8, kExtendedSize};
static_assert(sizeof(kWritten) == hkToDbl + 1 && sizeof(kRead) == hkToDbl + 1);
inline size_t Written(const THeldStep& S) { return S.Kind == hkAssign ? S.Size : kWritten[S.Kind]; }
inline size_t Read(const THeldStep& S) { return S.Kind == hkAssign ? S.Size : kRead[S.Kind]; }
// Whether the step reads R besides L.
inline bool ReadsTwo(const THeldStep& S) { return (1u << S.Kind) & (1u << hkExt | 1u << hkInt | 1u << hkIf | 1u << hkIfInt); }

// The record step E as a step of the passes, appended to Steps (N of
// them), R the step after it in the record: false where it is of a kind
// they leave to the other runner. An extended operation takes the ASSIGN
// 10 of its result after it (R then moved past it); a compound assignment
// is the operation of its place and its operand into its place. Places
// are found where Pbase is given.
template <bool Places>
[[gnu::always_inline]] inline bool AddHeldStep(const TExprStep*& R, const TExprStep* End, uint8_t* const* Pbase, THeldStep* Steps, int& N,
                 bool& Ext) {
  const TExprStep& e = *R;
  if (N == kMaxLoopExprSteps) return false;
  THeldStep s{};
  s.Op = e.Op;
  TFusedOperand l = e.L, r = e.R;
  switch (e.Kind) {
    case esExt:
      if (e.Op < opAddExt || e.Op > opDivExt) return false;
      s.Kind = hkExt;
      Ext = true;
      break;
    case esCompound:
      if (LoudRun(e.Run) != xsExtCompound || e.Op < opAddExtAssign || e.Op > opAddExtAssign + 3) return false;
      s.Kind = hkExt;
      s.Op = static_cast<uint8_t>(opAddExt + (e.Op - opAddExtAssign));
      l = e.T;
      r = e.L;
      Ext = true;
      break;
    case esIntToExt: s.Kind = hkFromInt; break;
    case esInt: s.Kind = hkInt; break;
    case esAssign: s.Kind = e.Size == 4 ? hkAssign4 : e.Size == kExtendedSize ? hkAssign10 : hkAssign; break;
    case esConv:
      if (e.Op != opDbl2Ext && e.Op != opExt2Dbl) return false;
      s.Kind = e.Op == opDbl2Ext ? hkFromDbl : hkToDbl;
      break;
    default: return false;
  }
  s.Size = e.Size;
  const auto at = [Pbase](const TFusedOperand& O) { return Places ? Pbase[O.Kind] + O.Offset : nullptr; };
  s.L = at(l);
  s.R = at(r);
  s.T = at(e.T);
  s.Step = R;
  if (s.Kind == hkExt && e.Kind == esExt && R + 1 != End && R[1].Kind == esAssign && R[1].Size == kExtendedSize &&
      R[1].L.Kind == e.T.Kind && R[1].L.Offset == e.T.Offset) {
    ++R;
    s.D = at(R->T);
  }
  // A narrowing takes the ASSIGN 8 of its result after it (else D is T).
  if (s.Kind == hkToDbl) {
    s.D = s.T;
    if (R + 1 != End && R[1].Kind == esAssign && R[1].Size == 8 && R[1].L.Kind == e.T.Kind &&
        R[1].L.Offset == e.T.Offset)
      s.D = at((++R)->T);
  }
  Steps[N++] = s;
  return true;
}

// The run's steps (its record, pushes left out) as the passes make them;
// false where one is of a kind they leave to the other runner, or the run
// has no extended operation.
bool HeldSteps(const TExprStep* Record, const TExprStep* End, uint8_t* const* pbase, THeldStep* Steps, int& N) {
  N = 0;
  // A run of integer steps alone is found at a glance.
  bool ext = false;
  for (const TExprStep* r = Record; r != End && !ext; ++r) ext = r->Kind == esExt || r->Kind == esCompound;
  if (!ext) return false;
  for (const TExprStep* r = Record; r != End; ++r) {
    if (r->Kind == esPush) continue;
    if (!AddHeldStep<true>(r, End, pbase, Steps, N, ext)) return false;
  }
  return ext;
}

// Whether the place P may be kept in a register: every step that writes a
// byte of it writes it whole as an extended result (T or D), every step
// that reads a byte of it reads it whole as an extended operand (which then
// takes the register) or copies it whole by an ASSIGN 10 (which then stores
// the register), and the loop's counter and limit lie elsewhere.
// Writes and Reads count those writes and reads; Carried tells whether a
// read comes before the first write (at a step that reads it and writes
// it, or earlier), so that a pass reads the value the pass before wrote.
bool Keepable(const THeldStep* Steps, int N, const uint8_t* P, const TExprLoop& Loop, int& Writes, int& Reads,
              bool& Carried) {
  Writes = Reads = 0;
  Carried = false;
  if (Overlap(P, kExtendedSize, Loop.Var, 4) || Overlap(P, kExtendedSize, Loop.Limit, 4)) return false;
  for (int j = 0; j < N; ++j) {
    const THeldStep& s = Steps[j];
    const bool value = IsValue(s);
    const bool two = ReadsTwo(s);
    for (const uint8_t* r : {s.L, two ? s.R : nullptr}) {
      if (!r || !Overlap(P, kExtendedSize, r, Read(s))) continue;
      if ((s.Kind != hkExt && s.Kind != hkIf && s.Kind != hkAssign10) || r != P) return false;
      Carried = Carried || Writes == 0;
      ++Reads;
    }
    for (const uint8_t* w : {static_cast<const uint8_t*>(s.T), static_cast<const uint8_t*>(s.D)}) {
      if (!w || !Overlap(P, kExtendedSize, w, w == s.T || s.Kind == hkToDbl ? Written(s) : kExtendedSize)) continue;
      if (!value || w != P || s.Kind == hkFromDbl) return false;  // (see run_held_doubles.inc)
      ++Writes;
    }
  }
  return Writes > 0;
}

// Which places are kept in registers (up to kKept), and where each step
// takes its operands from and puts its results. A place read back gains
// most (read straight after an x87 store, it waits for the store); then
// each write saves a store (the x87's ten-byte stores are slow, and a kept
// place is stored once, where the passes stop). Where CarriedFirst is set
// (the bodies with IFs), the places that a pass reads from the one before
// (a running total, say) go first: kept in memory, each pass's operation on
// such a place waits for the store of the pass before, a chain the passes
// cannot overlap, where a place written and then read within a pass holds
// up that pass alone.
void PlanKept(THeldStep* Steps, int N, const TExprLoop& Loop, TKept& Kept, bool CarriedFirst) {
  uint8_t* places[2 * kMaxLoopExprSteps];
  int gain[2 * kMaxLoopExprSteps], first[2 * kMaxLoopExprSteps], count = 0;
  for (int i = 0; i < N; ++i) {
    if (!IsValue(Steps[i])) continue;
    for (uint8_t* p : {Steps[i].T, Steps[i].D}) {
      bool seen = !p;
      for (int c = 0; c < count && !seen; ++c) seen = places[c] == p;
      int writes, reads;
      bool carried;
      if (seen || !Keepable(Steps, N, p, Loop, writes, reads, carried)) continue;
      places[count] = p;
      first[count] = i;
      gain[count++] = writes + 2 * reads + (CarriedFirst && carried ? 4 * kMaxLoopExprSteps : 0);
    }
  }
  Kept.Count = 0;
  while (Kept.Count < kKept) {
    int best = -1;
    for (int c = 0; c < count; ++c)
      if (gain[c] > 0 && (best < 0 || gain[c] > gain[best])) best = c;
    if (best < 0) break;
    Kept.Place[Kept.Count] = places[best];
    Kept.First[Kept.Count++] = first[best];
    gain[best] = 0;
  }
  const auto slot = [&](const uint8_t* P) -> uint8_t {
    for (int k = 0; k < Kept.Count; ++k)
      if (P && Kept.Place[k] == P) return static_cast<uint8_t>(k + 1);
    return 0;
  };
  for (int j = 0; j < N; ++j) {
    THeldStep& s = Steps[j];
    if (s.Kind == hkExt || s.Kind == hkIf || s.Kind == hkToDbl) {
      // An operand that the value step just before gave (and stored)
      // comes from the register too, unless that step wrote a second place
      // over part of the first.
      const THeldStep* b = j > 0 && IsValue(Steps[j - 1]) ? &Steps[j - 1] : nullptr;
      const bool whole = b && (!b->D || b->D == b->T || !Overlap(b->T, kExtendedSize, b->D, kExtendedSize));
      const auto source = [&](const uint8_t* O) -> uint8_t {
        const uint8_t k = slot(O);
        return k ? k : whole && (O == b->T || O == b->D) ? kSourcePrevious : 0;
      };
      s.SrcL = source(s.L);
      s.SrcR = source(s.R);
    }
    // An ASSIGN 10 of a kept place stores its register.
    if (s.Kind == hkAssign10) s.SrcL = slot(s.L);
    if (IsValue(s)) {
      s.KeepT = slot(s.T);
      s.KeepD = slot(s.D);
    }
  }
}

// The forms of the steps: an integer operation, the ASSIGNs, an
// integer's conversion by where it puts its result, and from kFormExt an
// extended operation by its operation, the sources of its operands and
// where it puts its results (T, then D or none).
enum THeldForm : uint16_t { hfInt = 1, hfAssign4, hfAssign10, hfAssign, hfFromInt, kFormExt = hfFromInt + kKept + 1 };
constexpr int kSources = kKept + 2;
constexpr int ExtForm(int Op, int L, int R, int T, int D) {
  return kFormExt + (((Op * kSources + L) * kSources + R) * (kKept + 1) + T) * (kKept + 2) + D;
}
// After the extended operations: an extended comparison with its IFTEST
// by its relation (RelForm) and the sources of its operands, then a run's
// end going on, a JUMP and an ENDFOR's pass.
constexpr int kFormIf = ExtForm(4, 0, 0, 0, 0);
constexpr int IfForm(int L, int R, int Rel = 0) { return kFormIf + (Rel * kSources + L) * kSources + R; }
constexpr int kFormGoto = IfForm(0, 0, 4), kFormJump = kFormGoto + 1, kFormPass = kFormGoto + 2,
              kFormIfInt = kFormGoto + 3;
// An ASSIGN 10 of the place kept in register k: kFormAssignKept + k.
constexpr int kFormAssignKept = kFormIfInt + 1;
// The runs of a body with IFs at most, and the run of the steps of none.
constexpr int kMaxHeldRuns = 8;
constexpr uint8_t kNoRun = kMaxHeldRuns;
#include "script/run_held_doubles.inc"
#include "script/run_held_double_ops.inc"

void SetForms(THeldStep* Steps, int N, bool Quiet) {
  // The forms of the kinds that have one form (and a conversion's first).
  static constexpr uint16_t kFormOf[] = {0,         hfFromInt, hfInt,     hfAssign4, hfAssign10, hfAssign,
                                         0,         kFormGoto, kFormJump, kFormPass, kFormIfInt};
  static_assert(sizeof(kFormOf) / sizeof(kFormOf[0]) == hkIfInt + 1);
  if (Quiet) QuietConversions(Steps, N);
  for (int i = 0; i < N; ++i) {
    THeldStep& s = Steps[i];
    if (s.Kind == hkExt)
      s.Form = static_cast<uint16_t>(ExtForm(s.Op - opAddExt, s.SrcL, s.SrcR, s.KeepT, s.D ? s.KeepD : kKept + 1));
    else if (s.Kind == hkIf)
      s.Form = static_cast<uint16_t>(IfForm(s.SrcL, s.SrcR, RelForm(s)));
    else if (s.Kind == hkAssign10 && s.SrcL)
      s.Form = static_cast<uint16_t>(kFormAssignKept + s.SrcL - 1);
    else if (s.Kind >= hkFromDbl || s.KeepT == kQuietT)
      s.Form = static_cast<uint16_t>(s.Kind == hkFromDbl ? kFormFromDbl + s.KeepT
                                     : s.Kind == hkToDbl ? kFormToDbl + s.SrcL
                                                         : kFormFromIntQuiet);
    else
      s.Form = static_cast<uint16_t>(kFormOf[s.Kind] + (s.Kind == hkFromInt ? s.KeepT : 0));
  }
  if (Quiet) FuseHeldStatements(Steps, N);
}

// The cases of the value steps, shared by the straight passes and those of
// a body with IFs: k0 and k1 the kept places' registers, q the result of
// the step before, s the step and i its index; a step that would fail sets
// at to i and goes to stop.
#define ZF_PUT(Where, Place)                  \
  if ((Where) == 0) StoreExtended(Place, v);  \
  else if ((Where) == 1) k0 = v;              \
  else if ((Where) == 2) k1 = v;
#define ZF_KEPT(Src, Place) ((Src) == 0 ? LoadExtended(Place) : (Src) == 1 ? k0 : (Src) == 2 ? k1 : q)
#define ZF_CASE(O, FL, FR, FT, FD)                                                          \
  case ExtForm(O, FL, FR, FT, FD): {                                                        \
    const long double x = ZF_KEPT(FL, s.L), y = ZF_KEPT(FR, s.R);                           \
    if ((O) == 3 && y == 0) {                                                               \
      at = i;                                                                               \
      goto stop;                                                                            \
    }                                                                                       \
    const long double v = (O) == 0 ? x + y : (O) == 1 ? x - y : (O) == 2 ? x * y : x / y;   \
    if (!IsFiniteExt(v)) {                                                                  \
      at = i;                                                                               \
      goto stop;                                                                            \
    }                                                                                       \
    ZF_PUT(FT, s.T)                                                                         \
    ZF_PUT(FD, s.D)                                                                         \
    q = v;                                                                                  \
    continue;                                                                               \
  }
#define ZF_D(O, FL, FR, FT) \
  ZF_CASE(O, FL, FR, FT, 0) ZF_CASE(O, FL, FR, FT, 1) ZF_CASE(O, FL, FR, FT, 2) ZF_CASE(O, FL, FR, FT, 3)
#define ZF_T(O, FL, FR) ZF_D(O, FL, FR, 0) ZF_D(O, FL, FR, 1) ZF_D(O, FL, FR, 2)
#define ZF_R(O, FL) ZF_T(O, FL, 0) ZF_T(O, FL, 1) ZF_T(O, FL, 2) ZF_T(O, FL, 3)
#define ZF_L(O) ZF_R(O, 0) ZF_R(O, 1) ZF_R(O, 2) ZF_R(O, 3)
#define ZF_FROM_INT(FT)                                               \
  case hfFromInt + (FT): {                                            \
    const long double v = static_cast<int32_t>(Load<uint32_t>(s.L));  \
    ZF_PUT(FT, s.T)                                                   \
    q = v;                                                            \
    continue;                                                         \
  }
#define ZF_HELD_VALUE_CASES                                                                  \
  ZF_L(0) ZF_L(1) ZF_L(2) ZF_L(3) ZF_FROM_INT(0) ZF_FROM_INT(1) ZF_FROM_INT(2) ZF_HELD_DOUBLE_CASES \
  case hfInt: {                                                                              \
    const uint32_t x = Load<uint32_t>(s.L), y = Load<uint32_t>(s.R);                         \
    uint32_t v;                                                                              \
    if (s.Op == opAddInt) v = x + y;                                                         \
    else if (s.Op == opSubInt) v = x - y;                                                    \
    else if (s.Op == opMulInt) v = x * y;                                                    \
    else if (s.Op == opDivInt || s.Op == opModInt) {                                         \
      if (y == 0) {                                                                          \
        at = i;                                                                              \
        goto stop;                                                                           \
      }                                                                                      \
      v = static_cast<uint32_t>(                                                             \
          DivIntNonZero(static_cast<int32_t>(x), static_cast<int32_t>(y), s.Op == opModInt));  \
    } else {                                                                                 \
      v = OtherIntOp(s.Op, x, y);                                                            \
    }                                                                                        \
    Store(s.T, v);                                                                           \
    continue;                                                                                \
  }                                                                                          \
  case hfAssign4:                                                                            \
    Store(s.T, Load<uint32_t>(s.L));                                                         \
    continue;                                                                                \
  case hfAssign10: {                                                                         \
    const uint64_t lo = Load<uint64_t>(s.L);                                                 \
    const uint16_t hi = Load<uint16_t>(s.L + 8);                                             \
    Store(s.T, lo);                                                                          \
    Store(s.T + 8, hi);                                                                      \
    continue;                                                                                \
  }                                                                                          \
  case kFormAssignKept:                                                                      \
    StoreExtended(s.T, k0);                                                                  \
    continue;                                                                                \
  case kFormAssignKept + 1:                                                                  \
    StoreExtended(s.T, k1);                                                                  \
    continue;
static_assert(kKept == 2);
static_assert(kMaxLoopExprSteps <= UINT8_MAX);

// The passes themselves, at most Left of them, up or down: -1 where none
// is left, -2 where the loop is done, else the step that would fail (its
// plain instruction runs it). Left counts down as passes begin. Wherever
// they stop, the kept places that a step wrote are written first, so that
// memory is as the plain run leaves it.
[[gnu::noinline]] int HeldLoop(bool Up, const THeldStep* Steps, int N, const TExprLoop& Loop, const TKept& Kept,
                               int64_t& Left) {
  // A structured loop, not a jump from case to case: the compiler keeps
  // the x87 values in registers only across jumps it can see. A kept
  // place's register starts as the place holds it.
  long double k0 = Kept.Count > 0 ? LoadExtended(Kept.Place[0]) : 0;
  long double k1 = Kept.Count > 1 ? LoadExtended(Kept.Place[1]) : 0;
  long double q = 0;
  const int64_t passes = Left;
  uint8_t* const var = Loop.Var;
  int at;
  for (;;) {
    if (Left == 0) {
      at = -1;
      break;
    }
    const auto limit = static_cast<int32_t>(Load<uint32_t>(Loop.Limit));
    const auto cur = static_cast<int32_t>(Load<uint32_t>(var));
    if (Up ? cur >= limit : cur <= limit) {
      at = -2;
      break;
    }
    --Left;
    Store(var, static_cast<uint32_t>(Up ? cur + 1 : cur - 1));
    for (int i = 0; i < N; ++i) {
      const THeldStep& s = Steps[i];
      switch (s.Form) {
        ZF_HELD_VALUE_CASES
        default:
          MoveBytes(s.T, s.L, s.Size);
          continue;
      }
    }
  }
stop:
  // The kept places that a step wrote in these passes: all of them once
  // a pass has run whole, else those whose first writer came before the
  // step that stopped the first.
  const int64_t begun = passes - Left;
  const long double kept[kKept] = {k0, k1};
  for (int j = 0; j < Kept.Count; ++j)
    if (begun > 1 || (begun == 1 && (at < 0 || Kept.First[j] < at))) StoreExtended(Kept.Place[j], kept[j]);
  return at;
}

// A FOR body of runs joined by IFs and JUMPs, as the passes make it: its
// steps, each run's steps followed by the control step that ends it
// (hkIf, hkGoto, hkJump or hkPass), and the JUMPs and ENDFOR passes
// between runs as steps of their own.
// Where the times of the head's slot writes are kept among the runs'.
constexpr uint8_t kHeadRun = kMaxHeldRuns + 1;

struct THeldRun {
  // Its record (TExprStep::Record), and its SP off the loop's.
  const TExprStep* Record;
  const TExprStep* End;
  int32_t Sp;
};

struct THeldBody {
  THeldStep Steps[kMaxLoopExprSteps];
  int N = 0;
  THeldRun Runs[kMaxHeldRuns];
  int RunCount = 0;
  // The body's first step, an ENDFOR's pass step (its L and R the head's
  // limit and variable, D where the loop goes on when done), and whether
  // the loop counts up.
  const TExprStep* First = nullptr;
  const TExprStep* Pass = nullptr;
  bool Up = true;
  // The most steps a pass counts (its jumps, and the ENDFOR's two).
  int Worst = 0;
  // The ENDFOR's pass steps, and the ends of runs that make that pass.
  const TExprStep* PassSteps[kMaxHeldRuns + 1];
  int PassCount = 0;
};

// Lays out the body from its first step (BuildBody), following the
// control steps' ways on as the step runner does (through their bound
// entries, AtDelta off the steps). Places are found where Pbase is given.
class THeldBodyLayout {
 public:
  THeldBodyLayout(THeldBody& Body, uintptr_t AtDelta, uint8_t* const* Pbase)
      : b_(Body), atDelta_(AtDelta), pbase_(Pbase), cases_(Cases()) {}

  bool Build(const TExprStep* First) {
    b_.First = First;
    bool ext = false;
    int worst = 0;
    if (At(First, 0, worst, ext) != 0 || !ext || !b_.Pass) return false;
    b_.Worst = worst;
    return true;
  }

 private:
  struct TSeen {
    const TExprStep* Step;
    int Index, Worst;
    int32_t Sp;
    bool Done;
  };

  static const void* const* Cases() {
    static const void* const* const cases = ExprStepCases();
    return cases;
  }
  const TExprStep* Link(const TFusedOperand& O) const {
    return Load<const TExprStep*>(reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&O) + atDelta_));
  }
  int Control(const TExprStep* E) const {
    for (int k = 0; k < csCount; ++k)
      if (E->Handler == cases_[kCaseControl + k]) return k;
    return HeldPassControl(E, cases_);
  }
  static bool Plain(const TFusedOperand& O) { return O.Kind <= TFusedOperand::Code; }
  static bool Same(const TFusedOperand& A, const TFusedOperand& B) {
    return A.Kind == B.Kind && A.Offset == B.Offset;
  }
  int Add(THeldKind Kind, uint8_t Run) {
    if (b_.N == kMaxLoopExprSteps) return -1;
    THeldStep s{};
    s.Kind = Kind;
    s.Run = Run;
    b_.Steps[b_.N] = s;
    return b_.N++;
  }
  // An ENDFOR's pass (its step P, reached at Sp off the loop's SP), which
  // must be the one of the loop whose body starts at First.
  bool PassOf(const TExprStep* P, int Cs, int32_t Sp) {
    const bool up = Cs == csPassUp || Cs == csNextPassUp;
    if (Sp != 0 || Link(P->T) != b_.First) return false;
    if (b_.PassCount == kMaxHeldRuns + 1) return false;
    b_.PassSteps[b_.PassCount++] = P;
    if (!b_.Pass) {
      b_.Pass = P;
      b_.Up = up;
      return true;
    }
    return up == b_.Up && Same(P->L, b_.Pass->L) && Same(P->R, b_.Pass->R) && Link(P->D) == Link(b_.Pass->D);
  }
  // The index of the step that the step E (a run's first step, a JUMP's
  // or an ENDFOR's pass) has, reached at Sp off the loop's SP, laid out
  // where it is not yet; Worst the most steps a pass counts from there.
  // -1 where the body is not one the passes make.
  int At(const TExprStep* E, int32_t Sp, int& Worst, bool& Ext) {
    for (int k = 0; k < seen_; ++k) {
      if (seenAt_[k].Step != E) continue;
      // A way back into a run not yet finished is a loop of the body's own.
      if (!seenAt_[k].Done || seenAt_[k].Sp != Sp) return -1;
      Worst = seenAt_[k].Worst;
      return seenAt_[k].Index;
    }
    if (seen_ == kMaxSeen) return -1;
    const int slot = seen_++;
    seenAt_[slot] = TSeen{E, b_.N, 0, Sp, false};
    int index = -1;
    const int cs = Control(E);
    if (cs == csJumpNode) {
      int w = 0;
      index = Add(hkJump, kNoRun);
      const int to = index < 0 ? -1 : At(Link(E->L), Sp, w, Ext);
      if (to < 0) return -1;
      b_.Steps[index].To = static_cast<uint8_t>(to);
      Worst = w + 1;
    } else if (cs == csPassUp || cs == csPassDown) {
      if (!PassOf(E, cs, Sp)) return -1;
      index = Add(hkPass, kNoRun);
      Worst = 2;
    } else if (cs < 0 || E->Run != xsEnd) {
      index = Run(E, Sp, Worst, Ext);
    }
    if (index < 0) return -1;
    seenAt_[slot].Index = index;
    seenAt_[slot].Worst = Worst;
    seenAt_[slot].Done = true;
    return index;
  }
  // A run from its first step F: its steps, then its end.
  int Run(const TExprStep* F, int32_t Sp, int& Worst, bool& Ext) {
    if (b_.RunCount == kMaxHeldRuns) return -1;
    const auto run = static_cast<uint8_t>(b_.RunCount++);
    const TExprStep* end = F;
    while (end->Run != xsEnd) ++end;
    const int cs = Control(end);
    const TExprStep* const record = RecordStart(end);
    const TExprStep* const last = RecordOf(end);
    b_.Runs[run] = THeldRun{record, last, Sp};
    const int first = b_.N;
    for (const TExprStep* r = record; r != last; ++r) {
      if (r->Kind == esPush) {
        if (!Plain(r->T) || LoudRun(r->Run) == xsPushVar || LoudRun(r->Run) == xsPushZero) return -1;
        continue;
      }
      if (!Plain(r->L) || !Plain(r->R) || !Plain(r->T)) return -1;
      // An extended or integer comparison that the run's IFTEST tests ends it.
      if (r->Kind == esCmp) {
        const bool ext = LoudRun(r->Run) == xsCmpExt;
        if ((!ext && LoudRun(r->Run) != xsCmpInt) || (cs != csIf && cs != csIfGo) || !Same(r->T, end->T)) return -1;
        for (const TExprStep* n = r + 1; n != last; ++n)
          if (n->Kind != esPush) return -1;
        const int k = Add(ext ? hkIf : hkIfInt, run);
        if (k < 0) return -1;
        THeldStep& s = b_.Steps[k];
        s.Op = static_cast<uint8_t>(r->Size);
        s.Step = r;
        if (pbase_) {
          s.L = pbase_[r->L.Kind] + r->L.Offset;
          s.R = pbase_[r->R.Kind] + r->R.Offset;
          s.T = pbase_[r->T.Kind] + r->T.Offset;
        }
        continue;
      }
      const int before = b_.N;
      if (!(pbase_ ? AddHeldStep<true>(r, last, pbase_, b_.Steps, b_.N, Ext)
                   : AddHeldStep<false>(r, last, pbase_, b_.Steps, b_.N, Ext)))
        return -1;
      if (b_.Steps[before].D && !Plain(r->T)) return -1;
      for (int k = before; k < b_.N; ++k) b_.Steps[k].Run = run;
    }
    int w = 0, w2 = 0, to = -1;
    switch (cs) {
      case csIf:
      case csIfGo: {
        const int k = b_.N - 1;
        if (k < first || (b_.Steps[k].Kind != hkIf && b_.Steps[k].Kind != hkIfInt)) return -1;
        const int32_t there = Sp + end->Sp + 4;
        to = At(Link(end->L), there, w, Ext);
        const int other = to < 0 ? -1 : At(Link(end->R), there, w2, Ext);
        if (other < 0) return -1;
        b_.Steps[k].To = static_cast<uint8_t>(to);
        b_.Steps[k].Else = static_cast<uint8_t>(other);
        Worst = w > w2 + 1 ? w : w2 + 1;
        return first;
      }
      case csNext:
      case csNextGo:
      case csJump:
      case csJumpGo: {
        const bool jump = cs == csJump || cs == csJumpGo;
        const int k = Add(jump ? hkJump : hkGoto, run);
        to = k < 0 ? -1 : At(Link(jump ? end->R : end->L), Sp + end->Sp, w, Ext);
        if (to < 0) return -1;
        b_.Steps[k].To = static_cast<uint8_t>(to);
        Worst = w + (jump ? 1 : 0);
        return first;
      }
      case csNextPassUp:
      case csNextPassDown:
        if (!PassOf(end, cs, Sp + end->Sp) || Add(hkPass, run) < 0) return -1;
        Worst = 2;
        return first;
      default: return -1;
    }
  }

  static constexpr int kMaxSeen = 2 * kMaxHeldRuns + 8;
  THeldBody& b_;
  const uintptr_t atDelta_;
  uint8_t* const* const pbase_;
  const void* const* const cases_;
  TSeen seenAt_[kMaxSeen];
  int seen_ = 0;
};

// The passes of such a body from its first step, while Left (the steps
// left before the loop's next check) holds a whole pass: -1 where it no
// longer does (the next pass to begin at the first step), -2 where the
// loop is done, else the step that would fail. Seq tells, for each run
// (and at kHeadRun for the head's re-entry), when it last ended, so that
// its stack slots can be written as the plain run leaves them. The kept
// places are written wherever the passes stop.
template <bool Up>
[[gnu::noinline]] int HeldBodyLoop(const THeldStep* Steps, const TExprLoop& Loop, const TKept& Kept,
                                   int64_t& Left, int64_t Worst, uint32_t* Seq) {
  long double k0 = Kept.Count > 0 ? LoadExtended(Kept.Place[0]) : 0;
  long double k1 = Kept.Count > 1 ? LoadExtended(Kept.Place[1]) : 0;
  long double q = 0;
  uint8_t* const var = Loop.Var;
  uint32_t tick = 0;
  int at;
  for (;;) {
    if (Left <= Worst) {
      at = -1;
      break;
    }
    for (int i = 0;; ++i) {
      const THeldStep& s = Steps[i];
      switch (s.Form) {
        ZF_HELD_VALUE_CASES
        ZF_HELD_DOUBLE_OP_CASES ZF_HELD_DOUBLE_IF_CASES ZF_HELD_INT_STMT_CASES
        case hfAssign:
          MoveBytes(s.T, s.L, s.Size);
          continue;
#define ZF_IF(FL, FR, C)                                                                     \
  case IfForm(FL, FR, C): {                                                                  \
    const long double x = ZF_KEPT(FL, s.L), y = ZF_KEPT(FR, s.R);                            \
    const bool holds = ZF_RELATION(C, x, y);                                                 \
    *s.T = holds;                                                                            \
    Seq[s.Run] = ++tick;                                                                     \
    if (!holds) {                                                                            \
      --Left;                                                                                \
      i = s.Else - 1;                                                                        \
      continue;                                                                              \
    }                                                                                        \
    i = s.To - 1;                                                                            \
    continue;                                                                                \
  }
#define ZF_IF_R(FL, C) ZF_IF(FL, 0, C) ZF_IF(FL, 1, C) ZF_IF(FL, 2, C) ZF_IF(FL, 3, C)
#define ZF_IF_C(C) ZF_IF_R(0, C) ZF_IF_R(1, C) ZF_IF_R(2, C) ZF_IF_R(3, C)
        ZF_IF_C(0)
        ZF_IF_C(1)
        ZF_IF_C(2)
        ZF_IF_C(3)
#undef ZF_IF_C
#undef ZF_IF_R
#undef ZF_IF
        case kFormIfInt: case kFormIfIntPass: {
          const auto x = static_cast<int32_t>(Load<uint32_t>(s.L)), y = static_cast<int32_t>(Load<uint32_t>(s.R));
          const bool holds = RelationHolds(s.Op, x, y);
          *s.T = holds;
          Seq[s.Run] = ++tick;
          if (!holds) {
            --Left;
            if (s.Form == kFormIfIntPass) goto pass;
            i = s.Else - 1;
            continue;
          }
          i = s.To - 1;
          continue;
        }
        case kFormGoto:
          Seq[s.Run] = ++tick;
          i = s.To - 1;
          continue;
        case kFormJump:
          Seq[s.Run] = ++tick;
          --Left;
          i = s.To - 1;
          continue;
        case kFormPass:
          Seq[s.Run] = ++tick;
          goto pass;
        default:
          // (Every step has a form of its own: SetForms.)
          __builtin_unreachable();
      }
    }
  pass:
    // The ENDFOR and the head's re-entry.
    Left -= 2;
    Seq[kHeadRun] = ++tick;
    const auto limit = static_cast<int32_t>(Load<uint32_t>(Loop.Limit));
    const auto cur = static_cast<int32_t>(Load<uint32_t>(var));
    if (Up ? cur >= limit : cur <= limit) {
      at = -2;
      break;
    }
    Store(var, static_cast<uint32_t>(Up ? cur + 1 : cur - 1));
  }
stop:
  StoreQuiet(Steps, at);
  if (Kept.Count > 0) StoreExtended(Kept.Place[0], k0);
  if (Kept.Count > 1) StoreExtended(Kept.Place[1], k1);
  return at;
}

}  // namespace

#include "script/run_held_straight.inc"
#include "script/run_held_plans.inc"

// Whether the ten bytes at P are an extended value of a form that the
// x87 loads and stores back bit for bit: the integer bit set exactly where
// the exponent is not zero (normal values, infinities and NaNs; zeros and
// denormals). The other encodings are tried by a round trip. (A test of
// the bits, where a round trip would test the machine: an emulated x87
// that keeps fewer bits, as under an instruction counter, rounds most
// values and so refused the passes every body whose kept places hold more
// bits than a double.)
inline bool LoadsExactly(const uint8_t* P) {
  if (!ZF_X87_EXTENDED) return false;
  const uint64_t mantissa = Load<uint64_t>(P);
  const bool integer = (mantissa >> 63) != 0;
  return integer == ((Load<uint16_t>(P + 8) & 0x7FFF) != 0);
}

// The passes of a FOR body of runs joined by IFs and JUMPs (TFusedOp::
// HeldBody) from its first step First, S0 the loop's SP, as the step
// runner would make them in region mode, with the places read again kept
// in x87 registers: the step the step runner goes on at (Bases.S0 the SP
// there; First itself where the passes take none of it), or null with
// the step that would fail in Failed, Bases.S0 its run's SP. Bases.Left
// counts the steps made; the slots below SP are written as the plain run
// leaves them where the passes stop.
const TExprStep* RunHeldBody(const TExprStep* First, uint8_t* S0, TPlaceBases& Bases, const TExprStep*& Failed) {
  Failed = nullptr;
  Bases.S0 = S0;
  // Where the passes refuse the body other than for the steps left, the
  // step runner makes its passes until the loop's next check.
  Bases.HeldRefused = true;
  const THeldPlan& plan = HeldPlan(First, Bases);
  if (!plan.Held) return First;
  const THeldBody& body = plan.Body;
  const int64_t worst = body.Worst;
  Bases.HeldRefused = Bases.Left > worst * kHeldMinPasses;
  if (!Bases.HeldRefused) return First;
  const TExprStep& pass = *body.Pass;
  const TExprLoop& loop = plan.Loop;
  const TKept& kept = plan.Kept;
  // A kept place is written back wherever the passes stop, whether a step
  // wrote it or not: only a value that its ten bytes give back unchanged.
  for (int k = 0; k < kept.Count; ++k) {
    if (LoadsExactly(kept.Place[k])) continue;
    uint8_t again[kExtendedSize];
    StoreExtended(again, LoadExtended(kept.Place[k]));
    if (std::memcmp(again, kept.Place[k], kExtendedSize) != 0) return First;
  }
  Bases.HeldRefused = false;
  uint32_t seq[kMaxHeldRuns + 2] = {};
  const int stop = (body.Up ? HeldBodyLoop<true> : HeldBodyLoop<false>)(body.Steps, loop, kept, Bases.Left, worst, seq);
  if (seq[kHeadRun]) Bases.Passed = true;
  // The slots of the runs and the head's re-entry, in the order they last
  // wrote them.
  for (;;) {
    int next = -1;
    for (int r = 0; r < kMaxHeldRuns + 2; ++r)
      if (seq[r] && (next < 0 || seq[r] < seq[next])) next = r;
    if (next < 0) break;
    seq[next] = 0;
    if (next == kHeadRun) {
      Store(S0 - 4, loop.LimitAddr);
      Store(S0 - 8, loop.VarAddr);
    } else if (next < body.RunCount) {
      const THeldRun& r = body.Runs[next];
      ReplaySlots(r.Record, r.End, S0 + r.Sp, Bases.Addr);
    }
  }
  if (stop >= 0) {
    const THeldStep& s = body.Steps[stop];
    const THeldRun& r = body.Runs[s.Run];
    ReplaySlots(r.Record, s.Step, S0 + r.Sp, Bases.Addr);
    Failed = s.Step;
    Bases.S0 = S0 + r.Sp;
    return nullptr;
  }
  if (stop == -2)
    return Load<const TExprStep*>(
        reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&pass.D) + Bases.AtDelta));
  return First;
}

#undef ZF_HELD_VALUE_CASES
#undef ZF_HELD_DOUBLE_CASES
#define ZF_HELD_DOUBLE_OPS_DONE
#include "script/run_held_double_ops.inc"
#undef ZF_FROM_DBL
#undef ZF_TO_DBL
#undef ZF_FROM_INT
#undef ZF_L
#undef ZF_R
#undef ZF_T
#undef ZF_D
#undef ZF_CASE
#undef ZF_KEPT
#undef ZF_PUT

}  // namespace zefa::vmrun

namespace zefa {

void MarkHeldBodies(TCodeTranslation& T) {
  for (TFusedOp& f : T.Ops) {
    if (f.Handler != fhStaticLoop && f.Handler != fhStaticLoopDown) continue;
    TFusedOp* const body = const_cast<TFusedOp*>(f.TargetPtr->NextPtr);
    if (!body || body->Kind != fkExpr || !body->Chains || body->Dynamic) continue;
    vmrun::THeldBody held;
    if (!vmrun::THeldBodyLayout(held, T.AtDelta, nullptr).Build(body->StepPtr)) continue;
    body->Handler = fhHeldBody;
    MarkHeldPasses(T, held.PassSteps, held.PassCount, held.Worst * vmrun::kHeldMinPasses);
  }
}

}  // namespace zefa
