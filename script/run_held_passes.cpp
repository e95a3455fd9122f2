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
#include <cstddef>

#include "runtime/classes/extended_float.h"
#include "script/runner_internal.h"

namespace zefa::vmrun {

namespace {

// What a step of the passes makes.
enum THeldKind : uint8_t { hkExt, hkFromInt, hkInt, hkAssign4, hkAssign10, hkAssign };

// The places kept in x87 registers at most. A step runs as a case of its
// own form (its operation, where its operands come from and where its
// results go), so that it makes no test of these: two places and the
// result of the step before make 768 forms of an extended operation.
// (Cases of where the results go apart from the operation's made each
// step jump twice, which cost loops of few steps more than it gained.)
constexpr int kKept = 2;

struct THeldStep {
  THeldKind Kind;
  uint8_t Op;
  // Where L and R come from: 0 their places, k + 1 the value of the place
  // kept in register k, kSourcePrevious the result of the step before.
  // Where the result goes: T, and D where the step has its ASSIGN, each at
  // once (0) or into the register that keeps it (k + 1).
  uint8_t SrcL = 0, SrcR = 0, KeepT = 0, KeepD = 0;
  // Its case in HeldLoop (see SetForms).
  uint16_t Form = 0;
  uint32_t Size;
  const uint8_t* L;
  const uint8_t* R;
  uint8_t* T;
  // An extended operation with the ASSIGN 10 of its result after it: that
  // ASSIGN's place, which the step writes after T.
  uint8_t* D = nullptr;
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

inline bool IsValue(const THeldStep& S) { return S.Kind == hkExt || S.Kind == hkFromInt; }

// The bytes the step S writes at T, and reads at L (and R).
inline size_t Written(const THeldStep& S) {
  return S.Kind == hkInt || S.Kind == hkAssign4 ? 4 : S.Kind == hkAssign ? S.Size : kExtendedSize;
}
inline size_t Read(const THeldStep& S) {
  return S.Kind == hkExt || S.Kind == hkAssign10 ? kExtendedSize : S.Kind == hkAssign ? S.Size : 4;
}

// The run's steps (its record, pushes left out) as the passes make them;
// false where one is of a kind they leave to the other runner, or the run
// has no extended operation.
bool HeldSteps(const TExprStep* Record, const TExprStep* End, uint8_t* const* pbase, THeldStep* Steps, int& N) {
  N = 0;
  bool ext = false;
  for (const TExprStep* r = Record; r != End; ++r) {
    if (r->Kind == esPush) continue;
    if (N == kMaxLoopExprSteps) return false;
    const TExprStep& e = *r;
    THeldStep s{};
    switch (e.Kind) {
      case esExt:
        if (e.Op < opAddExt || e.Op > opDivExt) return false;
        s.Kind = hkExt;
        ext = true;
        break;
      case esIntToExt: s.Kind = hkFromInt; break;
      case esInt: s.Kind = hkInt; break;
      case esAssign: s.Kind = e.Size == 4 ? hkAssign4 : e.Size == kExtendedSize ? hkAssign10 : hkAssign; break;
      default: return false;
    }
    s.Op = e.Op;
    s.Size = e.Size;
    s.L = pbase[e.L.Kind] + e.L.Offset;
    s.R = pbase[e.R.Kind] + e.R.Offset;
    s.T = pbase[e.T.Kind] + e.T.Offset;
    s.Step = r;
    if (e.Kind == esExt && r + 1 != End && r[1].Kind == esAssign && r[1].Size == kExtendedSize &&
        r[1].L.Kind == e.T.Kind && r[1].L.Offset == e.T.Offset) {
      ++r;
      s.D = pbase[r->T.Kind] + r->T.Offset;
    }
    Steps[N++] = s;
  }
  return ext;
}

// Whether the place P may be kept in a register: every step that writes a
// byte of it writes it whole as an extended result (T or D), every step
// that reads a byte of it reads it whole as an extended operand (which then
// takes the register), and the loop's counter and limit lie elsewhere.
// Writes and Reads count those writes and reads.
bool Keepable(const THeldStep* Steps, int N, const uint8_t* P, const TExprLoop& Loop, int& Writes, int& Reads) {
  Writes = Reads = 0;
  if (Overlap(P, kExtendedSize, Loop.Var, 4) || Overlap(P, kExtendedSize, Loop.Limit, 4)) return false;
  for (int j = 0; j < N; ++j) {
    const THeldStep& s = Steps[j];
    const bool value = IsValue(s);
    for (const uint8_t* w : {static_cast<const uint8_t*>(s.T), static_cast<const uint8_t*>(s.D)}) {
      if (!w || !Overlap(P, kExtendedSize, w, w == s.T ? Written(s) : kExtendedSize)) continue;
      if (!value || w != P) return false;
      ++Writes;
    }
    const bool two = s.Kind == hkExt || s.Kind == hkInt;
    for (const uint8_t* r : {s.L, two ? s.R : nullptr}) {
      if (!r || !Overlap(P, kExtendedSize, r, Read(s))) continue;
      if (s.Kind != hkExt || r != P) return false;
      ++Reads;
    }
  }
  return Writes > 0;
}

// Which places are kept in registers (up to kKept), and where each step
// takes its operands from and puts its results. A place read back gains
// most (read straight after an x87 store, it waits for the store); then
// each write saves a store (the x87's ten-byte stores are slow, and a kept
// place is stored once, where the passes stop).
void PlanKept(THeldStep* Steps, int N, const TExprLoop& Loop, TKept& Kept) {
  uint8_t* places[2 * kMaxLoopExprSteps];
  int gain[2 * kMaxLoopExprSteps], first[2 * kMaxLoopExprSteps], count = 0;
  for (int i = 0; i < N; ++i) {
    if (!IsValue(Steps[i])) continue;
    for (uint8_t* p : {Steps[i].T, Steps[i].D}) {
      bool seen = !p;
      for (int c = 0; c < count && !seen; ++c) seen = places[c] == p;
      int writes, reads;
      if (seen || !Keepable(Steps, N, p, Loop, writes, reads)) continue;
      places[count] = p;
      first[count] = i;
      gain[count++] = writes + 2 * reads;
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
    if (s.Kind == hkExt) {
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

void SetForms(THeldStep* Steps, int N) {
  for (int i = 0; i < N; ++i) {
    THeldStep& s = Steps[i];
    switch (s.Kind) {
      case hkExt:
        s.Form = static_cast<uint16_t>(ExtForm(s.Op - opAddExt, s.SrcL, s.SrcR, s.KeepT, s.D ? s.KeepD : kKept + 1));
        break;
      case hkFromInt: s.Form = static_cast<uint16_t>(hfFromInt + s.KeepT); break;
      case hkInt: s.Form = hfInt; break;
      case hkAssign4: s.Form = hfAssign4; break;
      case hkAssign10: s.Form = hfAssign10; break;
      default: s.Form = hfAssign; break;
    }
  }
}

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
        static_assert(kKept == 2);
        ZF_L(0)
        ZF_L(1)
        ZF_L(2)
        ZF_L(3)
#undef ZF_L
#undef ZF_R
#undef ZF_T
#undef ZF_D
#undef ZF_CASE
#undef ZF_KEPT
#define ZF_CASE(FT)                                                   \
  case hfFromInt + (FT): {                                            \
    const long double v = static_cast<int32_t>(Load<uint32_t>(s.L));  \
    ZF_PUT(FT, s.T)                                                   \
    q = v;                                                            \
    continue;                                                         \
  }
        ZF_CASE(0)
        ZF_CASE(1)
        ZF_CASE(2)
#undef ZF_CASE
#undef ZF_PUT
        case hfInt: {
          const uint32_t x = Load<uint32_t>(s.L), y = Load<uint32_t>(s.R);
          uint32_t v;
          if (s.Op == opAddInt) v = x + y;
          else if (s.Op == opSubInt) v = x - y;
          else if (s.Op == opMulInt) v = x * y;
          else if (s.Op == opDivInt || s.Op == opModInt) {
            if (y == 0) {
              at = i;
              goto stop;
            }
            v = static_cast<uint32_t>(
                DivIntNonZero(static_cast<int32_t>(x), static_cast<int32_t>(y), s.Op == opModInt));
          } else {
            v = OtherIntOp(s.Op, x, y);
          }
          Store(s.T, v);
          continue;
        }
        case hfAssign4:
          Store(s.T, Load<uint32_t>(s.L));
          continue;
        case hfAssign10: {
          const uint64_t lo = Load<uint64_t>(s.L);
          const uint16_t hi = Load<uint16_t>(s.L + 8);
          Store(s.T, lo);
          Store(s.T + 8, hi);
          continue;
        }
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

}  // namespace

template <bool Up>
bool RunHeldPasses(const TExprStep* Record, const TExprStep* End, uint8_t* S0, uint8_t* const* pbase,
                   const uint32_t* abase, const TExprLoop& Loop, int64_t Passes, int64_t& Ran,
                   const TExprStep*& Failed) {
  if (Passes < kHeldMinPasses) return false;
  THeldStep steps[kMaxLoopExprSteps];
  int n;
  if (!HeldSteps(Record, End, pbase, steps, n)) return false;
  TKept kept;
  PlanKept(steps, n, Loop, kept);
  if (kept.Count == 0) return false;
  SetForms(steps, n);
  int64_t left = Passes;
  const int at = HeldLoop(Up, steps, n, Loop, kept, left);
  // The slots below SP as the plain run leaves them where the passes
  // stop: the head's two addresses, and those of the run's steps.
  const auto slots = [&](const TExprStep* To) {
    Store(S0 - 4, Loop.LimitAddr);
    Store(S0 - 8, Loop.VarAddr);
    ReplaySlots(Record, To, S0, abase);
  };
  Failed = nullptr;
  if (at == -1) {
    slots(End);
    Ran = 2 * Passes;
  } else if (at == -2) {
    if (left != Passes) slots(End);
    Store(S0 - 4, Loop.LimitAddr);
    Store(S0 - 8, Loop.VarAddr);
    Ran = 2 * (Passes - left) + 3;
  } else {
    Failed = steps[at].Step;
    slots(Failed);
    Ran = 2 * (Passes - left);
  }
  return true;
}

template bool RunHeldPasses<true>(const TExprStep*, const TExprStep*, uint8_t*, uint8_t* const*, const uint32_t*,
                                  const TExprLoop&, int64_t, int64_t&, const TExprStep*&);
template bool RunHeldPasses<false>(const TExprStep*, const TExprStep*, uint8_t*, uint8_t* const*, const uint32_t*,
                                   const TExprLoop&, int64_t, int64_t&, const TExprStep*&);

}  // namespace zefa::vmrun
