/*
 * Computes and prints the figures of a report: controls that show a data field, operations on two
 * sources, and totals gathered row by row. When a controller prints, it works out a start value,
 * sends it to its CalcInitData listeners and then calls its CalcNewData listeners; totals and calc
 * texts join those lists through their Initializer and Controller links. On each such call they
 * fetch a number with GetSourceValue and feed it to their accumulator, which holds just a count
 * and a total. BeforeReport clears the accumulator, and Print puts the result out before clearing
 * it again unless RunningTotal is set. DefineCalcComponentProps has to run before code looks up
 * these classes' properties by name.
 */
#include "runtime/model/calc_components.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/text_conversions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/property_stream.h"
#include "runtime/output/base_report.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaDataText, TZefaText, "calc_components")
ZF_DEFINE_CLASS(TZefaDataMemo, TZefaMemo, "calc_components")
ZF_DEFINE_CLASS(TZefaCalcVariable, TZefaComponent, "calc_components")
ZF_DEFINE_CLASS(TZefaCalcOp, TZefaCalcVariable, "calc_components")
ZF_DEFINE_CLASS(TZefaCalcTotal, TZefaCalcVariable, "calc_components")
ZF_DEFINE_CLASS(TZefaCalcText, TZefaText, "calc_components")
ZF_DEFINE_CLASS(TZefaCalcController, TZefaComponent, "calc_components")

bool (*DataFieldFloatProc)(TZefaDataField* Field, long double& Value) = nullptr;

namespace {

// These names pair a link with a list: totals register under them, and the controller compares the
// name to pick the list a listener goes into.
const char* const kCalcNewData = "CalcNewData";
const char* const kCalcInitData = "CalcInitData";

// A component without a project counts as not printing, so its GetText gives the design text
// instead of data.
bool Printing(const TZefaComponent* C) {
  const TZefaComponent* p = C->ProjectComponent();
  return p && p->ProjectPrinting();
}

// Goes through a replaceable hook and gives an empty string while no hook is installed. The
// const_cast is there because GetText is const but the hook takes a mutable component.
std::string Evaluate(const TZefaComponent* C, const std::string& Expression, TZefaBaseDataView* View) {
  return ProcessDataStrProc ? ProcessDataStrProc(const_cast<TZefaComponent*>(C), Expression, View) : std::string();
}

// Null passes through, so a reference can be cleared this way. A component of the wrong type
// throws before the caller assigns the result, which leaves the old reference in place.
template <class T>
T* CastOrError(TZefaComponent* New) {
  if (New && !dynamic_cast<T*>(New)) throw EInvalidCast("Invalid class typecast");
  return static_cast<T*>(New);
}

// One generator serves every cfRandom step. Its fixed seed makes each run of the program give the
// same sequence until SeedCalcRandom sets another.
std::mt19937_64& RandomGenerator() {
  static std::mt19937_64 generator(0x5EED);
  return generator;
}

// Beyond the range of double a value becomes an infinity of its sign, never
// an out-of-range conversion.
double ToDouble(long double V) {
  constexpr long double kMax = std::numeric_limits<double>::max();
  if (V > kMax) return std::numeric_limits<double>::infinity();
  if (V < -kMax) return -std::numeric_limits<double>::infinity();
  // A NaN fails both comparisons above and arrives here, where the cast keeps it a NaN.
  return static_cast<double>(V);
}

// Repeated multiplication gives exact powers for the exponents 1 to 5 used here; N = 3 gives 1000,
// and zero or less gives 1.
long double Pow10(int N) {
  long double p = 1;
  while (N-- > 0) p *= 10;
  return p;
}

}  // namespace

// ---- Calculation core --------------------------------------------------------------

void SeedCalcRandom(uint64_t Seed) { RandomGenerator().seed(Seed); }

namespace {

// False when the step fails: no real result, or one that overflows.
bool TryCalcFunction(TZefaCalcFunction Function, long double X, long double& Result) {
  // Starting from X makes cfNone, or a value outside the enum, hand the input back. Result is
  // written on success alone, so after a failure the caller's variable still holds what it had.
  long double r = X;
  switch (Function) {
    case cfNone: break;
    case cfTrunc: r = std::trunc(X); break;
    // Keeps the sign of X: -2.75 gives -2.75 - (-2) = -0.75.
    case cfFrac: r = X - std::trunc(X); break;
    // Follows the current rounding mode, which by default takes ties to the even neighbour: 2.5
    // gives 2 and 3.5 gives 4.
    case cfRound: r = std::nearbyint(X); break;
    case cfNeg: r = -X; break;
    case cfAbs: r = std::fabs(X); break;
    case cfSin: r = std::sin(X); break;
    case cfCos: r = std::cos(X); break;
    case cfArcTan: r = std::atan(X); break;
    case cfSqr: r = X * X; break;
    case cfSqrt:
      // The two callers treat this failure differently: ApplyCalcFunction keeps X, while the
      // result function of an op turns it into 0.
      if (X < 0) return false;
      r = std::sqrt(X);
      break;
    case cfInc: r = X + 1; break;
    case cfDec: r = X - 1; break;
    case cfRandom: {
      // 64 random bits scaled into [0, 1): exact in long double.
      const long double u = std::ldexp(static_cast<long double>(RandomGenerator()()), -64);
      // Scales X by a fraction below 1: with u = 0.25, X = 8 gives 2. Each evaluation draws
      // afresh, so reading the same source twice gives unrelated values.
      r = X * u;
      break;
    }
    case cfRound1: case cfRound2: case cfRound3: case cfRound4: case cfRound5: {
      // The digit count comes from the distance to cfRound1, so these five enum values must stay
      // consecutive. For cfRound2 the scale is 100, and 3.14159 becomes 314.159, then 314, then
      // 3.14.
      const long double scale = Pow10(Function - cfRound1 + 1);
      r = std::nearbyint(X * scale) / scale;
      break;
    }
    // Times are fractions of a day, so the divisors are the seconds, minutes and hours in one day:
    // 21600 seconds give 0.25, and 90 minutes give 0.0625.
    case cfSecsToTime: r = X / 86400; break;
    case cfMinsToTime: r = X / 1440; break;
    case cfHoursToTime: r = X / 24; break;
    case cfTimeToSecs: r = X * 86400; break;
    case cfTimeToMins: r = X * 1440; break;
    case cfTimeToHours: r = X * 24; break;
    case cfPercent: r = X * 100; break;
  }
  // Catches overflow, such as the square of a huge number, as well as an X that was already
  // infinite or NaN.
  if (!std::isfinite(r)) return false;
  Result = r;
  return true;
}

}  // namespace

// A failing step leaves the value as it was: cfSqrt of -4 gives -4. An infinite or NaN input
// therefore comes back unchanged, and ApplyCalcOperator later turns it into 0.
long double ApplyCalcFunction(TZefaCalcFunction Function, long double X) {
  long double r = X;
  return TryCalcFunction(Function, X, r) ? r : X;
}

// Gives 0 instead of raising an error whenever an operand is not finite, the operation has no
// value, the result overflows or the operator is unknown. A caller can therefore count on a finite
// number, but cannot tell such a 0 from a real one.
long double ApplyCalcOperator(TZefaCalcOperator Operator, long double A, long double B) {
  if (!std::isfinite(A) || !std::isfinite(B)) return 0;
  long double r = 0;
  switch (Operator) {
    case coAdd: r = A + B; break;
    case coSub: r = A - B; break;
    case coMul: r = A * B; break;
    case coDiv:
      if (B == 0) return 0;
      r = A / B;
      break;
    case coMod: {
      // Both operands must truncate into 64-bit integers; -2^63 mod -1 would
      // overflow as well.
      const long double a = std::trunc(A), b = std::trunc(B);
      // The upper bound is exclusive because 2^63 itself does not fit into int64_t, while -2^63
      // does. The test has to come before the casts, since converting an out-of-range value is
      // undefined behaviour.
      constexpr long double lo = -9223372036854775808.0L, hi = 9223372036854775808.0L;
      if (!(a >= lo && a < hi && b >= lo && b < hi)) return 0;
      const auto ia = static_cast<int64_t>(a), ib = static_cast<int64_t>(b);
      if (ib == 0 || ib == -1) return 0;  // x mod -1 is 0 as well
      // The remainder takes the sign of the dividend: -7.9 mod 3 truncates to -7 % 3 and gives -1.
      r = static_cast<long double>(ia % ib);
      break;
    }
    case coExp:
      // Through the natural logarithm, which has no value at 0 or below.
      if (A <= 0) return 0;
      // Works for fractional exponents too: 9 to the power 0.5 is exp(0.5 * ln 9), about 3. Whole
      // powers also take this path, so their last digits may be slightly off.
      r = std::exp(B * std::log(A));
      break;
    case coGreater: r = A > B ? A : B; break;
    case coLesser: r = A < B ? A : B; break;
    case coAverage: r = (A + B) / 2; break;
  }
  return std::isfinite(r) ? r : 0;
}

// Count and Total change their role with CalcType. A count uses Count alone and a sum Total alone;
// for min and max Count is a flag that a value has been seen; for an average it is the divisor.
// CalcType must therefore stay the same between Initialise, Accumulate and Result.
void TZefaAccumulator::Accumulate(TZefaCalcType CalcType, bool CountBlanks, const std::string& CountValue,
                                  long double Value, const std::string& DataText) {
  auto countUp = [this] {
    // Stops at the maximum instead of wrapping round to 0, which would make Result treat the
    // accumulator as empty.
    if (Count < std::numeric_limits<uint32_t>::max()) ++Count;
  };
  switch (CalcType) {
    case ctCount:
      // With CountBlanks off, a row whose value is 0 counts only if its text equals CountValue.
      // Counting the rows that read "0" thus still works when CountValue is "0".
      if (!CountBlanks && Value == 0) {
        if (DataText == CountValue) countUp();
      } else if (CountValue.empty() || DataText == CountValue) {
        // Without a CountValue each row that gets here counts; otherwise the text must match it
        // exactly, including case.
        countUp();
      }
      break;
    case ctSum: Total += Value; break;
    case ctMin:
      // The first value is taken whatever it is. Without the Count test the initial Total of 0
      // would take part, and the minimum of 5 and 3 would come out as 0 instead of 3.
      if (Count == 0 || Value < Total) {
        Count = 1;
        Total = Value;
      }
      break;
    case ctMax:
      if (Count == 0 || Value > Total) {
        Count = 1;
        Total = Value;
      }
      break;
    case ctAverage:
      Total += Value;
      // A zero leaves Total alone, so CountBlanks affects just the divisor. For 4, 0 and 8 the
      // total is 12: the average is 12 / 3 = 4 with blanks and 12 / 2 = 6 without.
      if (CountBlanks || Value != 0) countUp();
      break;
  }
}

// A start value has a meaning for sums and counts; min, max and average begin empty whatever V is.
// For a count, V is cut to a whole number, so 3.7 starts at 3, and anything below 1 or not finite
// starts at 0.
void TZefaAccumulator::Initialise(TZefaCalcType CalcType, long double V) {
  Count = 0;
  Total = 0;
  if (CalcType == ctSum) {
    Total = V;
  } else if (CalcType == ctCount && std::isfinite(V) && V >= 1) {
    const long double t = std::trunc(V);
    constexpr auto kMax = std::numeric_limits<uint32_t>::max();
    // Compares before converting, because a cast of a value too large for uint32_t is undefined.
    Count = t >= static_cast<long double>(kMax) ? kMax : static_cast<uint32_t>(t);
  }
}

// Min, max and average give 0 when nothing was gathered. A caller that must tell this from a real
// 0 has to look at Count, as TZefaCalcText::GetText does for averages.
long double TZefaAccumulator::Result(TZefaCalcType CalcType) const {
  switch (CalcType) {
    case ctCount: return Count;
    case ctSum: return Total;
    case ctMin: case ctMax: return Count != 0 ? Total : 0;
    case ctAverage: return Count != 0 ? Total / Count : 0;
  }
  return 0;
}

// The value is narrowed to double first. For dtDateTimeFormat that number is itself the date and
// time, with the time of day in its fraction, which fits the results of cfSecsToTime and its
// relatives.
std::string FormatCalcValue(long double Value, TZefaDisplayType DisplayType, const std::string& DisplayFormat) {
  const double v = ToDouble(Value);
  return DisplayType == dtDateTimeFormat ? FormatDateTime(DisplayFormat, v) : FormatFloat(DisplayFormat, v);
}

// Tries the sources in order: a CalcVar that is not null, then Field, then Constant. A null
// CalcVar does not end the search but falls through to the next source. Valid turns false just
// when a real field was found and gave no number. Function is applied last, even to a value that
// is not valid.
long double GetSourceValue(TZefaComponent* Context, TZefaCalcVariable* CalcVar, TZefaBaseDataView* View,
                           const std::string& Field, TZefaCalcFunction Function, long double Constant,
                           bool& Valid, TZefaBaseDataView::TKeptField* Kept) {
  Valid = true;
  long double value = Constant;
  if (CalcVar && !CalcVar->IsNull()) {
    value = CalcVar->GetValue();
  } else if (!Field.empty()) {
    TZefaDataField* field = !View ? nullptr : Kept ? View->FieldByName(Field, *Kept) : View->FieldByName(Field);
    if (field) {
      // Drops Constant, so a field that gives no number does not pass the constant off as its own
      // value.
      value = 0;
      // Without an installed hook a field cannot be read as a number and counts as not valid.
      Valid = DataFieldFloatProc && DataFieldFloatProc(field, value);
    } else {
      // Field names no field of the view, or there is no view, so it is evaluated as an
      // expression. The text is reduced to its numeric part, and what still does not parse becomes
      // 0; Valid stays true in this case.
      value = StrToFloatDef(NumbersOnly(Evaluate(Context, Field, View)), 0);
    }
  }
  return ApplyCalcFunction(Function, value);
}

// ---- Data text ----------------------------------------------------------------------

TZefaDataText::TZefaDataText(TComponent* AOwner) : TZefaText(AOwner) {
  // The same value is declared as the default of Truncate in DefineCalcComponentProps; change both
  // together.
  SetTruncate(true);
  SetPlaceholder(true);
}

// GetText shows the field name at design time, so a new name calls for a repaint.
void TZefaDataText::SetDataField(const std::string& Value) {
  dataField_ = Value;
  Invalidate();
}

void TZefaDataText::SetLookupDataView(TZefaBaseDataView* Value) {
  lookupDataView_ = Value;
  Invalidate();
}

void TZefaDataText::SetLookupField(const std::string& Value) {
  lookupField_ = Value;
  Invalidate();
}

void TZefaDataText::SetLookupDisplay(const std::string& Value) {
  lookupDisplay_ = Value;
  Invalidate();
}

// Swaps references when one component takes the place of another; a null New clears them.
void TZefaDataText::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaText::Changing(Old, New);
  // Without this test a null Old would match every reference that is unset and point it at New.
  if (!Old) return;
  if (static_cast<TZefaComponent*>(dataView_) == Old) dataView_ = CastOrError<TZefaBaseDataView>(New);
  if (static_cast<TZefaComponent*>(lookupDataView_) == Old)
    SetLookupDataView(CastOrError<TZefaBaseDataView>(New));
}

std::string TZefaDataText::GetText() const {
  if (!Printing(this)) {
    // An unbound control shows its own name, so it can still be told apart in the designer.
    if (dataField_.empty()) return Name();
    std::string s = dataField_;
    // The two escaped bytes are a single character in UTF-8, U+00BB, set between the key field and
    // the lookup target.
    if (lookupDataView_) s += "\xC2\xBB" + lookupDataView_->Name() + "." + lookupDisplay_;
    return s;
  }
  std::string text = Evaluate(this, dataField_, dataView_);
  if (lookupDataView_ && !lookupField_.empty() && !lookupDisplay_.empty()) {
    // When both views are the same, the display field belongs to the current row, so it is read
    // directly and no search is needed.
    if (lookupDataView_ == dataView_) {
      text = Evaluate(this, lookupDisplay_, dataView_);
    } else {
      // Lookup receives the key both as text and as a field; the field is null when no data view
      // is set.
      TZefaDataField* field = dataView_ ? dataView_->FieldByName(dataField_) : nullptr;
      std::string found;
      lookupDataView_->Lookup(text, field, lookupField_, lookupDisplay_, lookupInvalid_, found);
      // The key text is replaced whatever Lookup found. If it leaves found untouched, the control
      // prints nothing rather than the bare key.
      text = found;
    }
  }
  return text;
}

// Builds a control bound to Field. Its view is Field's parent, or null if that is not a data view.
// The field name is read through the property table, so this works for any class that publishes
// FieldName and leaves the control unbound for others. A null Field gives a plain control.
TZefaControl* CreateDataTextControl(TComponent* Owner, TZefaComponent* Field) {
  auto* t = Create<TZefaDataText>(Owner);
  if (!Field) return t;
  t->SetDataView(dynamic_cast<TZefaBaseDataView*>(Field->Parent()));
  if (const TPropInfo* p = Field->ClassType().FindProp("FieldName")) t->SetDataField(GetStrProp(Field, *p));
  return t;
}

// ---- Data memo ----------------------------------------------------------------------

void TZefaDataMemo::SetDataField(const std::string& Value) {
  dataField_ = Value;
  // The design text contains the field name, so lines kept for the old name must go before the
  // repaint.
  DropDesignLines();
  Invalidate();
}

void TZefaDataMemo::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaMemo::Changing(Old, New);
  if (Old && static_cast<TZefaComponent*>(dataView_) == Old) dataView_ = CastOrError<TZefaBaseDataView>(New);
}

// Outside printing the memo shows its field in brackets, for example [Notes], or its own name when
// no field is set.
std::string TZefaDataMemo::GetText() const {
  if (Printing(this)) return Evaluate(this, dataField_, dataView_);
  return "[" + (dataField_.empty() ? Name() : dataField_) + "]";
}

// Binds a memo in the same way as CreateDataTextControl binds a text.
TZefaControl* CreateDataMemoControl(TComponent* Owner, TZefaComponent* Field) {
  auto* m = Create<TZefaDataMemo>(Owner);
  if (!Field) return m;
  m->SetDataView(dynamic_cast<TZefaBaseDataView*>(Field->Parent()));
  if (const TPropInfo* p = Field->ClassType().FindProp("FieldName")) m->SetDataField(GetStrProp(Field, *p));
  return m;
}

// ---- Calculation variables ---------------------------------------------------------------

long double TZefaCalcVariable::DoGetValue(long double Value) {
  // Without a handler the value keeps its full long double precision; with one it passes through a
  // double, even if the handler does not change it.
  if (!onGetValue_) return Value;
  onGetValue_->ParamValue = ToDouble(Value);
  onGetValue_->Execute();
  return onGetValue_->ParamValue;
}

void TZefaCalcVariable::Print(TBaseReport* Report) {
  // Leaves before GetValue, so a variable without a destination is not evaluated here and its
  // OnGetValue handler does not run.
  if (destParam_.empty() && destPIVar_.empty()) return;
  const std::string text = FormatCalcValue(GetValue(), displayType_, displayFormat_);
  if (!destParam_.empty())
    if (auto* pm = dynamic_cast<TZefaProjectManager*>(ProjectComponent())) pm->SetParam(destParam_, text);
  // A parameter needs a project manager and a PI variable needs a report; each destination is
  // skipped on its own if its receiver is not there.
  if (!destPIVar_.empty() && Report) Report->SetPIVar(destPIVar_, text);
}

// Moves the listener registration from the old target to the new one. Setting the same target
// again does nothing, which keeps a listener from being added twice and called twice per row.
// FreeNotification makes the owner hear of the target's end, so that it can call Drop.
void TZefaCalcLink::Set(TZefaComponent* Value) {
  if (Value == target_) return;
  if (target_) target_->RemoveListener(notice_, method_);
  target_ = Value;
  if (!Value) return;
  Value->AddListener(notice_, method_);
  self_->FreeNotification(Value);
}

// For a target that is being destroyed: the pointer is just forgotten, because calling
// RemoveListener through Set would reach into an object that is going away.
void TZefaCalcLink::Drop(TComponent* Freed) {
  if (Freed == target_) target_ = nullptr;
}

void TZefaCalcOp::SetSrcCalcVar(int I, TZefaCalcVariable* Value) {
  src_[I].CalcVar = Value;
  if (Value) FreeNotification(Value);
}

void TZefaCalcOp::SetSrcDataView(int I, TZefaBaseDataView* Value) { src_[I].DataView = Value; }

void TZefaCalcOp::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaCalcVariable::Changing(Old, New);
  if (!Old) return;
  for (int i = 0; i < 2; ++i) {
    // Goes through the setter so that the replacement is registered for free notification too.
    // Both slots are tested, since they may name the same variable.
    if (static_cast<TZefaComponent*>(src_[i].CalcVar) == Old) SetSrcCalcVar(i, CastOrError<TZefaCalcVariable>(New));
    if (static_cast<TZefaComponent*>(src_[i].DataView) == Old) src_[i].DataView = CastOrError<TZefaBaseDataView>(New);
  }
}

void TZefaCalcOp::Notification(TComponent* AComponent, TOperation Operation) {
  TZefaCalcVariable::Notification(AComponent, Operation);
  // The loop below does not stop at the first hit, because both slots can hold the component that
  // is being removed.
  if (Operation != opRemove) return;
  for (Source& s : src_)
    if (static_cast<TComponent*>(s.CalcVar) == AComponent) s.CalcVar = nullptr;
}

namespace {
// Set when an op met itself among its own sources; every op of that
// evaluation then gives 0. Reset when the outermost op returns.
int gOpDepth = 0;
// Plain globals shared by all nested ops, so evaluations must not run on several threads at once.
bool gOpCycle = false;
}  // namespace

long double TZefaCalcOp::GetValue() {
  // Ends a cycle. If A reads B and B reads A, the second entry into A lands here, sets the flag
  // and returns 0; B and then the outer A see the flag and give 0 as well.
  if (evaluating_) {
    gOpCycle = true;
    return 0;
  }
  evaluating_ = true;
  ++gOpDepth;
  // A guard, so the marks are also undone when a source or an event handler throws. Otherwise this
  // op would take each later evaluation for a cycle.
  TScopeGuard leave([this] {
    evaluating_ = false;
    // Cleared at the outermost level alone, so that the ops in between still see the flag on their
    // way out.
    if (--gOpDepth == 0) gOpCycle = false;
  });
  // GetSourceValue needs this flag, but an op does not act on it: a null field takes part in the
  // operation as a number.
  bool valid = true;
  const long double a =
      GetSourceValue(this, src_[0].CalcVar, src_[0].DataView, src_[0].DataField, src_[0].Function, src_[0].Value, valid);
  const long double b =
      GetSourceValue(this, src_[1].CalcVar, src_[1].DataView, src_[1].DataField, src_[1].Function, src_[1].Value, valid);
  long double r = ApplyCalcOperator(operator_, a, b);
  // Unlike a source's function, a failing result function fails the operation.
  if (!TryCalcFunction(resultFunction_, r, r) || gOpCycle) r = 0;
  // The event has the last word, even over a 0 from a failure or cycle. This op is still marked as
  // evaluating here, so a handler that reads it again gets 0.
  return DoGetValue(r);
}

// Null as soon as one of the source variables is null; data fields and constants are not looked
// at. It shares evaluating_ with GetValue, so a chain of ops that leads back here ends with false
// instead of recursing for ever.
bool TZefaCalcOp::IsNull() {
  if (evaluating_) return false;
  evaluating_ = true;
  TScopeGuard leave([this] { evaluating_ = false; });
  for (const Source& s : src_)
    if (s.CalcVar && s.CalcVar->IsNull()) return true;
  return false;
}

// Takes in one row: fetch the value, let OnCalcValue change it, then accumulate. The event runs
// before the null check, so it is also called for null rows.
void TZefaCalcState::NewData(TZefaComponent* Self, TZefaCalcVariable* CalcVar) {
  bool valid = true;
  // Kept holds the result of the last field search, so that it need not be repeated by name on
  // each row. It belongs to one field name and is thrown away when DataField changes.
  if (KeptFor != DataField) {
    KeptFor = DataField;
    Kept = {};
  }
  long double value = GetSourceValue(Self, CalcVar, DataView, DataField, cfNone, 0, valid, &Kept);
  if (OnCalcValue) {
    OnCalcValue->ParamValue = ToDouble(value);
    OnCalcValue->Execute();
    value = OnCalcValue->ParamValue;
  }
  // Null values are never counted or averaged.
  if (!valid && (CalcType == ctCount || CalcType == ctAverage)) return;
  // Only a count compares the row's text (with CountValue); the other
  // types would format it for nothing on every row.
  Acc.Accumulate(CalcType, CountBlanks, CountValue, value,
                 CalcType == ctCount ? Evaluate(Self, DataField, DataView) : std::string());
}

// Data is the start value that TZefaCalcController::Print passes as a pointer to long double; null
// means start from 0.
void TZefaCalcState::InitData(void* Data) {
  Acc.Initialise(CalcType, Data ? *static_cast<const long double*>(Data) : 0);
}

// ---- Calc total ------------------------------------------------------------------------

TZefaCalcTotal::TZefaCalcTotal(TComponent* AOwner)
    : TZefaCalcVariable(AOwner),
      controller_(this, kCalcNewData, ListenerMethod(this, &TZefaCalcTotal::CalcNewData)),
      initializer_(this, kCalcInitData, ListenerMethod(this, &TZefaCalcTotal::CalcInitData)) {}

// Both targets hold methods bound to this object, so it unregisters while it is still whole;
// otherwise the next notice would call into a destroyed total.
void TZefaCalcTotal::beforeDestruction() {
  controller_.Set(nullptr);
  initializer_.Set(nullptr);
  TZefaCalcVariable::beforeDestruction();
}

void TZefaCalcTotal::SetCalcVar(TZefaCalcVariable* Value) {
  calcVar_ = Value;
  if (Value) FreeNotification(Value);
}

void TZefaCalcTotal::SetDataView(TZefaBaseDataView* Value) { state_.DataView = Value; }

void TZefaCalcTotal::CalcNewData(TZefaComponent*, void*) {
  // A null variable skips the row altogether, event included. Without this test GetSourceValue
  // would fall back to DataField and add something else.
  if (calcVar_ && calcVar_->IsNull()) return;
  state_.NewData(this, calcVar_);
}

void TZefaCalcTotal::CalcInitData(TZefaComponent*, void* Data) { state_.InitData(Data); }

// Clears what an earlier run left behind, also when RunningTotal is set.
void TZefaCalcTotal::BeforeReport() {
  state_.Acc.Initialise(state_.CalcType, 0);
  TZefaCalcVariable::BeforeReport();
}

void TZefaCalcTotal::Print(TBaseReport* Report) {
  TZefaCalcVariable::Print(Report);
  // Must follow the base Print, which reads the accumulator. With RunningTotal off each printed
  // figure covers the rows since the one before; with it on, the figure goes on growing.
  if (!state_.RunningTotal) state_.Acc.Initialise(state_.CalcType, 0);
}

// The event shapes the value that is read, not the accumulator, and it runs on each read.
long double TZefaCalcTotal::GetValue() { return DoGetValue(state_.Acc.Result(state_.CalcType)); }

void TZefaCalcTotal::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaCalcVariable::Changing(Old, New);
  if (!Old) return;
  if (static_cast<TZefaComponent*>(calcVar_) == Old) SetCalcVar(CastOrError<TZefaCalcVariable>(New));
  if (static_cast<TZefaComponent*>(state_.DataView) == Old) state_.DataView = CastOrError<TZefaBaseDataView>(New);
  // Set takes the listener off Old and registers it with New. One component may serve as both
  // controller and initializer, so the two links are tested separately.
  if (controller_.Get() == Old) controller_.Set(New);
  if (initializer_.Get() == Old) initializer_.Set(New);
}

void TZefaCalcTotal::Notification(TComponent* AComponent, TOperation Operation) {
  TZefaCalcVariable::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (static_cast<TComponent*>(calcVar_) == AComponent) calcVar_ = nullptr;
  // Drop rather than Set, since the component is already being destroyed.
  controller_.Drop(AComponent);
  initializer_.Drop(AComponent);
}

// ---- Calc text -------------------------------------------------------------------------

TZefaCalcText::TZefaCalcText(TComponent* AOwner)
    : TZefaText(AOwner),
      controller_(this, kCalcNewData, ListenerMethod(this, &TZefaCalcText::CalcNewData)),
      initializer_(this, kCalcInitData, ListenerMethod(this, &TZefaCalcText::CalcInitData)) {
  SetPlaceholder(true);
}

void TZefaCalcText::beforeDestruction() {
  controller_.Set(nullptr);
  initializer_.Set(nullptr);
  TZefaText::beforeDestruction();
}

void TZefaCalcText::SetDataView(TZefaBaseDataView* Value) { state_.DataView = Value; }

void TZefaCalcText::SetDataField(const std::string& Value) {
  state_.DataField = Value;
  Invalidate();
}

// A calc text has no source variable, so its number comes from DataField alone.
void TZefaCalcText::CalcNewData(TZefaComponent*, void*) { state_.NewData(this, nullptr); }

void TZefaCalcText::CalcInitData(TZefaComponent*, void* Data) { state_.InitData(Data); }

void TZefaCalcText::DefineOverrides(TFiler* Filer) {
  TZefaText::DefineOverrides(Filer);
  // Older projects call the controller "ControllerBand".
  AddOverride(
      Filer, "ControllerBand",
      [this](TZefaFiler& F) {
        // Feeds the old name into the present Controller property. The result of FindProp is used
        // unchecked, so DefineCalcComponentProps must have run before a project is read. No writer
        // is given, so this entry serves reading alone.
        static_cast<TZefaReader&>(F).ReadPropValue(this, *ClassType().FindProp("Controller"));
      },
      nullptr);
}

void TZefaCalcText::BeforeReport() {
  state_.Acc.Initialise(state_.CalcType, 0);
  TZefaText::BeforeReport();
}

void TZefaCalcText::Print(TBaseReport* Report) {
  // Without a report nothing is drawn, but the accumulator below is still cleared as after a
  // normal print.
  if (Report) TZefaText::Print(Report);
  if (!state_.RunningTotal) state_.Acc.Initialise(state_.CalcType, 0);
}

std::string TZefaCalcText::GetText() const {
  if (Printing(this)) {
    // Tells an average of no rows apart from a true average of 0, which GetValue alone cannot do.
    if (state_.CalcType == ctAverage && state_.Acc.Count == 0) return Trans("undefined");
    return FormatCalcValue(GetValue(), displayType_, displayFormat_);
  }
  // Indexed by CalcType, so the order must follow the enum. At design time a sum over Amount reads
  // Sum(Amount).
  static const char* const kNames[] = {"Count(", "Sum(", "Min(", "Max(", "Avg("};
  // Keeps a value beyond the last enum member from reading past the array.
  const char* kind = state_.CalcType <= ctAverage ? kNames[state_.CalcType] : "(";
  return kind + (state_.DataField.empty() ? Name() : state_.DataField) + ")";
}

void TZefaCalcText::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaText::Changing(Old, New);
  if (!Old) return;
  if (static_cast<TZefaComponent*>(state_.DataView) == Old) state_.DataView = CastOrError<TZefaBaseDataView>(New);
  if (controller_.Get() == Old) controller_.Set(New);
  if (initializer_.Get() == Old) initializer_.Set(New);
}

void TZefaCalcText::Notification(TComponent* AComponent, TOperation Operation) {
  TZefaText::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  controller_.Drop(AComponent);
  initializer_.Drop(AComponent);
}

// ---- Calc controller ---------------------------------------------------------------------

void TZefaCalcController::beforeDestruction() {
  // Gives up the lists before the base class tears down. RemoveListener checks for a missing list,
  // so a listener that unregisters after this does no harm to them.
  newDataListeners_.reset();
  initDataListeners_.reset();
  TZefaComponent::beforeDestruction();
}

void TZefaCalcController::SetInitCalcVar(TZefaCalcVariable* Value) {
  initCalcVar_ = Value;
  if (Value) FreeNotification(Value);
}

// Initialisers run before new data, so the current row is added on top of the start value. With a
// start value of 10 and a row value of 5, a sum linked to this controller both ways gives 15.
void TZefaCalcController::Print(TBaseReport*) {
  bool valid = true;
  // No view is passed, so InitDataField is evaluated as an expression. A usable InitCalcVar goes
  // before it, and InitValue serves when neither is given.
  long double v = GetSourceValue(this, initCalcVar_, nullptr, initDataField_, cfNone, initValue_, valid);
  // Listeners get the address of a local variable, so they must copy the number during the call
  // and not keep the pointer.
  CallListeners(initDataListeners_.get(), &v);
  CallListeners(newDataListeners_.get(), nullptr);
}

void TZefaCalcController::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaComponent::Changing(Old, New);
  if (!Old) return;
  // A listener's call is bound to the listening object, so the entries of a
  // replaced listener are dropped; its replacement registers itself through
  // its own Controller or Initializer.
  for (TZefaMethodList* list : {newDataListeners_.get(), initDataListeners_.get()})
    if (list) list->RemoveData(Old);
  if (static_cast<TZefaComponent*>(initCalcVar_) == Old) SetInitCalcVar(CastOrError<TZefaCalcVariable>(New));
}

void TZefaCalcController::Notification(TComponent* AComponent, TOperation Operation) {
  TZefaComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && static_cast<TComponent*>(initCalcVar_) == AComponent) initCalcVar_ = nullptr;
}

// The base class is told of each registration; the two calculation notices are also kept in lists
// of their own, which Print calls directly.
void TZefaCalcController::AddListener(const std::string& Name, const TZefaListenerMethod& Method) {
  TZefaComponent::AddListener(Name, Method);
  TOwned<TZefaMethodList>* list = SameText(Name, kCalcNewData)    ? &newDataListeners_
                                  : SameText(Name, kCalcInitData) ? &initDataListeners_
                                                                  : nullptr;
  if (!list) return;
  // A list is made on first use, so a controller without listeners has none, and other methods
  // must allow for null.
  if (!*list) *list = MakeOwned<TZefaMethodList>();
  (*list)->Add(Method);
}

// Mirrors AddListener and must be given the same name and method; a list that was not made is
// passed over.
void TZefaCalcController::RemoveListener(const std::string& Name, const TZefaListenerMethod& Method) {
  TZefaComponent::RemoveListener(Name, Method);
  if (SameText(Name, kCalcNewData) && newDataListeners_) newDataListeners_->Remove(Method);
  if (SameText(Name, kCalcInitData) && initDataListeners_) initDataListeners_->Remove(Method);
}

bool TZefaCalcController::SupportsListener(const std::string& Name) {
  return SameText(Name, kCalcNewData) || SameText(Name, kCalcInitData);
}

// ---- Properties -------------------------------------------------------------------------------

const TTypeInfo* TypeInfoZefaDisplayType() {
  static const TTypeInfo* t = DefineEnumType("TZefaDisplayType", {"dtNumericFormat", "dtDateTimeFormat"});
  return t;
}

const TTypeInfo* TypeInfoZefaCalcOperator() {
  // Names stand for enum values by position, so a new operator must be put at the same place here
  // and in the enum.
  static const TTypeInfo* t = DefineEnumType(
      "TZefaCalcOperator",
      {"coAdd", "coSub", "coMul", "coDiv", "coMod", "coExp", "coGreater", "coLesser", "coAverage"});
  return t;
}

const TTypeInfo* TypeInfoZefaCalcFunction() {
  // The same rule of position holds here, and cfRound1 to cfRound5 must also stay together for the
  // arithmetic in TryCalcFunction.
  static const TTypeInfo* t = DefineEnumType(
      "TZefaCalcFunction",
      {"cfNone", "cfTrunc", "cfFrac", "cfRound", "cfNeg", "cfAbs", "cfSin", "cfCos", "cfArcTan",
       "cfSqr", "cfSqrt", "cfInc", "cfDec", "cfRandom", "cfRound1", "cfRound2", "cfRound3", "cfRound4",
       "cfRound5", "cfSecsToTime", "cfMinsToTime", "cfHoursToTime", "cfTimeToSecs", "cfTimeToMins",
       "cfTimeToHours", "cfPercent"});
  return t;
}

// Publishes the properties by which projects are read and components are edited. The class records
// are handed out as const, hence the casts.
void DefineCalcComponentProps() {
  auto& dt = const_cast<TClassInfo&>(TZefaDataText::StaticClass());
  // The first class stands for all of them: once it has properties, the whole set has been
  // defined, and a second call would add everything twice.
  if (!dt.OwnProps().empty()) return;
  const TTypeInfo* view = TZefaBaseDataView::StaticClass().TypeInfo();
  const TTypeInfo* field = TypeInfoZefaFieldName();
  const TTypeInfo* component = TZefaComponent::StaticClass().TypeInfo();
  const TTypeInfo* calcVar = TZefaCalcVariable::StaticClass().TypeInfo();
  const TTypeInfo* floatEvent = TZefaFloatEvent::StaticClass().TypeInfo();

  dt.AddProp(MakeProp<&TZefaText::GetTruncate, &TZefaText::SetTruncate>("Truncate", TypeInfoBoolean())).Default = 1;
  dt.AddProp(MakeProp<&TZefaDataText::GetDataField, &TZefaDataText::SetDataField>("DataField", field));
  dt.AddProp(MakeProp<&TZefaDataText::GetDataView, &TZefaDataText::SetDataView>("DataView", view));
  dt.AddProp(MakeProp<&TZefaDataText::GetLookupDataView, &TZefaDataText::SetLookupDataView>("LookupDataView", view))
      .Default = 0;
  dt.AddProp(MakeProp<&TZefaDataText::GetLookupField, &TZefaDataText::SetLookupField>("LookupField", field));
  dt.AddProp(MakeProp<&TZefaDataText::GetLookupDisplay, &TZefaDataText::SetLookupDisplay>("LookupDisplay", field));
  dt.AddProp(
      MakeProp<&TZefaDataText::GetLookupInvalid, &TZefaDataText::SetLookupInvalid>("LookupInvalid", TypeInfoString()));

  auto& dm = const_cast<TClassInfo&>(TZefaDataMemo::StaticClass());
  dm.AddProp(MakeProp<&TZefaMemo::GetContainsRTF, &TZefaMemo::SetContainsRTF>("ContainsRTF", TypeInfoBoolean()))
      .Default = 0;
  dm.AddProp(MakeProp<&TZefaDataMemo::GetDataField, &TZefaDataMemo::SetDataField>("DataField", field));
  dm.AddProp(MakeProp<&TZefaDataMemo::GetDataView, &TZefaDataMemo::SetDataView>("DataView", view));

  using CT = TZefaCalcText;
  auto& ct = const_cast<TClassInfo&>(CT::StaticClass());
  ct.AddProp(MakeProp<&CT::GetCalcType, &CT::SetCalcType>("CalcType", TypeInfoZefaCalcType())).Default = ctSum;
  // Typed as a plain component, not as TZefaCalcController, so any component that accepts these
  // listeners can drive the calculation.
  ct.AddProp(MakeProp<&CT::GetController, &CT::SetController>("Controller", component)).Default = 0;
  ct.AddProp(MakeProp<&CT::GetCountBlanks, &CT::SetCountBlanks>("CountBlanks", TypeInfoBoolean())).Default = 1;
  ct.AddProp(MakeProp<&CT::GetCountNulls, &CT::SetCountNulls>("CountNulls", TypeInfoBoolean())).Default = 0;
  ct.AddProp(MakeProp<&CT::GetCountValue, &CT::SetCountValue>("CountValue", TypeInfoString()));
  ct.AddProp(MakeProp<&CT::GetDataView, &CT::SetDataView>("DataView", view)).Default = 0;
  ct.AddProp(MakeProp<&CT::GetDataField, &CT::SetDataField>("DataField", field));
  ct.AddProp(MakeProp<&CT::GetDisplayFormat, &CT::SetDisplayFormat>("DisplayFormat", TypeInfoString()));
  ct.AddProp(MakeProp<&CT::GetDisplayType, &CT::SetDisplayType>("DisplayType", TypeInfoZefaDisplayType()))
      .Default = dtNumericFormat;
  ct.AddProp(MakeProp<&CT::GetInitializer, &CT::SetInitializer>("Initializer", component)).Default = 0;
  ct.AddProp(MakeProp<&CT::GetRunningTotal, &CT::SetRunningTotal>("RunningTotal", TypeInfoBoolean())).Default = 0;
  ct.AddProp(MakeProp<&CT::GetOnCalcValue, &CT::SetOnCalcValue>("OnCalcValue", floatEvent));

  using CV = TZefaCalcVariable;
  // Declared on the base class, so ops and totals inherit the destination, format and event
  // properties.
  auto& cv = const_cast<TClassInfo&>(CV::StaticClass());
  cv.AddProp(MakeProp<&CV::GetDestParam, &CV::SetDestParam>("DestParam", TypeInfoString()));
  cv.AddProp(MakeProp<&CV::GetDestPIVar, &CV::SetDestPIVar>("DestPIVar", TypeInfoString()));
  cv.AddProp(MakeProp<&CV::GetDisplayFormat, &CV::SetDisplayFormat>("DisplayFormat", TypeInfoString()));
  cv.AddProp(MakeProp<&CV::GetDisplayType, &CV::SetDisplayType>("DisplayType", TypeInfoZefaDisplayType()))
      .Default = dtNumericFormat;
  cv.AddProp(MakeProp<&CV::GetOnGetValue, &CV::SetOnGetValue>("OnGetValue", floatEvent));

  using OP = TZefaCalcOp;
  auto& op = const_cast<TClassInfo&>(OP::StaticClass());
  const TTypeInfo* fn = TypeInfoZefaCalcFunction();
  op.AddProp(MakeProp<&OP::GetOperator, &OP::SetOperator>("Operator", TypeInfoZefaCalcOperator())).Default = coAdd;
  op.AddProp(MakeProp<&OP::GetResultFunction, &OP::SetResultFunction>("ResultFunction", fn)).Default = cfNone;
  op.AddProp(MakeProp<&OP::GetSrc1CalcVar, &OP::SetSrc1CalcVar>("Src1CalcVar", calcVar)).Default = 0;
  op.AddProp(MakeProp<&OP::GetSrc1DataField, &OP::SetSrc1DataField>("Src1DataField", field));
  op.AddProp(MakeProp<&OP::GetSrc1DataView, &OP::SetSrc1DataView>("Src1DataView", view)).Default = 0;
  op.AddProp(MakeProp<&OP::GetSrc1Function, &OP::SetSrc1Function>("Src1Function", fn)).Default = cfNone;
  op.AddProp(MakeProp<&OP::GetSrc1Value, &OP::SetSrc1Value>("Src1Value", TypeInfoExtended()));
  op.AddProp(MakeProp<&OP::GetSrc2CalcVar, &OP::SetSrc2CalcVar>("Src2CalcVar", calcVar)).Default = 0;
  op.AddProp(MakeProp<&OP::GetSrc2DataField, &OP::SetSrc2DataField>("Src2DataField", field));
  op.AddProp(MakeProp<&OP::GetSrc2DataView, &OP::SetSrc2DataView>("Src2DataView", view)).Default = 0;
  op.AddProp(MakeProp<&OP::GetSrc2Function, &OP::SetSrc2Function>("Src2Function", fn)).Default = cfNone;
  op.AddProp(MakeProp<&OP::GetSrc2Value, &OP::SetSrc2Value>("Src2Value", TypeInfoExtended()));

  using TT = TZefaCalcTotal;
  auto& tt = const_cast<TClassInfo&>(TT::StaticClass());
  // The accumulator settings repeat those of the calc text, because the two classes share no
  // calculating ancestor; a change to one set usually belongs in the other.
  tt.AddProp(MakeProp<&TT::GetCalcType, &TT::SetCalcType>("CalcType", TypeInfoZefaCalcType())).Default = ctSum;
  tt.AddProp(MakeProp<&TT::GetCalcVar, &TT::SetCalcVar>("CalcVar", calcVar)).Default = 0;
  tt.AddProp(MakeProp<&TT::GetController, &TT::SetController>("Controller", component)).Default = 0;
  tt.AddProp(MakeProp<&TT::GetCountBlanks, &TT::SetCountBlanks>("CountBlanks", TypeInfoBoolean())).Default = 1;
  tt.AddProp(MakeProp<&TT::GetCountNulls, &TT::SetCountNulls>("CountNulls", TypeInfoBoolean())).Default = 0;
  tt.AddProp(MakeProp<&TT::GetCountValue, &TT::SetCountValue>("CountValue", TypeInfoString()));
  tt.AddProp(MakeProp<&TT::GetDataView, &TT::SetDataView>("DataView", view)).Default = 0;
  tt.AddProp(MakeProp<&TT::GetDataField, &TT::SetDataField>("DataField", field));
  tt.AddProp(MakeProp<&TT::GetInitializer, &TT::SetInitializer>("Initializer", component)).Default = 0;
  tt.AddProp(MakeProp<&TT::GetRunningTotal, &TT::SetRunningTotal>("RunningTotal", TypeInfoBoolean())).Default = 0;
  tt.AddProp(MakeProp<&TT::GetOnCalcValue, &TT::SetOnCalcValue>("OnCalcValue", floatEvent));

  using CC = TZefaCalcController;
  auto& cc = const_cast<TClassInfo&>(CC::StaticClass());
  cc.AddProp(MakeProp<&CC::GetInitCalcVar, &CC::SetInitCalcVar>("InitCalcVar", calcVar));
  cc.AddProp(MakeProp<&CC::GetInitDataField, &CC::SetInitDataField>("InitDataField", field));
  cc.AddProp(MakeProp<&CC::GetInitValue, &CC::SetInitValue>("InitValue", TypeInfoExtended()));
}

}  // namespace zefa
