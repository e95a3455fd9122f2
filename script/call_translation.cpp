// The translation of a call's argument pushes together with the call: a
// run of pushes of frame, data and code places (fkPushes sequences, one
// after another) that ends at a CALL into an ENTER, whose callee may start
// by copying value parameters (fhCallEnterCopy), becomes one sequence,
// fhCallPushes. Whether
// each push is of a VAR, and which push each copy reads its value's
// address from, are settled here, so that the run writes the pushes'
// addresses into their slots and copies each value from its place into the
// callee's frame with one check of the stack and the frame. A call whose
// arguments a run of steps computes (fkExpr) gets such a sequence of its
// own, without pushes, which only that run goes on into: the run settles
// where each argument's value lies.
#include <algorithm>
#include <limits>

#include "runtime/classes/extended_float.h"
#include "script/code_decoder.h"
#include "script/code_translation.h"
#include "script/opcodes.h"
#include "script/runner.h"
#include "script/translation_passes.h"

namespace zefa {

namespace {

// The most pushes a call's sequence takes; a call with more runs its pushes
// as sequences of their own.
constexpr uint32_t kMaxCallPushes = 64;
// The most integer operations computing arguments that a call's sequence
// takes.
constexpr uint32_t kMaxCallOps = 8;

// The call's pushes, in order, through the fkPushes sequences from First on,
// and the last of those sequences: false when they reach no call into an
// ENTER (fkCallEnter, with its copies or none) straight or are too many.
// An integer operation on two pushed static places (fhStaticIntOp) among
// them, an argument the call computes, goes into Ops and pushes its
// result's place.
bool CallPushes(const TCodeTranslation& T, const TFusedOp& First, std::vector<TFusedOperand>& Pushes,
                std::vector<const TFusedOp*>& Ops, const TFusedOp*& Last) {
  Pushes.clear();
  Ops.clear();
  const TFusedOp* g = &First;
  for (;;) {
    if (g->Kind == fkPushes && g->Handler != fhCallPushes) {
      const TFusedOperand* const items[4] = {&g->D, &g->L, &g->R, &g->T};
      for (int i = 0; i < g->PushCount; ++i) Pushes.push_back(*items[i]);
    } else if (g->Handler == fhStaticIntOp && g->Pushed == 6 && g != &First) {
      Ops.push_back(g);
      Pushes.push_back(g->T);
    } else {
      break;
    }
    if (Pushes.size() > kMaxCallPushes || Ops.size() > kMaxCallOps || !g->NextOp) return false;
    Last = g;
    g = &T.Ops[g->NextOp - 1];
  }
  return (g->Handler == fhCallEnterCopy || g->Handler == fhCallEnterShare || g->Handler == fkCallEnter) &&
         !Pushes.empty();
}

// Whether the 4 bytes at static places A and B overlap.
bool Overlap(const TFusedOperand& A, const TFusedOperand& B) {
  return A.Kind == B.Kind && A.Kind != TFusedOperand::Code && A.Offset < int64_t{B.Offset} + 4 &&
         B.Offset < int64_t{A.Offset} + 4;
}

// Whether the operations Ops can run before every push of the call (and a
// division's divisor be looked at before any of them runs): no VAR push
// reads its slot from a place an operation writes, and no divisor is
// a place an earlier operation writes.
bool OpsRunFirst(const std::vector<TFusedOperand>& Pushes, const std::vector<const TFusedOp*>& Ops) {
  for (size_t k = 0; k < Ops.size(); ++k) {
    const TFusedOperand& t = Ops[k]->T;
    if (t.Kind != TFusedOperand::Frame && t.Kind != TFusedOperand::Data) return false;
    for (const TFusedOperand& o : Pushes) {
      if (o.Kind != TFusedOperand::Var) continue;
      TFusedOperand slot;
      slot.Kind = o.Slot;
      slot.Offset = o.Offset;
      if (Overlap(slot, t)) return false;
    }
    for (size_t j = k + 1; j < Ops.size(); ++j)
      if ((Ops[j]->Op == opDivInt || Ops[j]->Op == opModInt) && Overlap(Ops[j]->R, t)) return false;
  }
  return true;
}

// The ranges of the frame and the data area that a sequence's places take.
struct TRanges {
  static constexpr int64_t kNone = int64_t{1} << 30;
  int64_t Lo = kNone, Hi = -kNone, DataEnd = 0;
  void Frame(int32_t Offset, uint32_t Len) {
    Lo = std::min<int64_t>(Lo, Offset);
    Hi = std::max<int64_t>(Hi, int64_t{Offset} + Len);
  }
  bool Fit() const {
    return Lo >= -int64_t{kMaxRegionSize} && Hi <= int64_t{kMaxRegionSize} && DataEnd <= kMaxRegionSize;
  }
};

// The copies of value parameters that the callee of Call makes first
// (fhCallEnterCopy), or none, as parts after those in Parts: each reads the
// address in the slot Slot(i) names, i slots above the SP before the call
// (null where the sequence does not settle that slot). False where a copy
// does not fit; After is then the sequence after the last copy (the
// call's callee when there is none), Dynamic whether a copy checks an
// address or shares a string, Wide whether one copies other than 4 bytes,
// Shares whether one shares a string and each reads a place the sequence
// settles.
template <class TSlot>
bool CallCopies(const TCodeTranslation& T, const TFusedOp& Call, const TSlot& Slot, std::vector<TCallPart>& Parts,
                TRanges& R, bool& Dynamic, bool& Wide, bool& Shares, const TFusedOp*& After) {
  const int64_t codeSize = static_cast<int64_t>(T.Source.size());
  const uint32_t copies =
      Call.Handler == fhCallEnterCopy || Call.Handler == fhCallEnterShare ? Call.PushCount : 0;
  const TFusedOp* c = &Call;
  Dynamic = Wide = Shares = false;
  bool loose = false;
  for (uint32_t k = 0; k < copies; ++k) {
    c = &T.Ops[c->NextOp - 1];
    const int64_t slot = c->L.Offset - 12;
    if (slot < 0 || slot % 4 != 0 || int64_t{c->D.Offset} + c->Size > 0) return false;
    const TFusedOperand* const o = Slot(slot / 4);
    if (!o) return false;
    TCallPart p;
    p.Place = *o;
    p.At = c->L.Offset;
    p.To = c->D.Offset;
    p.Size = c->Size;
    switch (o->Kind) {
      case TFusedOperand::Frame: p.Fixed = true; R.Frame(o->Offset, c->Size); break;
      case TFusedOperand::Data:
        p.Fixed = true;
        R.DataEnd = std::max<int64_t>(R.DataEnd, int64_t{o->Offset} + c->Size);
        break;
      case TFusedOperand::Code: p.Fixed = int64_t{o->Offset} + c->Size <= codeSize; break;
      default: break;
    }
    // A string's copy may find its handle no live string's: it runs as its
    // own instruction then, with what follows it.
    p.Str = c->Op == opCopyParamStr;
    Parts.push_back(p);
    Dynamic = Dynamic || !p.Fixed || p.Str;
    Shares = Shares || p.Str;
    loose = loose || !p.Fixed;
    Wide = Wide || p.Size != 4;
  }
  Shares = Shares && !loose;
  After = c;
  return true;
}

// The most frame bytes whose zeroing a call's sequence narrows to those no
// copy writes.
constexpr uint32_t kMaxNarrowedFrame = 4096;

// What of the callee's frame (the Frame bytes below its BP) its ENTER
// zeroes and no copy of Parts from First on writes over after: one range,
// as a part (At its start off the callee's BP, Size its bytes), of 8
// bytes at least where the frame has them. The copies all
// run when none checks an address (not Dynamic), so the bytes each writes
// need no zeroing first.
TCallPart ZeroPart(const std::vector<TCallPart>& Parts, size_t First, uint32_t Frame) {
  TCallPart z;
  z.At = -static_cast<int32_t>(Frame);
  z.Size = Frame;
  if (Frame > kMaxNarrowedFrame) return z;
  std::vector<bool> written(Frame, false);
  for (size_t i = First; i < Parts.size(); ++i)
    for (int64_t b = int64_t{Parts[i].To}; b < int64_t{Parts[i].To} + Parts[i].Size; ++b)
      if (b >= -int64_t{Frame} && b < 0) written[static_cast<size_t>(b + Frame)] = true;
  int64_t lo = Frame, hi = 0;
  for (int64_t b = 0; b < int64_t{Frame}; ++b)
    if (!written[static_cast<size_t>(b)]) lo = std::min(lo, b), hi = b + 1;
  if (lo >= hi) {
    z.At = 0;
    z.Size = 0;
    return z;
  }
  // Fewer than 8 bytes widened to 8 within the frame, which ZeroBytes
  // stores at once (the copies write theirs after).
  if (hi - lo < 8 && Frame >= 8) {
    hi = std::min<int64_t>(Frame, lo + 8);
    lo = hi - 8;
  }
  z.At = static_cast<int32_t>(lo - int64_t{Frame});
  z.Size = static_cast<uint32_t>(hi - lo);
  return z;
}

// The most instructions looked through for a callee's RETURN.
constexpr int kMaxCalleeScan = 4096;

// The argument bytes that the callee Call enters pops as it returns: those
// of its first RETURN or RETURNRES after the ENTER, or -1 where none lies
// within reach.
int64_t CalleeReturnBytes(const TCodeTranslation& T, const TFusedOp& Call) {
  const code_decoding::TDecoder d(T.Source.data(), static_cast<int64_t>(T.Source.size()));
  code_decoding::TInst in;
  int64_t at = Call.Next;
  for (int k = 0; k < kMaxCalleeScan && d.Decode(at, in) && in.Next > at; ++k, at = in.Next)
    if (in.Op == opReturn || in.Op == opReturnRes) return in.U;
  return -1;
}

// Where the call Call returns to a sum or difference with its assignment
// whose three addresses the stack holds (fhStackIntAssign,
// fhStackExtAssign), the places that the call's slots hold there, as its
// callee's RETURN leaves them (Slot as in CallCopies): that step then
// compares each slot with its place's address (fhResultIntAssign,
// fhResultExtAssign); or where it returns to its DOUBLE result widened
// for an operation (KnowDoubleResult). What the run finds otherwise (a callee that pops
// other bytes, a slot written since) the step's compare tells.
template <class TSlot>
void KnowResultPlaces(TCodeTranslation& T, const TFusedOp& Call, const TSlot& Slot) {
  if (Call.Return >= T.At.size() || !T.At[Call.Return]) return;
  TFusedOp& g = T.Ops[T.At[Call.Return] - 1];
  if (g.Handler == fhResultAssign || g.Handler == fhResultIfTest) {
    const int64_t n = CalleeReturnBytes(T, Call);
    if (n >= 0 && n % 4 == 0) KnowResultStep(T, g, Slot(n / 4), Slot(n / 4 + 1));
    return;
  }
  const bool dbl = g.Kind == fkIntToExt && (g.Handler == fkIntToExt || g.Handler == fhStackConv);
  if (g.Handler != fhStackIntAssign && g.Handler != fhStackExtAssign && !dbl) return;
  const int64_t n = CalleeReturnBytes(T, Call);
  if (n < 0 || n % 4) return;
  if (dbl) {
    const TFusedOperand* const slots[3] = {Slot(n / 4), Slot(n / 4 + 1), Slot(n / 4 + 2)};
    KnowDoubleResult(T, g, slots);
    return;
  }
  const TFusedOperand* const r = Slot(n / 4);
  const TFusedOperand* const l = Slot(n / 4 + 1);
  const TFusedOperand* const d = Slot(n / 4 + 2);
  const uint32_t len = g.Handler == fhStackExtAssign ? kExtendedSize : 4;
  const auto codeSize = static_cast<int64_t>(T.Source.size());
  TRanges ranges;
  ranges.Frame(g.T.Offset, len);
  const auto place = [&](const TFusedOperand* O, bool Write) {
    if (!O) return false;
    switch (O->Kind) {
      case TFusedOperand::Frame: ranges.Frame(O->Offset, len); return true;
      case TFusedOperand::Data:
        ranges.DataEnd = std::max<int64_t>(ranges.DataEnd, int64_t{O->Offset} + len);
        return O->Offset >= 0;
      case TFusedOperand::Code: return !Write && O->Offset >= 0 && int64_t{O->Offset} + len <= codeSize;
      default: return false;
    }
  };
  if (!place(r, false) || !place(l, false) || !place(d, true) || !ranges.Fit()) return;
  g.R = *r;
  g.L = *l;
  g.D = *d;
  g.FrameLo = static_cast<int32_t>(ranges.Lo);
  g.FrameHi = ranges.DataEnd > T.DataSize ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(ranges.Hi);
  g.DataEnd = static_cast<uint32_t>(ranges.DataEnd);
  g.Handler = g.Handler == fhStackIntAssign ? fhResultIntAssign : fhResultExtAssign;
}

}  // namespace

void TranslateRunCalls(TCodeTranslation& T) {
  const size_t count = T.Ops.size();
  std::vector<TCallPart> parts;
  for (size_t i = 0; i < count; ++i) {
    const TFusedOp& f = T.Ops[i];
    if (f.Kind != fkExpr || f.Op || f.Dynamic || f.EndSp >= 0 || !f.NextOp) continue;
    const TFusedOp& call = T.Ops[f.NextOp - 1];
    if (call.Kind != fkCallEnter) continue;
    // The place each slot below the run's start holds at its end: the last
    // step of its record that writes the slot.
    const TExprStep* const end = &T.Steps[f.FirstStep + f.StepCount];
    const TExprStep* const record = end + 1;
    TFusedOperand unknown;
    unknown.Kind = TFusedOperand::Stack;
    std::vector<TFusedOperand> slots(static_cast<size_t>(-f.EndSp / 4), unknown);
    for (const TExprStep* e = record; e != record + end->RecordAt; ++e) {
      int32_t at;
      if (StepSlot(*e, at) && at < 0 && at >= f.EndSp) slots[static_cast<size_t>((at - f.EndSp) / 4)] = e->T;
    }
    // A slot pushed before the run: its copy checks the address it holds.
    const auto slot = [&](int64_t Index) -> const TFusedOperand* {
      return Index < static_cast<int64_t>(slots.size()) ? &slots[static_cast<size_t>(Index)] : &unknown;
    };
    parts.clear();
    TRanges r;
    bool dynamic, wide, shares;
    const TFusedOp* after;
    if (!CallCopies(T, call, slot, parts, r, dynamic, wide, shares, after) || !r.Fit()) continue;
    KnowResultPlaces(T, call, slot);
    const size_t copies = parts.size();
    parts.push_back(ZeroPart(parts, 0, call.Size));
    TFusedOp g{};
    g.Kind = fkPushes;
    g.Handler = fhCallPushes;
    g.Next = f.Next;
    g.NextOp = f.NextOp;
    g.Dynamic = dynamic;
    g.HasDest = wide;
    g.Op = shares ? opCopyParamStr : 0;
    g.Return = after->Next;
    g.TargetOp = after->NextOp;
    g.StepCount = static_cast<uint32_t>(copies);
    g.FirstStep = static_cast<uint32_t>(T.CallParts.size());
    g.Depth = static_cast<int32_t>(12 + int64_t{call.Size});
    g.Static = true;
    g.FrameLo = static_cast<int32_t>(r.Lo);
    g.FrameHi = r.DataEnd > T.DataSize ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(r.Hi);
    g.DataEnd = static_cast<uint32_t>(r.DataEnd);
    T.CallParts.insert(T.CallParts.end(), parts.begin(), parts.end());
    T.Ops.push_back(g);
    T.Ops[i].NextOp = static_cast<uint32_t>(T.Ops.size());
  }
}

void TranslateCallPushes(TCodeTranslation& T) {
  std::vector<TFusedOperand> pushes;
  std::vector<const TFusedOp*> ops;
  std::vector<TCallPart> parts;
  for (size_t at = 0; at < T.At.size(); ++at) {
    if (!T.At[at]) continue;
    TFusedOp& f = T.Ops[T.At[at] - 1];
    const TFusedOp* last = nullptr;
    if (f.Kind != fkPushes || !CallPushes(T, f, pushes, ops, last) || !OpsRunFirst(pushes, ops)) continue;
    const TFusedOp* const call = &T.Ops[last->NextOp - 1];
    const auto n = static_cast<int64_t>(pushes.size());
    const int64_t depth = 4 * n + 12 + int64_t{call->Size};
    if (depth > std::numeric_limits<int32_t>::max()) continue;
    TRanges r;
    // The operations first, with the places they read and write.
    parts.clear();
    for (const TFusedOp* o : ops) {
      if (o->FrameLo <= o->FrameHi) {
        r.Frame(o->FrameLo, 0);
        r.Frame(o->FrameHi, 0);
      }
      r.DataEnd = std::max<int64_t>(r.DataEnd, o->DataEnd);
      TCallPart p;
      p.Op = o;
      parts.push_back(p);
    }
    // The pushes, those of places before those of VARs; each one's slot
    // lies below the SP before the sequence, the first one's highest.
    for (int pass = 0; pass < 2; ++pass) {
      for (int64_t i = 0; i < n; ++i) {
        const TFusedOperand& o = pushes[static_cast<size_t>(i)];
        const bool var = o.Kind == TFusedOperand::Var;
        if (var != (pass == 1)) continue;
        const TFusedOperand::TKind place = var ? o.Slot : o.Kind;
        if (place == TFusedOperand::Frame) r.Frame(o.Offset, 4);
        if (var && place == TFusedOperand::Data) r.DataEnd = std::max<int64_t>(r.DataEnd, int64_t{o.Offset} + 4);
        TCallPart p;
        p.Place = o;
        p.At = static_cast<int32_t>(-4 * (i + 1));
        parts.push_back(p);
      }
    }
    // The copies: each reads the address one of the pushes left, and
    // writes below the callee's BP, where no slot lies that a later copy reads.
    const auto slot = [&](int64_t Index) -> const TFusedOperand* {
      return Index < n ? &pushes[static_cast<size_t>(n - 1 - Index)] : nullptr;
    };
    bool dynamic, wide, shares;
    const TFusedOp* c;
    if (!CallCopies(T, *call, slot, parts, r, dynamic, wide, shares, c) || !r.Fit()) continue;
    KnowResultPlaces(T, *call, slot);
    const auto m = static_cast<int64_t>(ops.size());
    // Operations without copies to read their results: their own
    // sequences and the pushes' run them with less work.
    if (m && parts.size() == static_cast<size_t>(n + m)) continue;
    const size_t copies = parts.size() - static_cast<size_t>(n + m);
    parts.push_back(ZeroPart(parts, static_cast<size_t>(n + m), call->Size));
    const auto vars = std::count_if(pushes.begin(), pushes.end(),
                                    [](const TFusedOperand& O) { return O.Kind == TFusedOperand::Var; });
    f.Handler = fhCallPushes;
    f.Next = last->Next;
    f.NextOp = last->NextOp;
    f.NextPtr = call;
    f.Dynamic = dynamic;
    f.HasDest = wide;
    f.Op = shares ? opCopyParamStr : 0;
    f.Return = c->Next;
    f.TargetPtr = c->NextPtr;
    f.PushCount = static_cast<uint8_t>(n);
    f.Pushed = static_cast<uint8_t>(vars);
    f.Size = static_cast<uint32_t>(m);
    f.StepCount = static_cast<uint32_t>(copies);
    f.FirstStep = static_cast<uint32_t>(T.CallParts.size());
    f.Depth = static_cast<int32_t>(depth);
    f.Static = true;
    f.FrameLo = static_cast<int32_t>(r.Lo);
    f.FrameHi = r.DataEnd > T.DataSize ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(r.Hi);
    f.DataEnd = static_cast<uint32_t>(r.DataEnd);
    f.Bind = 0;
    if (n - vars >= kMinCachedPushes) {
      // Bases that no run has (a code region's base has no low bits): filled when it first runs.
      f.Bind = static_cast<uint32_t>(T.PushWords.size() + static_cast<size_t>((n + 3) / 4 * 4));
      T.PushWords.resize(f.Bind + 4);
      std::fill_n(T.PushWords.begin() + f.Bind, 3, UINT32_MAX);
    }
    T.CallParts.insert(T.CallParts.end(), parts.begin(), parts.end());
  }
  for (TFusedOp& f : T.Ops) {
    if (f.Handler != fhCallPushes) continue;
    f.Parts = T.CallParts.data() + f.FirstStep;
    if (f.Bind) f.Handler = fhCallPushWords;
  }
}

void JoinRunCalls(TCodeTranslation& T) {
  for (TFusedOp& f : T.Ops) {
    if (f.Kind != fkExpr || f.Handler != fkExpr || f.Chains || !f.NextPtr) continue;
    const TFusedOp& g = *f.NextPtr;
    if (g.Handler != fhCallPushes || g.PushCount || g.Size) continue;
    // The call's checks at the SP the run leaves (EndSp off its own):
    // SP at least g.Depth, and g's frame range above that SP.
    const int64_t end = f.EndSp;
    const int64_t depth = std::max<int64_t>(f.Depth, int64_t{g.Depth} - end);
    int64_t lo = f.FrameLo, hi = f.FrameHi;
    if (g.FrameLo <= g.FrameHi) {
      const int64_t gLo = int64_t{g.FrameLo} - end;
      lo = f.FrameLo <= f.FrameHi ? std::min(lo, gLo) : gLo;
      hi = f.FrameLo <= f.FrameHi ? std::max<int64_t>(hi, g.FrameHi) : g.FrameHi;
    }
    if (depth > kMaxRegionSize || lo < -int64_t{kMaxRegionSize} || lo > std::numeric_limits<int32_t>::max())
      continue;
    f.Depth = static_cast<int32_t>(depth);
    f.FrameLo = static_cast<int32_t>(lo);
    f.FrameHi = static_cast<int32_t>(hi);
    f.DataEnd = std::max(f.DataEnd, g.DataEnd);
    f.Handler = fhExprCall;
  }
}

bool NativeResultAssign(const TCodeTranslation& T, const TFusedOp& F, uint32_t& Len, uint32_t& After) {
  const code_decoding::TDecoder d(T.Source.data(), static_cast<int64_t>(T.Source.size()));
  const size_t size = T.Source.size();
  code_decoding::TInst assign;
  if (F.Kind != fkLongCall || F.Next != F.Return || F.Next >= size || T.Source[F.Next] != opAssign ||
      T.At[F.Next] || !d.Decode(F.Next, assign) || assign.U == 0 || assign.U > 1024)
    return false;
  size_t next = static_cast<size_t>(assign.Next);
  while (next < size && T.Source[next] == opNop) ++next;
  Len = assign.U;
  After = static_cast<uint32_t>(next);
  return true;
}

void JoinNativeResultAssigns(TCodeTranslation& T) {
  const size_t size = T.Source.size();
  for (TFusedOp& f : T.Ops) {
    uint32_t len, next;
    if (!NativeResultAssign(T, f, len, next)) continue;
    f.HasDest = true;
    f.Depth = static_cast<int32_t>(len);
    f.Next = next;
    f.NextOp = next < size ? T.At[next] : 0;
    f.NextPtr = f.NextOp ? &T.Ops[f.NextOp - 1] : nullptr;
  }
}

}  // namespace zefa
