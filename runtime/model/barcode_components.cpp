/*
 * Places, sizes, prints and paints bar code symbols for a report designer. The setters change the
 * engine or the rectangle, and most then run ResizeSelf, which re-anchors the engine from the
 * control's edges and, with AutoSize, fits the rectangle to the symbol. Print and PaintDesignFront
 * move that same engine for one drawing and put its anchor back on the way out. Text fetched from
 * a data field stays in the engine until AfterReport restores what BeforeReport saved.
 * InitZFCsBarsUnit defines the property tables first and then queues the registration that
 * attaches help texts to them.
 */
#include "runtime/model/barcode_components.h"

#include <cmath>
#include <cstdlib>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/tolerant_compare.h"
#include "runtime/classes/translation.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/output/base_report.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaBaseBarCode, TZefaControl, "barcode_components")
ZF_DEFINE_CLASS(TZefaPostNetBarCode, TZefaBaseBarCode, "barcode_components")
ZF_DEFINE_CLASS(TZefaI2of5BarCode, TZefaBaseBarCode, "barcode_components")
ZF_DEFINE_CLASS(TZefaCode39BarCode, TZefaBaseBarCode, "barcode_components")
ZF_DEFINE_CLASS(TZefaCode128BarCode, TZefaBaseBarCode, "barcode_components")
ZF_DEFINE_CLASS(TZefaUPCBarCode, TZefaBaseBarCode, "barcode_components")
ZF_DEFINE_CLASS(TZefaEANBarCode, TZefaBaseBarCode, "barcode_components")

const TTypeInfo* TypeInfoBarCodeRotation() {
  // The names stand in the order of the enum's values, so a change to TBarCodeRotation has to be
  // repeated here. The static makes the type once, on the first call.
  static const TTypeInfo* t = DefineEnumType("TBarCodeRotation", {"Rot0", "Rot90", "Rot180", "Rot270"});
  return t;
}

const TTypeInfo* TypeInfoCodePage128() {
  static const TTypeInfo* t = DefineEnumType("TCodePage128", {"cpCodeA", "cpCodeB", "cpCodeC"});
  return t;
}

namespace {

// The engine's anchor as it is, to be put back exactly: the left edge alone
// would move a centred or right-aligned symbol on the next print.
struct EnginePlace {
  explicit EnginePlace(TPKBarsBase& E) : e(E), position(E.Position), top(E.Top), justify(E.BarCodeJustify) {}
  // Writes the fields directly. Going through SetLeft, SetRight or SetCenter would work out a new
  // anchor instead of returning the saved one. Position only has meaning together with the
  // justification, so the values go back as a set.
  void Restore() const {
    e.Position = position;
    e.Top = top;
    e.BarCodeJustify = justify;
  }
  // A reference, so an EnginePlace must not outlive its engine; both users keep it on the stack
  // for one drawing.
  TPKBarsBase& e;
  double position, top;
  TPrintJustify justify;
};

// Places the anchor by justification: centre, right, or left (and block).
void Anchor(TPKBarsBase& E, TPrintJustify J, double Center, double Right, double Left) {
  // The caller works out all three candidates and one is used. Mind the argument order, Center,
  // Right, Left: the compiler can't catch a swap between three doubles.
  if (J == pjCenter)
    E.SetCenter(Center);
  else if (J == pjRight)
    E.SetRight(Right);
  else
    E.SetLeft(Left);
}

}  // namespace

// Engine must not be null, as the body writes to it at once. The TOwned member frees the engine,
// while the font is a plain pointer that beforeDestruction has to free.
TZefaBaseBarCode::TZefaBaseBarCode(TComponent* AOwner, TOwned<TPKBarsBase> Engine)
    : TZefaControl(AOwner), engine_(std::move(Engine)), font_(Create<TZefaFont>()) {
  font_->SetName("Arial");
  engine_->BarCodeJustify = pjLeft;
  engine_->TextJustify = pjLeft;
  engine_->BarCodeRotation = Rot0;
}

void TZefaBaseBarCode::beforeDestruction() {
  TZefaControl::beforeDestruction();
  // The member is cleared before the font is freed, so code that looks at font_ during the
  // teardown finds null and not a dying object.
  TObject* f = font_;
  font_ = nullptr;
  FreeAndNil(f);
}

void TZefaBaseBarCode::SetDataField(const std::string& Value) {
  dataField_ = Value;
  Invalidate();
}

void TZefaBaseBarCode::SetAutoSize(bool Value) {
  // The calls name TZefaControl to bypass the overrides here: SetHeight would write the bar height
  // again, and SetWidth would choose by the flag. The rectangle snaps to the symbol for either
  // Value, so switching AutoSize off starts from a fitting box that can then be widened.
  autoSize_ = Value;
  TZefaControl::SetHeight(engine_->GetHeight());
  TZefaControl::SetWidth(engine_->GetWidth());
  ResizeSelf();
}

void TZefaBaseBarCode::SetBarFont(TZefaFont* Value) {
  // Copies the settings into the control's own font and does not keep the caller's pointer. Null
  // or the same font changes nothing but still repaints.
  if (Value && Value != font_) font_->Assign(Value);
  Invalidate();
}

void TZefaBaseBarCode::SetBarCodeJustify(TPrintJustify Value) {
  // The three candidates come from the present rectangle, so the box doesn't move. With left 2 and
  // width 1 the anchor becomes 2.5 for centre, 3 for right and 2 for left or block.
  const double l = GetLeft(), w = GetWidth();
  Anchor(*engine_, Value, l + w / 2, l + w, l);
  engine_->BarCodeJustify = Value;
  ResizeSelf();
}

void TZefaBaseBarCode::SetRightProp(double X) {
  // The engine goes first, as this makes it right-justified and ResizeSelf later picks the edge to
  // keep by that. The control moves through the base SetLeft, because the override here would
  // anchor the engine on the left again. For X 5 and width 2 the left becomes 3.
  engine_->SetRight(X);
  TZefaControl::SetLeft(X - GetWidth());
  ResizeSelf();
}

void TZefaBaseBarCode::SetCenter(double X) {
  engine_->SetCenter(X);
  TZefaControl::SetLeft(engine_->GetCenter() - GetWidth() / 2);
  ResizeSelf();
}

void TZefaBaseBarCode::SetBarWidth(double Value) {
  // Wider bars change the engine's width, and ResizeSelf carries this over to the rectangle when
  // AutoSize is on. SetWideFactor, SetUseChecksum and SetText count on the same step.
  engine_->BarWidth = Value;
  ResizeSelf();
}

// The control's height follows, or ResizeSelf would take the bars back to
// the old height.
void TZefaBaseBarCode::SetBarHeight(double Value) {
  engine_->BarHeight = Value;
  TZefaControl::SetHeight(engine_->GetHeight());
  ResizeSelf();
}

void TZefaBaseBarCode::SetBarTop(double Value) {
  // The engine works out the top of the whole symbol from the top of its bars; SetTop then brings
  // the control to that value.
  engine_->SetBarTop(Value);
  SetTop(engine_->Top);
}

void TZefaBaseBarCode::SetUseChecksum(bool Value) {
  engine_->SetUseChecksum(Value);
  ResizeSelf();
}

void TZefaBaseBarCode::SetWideFactor(double Value) {
  engine_->WideFactor = Value;
  ResizeSelf();
}

void TZefaBaseBarCode::SetPrintTop(bool Value) {
  engine_->PrintTop = Value;
  Invalidate();
}

void TZefaBaseBarCode::SetText(const std::string& Value) {
  engine_->SetText(Value);
  Invalidate();
  ResizeSelf();
}

void TZefaBaseBarCode::SetLeft(double Value) {
  // Normally this makes the symbol left-justified. While adjusting is suppressed the engine is
  // left alone, and ResizeSelf re-anchors it by the justification it already has, so a centred
  // symbol stays centred.
  if (!SuppressAdjust()) engine_->SetLeft(Value);
  TZefaControl::SetLeft(Value);
  ResizeSelf();
}

void TZefaBaseBarCode::SetTop(double Value) {
  engine_->Top = Value;
  TZefaControl::SetTop(Value);
  ResizeSelf();
}

void TZefaBaseBarCode::SetWidth(double Value) { TZefaControl::SetWidth(autoSize_ ? engine_->GetWidth() : Value); }

void TZefaBaseBarCode::SetHeight(double Value) {
  // Value covers bars and readable text together: 0.5 with a text height of 0.15 leaves 0.35 for
  // the bars. The control then takes the height the engine reports, not Value itself.
  engine_->BarHeight = Value - engine_->GetReadableHeight();
  TZefaControl::SetHeight(engine_->GetHeight());
}

void TZefaBaseBarCode::ResizeSelf() {
  // The control's own changes below come back here; the engine is in step
  // with them already.
  if (syncing_) return TZefaControl::ResizeSelf();
  syncing_ = true;
  // Clears the flag on every way out, exceptions included. If it stayed set, later calls would go
  // straight to the base class and the engine would no longer follow the control.
  TScopeGuard done([this] { syncing_ = false; });
  // The edges are read before anything moves, since the SetLeft and SetWidth calls below change
  // what these getters return.
  const double l = GetLeft(), r = GetRight(), t = GetTop(), b = GetBottom();
  const TPrintJustify j = engine_->BarCodeJustify;
  Anchor(*engine_, j, (l + r) / 2, r, l);
  engine_->BarHeight = (b - t) - engine_->GetReadableHeight();
  engine_->SetBottom(b);
  // The comparison is tolerant, so a rounding difference between the two widths doesn't cause
  // another resize.
  if (autoSize_ && FNE(engine_->GetWidth(), GetWidth())) {
    // The symbol grows away from its anchor: a right-justified one keeps
    // its right edge, a centred one its centre.
    const double w = engine_->GetWidth();
    // With edges at 1 and 3 and a new symbol width of 1, the left becomes 2 when right-justified,
    // 1.5 when centred and 1 otherwise.
    TZefaControl::SetLeft(j == pjRight ? r - w : j == pjCenter ? (l + r) / 2 - w / 2 : l);
    TZefaControl::SetWidth(w);
  }
  TZefaControl::ResizeSelf();
}

void TZefaBaseBarCode::BeforeReport() {
  // Print overwrites the engine's text with field data, so the text set in the designer is kept
  // here for AfterReport. Without this pair the last printed value would remain as the component's
  // text.
  savedText_ = engine_->Text();
  TZefaControl::BeforeReport();
}

void TZefaBaseBarCode::AfterReport() {
  engine_->SetText(savedText_);
  TZefaControl::AfterReport();
}

void TZefaBaseBarCode::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaControl::Changing(Old, New);
  // Acts only when the replaced component is the data view in use. A null New clears the link; a
  // New of another type throws before dataView_ is touched, so the old link survives the failure.
  if (!Old || static_cast<TZefaComponent*>(dataView_) != Old) return;
  if (New && !dynamic_cast<TZefaBaseDataView*>(New)) throw EInvalidCast("Invalid class typecast");
  dataView_ = static_cast<TZefaBaseDataView*>(New);
}

void TZefaBaseBarCode::Print(TBaseReport* Report) {
  if (!IsPrintable() || !Report) return;
  // A data field takes precedence over the fixed text, and without the processing hook the text
  // becomes empty. The value goes straight to the engine, bypassing the control's SetText, so the
  // rectangle isn't resized for each record.
  if (!dataField_.empty())
    engine_->SetText(ProcessDataStrProc ? ProcessDataStrProc(this, dataField_, dataView_) : std::string());
  TPKBarsBase& e = *engine_;
  e.BaseReport = Report;
  Report->AssignFont(*font_);
  e.OnDrawBar = nullptr;
  // Must be declared before the guard, which uses it: locals are destroyed in reverse order, so
  // the place still exists when the guard runs. The guard also drops the report pointer, which is
  // only lent for this call.
  const EnginePlace place(e);
  TScopeGuard restore([&] {
    place.Restore();
    e.BaseReport = nullptr;
  });
  const double PL = PageLeft(), PT = PageTop(), PB = PageBottom(), W = GetWidth(), H = GetHeight();
  // Room for the readable text, taken from the font size: size 12 gives 0.2.
  const double FS = font_->Size() / 60.0;
  const TPrintJustify J = e.BarCodeJustify;
  switch (e.BarCodeRotation) {
    case Rot0:
      // Keeps the symbol's offset inside its rectangle, which matters when AutoSize is off. With
      // the rectangle at 1, the symbol at 1.5 and a page left of 4, it prints at 4.5.
      e.SetLeft(PL + (e.GetLeft() - GetLeft()));
      e.Top = PT + (place.top - GetTop());
      break;
    case Rot90:
      // From here on the anchor may run along the page's height and Top across it. At 90 degrees
      // the symbol reads upwards, so its left end has the largest value: with PT 2, H 1 and W 3,
      // left is 3, centre 1.5 and right 0.
      Anchor(e, J, PT + H - W / 2, PT + H - W, PT + H);
      e.Top = PL + (place.top - GetTop());
      break;
    case Rot180:
      // Upside down, the symbol's left end lies at the right of the rectangle, so the left and
      // right candidates change places, and Top is counted from the page bottom.
      Anchor(e, J, PL + W / 2, PL, PL + W);
      e.Top = PB + FS;
      break;
    case Rot270:
      // Reads downwards, so left is PT and right is PT + W. The symbol's top faces the right side
      // of the page: PL 1, bar height 0.5 and FS 0.2 give a Top of 1.7.
      Anchor(e, J, PT + W / 2, PT + W, PT);
      e.Top = PL + e.BarHeight + FS;
      break;
  }
  e.DrawBars();
}

void TZefaBaseBarCode::PaintDesignFront(TCanvas& Canvas) {
  TPKBarsBase& e = *engine_;
  const double FS = font_->Size() / 60.0;
  const double fs = e.PrintReadable() ? FS : 0;
  const double PL = PageLeft(), PT = PageTop(), W = GetWidth(), H = GetHeight();
  Canvas.Pen().SetColor(clBlack);
  Canvas.Pen().SetStyle(psDash);
  Canvas.Pen().SetWidth(1);
  Canvas.Pen().SetMode(pmCopy);
  Canvas.Brush().SetStyle(bsClear);
  // A quarter turn swaps the sides of the dashed outline: it is H plus the text room wide and W
  // high.
  if (e.BarCodeRotation == Rot90 || e.BarCodeRotation == Rot270)
    Canvas.Rectangle(DesignX(PL), DesignY(PT), DesignX(PL + H + fs) + 1, DesignY(PT + W) + 1);
  else
    Canvas.Rectangle(DesignX(PL), DesignY(PT), DesignX(PageRight()) + 1, DesignY(PageBottom() + fs) + 1);

  // The engine draws in the control's own coordinates, and the hook adds this offset to reach the
  // page position. With PL 4 and a left of 1, dx is 3 and a bar edge at 1.2 is painted at 4.2.
  const double dx = PL - GetLeft(), dy = PT - GetTop();
  const EnginePlace place(e);
  // The hook below captures locals by reference, so it must not stay in the engine after this
  // method returns, even when drawing throws.
  TScopeGuard restore([&] {
    place.Restore();
    e.OnDrawBar = nullptr;
  });
  // Each bar sets its own solid pen and brush, because the outline above leaves the canvas with a
  // dashed pen and a clear brush.
  e.OnDrawBar = [&](double X1, double Y1, double X2, double Y2) {
    Canvas.Pen().SetColor(clBlack);
    Canvas.Pen().SetStyle(psSolid);
    Canvas.Brush().SetColor(clBlack);
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Rectangle(DesignX(X1 + dx), DesignY(Y1 + dy), DesignX(X2 + dx), DesignY(Y2 + dy));
  };
  // Read before the switch, as the anchoring below changes the engine's place. The cases follow
  // the same turns as Print, but in control coordinates.
  const double T = e.Top, L = GetLeft(), R = GetRight(), B = GetBottom();
  const TPrintJustify J = e.BarCodeJustify;
  switch (e.BarCodeRotation) {
    case Rot0:
      if (e.PrintTop) e.Top = T + FS;
      break;
    case Rot90:
      Anchor(e, J, B - W / 2, B - W, T + e.GetHeight());
      e.Top = L + (e.PrintTop ? FS : 0);
      break;
    case Rot180:
      Anchor(e, J, L + W / 2, L, L + W);
      // With T 1, H 0.5 and FS 0.2 the top is 1.5 when the text goes above the bars and 1.7
      // otherwise.
      e.Top = e.PrintTop ? T + H : T + H + FS;
      break;
    case Rot270:
      Anchor(e, J, T + (R - L) / 2, T + R - L, T);
      e.Top = e.PrintTop ? L + H : L + H + FS;
      break;
  }
  e.DrawBars();
}

// ---- Concrete classes ---------------------------------------------------------------------

namespace {

template <class C>
void Construct(C* Self, double Height, double Width) {
  // Called from the concrete constructors, where virtual calls already reach that class's
  // overrides, such as the fixed height of PostNet. AutoSize goes on first, so the Width passed
  // afterwards gives way to the engine's own.
  Self->SetAutoSize(true);
  Self->SetHeight(Height);
  Self->SetWidth(Width);
}

}  // namespace

TZefaPostNetBarCode::TZefaPostNetBarCode(TComponent* AOwner)
    : TZefaBaseBarCode(AOwner, MakeOwned<TPKBarsPostNet>(nullptr)) {
  // Has to precede the sizing: SetPrintReadable doesn't resize, and SetHeight subtracts the text
  // height the engine reports at that moment.
  SetPrintReadable(false);
  Construct(this, 0.125, 0.5);
}

void TZefaPostNetBarCode::SetHeight(double) { TZefaBaseBarCode::SetHeight(0.125); }

TZefaI2of5BarCode::TZefaI2of5BarCode(TComponent* AOwner) : TZefaBaseBarCode(AOwner, MakeOwned<TPKBars2of5>(nullptr)) {
  Construct(this, 0.25, 0.5);
}

TZefaCode39BarCode::TZefaCode39BarCode(TComponent* AOwner)
    : TZefaBaseBarCode(AOwner, MakeOwned<TPKBarsCode39>(nullptr)) {
  Construct(this, 0.25, 0.5);
}

TZefaCode128BarCode::TZefaCode128BarCode(TComponent* AOwner)
    : TZefaBaseBarCode(AOwner, MakeOwned<TPKBarsCode128>(nullptr)) {
  Construct(this, 0.25, 0.5);
}

TZefaUPCBarCode::TZefaUPCBarCode(TComponent* AOwner) : TZefaBaseBarCode(AOwner, MakeOwned<TPKBarsUPC>(nullptr)) {
  // Size 11 gives a text room of about 0.183 in Print and PaintDesignFront.
  GetBarFont()->SetSize(11);
  Construct(this, 0.5, 0.5);
}

TZefaEANBarCode::TZefaEANBarCode(TComponent* AOwner) : TZefaBaseBarCode(AOwner, MakeOwned<TPKBarsEAN>(nullptr)) {
  GetBarFont()->SetSize(11);
  Construct(this, 0.5, 0.5);
}

// ---- Properties and registration ------------------------------------------------------

void DefineBarCodeComponentProps() {
  auto& bc = const_cast<TClassInfo&>(TZefaBaseBarCode::StaticClass());
  // A second call returns here; otherwise each property would be added twice.
  if (!bc.OwnProps().empty()) return;
  using B = TZefaBaseBarCode;
  bc.AddProp(MakeProp<&B::GetDataField, &B::SetDataField>("DataField", TypeInfoZefaFieldName()));
  bc.AddProp(MakeProp<&B::GetDataView, &B::SetDataView>("DataView", TZefaBaseDataView::StaticClass().TypeInfo()))
      .Default = 0;
  bc.AddProp(MakeProp<&B::GetAutoSize, &B::SetAutoSize>("AutoSize", TypeInfoBoolean())).Default = 1;
  TPropInfo& justify = bc.AddProp(
      MakeProp<&B::GetBarCodeJustify, &B::SetBarCodeJustify>("BarCodeJustify", TypeInfoPrintJustify()));
  justify.Default = pjLeft;
  // Not stored on its own, since whichever of Left, Right and Center is stored brings the
  // justification back.
  justify.StoredKind = TStoredKind::Never;
  // Pointers to virtual methods still dispatch by the object's class, so naming TZefaControl here
  // reaches the overrides of the bar code classes.
  bc.AddProp(MakeProp<&TZefaControl::GetTop, &TZefaControl::SetTop>("Top", TypeInfoZefaUnits()));
  bc.AddProp(MakeProp<&B::GetBottomProp, &B::SetBottomProp>("Bottom", TypeInfoZefaUnits()));
  bc.AddProp(MakeProp<&TZefaControl::GetHeight, &TZefaControl::SetHeight>("Height", TypeInfoZefaUnits()));
  bc.AddProp(MakeProp<&TZefaControl::GetWidth, &TZefaControl::SetWidth>("Width", TypeInfoZefaUnits()));
  bc.AddProp(MakeProp<&B::GetBarFont, &B::SetBarFont>("Font", TZefaFont::StaticClass().TypeInfo()));
  bc.AddProp(MakeProp<&B::GetBarWidth, &B::SetBarWidth>("BarWidth", TypeInfoZefaUnits()));
  bc.AddProp(MakeProp<&B::GetBarHeight, &B::SetBarHeight>("BarHeight", TypeInfoZefaUnits()));
  bc.AddProp(MakeProp<&B::GetBarTop, &B::SetBarTop>("BarTop", TypeInfoZefaUnits()));
  // Exactly one anchor is stored; reading it sets the justification again.
  // A block-justified symbol, placed as a left-justified one, keeps its left.
  auto storedWhen = [](TPropInfo& p, bool (*Fn)(TPrintJustify)) {
    p.StoredKind = TStoredKind::Predicate;
    // Fn is captured by value because the predicate is called long after storedWhen has returned.
    // The cast holds as long as these properties are added only to the bar code base class.
    p.StoredFn = [Fn](const TObject* o) { return Fn(static_cast<const B*>(o)->GetBarCodeJustify()); };
  };
  storedWhen(bc.AddProp(MakeProp<&TZefaControl::GetLeft, &TZefaControl::SetLeft>("Left", TypeInfoZefaUnits())),
             [](TPrintJustify j) { return j == pjLeft || j == pjBlock; });
  storedWhen(bc.AddProp(MakeProp<&B::GetRightProp, &B::SetRightProp>("Right", TypeInfoZefaUnits())),
             [](TPrintJustify j) { return j == pjRight; });
  storedWhen(bc.AddProp(MakeProp<&B::GetCenter, &B::SetCenter>("Center", TypeInfoZefaUnits())),
             [](TPrintJustify j) { return j == pjCenter; });
  bc.AddProp(MakeProp<&B::GetTextJustify, &B::SetTextJustify>("TextJustify", TypeInfoPrintJustify())).Default = pjLeft;
  bc.AddProp(MakeProp<&B::GetUseChecksum, &B::SetUseChecksum>("UseChecksum", TypeInfoBoolean())).Default = 0;
  bc.AddProp(MakeProp<&B::GetWideFactor, &B::SetWideFactor>("WideFactor", TypeInfoDouble()));
  bc.AddProp(MakeProp<&B::GetPrintReadable, &B::SetPrintReadable>("PrintReadable", TypeInfoBoolean())).Default = 1;
  bc.AddProp(MakeProp<&B::GetPrintChecksum, &B::SetPrintChecksum>("PrintChecksum", TypeInfoBoolean())).Default = 0;
  bc.AddProp(MakeProp<&B::GetPrintTop, &B::SetPrintTop>("PrintTop", TypeInfoBoolean())).Default = 0;
  bc.AddProp(MakeProp<&B::GetBarCodeRotation, &B::SetBarCodeRotation>("BarCodeRotation", TypeInfoBarCodeRotation()))
      .Default = Rot0;

  // Adds Text to one concrete class. It comes last for each of them, after Extended, CodePage and
  // Optimize, so the text follows the settings of its symbology in property order.
  auto text = [](TClassInfo& c) { c.AddProp(MakeProp<&B::GetTextProp, &B::SetTextProp>("Text", TypeInfoString())); };
  auto& pn = const_cast<TClassInfo&>(TZefaPostNetBarCode::StaticClass());
  // Declared again with default 0 to agree with the constructor, which switches the readable text
  // off; the base class declares 1.
  pn.AddProp(MakeProp<&B::GetPrintReadable, &B::SetPrintReadable>("PrintReadable", TypeInfoBoolean())).Default = 0;
  pn.AddProp(MakeProp<&TZefaControl::GetHeight, &TZefaControl::SetHeight>("Height", TypeInfoZefaUnits()));
  text(pn);
  text(const_cast<TClassInfo&>(TZefaI2of5BarCode::StaticClass()));
  auto& c39 = const_cast<TClassInfo&>(TZefaCode39BarCode::StaticClass());
  c39.AddProp(MakeProp<&TZefaCode39BarCode::GetExtended, &TZefaCode39BarCode::SetExtended>("Extended",
                                                                                           TypeInfoBoolean()));
  text(c39);
  auto& c128 = const_cast<TClassInfo&>(TZefaCode128BarCode::StaticClass());
  c128.AddProp(MakeProp<&TZefaCode128BarCode::GetCodePage, &TZefaCode128BarCode::SetCodePage>("CodePage",
                                                                                               TypeInfoCodePage128()));
  c128.AddProp(MakeProp<&TZefaCode128BarCode::GetOptimize, &TZefaCode128BarCode::SetOptimize>("Optimize",
                                                                                               TypeInfoBoolean()));
  text(c128);
  text(const_cast<TClassInfo&>(TZefaUPCBarCode::StaticClass()));
  text(const_cast<TClassInfo&>(TZefaEANBarCode::StaticClass()));
}

namespace {

// One help text: the class and property it belongs to, and the English wording that is translated
// at registration.
struct Desc {
  const char* Class;
  const char* Prop;
  const char* Text;
};
const Desc kBarDescs[] = {
    {"TZefaBaseBarCode", "DataField",
     "The name of the field you want to use.  The field must be a valid field of the selected dataview, be defined "
     "as a report parameter or be a valid report variable."},
    {"TZefaBaseBarCode", "DataView",
     "This defines the dataview that will be used to provide the connection to your table data."},
    {"TZefaBaseBarCode", "AutoSize",
     "This determines whether the box surrounding the barcode is automatically sized to that of the barcode.  You "
     "can set this to false, adjust the design-time rectangle around the barcode to a desired value and then use "
     "the BarCodeJustify property to center the barcode or right or left justfy it within the rectangle."},
    {"TZefaBaseBarCode", "BarCodeJustify",
     "BarCodeJustify is used to right, left or center justify the barcode within the designtime rectangle that "
     "surrounds the barcode. This property is only meaningful if AutoSize is set to false.  "},
    {"TZefaBaseBarCode", "Top",
     "Sets the top of the barcode to the defined value.  If human readable text is being printed then the top of "
     "the text will be printed at this position."},
    {"TZefaBaseBarCode", "Bottom",
     "Sets the bottom of the barcode to the defined value.  If human readable text is being printed then the "
     "bottom of the text will be printed at this position."},
    {"TZefaBaseBarCode", "Height", "Specifies how high the barcode will be, including the human readable text."},
    {"TZefaBaseBarCode", "Width",
     "Specifies the width of the rectangle that surrounds the barcode.  This only works if AutoSize is set to "
     "false."},
    {"TZefaBaseBarCode", "Font", "Specifies the font that will be used for the human readable text."},
    {"TZefaBaseBarCode", "BarWidth", "Specifies the width of the bars used in the barcode."},
    {"TZefaBaseBarCode", "BarHeight", "Specifies the height of the tallest bar."},
    {"TZefaBaseBarCode", "BarTop", "Sets the top of the barcode to the defined value."},
    {"TZefaBaseBarCode", "Left",
     "Sets the left of the barcode to the defined value.  Setting this value will change the BarCodeJustification "
     "to be left justified."},
    {"TZefaBaseBarCode", "Right",
     "Sets the right of the barcode to the defined value.  Setting this value will change the BarCodeJustification "
     "to be right justified."},
    {"TZefaBaseBarCode", "Center",
     "Centers the barcode around the defined value.  Setting this value will change the BarCodeJustification to be "
     "center justified."},
    {"TZefaBaseBarCode", "Text", "Defines the value that you want printed as a barcode."},
    {"TZefaBaseBarCode", "TextJustify",
     "When printing human readable text, it will be printed left, center or right justified against the barcode as "
     "defined by this value."},
    {"TZefaBaseBarCode", "UseChecksum",
     "Determines whether or not you want the barcode to use a checksum value.  If this is set to true, the "
     "checksum will be calcluated for you."},
    {"TZefaBaseBarCode", "WideFactor",
     "This value is used to determine the difference between the wide and the narrow bands."},
    {"TZefaBaseBarCode", "PrintReadable",
     "If this value is set to true then the human readable text will be printed along with the barcode."},
    {"TZefaBaseBarCode", "PrintChecksum",
     "Determines whether to include the checksum character when printing the barcode."},
    {"TZefaBaseBarCode", "PrintTop",
     "If this value is set to true then the human readable text will be printed above the barcode instead of below "
     "it.  This is only meaningful if PrintReadable is set to true."},
    {"TZefaBaseBarCode", "BarCodeRotation",
     "This sets the angle the barcode will be printed at.  Rotation is in a counter-clockwise rotation with the "
     "left edge as the pivot point."},
    {"TZefaCode39BarCode", "Extended",
     "Determines whether use regular code39 or whether to use code39 extended."},
    {"TZefaCode128BarCode", "CodePage", "Determines the codepage that this barcode will use."},
    {"TZefaCode128BarCode", "Optimize",
     "Determines whether the codepage will be optimized for the most efficient bar code (i.e. smallest width) "
     "given the contents being printed."},
};

}  // namespace

void BarCodeComponentsRegister() {
  RegisterZefaGroup("BarCodes", Trans("Bar Code"));
  // The base class is left out: its CreateEngine is pure virtual, so it can't be created as a
  // component.
  const TZefaClassList classes = {&TZefaPostNetBarCode::StaticClass(), &TZefaI2of5BarCode::StaticClass(),
                                  &TZefaCode39BarCode::StaticClass(),  &TZefaCode128BarCode::StaticClass(),
                                  &TZefaUPCBarCode::StaticClass(),     &TZefaEANBarCode::StaticClass()};
  RegisterZefaComponents("BarCodes", classes);
  RegisterZefaModuleClasses("ZFCsBars", classes);
  RegisterZefaProperties(&TZefaBaseBarCode::StaticClass(),
                         "Left;Right;Top;Bottom;Height;Width;Font;Center;Text;TextJustify;PrintReadable",
                         "DataField;DataView;AutoSize;BarCodeJustify;BarWidth;BarHeight;BarTop;PrintTop;"
                         "BarCodeRotation;PrintTop",
                         "", "");
  RegisterZefaProperties(&TZefaPostNetBarCode::StaticClass(), "", "", "",
                         "BarHeight;BarWidth;Font;PrintChecksum;PrintReadable;PrintTop;TextJustify;UseChecksum;"
                         "WideFactor");
  RegisterZefaProperties(&TZefaCode39BarCode::StaticClass(), "", "Extended", "", "");
  RegisterZefaProperties(&TZefaCode128BarCode::StaticClass(), "", "CodePage", "", "UseChecksum");
  // A row whose class name isn't found is skipped without an error, so a misspelt name shows only
  // as a lacking help text.
  for (const Desc& d : kBarDescs)
    if (const TClassInfo* c = FindClassInfo(d.Class)) SetPropDesc(c, d.Prop, Trans(d.Text));
}

void InitZFCsBarsUnit() {
  // Runs at once, while the registration is only queued, so the properties exist by the time
  // descriptions are attached to them.
  DefineBarCodeComponentProps();
  RegisterProc("ZFCL", BarCodeComponentsRegister);
}

}  // namespace zefa
