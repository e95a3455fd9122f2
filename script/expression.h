// The expression compiler: reads one expression from the tokenizer, turns it
// into postfix items with types, folds constant operations, and emits the
// byte code that leaves the address of the expression's value on the stack.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/script_types.h"

namespace zefa {

class TBaseID;
class TCodeManager;
class TFuncID;
class TListingSink;
class TZCPUModule;
class TZefaParser;

// The operand classes the operators accept and compute in.
enum TOperandClass : uint8_t { ocBol = 0, ocInt, ocExt, ocCur, ocChr, ocStr, ocPtr, ocCpx, ocNone = 255 };

enum TItemKind : uint8_t { ikVariable = 0, ikConstant = 2, ikCall = 3, ikOperator = 5 };

struct TCodeListItem {
  TBaseType* Type = nullptr;       // what the item computes in
  TBaseType* ResultType = nullptr;  // what its value is (a comparison: BOOLEAN)
  TBaseType* ConvType = nullptr;    // what its consumer needs
  int32_t TempSize = 0;
  int32_t TempOffset = 0;
  int32_t TotalBefore = -1;  // the running total before its temporary was taken
  int32_t Line = 0, Column = 0;
  uint8_t Kind = ikVariable;
  TAddress Address;
  bool IsDefault = false;
  bool IsResult = false;
  TBaseID* Ident = nullptr;
  std::vector<std::shared_ptr<TCodeListItem>> Operands;
  TFuncType* FuncType = nullptr;
  TFuncID* Func = nullptr;
  int32_t ModuleIndex = 0;
  bool IsMethod = false;
  int32_t ArgCount = 0;
  std::shared_ptr<TCodeListItem> Placeholder;  // a call's result placeholder
  uint8_t OpCode = 0;
  std::string StrConst;  // a string or character constant's bytes
  std::string Value;     // any other constant: the type's size in bytes
};
using TItemRef = std::shared_ptr<TCodeListItem>;

struct TOpStackItem {
  int32_t Depth = 0;
  uint8_t Priority = 0;
  uint8_t OpCode = 0;
  TFuncType* FuncType = nullptr;
  TFuncID* Func = nullptr;
  int32_t ModuleIndex = 0;
  int32_t ArgCount = 0;
  bool IsMethod = false;
  // The call's result placeholder, so that folding can drop it.
  TItemRef Result;
  int32_t Line = 0, Column = 0;
  std::string Name;
};

// The six basic types of the compile's SYSTEM module, by operand class.
struct TBasicTypes {
  TBaseType* ByClass[6] = {};
  TFuncID* Ord = nullptr;
};

// Frame-relative temporaries of one function: each byte keeps the use it was
// first given, string or other, so that a string slot never holds bytes an
// earlier number left there (any pass of a loop may run either first).
struct TTempMap {
  std::vector<uint8_t> Use;  // 0 unused, 1 string slot bytes, 2 other
  std::vector<uint8_t> StringStart;
};

class TExpression {
 public:
  TExpression(TZCPUModule* Module, TCodeManager* Code, TZefaParser* Parser, const TBasicTypes& Basics);
  ~TExpression();

  void Parse(const std::vector<std::string>& Terminators, bool ValueNeeded);
  // Emits the code; FrameBase is the size of the function's locals, MaxTemp
  // grows to the largest total of temporaries in use.
  void Generate(int32_t& MaxTemp, int32_t FrameBase, TTempMap& Temps);
  void Clear();
  void EmitFree(const TAddress& Address, TBaseType* Type);

  TCodeListItem* Result() const { return result_.get(); }
  const std::vector<TItemRef>& CodeList() const { return codeList_; }
  bool Empty() const { return codeList_.empty(); }
  // The result is a value (not an assignment or a call without result).
  bool LeavesValue() const;
  // Folded integer value of a constant result (ordinal of a BOOLEAN, CHAR
  // or enumeration constant).
  static bool OrdinalOf(const TCodeListItem& Item, int32_t& Value);
  // A constant's bytes as a value of type To (numbers converted, a string or
  // character as its bytes and a zero); false when it does not convert.
  static bool ConstantBytes(const TCodeListItem& Item, TBaseType* To, std::string& Out);

  static TOperandClass ClassOf(const TBaseType* Type);
  TBaseType* BasicType(TOperandClass Class) const;

  TListingSink* Listing = nullptr;
  // The scope of the function being compiled (null at module level): names
  // of the frames of enclosing functions are out of reach.
  void SetFunctionScope(void* Scope) { functionScope_ = Scope; }

 private:
  void Reduce(uint8_t Code);
  void AddItem(const TItemRef& Item);
  void ReduceEntry(TOpStackItem Entry);
  TOperandClass CombineClasses(const TCodeListItem& L, const TCodeListItem& R, uint8_t Code);
  bool FoldConstants(const TOpStackItem& Entry);
  void PushCall(TFuncID* Function, int32_t ModuleIndex, bool IsMethod);
  void CloseParen(bool EmptyArgument);
  void Comma(bool EmptyArgument);
  void AddDefault(TOpStackItem& Call);
  void Member();
  void AddPlaceholders(TOpStackItem& Call);
  void FinishArgument(TOpStackItem& Call);
  void LastArgument(TOpStackItem& Call);
  void Operator(uint8_t Code, const std::string& Name);
  TItemRef NewItem(uint8_t Kind);
  TItemRef MakeConst(TBaseType* Type, const std::string& Value, const std::string& Str = {});
  TBaseID* Lookup(const std::string& Name);
  void RemoveFromCode(const TCodeListItem* Item);
  TItemRef PopCalc();
  [[noreturn]] void ErrorAt(const TCodeListItem& Item, int Code, const std::string& Argument = {});

  // Generation.
  int32_t AllocTemp(int32_t Size, bool IsString);
  void GiveBack(const TCodeListItem& Item);
  void ConvertItem(TCodeListItem& Item, TBaseType* From);
  void GenConstant(TCodeListItem& Item);
  void GenVariable(TCodeListItem& Item);
  void GenCall(TCodeListItem& Item);
  void GenOperator(TCodeListItem& Item);
  TAddress TempAddress(int32_t Offset) const { return TAddress{0, 0, Offset}; }
  bool NeedsFree(const TBaseType* Type) const;

  TZCPUModule* module_;
  TCodeManager* code_;
  TZefaParser* parser_;
  TBasicTypes basics_;
  void* functionScope_ = nullptr;

  std::vector<TItemRef> codeList_;
  std::vector<TOpStackItem> opStack_;
  std::vector<TItemRef> calcStack_;
  TItemRef result_;
  bool valueNeeded_ = false;
  int32_t depth_ = 0;
  bool pendingSetter_ = false;
  int32_t setterDepth_ = 0;
  bool setterAssigned_ = false;

  // Generation state.
  int32_t total_ = 0;
  int32_t frameBase_ = 0;
  int32_t* maxTemp_ = nullptr;
  TTempMap* temps_ = nullptr;
};

// Parentheses, calls and structured statements may nest this deep; deeper
// source is a compile error rather than a risk to the compiler's stack.
constexpr int32_t kMaxNesting = 256;

}  // namespace zefa
