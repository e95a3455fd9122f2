// Runs that go on into one another in the step runner: the runs added for
// loops whose every statement the step runner makes (AddLoopRuns), and the
// control steps that join runs at their ends (LinkRuns). A loop body with
// an IF / ELSEIF / ELSE chain, or a LOOP with its exit test, or a FOR loop
// entered again and again (its start's push and its head's first entry a
// step of their own), then runs as one translated unit whose steps branch within it: each end goes to the
// step its target has, found here once, and the checks of every run and
// FOR head the step runner may reach from a run are made once, where the
// loop enters that run.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "script/code_translation.h"
#include "script/opcodes.h"
#include "script/runner.h"
#include "script/translation_passes.h"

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

// The static FOR head that the push of its start value at Ops index I
// goes on into, where the step runner may make both (the start a frame or
// data place, or a constant within the code), or null.
const TFusedOp* ForStart(const TCodeTranslation& T, uint32_t I) {
  const TFusedOp& f = T.Ops[I];
  if (f.Kind != fkPushes || f.PushCount != 1 || f.NextOp == 0 || f.Next >= T.At.size() ||
      T.At[f.Next] != f.NextOp)
    return nullptr;
  const TFusedOp& head = T.Ops[f.NextOp - 1];
  if (head.Kind != fkForHead || !head.Static) return nullptr;
  const TFusedOperand& start = f.D;
  if (start.Kind == TFusedOperand::Code || start.Kind == TFusedOperand::Data) {
    if (start.Offset < 0 ||
        (start.Kind == TFusedOperand::Code && int64_t{start.Offset} + 4 > static_cast<int64_t>(T.Source.size())))
      return nullptr;
  } else if (start.Kind != TFusedOperand::Frame) {
    return nullptr;
  }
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
                 const std::function<void(int64_t At, TFusedOp& F)>& LayOut) {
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
    return k && (T.Ops[k - 1].Kind == fkJump || PassHead(T, k - 1, false) || ForStart(T, k - 1)) ? &T.Ops[k - 1]
                                                                                               : nullptr;
  };
  const auto next = [&](const TFusedOp& F, int64_t (&Out)[2]) {
    if (F.Kind == fkJump) {
      Out[0] = F.Target;
      return 1;
    }
    if (F.Kind == fkPushes) {
      const TFusedOp& head = T.Ops[F.NextOp - 1];
      Out[0] = head.Next;
      Out[1] = head.Target;
      return 2;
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
    TFusedOp f;
    LayOut(ShortAt[i], f);
    f.Next = Shorts[i].Next;
    f.Target = Shorts[i].Target;
    T.Ops.push_back(f);
    T.At[static_cast<size_t>(ShortAt[i])] = static_cast<uint32_t>(T.Ops.size());
  }
  if (added.empty()) return;
  for (TFusedOp& f : T.Ops) {
    if (f.Next < T.At.size()) f.NextOp = T.At[f.Next];
    if (f.Kind == fkLongCall || f.Kind == fkPushStr) continue;
    if (f.Target >= 0 && f.Target < size) f.TargetOp = T.At[static_cast<size_t>(f.Target)];
  }
}

void LinkRuns(TCodeTranslation& T) {
  static const void* const* const cases = ExprStepCases();
  const auto size = static_cast<int64_t>(T.At.size());
  // The places a run's end leads to, each with its step (a run's first
  // step, or a control step of its own), what it is and where it goes on:
  // the places there with the SP there off the SP before it.
  struct TNode {
    const TFusedOp* Op = nullptr;  // the run, or an ENDFOR's FOR head, or a FOR head entered
    uint32_t Step = 0;
    bool Run = false, Pass = false, Native = false, Enter = false;
    int Count = 0;
    uint32_t To[2] = {};
    int32_t Sp[2] = {};
  };
  std::vector<TNode> nodes;
  std::vector<uint32_t> runNode(T.Ops.size(), UINT32_MAX);
  for (uint32_t i = 0; i < T.Ops.size(); ++i) {
    if (T.Ops[i].Kind != fkExpr) continue;
    runNode[i] = static_cast<uint32_t>(nodes.size());
    TNode n;
    n.Op = &T.Ops[i];
    n.Step = T.Ops[i].FirstStep;
    n.Run = true;
    nodes.push_back(n);
  }
  const size_t runs = nodes.size();
  std::unordered_map<int64_t, uint32_t> places;
  // Control steps whose targets are still to be found: the node, and the
  // positions its targets stand at.
  struct TPending {
    uint32_t Node;
    int64_t At[2];
  };
  std::vector<TPending> pending;
  // Sp: the SP at P off that where the run leading there started, which
  // a native call's ASSIGN comes back to (kNoSp: not known).
  constexpr int32_t kNoSp = INT32_MIN;
  const auto nodeAt = [&](int64_t P, int32_t Sp) -> uint32_t {
    const uint32_t k = P >= 0 && P < size ? T.At[static_cast<size_t>(P)] : 0;
    if (k && T.Ops[k - 1].Kind == fkExpr) return runNode[k - 1];
    const int64_t key = P >= 0 && P < size ? P : -1;
    if (const auto it = places.find(key); it != places.end()) return it->second;
    TExprStep s;
    s.At = key < 0 ? kLeaveOutOfCode : static_cast<uint32_t>(P);
    TNode n;
    n.Step = static_cast<uint32_t>(T.Steps.size());
    const auto id = static_cast<uint32_t>(nodes.size());
    if (k && T.Ops[k - 1].Kind == fkJump) {
      s.Handler = cases[kCaseControl + csJumpNode];
      n.Count = 1;
      pending.push_back({id, {T.Ops[k - 1].Target, 0}});
    } else if (const TFusedOp* head = k ? PassHead(T, k - 1, true) : nullptr) {
      s.Handler = cases[kCaseControl + (head->Op == opBeginForTo ? csPassUp : csPassDown)];
      s.L = head->L;
      s.R = head->R;
      n.Op = head;
      n.Pass = true;
      n.Count = 2;
      pending.push_back({id, {head->Next, head->Target}});
    } else if (const TFusedOp* head = k ? ForStart(T, k - 1) : nullptr) {
      // The push of a static FOR head's start and the head's first entry:
      // the body, or past the loop, with the start's address popped. Its
      // second step holds the start's place (L).
      s.Handler = cases[kCaseForEnter + (head->Op == opBeginForTo ? 0 : 1)];
      s.L = head->L;
      s.R = head->R;
      n.Op = &T.Ops[k - 1];
      n.Enter = true;
      n.Count = 2;
      pending.push_back({id, {head->Next, head->Target}});
      T.Steps.push_back(s);
      s = TExprStep{};
      s.At = static_cast<uint32_t>(P);
      s.Handler = cases[kCaseControl + csLeave];
      s.L = T.Ops[k - 1].D;
      s.D.Kind = TFusedOperand::Seq;
      s.D.Offset = static_cast<int32_t>(k) - 1;
    } else if (uint32_t len, after; k && Sp != kNoSp && Sp < 0 && NativeResultAssign(T, T.Ops[k - 1], len, after)) {
      // A native's call and the ASSIGN of its result: made where the pushes
      // of the run before it (the result's and the variable's places and
      // the arguments) come off, and on after the ASSIGN.
      s.Handler = cases[kCaseNativeCall];
      s.Sp = -Sp;
      n.Native = true;
      n.Count = 1;
      n.Sp[0] = -Sp;
      pending.push_back({id, {after, 0}});
    } else {
      s.Handler = cases[kCaseControl + csLeave];
      s.D.Kind = TFusedOperand::Seq;
      s.D.Offset = static_cast<int32_t>(k) - 1;
    }
    T.Steps.push_back(s);
    places.emplace(key, id);
    nodes.push_back(n);
    return id;
  };
  const auto dist = [&](uint32_t From, uint32_t To) {
    return static_cast<int32_t>(sizeof(TExprStep)) *
           (static_cast<int32_t>(nodes[To].Step) - static_cast<int32_t>(From));
  };
  const auto link = [&](TFusedOperand& O, uint32_t From, uint32_t To) {
    O.Kind = TFusedOperand::Link;
    O.Offset = dist(From, To);
  };
  for (size_t r = 0; r < runs; ++r) {
    const TFusedOp& f = *nodes[r].Op;
    TExit exits[2];
    const int n = Exits(f, exits);
    uint32_t to[2] = {};
    for (int k = 0; k < n; ++k) to[k] = nodeAt(exits[k].At, f.Op ? kNoSp : exits[k].Sp);
    TNode& node = nodes[r];
    node.Count = n;
    for (int k = 0; k < n; ++k) {
      node.To[k] = to[k];
      node.Sp[k] = exits[k].Sp;
    }
    const uint32_t end = f.FirstStep + f.StepCount;
    TExprStep& e = T.Steps[end];
    e.At = f.Op ? f.Return : f.Next;
    e.Sp = f.EndSp;
    e.T = f.T;
    e.Handler = cases[kCaseControl + (f.Op == opIfTest     ? csIf
                                      : f.Op == opLoopTest ? csLoopTest
                                      : f.Op == opJump     ? csJump
                                                           : csNext)];
    // A JUMP's target is its only way on.
    link(f.Op == opJump ? e.R : e.L, end, to[0]);
    if (n > 1) link(e.R, end, to[1]);
  }
  while (!pending.empty()) {
    const TPending p = pending.back();
    pending.pop_back();
    const int count = nodes[p.Node].Count;
    uint32_t to[2] = {};
    for (int k = 0; k < count; ++k) to[k] = nodeAt(p.At[k], kNoSp);
    TNode& n = nodes[p.Node];
    for (int k = 0; k < count; ++k) n.To[k] = to[k];
    TExprStep& s = T.Steps[n.Step];
    if (count == 1) {
      link(s.L, n.Step, to[0]);
    } else {
      link(s.T, n.Step, to[0]);
      link(s.D, n.Step, to[1]);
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
  std::vector<TBounds> bounds(runs);
  std::vector<uint32_t> seen(nodes.size(), UINT32_MAX), work, reachedRuns, reachedPasses;
  // The groups of steps that a run's places are bound by (see
  // TCodeTranslation::Bound): a node's steps, a run's with its end.
  T.Groups.assign(nodes.size(), TBindGroup{});
  for (size_t k = 0; k < nodes.size(); ++k) {
    const TNode& n = nodes[k];
    if (n.Run) T.Groups[k] = {n.Step, n.Op->StepCount + 1};
    if (n.Pass) T.Groups[k] = {n.Step, 1};
    if (n.Enter) T.Groups[k] = {n.Step, 2};
  }
  T.Reach.clear();
  std::vector<int32_t> spOf(nodes.size());
  // The runs that the step runner may go on into from another run.
  std::vector<bool> member(runs);
  for (uint32_t r = 0; r < runs; ++r) {
    seen[r] = r;
    spOf[r] = 0;
    work.assign(1, r);
    reachedRuns.clear();
    reachedPasses.clear();
    size_t reached = 1;
    TBounds b;
    bool ok = true, leads = false;
    while (ok && !work.empty()) {
      const TNode& n = nodes[work.back()];
      const int32_t sp = spOf[work.back()];
      work.pop_back();
      if (n.Op) {
        const TFusedOp& g = *n.Op;
        const int64_t hi = g.DataEnd > T.DataSize ? std::numeric_limits<int32_t>::max() : g.FrameHi;
        b.Lo = std::min<int64_t>(b.Lo, int64_t{g.FrameLo} - sp);
        b.Hi = std::max<int64_t>(b.Hi, hi);
        b.Depth = std::max<int64_t>(b.Depth, (n.Pass ? 8 : n.Enter ? 12 : int64_t{g.Depth}) - sp);
      }
      if (n.Enter) {
        // The head's places, at the SP after the push, and the start's
        // place, which the head reads where the push left its address.
        const TFusedOp& head = T.Ops[n.Op->NextOp - 1];
        const TFusedOperand& start = n.Op->D;
        b.Lo = std::min<int64_t>(b.Lo, int64_t{head.FrameLo} - (sp - 4));
        b.Hi = std::max<int64_t>(b.Hi, head.DataEnd > T.DataSize ? std::numeric_limits<int32_t>::max() : head.FrameHi);
        if (start.Kind == TFusedOperand::Frame) {
          b.Lo = std::min<int64_t>(b.Lo, int64_t{start.Offset} - sp);
          b.Hi = std::max<int64_t>(b.Hi, int64_t{start.Offset} + 4);
        } else if (start.Kind == TFusedOperand::Data && int64_t{start.Offset} + 4 > int64_t{T.DataSize}) {
          b.Hi = std::numeric_limits<int32_t>::max();
        }
      }
      for (int k = 0; k < n.Count && ok; ++k) {
        const uint32_t to = n.To[k];
        leads = leads || nodes[to].Run || nodes[to].Pass || nodes[to].Enter;
        const int32_t there = sp + (n.Run || n.Native || n.Enter ? n.Sp[k] : 0);
        if (seen[to] == r) {
          ok = spOf[to] == there;
          continue;
        }
        seen[to] = r;
        spOf[to] = there;
        if (nodes[to].Run) reachedRuns.push_back(to);
        if (nodes[to].Pass || nodes[to].Enter) reachedPasses.push_back(to);
        ok = ++reached <= kMaxReach;
        work.push_back(to);
      }
    }
    b.Chains = ok && leads && b.Lo > -int64_t{kMaxRegionSize} && b.Depth < int64_t{kMaxRegionSize};
    // A LOOP's test whose next pass starts with what the step runner
    // leaves (a call, say) would enter the runner only to leave it on
    // every pass: the loop makes its end.
    if (const TNode& on = nodes[nodes[r].To[0]];
        nodes[r].Op->Op == opLoopTest && nodes[r].Count > 0 && !on.Run && !on.Pass && !on.Native && on.Count == 0)
      b.Chains = false;
    bounds[r] = b;
    // What the run binds as it starts: itself, and where it chains all it
    // may reach.
    uint32_t& bind = T.Ops[static_cast<size_t>(nodes[r].Op - T.Ops.data())].Bind;
    bind = r | kBindOne;
    if (b.Chains) {
      bind = static_cast<uint32_t>(T.Reach.size());
      T.Reach.push_back(0);
      T.Reach.push_back(r);
      for (uint32_t k : reachedRuns)
        if (k != r) T.Reach.push_back(k);
      T.Reach.insert(T.Reach.end(), reachedPasses.begin(), reachedPasses.end());
      T.Reach[bind] = static_cast<uint32_t>(T.Reach.size() - bind - 1);
    }
    if (b.Chains)
      for (uint32_t k : reachedRuns) member[k] = true;
  }
  for (size_t r = 0; r < runs; ++r) {
    // A run the loop alone enters ends as the loop makes it, with no look
    // at the mode.
    if (!bounds[r].Chains && !member[r]) {
      const TFusedOp& f = *nodes[r].Op;
      T.Steps[f.FirstStep + f.StepCount].Handler = cases[xsEnd];
      continue;
    }
    if (!bounds[r].Chains) continue;
    TFusedOp& f = T.Ops[static_cast<size_t>(nodes[r].Op - T.Ops.data())];
    f.Chains = true;
    f.FrameLo = static_cast<int32_t>(bounds[r].Lo);
    f.FrameHi = static_cast<int32_t>(std::min<int64_t>(bounds[r].Hi, std::numeric_limits<int32_t>::max()));
    f.Depth = static_cast<int32_t>(bounds[r].Depth);
    // The loop enters such a run through the step runner.
    if (f.Handler == fhExprInline) f.Handler = f.Op ? uint8_t{fhExprEnd} : uint8_t{fkExpr};
    // Its end never runs outside region mode.
    TExprStep* const end = &T.Steps[f.FirstStep + f.StepCount];
    static_assert(csNextGo - csNext == 4 && csIfGo - csIf == 4 && csLoopTestGo - csLoopTest == 4 &&
                  csJumpGo - csJump == 4);
    for (int k = csNext; k <= csJump; ++k)
      if (end->Handler == cases[kCaseControl + k]) end->Handler = cases[kCaseControl + k + 4];
    // An end that goes on into an ENDFOR's pass makes the pass itself.
    const TNode& to = nodes[nodes[r].To[0]];
    if (end->Handler == cases[kCaseControl + csNextGo] && to.Pass) {
      const TExprStep& pass = T.Steps[to.Step];
      end->Handler = cases[kCaseControl + (pass.Handler == cases[kCaseControl + csPassUp] ? csNextPassUp
                                                                                          : csNextPassDown)];
      end->L = pass.L;
      end->R = pass.R;
      link(end->T, f.FirstStep + f.StepCount, to.To[0]);
      link(end->D, f.FirstStep + f.StepCount, to.To[1]);
    }
    // A comparison of integers or extended values that the IFTEST tests,
    // made with it.
    TExprStep* const last = end - 1;
    if (f.Op == opIfTest && f.StepCount > 0 && (last->Run == xsCmpInt || last->Run == xsCmpExt) &&
        last->T.Kind == f.T.Kind && last->T.Offset == f.T.Offset)
      last->Handler = cases[(last->Run == xsCmpInt ? kCaseControl + csIfEq : kCaseExtIf) + last->Size];
    // And a boolean operation.
    if (f.Op == opIfTest && f.StepCount > 0 && last->Kind == esLogic && last->Run == xsCmp &&
        last->T.Kind == f.T.Kind && last->T.Offset == f.T.Offset)
      last->Handler = cases[kCaseLogicIf + (last->Op - opOrBol)];
  }
}

void PrepareBinding(TCodeTranslation& T) {
  // Each array with a page's room (kBoundSpread entries) before its
  // entries, which start a third and two thirds of a page off the steps.
  const auto place = [&T](std::vector<TBoundStep>& Bound, uint32_t Third) {
    Bound.assign(T.Steps.size() + kBoundSpread, TBoundStep{});
    const uintptr_t page = kBoundSpread * sizeof(TBoundStep);
    const uintptr_t want = Third * (page / 3) / sizeof(TBoundStep) * sizeof(TBoundStep);
    const uintptr_t off =
        (reinterpret_cast<uintptr_t>(Bound.data()) - reinterpret_cast<uintptr_t>(T.Steps.data())) % page;
    return static_cast<uint32_t>((want + page - off) % page / sizeof(TBoundStep));
  };
  T.AtFirst = place(T.BoundAt, 1);
  T.AddrFirst = place(T.BoundAddr, 2);
  T.Keys.assign(T.Groups.size(), TBindKey{});
  T.ReachKeys.assign(T.Reach.size(), TReachKey{});
  T.AtDelta = reinterpret_cast<uintptr_t>(T.BoundAt.data() + T.AtFirst) - reinterpret_cast<uintptr_t>(T.Steps.data());
  T.AddrDelta =
      reinterpret_cast<uintptr_t>(T.BoundAddr.data() + T.AddrFirst) - reinterpret_cast<uintptr_t>(T.Steps.data());
  // A control step's ways on, each the address of its step where a place
  // would have its bytes: the step runner goes on with one load, where
  // the distance would add an addition to every step's wait for the next.
  // A leave step's sequence likewise, for the loop to go on into.
  static constexpr size_t kOperandAt[4] = {offsetof(TExprStep, L), offsetof(TExprStep, R), offsetof(TExprStep, T),
                                           offsetof(TExprStep, D)};
  for (size_t i = 0; i < T.Steps.size(); ++i) {
    const auto* const step = reinterpret_cast<const uint8_t*>(&T.Steps[i]);
    for (size_t at : kOperandAt) {
      TFusedOperand o;
      std::memcpy(&o, step + at, sizeof o);
      if (o.Kind == TFusedOperand::Seq) {
        const TFusedOp* const seq = o.Offset >= 0 ? &T.Ops[static_cast<size_t>(o.Offset)] : nullptr;
        std::memcpy(T.BoundAt[T.AtFirst + i].Bytes + at, &seq, sizeof seq);
      }
      if (o.Kind != TFusedOperand::Link) continue;
      const TExprStep* const to = &T.Steps[i] + o.Offset / static_cast<int32_t>(sizeof(TExprStep));
      std::memcpy(T.BoundAt[T.AtFirst + i].Bytes + at, &to, sizeof to);
    }
  }
  // The steps of its run that take a PUSHVAR's place, which it binds as
  // it finds the place: by distance, and the operand (L, R, T, D) in the
  // low two bits.
  for (const TBindGroup& g : T.Groups) {
    for (uint32_t i = g.First; i < g.First + g.Count; ++i) {
      const TExprStep& e = T.Steps[i];
      if (e.Kind != esPush || e.Place < TFusedOperand::RunVar) continue;
      uint8_t* const users = T.BoundAddr[T.AddrFirst + i].Bytes;
      int n = 0;
      for (uint32_t k = i + 1; k < g.First + g.Count && n != kBoundWalk; ++k) {
        const TFusedOperand* ops[4] = {&T.Steps[k].L, &T.Steps[k].R, &T.Steps[k].T, &T.Steps[k].D};
        for (uint32_t o = 0; o < 4 && n != kBoundWalk; ++o) {
          if (ops[o]->Kind != e.Place) continue;
          if (n == kBoundUsers || k - i >= (1u << 14)) {
            n = kBoundWalk;
            break;
          }
          const auto user = static_cast<uint16_t>((k - i) << 2 | o);
          std::memcpy(users + 2 * n++, &user, 2);
        }
      }
      users[kBoundCountAt] = static_cast<uint8_t>(n);
    }
  }
}

void BindGroup(const TCodeTranslation& T, uint32_t G, uint8_t* const* Bytes, const uint32_t* Addr, uint64_t View) {
  const TBindGroup g = T.Groups[G];
  static constexpr size_t kAt[4] = {offsetof(TExprStep, L), offsetof(TExprStep, R), offsetof(TExprStep, T),
                                    offsetof(TExprStep, D)};
  for (uint32_t i = g.First; i < g.First + g.Count; ++i) {
    const auto* const step = reinterpret_cast<const uint8_t*>(&T.Steps[i]);
    for (size_t at : kAt) {
      TFusedOperand o;
      std::memcpy(&o, step + at, sizeof o);
      // A PUSHVAR's place: its step binds it as it runs; a way on is
      // bound once for all runs (PrepareBinding).
      if (o.Kind >= TFusedOperand::RunVar) continue;
      const uintptr_t p = reinterpret_cast<uintptr_t>(Bytes[o.Kind]) + static_cast<uintptr_t>(intptr_t{o.Offset});
      const uint32_t a = Addr[o.Kind] + static_cast<uint32_t>(o.Offset);
      std::memcpy(T.BoundAt[T.AtFirst + i].Bytes + at, &p, sizeof p);
      std::memcpy(T.BoundAddr[T.AddrFirst + i].Bytes + at, &a, sizeof a);
    }
  }
  T.Keys[G] = TBindKey{View, Bytes[TFusedOperand::Frame]};
  ++T.Binds;
}

}  // namespace zefa
