/*
 * Works out the layout of script types, releases the strings inside their values and converts
 * types to and from their stored form. Sizes are computed on demand from elements and members and
 * then cached, with a Size of 0 meaning not yet known, so a type should be complete before its
 * size is first asked for. The same layout drives the walks that find and release string handles.
 * CreateFromStream reads a common header, then the fields of the structure kind in the order
 * WriteToStream wrote them, and finally checks nesting depth and size against the layout.
 * References between types are not owned; they go through the type helper as index pairs.
 */
#include "script/script_types.h"

#include <cstring>

#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/classes/exceptions.h"
#include "script/module_io.h"
#include "script/vm_handles.h"

namespace zefa {

namespace {
// Both tables are indexed by type kind and must stay in step: index 5 is int with 4 bytes. The
// entry for cpx is 0 because a compound type gets its size from its parts.
constexpr int32_t kKindSizes[kTypeKindCount] = {1, 1, 1, 2, 2, 4, 4, 8, 10, 8, 1, 4, 4, 0};
constexpr const char* kKindTexts[kTypeKindCount] = {"bol", "sht", "byt", "sml", "wrd", "int", "sng",
                                                     "dbl", "ext", "cur", "chr", "str", "ptr", "cpx"};
// Types refer to earlier types only; this bounds how deep a chain of them
// (and so every recursive walk) can go.
constexpr int kMaxTypeDepth = 64;
// No value the engine handles is larger than a data area.
constexpr int64_t kMaxTypeSize = int64_t{1} << 24;

// A null reference adds no depth, and a type that refers to nothing counts as 1 for the type that
// uses it.
int RefDepth(const TBaseType* T) { return T ? T->Depth + 1 : 0; }

// Without the check -1 would be stored as 4294967295, which the reader refuses as larger than
// INT32_MAX.
uint32_t StoredBound(int32_t V) {
  // Bounds and offsets have no negative stored form.
  if (V < 0) throw EWriteError(Trans("A negative bound cannot be stored"));
  return static_cast<uint32_t>(V);
}
}  // namespace

int32_t TypeKindSize(uint8_t Kind) { return Kind < kTypeKindCount ? kKindSizes[Kind] : 0; }
const char* TypeKindText(uint8_t Kind) { return Kind < kTypeKindCount ? kKindTexts[Kind] : "?"; }

// Null is stored as 0, 0. A type held in a type table cannot produce that pair, since its index is
// at least 1.
void WriteTypeRef(TTypeHelper& Helper, TModuleWriter& W, const TBaseType* Type) {
  uint32_t m = 0, t = 0;
  if (Type) Helper.TypeToRef(Type, m, t);
  W.Index(m);
  W.Index(t);
}

TBaseType* ReadTypeRef(TTypeHelper& Helper, TModuleReader& R) {
  // Two separate statements fix the reading order; as arguments of one call the two reads could
  // happen in either order.
  const uint32_t m = R.Index();
  const uint32_t t = R.Index();
  return Helper.RefToType(m, t);
}

// Appends the position of each string handle in a value that starts at Base. For a record of an
// int, a str and an array of two str at base 100, the result is 104, 108 and 112. Existing entries
// of Offsets are kept.
void CollectStringOffsets(TBaseType* Type, uint32_t Base, std::vector<uint32_t>& Offsets) {
  if (!Type || !Type->NeedsFinalize()) return;
  switch (Type->StructKind) {
    case skArray: {
      auto* a = static_cast<TArrayType*>(Type);
      const auto es = static_cast<uint32_t>(std::max(0, a->ElementType->GetSize()));
      const auto size = static_cast<uint32_t>(std::max(0, a->GetSize()));
      // An element size of 0 would never advance the loop, so it is excluded first.
      for (uint32_t off = 0; es > 0 && off + es <= size; off += es) CollectStringOffsets(a->ElementType, Base + off, Offsets);
      break;
    }
    case skRecord: {
      uint32_t off = 0;
      for (auto& e : static_cast<TStructureType*>(Type)->Members) {
        CollectStringOffsets(e.Member->Type, Base + off, Offsets);
        // Must advance just as MembersSize adds up the sizes: a member without a type takes no
        // space.
        if (e.Member->Type) off += static_cast<uint32_t>(std::max(0, e.Member->Type->GetSize()));
      }
      break;
    }
    // A class adds no offsets here, even if its members hold strings.
    case skClass:
      break;
    default:
      // A handle takes four bytes, so a smaller string type has no room for one.
      if (Type->TypeKind == tkStr && Type->GetSize() >= 4) Offsets.push_back(Base);
  }
}

// ---- TBaseType ----

int32_t TBaseType::GetSize() { return Size; }
bool TBaseType::NeedsFinalize() { return TypeKind == tkStr; }

void TBaseType::FinalizeValue(std::span<uint8_t> Value) {
  if (TypeKind != tkStr || Value.size() < 4) return;
  uint32_t h;
  // Copied bytewise because packed members can leave the handle unaligned. It is zeroed before the
  // release, so finalizing the same bytes again does not release the same handle twice.
  std::memcpy(&h, Value.data(), 4);
  std::memset(Value.data(), 0, 4);
  TStringPool::Instance().Release(h);
}

// Writes the header that CreateFromStream reads first. A size of -1, the mark of a type that is
// too large, goes out as 0.
void TBaseType::WriteCommon(TModuleWriter& W) {
  W.Byte(StructKind);
  // The computed size, so that what is written reads back to the same bytes.
  W.Int32(std::max(0, GetSize()));
  W.Byte(TypeKind);
}

void TBaseType::WriteToStream(TTypeHelper&, TModuleWriter& W) { WriteCommon(W); }

std::unique_ptr<TBaseType> TBaseType::CreateFromStream(TTypeHelper& Helper, TModuleReader& R) {
  const uint8_t sk = R.Byte();
  const int32_t size = R.Int32();
  const uint8_t kind = R.Byte();
  if (kind >= kTypeKindCount) TModuleReader::Fail(Trans("unknown type kind"));
  std::unique_ptr<TBaseType> t;
  switch (sk) {
    case skSimple: {
      const int32_t lo = R.Int32(), hi = R.Int32();
      t = std::make_unique<TSimpleType>(kind, lo, hi);
      break;
    }
    case skEnum: {
      auto e = std::make_unique<TEnumeratedType>(R.Byte());
      t = std::move(e);
      break;
    }
    case skArray: {
      const uint32_t n = R.Count();
      std::vector<TArrayDim> dims;
      dims.reserve(n);
      int depth = 0;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t lo = R.Index(), hi = R.Index();
        TBaseType* it = ReadTypeRef(Helper, R);
        depth = std::max(depth, RefDepth(it));
        // Checked before the casts, so the bounds kept in TArrayDim are never negative when they
        // come from a stream.
        if (lo > INT32_MAX || hi > INT32_MAX) TModuleReader::Fail(Trans("array bound out of range"));
        dims.push_back({static_cast<int32_t>(lo), static_cast<int32_t>(hi), it});
      }
      TBaseType* elem = ReadTypeRef(Helper, R);
      if (!elem) TModuleReader::Fail(Trans("array without an element type"));
      auto a = std::make_unique<TArrayType>(elem);
      a->Dims = std::move(dims);
      // Index types count towards the depth as well as the element type.
      a->Depth = std::max(depth, RefDepth(elem));
      t = std::move(a);
      break;
    }
    case skRecord: {
      auto rec = std::make_unique<TRecordType>();
      rec->ReadMembers(Helper, R);
      t = std::move(rec);
      break;
    }
    case skFunc: {
      auto f = std::make_unique<TFuncType>();
      const uint32_t n = R.Count();
      if (n > INT16_MAX) TModuleReader::Fail(Trans("too many parameters"));
      int depth = 0;
      for (uint32_t i = 0; i < n; ++i) {
        TFuncParam p;
        p.Name = R.Str();
        p.VarFlag = R.Byte();
        p.Type = ReadTypeRef(Helper, R);
        depth = std::max(depth, RefDepth(p.Type));
        const uint32_t def = R.Index();
        const uint32_t res = R.Index();
        if (def > INT32_MAX || res > INT32_MAX) TModuleReader::Fail(Trans("parameter out of range"));
        p.DefaultPos = static_cast<int32_t>(def);
        p.Reserved = static_cast<int32_t>(res);
        f->Params.push_back(std::move(p));
      }
      f->ResultType = ReadTypeRef(Helper, R);
      f->Depth = std::max(depth, RefDepth(f->ResultType));
      t = std::move(f);
      break;
    }
    case skClass: {
      auto c = std::make_unique<TClassType>(nullptr, "");
      c->ReadMembers(Helper, R);
      TBaseType* parent = ReadTypeRef(Helper, R);
      // The static_cast below is valid only for a class, so the structure kind is tested first. A
      // null parent is allowed.
      if (parent && parent->StructKind != skClass) TModuleReader::Fail(Trans("parent is not a class"));
      c->Parent = static_cast<TClassType*>(parent);
      c->Depth = std::max(c->Depth, RefDepth(parent));
      c->ClassName = R.Str();
      const uint32_t inst = R.Index();
      // InstanceSize caches its result, so it may be called only now that both members and parent
      // are in place.
      const int32_t expected = c->InstanceSize();
      if (expected < 0 || inst != static_cast<uint32_t>(expected))
        TModuleReader::Fail(Trans("class instance size does not match its members"));
      t = std::move(c);
      break;
    }
    default:
      TModuleReader::Fail(Trans("unknown structure kind"));
  }
  // Has to precede GetSize below, which for a simple type looks up the size by this kind.
  t->TypeKind = kind;
  // Tested before GetSize, which follows the references recursively. Referenced types read earlier
  // have passed the same test, so the recursion stays bounded.
  if (t->Depth > kMaxTypeDepth) TModuleReader::Fail(Trans("types nested too deeply"));
  // The stored size must be the one the type's layout gives, so that value
  // releases never walk past a value.
  t->Size = 0;
  const int64_t computed = t->GetSize();
  if (computed < 0 || computed > kMaxTypeSize) TModuleReader::Fail(Trans("type too large"));
  // A stored 0 counts as not stated and is replaced by the computed size; any other value must
  // match.
  if (size != 0 && size != computed) TModuleReader::Fail(Trans("type size does not match its layout"));
  t->Size = static_cast<int32_t>(computed);
  return t;
}

// ---- TSimpleType ----

int32_t TSimpleType::GetSize() {
  // A kind of size 0 is looked up again on each call, with the same result.
  if (Size == 0) Size = TypeKindSize(TypeKind);
  return Size;
}

void TSimpleType::WriteToStream(TTypeHelper&, TModuleWriter& W) {
  WriteCommon(W);
  W.Int32(Low);
  W.Int32(High);
}

void TEnumeratedType::WriteToStream(TTypeHelper&, TModuleWriter& W) {
  WriteCommon(W);
  W.Byte(HighestOrdinal);
}

// ---- TArrayType ----

int32_t TArrayType::DimLow(int I) const { return I >= 0 && I < DimCount() ? Dims[static_cast<size_t>(I)].Low : 0; }
int32_t TArrayType::DimHigh(int I) const { return I >= 0 && I < DimCount() ? Dims[static_cast<size_t>(I)].High : 0; }

// Multiplies the element size by each dimension's length: lengths 10 and 5 over 4-byte elements
// give 200. Without dimensions the array is as large as one element, and an empty dimension makes
// it 0.
int32_t TArrayType::GetSize() {
  if (Size == 0) {
    int64_t s = ElementType ? ElementType->GetSize() : 0;
    for (int i = 0; i < DimCount(); ++i) {
      const int64_t len = DimLength(i);
      if (len <= 0) {
        s = 0;
        break;
      }
      s *= len;
      // Testing after each factor keeps the product far inside 64 bits. Size stays 0 here, so
      // later calls compute and return -1 again.
      if (s > kMaxTypeSize) return -1;  // refused by the reader and the compiler
    }
    Size = static_cast<int32_t>(s);
  }
  return Size;
}

void TArrayType::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  WriteCommon(W);
  W.Index(DimCount());
  for (const TArrayDim& d : Dims) {
    // Throws on a negative bound, when the header is already written.
    W.Index(StoredBound(d.Low));
    W.Index(StoredBound(d.High));
    WriteTypeRef(Helper, W, d.IndexType);
  }
  WriteTypeRef(Helper, W, ElementType);
}

bool TArrayType::NeedsFinalize() { return ElementType && ElementType->NeedsFinalize(); }

void TArrayType::FinalizeValue(std::span<uint8_t> Value) {
  if (!NeedsFinalize()) return;
  const int32_t es = ElementType->GetSize();
  // Also protects the division below from a zero element size.
  if (es <= 0) return;
  int64_t count = 1;
  for (int i = 0; i < DimCount(); ++i) count *= std::max<int64_t>(0, DimLength(i));
  // Limited both by the declared count and by the bytes given: ten 4-byte elements over 24 bytes
  // release only six.
  const size_t n = std::min<size_t>(static_cast<size_t>(count), Value.size() / static_cast<size_t>(es));
  // Each element receives the rest of the value, not just its own bytes, so an element type's
  // FinalizeValue must stop at its own size.
  for (size_t i = 0; i < n; ++i) ElementType->FinalizeValue(Value.subspan(i * static_cast<size_t>(es)));
}

// ---- Members ----

void TStructureMember::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  W.Byte(MemberKind);
  WriteTypeRef(Helper, W, Type);
}

void TClassMember::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  // The parent's fields go first at each level, giving kind, type, visibility and then the options
  // or indexes. TStructureMember::CreateFromStream depends on that order.
  TStructureMember::WriteToStream(Helper, W);
  W.Byte(Visibility);
}

void TMethodMember::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  TClassMember::WriteToStream(Helper, W);
  W.Byte(Options);
}

void TPropertyMember::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  TClassMember::WriteToStream(Helper, W);
  W.Index(StoredBound(ReadIndex));
  W.Index(StoredBound(WriteIndex));
}

std::unique_ptr<TStructureMember> TStructureMember::CreateFromStream(TTypeHelper& Helper, TStructureType* Structure,
                                                                     TModuleReader& R) {
  const uint8_t kind = R.Byte();
  std::unique_ptr<TStructureMember> m;
  switch (kind) {
    case mkField: m = std::make_unique<TStructureMember>(); break;
    case mkClassField: m = std::make_unique<TClassMember>(); break;
    case mkMethod: m = std::make_unique<TMethodMember>(); break;
    case mkProperty: m = std::make_unique<TPropertyMember>(); break;
    default: TModuleReader::Fail(Trans("unknown member kind"));
  }
  m->MemberKind = kind;
  m->Structure = Structure;
  m->Type = ReadTypeRef(Helper, R);
  // The cast holds because each kind other than mkField creates a TClassMember or a class derived
  // from it; a new kind must keep to this.
  if (kind != mkField) static_cast<TClassMember*>(m.get())->Visibility = R.Byte();
  if (kind == mkMethod) static_cast<TMethodMember*>(m.get())->Options = R.Byte();
  if (kind == mkProperty) {
    auto* p = static_cast<TPropertyMember*>(m.get());
    const uint32_t ri = R.Index(), wi = R.Index();
    if (ri > INT32_MAX || wi > INT32_MAX) TModuleReader::Fail(Trans("property index out of range"));
    p->ReadIndex = static_cast<int32_t>(ri);
    p->WriteIndex = static_cast<int32_t>(wi);
  }
  return m;
}

// ---- TStructureType ----

TStructureMember* TStructureType::AddField(const std::string& Name, TBaseType* Type) {
  auto m = std::make_unique<TStructureMember>();
  m->Type = Type;
  m->Structure = this;
  Members.push_back({Name, std::move(m)});
  // The pointer stays valid when Members grows, since the entries hold their members through
  // unique_ptr.
  return Members.back().Member.get();
}

TStructureMember* TStructureType::Member(int I, std::string* Name) const {
  // Member numbers start at 1. For a number out of range Name is left untouched.
  if (I < 1 || I > MemberCount()) return nullptr;
  const TEntry& e = Members[static_cast<size_t>(I - 1)];
  if (Name) *Name = e.Name;
  return e.Member.get();
}

// Adds up the sizes of the members passed on the way, so after fields of 4 and 2 bytes the third
// has Index 3 and Offset 6. The first matching name wins, and a miss clears all three outputs.
bool TStructureType::FindMember(const std::string& Name, int& Index, TStructureMember*& Member, int32_t& Offset) {
  int32_t off = 0;
  for (size_t i = 0; i < Members.size(); ++i) {
    if (SameText(Members[i].Name, Name)) {
      Index = static_cast<int>(i) + 1;
      Member = Members[i].Member.get();
      Offset = off;
      return true;
    }
    if (Members[i].Member->Type) off += Members[i].Member->Type->GetSize();
  }
  Index = 0;
  Member = nullptr;
  Offset = 0;
  return false;
}

int32_t TStructureType::MembersSize() {
  int64_t s = 0;
  for (auto& e : Members)
    if (e.Member->Type) s += e.Member->Type->GetSize();
  // Summed in 64 bits so that many large members cannot wrap before the limit is tested.
  return s > kMaxTypeSize ? -1 : static_cast<int32_t>(s);
}

int32_t TStructureType::GetSize() {
  // Unlike in TArrayType, a result of -1 is cached too. An empty structure stays at 0 and is
  // summed again each time.
  if (Size == 0) Size = MembersSize();
  return Size;
}

bool TStructureType::NeedsFinalize() {
  for (auto& e : Members)
    if (e.Member->Type && e.Member->Type->NeedsFinalize()) return true;
  return false;
}

void TStructureType::FinalizeValue(std::span<uint8_t> Value) {
  size_t off = 0;
  for (auto& e : Members) {
    TBaseType* t = e.Member->Type;
    if (!t) continue;
    const auto s = static_cast<size_t>(std::max(0, t->GetSize()));
    // A value that is too short ends the walk at the first member that does not fit whole.
    if (off + s > Value.size()) return;
    t->FinalizeValue(Value.subspan(off, s));
    off += s;
  }
}

void TStructureType::WriteMembers(TTypeHelper& Helper, TModuleWriter& W) {
  W.Index(MemberCount());
  for (auto& e : Members) {
    W.Str(e.Name);
    e.Member->WriteToStream(Helper, W);
  }
}

// Raises Depth with each member, which CreateFromStream then checks against the limit. StructKind
// must already be set, because it decides which member kinds are accepted.
void TStructureType::ReadMembers(TTypeHelper& Helper, TModuleReader& R) {
  const uint32_t n = R.Count();
  for (uint32_t i = 0; i < n; ++i) {
    std::string name = R.Str();
    auto m = TStructureMember::CreateFromStream(Helper, this, R);
    if (StructKind == skRecord && m->MemberKind != mkField) TModuleReader::Fail(Trans("record member of a class kind"));
    if (StructKind == skClass && m->MemberKind == mkField) TModuleReader::Fail(Trans("class member of a record kind"));
    Depth = std::max(Depth, RefDepth(m->Type));
    Members.push_back({std::move(name), std::move(m)});
  }
}

void TRecordType::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  WriteCommon(W);
  WriteMembers(Helper, W);
}

// ---- TClassType ----

TClassMember* TClassType::AddField(const std::string& Name, TBaseType* Type, uint8_t Visibility) {
  auto m = std::make_unique<TClassMember>();
  // ReadMembers refuses mkField in a class, so class fields carry their own kind.
  m->MemberKind = mkClassField;
  m->Type = Type;
  m->Structure = this;
  m->Visibility = Visibility;
  Members.push_back({Name, std::move(m)});
  return static_cast<TClassMember*>(Members.back().Member.get());
}

TMethodMember* TClassType::AddMethod(const std::string& Name, TBaseType* FunctionType, uint8_t Options,
                                     uint8_t Visibility) {
  auto m = std::make_unique<TMethodMember>();
  m->MemberKind = mkMethod;
  m->Type = FunctionType;
  m->Structure = this;
  m->Options = Options;
  m->Visibility = Visibility;
  Members.push_back({Name, std::move(m)});
  return static_cast<TMethodMember*>(Members.back().Member.get());
}

TPropertyMember* TClassType::AddProperty(const std::string& Name, TBaseType* Type, int32_t ReadIndex,
                                         int32_t WriteIndex, uint8_t Visibility) {
  auto m = std::make_unique<TPropertyMember>();
  m->MemberKind = mkProperty;
  m->Type = Type;
  m->Structure = this;
  // Negative indexes are accepted here, but such a property cannot be stored: its WriteToStream
  // throws.
  m->ReadIndex = ReadIndex;
  m->WriteIndex = WriteIndex;
  m->Visibility = Visibility;
  Members.push_back({Name, std::move(m)});
  return static_cast<TPropertyMember*>(Members.back().Member.get());
}

// The parent chain comes first: a parent of 12 bytes and own members of 8 give 20. The value -1
// means both not computed and too large, so an oversized class is computed again on each call.
int32_t TClassType::InstanceSize() {
  if (InstanceSizeValue == -1) {
    const int64_t s = int64_t{Parent ? Parent->InstanceSize() : 0} + MembersSize();
    InstanceSizeValue = s > kMaxTypeSize ? -1 : static_cast<int32_t>(s);
  }
  return InstanceSizeValue;
}

bool TClassType::FindMember(const std::string& Name, int& Index, TStructureMember*& Member, int32_t& Offset) {
  // A class's own members hide those of its parents. Index and Offset count within the class that
  // declares the member, which Member->Structure identifies; parent sizes are not added.
  for (TClassType* c = this; c; c = c->Parent)
    if (c->TStructureType::FindMember(Name, Index, Member, Offset)) return true;
  return false;
}

void TClassType::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  WriteCommon(W);
  WriteMembers(Helper, W);
  // Parent, name and instance size follow the members, in the order the reader needs to verify the
  // instance size last.
  WriteTypeRef(Helper, W, Parent);
  W.Str(ClassName);
  W.Index(std::max(0, InstanceSize()));
}

// ---- TFuncType ----

TFuncParam& TFuncType::AddParam(const std::string& Name, uint8_t VarFlag) {
  Params.push_back(TFuncParam{Name, nullptr, VarFlag, 0, 0});
  // Type is still null and is left to the caller. The reference may dangle after the next
  // AddParam, because Params can move when it grows.
  return Params.back();
}

TAddress TFuncType::ParamAddress(int I) const {
  const int n = ParamCount();
  TAddress a;
  a.Location = 0;
  // Each parameter takes a 4-byte slot whatever its type, and the last one lies lowest: with three
  // parameters the offsets are 20, 16 and 12. An index out of range gives the slot above them,
  // here 24.
  a.Offset = (I >= 0 && I < n) ? 12 + 4 * (n - 1 - I) : 12 + 4 * n;
  return a;
}

bool TFuncType::SameAs(const TFuncType* Other) const {
  if (!Other) return false;
  // With no parameters of its own, this type matches any parameter list of Other and only the
  // result is compared, so swapping the two sides can change the answer.
  if (!Params.empty() && Params.size() != Other->Params.size()) return false;
  for (size_t i = 0; i < Params.size(); ++i) {
    const TFuncParam& a = Params[i];
    const TFuncParam& b = Other->Params[i];
    // Types are compared by pointer: two separate types with the same layout differ.
    if (!SameText(a.Name, b.Name) || a.Type != b.Type || a.VarFlag != b.VarFlag || a.DefaultPos != b.DefaultPos)
      return false;
  }
  return ResultType == Other->ResultType;
}

void TFuncType::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  WriteCommon(W);
  W.Index(ParamCount());
  for (const TFuncParam& p : Params) {
    W.Str(p.Name);
    W.Byte(p.VarFlag);
    WriteTypeRef(Helper, W, p.Type);
    // A negative default position or reserved value cannot be stored and throws here.
    W.Index(StoredBound(p.DefaultPos));
    W.Index(StoredBound(p.Reserved));
  }
  WriteTypeRef(Helper, W, ResultType);
}

}  // namespace zefa
