// Run-time type information of published properties and the class registry.
//
// Named types keep their identity: `TZefaUnits` and `double` are two type
// records of the same kind. Kind numbers are the ones stored lookups use
// (integer 1, enumeration 3, float 4, strings 5/10/11, class 7, variant 12).
//
// A class record (`TClassInfo`) carries its parent, the file that declares it,
// its factories, its class functions and its own published properties in
// declaration order. The effective list is the parent's list followed by the
// class's own entries, where an entry that redeclares an ancestor's property
// takes that entry's place instead of being appended.
//
// Class records are made lazily by each class's `StaticClass()`; their
// properties are added by the unit start-up functions (unit_init.cpp), so
// that records may refer to one another without initialisation cycles.
#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "runtime/classes/object.h"

namespace zefa {

class TComponent;
class TClassInfo;

enum TTypeKind : uint8_t {
  tkUnknown = 0, tkInteger = 1, tkChar = 2, tkEnumeration = 3, tkFloat = 4, tkString = 5,
  tkSet = 6, tkClass = 7, tkMethod = 8, tkWChar = 9, tkLString = 10, tkWString = 11,
  tkVariant = 12, tkArray = 13, tkRecord = 14, tkInterface = 15, tkInt64 = 16
};
enum TOrdType : uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum TFloatType : uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

const char* TypeKindName(TTypeKind Kind);

// One named type.
struct TTypeInfo {
  std::string Name;
  TTypeKind Kind = tkUnknown;
  TOrdType OrdType = otSLong;        // ordinals, enumerations, sets
  int64_t MinValue = 0, MaxValue = 0; // ordinals and enumerations
  std::vector<std::string> EnumNames; // enumerations, in ordinal order
  const TTypeInfo* CompType = nullptr; // sets: the element type
  const TClassInfo* ClassRef = nullptr; // classes
  TFloatType FloatType = ftDouble;

  bool IsOrdinal() const {
    return Kind == tkInteger || Kind == tkChar || Kind == tkEnumeration || Kind == tkSet ||
           Kind == tkWChar || Kind == tkInt64;
  }
  bool IsString() const { return Kind == tkString || Kind == tkLString || Kind == tkWString; }
  // The value name of an enumeration ordinal; empty when out of range.
  std::string EnumName(int64_t Value) const;
  // Ordinal of a value name (case ignored); -1 when none.
  int64_t EnumValue(const std::string& Name) const;
};

// The standard types. Each call returns the same record.
const TTypeInfo* TypeInfoInteger();   // 32-bit signed
const TTypeInfo* TypeInfoByte();
const TTypeInfo* TypeInfoWord();
const TTypeInfo* TypeInfoSmallInt();
const TTypeInfo* TypeInfoCardinal();
const TTypeInfo* TypeInfoInt64();
const TTypeInfo* TypeInfoChar();
const TTypeInfo* TypeInfoBoolean();
const TTypeInfo* TypeInfoDouble();
const TTypeInfo* TypeInfoExtended();
const TTypeInfo* TypeInfoString();    // long string
const TTypeInfo* TypeInfoShortString();
const TTypeInfo* TypeInfoWideString();
const TTypeInfo* TypeInfoVariant();
const TTypeInfo* TypeInfoComponentName();  // the string type of `Name`
const TTypeInfo* TypeInfoColor();      // TColor: an integer with colour names
const TTypeInfo* TypeInfoCursor();     // TCursor: 16-bit
const TTypeInfo* TypeInfoPenStyle();
const TTypeInfo* TypeInfoBrushStyle();
const TTypeInfo* TypeInfoFontPitch();
const TTypeInfo* TypeInfoFontStyle();
const TTypeInfo* TypeInfoFontStyles();

// Named types of their own. Each name is registered once (a second call with
// the same name returns the first record); lookup ignores case.
const TTypeInfo* DefineOrdinalType(const std::string& Name, TTypeKind Kind, TOrdType Ord,
                                   int64_t Min, int64_t Max);
const TTypeInfo* DefineEnumType(const std::string& Name, std::vector<std::string> Names);
const TTypeInfo* DefineSetType(const std::string& Name, const TTypeInfo* Element);
const TTypeInfo* DefineFloatType(const std::string& Name, TFloatType Float = ftDouble);
const TTypeInfo* DefineStringType(const std::string& Name, TTypeKind Kind = tkLString);
const TTypeInfo* FindTypeInfo(const std::string& Name);

// A method pointer value (code and data) as the class library keeps it.
struct TMethod {
  const void* Code = nullptr;
  const void* Data = nullptr;
  bool operator==(const TMethod&) const = default;
};

// A variant value: unassigned, Boolean, integer, float or string.
using TVariant = std::variant<std::monostate, bool, int64_t, double, std::string>;

enum class TStoredKind : uint8_t { Always, Never, Predicate };

// One published property.
struct TPropInfo {
  std::string Name;
  const TTypeInfo* PropType = nullptr;
  // Position in the effective list of the class that declared it (the
  // class library's name index).
  int NameIndex = 0;
  const TClassInfo* DeclaringClass = nullptr;
  // Default for ordinal properties; empty means "no default" (always written).
  std::optional<int64_t> Default;
  TStoredKind StoredKind = TStoredKind::Always;
  std::function<bool(const TObject*)> StoredFn;

  // Accessors by kind; a missing setter is a read-only property.
  std::function<int64_t(const TObject*)> GetOrd;
  std::function<void(TObject*, int64_t)> SetOrd;
  std::function<double(const TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<std::string(const TObject*)> GetStr;
  std::function<void(TObject*, const std::string&)> SetStr;
  std::function<TObject*(const TObject*)> GetObj;
  std::function<void(TObject*, TObject*)> SetObj;
  std::function<TMethod(const TObject*)> GetMethod;
  std::function<void(TObject*, const TMethod&)> SetMethod;
  std::function<TVariant(const TObject*)> GetVariant;
  std::function<void(TObject*, const TVariant&)> SetVariant;

  TTypeKind Kind() const { return PropType ? PropType->Kind : tkUnknown; }
  bool HasSetter() const {
    return SetOrd || SetFloat || SetStr || SetObj || SetMethod || SetVariant;
  }
  bool IsStored(const TObject* Instance) const;
};

// Property values by kind. Object properties answer their reference as an
// ordinal too, so copying by ordinal sets the same object.
int64_t GetOrdProp(const TObject* Instance, const TPropInfo& Prop);
void SetOrdProp(TObject* Instance, const TPropInfo& Prop, int64_t Value);
double GetFloatProp(const TObject* Instance, const TPropInfo& Prop);
void SetFloatProp(TObject* Instance, const TPropInfo& Prop, double Value);
std::string GetStrProp(const TObject* Instance, const TPropInfo& Prop);
void SetStrProp(TObject* Instance, const TPropInfo& Prop, const std::string& Value);
TObject* GetObjectProp(const TObject* Instance, const TPropInfo& Prop);
void SetObjectProp(TObject* Instance, const TPropInfo& Prop, TObject* Value);
TMethod GetMethodProp(const TObject* Instance, const TPropInfo& Prop);
void SetMethodProp(TObject* Instance, const TPropInfo& Prop, const TMethod& Value);
TVariant GetVariantProp(const TObject* Instance, const TPropInfo& Prop);
void SetVariantProp(TObject* Instance, const TPropInfo& Prop, const TVariant& Value);

// The record of one class.
class TClassInfo {
 public:
  using OwnerFactory = std::function<TComponent*(TComponent* Owner)>;
  using BareFactory = std::function<TObject*()>;

  TClassInfo(std::string Name, const TClassInfo* Parent, std::string UnitName);
  // Leaves the class list and the streaming registry.
  ~TClassInfo();
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const std::string& Name() const { return name_; }
  const TClassInfo* Parent() const { return parent_; }
  const std::string& UnitName() const { return unitName_; }
  // The type record that class-typed properties of this class refer to.
  const TTypeInfo* TypeInfo() const { return &typeInfo_; }

  // Asked of children and parents on every row of a report (class casts).
  bool InheritsFrom(const TClassInfo* Ancestor) const {
    for (const TClassInfo* c = this; c; c = c->parent_)
      if (c == Ancestor) return true;
    return false;
  }
  bool InheritsFrom(const TClassInfo& Ancestor) const { return InheritsFrom(&Ancestor); }
  bool ClassNameIs(const std::string& Name) const;

  // The virtual constructor with an owner (component classes), and the bare
  // instance (persistent classes): both run afterConstruction. Null when the
  // class cannot be made that way (abstract classes).
  OwnerFactory CreateWithOwner;
  BareFactory CreateBare;
  // Makes a component of this class; EInvalidCast when it has no such factory.
  TComponent* Create(TComponent* Owner) const;

  // Class functions, looked up by name along the parent chain.
  template <class Sig>
  void SetClassFunction(const std::string& Name, std::function<Sig> Fn) {
    classFns_[Name] = std::move(Fn);
  }
  template <class Sig>
  const std::function<Sig>* FindClassFunction(const std::string& Name) const {
    for (const TClassInfo* c = this; c; c = c->parent_) {
      auto it = c->classFns_.find(Name);
      if (it != c->classFns_.end()) return std::any_cast<std::function<Sig>>(&it->second);
    }
    return nullptr;
  }

  // Own published properties, in declaration order. Returns the new entry
  // so that the caller can set its default and stored flag.
  TPropInfo& AddProp(TPropInfo Prop);
  const std::vector<std::unique_ptr<TPropInfo>>& OwnProps() const { return ownProps_; }
  void ClearOwnProps();

  // Effective list: ancestors first, redeclarations in place.
  const std::vector<const TPropInfo*>& Props() const;
  // Lookup in the effective list, case ignored; null when none.
  const TPropInfo* FindProp(const std::string& Name) const;

 private:
  void Rebuild() const;

  std::string name_;
  const TClassInfo* parent_;
  std::string unitName_;
  TTypeInfo typeInfo_;
  std::unordered_map<std::string, std::any> classFns_;
  std::vector<std::unique_ptr<TPropInfo>> ownProps_;
  mutable uint64_t builtGeneration_ = 0;
  mutable std::vector<const TPropInfo*> props_;
  mutable std::unordered_map<std::string, const TPropInfo*> byName_;
};

// Every class record made so far (in the order they were made), and lookup
// among them by name (case ignored), registered for streaming or not.
const std::vector<const TClassInfo*>& AllClasses();
const TClassInfo* FindClassInfo(const std::string& Name);

// The streaming registry: classes findable by name (case ignored).
// Registering a class again is allowed; another class under a taken name
// raises EFilerError.
void RegisterClass(const TClassInfo& Class);
void UnRegisterClass(const TClassInfo& Class);
const TClassInfo* GetClass(const std::string& Name);
// As GetClass, but raises EClassNotFound "Class %s not found".
const TClassInfo& FindClass(const std::string& Name);

// Makes the record of C (once); called from C::StaticClass().
template <class C>
TClassInfo* MakeClassInfo(const char* Name, const TClassInfo* Parent, const char* UnitName) {
  auto* ci = new TClassInfo(Name, Parent, UnitName);
  if constexpr (!std::is_abstract_v<C>) {
    if constexpr (std::is_constructible_v<C, TComponent*>)
      ci->CreateWithOwner = [](TComponent* Owner) -> TComponent* { return Create<C>(Owner); };
    if constexpr (std::is_default_constructible_v<C>)
      ci->CreateBare = []() -> TObject* { return Create<C>(); };
  }
  return ci;
}

// Declares the class record of a class: `ZF_CLASS(TMyClass)` in the class body.
#define ZF_CLASS(Cls)                                             \
 public:                                                          \
  static const ::zefa::TClassInfo& StaticClass();                 \
  const ::zefa::TClassInfo& ClassType() const override { return StaticClass(); } \
                                                                  \
 private:

// Defines it in the .cpp: `ZF_DEFINE_CLASS(TMyClass, TParent, "unit_file")`.
#define ZF_DEFINE_CLASS(Cls, ParentCls, Unit)                                  \
  const ::zefa::TClassInfo& Cls::StaticClass() {                               \
    static const ::zefa::TClassInfo* ci =                                      \
        ::zefa::MakeClassInfo<Cls>(#Cls, &ParentCls::StaticClass(), Unit);     \
    return *ci;                                                                \
  }

// ---- Property builders ------------------------------------------------------

namespace detail {
template <class T>
struct MemberTraits;
template <class C, class R>
struct MemberTraits<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class A>
struct MemberTraits<void (C::*)(A)> {
  using Class = C;
  using Value = std::remove_cvref_t<A>;
};
template <class T>
constexpr bool kIsObjectPtr = std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_pointer_t<T>>;
}  // namespace detail

// A property over a getter and an optional setter (member functions). The
// accessors are chosen by the C++ value type: integers, enumerations and
// Booleans as ordinals, floating-point values, strings, object pointers,
// method pointers and variants.
template <auto Get, auto Set = nullptr>
TPropInfo MakeProp(const std::string& Name, const TTypeInfo* Type) {
  using GT = detail::MemberTraits<decltype(Get)>;
  using C = typename GT::Class;
  using V = typename GT::Value;
  TPropInfo p;
  p.Name = Name;
  p.PropType = Type;
  constexpr bool hasSet = !std::is_same_v<decltype(Set), std::nullptr_t>;
  if constexpr (std::is_floating_point_v<V>) {
    p.GetFloat = [](const TObject* o) { return static_cast<double>((static_cast<const C*>(o)->*Get)()); };
    if constexpr (hasSet) p.SetFloat = [](TObject* o, double v) { (static_cast<C*>(o)->*Set)(v); };
  } else if constexpr (std::is_same_v<V, std::string>) {
    p.GetStr = [](const TObject* o) { return std::string((static_cast<const C*>(o)->*Get)()); };
    if constexpr (hasSet) p.SetStr = [](TObject* o, const std::string& v) { (static_cast<C*>(o)->*Set)(v); };
  } else if constexpr (detail::kIsObjectPtr<V>) {
    using Target = std::remove_const_t<std::remove_pointer_t<V>>;
    p.GetObj = [](const TObject* o) -> TObject* {
      return const_cast<Target*>((static_cast<const C*>(o)->*Get)());
    };
    if constexpr (hasSet)
      p.SetObj = [](TObject* o, TObject* v) { (static_cast<C*>(o)->*Set)(dynamic_cast<Target*>(v)); };
  } else if constexpr (std::is_same_v<V, TMethod>) {
    p.GetMethod = [](const TObject* o) { return (static_cast<const C*>(o)->*Get)(); };
    if constexpr (hasSet) p.SetMethod = [](TObject* o, const TMethod& v) { (static_cast<C*>(o)->*Set)(v); };
  } else if constexpr (std::is_same_v<V, TVariant>) {
    p.GetVariant = [](const TObject* o) { return (static_cast<const C*>(o)->*Get)(); };
    if constexpr (hasSet) p.SetVariant = [](TObject* o, const TVariant& v) { (static_cast<C*>(o)->*Set)(v); };
  } else {
    static_assert(std::is_integral_v<V> || std::is_enum_v<V>, "unsupported property type");
    p.GetOrd = [](const TObject* o) { return static_cast<int64_t>((static_cast<const C*>(o)->*Get)()); };
    if constexpr (hasSet) {
      using SetV = typename detail::MemberTraits<decltype(Set)>::Value;
      if constexpr (std::is_same_v<SetV, bool>)
        p.SetOrd = [](TObject* o, int64_t v) { (static_cast<C*>(o)->*Set)(v != 0); };
      else
        p.SetOrd = [](TObject* o, int64_t v) { (static_cast<C*>(o)->*Set)(static_cast<SetV>(v)); };
    }
  }
  return p;
}

}  // namespace zefa
