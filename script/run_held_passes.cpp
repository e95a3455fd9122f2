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
// as the plain run leaves it. The other places are stored at once (a
// result that the next step writes over is left unstored in the straight
// passes: see run_held_straight.inc).
//
// Also the passes of a FOR body of runs joined by IFs and JUMPs, and of a
// LOOP n TIMES body with its head (run_held_layout.inc): there the head's
// LOOPTEST and the JUMPs back are steps of the passes, its pass counter
// kept in a register and written to its stack slot where they stop.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/classes/extended_float.h"
#include "script/runner_internal.h"
#include "script/translation_passes.h"

namespace zefa::vmrun {

namespace {

// What a step of the passes makes: the value steps, then (in a body of
// runs joined by IFs and JUMPs) an extended comparison with the IFTEST
// that tests it, a run's end going on to another without a jump, a JUMP
// (a step), the ENDFOR with its head's re-entry (two steps), and an
// integer comparison with its IFTEST.
// After them, a double widened to an extended and an extended narrowed to
// a double (with the ASSIGN 8 of its result, D its place); last, a LOOP
// head's LOOPTEST (L its count's place).
enum THeldKind : uint8_t {
  hkExt, hkFromInt, hkInt, hkAssign4, hkAssign10, hkAssign, hkIf, hkGoto, hkJump, hkPass, hkIfInt, hkFromDbl, hkToDbl,
  hkLoopTest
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

// The places whose values are kept in registers, for each the first step
// that writes it, and whether it is a DOUBLE place (eight bytes, which its
// register holds as the double it holds: see run_held_doubles.inc).
struct TKept {
  uint8_t* Place[kKept] = {};
  int First[kKept] = {};
  bool Dbl[kKept] = {};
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
constexpr uint8_t kWritten[] = {kExtendedSize, kExtendedSize, 4, 4, kExtendedSize, 0, 1, 0, 0, 0, 1, kExtendedSize, 8, 0};
constexpr uint8_t kRead[] = {kExtendedSize, 4, 4, 4, kExtendedSize, 0, kExtendedSize, 0, 0, 0, 4, 8, kExtendedSize, 4};
static_assert(sizeof(kWritten) == hkLoopTest + 1 && sizeof(kRead) == hkLoopTest + 1);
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

// Whether the DOUBLE place P may be kept in a register: every step that
// reads a byte of it widens it whole (a hkFromDbl of it), every step that
// writes a byte of it is a narrowing whose ASSIGN 8 writes it (D, its own
// result T being P too or lying elsewhere), and the loop's counter and
// limit lie elsewhere. Writes, Reads and Carried as in Keepable.
bool KeepableDouble(const THeldStep* Steps, int N, const uint8_t* P, const TExprLoop& Loop, int& Writes, int& Reads,
                    bool& Carried) {
  constexpr size_t kSize = 8;
  Writes = Reads = 0;
  Carried = false;
  if (Overlap(P, kSize, Loop.Var, 4) || Overlap(P, kSize, Loop.Limit, 4)) return false;
  for (int j = 0; j < N; ++j) {
    const THeldStep& s = Steps[j];
    for (const uint8_t* r : {s.L, ReadsTwo(s) ? s.R : nullptr}) {
      if (!r || !Overlap(P, kSize, r, Read(s))) continue;
      if (s.Kind != hkFromDbl || r != P) return false;
      Carried = Carried || Writes == 0;
      ++Reads;
    }
    for (const uint8_t* w : {static_cast<const uint8_t*>(s.T), static_cast<const uint8_t*>(s.D)}) {
      if (!w || !Overlap(P, kSize, w, w == s.T || s.Kind == hkToDbl ? Written(s) : kExtendedSize)) continue;
      if (s.Kind != hkToDbl || w != P || s.D != P) return false;
      if (w == s.D) ++Writes;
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
// up that pass alone. With Doubles, the DOUBLE places that narrowings write
// are weighed as well (the bodies with IFs: the straight passes keep
// extended places alone).
void PlanKept(THeldStep* Steps, int N, const TExprLoop& Loop, TKept& Kept, bool CarriedFirst, bool Doubles = false) {
  uint8_t* places[2 * kMaxLoopExprSteps];
  int gain[2 * kMaxLoopExprSteps], first[2 * kMaxLoopExprSteps], count = 0;
  bool dbl[2 * kMaxLoopExprSteps];
  for (int i = 0; i < N; ++i) {
    const bool narrows = Doubles && Steps[i].Kind == hkToDbl;
    if (!IsValue(Steps[i]) && !narrows) continue;
    for (uint8_t* p : {Steps[i].T, Steps[i].D}) {
      bool seen = !p;
      for (int c = 0; c < count && !seen; ++c) seen = places[c] == p;
      int writes, reads;
      bool carried;
      if (seen || !(narrows ? KeepableDouble(Steps, N, p, Loop, writes, reads, carried)
                            : Keepable(Steps, N, p, Loop, writes, reads, carried)))
        continue;
      places[count] = p;
      first[count] = i;
      dbl[count] = narrows;
      gain[count++] = writes + 2 * reads + (CarriedFirst && carried ? 4 * kMaxLoopExprSteps : 0);
    }
  }
  // DOUBLE places are kept only in a body that keeps no EXTENDED place
  // (HeldBodyLoop has a loop for each).
  bool ext = false;
  for (int c = 0; c < count; ++c) ext = ext || !dbl[c];
  Kept.Count = 0;
  while (Kept.Count < kKept) {
    int best = -1;
    for (int c = 0; c < count; ++c)
      if (gain[c] > 0 && !(ext && dbl[c]) && (best < 0 || gain[c] > gain[best])) best = c;
    if (best < 0) break;
    Kept.Place[Kept.Count] = places[best];
    Kept.Dbl[Kept.Count] = dbl[best];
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
    // A widening of a kept DOUBLE place takes its register (SrcL), and a
    // narrowing into one puts the rounded value there (KeepD).
    if (s.Kind == hkFromDbl) s.SrcL = slot(s.L);
    if (s.Kind == hkToDbl) s.KeepD = slot(s.D);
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
// A LOOP head's LOOPTEST, after all the others.
constexpr int kFormLoopTest = kFormIfIntPass + 1;
#include "script/run_held_pairs.inc"

void SetForms(THeldStep* Steps, int N, bool Quiet) {
  // The forms of the kinds that have one form (and a conversion's first).
  static constexpr uint16_t kFormOf[] = {0,         hfFromInt, hfInt,     hfAssign4, hfAssign10, hfAssign,
                                         0,         kFormGoto, kFormJump, kFormPass, kFormIfInt};
  static_assert(sizeof(kFormOf) / sizeof(kFormOf[0]) == hkIfInt + 1);
  if (Quiet) QuietConversions(Steps, N);
  for (int i = 0; i < N; ++i) {
    THeldStep& s = Steps[i];
    if (s.Kind == hkLoopTest)
      s.Form = kFormLoopTest;
    else if (s.Kind == hkExt)
      s.Form = static_cast<uint16_t>(ExtForm(s.Op - opAddExt, s.SrcL, s.SrcR, s.KeepT, s.D ? s.KeepD : kKept + 1));
    else if (s.Kind == hkIf)
      s.Form = static_cast<uint16_t>(IfForm(s.SrcL, s.SrcR, RelForm(s)));
    else if (s.Kind == hkAssign10 && s.SrcL)
      s.Form = static_cast<uint16_t>(kFormAssignKept + s.SrcL - 1);
    else if (s.Kind >= hkFromDbl || s.KeepT == kQuietT)
      s.Form = static_cast<uint16_t>(s.Kind == hkFromDbl ? FromDblForm(s.SrcL, s.KeepT)
                                     : s.Kind == hkToDbl ? ToDblForm(s.SrcL, s.KeepD)
                                                         : kFormFromIntQuiet);
    else
      s.Form = static_cast<uint16_t>(kFormOf[s.Kind] + (s.Kind == hkFromInt ? s.KeepT : 0));
  }
  if (Quiet) {
    FuseHeldStatements(Steps, N);
    PairDoubleSteps(Steps, N);
  }
}

// Whether an operation's result V is finite: V - V is then zero, and
// else a NaN, which the x87 tests against itself in one comparison (the
// test against zero takes twice the instructions).
[[gnu::always_inline]] inline bool HeldFinite(long double V) {
  const long double d = V - V;
  return d == d;
}

// The cases of the value steps, shared by the straight passes and those of
// a body with IFs: k0 and k1 the kept places' registers, q the result of
// the step before, s the step and i its index; a step that would fail sets
// at to i and goes to stop.
// (A case that the loop never reaches, by what its places are kept in: see
// kDoublesKept.)
#define ZF_NOT_REACHED(Cond) \
  if (Cond) __builtin_unreachable();
// A source or result in the register of a kept EXTENDED place.
#define ZF_EXT_KEPT(F) ((F) == 1 || (F) == 2)
#define ZF_PUT(Where, Place)                  \
  if ((Where) == 0) StoreExtended(Place, v);  \
  else if ((Where) == 1) k0 = v;              \
  else if ((Where) == 2) k1 = v;
#define ZF_KEPT(Src, Place) ((Src) == 0 ? LoadExtended(Place) : (Src) == 1 ? k0 : (Src) == 2 ? k1 : q)
// (ZF_CASE_AT: the case of the form Form, which runs Stopping first where
// the step would fail.)
#define ZF_CASE(O, FL, FR, FT, FD) ZF_CASE_AT(ExtForm(O, FL, FR, FT, FD), , O, FL, FR, FT, FD)
#define ZF_CASE_AT(Form, Stopping, O, FL, FR, FT, FD)                                       \
  case Form: {                                                                              \
    ZF_NOT_REACHED(kDoublesKept && (ZF_EXT_KEPT(FL) || ZF_EXT_KEPT(FR) || ZF_EXT_KEPT(FT) || ZF_EXT_KEPT(FD))) \
    const long double x = ZF_KEPT(FL, s.L), y = ZF_KEPT(FR, s.R);                           \
    if ((O) == 3 && y == 0) {                                                               \
      Stopping;                                                                             \
      at = i;                                                                               \
      goto stop;                                                                            \
    }                                                                                       \
    const long double v = (O) == 0 ? x + y : (O) == 1 ? x - y : (O) == 2 ? x * y : x / y;   \
    if (!HeldFinite(v)) {                                                                   \
      Stopping;                                                                             \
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
    ZF_NOT_REACHED(kDoublesKept && ZF_EXT_KEPT(FT))                   \
    const long double v = static_cast<int32_t>(Load<uint32_t>(s.L));  \
    ZF_PUT(FT, s.T)                                                   \
    q = v;                                                            \
    continue;                                                         \
  }
// (The straight passes make the extended operations by forms of their
// own, and the other value steps by the cases after them.)
#define ZF_HELD_VALUE_CASES ZF_L(0) ZF_L(1) ZF_L(2) ZF_L(3) ZF_HELD_OTHER_VALUE_CASES
#define ZF_HELD_OTHER_VALUE_CASES                                                            \
  ZF_FROM_INT(0) ZF_FROM_INT(1) ZF_FROM_INT(2) ZF_HELD_DOUBLE_CASES                          \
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
    ZF_NOT_REACHED(kDoublesKept)                                                             \
    StoreExtended(s.T, k0);                                                                  \
    continue;                                                                                \
  case kFormAssignKept + 1:                                                                  \
    ZF_NOT_REACHED(kDoublesKept)                                                             \
    StoreExtended(s.T, k1);                                                                  \
    continue;
static_assert(kKept == 2);
static_assert(kMaxLoopExprSteps <= UINT8_MAX);

#include "script/run_held_layout.inc"

// The passes of such a body from its first step, while Left (the steps
// left before the loop's next check) holds a whole pass: -1 where it no
// longer does (the next pass to begin at the first step), -2 where the
// loop is done, else the step that would fail. Seq tells, for each run
// (and at kHeadRun for the head's re-entry), when it last ended, so that
// its stack slots can be written as the plain run leaves them. The kept
// places are written wherever the passes stop.
// A LOOP n TIMES body's passes (Mode kTimesPasses) keep the pass counter
// that its slot Times holds (the LOOPTEST's k) and write it there where
// they stop; its head's LOOPTEST leaves the loop (-2) where the count,
// read afresh each pass, is below k + 1, as the plain instruction does.
// They begin at the step Start (where a LOOPTEST that the step runner made
// goes on into the body; Left then holds a whole pass), else at the first.
// Made twice: for a body that keeps EXTENDED places (or none), and for
// one that keeps DOUBLE places (DoublesKept), where the cases of the
// other's registers are never reached, so that neither loop's code grows
// with the other's forms.
enum THeldMode { kPassesDown, kPassesUp, kTimesPasses };
template <int Mode, bool DoublesKept>
[[gnu::noinline]] int HeldBodyLoop(const THeldStep* Steps, const TExprLoop& Loop, const TKept& Kept,
                                   int64_t& Left, int64_t Worst, uint32_t* Seq, uint8_t* Times, int Start) {
  constexpr bool Up = Mode == kPassesUp;
  constexpr bool kDoublesKept = DoublesKept;
  int32_t k = Mode == kTimesPasses ? static_cast<int32_t>(Load<uint32_t>(Times)) : 0;
  long double k0 = Kept.Count > 0 ? LoadKept(Kept, 0) : 0;
  long double k1 = Kept.Count > 1 ? LoadKept(Kept, 1) : 0;
  long double q = 0;
  uint8_t* const var = Loop.Var;
  uint32_t tick = 0;
  int at;
  // (Left holds a pass from Start: the caller saw to it.)
  int first = Mode == kTimesPasses ? Start : 0;
  for (;;) {
    if (Left <= Worst && first == 0) {
      at = -1;
      break;
    }
    for (int i = first;; ++i) {
      const THeldStep& s = Steps[i];
      switch (s.Form) {
        ZF_HELD_VALUE_CASES
        ZF_HELD_DOUBLE_OP_CASES ZF_HELD_DOUBLE_IF_CASES ZF_HELD_INT_STMT_CASES ZF_HELD_DOUBLE_PAIR_CASES
        case hfAssign:
          MoveBytes(s.T, s.L, s.Size);
          continue;
#define ZF_IF(FL, FR, C)                                                                     \
  case IfForm(FL, FR, C): {                                                                  \
    ZF_NOT_REACHED(kDoublesKept && (ZF_EXT_KEPT(FL) || ZF_EXT_KEPT(FR)))                     \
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
        case kFormLoopTest:
          // (Only in a LOOP's passes: the FOR passes' code stays as it was.)
          if constexpr (Mode != kTimesPasses) __builtin_unreachable();
          Seq[s.Run] = ++tick;
          --Left;
          if (int64_t{static_cast<int32_t>(Load<uint32_t>(s.L))} < int64_t{k} + 1) {
            at = -2;
            goto stop;
          }
          ++k;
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
    // A LOOP body's JUMP back to its head.
    if (Mode == kTimesPasses) {
      first = 0;
      --Left;
      continue;
    }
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
  if (Mode == kTimesPasses) Store(Times, static_cast<uint32_t>(k));
  // (The kept places first: a quiet widening is made again from its
  // place, which may be a kept DOUBLE place.)
  if (Kept.Count > 0) StoreKept(Kept, 0, k0);
  if (Kept.Count > 1) StoreKept(Kept, 1, k1);
  StoreQuiet(Steps, at);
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
const TExprStep* RunHeldBody(const TExprStep* First, uint8_t* S0, TPlaceBases& Bases, const TExprStep*& Failed,
                             const TExprStep* After) {
  Failed = nullptr;
  Bases.S0 = S0;
  const TExprStep* const none = After ? After : First;
  // Where the passes refuse the body other than for the steps left, the
  // step runner makes its passes until the loop's next check.
  Bases.HeldRefused = First;
  const THeldPlan& plan = HeldPlan(First, Bases);
  if (!plan.Held) return none;
  const THeldBody& body = plan.Body;
  const auto link = [&](const TFusedOperand& O) {
    return Load<const TExprStep*>(reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&O) + Bases.AtDelta));
  };
  // What the plan settled (EntryChecks); then what the values decide.
  // (Only after the LOOPTEST of this body's head, into its body.)
  if (After && After != plan.AfterTest) return none;
  const int64_t worst = body.Worst;
  if (Bases.Left <= plan.EntryLeft) {
    Bases.HeldRefused = nullptr;
    return none;
  }
  const TExprLoop& loop = plan.Loop;
  const TKept& kept = plan.Kept;
  // A kept place is written back wherever the passes stop, whether a step
  // wrote it or not: only a value that its ten bytes give back unchanged.
  for (int k = 0; k < kept.Count; ++k) {
    // (A DOUBLE place's register is stored only where it holds a number:
    // StoreKept.)
    if (kept.Dbl[k] || LoadsExactly(kept.Place[k])) [[likely]]
      continue;
    uint8_t again[kExtendedSize];
    StoreExtended(again, LoadExtended(kept.Place[k]));
    if (std::memcmp(again, kept.Place[k], kExtendedSize) != 0) return none;
  }
  // A LOOP's pass counter, which its LOOPTEST finds on top of the stack.
  if (S0 + plan.Room > Bases.StackEnd) return none;
  if (plan.ClearAt != S0 && !ClearOfSlots(plan, S0)) return none;
  Bases.HeldRefused = nullptr;
  uint32_t seq[kMaxHeldRuns + 2] = {};
  const int stop = plan.Passes(body.Steps, loop, kept, Bases.Left, worst, seq, S0, After ? body.TestTo : 0);
  if (seq[kHeadRun]) Bases.Passed = true;
  // The slots of the runs and the head's re-entry: each cell as its last
  // writer left it, else the runs' slots in the order they last wrote them
  // (their times differ).
  if (plan.Cells.Whole) WriteCells(plan, seq, S0, stop == -2);
  uint8_t order[kMaxHeldRuns + 2];
  int ordered = 0;
  for (int r = 0; r < kMaxHeldRuns + 2 && !plan.Cells.Whole; ++r) {
    if (!seq[r]) continue;
    int i = ordered++;
    for (; i > 0 && seq[order[i - 1]] > seq[r]; --i) order[i] = order[i - 1];
    order[i] = static_cast<uint8_t>(r);
  }
  for (int i = 0; i < ordered; ++i) {
    const int next = order[i];
    if (next == kHeadRun) {
      Store(S0 - 4, loop.LimitAddr);
      Store(S0 - 8, loop.VarAddr);
    } else if (next < body.RunCount) {
      WriteRunSlots(plan, next, S0, Bases.Addr);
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
  // Done: on after the ENDFOR, or where the LOOPTEST goes with its two
  // slots popped.
  if (stop == -2 && body.Times) {
    Bases.S0 = S0 + 4;
    return link(body.Test->R);
  }
  if (stop == -2) return link(body.Pass->D);
  return First;
}

#undef ZF_HELD_VALUE_CASES
#undef ZF_HELD_OTHER_VALUE_CASES
#undef ZF_HELD_DOUBLE_PAIR_CASES
#undef ZF_PAIR_U
#undef ZF_PAIR_UW
#undef ZF_PAIR_OPS
#undef ZF_PAIR_IF_RELS
#undef ZF_PAIR_IF
#undef ZF_PAIR_OP
#undef ZF_HELD_DOUBLE_CASES
#define ZF_HELD_DOUBLE_OPS_DONE
#include "script/run_held_double_ops.inc"
#undef ZF_FROM_DBL
#undef ZF_TO_DBL
#undef ZF_TO_DBL_D
#undef ZF_DBL_SRC
#undef ZF_DBL_PUT
#undef ZF_FROM_INT
#undef ZF_L
#undef ZF_R
#undef ZF_T
#undef ZF_D
#undef ZF_CASE
#undef ZF_CASE_AT
#undef ZF_KEPT
#undef ZF_PUT
#undef ZF_NOT_REACHED
#undef ZF_EXT_KEPT

}  // namespace zefa::vmrun

namespace zefa {

void MarkHeldBodies(TCodeTranslation& T) {
  static const void* const* const cases = ExprStepCases();
  // The first entries into FOR heads that runs go on into, by the body's
  // first step.
  std::vector<std::pair<const TExprStep*, TExprStep*>> entries;
  for (TExprStep& s : T.Steps)
    if (s.Handler == cases[kCaseForEnter] || s.Handler == cases[kCaseForEnter + 1])
      entries.emplace_back(vmrun::Load<const TExprStep*>(
                               reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&s.T) + T.AtDelta)),
                           &s);
  std::sort(entries.begin(), entries.end());
  for (TFusedOp& f : T.Ops) {
    if (f.Handler != fhStaticLoop && f.Handler != fhStaticLoopDown) continue;
    TFusedOp* const body = const_cast<TFusedOp*>(f.TargetPtr->NextPtr);
    if (!body || body->Kind != fkExpr || !body->Chains || body->Dynamic) continue;
    vmrun::THeldBody held;
    if (!vmrun::THeldBodyLayout(held, T.AtDelta, nullptr).Build(body->StepPtr) || held.Times) continue;
    body->Handler = fhHeldBody;
    MarkHeldPasses(T, held.PassSteps, held.PassCount, held.Worst * vmrun::kHeldMinPasses);
    // Its head's first entries from runs enter those passes after it.
    for (auto at = std::lower_bound(entries.begin(), entries.end(), std::make_pair(body->StepPtr, static_cast<TExprStep*>(nullptr)));
         at != entries.end() && at->first == body->StepPtr; ++at) {
      TExprStep& s = *at->second;
      s.Handler = cases[kCaseForEnter + 2 + (s.Handler == cases[kCaseForEnter + 1])];
      s.Size = static_cast<uint32_t>(held.Worst * vmrun::kHeldMinPasses);
    }
  }
}

void MarkHeldLoops(TCodeTranslation& T) {
  static const void* const* const cases = ExprStepCases();
  // The heads whose bodies the passes make, by their first step, with the
  // Size of the ways into them; and their LOOPTESTs by position.
  std::vector<std::pair<const TExprStep*, uint32_t>> heads;
  std::vector<std::pair<uint32_t, size_t>> tests;
  const auto link = [&T](const TFusedOperand& O) {
    return vmrun::Load<const TExprStep*>(
        reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&O) + T.AtDelta));
  };
  std::vector<const TExprStep*> testOf;
  for (TFusedOp& f : T.Ops) {
    if (f.Handler != fhExprEnd || f.Op != opLoopTest || !f.Chains || f.Dynamic) continue;
    vmrun::THeldBody held;
    if (!vmrun::THeldBodyLayout(held, T.AtDelta, nullptr).Build(f.StepPtr) || !held.Times) continue;
    f.Handler = fhHeldBody;
    // The JUMP back counts a step more than the passes' worst.
    heads.emplace_back(f.StepPtr, static_cast<uint32_t>(held.Worst * vmrun::kHeldMinPasses + 1));
    tests.emplace_back(held.Test->At, testOf.size());
    testOf.push_back(held.Test);
  }
  if (heads.empty()) return;
  // A run's end by the same LOOPTEST (the same count, body and way out)
  // that goes on through the head: the passes then make the body from
  // where that LOOPTEST goes into it. D names the head's first step.
  std::sort(tests.begin(), tests.end());
  for (TExprStep& s : T.Steps) {
    if (s.Handler != cases[kCaseControl + csLoopTestGo]) continue;
    for (auto at = std::lower_bound(tests.begin(), tests.end(), std::make_pair(s.At, size_t{0}));
         at != tests.end() && at->first == s.At; ++at) {
      const TExprStep& t = *testOf[at->second];
      if (s.T.Kind != t.T.Kind || s.T.Offset != t.T.Offset || link(s.L) != link(t.L) || link(s.R) != link(t.R))
        continue;
      const TExprStep* const head = heads[at->second].first;
      s.Handler = cases[kCaseHeldJump + 3];
      s.Size = heads[at->second].second;
      s.D = TFusedOperand{TFusedOperand::Link, TFusedOperand::Link,
                          static_cast<int32_t>((head - &s) * static_cast<ptrdiff_t>(sizeof(TExprStep)))};
      std::memcpy(reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(&s.D) + T.AtDelta), &head, sizeof head);
      // A push joined to it goes on to it as a push of its own.
      static_assert(kJoinOne[16] == kCaseControl + csLoopTestGo);
      if (&s != T.Steps.data() && (&s)[-1].Handler == cases[kCaseJoined + 16]) (&s)[-1].Handler = cases[xsPush];
      break;
    }
  }
  std::sort(heads.begin(), heads.end());
  // The head's way in from before the loop, and the JUMPs back.
  for (TExprStep& s : T.Steps) {
    const int k = s.Handler == cases[kCaseControl + csJumpNode]  ? 0
                  : s.Handler == cases[kCaseControl + csJumpGo] ? 1
                  : s.Handler == cases[kCaseControl + csNextGo] ? 2
                                                                : -1;
    if (k < 0) continue;
    const TExprStep* const to = link(k == 1 ? s.R : s.L);
    const auto at = std::lower_bound(heads.begin(), heads.end(), std::make_pair(to, uint32_t{0}));
    if (at == heads.end() || at->first != to) continue;
    s.Handler = cases[kCaseHeldJump + k];
    s.Size = at->second;
  }
}

}  // namespace zefa
