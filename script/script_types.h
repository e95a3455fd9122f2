// Script types: the type kinds with their sizes, the type classes by
// structure kind, and the members of records and classes. Types are owned by
// the type list of a scope (scopes.h); a type refers to other types without
// owning them, and only to types added before it, so the type graph has no
// cycles and every walk over it ends.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zefa {

class TZCPUModule;
class TModuleReader;
class TModuleWriter;

enum TScriptTypeKind : uint8_t {
  tkBol = 0, tkSht, tkByt, tkSml, tkWrd, tkInt, tkSng, tkDbl, tkExt, tkCur, tkChr, tkStr, tkPtr, tkCpx
};
constexpr int kTypeKindCount = 14;
enum TStructKind : uint8_t { skSimple = 0, skEnum, skArray, skRecord, skFunc, skClass };
enum TMemberKind : uint8_t { mkField = 0, mkClassField, mkMethod, mkProperty };

// Size in bytes of a value of each kind (compound: computed, 0 here).
int32_t TypeKindSize(uint8_t Kind);
// The listing's three-letter text ("bol" ... "cpx"); "?" outside the kinds.
const char* TypeKindText(uint8_t Kind);

class TBaseType;

// Turns types into (module index, type index) references and back.
class TTypeHelper {
 public:
  virtual ~TTypeHelper() = default;
  // (0, 0) answers null; a reference that names no type raises EReadError.
  virtual TBaseType* RefToType(uint32_t ModuleIndex, uint32_t TypeIndex) = 0;
  virtual void TypeToRef(const TBaseType* Type, uint32_t& ModuleIndex, uint32_t& TypeIndex) = 0;
};

// Appends Base + the offset of every string handle inside a value of Type
// (what FinalizeValue releases).
void CollectStringOffsets(TBaseType* Type, uint32_t Base, std::vector<uint32_t>& Offsets);

void WriteTypeRef(TTypeHelper& Helper, TModuleWriter& W, const TBaseType* Type);
TBaseType* ReadTypeRef(TTypeHelper& Helper, TModuleReader& R);

class TBaseType {
 public:
  explicit TBaseType(uint8_t Kind) : TypeKind(Kind) {}
  virtual ~TBaseType() = default;
  TBaseType(const TBaseType&) = delete;
  TBaseType& operator=(const TBaseType&) = delete;

  uint8_t TypeKind;
  uint8_t StructKind = skSimple;
  int32_t Size = 0;
  TZCPUModule* Owner = nullptr;
  int32_t Index = 0;

  virtual int32_t GetSize();
  virtual void WriteToStream(TTypeHelper& Helper, TModuleWriter& W);
  virtual bool NeedsFinalize();
  // Releases the strings inside the value; Value holds at least GetSize() bytes.
  virtual void FinalizeValue(std::span<uint8_t> Value);
  // Depth of the types below this one (bounded on reading).
  int Depth = 0;

  // Reads one whole type record (the structure kind byte first).
  static std::unique_ptr<TBaseType> CreateFromStream(TTypeHelper& Helper, TModuleReader& R);

 protected:
  void WriteCommon(TModuleWriter& W);
};

class TSimpleType : public TBaseType {
 public:
  explicit TSimpleType(uint8_t Kind, int32_t Low = 0, int32_t High = 0) : TBaseType(Kind), Low(Low), High(High) {}
  int32_t Low, High;
  int32_t GetSize() override;
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
};

class TEnumeratedType : public TBaseType {
 public:
  explicit TEnumeratedType(uint8_t HighestOrdinal) : TBaseType(tkByt), HighestOrdinal(HighestOrdinal) {
    StructKind = skEnum;
  }
  uint8_t HighestOrdinal;
  int32_t GetSize() override { return 1; }
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
};

struct TArrayDim {
  int32_t Low, High;
  TBaseType* IndexType;
};

class TArrayType : public TBaseType {
 public:
  explicit TArrayType(TBaseType* Element) : TBaseType(tkCpx), ElementType(Element) { StructKind = skArray; }
  TBaseType* ElementType;
  std::vector<TArrayDim> Dims;
  void AddDimension(int32_t Low, int32_t High, TBaseType* IndexType) { Dims.push_back({Low, High, IndexType}); }
  int DimCount() const { return static_cast<int>(Dims.size()); }
  int32_t DimLow(int I) const;
  int32_t DimHigh(int I) const;
  int64_t DimLength(int I) const { return int64_t{DimHigh(I)} - DimLow(I) + 1; }
  int32_t GetSize() override;
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
  bool NeedsFinalize() override;
  void FinalizeValue(std::span<uint8_t> Value) override;
};

class TStructureType;

class TStructureMember {
 public:
  virtual ~TStructureMember() = default;
  uint8_t MemberKind = mkField;
  TBaseType* Type = nullptr;
  TStructureType* Structure = nullptr;
  virtual void WriteToStream(TTypeHelper& Helper, TModuleWriter& W);
  static std::unique_ptr<TStructureMember> CreateFromStream(TTypeHelper& Helper, TStructureType* Structure,
                                                            TModuleReader& R);
};

class TClassMember : public TStructureMember {
 public:
  uint8_t Visibility = 0;
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
};

class TMethodMember : public TClassMember {
 public:
  uint8_t Options = 0;
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
};

class TPropertyMember : public TClassMember {
 public:
  int32_t ReadIndex = 0, WriteIndex = 0;
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
};

class TStructureType : public TBaseType {
 public:
  TStructureType() : TBaseType(tkCpx) {}
  struct TEntry {
    std::string Name;
    std::unique_ptr<TStructureMember> Member;
  };
  std::vector<TEntry> Members;

  TStructureMember* AddField(const std::string& Name, TBaseType* Type);
  int MemberCount() const { return static_cast<int>(Members.size()); }
  // I from 1 to the count; null outside.
  TStructureMember* Member(int I, std::string* Name = nullptr) const;
  virtual bool FindMember(const std::string& Name, int& Index, TStructureMember*& Member, int32_t& Offset);
  int32_t MembersSize();
  int32_t GetSize() override;
  bool NeedsFinalize() override;
  void FinalizeValue(std::span<uint8_t> Value) override;

 protected:
  void WriteMembers(TTypeHelper& Helper, TModuleWriter& W);
  void ReadMembers(TTypeHelper& Helper, TModuleReader& R);
  friend class TBaseType;
};

class TRecordType : public TStructureType {
 public:
  TRecordType() { StructKind = skRecord; }
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
};

class TClassType : public TStructureType {
 public:
  TClassType(TClassType* Parent, const std::string& ClassName) : Parent(Parent), ClassName(ClassName) {
    StructKind = skClass;
  }
  TClassType* Parent;
  std::string ClassName;
  int32_t InstanceSizeValue = -1;

  TClassMember* AddField(const std::string& Name, TBaseType* Type, uint8_t Visibility);
  TMethodMember* AddMethod(const std::string& Name, TBaseType* FunctionType, uint8_t Options, uint8_t Visibility);
  TPropertyMember* AddProperty(const std::string& Name, TBaseType* Type, int32_t ReadIndex, int32_t WriteIndex,
                               uint8_t Visibility);
  int32_t InstanceSize();
  int32_t GetSize() override { return 4; }
  bool FindMember(const std::string& Name, int& Index, TStructureMember*& Member, int32_t& Offset) override;
  // An object reference owns nothing that a value release could reach.
  bool NeedsFinalize() override { return false; }
  void FinalizeValue(std::span<uint8_t>) override {}
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
};

struct TFuncParam {
  std::string Name;
  TBaseType* Type = nullptr;
  uint8_t VarFlag = 0;
  int32_t DefaultPos = 0;
  int32_t Reserved = 0;
};

struct TAddress {
  uint8_t Location = 0;  // 0 frame (BP), 1 stack (SP), 2 module data
  int16_t ModuleIndex = 0;
  int32_t Offset = 0;
};

class TFuncType : public TBaseType {
 public:
  explicit TFuncType(TBaseType* Result = nullptr) : TBaseType(tkCpx), ResultType(Result) { StructKind = skFunc; }
  std::vector<TFuncParam> Params;
  TBaseType* ResultType;
  TFuncParam& AddParam(const std::string& Name, uint8_t VarFlag);
  int16_t ParamCount() const { return static_cast<int16_t>(Params.size()); }
  TFuncParam* Param(int I) { return I >= 0 && I < ParamCount() ? &Params[static_cast<size_t>(I)] : nullptr; }
  TAddress ParamAddress(int I) const;
  bool SameAs(const TFuncType* Other) const;
  void WriteToStream(TTypeHelper& Helper, TModuleWriter& W) override;
};

}  // namespace zefa
