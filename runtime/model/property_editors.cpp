/*
 * Implements the editors that show and change one property across a list of instance and property
 * pairs. For reading, the typed editors fetch the value of each pair and give one text, or an
 * empty one when the values differ. For writing, SetValue converts the text, refuses it through
 * ShowInvalid or hands the result to a Set...Value operation, which runs through SetEach and ends
 * in Modified. The pairs have to be added with AddInst beforehand, and the first one supplies the
 * type used for parsing, range checks and names.
 */
#include "runtime/model/property_editors.h"

#include <algorithm>
#include <cmath>

#include "platform/canvas.h"
#include "platform/services.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_control.h"
#include "runtime/model/zefa_define.h"
#include "runtime/classes/text_conversions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaPropertyEditor, TObject, "property_editors")
ZF_DEFINE_CLASS(TZefaIntegerPropertyEditor, TZefaPropertyEditor, "property_editors")
ZF_DEFINE_CLASS(TZefaFloatPropertyEditor, TZefaPropertyEditor, "property_editors")
ZF_DEFINE_CLASS(TZefaStringPropertyEditor, TZefaPropertyEditor, "property_editors")
ZF_DEFINE_CLASS(TZefaVariantPropertyEditor, TZefaPropertyEditor, "property_editors")
ZF_DEFINE_CLASS(TZefaEnumPropertyEditor, TZefaPropertyEditor, "property_editors")
ZF_DEFINE_CLASS(TZefaComponentPropertyEditor, TZefaPropertyEditor, "property_editors")

namespace {

// The parentheses stay outside the translated word, so a translation supplies the bare word.
std::string UnknownText() {
  std::string text = "(";
  text += Trans("unknown");
  text += ')';
  return text;
}

// The text every pair gives, or empty when two differ (or there are none).
template <class F>
std::string CommonText(int Count, F&& TextOf) {
  // Without this test TextOf(0) would index an empty pair list and throw.
  if (Count == 0) return {};
  std::string first = TextOf(0);
  // Stops at the first mismatch: "a", "a", "b" ends at i = 2 with an empty text. The caller cannot
  // tell that from pairs that all hold an empty text.
  for (int i = 1; i < Count; ++i)
    if (TextOf(i) != first) return {};
  return first;
}

}  // namespace

// ---- Base ----------------------------------------------------------------------

std::string TZefaPropertyEditor::GetValue() { return UnknownText(); }

// Overrides call this first, so that names from an earlier fill do not remain in the list.
void TZefaPropertyEditor::GetValues(TStrings* Strings) {
  if (Strings) Strings->Clear();
}

void TZefaPropertyEditor::PaintValue(TCanvas& Canvas, const TRect& Rect, const std::string& Value) {
  Canvas.TextRect(Rect, Rect.Left + 1, Rect.Top + 1, Value);
}

// The pointers are stored as given and not owned, so both must stay valid while the editor is
// used. PropInfo must not be null for reads and writes, which dereference it.
void TZefaPropertyEditor::AddInst(TObject* Instance, const TPropInfo* PropInfo) {
  insts_.push_back(TZefaInstProp{Instance, PropInfo});
}

std::string TZefaPropertyEditor::GetName() const {
  return insts_.empty() || !insts_[0].PropInfo ? std::string() : insts_[0].PropInfo->Name;
}

// An index outside the pair list throws std::out_of_range, because GetInstance and GetPropInfo use
// at().
int64_t TZefaPropertyEditor::GetOrdValue(int Index) const {
  return GetOrdProp(GetInstance(Index), *GetPropInfo(Index));
}

double TZefaPropertyEditor::GetFloatValue(int Index) const {
  return GetFloatProp(GetInstance(Index), *GetPropInfo(Index));
}

std::string TZefaPropertyEditor::GetStrValue(int Index) const {
  return GetStrProp(GetInstance(Index), *GetPropInfo(Index));
}

TVariant TZefaPropertyEditor::GetVariantValue(int Index) const {
  return GetVariantProp(GetInstance(Index), *GetPropInfo(Index));
}

// The shared write path of all Set...Value operations. Modified comes after the loop, so the panel
// is told once, when the last pair already has its new value.
template <class F>
void TZefaPropertyEditor::SetEach(F&& Set) {
  for (const TZefaInstProp& p : insts_) {
    Set(p.Instance, *p.PropInfo);
    // Reflect has to follow Set, or the mirrors would be given the old value. Instances that are
    // not controls skip it.
    if (auto* control = dynamic_cast<TZefaControl*>(p.Instance)) control->Reflect();
  }
  Modified();
}

// The 64-bit value also carries enumeration ordinals and, from the component editor, an object
// address.
void TZefaPropertyEditor::SetOrdValue(int64_t Value) {
  SetEach([&](TObject* o, const TPropInfo& p) { SetOrdProp(o, p, Value); });
}

void TZefaPropertyEditor::SetFloatValue(double Value) {
  SetEach([&](TObject* o, const TPropInfo& p) { SetFloatProp(o, p, Value); });
}

void TZefaPropertyEditor::SetStrValue(const std::string& Value) {
  SetEach([&](TObject* o, const TPropInfo& p) { SetStrProp(o, p, Value); });
}

void TZefaPropertyEditor::SetVariantValue(const TVariant& Value) {
  SetEach([&](TObject* o, const TPropInfo& p) { SetVariantProp(o, p, Value); });
}

void TZefaPropertyEditor::Modified() {
  // GetAttributes is virtual, so the descendant decides: attributes 10 (2 + 8) pass false, 74 (10
  // + 64) pass true.
  if (ModifiedProc) ModifiedProc((GetAttributes() & paRebuild) != 0);
}

bool TZefaPropertyEditor::SameValue(TObject* Instance, const std::string& Value) {
  if (insts_.empty()) return false;
  std::string text;
  {
    // Pair 0 keeps its PropInfo while Instance stands in, so Instance must have that same
    // property. The inner block ends before the comparison, which puts the original instance back
    // first. With several pairs, GetValue still compares Instance with the remaining ones.
    TRestoreOnExit keep(insts_[0].Instance);
    insts_[0].Instance = Instance;
    text = GetValue();
  }
  return text == Value;
}

// Callers return right after this without reaching a Set...Value operation, so a refused text
// leaves the pairs unchanged and sends no Modified.
void TZefaPropertyEditor::ShowInvalid(const char* Message, const std::string& Text) const {
  std::string text;
  try {
    text = Format(Trans(Message), {Text});
  } catch (const EConvertError&) {
    // A translation whose specifiers do not fit: the original text does.
    text = Format(Message, {Text});
  }
  platform::Services().MessageBox(platform::MsgKind::Error, text, platform::mbOK, platform::mrOk);
}

// ---- Integer ---------------------------------------------------------------------

std::string TZefaIntegerPropertyEditor::GetValue() {
  // Here and in the other typed editors this guard keeps index 0 from being read on an empty list.
  if (InstCount() == 0) return {};
  const int64_t first = GetOrdValue(0);
  for (int i = 1; i < InstCount(); ++i)
    if (GetOrdValue(i) != first) return {};
  return std::to_string(first);
}

void TZefaIntegerPropertyEditor::SetValue(const std::string& Value) {
  int32_t v = 0;
  bool ok = TryStrToInt(Trim(Value), v);
  // A value beyond a narrower type (a byte, a word) would be cut on its way
  // into the property; refuse it instead.
  const TTypeInfo* type = InstCount() ? GetPropInfo(0)->PropType : nullptr;
  // The check applies when the type has a real range; equal bounds such as 0 and 0 count as no
  // limit. With a range of 0 to 255, "300" converts but fails v <= MaxValue and is refused.
  if (ok && type && type->Kind == tkInteger && type->MinValue < type->MaxValue)
    ok = v >= type->MinValue && v <= type->MaxValue;
  if (!ok) return ShowInvalid("\"%s\" is not a valid integer.", Value);
  SetOrdValue(v);
}

// ---- Float -----------------------------------------------------------------------

std::string TZefaFloatPropertyEditor::GetValue() {
  if (InstCount() == 0) return {};
  const double first = GetFloatValue(0);
  // Compares the stored doubles exactly, so values that would print alike at the chosen precision
  // still count as different.
  for (int i = 1; i < InstCount(); ++i)
    if (GetFloatValue(i) != first) return {};
  // Clamping comes before the narrowing cast: 300 becomes 255 instead of wrapping to 44, and -1
  // becomes 0 instead of 255.
  return Flt2Str(first, static_cast<uint8_t>(std::clamp(FloatPropPrecision, 0, 255)));
}

void TZefaFloatPropertyEditor::SetValue(const std::string& Value) {
  double v = 0;
  // TryStrToFloat refuses nan, inf and what lies beyond double: a property
  // never receives a non-finite value.
  if (!TryStrToFloat(Value, v) || !std::isfinite(v))
    return ShowInvalid("\"%s\" is not a valid floating point.", Value);
  SetFloatValue(v);
}

// ---- String ----------------------------------------------------------------------

std::string TZefaStringPropertyEditor::GetValue() {
  return CommonText(InstCount(), [&](int i) { return GetStrValue(i); });
}

// ---- Variant ---------------------------------------------------------------------

std::string VariantToText(const TVariant& Value) {
  // One overload per kind of value. A kind added to TVariant needs its own overload, since an
  // implicit conversion might otherwise pick an unsuitable one. An unset variant gives an empty
  // text.
  struct {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return FloatToStr(d); }
    std::string operator()(const std::string& s) const { return s; }
  } text;
  return std::visit(text, Value);
}

namespace {

bool AsNumber(const TVariant& V, double& D) {
  // The comma expression stores the number in D and then returns true; D is left untouched when V
  // is not a number.
  if (auto* i = std::get_if<int64_t>(&V)) return D = static_cast<double>(*i), true;
  if (auto* d = std::get_if<double>(&V)) return D = *d, true;
  if (auto* b = std::get_if<bool>(&V)) return D = *b ? -1 : 0, true;  // True is -1 as a number
  return false;
}

// Variant comparison: numbers by value whatever their kind, a string with a
// number by the string's value, strings as they are.
bool VariantsEqual(const TVariant& A, const TVariant& B) {
  if (A.index() == B.index()) return A == B;
  // The kinds differ at this point, so an unset variant equals neither 0 nor an empty string.
  if (std::holds_alternative<std::monostate>(A) || std::holds_alternative<std::monostate>(B)) return false;
  double a = 0, b = 0;
  // An integer 1 and the string "1.0" both become 1 and are equal. The boolean True equals -1, but
  // not the string "True", which does not convert to a number.
  const bool na = AsNumber(A, a) || (std::holds_alternative<std::string>(A) && TryStrToFloat(std::get<std::string>(A), a));
  const bool nb = AsNumber(B, b) || (std::holds_alternative<std::string>(B) && TryStrToFloat(std::get<std::string>(B), b));
  return na && nb && a == b;
}

}  // namespace

std::string TZefaVariantPropertyEditor::GetValue() {
  if (InstCount() == 0) return {};
  const TVariant first = GetVariantValue(0);
  for (int i = 1; i < InstCount(); ++i)
    if (!VariantsEqual(GetVariantValue(i), first)) return {};
  // Equal variants may be of different kinds, and the first pair decides the text: 1 followed by
  // "1.0" shows "1", the reverse order shows "1.0".
  return VariantToText(first);
}

// ---- Enumeration -----------------------------------------------------------------

std::string TZefaEnumPropertyEditor::GetValue() {
  if (InstCount() == 0) return {};
  const int64_t first = GetOrdValue(0);
  for (int i = 1; i < InstCount(); ++i)
    if (GetOrdValue(i) != first) return {};
  return GetPropInfo(0)->PropType->EnumName(first);
}

void TZefaEnumPropertyEditor::SetValue(const std::string& Value) {
  // A negative result marks an unknown name. An empty pair list is given -1 too, so it is refused
  // without touching pair 0.
  const int64_t v = InstCount() ? GetPropInfo(0)->PropType->EnumValue(Value) : -1;
  if (v < 0) return ShowInvalid("\"%s\" is not a valid entry.", Value);
  SetOrdValue(v);
}

void TZefaEnumPropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  if (!Strings || InstCount() == 0) return;
  const TTypeInfo* type = GetPropInfo(0)->PropType;
  // MaxValue is inclusive, so a type with MaxValue 2 adds three names, for ordinals 0, 1 and 2.
  for (int64_t i = 0; i <= type->MaxValue; ++i) Strings->Add(type->EnumName(i));
}

// ---- Component -------------------------------------------------------------------

const TClassInfo* TZefaComponentPropertyEditor::PropertyClass() const {
  // A null result lifts the class restriction in IncludeComponent.
  return InstCount() ? GetPropInfo(0)->PropType->ClassRef : nullptr;
}

std::string TZefaComponentPropertyEditor::TextOf(int Index) const {
  TObject* value = GetObjectProp(GetInstance(Index), *GetPropInfo(Index));
  // Nil shows as an empty text, which SetValue turns back into nil.
  if (!value) return {};
  auto* component = dynamic_cast<TZefaComponent*>(value);
  if (!component) return UnknownText();
  TComponent* owner = component->Owner();
  auto* instance = dynamic_cast<TZefaComponent*>(GetInstance(Index));
  // Seen from an instance on Page1, a Button1 owned by Page1 shows as "Button1" and one owned by
  // Page2 as "Page2.Button1". A component without an owner has no prefix to show. If the instance
  // is not a TZefaComponent, an owned component gets the full form.
  if (!owner || (instance && (owner == instance->Owner() || owner == instance->ProjectComponent())))
    return component->Name();
  return owner->Name() + "." + component->Name();
}

std::string TZefaComponentPropertyEditor::GetValue() {
  // Compares names, not objects: two instances on different pages, each referring to its own
  // page's Button1, share the text "Button1".
  return CommonText(InstCount(), [&](int i) { return TextOf(i); });
}

void TZefaComponentPropertyEditor::SetValue(const std::string& Value) {
  if (InstCount() == 0) return;
  if (Value.empty()) return SetOrdValue(0);
  auto* first = dynamic_cast<TZefaComponent*>(GetInstance(0));
  auto* project = first ? dynamic_cast<TZefaProjectManager*>(first->ProjectComponent()) : nullptr;
  // Falls back to the global project when the first instance is no TZefaComponent or its project
  // component is not a project manager.
  if (!project) project = dynamic_cast<TZefaProjectManager*>(ProjectManager);
  // The name is looked up once, from the first instance's owner, and the component found is then
  // set on every pair, including instances on other pages.
  TZefaComponent* found = project ? project->FindZefaComponent(Value, first ? first->Owner() : nullptr) : nullptr;
  if (!found || !IncludeComponent(found, PropertyClass())) return ShowInvalid("\"%s\" is not a valid entry.", Value);
  // Converts to TObject* before taking the address, because GetObjectProp reads the property back
  // as a TObject* and the two pointers need not be equal for a derived class.
  SetOrdValue(static_cast<int64_t>(reinterpret_cast<intptr_t>(static_cast<TObject*>(found))));
}

void TZefaComponentPropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  if (InstCount() == 0) return;
  // The lambda calls the virtual IncludeComponent, as SetValue does, so a descendant that narrows
  // it limits both the offered names and the accepted ones.
  GetComponentNames(dynamic_cast<TZefaComponent*>(GetInstance(0)), PropertyClass(), Strings,
                    [this](TZefaComponent* Component, const TClassInfo* Class) {
                      return IncludeComponent(Component, Class);
                    });
}

bool TZefaComponentPropertyEditor::IncludeComponent(TZefaComponent* Component, const TClassInfo* PropertyClass) {
  return Component && (!PropertyClass || Component->InheritsFrom(*PropertyClass));
}

}  // namespace zefa
