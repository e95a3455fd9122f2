// The class natives that are not plain published-property accessors: they
// reach the object model's members, so setters keep related state in step
// as a property assignment would.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"
#include "runtime/data/data_field.h"
#include "runtime/model/bands.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/image_components.h"
#include "runtime/model/memo_component.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_control.h"
#include "script/native_support.h"
#include "script/vm_handles.h"

namespace zefa {

// ---- Support of the generated adapters ----------------------------------------------

void SetObjectResult(TNativeCall& C, TObject* Object) {
  // A script value holds no C++ pointer: the object table turns the pointer into a 32-bit handle,
  // and its 4 bytes become the call's raw result. The length passed must stay equal to the size of
  // h.
  const uint32_t h = TObjectTable::Instance().HandleOf(Object);
  C.SetRaw(&h, 4);
}

// Fetches the object a native is called on and proves its class before any cast is made. Class is
// the caller's cache: it is looked up by name while it is null and kept afterwards, so a lookup
// that finds nothing is tried again on the next call.
TObject* SelfOf(TNativeCall& C, int& Pos, const char* Native, const char* ClassName, const TClassInfo*& Class) {
  TObject* self = C.Obj(Pos, Native);
  if (!Class) Class = FindClassInfo(ClassName);
  // A class name that is not found fails here just as a wrong object does, with the same message.
  // InheritsFrom lets descendants through, so a native written for a base class serves them too.
  if (!Class || !self->ClassType().InheritsFrom(Class))
    throw EPrintwick(Format(Trans("%s called on an object of class %s"), {Native, self->ClassType().Name()}));
  return self;
}

// Searches the class the object really has, not the one the native was declared for, so a property
// can be found on one descendant and be missing on another. A missing one throws, so callers never
// have to test the result for null.
const TPropInfo& PropOf(const TObject* Self, const char* Native, const char* Property) {
  const TPropInfo* p = Self->ClassType().FindProp(Property);
  if (!p) throw EPrintwick(Format(Trans("%s: the object has no property %s"), {Native, Property}));
  return *p;
}

// Throws on every call, so an adapter that ends in it produces no result.
void NotAvailable(const char* Native) {
  throw EPrintwick(Format(Trans("Native function %s is not available"), {Native}));
}

// ---- Components ---------------------------------------------------------------------

namespace {
// These four casts check nothing at run time. They are valid only for an object whose class has
// already been established, as SelfOf does; on an object of another class the behaviour is
// undefined. The direct static_casts further down rest on the same condition.
TZefaComponent* Comp(TObject* Self) { return static_cast<TZefaComponent*>(Self); }
TZefaControl* Ctl(TObject* Self) { return static_cast<TZefaControl*>(Self); }
TZefaDataField* Field(TObject* Self) { return static_cast<TZefaDataField*>(Self); }
TZefaBaseDataView* View(TObject* Self) { return static_cast<TZefaBaseDataView*>(Self); }
}  // namespace

// From here on the natives leave the call object unnamed: their arguments arrive already converted
// to C++ types and their results leave as return values, so reading and writing script values
// stays out of them.
bool ComponentGetVisible(TNativeCall&, TObject* Self) { return Comp(Self)->Visible(); }
void ComponentSetVisible(TNativeCall&, TObject* Self, bool Value) { Comp(Self)->SetVisible(Value); }
bool ComponentGetEnabled(TNativeCall&, TObject* Self) { return Comp(Self)->Enabled(); }
void ComponentSetEnabled(TNativeCall&, TObject* Self, bool Value) { Comp(Self)->SetEnabled(Value); }
void ComponentShow(TNativeCall&, TObject* Self) { Comp(Self)->Show(); }
void ComponentHide(TNativeCall&, TObject* Self) { Comp(Self)->Hide(); }
void ComponentEnable(TNativeCall&, TObject* Self) { Comp(Self)->Enable(); }
void ComponentDisable(TNativeCall&, TObject* Self) { Comp(Self)->Disable(); }
void ComponentMoveForward(TNativeCall&, TObject* Self) { Comp(Self)->MoveForward(); }
void ComponentMoveBehind(TNativeCall&, TObject* Self) { Comp(Self)->MoveBehind(); }
void ComponentBringToFront(TNativeCall&, TObject* Self) { Comp(Self)->BringToFront(); }
void ComponentSendToBack(TNativeCall&, TObject* Self) { Comp(Self)->SendToBack(); }
// The four conversions take a double but return long double, so whatever precision the component's
// method delivers is not cut down on the way out.
long double ComponentXU2I(TNativeCall&, TObject* Self, double Value) { return Comp(Self)->XU2I(Value); }
long double ComponentYU2I(TNativeCall&, TObject* Self, double Value) { return Comp(Self)->YU2I(Value); }
long double ComponentXI2U(TNativeCall&, TObject* Self, double Value) { return Comp(Self)->XI2U(Value); }
long double ComponentYI2U(TNativeCall&, TObject* Self, double Value) { return Comp(Self)->YI2U(Value); }
long double ComponentPageLeft(TNativeCall&, TObject* Self) { return Comp(Self)->PageLeft(); }
long double ComponentPageTop(TNativeCall&, TObject* Self) { return Comp(Self)->PageTop(); }
long double ComponentPageRight(TNativeCall&, TObject* Self) { return Comp(Self)->PageRight(); }
long double ComponentPageBottom(TNativeCall&, TObject* Self) { return Comp(Self)->PageBottom(); }

// ---- Controls -----------------------------------------------------------------------

uint8_t ControlGetFontJustify(TNativeCall&, TObject* Self) { return static_cast<uint8_t>(Ctl(Self)->GetFontJustify()); }
// Enumerations cross the script boundary as a single byte holding the ordinal. The cast checks no
// range, so renumbering the enumeration changes what existing scripts mean by a value. The fill
// style, line width type and line style setters work the same way.
void ControlSetFontJustify(TNativeCall&, TObject* Self, uint8_t Value) {
  Ctl(Self)->SetFontJustify(static_cast<TPrintJustify>(Value));
}
// Colours travel as signed 32-bit integers, so one whose top bit is set reads as a negative number
// in a script; the setter casts the same number back.
int32_t ControlGetBackColor(TNativeCall&, TObject* Self) { return static_cast<int32_t>(Ctl(Self)->GetBackColor()); }
void ControlSetBackColor(TNativeCall&, TObject* Self, int32_t Value) { Ctl(Self)->SetBackColor(static_cast<TColor>(Value)); }
int32_t ControlGetForeColor(TNativeCall&, TObject* Self) { return static_cast<int32_t>(Ctl(Self)->GetForeColor()); }
void ControlSetForeColor(TNativeCall&, TObject* Self, int32_t Value) { Ctl(Self)->SetForeColor(static_cast<TColor>(Value)); }
uint8_t ControlGetFillStyle(TNativeCall&, TObject* Self) { return static_cast<uint8_t>(Ctl(Self)->GetFillStyle()); }
void ControlSetFillStyle(TNativeCall&, TObject* Self, uint8_t Value) {
  Ctl(Self)->SetFillStyle(static_cast<TZefaFillStyle>(Value));
}
std::string ControlGetText(TNativeCall&, TObject* Self) { return Ctl(Self)->GetText(); }
void ControlSetText(TNativeCall&, TObject* Self, const std::string& Value) { Ctl(Self)->SetText(Value); }
double ControlGetLineWidth(TNativeCall&, TObject* Self) { return Ctl(Self)->GetLineWidth(); }
void ControlSetLineWidth(TNativeCall&, TObject* Self, double Value) { Ctl(Self)->SetLineWidth(Value); }
uint8_t ControlGetLineWidthType(TNativeCall&, TObject* Self) {
  return static_cast<uint8_t>(Ctl(Self)->GetLineWidthType());
}
void ControlSetLineWidthType(TNativeCall&, TObject* Self, uint8_t Value) {
  Ctl(Self)->SetLineWidthType(static_cast<TLineWidthType>(Value));
}
uint8_t ControlGetLineStyle(TNativeCall&, TObject* Self) { return static_cast<uint8_t>(Ctl(Self)->GetLineStyle()); }
void ControlSetLineStyle(TNativeCall&, TObject* Self, uint8_t Value) {
  Ctl(Self)->SetLineStyle(static_cast<TPenStyle>(Value));
}

// The record carries four edges, not a position and a size. The braces fill its fields by
// position, so the getters must stay in the order in which the record declares them.
TZefaBoundsRec ControlGetBounds(TNativeCall&, TObject* Self) {
  TZefaControl* c = Ctl(Self);
  return {c->GetLeft(), c->GetTop(), c->GetRight(), c->GetBottom()};
}

// Sets the position first and then the size, which it works out from the edges: Left 10, Top 20,
// Right 110 and Bottom 50 give a width of 100 and a height of 30. Both differences come from Value
// and not from the control, so a setter that adjusts the position does not alter the size asked
// for. Edges in the wrong order, such as Left 10 and Right 5, pass a negative width of -5 to
// SetWidth.
void ControlSetBounds(TNativeCall&, TObject* Self, TZefaBoundsRec Value) {
  TZefaControl* c = Ctl(Self);
  c->SetLeft(Value.Left);
  c->SetTop(Value.Top);
  c->SetWidth(Value.Right - Value.Left);
  c->SetHeight(Value.Bottom - Value.Top);
}

double ControlGetLeft(TNativeCall&, TObject* Self) { return Ctl(Self)->GetLeft(); }
void ControlSetLeft(TNativeCall&, TObject* Self, double Value) { Ctl(Self)->SetLeft(Value); }
double ControlGetTop(TNativeCall&, TObject* Self) { return Ctl(Self)->GetTop(); }
void ControlSetTop(TNativeCall&, TObject* Self, double Value) { Ctl(Self)->SetTop(Value); }
double ControlGetWidth(TNativeCall&, TObject* Self) { return Ctl(Self)->GetWidth(); }
void ControlSetWidth(TNativeCall&, TObject* Self, double Value) { Ctl(Self)->SetWidth(Value); }
double ControlGetHeight(TNativeCall&, TObject* Self) { return Ctl(Self)->GetHeight(); }
void ControlSetHeight(TNativeCall&, TObject* Self, double Value) { Ctl(Self)->SetHeight(Value); }
// Whether a new right or bottom edge moves the control or resizes it is decided by the control's
// own setter; ControlSetBounds does not go through these two.
double ControlGetRight(TNativeCall&, TObject* Self) { return Ctl(Self)->GetRight(); }
void ControlSetRight(TNativeCall&, TObject* Self, double Value) { Ctl(Self)->SetRight(Value); }
double ControlGetBottom(TNativeCall&, TObject* Self) { return Ctl(Self)->GetBottom(); }
void ControlSetBottom(TNativeCall&, TObject* Self, double Value) { Ctl(Self)->SetBottom(Value); }
void ControlReflect(TNativeCall&, TObject* Self) { Ctl(Self)->Reflect(); }
double ControlAdjLeft(TNativeCall&, TObject* Self) { return Ctl(Self)->AdjLeft(); }
double ControlAdjTop(TNativeCall&, TObject* Self) { return Ctl(Self)->AdjTop(); }
double ControlAdjWidth(TNativeCall&, TObject* Self) { return Ctl(Self)->AdjWidth(); }
double ControlAdjHeight(TNativeCall&, TObject* Self) { return Ctl(Self)->AdjHeight(); }
uint8_t ControlVAnchor(TNativeCall&, TObject* Self) { return Ctl(Self)->VAnchor(); }
uint8_t ControlHAnchor(TNativeCall&, TObject* Self) { return Ctl(Self)->HAnchor(); }

// Returns the object pointer itself, not a handle; SetObjectResult is the step that makes a handle
// of one. The same goes for the other natives here that return a TObject.
TObject* BandRegion(TNativeCall&, TObject* Self) { return static_cast<TZefaBand*>(Self)->GetRegion(); }

// The start value is an integer that the library modules declare EXTENDED:
// it goes out as is and comes in rounded half to even.
long double PageNumGetInitValue(TNativeCall&, TObject* Self) {
  return static_cast<TZefaPageNumInit*>(Self)->GetInitValue();
}
void PageNumSetInitValue(TNativeCall&, TObject* Self, long double Value) {
  // nearbyint follows the current rounding mode, which by default takes halves to the even
  // neighbour: 2.5 becomes 2 and 3.5 becomes 4. A changed rounding mode would change these
  // results.
  const long double r = std::nearbyint(Value);
  // Tests the rounded value, so 2147483647.4 still passes while 2147483647.5 rounds up to
  // 2147483648 and throws. The condition is written as a negated range because every comparison
  // with NaN is false, which makes NaN throw as well. The test must come before the cast, since
  // converting an out-of-range floating value to an integer is undefined. On a throw the old start
  // value stays.
  if (!(r >= INT32_MIN && r <= INT32_MAX)) throw EPrintwick(Trans("Invalid floating point operation"));
  static_cast<TZefaPageNumInit*>(Self)->SetInitValue(static_cast<int32_t>(r));
}

// Every memo has the flag; only the data memo publishes it.
bool MemoGetContainsRTF(TNativeCall&, TObject* Self) { return static_cast<TZefaMemo*>(Self)->GetContainsRTF(); }
// Calls the memo's member directly: a lookup by name through PropOf would throw for a memo whose
// class does not publish the flag.
void MemoSetContainsRTF(TNativeCall&, TObject* Self, bool Value) {
  static_cast<TZefaMemo*>(Self)->SetContainsRTF(Value);
}

std::string ImageImageName(TNativeCall&, TObject* Self) { return static_cast<TZefaBaseImage*>(Self)->ImageName(); }
std::string ImageImageFilter(TNativeCall&, TObject* Self) {
  return static_cast<TZefaBaseImage*>(Self)->ImageFilter();
}

// The current results (a calculation variable's OnGetValue event has its say,
// as when the value prints).
long double CalcTextGetValue(TNativeCall&, TObject* Self) { return static_cast<TZefaCalcText*>(Self)->GetValue(); }
// Because an event handler may take part, this is more than a plain read: it can run other code,
// and two calls in a row need not agree.
long double CalcVariableGetValue(TNativeCall&, TObject* Self) {
  return static_cast<TZefaCalcVariable*>(Self)->GetValue();
}
// A number alone cannot say that there is no value, so a script that must tell null from a real
// result has to ask here as well as read the value.
bool CalcVariableIsNull(TNativeCall&, TObject* Self) { return static_cast<TZefaCalcVariable*>(Self)->IsNull(); }

// ---- Data fields and views ------------------------------------------------------------

uint8_t FieldDataType(TNativeCall&, TObject* Self) { return static_cast<uint8_t>(Field(Self)->DataType()); }
std::string FieldAsString(TNativeCall&, TObject* Self) { return Field(Self)->AsString(); }
bool FieldAsBoolean(TNativeCall&, TObject* Self) { return Field(Self)->AsBoolean(); }
int32_t FieldAsInteger(TNativeCall&, TObject* Self) { return Field(Self)->AsInteger(); }
long double FieldAsFloat(TNativeCall&, TObject* Self) { return Field(Self)->AsFloat(); }
// Hands out the 64-bit integer inside the currency value unchanged, so no digits are lost to a
// floating-point conversion. It is the raw content, not an amount in whole units that a caller
// could use as a plain number.
int64_t FieldAsCurrency(TNativeCall&, TObject* Self) { return Field(Self)->AsCurrency().Value; }
double FieldAsDateTime(TNativeCall&, TObject* Self) { return Field(Self)->AsDateTime(); }
double FieldAsDate(TNativeCall&, TObject* Self) { return Field(Self)->AsDate(); }
double FieldAsTime(TNativeCall&, TObject* Self) { return Field(Self)->AsTime(); }

// Copies the field's bytes into a string that owns them, so the result does not depend on how long
// the field keeps its buffer. Pointer and length come from two separate calls and must describe
// the same value, so nothing that could move the view belongs between them.
std::string FieldAsBlob(TNativeCall&, TObject* Self) {
  TZefaDataField* f = Field(Self);
  const uint8_t* p = f->AsBlob();
  const int32_t n = f->DataSize();
  // The explicit length keeps zero bytes: the three bytes 41 00 42 give a string of length 3,
  // where a copy up to the first zero would give 1. A null pointer or a length of zero or less
  // gives an empty string; without that test a negative length would turn into a huge size_t. Null
  // and empty data therefore look alike here, and FieldIsNull has to tell them apart.
  return p && n > 0 ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

int32_t FieldDataSize(TNativeCall&, TObject* Self) { return Field(Self)->DataSize(); }
bool FieldIsNull(TNativeCall&, TObject* Self) { return Field(Self)->IsNull(); }

void ViewFirst(TNativeCall&, TObject* Self) { View(Self)->First(); }
void ViewNext(TNativeCall&, TObject* Self) { View(Self)->Next(); }
void ViewCurrentRow(TNativeCall&, TObject* Self) { View(Self)->GetCurrentRow(); }
bool ViewEof(TNativeCall&, TObject* Self) { return View(Self)->Eof(); }
bool ViewCheckRowsLeft(TNativeCall&, TObject* Self, int32_t Rows) { return View(Self)->CheckRowsLeft(Rows); }
TObject* ViewFieldByName(TNativeCall&, TObject* Self, const std::string& Name) { return View(Self)->FieldByName(Name); }
void ViewPeek(TNativeCall&, TObject* Self, int32_t Count) { View(Self)->Peek(Count); }
void ViewUnPeek(TNativeCall&, TObject* Self) { View(Self)->Unpeek(); }
// Empty and Saving are plain data members, not method calls: a script sees whatever the view last
// stored in them, and reading them does not fetch a row.
bool ViewEmpty(TNativeCall&, TObject* Self) { return View(Self)->Empty; }
bool ViewSaving(TNativeCall&, TObject* Self) { return View(Self)->Saving; }
// The item's Active flag; setting it opens or closes the item (a direct data
// view its connection).
bool ItemGetActive(TNativeCall&, TObject* Self) { return static_cast<TZefaProjectItem*>(Self)->Active(); }
// Casts to the project item base and not to a view, so one native serves every kind of item
// derived from it.
void ItemSetActive(TNativeCall&, TObject* Self, bool Value) { static_cast<TZefaProjectItem*>(Self)->SetActive(Value); }

// ---- Project --------------------------------------------------------------------------

TObject* ProjectFindComponent(TNativeCall&, TObject* Self, const std::string& Name, TObject* Context) {
  // Only Self has its class settled beforehand, so Context gets a checked cast. Both a null
  // Context and an object that is not a TComponent become null, and the search then runs without a
  // context instead of raising an error.
  return static_cast<TZefaProjectManager*>(Self)->FindZefaComponent(Name, dynamic_cast<TComponent*>(Context));
}

void ProjectSetParam(TNativeCall&, TObject* Self, const std::string& Name, const std::string& Value) {
  static_cast<TZefaProjectManager*>(Self)->SetParam(Name, Value);
}

// Parameters are text in both directions, so a script that stores a number with ProjectSetParam
// has to convert it back itself after reading it here.
std::string ProjectGetParam(TNativeCall&, TObject* Self, const std::string& Name) {
  return static_cast<TZefaProjectManager*>(Self)->GetParam(Name);
}

}  // namespace zefa
