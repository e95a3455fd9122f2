// The compiler of the script dialect ("Delphi"): module sections,
// declarations, function frames and statements, in two passes so that
// modules importing each other see each other's definitions.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/compiler_registry.h"
#include "script/expression.h"
#include "script/scopes.h"

namespace zefa {

class TCodeManager;
class TListingSink;
class TZefaParser;

class TZefaDelphiCompiler : public TZefaCompiler {
 public:
  TZefaDelphiCompiler();
  ~TZefaDelphiCompiler() override;
  static std::string LanguageName() { return "Delphi"; }
  void Compile(TStream& Source, const std::string& ItemName, bool FirstPass, TZCPUModule* Module) override;
  // Compiles a text already in memory (tests, the console compiler).
  void CompileText(const std::string& Source, bool FirstPass, TZCPUModule* Module);

  // Told about every listing line while compiling; not owned.
  TListingSink* Listing = nullptr;

 private:
  enum TSection : uint8_t { secHeader = 0, secDefinition, secImplementation, secCreation, secDestruction };
  enum TDecl : uint8_t { declNone = 0, declConst, declType, declVar };
  struct TFreeEntry {
    TBaseType* Type;
    TAddress Address;
  };
  struct TFunctionContext {
    TScopeManager* Scope = nullptr;
    std::vector<TFreeEntry> Frees;
    int32_t FrameBase = 0;
    int32_t Temps = 0;
    TTempMap TempMap;
  };

  void Pass1();
  void Pass2();
  void SectionLoop();
  void FinishModule();
  void ImportList();
  void Declaration(TDecl Section, std::vector<TFreeEntry>* Frees);
  void ConstDecl(const std::string& Name);
  void TypeDecl(const std::string& Name);
  void VarDecl(const std::string& FirstName, std::vector<TFreeEntry>* Frees);
  TBaseType* VarType();
  TBaseType* EnumType(const std::string& Name);
  TBaseType* ArrayType();
  void Range(TArrayType& Array);
  TBaseType* RecordType(const std::string& Name);
  TBaseType* ClassType(const std::string& Name);
  std::unique_ptr<TFuncType> Signature();
  TBaseType* TypeName(int NotDeclared, int NotType);
  void FunctionDecl();
  void NativeStub(TFuncID* Function, TFuncType* Type, bool IsMethod, const std::string& FullName);
  void FunctionBody(TFuncID* Function, TFuncType* Type, TClassType* Class, const std::string& FullName);
  bool SameHeader(const TFuncType* Old, const TFuncType* New) const;

  bool ParseStatement(const std::vector<std::string>& Terminators);
  void Statements(const std::vector<std::string>& Terminators);
  void ExpressionStatement();
  void IfStatement();
  void ForStatement();
  void LoopStatement();
  void GenerateExpression();
  void Nest();
  void Unnest() { --nesting_; }
  bool IsWord(const char* Word) const;

  TBaseType* AddType(std::unique_ptr<TBaseType> Type);

  bool definition_ = false;
  uint8_t section_ = secHeader;
  bool destructionGiven_ = false;
  std::vector<TFreeEntry> moduleVars_;
  std::unique_ptr<TZefaParser> parser_;
  std::unique_ptr<TCodeManager> code_;
  std::unique_ptr<TExpression> expr_;
  TZCPUModule* module_ = nullptr;
  TBasicTypes basics_;
  TFunctionContext* function_ = nullptr;
  int32_t nesting_ = 0;
};

// What the start-up table queues under "ZFCL": registers the class with the
// compiler registry (once, however often the queue runs).
void RegisterDelphiCompiler();

}  // namespace zefa
