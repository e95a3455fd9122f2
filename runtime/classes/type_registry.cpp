/*
 * Keeps the run-time records of types and classes in process-wide tables keyed by upper-case name,
 * and reads and writes published properties through them. Named types are created on first request
 * and then shared by pointer, so two equal pointers mean the same type. A class record enters the
 * class list when it is constructed, but the streaming registry only through RegisterClass.
 * Properties are added to a class one by one; the effective list with the ancestors' entries is
 * built when first asked for, and again after the generation counter has moved.
 */
#include "runtime/classes/type_registry.h"

#include <algorithm>
#include <cstdint>

#include "runtime/classes/component.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

namespace {

// Bumped whenever any class gains or loses a property, so that cached
// effective lists (which include the ancestors' entries) are rebuilt.
uint64_t gPropGeneration = 1;

// The records are held through unique_ptr so that their addresses survive growth of the vector;
// the map and all callers keep plain pointers to them.
struct TypeTable {
  std::vector<std::unique_ptr<TTypeInfo>> owned;
  std::unordered_map<std::string, const TTypeInfo*> byName;  // upper-case names
};

// Made on first use, so static initialisers elsewhere may define types in whatever order they run.
// It is not deleted, which keeps the records valid during program exit.
TypeTable& Types() {
  static TypeTable* t = new TypeTable;
  return *t;
}

// The first definition of a name wins: a later one, even with another kind or range, is dropped
// and the existing record returned. Case makes no difference, so "Byte" and "BYTE" are one type.
const TTypeInfo* AddType(TTypeInfo info) {
  auto& t = Types();
  const std::string key = UpperCase(info.Name);
  auto it = t.byName.find(key);
  if (it != t.byName.end()) return it->second;
  t.owned.push_back(std::make_unique<TTypeInfo>(std::move(info)));
  const TTypeInfo* p = t.owned.back().get();
  t.byName.emplace(key, p);
  return p;
}

TTypeInfo Ordinal(const std::string& name, TTypeKind kind, TOrdType ord, int64_t min, int64_t max) {
  TTypeInfo t;
  t.Name = name;
  t.Kind = kind;
  t.OrdType = ord;
  t.MinValue = min;
  t.MaxValue = max;
  return t;
}

// Filled by the class record's constructor and emptied by its destructor, so the order is that of
// construction.
std::vector<const TClassInfo*>& ClassList() {
  static auto* v = new std::vector<const TClassInfo*>;
  return *v;
}

// The first class of each name (capitals) in the list's order, as
// FindClassInfo answers: the report's start looks up its classes by name
// a few thousand times.
std::unordered_map<std::string, const TClassInfo*>& ClassesByName() {
  static auto* m = new std::unordered_map<std::string, const TClassInfo*>;
  return *m;
}

// Holds only what RegisterClass has put in; a class can be in the class list and still be absent
// here.
std::unordered_map<std::string, const TClassInfo*>& Registered() {
  static auto* m = new std::unordered_map<std::string, const TClassInfo*>;
  return *m;
}

}  // namespace

// The kind's number is the index into the table, so the names must stay in the order of the
// enumeration. Kinds above 16 answer "Unknown".
const char* TypeKindName(TTypeKind Kind) {
  static const char* const names[] = {"Unknown", "Integer", "Char",    "Enumeration", "Float",   "String",
                                      "Set",     "Class",   "Method",  "WChar",       "LString", "WString",
                                      "Variant", "Array",   "Record",  "Interface",   "Int64"};
  return Kind <= tkInt64 ? names[Kind] : "Unknown";
}

// For Boolean, 1 gives "True" while 2 and -1 give an empty string. Types without value names
// answer empty for every ordinal.
std::string TTypeInfo::EnumName(int64_t Value) const {
  if (Value < 0 || Value >= static_cast<int64_t>(EnumNames.size())) return {};
  return EnumNames[static_cast<size_t>(Value)];
}

// Ordinals are positions in the list; if a name occurs twice, the lower one is returned.
int64_t TTypeInfo::EnumValue(const std::string& Name) const {
  for (size_t i = 0; i < EnumNames.size(); ++i)
    if (SameText(EnumNames[i], Name)) return static_cast<int64_t>(i);
  return -1;
}

const TTypeInfo* DefineOrdinalType(const std::string& Name, TTypeKind Kind, TOrdType Ord, int64_t Min,
                                   int64_t Max) {
  return AddType(Ordinal(Name, Kind, Ord, Min, Max));
}

// The count is taken before the names are moved away. Boolean has 2 names, so its range is 0 to 1
// in one byte; 256 names still fit a byte, because the highest ordinal is 255. An empty list gives
// the empty range 0 to -1.
const TTypeInfo* DefineEnumType(const std::string& Name, std::vector<std::string> Names) {
  const int64_t n = static_cast<int64_t>(Names.size());
  TTypeInfo t = Ordinal(Name, tkEnumeration, n <= 256 ? otUByte : otUWord, 0, n - 1);
  t.EnumNames = std::move(Names);
  return AddType(std::move(t));
}

// One bit per element: with a highest ordinal of 7 or less, eight bits are enough. The four font
// styles end at 3, so their set takes a byte. A null element type selects the larger size, and the
// set's own minimum and maximum stay 0.
const TTypeInfo* DefineSetType(const std::string& Name, const TTypeInfo* Element) {
  TTypeInfo t = Ordinal(Name, tkSet, Element && Element->MaxValue < 8 ? otUByte : otULong, 0, 0);
  t.CompType = Element;
  return AddType(std::move(t));
}

const TTypeInfo* DefineFloatType(const std::string& Name, TFloatType Float) {
  TTypeInfo t;
  t.Name = Name;
  t.Kind = tkFloat;
  t.FloatType = Float;
  return AddType(std::move(t));
}

const TTypeInfo* DefineStringType(const std::string& Name, TTypeKind Kind) {
  TTypeInfo t;
  t.Name = Name;
  t.Kind = Kind;
  return AddType(std::move(t));
}

// Finds only types defined so far; the standard ones enter the table at the first call of their
// own function.
const TTypeInfo* FindTypeInfo(const std::string& Name) {
  auto& t = Types();
  auto it = t.byName.find(UpperCase(Name));
  return it == t.byName.end() ? nullptr : it->second;
}

// The static pointer makes the table lookup happen once. Should the name have been defined earlier
// by someone else, that earlier record is what gets returned. The functions below work the same
// way.
const TTypeInfo* TypeInfoInteger() {
  static const TTypeInfo* t = DefineOrdinalType("Integer", tkInteger, otSLong, INT32_MIN, INT32_MAX);
  return t;
}
const TTypeInfo* TypeInfoByte() {
  static const TTypeInfo* t = DefineOrdinalType("Byte", tkInteger, otUByte, 0, 255);
  return t;
}
const TTypeInfo* TypeInfoWord() {
  static const TTypeInfo* t = DefineOrdinalType("Word", tkInteger, otUWord, 0, 65535);
  return t;
}
const TTypeInfo* TypeInfoSmallInt() {
  static const TTypeInfo* t = DefineOrdinalType("SmallInt", tkInteger, otSWord, -32768, 32767);
  return t;
}
const TTypeInfo* TypeInfoCardinal() {
  static const TTypeInfo* t = DefineOrdinalType("Cardinal", tkInteger, otULong, 0, UINT32_MAX);
  return t;
}
const TTypeInfo* TypeInfoInt64() {
  static const TTypeInfo* t = DefineOrdinalType("Int64", tkInt64, otSLong, INT64_MIN, INT64_MAX);
  return t;
}
const TTypeInfo* TypeInfoChar() {
  static const TTypeInfo* t = DefineOrdinalType("Char", tkChar, otUByte, 0, 255);
  return t;
}
const TTypeInfo* TypeInfoBoolean() {
  // Boolean is an enumeration, so its values have names; the order of the list fixes False as 0
  // and True as 1.
  static const TTypeInfo* t = DefineEnumType("Boolean", {"False", "True"});
  return t;
}
const TTypeInfo* TypeInfoDouble() {
  static const TTypeInfo* t = DefineFloatType("Double", ftDouble);
  return t;
}
const TTypeInfo* TypeInfoExtended() {
  static const TTypeInfo* t = DefineFloatType("Extended", ftExtended);
  return t;
}
const TTypeInfo* TypeInfoString() {
  static const TTypeInfo* t = DefineStringType("String", tkLString);
  return t;
}
const TTypeInfo* TypeInfoShortString() {
  static const TTypeInfo* t = DefineStringType("ShortString", tkString);
  return t;
}
const TTypeInfo* TypeInfoWideString() {
  static const TTypeInfo* t = DefineStringType("WideString", tkWString);
  return t;
}
const TTypeInfo* TypeInfoVariant() {
  // Variants have no Define function of their own, so the record is filled in here, once, by the
  // static's initialiser.
  static const TTypeInfo* t = [] {
    TTypeInfo v;
    v.Name = "Variant";
    v.Kind = tkVariant;
    return AddType(std::move(v));
  }();
  return t;
}
const TTypeInfo* TypeInfoComponentName() {
  static const TTypeInfo* t = DefineStringType("TComponentName", tkLString);
  return t;
}
const TTypeInfo* TypeInfoColor() {
  static const TTypeInfo* t = DefineOrdinalType("TColor", tkInteger, otSLong, INT32_MIN, INT32_MAX);
  return t;
}
const TTypeInfo* TypeInfoCursor() {
  static const TTypeInfo* t = DefineOrdinalType("TCursor", tkInteger, otSWord, -32768, 32767);
  return t;
}
const TTypeInfo* TypeInfoPenStyle() {
  static const TTypeInfo* t = DefineEnumType(
      "TPenStyle", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"});
  return t;
}
const TTypeInfo* TypeInfoBrushStyle() {
  static const TTypeInfo* t = DefineEnumType("TBrushStyle", {"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                                             "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"});
  return t;
}
const TTypeInfo* TypeInfoFontPitch() {
  static const TTypeInfo* t = DefineEnumType("TFontPitch", {"fpDefault", "fpVariable", "fpFixed"});
  return t;
}
const TTypeInfo* TypeInfoFontStyle() {
  static const TTypeInfo* t = DefineEnumType("TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
  return t;
}
const TTypeInfo* TypeInfoFontStyles() {
  // Asking for the element type here defines it first, whichever of the two is requested earlier.
  static const TTypeInfo* t = DefineSetType("TFontStyles", TypeInfoFontStyle());
  return t;
}

// ---- Property values ----------------------------------------------------------

bool TPropInfo::IsStored(const TObject* Instance) const {
  // A predicate kind without a function counts as stored, so a half-filled entry is written rather
  // than lost.
  switch (StoredKind) {
    case TStoredKind::Always: return true;
    case TStoredKind::Never: return false;
    case TStoredKind::Predicate: return StoredFn ? StoredFn(Instance) : true;
  }
  return true;
}

namespace {
// Raised when the accessor asked for is absent, which covers both a wrong kind and a write to a
// read-only property. Being noreturn, it lets the getters end without a return value.
[[noreturn]] void KindMismatch(const TPropInfo& p) {
  throw EInvalidCast("Invalid property access: " + p.Name + " (" + TypeKindName(p.Kind()) + ")");
}
}  // namespace

// An object reference is answered as its address, so generic code can copy object properties
// without knowing their kind.
int64_t GetOrdProp(const TObject* Instance, const TPropInfo& Prop) {
  if (Prop.GetOrd) return Prop.GetOrd(Instance);
  if (Prop.GetObj) return static_cast<int64_t>(reinterpret_cast<intptr_t>(Prop.GetObj(Instance)));
  KindMismatch(Prop);
}

// For an object property the value is turned back into a pointer, so it must be 0 or an address
// obtained from GetOrdProp whose object still lives.
void SetOrdProp(TObject* Instance, const TPropInfo& Prop, int64_t Value) {
  if (Prop.SetOrd) return Prop.SetOrd(Instance, Value);
  if (Prop.SetObj) return Prop.SetObj(Instance, reinterpret_cast<TObject*>(static_cast<intptr_t>(Value)));
  KindMismatch(Prop);
}

// No conversion between kinds takes place: reading an integer property as a float raises. The
// accessors below keep the same rule.
double GetFloatProp(const TObject* Instance, const TPropInfo& Prop) {
  if (!Prop.GetFloat) KindMismatch(Prop);
  return Prop.GetFloat(Instance);
}

void SetFloatProp(TObject* Instance, const TPropInfo& Prop, double Value) {
  if (!Prop.SetFloat) KindMismatch(Prop);
  Prop.SetFloat(Instance, Value);
}

std::string GetStrProp(const TObject* Instance, const TPropInfo& Prop) {
  if (!Prop.GetStr) KindMismatch(Prop);
  return Prop.GetStr(Instance);
}

void SetStrProp(TObject* Instance, const TPropInfo& Prop, const std::string& Value) {
  if (!Prop.SetStr) KindMismatch(Prop);
  Prop.SetStr(Instance, Value);
}

TObject* GetObjectProp(const TObject* Instance, const TPropInfo& Prop) {
  if (!Prop.GetObj) KindMismatch(Prop);
  return Prop.GetObj(Instance);
}

void SetObjectProp(TObject* Instance, const TPropInfo& Prop, TObject* Value) {
  if (!Prop.SetObj) KindMismatch(Prop);
  Prop.SetObj(Instance, Value);
}

TMethod GetMethodProp(const TObject* Instance, const TPropInfo& Prop) {
  if (!Prop.GetMethod) KindMismatch(Prop);
  return Prop.GetMethod(Instance);
}

void SetMethodProp(TObject* Instance, const TPropInfo& Prop, const TMethod& Value) {
  if (!Prop.SetMethod) KindMismatch(Prop);
  Prop.SetMethod(Instance, Value);
}

TVariant GetVariantProp(const TObject* Instance, const TPropInfo& Prop) {
  if (!Prop.GetVariant) KindMismatch(Prop);
  return Prop.GetVariant(Instance);
}

void SetVariantProp(TObject* Instance, const TPropInfo& Prop, const TVariant& Value) {
  if (!Prop.SetVariant) KindMismatch(Prop);
  Prop.SetVariant(Instance, Value);
}

// ---- Classes ---------------------------------------------------------------------

TClassInfo::TClassInfo(std::string Name, const TClassInfo* Parent, std::string UnitName)
    : name_(std::move(Name)), parent_(Parent), unitName_(std::move(UnitName)) {
  // The embedded type record points back to this object, and both tables store its address, so a
  // class record must stay where it was built. The type record is not entered in the type table.
  typeInfo_.Name = name_;
  typeInfo_.Kind = tkClass;
  typeInfo_.ClassRef = this;
  ClassList().push_back(this);
  ClassesByName().emplace(UpperCase(name_), this);  // an earlier one of the name stays first
}

TClassInfo::~TClassInfo() {
  auto& l = ClassList();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
  auto& byName = ClassesByName();
  const std::string key = UpperCase(name_);
  // The name entry is touched only if it is this class's. It then passes to the oldest remaining
  // class of the same name; this one has already left the list, so it cannot be picked again.
  if (auto it = byName.find(key); it != byName.end() && it->second == this) {
    byName.erase(it);
    for (const TClassInfo* c : l)
      if (SameText(c->Name(), name_)) {
        byName.emplace(key, c);
        break;
      }
  }
  UnRegisterClass(*this);
}

bool TClassInfo::ClassNameIs(const std::string& Name) const { return SameText(name_, Name); }

TComponent* TClassInfo::Create(TComponent* Owner) const {
  if (!CreateWithOwner) throw EInvalidCast("Class " + name_ + " cannot be created with an owner");
  return CreateWithOwner(Owner);
}

// The returned reference stays valid while more properties are added, since each entry is
// allocated separately. The counter is global because descendants cache this class's entries too.
// NameIndex is settled only when the list is next built.
TPropInfo& TClassInfo::AddProp(TPropInfo Prop) {
  Prop.DeclaringClass = this;
  ownProps_.push_back(std::make_unique<TPropInfo>(std::move(Prop)));
  ++gPropGeneration;
  return *ownProps_.back();
}

// Destroys the entries, so pointers taken earlier from Props or FindProp must not be used
// afterwards. Generation 0 never matches the counter, which starts at 1.
void TClassInfo::ClearOwnProps() {
  ownProps_.clear();
  ++gPropGeneration;
  builtGeneration_ = 0;
}

// Starts from the parent's list, which brings itself up to date first, then merges the own
// entries. With a parent list of Name, Tag and own entries Tag, Color the result is Name, own Tag,
// Color, with indexes 1 and 2 for the own ones.
void TClassInfo::Rebuild() const {
  props_.clear();
  byName_.clear();
  if (parent_) {
    props_ = parent_->Props();
    for (const TPropInfo* p : props_) byName_.emplace(UpperCase(p->Name), p);
  }
  for (const auto& own : ownProps_) {
    const std::string key = UpperCase(own->Name);
    auto it = byName_.find(key);
    if (it != byName_.end()) {
      // The slot is found by the old pointer, so the map entry may be overwritten only after this
      // loop.
      for (auto& slot : props_)
        if (slot == it->second) slot = own.get();
      it->second = own.get();
    } else {
      own->NameIndex = static_cast<int>(props_.size());
      props_.push_back(own.get());
      byName_.emplace(key, own.get());
    }
  }
  // Gives redeclared entries the index of the place they took over; inherited entries keep the
  // index from their own class.
  for (size_t i = 0; i < props_.size(); ++i)
    if (props_[i]->DeclaringClass == this) const_cast<TPropInfo*>(props_[i])->NameIndex = static_cast<int>(i);
  builtGeneration_ = gPropGeneration;
}

// The reference is to the cached list, which is refilled in place after a property is added to any
// class, so don't hold it across such a change.
const std::vector<const TPropInfo*>& TClassInfo::Props() const {
  if (builtGeneration_ != gPropGeneration) Rebuild();
  return props_;
}

const TPropInfo* TClassInfo::FindProp(const std::string& Name) const {
  if (builtGeneration_ != gPropGeneration) Rebuild();
  auto it = byName_.find(UpperCase(Name));
  return it == byName_.end() ? nullptr : it->second;
}

const std::vector<const TClassInfo*>& AllClasses() { return ClassList(); }

const TClassInfo* FindClassInfo(const std::string& Name) {
  const auto& byName = ClassesByName();
  const auto it = byName.find(UpperCase(Name));
  return it == byName.end() ? nullptr : it->second;
}

// Registering the same record twice does nothing; the check compares addresses, so a second record
// with an equal name raises.
void RegisterClass(const TClassInfo& Class) {
  auto& m = Registered();
  const std::string key = UpperCase(Class.Name());
  auto it = m.find(key);
  if (it != m.end()) {
    if (it->second != &Class) throw EFilerError("A class named " + Class.Name() + " already exists");
    return;
  }
  m.emplace(key, &Class);
}

// Removes the entry only if it belongs to this very record. The destructor relies on this: an
// unregistered class that shares a name leaves the registered one in place.
void UnRegisterClass(const TClassInfo& Class) {
  auto& m = Registered();
  auto it = m.find(UpperCase(Class.Name()));
  if (it != m.end() && it->second == &Class) m.erase(it);
}

const TClassInfo* GetClass(const std::string& Name) {
  auto& m = Registered();
  auto it = m.find(UpperCase(Name));
  return it == m.end() ? nullptr : it->second;
}

// Searches the streaming registry, not the class list, so a class that exists but was not
// registered raises too.
const TClassInfo& FindClass(const std::string& Name) {
  const TClassInfo* c = GetClass(Name);
  if (!c) throw EClassNotFound("Class " + Name + " not found");
  return *c;
}

}  // namespace zefa

namespace zefa {

// Unit start-up of the class library slice: the standard types and the
// properties of its published classes.
void InitClassesUnit() {
  // The results are ignored: the calls are made to put these types in the table, so that
  // FindTypeInfo can find them by name.
  TypeInfoInteger();
  TypeInfoBoolean();
  TypeInfoString();
  DefineComponentProps();
}

}  // namespace zefa
