// The translation of a call's argument pushes together with the call: a
// run of pushes of frame, data and code places (fkPushes sequences, one
// after another) that ends at a CALL into an ENTER, whose callee may start
// by copying value parameters (fhCallEnterCopy), becomes one sequence,
// fhCallPushes. Whether
// each push is of a VAR, and which push each copy reads its value's
// address from, are settled here, so that the run writes the pushes'
// addresses into their slots and copies each value from its place into the
// callee's frame with one check of the stack and the frame.
#include <algorithm>
#include <limits>

#include "script/code_translation.h"
#include "script/runner.h"

namespace zefa {

namespace {

// The most pushes a call's sequence takes; a call with more runs its pushes
// as sequences of their own.
constexpr uint32_t kMaxCallPushes = 64;

// The call's pushes, in order, through the fkPushes sequences from First on,
// and the last of those sequences: false when they reach no call into an
// ENTER (fkCallEnter, with its copies or none) straight or are too many.
bool CallPushes(const TCodeTranslation& T, const TFusedOp& First, std::vector<TFusedOperand>& Pushes,
                const TFusedOp*& Last) {
  Pushes.clear();
  const TFusedOp* g = &First;
  while (g->Kind == fkPushes && g->Handler != fhCallPushes) {
    const TFusedOperand* const items[4] = {&g->D, &g->L, &g->R, &g->T};
    for (int i = 0; i < g->PushCount; ++i) Pushes.push_back(*items[i]);
    if (Pushes.size() > kMaxCallPushes || !g->NextOp) return false;
    Last = g;
    g = &T.Ops[g->NextOp - 1];
  }
  return (g->Handler == fhCallEnterCopy || g->Handler == fkCallEnter) && !Pushes.empty();
}

}  // namespace

void TranslateCallPushes(TCodeTranslation& T) {
  const int64_t codeSize = static_cast<int64_t>(T.Source.size());
  constexpr int64_t kNone = int64_t{1} << 30;
  std::vector<TFusedOperand> pushes;
  std::vector<TCallPart> parts;
  for (size_t at = 0; at < T.At.size(); ++at) {
    if (!T.At[at]) continue;
    TFusedOp& f = T.Ops[T.At[at] - 1];
    const TFusedOp* last = nullptr;
    if (f.Kind != fkPushes || !CallPushes(T, f, pushes, last)) continue;
    const TFusedOp* const call = &T.Ops[last->NextOp - 1];
    const auto n = static_cast<int64_t>(pushes.size());
    const int64_t depth = 4 * n + 12 + int64_t{call->Size};
    if (depth > std::numeric_limits<int32_t>::max()) continue;
    int64_t lo = kNone, hi = -kNone, dataEnd = 0;
    const auto frame = [&](int32_t Offset, uint32_t Len) {
      lo = std::min<int64_t>(lo, Offset);
      hi = std::max<int64_t>(hi, int64_t{Offset} + Len);
    };
    // The pushes, those of places before those of VARs; each one's slot
    // lies below the SP before the sequence, the first one's highest.
    parts.clear();
    for (int pass = 0; pass < 2; ++pass) {
      for (int64_t i = 0; i < n; ++i) {
        const TFusedOperand& o = pushes[static_cast<size_t>(i)];
        const bool var = o.Kind == TFusedOperand::Var;
        if (var != (pass == 1)) continue;
        const TFusedOperand::TKind place = var ? o.Slot : o.Kind;
        if (place == TFusedOperand::Frame) frame(o.Offset, 4);
        if (var && place == TFusedOperand::Data) dataEnd = std::max<int64_t>(dataEnd, int64_t{o.Offset} + 4);
        TCallPart p;
        p.Place = o;
        p.At = static_cast<int32_t>(-4 * (i + 1));
        parts.push_back(p);
      }
    }
    // The copies: each reads the address one of the pushes left, and
    // writes below the callee's BP, where no slot lies that a later copy reads.
    bool ok = true, dynamic = false;
    const uint32_t copies = call->Handler == fhCallEnterCopy ? call->PushCount : 0;
    const TFusedOp* c = copies ? call->NextPtr : call;
    for (uint32_t k = 0; ok && k < copies; ++k) {
      const int64_t slot = c->L.Offset - 12;
      ok = slot >= 0 && slot % 4 == 0 && slot / 4 < n && int64_t{c->D.Offset} + c->Size <= 0;
      if (!ok) break;
      const TFusedOperand& o = pushes[static_cast<size_t>(n - 1 - slot / 4)];
      TCallPart p;
      p.Place = o;
      p.At = c->L.Offset;
      p.To = c->D.Offset;
      p.Size = c->Size;
      switch (o.Kind) {
        case TFusedOperand::Frame: p.Fixed = true; frame(o.Offset, c->Size); break;
        case TFusedOperand::Data: p.Fixed = true; dataEnd = std::max<int64_t>(dataEnd, int64_t{o.Offset} + c->Size); break;
        case TFusedOperand::Code: p.Fixed = int64_t{o.Offset} + c->Size <= codeSize; break;
        default: break;
      }
      parts.push_back(p);
      dynamic = dynamic || !p.Fixed || p.Size != 4;
      if (k + 1 < copies) c = c->NextPtr;
    }
    if (!ok || lo < -int64_t{kMaxRegionSize} || hi > int64_t{kMaxRegionSize} || dataEnd > kMaxRegionSize) continue;
    const auto vars = std::count_if(pushes.begin(), pushes.end(),
                                    [](const TFusedOperand& O) { return O.Kind == TFusedOperand::Var; });
    f.Handler = fhCallPushes;
    f.Next = last->Next;
    f.NextOp = last->NextOp;
    f.NextPtr = call;
    f.Dynamic = dynamic;
    f.Return = c->Next;
    f.TargetPtr = c->NextPtr;
    f.PushCount = static_cast<uint8_t>(n);
    f.Pushed = static_cast<uint8_t>(vars);
    f.StepCount = copies;
    f.FirstStep = static_cast<uint32_t>(T.CallParts.size());
    f.Depth = static_cast<int32_t>(depth);
    f.Static = true;
    f.FrameLo = static_cast<int32_t>(lo);
    f.FrameHi = dataEnd > T.DataSize ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(hi);
    f.DataEnd = static_cast<uint32_t>(dataEnd);
    T.CallParts.insert(T.CallParts.end(), parts.begin(), parts.end());
  }
  for (TFusedOp& f : T.Ops)
    if (f.Handler == fhCallPushes) f.Parts = T.CallParts.data() + f.FirstStep;
}

}  // namespace zefa
