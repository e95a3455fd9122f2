// Identifiers and scopes: the names of a module (variables, types,
// constants, functions, methods, operators), the scope that owns them with
// its types, and the module's type helper that turns types into stored
// (module index, type index) references and back.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/script_types.h"

namespace zefa {

enum TIDKind : uint8_t { idVar = 0, idType, idConst, idFunc, idMethod, idOp };

// A jump target or function entry: Position -1 while not placed; Holes are
// the operands waiting for it (-p relative operand at p, +p absolute at p).
struct TCodeLabel {
  int32_t Position = -1;
  std::vector<int32_t> Holes;
  int16_t Number = 0;
};

class TBaseID {
 public:
  TBaseID(uint8_t Kind, TBaseType* Type, std::string Name) : IDKind(Kind), Name(std::move(Name)), Type(Type) {}
  virtual ~TBaseID() = default;
  uint8_t IDKind;
  std::string Name;
  TBaseType* Type;
  int32_t ModuleIndex = 0;
  virtual void SetModuleIndex(int32_t Index) { ModuleIndex = Index; }
  virtual void WriteToStream(TTypeHelper& Helper, TModuleWriter& W);
  // Reads one identifier record; Module gives the bounds its fields must keep.
  static std::unique_ptr<TBaseID> CreateFromStream(TTypeHelper& Helper, TModuleReader& R, uint32_t DataSize,
                                                   uint32_t CodeSize);
};

class TTypeID : public TBaseID {
 public:
  TTypeID(const std::string& Name, TBaseType* Type) : TBaseID(idType, Type, Name) {}
};

class TVarID : public TBaseID {
 public:
  TVarID(const std::string& Name, uint8_t Location, int32_t Offset, TBaseType* Type) : TBaseID(idVar, Type, Name) {
    Address.Location = Location;
    Address.Offset = Offset;
  }
  TAddress Address;
  void SetModuleIndex(int32_t Index) override {
    ModuleIndex = Index;
    Address.ModuleIndex = static_cast<int16_t>(Index);
  }
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
};

class TConstID : public TBaseID {
 public:
  TConstID(const std::string& Name, std::string Value, TBaseType* Type)
      : TBaseID(idConst, Type, Name), Value(std::move(Value)) {}
  // The value's bytes (a string constant's characters).
  std::string Value;
  int32_t ValueSize() const { return static_cast<int32_t>(Value.size()); }
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
};

class TFuncID : public TBaseID {
 public:
  TFuncID(const std::string& Name, TBaseType* FunctionType, uint8_t Kind = idFunc)
      : TBaseID(Kind, FunctionType, Name) {}
  uint8_t DefineLevel = 0;
  int32_t ExternalSlot = 0;
  TCodeLabel Label;
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
};

class TMethodID : public TFuncID {
 public:
  TMethodID(const std::string& Name, TBaseType* FunctionType) : TFuncID(Name, FunctionType, idMethod) {}
};

class TOpID : public TBaseID {
 public:
  TOpID(const std::string& Name, uint8_t OpKind) : TBaseID(idOp, nullptr, Name), OpKind(OpKind) {}
  uint8_t OpKind;
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
};

// ASCII letters compared without case, every other byte by its code.
int CompareIdent(const std::string& A, const std::string& B);

class TIDManager {
 public:
  // Null when absent; LastIndex is where Name would be inserted.
  TBaseID* Find(const std::string& Name);
  // Null (and Identifier freed) when the name exists.
  TBaseID* Add(std::unique_ptr<TBaseID> Identifier);
  void Clear();
  int Count() const { return static_cast<int>(ids_.size()); }
  TBaseID* At(int I) const { return ids_[static_cast<size_t>(I)].get(); }
  int LastIndex = 0;

 private:
  std::vector<std::unique_ptr<TBaseID>> ids_;
};

class TTypeManager {
 public:
  explicit TTypeManager(TZCPUModule* Module) : module_(Module) {}
  ~TTypeManager() { Clear(); }
  TBaseType* Add(std::unique_ptr<TBaseType> Type);
  TBaseType* TypeAt(int I) const { return types_[static_cast<size_t>(I)].get(); }
  int Count() const { return static_cast<int>(types_.size()); }
  void Clear();

 private:
  TZCPUModule* module_;
  std::vector<std::unique_ptr<TBaseType>> types_;
};

class TScopeManager {
 public:
  // Becomes Module's current scope.
  TScopeManager(TScopeManager* Parent, TZCPUModule* Module);
  ~TScopeManager();
  int32_t NextOffset = 0;
  TZCPUModule* Module;
  TScopeManager* Parent;
  TTypeManager Types;
  TIDManager IDs;

  TBaseID* Lookup(const std::string& Name);
  TTypeID* AddTypeName(const std::string& Name, TBaseType* Type);
  TVarID* AddVariable(const std::string& Name, TBaseType* Type);
  TFuncID* AddFunction(const std::string& Name, TFuncType* FunctionType);
  TMethodID* AddMethod(const std::string& Name, TFuncType* FunctionType);
  // Value holds the type's size in bytes (a string: its characters).
  // A compound type raises EZefaCompiler "Only simple constant types allowed".
  TConstID* AddConstant(const std::string& Name, TBaseType* Type, const std::string& Value);
  TOpID* AddOperator(const std::string& Name, uint8_t OpKind);
  // The type table, then the identifier table; a nested scope raises
  // EZefaCompiler "Cannot save a nested module state.".
  void Write(TTypeHelper& Helper, TModuleWriter& W);
  void Read(TTypeHelper& Helper, TModuleReader& R, uint32_t DataSize, uint32_t CodeSize);
};

class TModuleTypeHelper : public TTypeHelper {
 public:
  explicit TModuleTypeHelper(TZCPUModule* Module) : module_(Module) {}
  TBaseType* RefToType(uint32_t ModuleIndex, uint32_t TypeIndex) override;
  void TypeToRef(const TBaseType* Type, uint32_t& ModuleIndex, uint32_t& TypeIndex) override;

 private:
  TZCPUModule* module_;
};

}  // namespace zefa
