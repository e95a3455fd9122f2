/*
 * Handles the geometry, mirroring, printing and designer interaction of visual report components.
 * A size change goes from the setter to the anchored children and then through Resize, which
 * refreshes the children, the drag handles and the controls that mirror this one; suppressAdjust_
 * holds that back while several sides are set together. A mirroring control takes over properties
 * of the mirrored one and also prints and paints its children, shifted to its own place by a
 * temporary offset. Positions are relative to the parent, and PageLeft and PageTop add them up
 * along the parent chain.
 */
#include "runtime/model/zefa_control.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "runtime/classes/class_cast.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/format.h"
#include "runtime/classes/tolerant_compare.h"
#include "runtime/classes/translation.h"
#include "runtime/model/zefa_geometry.h"

#include "runtime/classes/text_utils.h"
#include "runtime/output/base_report.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaControl, TZefaComponent, "zefa_control")

namespace {

// New handle index after a drag flipped the rectangle, by (flips - 1) * 8 +
// old index; 9 marks combinations that cannot occur.
constexpr uint8_t kPipFlip[3][8] = {
    {2, 9, 0, 4, 3, 7, 9, 5},  // horizontal
    {5, 6, 7, 9, 9, 0, 1, 2},  // vertical
    {7, 9, 5, 9, 9, 2, 9, 0},  // both
};
constexpr int16_t kPipCursor[8] = {-8, -7, -6, -9, -9, -6, -7, -8};

// Handles are numbered row by row: 0 1 2 along the top, 3 and 4 at the sides, 5 6 7 along the
// bottom.
bool InLeftColumn(int i) { return i == 0 || i == 3 || i == 5; }
bool InMiddleColumn(int i) { return i == 1 || i == 6; }
bool InTopRow(int i) { return i == 0 || i == 1 || i == 2; }
bool InMiddleRow(int i) { return i == 3 || i == 4; }

// Properties a mirror copy leaves alone.
bool SkippedByCopy(const TPropInfo& p) {
  // Copying Mirror would replace the very link the copy is made for, and leaving out Left and Top
  // lets a mirror keep its own place while it takes over the rest.
  static const char* const names[] = {"Name", "DevLocked", "Locked", "Mirror", "Top", "Left"};
  for (const char* n : names)
    if (SameText(p.Name, n)) return true;
  // Event objects stay with their control: sharing them would leave two
  // controls owning (and freeing) one object.
  return p.Kind() == tkClass && p.PropType->ClassRef &&
         p.PropType->ClassRef->InheritsFrom(TZefaEvent::StaticClass());
}

// Whether Target can be reached from From through children and mirrors.
// Printing, painting, state copies and anchor adjustment all walk these two
// links, so a mirror that lets a control reach itself would recurse forever.
bool Reaches(TZefaComponent* From, const TZefaComponent* Target) {
  // The start itself is tested too, so a control cannot become its own parent or mirror. The seen
  // set keeps shared controls from being searched twice and ends the search even if the links
  // already hold a loop.
  std::vector<TZefaComponent*> stack{From};
  std::unordered_set<const TZefaComponent*> seen;
  while (!stack.empty()) {
    TZefaComponent* c = stack.back();
    stack.pop_back();
    if (c == Target) return true;
    if (!seen.insert(c).second) continue;
    if (auto* ctl = dynamic_cast<TZefaControl*>(c); ctl && ctl->GetMirror()) stack.push_back(ctl->GetMirror());
    for (int i = 0; i < c->ChildCount(); ++i) stack.push_back(c->Child(i));
  }
  return false;
}

void PipPoint(int i, double L, double T, double R, double B, double& x, double& y) {
  const double W = R - L, H = B - T;
  x = InLeftColumn(i) ? L : InMiddleColumn(i) ? L + W / 2 : R;
  y = InTopRow(i) ? T : InMiddleRow(i) ? T + H / 2 : B;
}

}  // namespace

void DefineZefaControlProps() {
  auto& ci = const_cast<TClassInfo&>(TZefaControl::StaticClass());
  if (!ci.OwnProps().empty()) return;
  ci.SetClassFunction<void(const TClassInfo&, TPoint&, TPoint&, int)>(
      "AdjustPlacePoints", [](const TClassInfo&, TPoint&, TPoint&, int) {});
  ci.AddProp(MakeProp<&TZefaControl::GetAnchor, &TZefaControl::SetAnchor>("Anchor", TypeInfoZefaAnchor())).Default =
      0;
  ci.AddProp(MakeProp<&TZefaControl::GetMirror, &TZefaControl::SetMirror>("Mirror", TZefaControl::StaticClass().TypeInfo()))
      .Default = 0;
  ci.AddProp(MakeProp<&TZefaControl::GetDisplayOn, &TZefaControl::SetDisplayOn>("DisplayOn", TypeInfoDisplayOn()))
      .Default = doParent;
}

void TZefaControl::AdjustPlacePoints(const TClassInfo& Class, TPoint& Start, TPoint& End, int Code) {
  auto* fn = Class.FindClassFunction<void(const TClassInfo&, TPoint&, TPoint&, int)>("AdjustPlacePoints");
  if (fn) (*fn)(Class, Start, End, Code);
}

TZefaControl::TZefaControl(TComponent* AOwner) : TZefaComponent(AOwner) {}

void TZefaControl::beforeDestruction() {
  // Without a project nobody broadcasts this control's end, so the mirror
  // links are cut here in any case; nothing may keep pointing at it.
  for (TZefaControl* m : std::vector<TZefaControl*>(mirrors_))
    if (m->mirror_ == this) m->mirror_ = nullptr;
  mirrors_.clear();
  if (mirror_) {
    mirror_->RemoveMirror(this);
    mirror_ = nullptr;
  }
  TZefaComponent::beforeDestruction();
}

void TZefaControl::SetParent(TZefaComponent* Value) {
  // Placing a control inside something it reaches (its own child, or a
  // control it mirrors) would make printing recurse without end.
  if (Value && Reaches(this, Value))
    throw EZefaClass(Format(Trans("\"%s\" cannot be placed inside \"%s\"."), {Name(), Value->Name()}));
  displayParent_ = nullptr;
  TZefaComponent::SetParent(Value);
}

void TZefaControl::SetMirror(TZefaControl* Value) {
  // One class must descend from the other, because AssignTo takes its property list from the class
  // both sides share. Unlike in SetParent, a refused value is dropped silently and the old mirror
  // stays.
  if (Value && !Value->InheritsFrom(ClassType()) && !InheritsFrom(Value->ClassType())) return;
  if (Value == mirror_) return;
  // Refused: the control itself, a mirror chain back to it, and a control
  // whose children (at any depth, mirrors followed) include it.
  if (Value && Reaches(Value, this)) return;
  if (mirror_) mirror_->RemoveMirror(this);
  mirror_ = Value;
  if (Value) Value->AddMirror(this);
}

void TZefaControl::AddMirror(TZefaControl* Control) {
  mirrors_.push_back(Control);
  // A new mirror is brought in line at once; later changes reach it through Reflect.
  AssignTo(Control);
}

void TZefaControl::RemoveMirror(TZefaControl* Control) {
  auto it = std::find(mirrors_.begin(), mirrors_.end(), Control);
  if (it != mirrors_.end()) mirrors_.erase(it);
}

void TZefaControl::AssignTo(TPersistent* Dest) {
  // Picks the more general of the two classes, so that each property copied exists on both sides:
  // if Dest descends from this class, this class's list is used, otherwise Dest's. Unrelated
  // classes are left to the base method.
  const TClassInfo* common = nullptr;
  if (Dest && Dest->InheritsFrom(ClassType()))
    common = &ClassType();
  else if (Dest && InheritsFrom(Dest->ClassType()))
    common = &Dest->ClassType();
  if (!common) return TZefaComponent::AssignTo(Dest);
  for (const TPropInfo* p : common->Props()) {
    if (SkippedByCopy(*p) || !p->HasSetter()) continue;
    switch (p->Kind()) {
      case tkInteger: case tkChar: case tkEnumeration: case tkSet: case tkClass: case tkWChar: case tkInt64:
        // Values go through Dest's setters, so their checks and side effects run there as for an
        // ordinary assignment. Object properties travel here as plain references: both controls
        // then point at the same object.
        SetOrdProp(Dest, *p, GetOrdProp(this, *p));
        break;
      case tkFloat:
        SetFloatProp(Dest, *p, GetFloatProp(this, *p));
        break;
      case tkString: case tkLString: case tkWString:
        SetStrProp(Dest, *p, GetStrProp(this, *p));
        break;
      case tkMethod:
        SetMethodProp(Dest, *p, GetMethodProp(this, *p));
        break;
      case tkVariant:
        SetVariantProp(Dest, *p, GetVariantProp(this, *p));
        break;
      default:
        break;
    }
  }
}

void TZefaControl::SetLeft(double Value) {
  if (FEQ(Value, left_)) return;
  left_ = Value;
  Resize();
}

void TZefaControl::SetTop(double Value) {
  if (FEQ(Value, top_)) return;
  top_ = Value;
  Resize();
}

void TZefaControl::SetWidth(double Value) {
  if (FEQ(Value, width_)) return;
  // Has to run while width_ still holds the old size, because the children are adjusted from the
  // old width to the new one.
  AnchorAdjustChildren(true, false, width_, Value, 0, 0);
  // Keeping the right edge is for a width set on its own; when several sides
  // are set at once (suppress-adjust) the caller's rectangle is taken as given.
  if (HAnchor() == 1 && !BeingRead() && !suppressAdjust_) left_ += width_ - Value;
  width_ = Value;
  Resize();
}

void TZefaControl::SetHeight(double Value) {
  if (FEQ(Value, height_)) return;
  AnchorAdjustChildren(false, true, 0, 0, height_, Value);
  if (VAnchor() == 1 && !suppressAdjust_) top_ += height_ - Value;
  height_ = Value;
  Resize();
}

void TZefaControl::SetRight(double X) {
  if (FNE(X - GetWidth(), GetLeft())) {
    SetLeft(X - GetWidth());
    Resize();
  }
}

void TZefaControl::SetBottom(double Y) {
  if (FNE(Y - GetHeight(), GetTop())) {
    SetTop(Y - GetHeight());
    Resize();
  }
}

void TZefaControl::AnchorAdjust(bool WChanged, bool HChanged, double OldW, double NewW, double OldH, double NewH) {
  // The whole adjustment is handed along the mirror chain; the control at its end is the one that
  // moves or grows.
  if (mirror_) {
    mirror_->AnchorAdjust(WChanged, HChanged, OldW, NewW, OldH, NewH);
    return;
  }
  if (WChanged) {
    const double d = NewW - OldW;
    // If the parent grows by 20, a child shifts by 20 under anchor 1 and by 10 under 2, and widens
    // by 20 under 3. Anchor 4 scales left and width alike: when the parent goes from 100 to 150,
    // left 20 and width 40 become 30 and 60.
    switch (HAnchor()) {
      case 1: SetLeft(GetLeft() + d); break;
      case 2: SetLeft(GetLeft() + d / 2); break;
      case 3: SetWidth(GetWidth() + d); break;
      case 4:
        if (OldW != 0) {
          const double r = NewW / OldW;
          SetLeft(GetLeft() * r);
          SetWidth(GetWidth() * r);
        }
        break;
      case 5:
        // Keeps the share of free space on the left: a child of width 20 at left 40 in a parent of
        // 100 has 40 of 80 free, and at parent width 200 it gets 180 * 40 / 80 = 90. A child as
        // wide as the old parent had no free space and is not moved.
        if (GetWidth() != OldW) SetLeft((NewW - GetWidth()) * GetLeft() / (OldW - GetWidth()));
        break;
      default: break;
    }
  }
  if (HChanged) {
    const double d = NewH - OldH;
    switch (VAnchor()) {
      case 1: SetTop(GetTop() + d); break;
      case 2: SetTop(GetTop() + d / 2); break;
      case 3: SetHeight(GetHeight() + d); break;
      case 4:
        if (OldH != 0) {
          const double r = NewH / OldH;
          SetTop(GetTop() * r);
          SetHeight(GetHeight() * r);
        }
        break;
      case 5:
        if (GetHeight() != OldH) SetTop((NewH - GetHeight()) * GetTop() / (OldH - GetHeight()));
        break;
      default: break;
    }
  }
}

void TZefaControl::AnchorAdjustChildren(bool WChanged, bool HChanged, double OldW, double NewW, double OldH,
                                        double NewH) {
  if (suppressAdjust_) return;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* c = dynamic_cast<TZefaControl*>(Child(i))) c->AnchorAdjust(WChanged, HChanged, OldW, NewW, OldH, NewH);
}

void TZefaControl::SetPos(double X, double Y) {
  if (GetLeft() == X && GetTop() == Y) return;
  {
    // Resize returns at once while the flag is set, so the two setters cause one refresh at the
    // end instead of two; the guard clears the flag even if a setter throws.
    suppressAdjust_ = true;
    TScopeGuard endSuppress([this] { suppressAdjust_ = false; });
    SetLeft(X);
    SetTop(Y);
  }
  Resize();
}

TZefaRect TZefaControl::GetBoundsRect() const { return TZefaRect{GetLeft(), GetTop(), GetRight(), GetBottom()}; }

void TZefaControl::BoundsWithSuppress(double L, double T, double W, double H) {
  // The old size is kept because the children are adjusted once, after all four values are final,
  // from the old size to the new one; the calls the setters make in between are blocked by
  // suppressAdjust_.
  const double oldW = GetWidth(), oldH = GetHeight();
  {
    suppressAdjust_ = true;
    TScopeGuard endSuppress([this] { suppressAdjust_ = false; });
    SetLeft(L);
    SetTop(T);
    SetWidth(W);
    SetHeight(H);
  }
  AnchorAdjustChildren(FNE(oldW, GetWidth()), FNE(oldH, GetHeight()), oldW, GetWidth(), oldH, GetHeight());
  Resize();
}

void TZefaControl::SetBoundsRect(const TZefaRect& Rect) {
  BoundsWithSuppress(Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top);
}

void TZefaControl::Resize() {
  if (suppressAdjust_) return;
  ResizeSelf();
  // Children are refreshed even if their own numbers did not change, since their page position
  // depends on this control. Reflect comes last, so mirrors copy settled values.
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* c = ClassCast<TZefaControl>(Child(i))) c->Resize();
  Reflect();
}

void TZefaControl::ResizeSelf() {
  if (ProjectComponent() && ProjectComponent()->ProjectPrinting()) return;
  Invalidate();
  MovePips();
}

void TZefaControl::Reflect() {
  // A copy of the list is walked, so that links changed while properties are assigned cannot upset
  // the loop.
  for (TZefaControl* m : std::vector<TZefaControl*>(mirrors_)) {
    AssignTo(m);
    m->Invalidate();
  }
}

double TZefaControl::PageLeft() {
  // mirrorOffsetX_ is zero except while another control prints or paints this one's children, when
  // it makes them land at the mirroring control's place.
  return GetLeft() + mirrorOffsetX_ + (Parent() ? Parent()->PageLeft() : 0);
}

double TZefaControl::PageTop() { return GetTop() + mirrorOffsetY_ + (Parent() ? Parent()->PageTop() : 0); }

bool TZefaControl::IsFinished() {
  if (!TZefaComponent::IsFinished()) return false;
  return mirror_ ? mirror_->IsFinished() : true;
}

void TZefaControl::SaveState() {
  TZefaComponent::SaveState();
  // The mirrored control's children print as part of this one as well, so their state is saved
  // too; the mirrored control itself is not asked.
  if (mirror_)
    for (int i = 0; i < mirror_->ChildCount(); ++i) mirror_->Child(i)->SaveState();
}

void TZefaControl::RestoreState() {
  TZefaComponent::RestoreState();
  if (mirror_)
    for (int i = 0; i < mirror_->ChildCount(); ++i) mirror_->Child(i)->RestoreState();
}

void TZefaControl::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaComponent::Changing(Old, New);
  // When New is null or not a control, the cast yields null and the mirror link is dropped rather
  // than left on Old.
  if (Old && mirror_ == Old) SetMirror(dynamic_cast<TZefaControl*>(New));
  auto* oldControl = dynamic_cast<TZefaControl*>(Old);
  if (oldControl && oldControl->mirror_ == this && !New) RemoveMirror(oldControl);
}

void TZefaControl::SaveDesigned() {
  TZefaComponent::SaveDesigned();
  // Right and Bottom of this rectangle hold the width and height, not edges; RestoreDesigned reads
  // them the same way, as do SavePrinted and RestorePrinted with adjusted_.
  designed_ = TZefaRect{GetLeft(), GetTop(), GetWidth(), GetHeight()};
}

void TZefaControl::RestoreDesigned() {
  // The fields are written directly, so no anchor adjustment runs: the children restore their own
  // saved bounds and must not be shifted as well. With a mirror the size is restored on the
  // mirrored control instead.
  left_ = designed_.Left;
  top_ = designed_.Top;
  if (mirror_) {
    mirror_->RestoreDesigned();
  } else {
    width_ = designed_.Right;
    height_ = designed_.Bottom;
  }
  TZefaComponent::RestoreDesigned();
}

void TZefaControl::SavePrinted() {
  TZefaComponent::SavePrinted();
  if (mirror_) mirror_->SavePrinted();
  adjusted_ = TZefaRect{GetLeft(), GetTop(), GetWidth(), GetHeight()};
}

void TZefaControl::RestorePrinted() {
  left_ = adjusted_.Left;
  top_ = adjusted_.Top;
  if (mirror_) {
    mirror_->RestorePrinted();
  } else {
    width_ = adjusted_.Right;
    height_ = adjusted_.Bottom;
  }
  TZefaComponent::RestorePrinted();
}

double TZefaControl::ChildrenBottom() {
  if (mirror_) return mirror_->ChildrenBottom();
  // Starting from the control's own height means the result is not smaller than that. A child adds
  // what its content outgrows: with AdjHeight 2 here and 1.5 on the child, a child bottom of 1.8
  // counts as 1.8 + 0.5 = 2.3.
  double bottom = GetHeight();
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* c = ClassCast<TZefaControl>(Child(i)))
      bottom = std::max(bottom, c->ChildrenBottom() + (AdjHeight() - c->AdjHeight()));
  return bottom;
}

bool TZefaControl::IsPrintable() {
  if (!Visible()) return false;
  // When ContinuedBand is the parent, only children with vertical anchor 3, the kind that grows
  // with the parent's height, are printed.
  if (ContinuedBand && ContinuedBand == Parent()) return VAnchor() == 3;
  return true;
}

void TZefaControl::PrintAll(TBaseReport* Report) {
  if (!IsPrintable()) return;
  if (displayOn_ == doParent) {
    // Inside a band the parent's setting is mostly itself inherited and stays
    // unresolved, so this runs on every print: what the parent is, is worked
    // out once per parent.
    if (Parent() != displayParent_ || !Parent()) {
      displayParent_ = Parent();
      auto* parentControl = ClassCast<TZefaControl>(Parent());
      displayParentControl_ = (Parent() && Parent()->HasRole(zrPage)) ? nullptr : parentControl;
    }
    // The answer replaces doParent in displayOn_. If the parent still holds doParent itself, this
    // control stays unresolved and tries again at the next print, and the switch below leaves the
    // report's current setting in force. A control placed directly on a page gets doAll.
    displayOn_ = displayParentControl_ ? displayParentControl_->displayOn_ : doAll;
  }
  if (Report) {
    switch (displayOn_) {
      case doAll: Report->AllowAll(); break;
      case doPreviewOnly: Report->AllowPreviewOnly(); break;
      case doPrinterOnly: Report->AllowPrinterOnly(); break;
      default: break;
    }
  }
  BeforePrint();
  Print(Report);
  // Mirrored children go between the control's own output and its own children, which therefore
  // end up on top.
  PrintMirrorChildren(Report);
  AfterPrint();
  for (int i = 0; i < ChildCount(); ++i) Child(i)->PrintAll(Report);
}

void TZefaControl::PrintMirrorChildren(TBaseReport* Report) {
  if (mirror_) PrintMirrorOf(mirror_, Report);
}

void TZefaControl::PrintMirrorOf(TZefaControl* M, TBaseReport* Report) {
  if (M->mirror_) PrintMirrorOf(M->mirror_, Report);
  if (M->ChildCount() == 0) return;
  // With this control at page position 100 and M at 30, the offset is 70: a child at left 5 in M
  // then reports 5 + 30 + 70 = 105. The guard resets the offset even after an exception, because M
  // prints its children at their real place at other times.
  M->mirrorOffsetX_ = PageLeft() - M->PageLeft();
  M->mirrorOffsetY_ = PageTop() - M->PageTop();
  TScopeGuard clearOffset([M] { M->mirrorOffsetX_ = M->mirrorOffsetY_ = 0; });
  for (int i = 0; i < M->ChildCount(); ++i) M->Child(i)->PrintAll(Report);
}

void TZefaControl::PaintMirrorChildren(TCanvas& Canvas) {
  if (mirror_ && CurrentDesigner) PaintMirrorOf(mirror_, Canvas);
}

void TZefaControl::PaintMirrorOf(TZefaControl* M, TCanvas& Canvas) {
  if (M->mirror_) PaintMirrorOf(M->mirror_, Canvas);
  if (M->ChildCount() == 0) return;
  M->mirrorOffsetX_ = PageLeft() - M->PageLeft();
  M->mirrorOffsetY_ = PageTop() - M->PageTop();
  TScopeGuard clearOffset([M] { M->mirrorOffsetX_ = M->mirrorOffsetY_ = 0; });
  // The clip is worked out from M's page position, so it has to be taken after the offset is set.
  const int token = BeginDesignClip(Canvas, *M);
  for (int i = 0; i < M->ChildCount(); ++i)
    if (auto* c = dynamic_cast<TZefaControl*>(M->Child(i))) c->PaintDesign(Canvas);
  EndDesignClip(Canvas, token);
}

void TZefaControl::PaintDesign(TCanvas& Canvas) {
  if (!Visible()) return;
  PaintDesignFront(Canvas);
  PaintMirrorChildren(Canvas);
  if (ChildCount() > 0) {
    const int token = BeginDesignClip(Canvas, *this);
    for (int i = 0; i < ChildCount(); ++i)
      if (auto* c = dynamic_cast<TZefaControl*>(Child(i))) c->PaintDesign(Canvas);
    EndDesignClip(Canvas, token);
  }
}

void TZefaControl::CreatePips() {
  TZefaDesigner* d = PageComponent() ? PageComponent()->PageDesigner() : nullptr;
  if (!d) return;
  const double L = PageLeft(), T = PageTop(), R = PageRight(), B = PageBottom();
  for (int i = 0; i < 8; ++i) {
    double x, y;
    PipPoint(i, L, T, R, B, x, y);
    d->CreatePip(static_cast<uint8_t>(i), this, kPipCursor[i], x, y);
  }
}

void TZefaControl::MovePips() {
  TZefaDesigner* d = PageComponent() ? PageComponent()->PageDesigner() : nullptr;
  if (!d) return;
  const double L = PageLeft(), T = PageTop(), R = PageRight(), B = PageBottom();
  for (int i = 0; i < 8; ++i) {
    double x, y;
    PipPoint(i, L, T, R, B, x, y);
    d->MovePip(static_cast<uint8_t>(i), this, x, y);
  }
}

void TZefaControl::PipDragged(TZefaPip* Pip, double DX, double DY) {
  if (!Pip || Pip->Index > 7) return;
  const int i = Pip->Index;
  TZefaRect& s = Pip->StartRect;
  TZefaPoint moving, fixed;
  // DX and DY count from the rectangle at the start of the drag, not from the last position. A
  // handle in the middle of a side moves one axis only: for handle 1, the horizontal edges used
  // are s.Left and s.Right unchanged.
  moving.X = InLeftColumn(i) ? s.Left + DX : InMiddleColumn(i) ? s.Right : s.Right + DX;
  fixed.X = InLeftColumn(i) ? s.Right : s.Left;
  moving.Y = InTopRow(i) ? s.Top + DY : InMiddleRow(i) ? s.Bottom : s.Bottom + DY;
  fixed.Y = InTopRow(i) ? s.Bottom : s.Top;
  AdjustDragPoint(fixed, moving);
  double left = InLeftColumn(i) ? moving.X : fixed.X;
  double right = (i == 1 || i == 2 || i == 4 || i == 6 || i == 7) ? moving.X : fixed.X;
  double top = InTopRow(i) ? moving.Y : fixed.Y;
  double bottom = InTopRow(i) ? fixed.Y : moving.Y;
  int flips = 0;
  if (FLT(right, left)) {
    std::swap(left, right);
    // Swapping the start edges keeps later moves right under the new handle: with edges 10 to 50,
    // handle 4 dragged by -60 gives -10 to 10 and becomes 3, whose moving edge is then 50 - 60 =
    // -10 against a fixed 10.
    std::swap(s.Left, s.Right);
    flips |= 1;
  }
  if (FLT(bottom, top)) {
    std::swap(top, bottom);
    std::swap(s.Top, s.Bottom);
    flips |= 2;
  }
  if (flips) {
    // flips is 1 across, 2 down and 3 for both, so flips - 1 picks the row; handle 0 pulled past
    // the right edge alone reads row 0 and becomes 2.
    const uint8_t ni = kPipFlip[flips - 1][i];
    if (ni < 8 && Pip->Designer) Pip->Designer->SwapPip(Pip, ni);
  }
  SetBoundsRect(TZefaRect{left, top, right, bottom});
}

void TZefaControl::ResizeTo(TZefaPoint P1, TZefaPoint P2) {
  AdjustDragPoint(P1, P2);
  BoundsWithSuppress(std::min(P1.X, P2.X), std::min(P1.Y, P2.Y), std::fabs(P2.X - P1.X), std::fabs(P2.Y - P1.Y));
}

bool TZefaControl::HitTestPoint(const TZefaPoint& P) {
  if (!Visible()) return false;
  TZefaPoint rel = P;
  if (Parent()) {
    // P is in page coordinates while the bounds are relative to the parent, so the parent's page
    // origin is taken off first.
    rel.X -= Parent()->PageLeft();
    rel.Y -= Parent()->PageTop();
  }
  return PointInRect(GetBoundsRect(), rel) && (!Parent() || Parent()->ShowInDesigner(this));
}

bool TZefaControl::HitTestRect(const TZefaRect& R) {
  TZefaRect rel = R;
  if (Parent()) {
    const double px = Parent()->PageLeft(), py = Parent()->PageTop();
    rel = TZefaRect{R.Left - px, R.Top - py, R.Right - px, R.Bottom - py};
  }
  if (!Visible()) return false;
  TZefaRect cut;
  RectIntersect(cut, rel, GetBoundsRect());
  // The overlap needs real width and height, so a rectangle that only touches an edge does not
  // hit.
  return FGT(cut.Right, cut.Left) && FGT(cut.Bottom, cut.Top) && (!Parent() || Parent()->ShowInDesigner(this));
}

int32_t TZefaControl::DesignX(double X) const { return CurrentDesigner ? CurrentDesigner->XU2I(X) : 0; }
int32_t TZefaControl::DesignY(double Y) const { return CurrentDesigner ? CurrentDesigner->YU2I(Y) : 0; }
// Taking the difference of two converted points cancels an origin offset in the designer's
// conversion.
int32_t TZefaControl::DesignWidth(double W) const { return DesignX(W) - DesignX(0); }
int32_t TZefaControl::DesignHeight(double H) const { return DesignY(H) - DesignY(0); }
double TZefaControl::DesignRowToInches(int32_t Y) const {
  if (!CurrentDesigner) return 0;
  return CurrentDesigner->YI2U(Y) - (Parent() ? Parent()->PageTop() : 0);
}

bool FindControlAt(TZefaControl* Control, TZefaControl*& Found, const TZefaPoint& P) {
  if (!Control || !Control->HitTestPoint(P)) return false;
  Found = Control;
  // Children are tried from last to first because later ones are painted over earlier ones. A
  // child is not found where it sticks out of Control, as Control itself must be hit first.
  for (int i = Control->ChildCount() - 1; i >= 0; --i) {
    auto* c = dynamic_cast<TZefaControl*>(Control->Child(i));
    TZefaControl* deeper = nullptr;
    if (c && FindControlAt(c, deeper, P)) {
      Found = deeper;
      break;
    }
  }
  return true;
}

bool FindContainerAt(TZefaComponent* Component, TZefaComponent*& Found, const TZefaPoint& P,
                     const TClassInfo& ChildClass) {
  if (!Component) return false;
  auto* control = dynamic_cast<TZefaControl*>(Component);
  // A locked component rules out its whole subtree. A component that is not a control has no
  // bounds to test and is searched regardless of P.
  if ((control && !control->HitTestPoint(P)) || Component->IsLocked()) return false;
  for (int i = Component->ChildCount() - 1; i >= 0; --i) {
    auto* c = dynamic_cast<TZefaControl*>(Component->Child(i));
    if (c && FindContainerAt(c, Found, P, ChildClass)) return true;
  }
  // Both sides must agree: the child's class about this parent, and this parent about the child's
  // class. The children were asked before, so the deepest willing container wins.
  if (TZefaComponent::AcceptParent(ChildClass, &Component->ClassType()) && Component->AcceptChild(&ChildClass)) {
    Found = Component;
    return true;
  }
  return false;
}

int BeginDesignClip(TCanvas& Canvas, TZefaControl& Control) {
  auto* clip = dynamic_cast<IZefaClipCanvas*>(&Canvas);
  // Token 0 stands for a canvas that cannot clip; EndDesignClip repeats the cast and does nothing
  // for it.
  if (!clip) return 0;
  const int token = clip->SaveClip();
  clip->IntersectClipRect(TRect{Control.DesignX(Control.PageLeft()), Control.DesignY(Control.PageTop()),
                                Control.DesignX(Control.PageRight()) + 1, Control.DesignY(Control.PageBottom()) + 1});
  return token;
}

void EndDesignClip(TCanvas& Canvas, int Token) {
  if (auto* clip = dynamic_cast<IZefaClipCanvas*>(&Canvas)) clip->RestoreClip(Token);
}

// A component makes its children here, with the controls, because it places
// and sizes the ones that are controls.
TZefaComponent* TZefaComponent::CreateChild(const TClassInfo& Class, const std::string& Name, double Left,
                                            double Top, double Width, double Height) {
  TComponent* owner = HasRole(zrProjectItem) ? this : Owner();
  // made holds the child until release, so that it is not leaked if a later step throws, such as a
  // parent that refuses it.
  TOwned<TComponent> made(Class.Create(owner));
  auto* child = dynamic_cast<TZefaComponent*>(made.get());
  if (!child) throw EInvalidCast("Class " + Class.Name() + " is not a report component");
  child->SetParent(this);
  const std::string base = ZefaBaseName(Class.Name());
  TZefaComponent* namer = project_ ? project_ : this;
  const std::string name = Name.empty() ? namer->UniqueName(base, owner, false)
                                        : namer->UniqueName(Name + "|" + base, owner, true);
  child->SetName(name);
  if (auto* control = dynamic_cast<TZefaControl*>(child)) {
    control->SetLeft(Left);
    control->SetTop(Top);
    if (Width != 0) control->SetWidth(Width);
    if (Height != 0) control->SetHeight(Height);
  }
  made.release();
  AddComponent(child);
  return child;
}

}  // namespace zefa
