/*
 * Keeps the identifiers of a scope in a table sorted by name and its types in a numbered table,
 * and moves both to and from a stored module. A name is looked up from the innermost scope
 * outwards, by binary search in each table. Writing puts the types ahead of the identifiers,
 * because an identifier record names its type by module and type index and that reference is
 * resolved as soon as it is read. Each WriteToStream must therefore keep the field order that
 * TBaseID::CreateFromStream expects. Records are checked against the data and code sizes while
 * they are read.
 */
#include "script/scopes.h"

#include <algorithm>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/translation.h"
#include "script/cpu_module.h"
#include "script/module_io.h"

namespace zefa {

namespace {
char Upper(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C; }

// A position equal to CodeSize passes: it marks the end of the code.
void CheckPosition(uint32_t Pos, uint32_t CodeSize) {
  if (Pos > CodeSize) TModuleReader::Fail(Trans("code position past the code"));
}
}  // namespace

// Defines the sort order of the identifier table, so Find and Add depend on it. Letters compare as
// upper case, which puts "aB" before "a_" (66 against 95), and a name that is a prefix of another
// comes first.
int CompareIdent(const std::string& A, const std::string& B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    const auto a = static_cast<uint8_t>(Upper(A[i]));
    const auto b = static_cast<uint8_t>(Upper(B[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

// ---- Identifiers ----

void TBaseID::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  W.Byte(IDKind);
  W.Str(Name);
  WriteTypeRef(Helper, W, Type);
}

void TVarID::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  TBaseID::WriteToStream(Helper, W);
  // Negative offsets come from AddVariable in a nested scope. The common fields are already
  // written when this throws, so the output is incomplete.
  if (Address.Offset < 0) throw EWriteError(Trans("A frame variable cannot be stored"));
  W.Index(Address.Offset);
  W.Byte(Address.Location);
}

void TConstID::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  TBaseID::WriteToStream(Helper, W);
  W.Str(Value);
}

void TFuncID::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  TBaseID::WriteToStream(Helper, W);
  // A function declared but never placed has no body position.
  W.Index(std::max(0, Label.Position));
  // Zero stands for no slot; the reader checks the range of other values only.
  W.Index(ExternalSlot);
}

void TOpID::WriteToStream(TTypeHelper& Helper, TModuleWriter& W) {
  TBaseID::WriteToStream(Helper, W);
  W.Byte(OpKind);
}

// The kind, name and type reference are common to all records and are read before the switch; each
// case then takes its own fields in the order its WriteToStream wrote them. A null type is refused
// for variables, type names and constants, but allowed for functions and operators.
std::unique_ptr<TBaseID> TBaseID::CreateFromStream(TTypeHelper& Helper, TModuleReader& R, uint32_t DataSize,
                                                   uint32_t CodeSize) {
  const uint8_t kind = R.Byte();
  std::string name = R.Str();
  if (name.empty()) TModuleReader::Fail(Trans("identifier without a name"));
  TBaseType* type = ReadTypeRef(Helper, R);
  switch (kind) {
    case idVar: {
      const uint32_t off = R.Index();
      const uint8_t loc = R.Byte();
      if (loc != 2) TModuleReader::Fail(Trans("stored variable outside the module data"));
      if (!type) TModuleReader::Fail(Trans("variable without a type"));
      const int32_t size = std::max(0, type->GetSize());
      // Added in 64 bits, since an offset of 4294967292 plus a size of 8 would wrap to 4 in 32
      // bits and pass.
      if (uint64_t{off} + static_cast<uint64_t>(size) > DataSize)
        TModuleReader::Fail(Trans("variable past the data area"));
      return std::make_unique<TVarID>(name, loc, static_cast<int32_t>(off), type);
    }
    case idType:
      if (!type) TModuleReader::Fail(Trans("type identifier without a type"));
      return std::make_unique<TTypeID>(name, type);
    case idConst: {
      std::string value = R.Str();
      if (!type) TModuleReader::Fail(Trans("constant without a type"));
      if (type->TypeKind == tkCpx) TModuleReader::Fail(Trans("constant of a compound type"));
      // A string constant may have any length; other constants must fill their type exactly, as
      // AddConstant ensures, so an int needs 4 bytes.
      if (type->TypeKind != tkStr && static_cast<int32_t>(value.size()) != type->GetSize())
        TModuleReader::Fail(Trans("constant size does not match its type"));
      return std::make_unique<TConstID>(name, std::move(value), type);
    }
    case idFunc:
    case idMethod: {
      const uint32_t body = R.Index();
      const uint32_t slot = R.Index();
      CheckPosition(body, CodeSize);
      // A slot takes four bytes: with a CodeSize of 100, slot 96 is the last one accepted.
      if (slot != 0 && uint64_t{slot} + 4 > CodeSize) TModuleReader::Fail(Trans("native slot past the code"));
      if (type && type->StructKind != skFunc) TModuleReader::Fail(Trans("function of a type that is no function"));
      std::unique_ptr<TFuncID> f = kind == idFunc ? std::make_unique<TFuncID>(name, type)
                                                  : std::make_unique<TMethodID>(name, type);
      f->Label.Position = static_cast<int32_t>(body);
      f->ExternalSlot = static_cast<int32_t>(slot);
      return f;
    }
    case idOp: {
      auto op = std::make_unique<TOpID>(name, R.Byte());
      // The constructor sets a null type, so the stored one is put in afterwards.
      op->Type = type;
      return op;
    }
    default:
      TModuleReader::Fail(Trans("unknown identifier kind"));
  }
}

// ---- TIDManager ----

TBaseID* TIDManager::Find(const std::string& Name) {
  size_t lo = 0, hi = ids_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const int c = CompareIdent(ids_[mid]->Name, Name);
    if (c == 0) {
      LastIndex = static_cast<int>(mid);
      return ids_[mid].get();
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The search ends with lo at the first name greater than Name. Looking for D in A, C, E moves lo
  // to 2, and inserting there keeps the order.
  LastIndex = static_cast<int>(lo);
  return nullptr;
}

TBaseID* TIDManager::Add(std::unique_ptr<TBaseID> Identifier) {
  // Find is called for its side effect too: it leaves the insertion point in LastIndex. Inserting
  // shifts the positions of later entries, but pointers to identifiers stay valid because the
  // table holds them through unique_ptr.
  if (Find(Identifier->Name)) return nullptr;
  auto it = ids_.insert(ids_.begin() + LastIndex, std::move(Identifier));
  return it->get();
}

void TIDManager::Clear() {
  while (!ids_.empty()) ids_.pop_back();
}

// ---- TTypeManager ----

TBaseType* TTypeManager::Add(std::unique_ptr<TBaseType> Type) {
  if (!Type->Owner) Type->Owner = module_;
  // Indexes start at 1, so that the pair 0, 0 remains free for a null type. An owner set
  // beforehand is kept.
  Type->Index = Count() + 1;
  types_.push_back(std::move(Type));
  return types_.back().get();
}

void TTypeManager::Clear() {
  while (!types_.empty()) types_.pop_back();
}

// ---- TScopeManager ----

TScopeManager::TScopeManager(TScopeManager* Parent, TZCPUModule* Module)
    : Module(Module), Parent(Parent), Types(Module) {
  Module->SetCurrentScope(this);
}

TScopeManager::~TScopeManager() {
  // Identifiers refer to types: they go first.
  IDs.Clear();
  Types.Clear();
}

TBaseID* TScopeManager::Lookup(const std::string& Name) {
  // The first hit wins, so an inner name hides the same name in an outer scope.
  for (TScopeManager* s = this; s; s = s->Parent)
    if (TBaseID* id = s->IDs.Find(Name)) return id;
  return nullptr;
}

TTypeID* TScopeManager::AddTypeName(const std::string& Name, TBaseType* Type) {
  // The cast is sound because IDs.Add returns either the object just passed in or null for a name
  // already taken; the other Add methods rely on the same.
  return static_cast<TTypeID*>(IDs.Add(std::make_unique<TTypeID>(Name, Type)));
}

TVarID* TScopeManager::AddVariable(const std::string& Name, TBaseType* Type) {
  const int32_t size = Type ? std::max(0, Type->GetSize()) : 0;
  // A nested scope grows downwards and the module scope upwards. Variables of 4 and 8 bytes get
  // offsets -4 and -12 in a nested scope, but 0 and 4 in the module scope.
  std::unique_ptr<TVarID> v = Parent ? std::make_unique<TVarID>(Name, 0, -size - NextOffset, Type)
                                     : std::make_unique<TVarID>(Name, 2, NextOffset, Type);
  auto* added = static_cast<TVarID*>(IDs.Add(std::move(v)));
  // A rejected duplicate takes no space.
  if (added) NextOffset += size;
  return added;
}

TFuncID* TScopeManager::AddFunction(const std::string& Name, TFuncType* FunctionType) {
  return static_cast<TFuncID*>(IDs.Add(std::make_unique<TFuncID>(Name, FunctionType)));
}

TMethodID* TScopeManager::AddMethod(const std::string& Name, TFuncType* FunctionType) {
  return static_cast<TMethodID*>(IDs.Add(std::make_unique<TMethodID>(Name, FunctionType)));
}

TConstID* TScopeManager::AddConstant(const std::string& Name, TBaseType* Type, const std::string& Value) {
  if (!Type || Type->TypeKind == tkCpx) throw EZefaCompiler(Trans("Only simple constant types allowed"));
  std::string v = Value;
  // Short values are filled up with zero bytes and long ones cut, so the stored size matches the
  // type when it is read back.
  if (Type->TypeKind != tkStr) v.resize(static_cast<size_t>(Type->GetSize()), '\0');
  return static_cast<TConstID*>(IDs.Add(std::make_unique<TConstID>(Name, std::move(v), Type)));
}

TOpID* TScopeManager::AddOperator(const std::string& Name, uint8_t OpKind) {
  return static_cast<TOpID*>(IDs.Add(std::make_unique<TOpID>(Name, OpKind)));
}

void TScopeManager::Write(TTypeHelper& Helper, TModuleWriter& W) {
  // The scope must also be the module's current one, so saving fails while a nested scope is open.
  if (Parent || Module->Scope() != this) throw EZefaCompiler(Trans("Cannot save a nested module state."));
  W.Index(Types.Count());
  for (int i = 0; i < Types.Count(); ++i) Types.TypeAt(i)->WriteToStream(Helper, W);
  W.Index(IDs.Count());
  for (int i = 0; i < IDs.Count(); ++i) IDs.At(i)->WriteToStream(Helper, W);
}

void TScopeManager::Read(TTypeHelper& Helper, TModuleReader& R, uint32_t DataSize, uint32_t CodeSize) {
  const uint32_t nt = R.Count();
  // Each type enters the table before the next is read, so a later record can refer to it by
  // index.
  for (uint32_t i = 0; i < nt; ++i) Types.Add(TBaseType::CreateFromStream(Helper, R));
  const uint32_t ni = R.Count();
  for (uint32_t i = 0; i < ni; ++i)
    if (!IDs.Add(TBaseID::CreateFromStream(Helper, R, DataSize, CodeSize)))
      TModuleReader::Fail(Trans("duplicate identifier"));
}

// ---- TModuleTypeHelper ----

TBaseType* TModuleTypeHelper::RefToType(uint32_t ModuleIndex, uint32_t TypeIndex) {
  if (ModuleIndex == 0 && TypeIndex == 0) return nullptr;
  if (ModuleIndex > static_cast<uint32_t>(module_->UsedModuleCount()))
    TModuleReader::Fail(Trans("type reference to a missing module"));
  TZCPUModule* m = module_->UsedModule(static_cast<int>(ModuleIndex));
  // An empty entry, or one of a project item that is only bound later.
  if (!m) TModuleReader::Fail(Trans("type reference to a module that is not loaded"));
  TScopeManager* scope = m->ModuleScope();
  // TypeIndex is one-based while TypeAt counts from 0; index 0 is accepted only in the null pair
  // above.
  if (TypeIndex < 1 || TypeIndex > static_cast<uint32_t>(scope->Types.Count()))
    TModuleReader::Fail(Trans("type reference to a missing type"));
  return scope->Types.TypeAt(static_cast<int>(TypeIndex) - 1);
}

void TModuleTypeHelper::TypeToRef(const TBaseType* Type, uint32_t& ModuleIndex, uint32_t& TypeIndex) {
  const int m = Type->Owner == module_ ? 0 : module_->UsedModuleIndex(Type->Owner);
  // Zero from UsedModuleIndex is refused for a foreign type, because module index 0 would be read
  // back as this module's own type.
  if (m < 0 || (m == 0 && Type->Owner != module_))
    throw EWriteError(Trans("A type of a module that is not used cannot be stored"));
  ModuleIndex = static_cast<uint32_t>(m);
  TypeIndex = static_cast<uint32_t>(Type->Index);
}

}  // namespace zefa
