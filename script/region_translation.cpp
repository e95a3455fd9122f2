// Runs that go on into one another in the step runner: the runs added for
// loops whose every statement the step runner makes (AddLoopRuns), and the
// control steps that join runs at their ends (LinkRuns). A loop body with
// an IF / ELSEIF / ELSE chain, or a LOOP with its exit test, then runs as
// one translated unit whose steps branch within it: each end goes to the
// step its target has, found here once, and the checks of every run and
// FOR head the step runner may reach from a run are made once, where the
// loop enters that run.
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

#include "script/code_translation.h"
#include "script/opcodes.h"
#include "script/runner.h"

namespace zefa {

namespace {

// The most places a run may lead to, with their steps, for its checks to
// be gathered (beyond it the run makes its end for the loop).
constexpr size_t kMaxReach = 256;

int64_t PastNops(const TCodeTranslation& T, int64_t P) {
  const auto size = static_cast<int64_t>(T.Source.size());
  while (P >= 0 && P < size && T.Source[static_cast<size_t>(P)] == opNop) ++P;
  return P;
}

// Whether the loop of the ENDFOR E (index I in Ops) runs whole passes at a
// time in the run loop (fhLoopIntAssign, fhLoopExpr; see TranslateCode),
// from the sequences as they stand.
bool WholePasses(const TCodeTranslation& T, const TFusedOp& E, uint32_t I) {
  const TFusedOp& head = T.Ops[E.TargetOp - 1];
  if (!head.NextOp || T.Ops[head.NextOp - 1].NextOp != I + 1) return false;
  const TFusedOp& body = T.Ops[head.NextOp - 1];
  return (body.Kind == fkIntBinary && body.Static && body.HasDest && (body.Op == opAddInt || body.Op == opSubInt)) ||
         (body.Kind == fkExpr && body.EndSp == 0 && body.Op == 0 && !body.Dynamic);
}

// The static FOR head whose next pass the ENDFOR at Ops index I makes in
// the step runner, or null.
const TFusedOp* PassHead(const TCodeTranslation& T, uint32_t I, bool Chosen) {
  const TFusedOp& e = T.Ops[I];
  if (e.Kind != fkEndFor || !e.TargetOp) return nullptr;
  const TFusedOp& head = T.Ops[e.TargetOp - 1];
  if (head.Kind != fkForHead || !head.Static) return nullptr;
  if (Chosen ? (e.Handler != fhStaticLoop && e.Handler != fhStaticLoopDown) : WholePasses(T, e, I)) return nullptr;
  return &head;
}

// Where the end of the run F goes on, with the SP there off the run's start.
struct TExit {
  int64_t At;
  int32_t Sp;
};
int Exits(const TFusedOp& F, TExit (&Out)[2]) {
  switch (F.Op) {
    case opIfTest:
      Out[0] = {F.Next, F.EndSp + 4};
      Out[1] = {F.Target, F.EndSp + 4};
      return 2;
    case opLoopTest:
      Out[0] = {F.Next, F.EndSp + 4};
      Out[1] = {F.Target, F.EndSp + 8};
      return 2;
    case opJump: Out[0] = {F.Target, F.EndSp}; return 1;
    default: Out[0] = {F.Next, F.EndSp}; return 1;
  }
}

}  // namespace

void AddLoopRuns(TCodeTranslation& T, std::vector<TFusedOp>& Shorts, const std::vector<int64_t>& ShortAt,
                 const std::vector<TExprStep>& ShortSteps) {
  if (Shorts.empty()) return;
  const auto size = static_cast<int64_t>(T.At.size());
  for (TFusedOp& f : Shorts) {
    f.Next = static_cast<uint32_t>(PastNops(T, f.Next));
    if (f.Op) f.Target = PastNops(T, f.Target);
  }
  const auto shortAt = [&](int64_t P) -> const TFusedOp* {
    const auto it = std::lower_bound(ShortAt.begin(), ShortAt.end(), P);
    return it != ShortAt.end() && *it == P ? &Shorts[static_cast<size_t>(it - ShortAt.begin())] : nullptr;
  };
  // What the step runner would make at P with the short runs added: a run,
  // or a JUMP or an ENDFOR's pass, which go on at their targets; null for
  // a place where it leaves.
  const auto runAt = [&](int64_t P) -> const TFusedOp* {
    if (P < 0 || P >= size) return nullptr;
    const uint32_t k = T.At[static_cast<size_t>(P)];
    if (k && T.Ops[k - 1].Kind == fkExpr) return &T.Ops[k - 1];
    if (const TFusedOp* s = shortAt(P)) return s;
    return k && (T.Ops[k - 1].Kind == fkJump || PassHead(T, k - 1, false)) ? &T.Ops[k - 1] : nullptr;
  };
  const auto next = [&](const TFusedOp& F, int64_t (&Out)[2]) {
    if (F.Kind == fkJump) {
      Out[0] = F.Target;
      return 1;
    }
    if (F.Kind == fkEndFor) {
      const TFusedOp& head = T.Ops[F.TargetOp - 1];
      Out[0] = head.Next;
      Out[1] = head.Target;
      return 2;
    }
    TExit exits[2];
    const int n = Exits(F, exits);
    for (int i = 0; i < n; ++i) Out[i] = exits[i].At;
    return n;
  };
  // A short run is added where it is reached again from its own end
  // through such places alone: the passes of its loop never leave the
  // step runner.
  std::vector<const TFusedOp*> seen, work;
  std::vector<size_t> added;
  for (size_t i = 0; i < Shorts.size(); ++i) {
    const TFusedOp* self = &Shorts[i];
    seen.assign(1, self);
    work.assign(1, self);
    bool loops = false;
    while (!work.empty() && !loops && seen.size() < kMaxReach) {
      const TFusedOp* f = work.back();
      work.pop_back();
      int64_t to[2];
      for (int k = next(*f, to); k-- > 0 && !loops;) {
        const TFusedOp* g = runAt(to[k]);
        if (!g) continue;
        loops = g == self;
        if (std::find(seen.begin(), seen.end(), g) != seen.end()) continue;
        seen.push_back(g);
        work.push_back(g);
      }
    }
    if (loops) added.push_back(i);
  }
  for (size_t i : added) {
    TFusedOp f = Shorts[i];
    // Its steps, the xsEnd and the record after it.
    const size_t from = f.FirstStep, count = f.StepCount + 1 + ShortSteps[from + f.StepCount].RecordAt;
    f.FirstStep = static_cast<uint32_t>(T.Steps.size());
    T.Steps.insert(T.Steps.end(), ShortSteps.begin() + static_cast<std::ptrdiff_t>(from),
                   ShortSteps.begin() + static_cast<std::ptrdiff_t>(from + count));
    T.Ops.push_back(f);
    T.At[static_cast<size_t>(ShortAt[i])] = static_cast<uint32_t>(T.Ops.size());
  }
  if (added.empty()) return;
  for (TFusedOp& f : T.Ops) {
    if (f.Next < T.At.size()) f.NextOp = T.At[f.Next];
    if (f.Kind == fkLongCall || f.Kind == fkPushEmptyStr) continue;
    if (f.Target >= 0 && f.Target < size) f.TargetOp = T.At[static_cast<size_t>(f.Target)];
  }
}

void LinkRuns(TCodeTranslation& T) {
  static const void* const* const cases = ExprStepCases();
  const auto size = static_cast<int64_t>(T.At.size());
  // The step of each place a run's end leads to (a run's first step, or a
  // control step of its own), and for each such step what it is and where
  // it goes on: the steps there with the SP there off the SP before it.
  struct TNode {
    const TFusedOp* Op = nullptr;  // the run, or an ENDFOR's FOR head
    bool Run = false, Pass = false;
    uint32_t To[2] = {};
    int32_t Sp[2] = {};
    int Count = 0;
  };
  std::unordered_map<uint32_t, TNode> nodes;
  std::unordered_map<int64_t, uint32_t> places;
  // Control steps whose targets are still to be found: the step, and the
  // positions its first and second target stand at.
  struct TPending {
    uint32_t Step;
    int64_t At[2];
    int Count;
  };
  std::vector<TPending> pending;
  const auto stepAt = [&](int64_t P) -> uint32_t {
    const uint32_t k = P >= 0 && P < size ? T.At[static_cast<size_t>(P)] : 0;
    if (k && T.Ops[k - 1].Kind == fkExpr) return T.Ops[k - 1].FirstStep;
    const int64_t key = P >= 0 && P < size ? P : -1;
    if (const auto it = places.find(key); it != places.end()) return it->second;
    TExprStep s;
    s.At = key < 0 ? kLeaveOutOfCode : static_cast<uint32_t>(P);
    const auto at = static_cast<uint32_t>(T.Steps.size());
    TNode n;
    if (k && T.Ops[k - 1].Kind == fkJump) {
      s.Handler = cases[kCaseControl + csJumpNode];
      pending.push_back({at, {T.Ops[k - 1].Target, 0}, 1});
    } else if (const TFusedOp* head = k ? PassHead(T, k - 1, true) : nullptr) {
      s.Handler = cases[kCaseControl + (head->Op == opBeginForTo ? csPassUp : csPassDown)];
      s.L = head->L;
      s.R = head->R;
      n.Op = head;
      n.Pass = true;
      pending.push_back({at, {head->Next, head->Target}, 2});
    } else {
      s.Handler = cases[kCaseControl + csLeave];
    }
    T.Steps.push_back(s);
    places.emplace(key, at);
    nodes.emplace(at, n);
    return at;
  };
  std::vector<uint32_t> runs;
  for (uint32_t i = 0; i < T.Ops.size(); ++i)
    if (T.Ops[i].Kind == fkExpr) runs.push_back(i);
  for (uint32_t i : runs) {
    const TFusedOp& f = T.Ops[i];
    const uint32_t end = f.FirstStep + f.StepCount;
    TExit exits[2];
    const int n = Exits(f, exits);
    TNode node;
    node.Op = &f;
    node.Run = true;
    node.Count = n;
    for (int k = 0; k < n; ++k) {
      node.To[k] = stepAt(exits[k].At);
      node.Sp[k] = exits[k].Sp;
    }
    TExprStep& e = T.Steps[end];
    e.At = f.Op ? f.Return : f.Next;
    e.Sp = f.EndSp;
    e.T = f.T;
    e.Handler = cases[kCaseControl + (f.Op == opIfTest     ? csIf
                                      : f.Op == opLoopTest ? csLoopTest
                                      : f.Op == opJump     ? csJump
                                                           : csNext)];
    // A JUMP's target is its only way on.
    const int32_t first = static_cast<int32_t>(node.To[0]) - static_cast<int32_t>(end);
    if (f.Op == opJump) {
      e.R.Offset = first;
    } else {
      e.L.Offset = first;
      if (n > 1) e.R.Offset = static_cast<int32_t>(node.To[1]) - static_cast<int32_t>(end);
    }
    nodes[f.FirstStep] = node;
  }
  while (!pending.empty()) {
    const TPending p = pending.back();
    pending.pop_back();
    uint32_t to[2] = {};
    for (int k = 0; k < p.Count; ++k) to[k] = stepAt(p.At[k]);
    TExprStep& s = T.Steps[p.Step];
    TNode& n = nodes[p.Step];
    n.Count = p.Count;
    for (int k = 0; k < p.Count; ++k) n.To[k] = to[k];
    const auto dist = [&](uint32_t To) { return static_cast<int32_t>(To) - static_cast<int32_t>(p.Step); };
    if (p.Count == 1) {
      s.L.Offset = dist(to[0]);
    } else {
      s.T.Offset = dist(to[0]);
      s.D.Offset = dist(to[1]);
    }
  }
  // Each run's reach: the runs and FOR heads its end may lead to in the
  // step runner, each at one SP off the run's own. Their checks, off that
  // SP, become the run's, so that the step runner goes from one to the
  // next with no check (TFusedOp::Chains); a run that reaches a place at
  // two SPs, or too many places, makes its end for the loop.
  constexpr int64_t kNone = int64_t{1} << 30;
  struct TBounds {
    int64_t Lo = kNone, Hi = -kNone, Depth = 0;
    bool Chains = false;
  };
  std::vector<TBounds> bounds(runs.size());
  std::unordered_map<uint32_t, int32_t> reach;
  std::vector<uint32_t> work;
  for (size_t r = 0; r < runs.size(); ++r) {
    const TFusedOp& f = T.Ops[runs[r]];
    reach.clear();
    reach.emplace(f.FirstStep, 0);
    work.assign(1, f.FirstStep);
    TBounds b;
    bool ok = true, leads = false;
    while (ok && !work.empty()) {
      const uint32_t at = work.back();
      work.pop_back();
      const int32_t sp = reach[at];
      const TNode& n = nodes[at];
      if (n.Op) {
        const TFusedOp& g = *n.Op;
        const int64_t hi = g.DataEnd > T.DataSize ? std::numeric_limits<int32_t>::max() : g.FrameHi;
        b.Lo = std::min<int64_t>(b.Lo, int64_t{g.FrameLo} - sp);
        b.Hi = std::max<int64_t>(b.Hi, hi);
        b.Depth = std::max<int64_t>(b.Depth, (n.Pass ? 8 : int64_t{g.Depth}) - sp);
      }
      for (int k = 0; k < n.Count && ok; ++k) {
        const TNode& to = nodes[n.To[k]];
        leads = leads || to.Run || to.Pass;
        const int32_t there = sp + (n.Run ? n.Sp[k] : 0);
        const auto [it, fresh] = reach.emplace(n.To[k], there);
        if (!fresh) {
          ok = it->second == there;
          continue;
        }
        ok = reach.size() <= kMaxReach;
        work.push_back(n.To[k]);
      }
    }
    b.Chains = ok && leads && b.Lo > -int64_t{kMaxRegionSize} && b.Depth < int64_t{kMaxRegionSize};
    bounds[r] = b;
  }
  for (size_t r = 0; r < runs.size(); ++r) {
    TFusedOp& f = T.Ops[runs[r]];
    if (!bounds[r].Chains) continue;
    f.Chains = true;
    f.FrameLo = static_cast<int32_t>(bounds[r].Lo);
    f.FrameHi = static_cast<int32_t>(std::min<int64_t>(bounds[r].Hi, std::numeric_limits<int32_t>::max()));
    f.Depth = static_cast<int32_t>(bounds[r].Depth);
    // The loop enters such a run through the step runner.
    if (f.Handler == fhExprInline) f.Handler = f.Op ? uint8_t{fhExprEnd} : uint8_t{fkExpr};
  }
}

}  // namespace zefa
