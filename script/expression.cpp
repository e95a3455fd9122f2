#include "script/expression.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "script/code_manager.h"
#include "script/compile_errors.h"
#include "script/cpu_module.h"
#include "script/listing.h"
#include "script/parser.h"

namespace zefa {

namespace {

constexpr uint8_t kNoOp = 254;
// The bit of a class in a set of accepted classes; none for no class.
constexpr uint16_t B(TOperandClass C) { return C <= ocCpx ? static_cast<uint16_t>(1u << C) : 0; }
constexpr uint16_t kAssignable = B(ocBol) | B(ocInt) | B(ocExt) | B(ocCur) | B(ocChr) | B(ocStr) | B(ocPtr);
constexpr uint16_t kNumbers = B(ocInt) | B(ocExt) | B(ocCur);

struct TOpInfo {
  uint8_t Priority;
  uint16_t Accepts;
  uint8_t Opcode[6];  // bol int ext cur chr str
};

constexpr uint8_t Rel(int Group, int Relation) { return static_cast<uint8_t>(opEqBol + 6 * Group + Relation); }
constexpr TOpInfo Cmp(int Relation) {
  return {2, kAssignable, {Rel(0, Relation), Rel(1, Relation), Rel(2, Relation), Rel(3, Relation), Rel(4, Relation),
                           Rel(5, Relation)}};
}

const TOpInfo kOps[32] = {
    {0, 0, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                          // ;
    {1, kAssignable, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                // :=
    {1, kAssignable, {kNoOp, opAddIntAssign, opAddExtAssign, opAddCurAssign, kNoOp, kNoOp}},     // +=
    {1, kAssignable, {kNoOp, opSubIntAssign, opSubExtAssign, opSubCurAssign, kNoOp, kNoOp}},     // -=
    {1, kAssignable, {kNoOp, opMulIntAssign, opMulExtAssign, opMulCurAssign, kNoOp, kNoOp}},     // *=
    {1, kAssignable, {kNoOp, kNoOp, opDivExtAssign, opDivCurAssign, kNoOp, kNoOp}},              // /=
    Cmp(relEQ), Cmp(relNE), Cmp(relLT), Cmp(relGT), Cmp(relLE), Cmp(relGE),                        // 6-11
    {2, 0, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                          // is
    {3, kNumbers | B(ocChr) | B(ocStr), {kNoOp, opAddInt, opAddExt, opAddCur, kNoOp, opAddStr}},  // +
    {3, kNumbers, {kNoOp, opSubInt, opSubExt, opSubCur, kNoOp, kNoOp}},                          // -
    {3, B(ocBol) | B(ocInt), {opOrBol, opOrInt, kNoOp, kNoOp, kNoOp, kNoOp}},                    // or
    {3, B(ocBol) | B(ocInt), {opXorBol, opXorInt, kNoOp, kNoOp, kNoOp, kNoOp}},                  // xor
    {4, kNumbers, {kNoOp, opMulInt, opMulExt, opMulCur, kNoOp, kNoOp}},                          // *
    {4, kNumbers, {kNoOp, kNoOp, opDivExt, opDivCur, kNoOp, kNoOp}},                             // /
    {4, B(ocInt), {kNoOp, opDivInt, kNoOp, kNoOp, kNoOp, kNoOp}},                                // div
    {4, B(ocInt), {kNoOp, opModInt, kNoOp, kNoOp, kNoOp, kNoOp}},                                // mod
    {4, B(ocBol) | B(ocInt), {opAndBol, opAndInt, kNoOp, kNoOp, kNoOp, kNoOp}},                  // and
    {4, B(ocInt), {kNoOp, opShlInt, kNoOp, kNoOp, kNoOp, kNoOp}},                                // shl
    {4, B(ocInt), {kNoOp, opShrInt, kNoOp, kNoOp, kNoOp, kNoOp}},                                // shr
    {4, 0, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                          // as
    {5, kNumbers, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                   // u+
    {5, kNumbers, {kNoOp, opNegInt, opNegExt, opNegCur, kNoOp, kNoOp}},                          // u-
    {5, B(ocBol) | B(ocInt), {opNotBol, opNotInt, kNoOp, kNoOp, kNoOp, kNoOp}},                  // not
    {6, kAssignable, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                // <-
    {6, kAssignable, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                // ->
    {7, 0, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                          // func
    {7, 0, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                          // meth
};

constexpr uint8_t kFunc = 30;
constexpr uint8_t kUPlus = 25, kUMinus = 26, kNot = 27;
bool IsAssign(uint8_t Code) { return Code >= 1 && Code <= 5; }
bool IsCompare(uint8_t Code) { return Code >= 6 && Code <= 11; }
bool IsUnary(uint8_t Code) { return Code >= kUPlus && Code <= kNot; }

template <class T>
std::string Bytes(T V) {
  std::string s(sizeof V, '\0');
  std::memcpy(s.data(), &V, sizeof V);
  return s;
}
template <class T>
T Load(const std::string& S) {
  T v{};
  std::memcpy(&v, S.data(), std::min(sizeof v, S.size()));
  return v;
}
std::string ExtBytes(long double V) {
  uint8_t b[kExtendedSize];
  LongDoubleToExtended(V, b);
  return std::string(reinterpret_cast<char*>(b), kExtendedSize);
}
long double ExtValue(const std::string& S) {
  uint8_t b[kExtendedSize] = {};
  std::memcpy(b, S.data(), std::min<size_t>(kExtendedSize, S.size()));
  return ExtendedToLongDouble(b);
}

// Currency counts, taken to the nearest count (half to even); outside the
// 64-bit range the operand is invalid.
int64_t ToCount(long double V) {
  const long double r = std::nearbyint(V);
  if (!(r >= -9.2233720368547758e18L && r < 9.2233720368547758e18L)) throw EZefaCompiler("");
  return static_cast<int64_t>(r);
}

}  // namespace

TExpression::TExpression(TZCPUModule* Module, TCodeManager* Code, TZefaParser* Parser, const TBasicTypes& Basics)
    : module_(Module), code_(Code), parser_(Parser), basics_(Basics) {}

TExpression::~TExpression() { Clear(); }

TOperandClass TExpression::ClassOf(const TBaseType* Type) {
  if (!Type) return ocNone;
  if (Type->StructKind == skClass) return ocPtr;
  switch (Type->TypeKind) {
    case tkBol: return ocBol;
    case tkSht: case tkByt: case tkSml: case tkWrd: case tkInt: return ocInt;
    case tkSng: case tkDbl: case tkExt: return ocExt;
    case tkCur: return ocCur;
    case tkChr: return ocChr;
    case tkStr: return ocStr;
    case tkPtr: return ocPtr;
    default: return ocCpx;
  }
}

TBaseType* TExpression::BasicType(TOperandClass Class) const {
  return Class <= ocStr ? basics_.ByClass[Class] : nullptr;
}

bool TExpression::NeedsFree(const TBaseType* Type) const {
  return Type && Type->StructKind != skClass && const_cast<TBaseType*>(Type)->NeedsFinalize();
}

void TExpression::Clear() {
  codeList_.clear();
  opStack_.clear();
  calcStack_.clear();
  result_.reset();
  pendingSetter_ = false;
  setterAssigned_ = false;
  depth_ = 0;
}

// More values where one belongs: a statement of two operands ("I J;"), or
// a side of an assignment ("A[I] := V", whose brackets are passed over,
// would otherwise store V into I and leave A's address on the stack).
namespace {
[[noreturn]] void TooManyValues(size_t Count) {
  RaiseCompileError(36, "CalcStack has " + std::to_string(Count) + " items.");
}
}  // namespace

[[noreturn]] void TExpression::ErrorAt(const TCodeListItem& Item, int Code, const std::string& Argument) {
  ErrorLine = Item.Line;
  ErrorColumn = Item.Column;
  RaiseCompileError(Code, Argument);
}

TItemRef TExpression::NewItem(uint8_t Kind) {
  auto item = std::make_shared<TCodeListItem>();
  item->Kind = Kind;
  item->Line = parser_->TokenLine;
  item->Column = parser_->TokenColumn;
  return item;
}

TItemRef TExpression::MakeConst(TBaseType* Type, const std::string& Value, const std::string& Str) {
  TItemRef item = NewItem(ikConstant);
  item->Type = item->ResultType = item->ConvType = Type;
  if (Type && Type->TypeKind == tkStr) {
    item->StrConst = Str;
  } else {
    item->Value = Value;
    item->Value.resize(static_cast<size_t>(Type ? std::max(0, Type->GetSize()) : 0), '\0');
    if (Type && Type->TypeKind == tkChr) item->StrConst = Str;
  }
  return item;
}

TItemRef TExpression::PopCalc() {
  if (calcStack_.empty()) RaiseCompileError(18);
  TItemRef item = calcStack_.back();
  calcStack_.pop_back();
  return item;
}

void TExpression::RemoveFromCode(const TCodeListItem* Item) {
  for (auto it = codeList_.end(); it != codeList_.begin();) {
    --it;
    if (it->get() == Item) {
      codeList_.erase(it);
      return;
    }
  }
}

// The name through the scopes and the used modules; a frame variable of an
// enclosing function is out of reach (its frame is not the current one).
TBaseID* TExpression::Lookup(const std::string& Name) {
  TBaseID* id = module_->FindIdentifier(Name);
  if (!id || !functionScope_) return id;
  auto* v = dynamic_cast<TVarID*>(id);
  if (!v || v->Address.Location != 0) return id;
  auto* own = static_cast<TScopeManager*>(functionScope_);
  for (TScopeManager* s = module_->Scope(); s; s = s->Parent) {
    if (s->IDs.Find(Name) == id) return s == own || s->Parent == nullptr ? id : nullptr;
    if (s == own) break;
  }
  return nullptr;
}

// ---- Parsing ----

void TExpression::Parse(const std::vector<std::string>& Terminators, bool ValueNeeded) {
  Clear();
  valueNeeded_ = ValueNeeded;
  bool operatorBefore = true;
  bool commaBefore = false, openBefore = false;
  auto isTerminator = [&](const std::string& Text) {
    return std::find(Terminators.begin(), Terminators.end(), Text) != Terminators.end();
  };
  for (;;) {
    parser_->NextToken();
    const uint8_t kind = parser_->TokenKind;
    bool isOperator = false, isOpen = false, isComma = false;
    const int32_t outer = pendingSetter_ && setterAssigned_ ? setterDepth_ : 0;
    // A terminator inside parentheses ends the expression too (it is then
    // missing a ")"), except the separators that parentheses hold.
    auto ends = [&](const std::string& Text) {
      return isTerminator(Text) && (depth_ == outer || (depth_ > outer && Text != "," && Text != ")"));
    };
    if (kind == ttIdentifier) {
      if (ends(parser_->UpperText)) break;
      TBaseID* id = Lookup(parser_->UpperText);
      // A name right after a complete operand is an operand too: the end of
      // the expression then finds more than one value on the calc stack.
      if (!id) RaiseCompileError(22, parser_->TokenText);
      switch (id->IDKind) {
        case idVar: {
          auto* v = static_cast<TVarID*>(id);
          TItemRef item = NewItem(ikVariable);
          item->Type = item->ResultType = item->ConvType = v->Type;
          item->Address = v->Address;
          item->Ident = v;
          item->ModuleIndex = v->ModuleIndex;
          AddItem(item);
          break;
        }
        case idConst: {
          auto* c = static_cast<TConstID*>(id);
          AddItem(MakeConst(c->Type, c->Value, c->Type && c->Type->TypeKind == tkChr ? c->Value.substr(0, 1) : c->Value));
          break;
        }
        case idFunc:
          PushCall(static_cast<TFuncID*>(id), id->ModuleIndex, false);
          break;
        case idOp:
          Operator(static_cast<TOpID*>(id)->OpKind, parser_->UpperText);
          isOperator = true;
          break;
        default:
          break;  // type and method names are passed over
      }
    } else if (kind != ttSymbol && kind != ttEndOfText && !operatorBefore) {
      // A value right after a complete operand (as in "A[1]", whose brackets
      // are passed over) ends the expression rather than being taken as
      // some operator's operand.
      if (depth_ == outer) break;
      RaiseCompileError(2, ")");
    } else if (kind == ttString) {
      const std::string& s = parser_->TokenText;
      if (s.size() == 1)
        AddItem(MakeConst(basics_.ByClass[ocChr], s, s));
      else
        AddItem(MakeConst(basics_.ByClass[ocStr], {}, s));
    } else if (kind == ttInteger) {
      AddItem(MakeConst(basics_.ByClass[ocInt], Bytes(parser_->IntValue)));
    } else if (kind == ttFloat) {
      AddItem(MakeConst(basics_.ByClass[ocExt], ExtBytes(parser_->FloatValue)));
    } else if (kind == ttCurrency) {
      AddItem(MakeConst(basics_.ByClass[ocCur], Bytes(parser_->CurrencyValue)));
    } else if (kind == ttSymbol) {
      const std::string& t = parser_->TokenText;
      if (ends(t)) break;
      if (t == "[" || t == "]") {
        // Passed over: no indexing, and what follows is read as if they
        // were absent.
        isOperator = operatorBefore;
      } else if (t == "(") {
        if (++depth_ > kMaxNesting) RaiseCompileError(36, "Nesting too deep.");
        isOpen = true;
      } else if (t == ")") {
        CloseParen(commaBefore || openBefore);
      } else if (t == ",") {
        Comma(commaBefore || openBefore);
        isComma = true;
      } else if (t == ".") {
        Member();
      } else if (t == ":=" && pendingSetter_ && depth_ == setterDepth_ - 1 && !setterAssigned_) {
        // The value after := becomes the setter's argument. The property's
        // object has left the calc stack: anything there is another value
        // on the left side.
        if (!calcStack_.empty()) TooManyValues(calcStack_.size() + 1);
        ++depth_;
        setterAssigned_ = true;
        valueNeeded_ = true;
        isOpen = true;
      } else {
        std::string name = t;
        if (operatorBefore && (t == "-" || t == "+")) name = t == "-" ? "U-" : "U+";
        TBaseID* id = module_->FindIdentifier(name);
        if (!id || id->IDKind != idOp) RaiseCompileError(11, name);
        Operator(static_cast<TOpID*>(id)->OpKind, name);
        isOperator = true;
      }
    } else {
      RaiseCompileError(1);
    }
    // A comma or an opening parenthesis makes the next one an empty argument.
    commaBefore = isComma;
    openBefore = isOpen;
    operatorBefore = isOperator || isOpen || isComma;
  }
  // The terminator: a pending property write closes first.
  if (pendingSetter_) {
    if (!setterAssigned_) RaiseCompileError(2, ":=");
    pendingSetter_ = false;
    CloseParen(false);
    // The setter's call took one value: anything beside the call is left
    // over from its right side.
    if (calcStack_.size() > 1) TooManyValues(calcStack_.size());
  }
  Reduce(0);
  if (depth_ != 0) RaiseCompileError(2, ")");
  parser_->PushBack = true;
  if (!opStack_.empty()) RaiseCompileError(36, "OpStack not empty.");
  if (calcStack_.size() > 1) TooManyValues(calcStack_.size());
  if (!codeList_.empty()) result_ = codeList_.back();
}

void TExpression::Operator(uint8_t Code, const std::string& Name) {
  if (Code >= 32 || Code == 0 || Code == 12 || Code == 24 || Code >= 28) RaiseCompileError(22, Name);
  if (IsAssign(Code)) {
    valueNeeded_ = true;
    if (!opStack_.empty()) RaiseCompileError(26);
    if (calcStack_.size() > 1) TooManyValues(calcStack_.size());
  }
  Reduce(Code);
  TOpStackItem e;
  e.Depth = depth_;
  e.Priority = kOps[Code].Priority;
  e.OpCode = Code;
  e.Line = parser_->TokenLine;
  e.Column = parser_->TokenColumn;
  e.Name = Name;
  if (opStack_.size() >= static_cast<size_t>(kMaxNesting) * 4) RaiseCompileError(36, "Nesting too deep.");
  opStack_.push_back(e);
}

void TExpression::Reduce(uint8_t Code) {
  const uint8_t priority = kOps[Code].Priority;
  while (!opStack_.empty() && opStack_.back().Depth >= depth_ && priority <= opStack_.back().Priority) {
    // A prefix operator is not taken by the operand it is still waiting for.
    if (IsUnary(Code) && IsUnary(opStack_.back().OpCode)) break;
    TOpStackItem e = opStack_.back();
    opStack_.pop_back();
    ReduceEntry(std::move(e));
  }
}

void TExpression::ReduceEntry(TOpStackItem E) {
  if (E.OpCode == kFunc) AddPlaceholders(E);
  if (FoldConstants(E)) return;
  TItemRef item;
  if (E.OpCode == kFunc) {
    item = std::make_shared<TCodeListItem>();
    item->Kind = ikCall;
    item->FuncType = E.FuncType;
    item->Func = E.Func;
    item->ModuleIndex = E.ModuleIndex;
    item->ArgCount = E.ArgCount;
    item->IsMethod = E.IsMethod;
    item->Placeholder = E.Result;
    item->Type = item->ResultType = item->ConvType = E.FuncType ? E.FuncType->ResultType : nullptr;
  } else {
    item = std::make_shared<TCodeListItem>();
    item->Kind = ikOperator;
    item->OpCode = E.OpCode;
  }
  item->Line = E.Line;
  item->Column = E.Column;
  AddItem(item);
}

// Missing trailing arguments of a call get placeholders of their parameters.
void TExpression::AddPlaceholders(TOpStackItem& Call) {
  if (!Call.FuncType) return;
  while (Call.ArgCount < Call.FuncType->ParamCount()) {
    TItemRef p = NewItem(ikVariable);
    p->IsDefault = true;
    p->Type = p->ResultType = p->ConvType = Call.FuncType->Params[static_cast<size_t>(Call.ArgCount)].Type;
    codeList_.push_back(p);
    calcStack_.push_back(p);
    ++Call.ArgCount;
  }
}

void TExpression::AddItem(const TItemRef& Item) {
  TCodeListItem& it = *Item;
  if (it.Kind == ikCall) {
    const auto n = static_cast<size_t>(it.ArgCount);
    if (calcStack_.size() < n) RaiseCompileError(18);
    it.Operands.assign(calcStack_.end() - static_cast<std::ptrdiff_t>(n), calcStack_.end());
    calcStack_.resize(calcStack_.size() - n);
    if (it.FuncType && it.FuncType->ResultType) {
      if (calcStack_.empty() || !calcStack_.back()->IsResult) RaiseCompileError(18);
      calcStack_.pop_back();
    }
  } else if (it.Kind == ikOperator) {
    const uint8_t code = it.OpCode;
    if (IsAssign(code)) {
      // Its target was the one value on the left (checked at the operator):
      // the rest is the right side's.
      if (calcStack_.size() > 2) TooManyValues(calcStack_.size() - 1);
      TItemRef r = PopCalc();
      TItemRef l = PopCalc();
      it.Operands = {l, r};
      const bool isVar = l->Kind == ikVariable && !l->IsDefault && !l->IsResult && l->Ident;
      if (!isVar) ErrorAt(*l, 26);
      if (code == 1) {
        if (!(kAssignable & B(ClassOf(l->Type)))) ErrorAt(*l, 25);
        if (!(kAssignable & B(ClassOf(r->ConvType)))) ErrorAt(*r, 25);
        it.Type = it.ResultType = it.ConvType = l->Type;
        l->ConvType = l->Type;
        r->ConvType = l->Type;
      } else {
        const TOperandClass lc = ClassOf(l->Type), rc = ClassOf(r->ConvType);
        if (!(kNumbers & B(lc))) ErrorAt(*l, 25);
        if (!(kNumbers & B(rc))) ErrorAt(*r, 25);
        if (lc == ocInt && rc != ocInt) ErrorAt(*r, 24);
        TOperandClass in = lc == ocCur && rc == ocExt ? ocExt : lc;
        if (code == 5 && lc == ocInt) ErrorAt(*l, 25);
        // The target keeps its own type; the value comes in the class the
        // target computes in, which must be the target's own kind.
        if (l->Type->TypeKind != BasicType(in)->TypeKind) ErrorAt(*l, 25);
        it.Type = it.ResultType = it.ConvType = BasicType(in);
        l->ConvType = l->Type;
        r->ConvType = BasicType(in);
      }
    } else if (IsUnary(code)) {
      TItemRef o = PopCalc();
      it.Operands = {o};
      const TOperandClass c = ClassOf(o->ConvType);
      if (c > ocStr || !(kOps[code].Accepts & B(c))) ErrorAt(*o, 25);
      it.Type = it.ResultType = it.ConvType = BasicType(c);
      o->ConvType = it.Type;
    } else {
      TItemRef r = PopCalc();
      TItemRef l = PopCalc();
      it.Operands = {l, r};
      const TOperandClass common = CombineClasses(*l, *r, code);
      TOperandClass computeIn = common;
      if (code == 18 && common != ocCur) computeIn = ocExt;
      it.Type = BasicType(computeIn);
      it.ResultType = it.ConvType = IsCompare(code) ? BasicType(ocBol) : it.Type;
      l->ConvType = it.Type;
      r->ConvType = it.Type;
    }
    codeList_.push_back(Item);
    if (!IsAssign(code)) calcStack_.push_back(Item);
    return;
  }
  codeList_.push_back(Item);
  calcStack_.push_back(Item);
}

TOperandClass TExpression::CombineClasses(const TCodeListItem& L, const TCodeListItem& R, uint8_t Code) {
  const TOperandClass l = ClassOf(L.ConvType), r = ClassOf(R.ConvType);
  const uint16_t accepts = kOps[Code].Accepts;
  if (l > ocPtr || !(accepts & B(l))) ErrorAt(L, 25);
  if (r > ocPtr || !(accepts & B(r))) ErrorAt(R, 25);
  auto fail = [&]() -> TOperandClass { ErrorAt(R, 24); };
  switch (l) {
    case ocBol: return r == ocBol ? ocBol : fail();
    case ocInt: return r == ocInt || r == ocExt || r == ocCur ? r : fail();
    case ocExt: return r == ocInt || r == ocExt || r == ocCur ? ocExt : fail();
    case ocCur: return r == ocInt || r == ocCur ? ocCur : r == ocExt ? ocExt : fail();
    case ocChr: return r == ocChr ? ocChr : r == ocStr ? ocStr : fail();
    case ocStr: return r == ocChr || r == ocStr ? ocStr : fail();
    default:
      // Two object references have no comparison to compile to.
      ErrorAt(L, 25);
  }
}

// ---- Constants ----

bool TExpression::OrdinalOf(const TCodeListItem& Item, int32_t& Value) {
  if (Item.Kind != ikConstant || !Item.Type) return false;
  const TBaseType* t = Item.Type;
  if (t->StructKind == skEnum || t->TypeKind == tkBol || t->TypeKind == tkChr || t->TypeKind == tkByt) {
    Value = static_cast<uint8_t>(Item.Value.empty() ? 0 : Item.Value[0]);
    return true;
  }
  if (t->StructKind != skSimple) return false;
  switch (t->TypeKind) {
    case tkSht: Value = Load<int8_t>(Item.Value); return true;
    case tkSml: Value = Load<int16_t>(Item.Value); return true;
    case tkWrd: Value = Load<uint16_t>(Item.Value); return true;
    case tkInt: Value = Load<int32_t>(Item.Value); return true;
    default: return false;
  }
}

bool TExpression::FoldConstants(const TOpStackItem& E) {
  const uint8_t code = E.OpCode;
  if (code == kFunc) {
    if (!E.Func || E.Func != basics_.Ord || E.ArgCount != 1 || calcStack_.empty()) return false;
    const TItemRef arg = calcStack_.back();
    int32_t v;
    if (!OrdinalOf(*arg, v)) return false;
    calcStack_.pop_back();
    RemoveFromCode(arg.get());
    if (E.Result) {
      if (!calcStack_.empty() && calcStack_.back() == E.Result) calcStack_.pop_back();
      RemoveFromCode(E.Result.get());
    }
    TItemRef c = MakeConst(basics_.ByClass[ocInt], Bytes(v));
    c->Line = E.Line;
    c->Column = E.Column;
    codeList_.push_back(c);
    calcStack_.push_back(c);
    return true;
  }
  if (IsUnary(code)) {
    if (code == kUPlus || calcStack_.empty()) return false;
    const TItemRef o = calcStack_.back();
    if (o->Kind != ikConstant || !o->Type || o->Type->StructKind != skSimple) return false;
    TItemRef c;
    const uint8_t k = o->Type->TypeKind;
    if (code == kUMinus && k == tkInt) {
      c = MakeConst(o->Type, Bytes(static_cast<int32_t>(0u - Load<uint32_t>(o->Value))));
    } else if (code == kUMinus && k == tkExt) {
      c = MakeConst(o->Type, ExtBytes(-ExtValue(o->Value)));
    } else if (code == kUMinus && k == tkCur) {
      c = MakeConst(o->Type, Bytes(static_cast<int64_t>(0ull - Load<uint64_t>(o->Value))));
    } else if (code == kNot && k == tkBol) {
      c = MakeConst(o->Type, std::string(1, o->Value[0] ? '\0' : '\1'));
    } else if (code == kNot && k == tkInt) {
      c = MakeConst(o->Type, Bytes(~Load<uint32_t>(o->Value)));
    } else {
      return false;
    }
    calcStack_.pop_back();
    RemoveFromCode(o.get());
    c->Line = o->Line;
    c->Column = o->Column;
    codeList_.push_back(c);
    calcStack_.push_back(c);
    return true;
  }
  if (IsAssign(code) || code < 6 || code > 23 || calcStack_.size() < 2) return false;
  const TItemRef r = calcStack_.back();
  const TItemRef l = calcStack_[calcStack_.size() - 2];
  if (l->Kind != ikConstant || r->Kind != ikConstant) return false;
  if (!l->Type || !r->Type || l->Type->StructKind != skSimple) ErrorAt(*l, 18);
  if (r->Type->StructKind != skSimple) ErrorAt(*r, 18);
  const uint8_t lk = l->Type->TypeKind, rk = r->Type->TypeKind;
  auto isNum = [](uint8_t k) { return k == tkInt || k == tkExt || k == tkCur; };
  auto isText = [](uint8_t k) { return k == tkChr || k == tkStr; };
  auto text = [](const TCodeListItem& I) { return I.StrConst; };
  auto num = [&](const TCodeListItem& I) -> long double {
    switch (I.Type->TypeKind) {
      case tkInt: return Load<int32_t>(I.Value);
      case tkExt: return ExtValue(I.Value);
      default: return static_cast<long double>(Load<int64_t>(I.Value)) / 10000.0L;
    }
  };
  TItemRef c;
  if (IsCompare(code)) {
    int cmp;
    if (lk == tkBol && rk == tkBol) {
      cmp = (l->Value[0] != 0) - (r->Value[0] != 0);
    } else if (isNum(lk) && isNum(rk)) {
      if (lk == tkInt && rk == tkInt) {
        const int32_t a = Load<int32_t>(l->Value), b = Load<int32_t>(r->Value);
        cmp = (a > b) - (a < b);
      } else if (lk != tkExt && rk != tkExt) {
        const int64_t a = lk == tkCur ? Load<int64_t>(l->Value) : int64_t{Load<int32_t>(l->Value)} * 10000;
        const int64_t b = rk == tkCur ? Load<int64_t>(r->Value) : int64_t{Load<int32_t>(r->Value)} * 10000;
        cmp = (a > b) - (a < b);
      } else {
        const long double a = num(*l), b = num(*r);
        if (std::isnan(a) || std::isnan(b)) return false;
        cmp = (a > b) - (a < b);
      }
    } else if (isText(lk) && isText(rk)) {
      const int c0 = text(*l).compare(text(*r));
      cmp = (c0 > 0) - (c0 < 0);
    } else {
      return false;
    }
    bool v = false;
    switch (code) {
      case 6: v = cmp == 0; break;
      case 7: v = cmp != 0; break;
      case 8: v = cmp < 0; break;
      case 9: v = cmp > 0; break;
      case 10: v = cmp <= 0; break;
      default: v = cmp >= 0; break;
    }
    c = MakeConst(basics_.ByClass[ocBol], std::string(1, v ? '\1' : '\0'));
  } else if (code == 13 && isText(lk) && isText(rk)) {
    c = MakeConst(basics_.ByClass[ocStr], {}, text(*l) + text(*r));
  } else if ((code >= 13 && code <= 14) || code == 17 || code == 18) {
    if (!isNum(lk) || !isNum(rk)) return false;
    // The kind of the result: int with int stays int (but / gives ext); ext
    // on either side gives ext; otherwise currency.
    uint8_t kind;
    if (lk == tkInt && rk == tkInt) kind = code == 18 ? tkExt : tkInt;
    else if (lk == tkExt || rk == tkExt) kind = tkExt;
    else kind = tkCur;
    if (kind == tkInt) {
      const uint32_t a = Load<uint32_t>(l->Value), b = Load<uint32_t>(r->Value);
      const uint32_t v = code == 13 ? a + b : code == 14 ? a - b : a * b;
      c = MakeConst(basics_.ByClass[ocInt], Bytes(static_cast<int32_t>(v)));
    } else if (kind == tkExt) {
      const long double a = num(*l), b = num(*r);
      if (code == 18 && b == 0) ErrorAt(*r, 18);
      const long double v = code == 13 ? a + b : code == 14 ? a - b : code == 17 ? a * b : a / b;
      if (!std::isfinite(v)) ErrorAt(*r, 18);
      c = MakeConst(basics_.ByClass[ocExt], ExtBytes(v));
    } else {
      const long double a = lk == tkCur ? static_cast<long double>(Load<int64_t>(l->Value))
                                        : static_cast<long double>(Load<int32_t>(l->Value)) * 10000.0L;
      const long double b = rk == tkCur ? static_cast<long double>(Load<int64_t>(r->Value))
                                        : static_cast<long double>(Load<int32_t>(r->Value)) * 10000.0L;
      long double v;
      if (code == 13) v = a + b;
      else if (code == 14) v = a - b;
      else if (code == 17) v = a * b / 10000.0L;
      else {
        if (b == 0) ErrorAt(*r, 18);
        v = a / b * 10000.0L;
      }
      int64_t counts;
      try {
        counts = ToCount(v);
      } catch (const EZefaCompiler&) {
        ErrorAt(*r, 18);
      }
      c = MakeConst(basics_.ByClass[ocCur], Bytes(counts));
    }
  } else if (code == 21 && lk == tkBol && rk == tkBol) {
    c = MakeConst(basics_.ByClass[ocBol], std::string(1, (l->Value[0] && r->Value[0]) ? '\1' : '\0'));
  } else if (code >= 19 && code <= 23) {
    if (lk != tkInt || rk != tkInt) return false;
    const int32_t a = Load<int32_t>(l->Value), b = Load<int32_t>(r->Value);
    int32_t v;
    if ((code == 19 || code == 20) && b == 0) ErrorAt(*r, 18);
    switch (code) {
      case 19: v = (a == INT32_MIN && b == -1) ? a : a / b; break;
      case 20: v = (b == -1) ? 0 : a % b; break;
      case 21: v = a & b; break;
      case 22: v = static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)); break;
      default: v = static_cast<int32_t>(static_cast<uint32_t>(a) >> (b & 31)); break;
    }
    c = MakeConst(basics_.ByClass[ocInt], Bytes(v));
  } else if (code == 15 || code == 16) {
    if (lk == tkBol && rk == tkBol) {
      const bool a = l->Value[0] != 0, b = r->Value[0] != 0;
      c = MakeConst(basics_.ByClass[ocBol], std::string(1, (code == 15 ? (a || b) : (a != b)) ? '\1' : '\0'));
    } else if (lk == tkInt && rk == tkInt) {
      const uint32_t a = Load<uint32_t>(l->Value), b = Load<uint32_t>(r->Value);
      c = MakeConst(basics_.ByClass[ocInt], Bytes(code == 15 ? a | b : a ^ b));
    } else {
      return false;
    }
  } else {
    return false;
  }
  calcStack_.resize(calcStack_.size() - 2);
  RemoveFromCode(r.get());
  RemoveFromCode(l.get());
  c->Line = l->Line;
  c->Column = l->Column;
  codeList_.push_back(c);
  calcStack_.push_back(c);
  return true;
}

// ---- Calls, members and properties ----

void TExpression::PushCall(TFuncID* Function, int32_t ModuleIndex, bool IsMethod) {
  TOpStackItem e;
  e.Depth = depth_;
  e.Priority = 7;
  e.OpCode = kFunc;
  e.FuncType = dynamic_cast<TFuncType*>(Function->Type);
  e.Func = Function;
  e.ModuleIndex = ModuleIndex;
  e.IsMethod = IsMethod;
  e.Line = parser_->TokenLine;
  e.Column = parser_->TokenColumn;
  e.Name = Function->Name;
  if (!e.FuncType) RaiseCompileError(45, "101");
  if (opStack_.size() >= static_cast<size_t>(kMaxNesting) * 4) RaiseCompileError(36, "Nesting too deep.");
  if (e.FuncType->ResultType) {
    TItemRef p = NewItem(ikVariable);
    p->IsResult = true;
    p->IsMethod = IsMethod;
    p->Type = p->ResultType = p->ConvType = e.FuncType->ResultType;
    codeList_.push_back(p);
    calcStack_.push_back(p);
    e.Result = p;
  }
  opStack_.push_back(std::move(e));
}

// The argument just finished takes its parameter's type.
void TExpression::FinishArgument(TOpStackItem& Call) {
  if (!Call.FuncType || Call.ArgCount >= Call.FuncType->ParamCount()) RaiseCompileError(6);
  if (calcStack_.empty()) RaiseCompileError(6);
  TCodeListItem& arg = *calcStack_.back();
  const TFuncParam& p = Call.FuncType->Params[static_cast<size_t>(Call.ArgCount)];
  if (p.Type && !arg.IsDefault) {
    const TBaseType* from = arg.ConvType;
    if (!from) RaiseCompileError(6);
    // ORD of a constant folds whatever the constant's ordinal kind.
    int32_t ordinal;
    if (Call.Func && Call.Func == basics_.Ord && OrdinalOf(arg, ordinal)) {
      ++Call.ArgCount;
      return;
    }
    const uint8_t fk = from->TypeKind, tk = p.Type->TypeKind;
    bool ok = fk == tk;
    if (!ok && !p.VarFlag) {
      if (fk >= 1 && fk <= 9 && tk >= 1 && tk <= 9)
        ok = ConversionStep(0, fk, tk) != 254;
      else
        ok = fk == tkChr && tk == tkStr;
    }
    // A VAR argument is written back at its own address: no conversion.
    // The error stands at the comma that ends the argument.
    if (!ok) RaiseCompileError(6);
    arg.ConvType = p.Type;
  }
  ++Call.ArgCount;
}

// The argument before ")" takes its parameter's type unchecked: a conversion
// that cannot be made is error 24 when the code is generated. A VAR
// parameter still needs its own kind, as no conversion could write back.
void TExpression::LastArgument(TOpStackItem& Call) {
  if (!Call.FuncType || Call.ArgCount >= Call.FuncType->ParamCount()) RaiseCompileError(6);
  if (calcStack_.empty()) RaiseCompileError(6);
  TCodeListItem& arg = *calcStack_.back();
  const TFuncParam& p = Call.FuncType->Params[static_cast<size_t>(Call.ArgCount)];
  int32_t ordinal;
  if (p.Type && !arg.IsDefault && !(Call.Func && Call.Func == basics_.Ord && OrdinalOf(arg, ordinal))) {
    if (!arg.ConvType || (p.VarFlag && arg.ConvType->TypeKind != p.Type->TypeKind)) RaiseCompileError(6);
    arg.ConvType = p.Type;
  }
  ++Call.ArgCount;
}

void TExpression::AddDefault(TOpStackItem& Call) {
  if (!Call.FuncType || Call.ArgCount >= Call.FuncType->ParamCount()) RaiseCompileError(6);
  TItemRef p = NewItem(ikVariable);
  p->IsDefault = true;
  p->Type = p->ResultType = p->ConvType = Call.FuncType->Params[static_cast<size_t>(Call.ArgCount)].Type;
  codeList_.push_back(p);
  calcStack_.push_back(p);
  ++Call.ArgCount;
}

void TExpression::Comma(bool EmptyArgument) {
  Reduce(0);
  if (opStack_.empty() || opStack_.back().OpCode != kFunc || opStack_.back().Depth != depth_ - 1)
    RaiseCompileError(2, ")");
  TOpStackItem& call = opStack_.back();
  // Nothing since the last separator: the argument is left to its default.
  if (EmptyArgument)
    AddDefault(call);
  else
    FinishArgument(call);
}

void TExpression::CloseParen(bool EmptyArgument) {
  if (depth_ == 0) RaiseCompileError(2, ";");
  Reduce(0);
  if (!opStack_.empty() && opStack_.back().OpCode == kFunc && opStack_.back().Depth == depth_ - 1 && !EmptyArgument)
    LastArgument(opStack_.back());
  --depth_;
  Reduce(kFunc);
}

void TExpression::Member() {
  Reduce(kFunc);
  if (codeList_.empty() || calcStack_.empty()) RaiseCompileError(37);
  TItemRef object = calcStack_.back();
  TBaseType* t = object->ConvType;
  auto* structure = dynamic_cast<TStructureType*>(t);
  if (!structure || !(t->StructKind == skRecord || t->StructKind == skClass)) RaiseCompileError(37);
  const std::string name = parser_->ReadIdent();
  int index;
  TStructureMember* member;
  int32_t offset;
  if (!structure->FindMember(name, index, member, offset)) RaiseCompileError(22, name);
  auto callMethod = [&](TStructureMember* Method, const std::string& MethodName, bool Write) {
    auto* cls = dynamic_cast<TClassType*>(Method->Structure);
    const std::string full = (cls ? cls->ClassName : std::string()) + "." + MethodName;
    TBaseID* id = module_->FindIdentifier(full);
    if (!id) RaiseCompileError(22, full);
    if (id->IDKind != idFunc && id->IDKind != idMethod) RaiseCompileError(45, "101");
    // The object's address is pushed before the call's own items.
    calcStack_.pop_back();
    PushCall(static_cast<TFuncID*>(id), id->ModuleIndex, true);
    if (Write) {
      pendingSetter_ = true;
      setterAssigned_ = false;
      setterDepth_ = depth_ + 1;
    }
  };
  auto field = [&](TStructureMember* Field, int32_t Offset) {
    // A class value is an object reference, and a parameter slot or a
    // temporary holds an address: neither has the fields beside it.
    const bool plain = object->Kind == ikVariable && object->Ident && !object->IsDefault && !object->IsResult &&
                       !(object->Address.Location == 0 && object->Address.Offset > 0);
    if (t->StructKind == skClass || !plain) RaiseCompileError(37);
    object->Address.Offset += Offset;
    object->Type = object->ResultType = object->ConvType = Field->Type;
  };
  switch (member->MemberKind) {
    case mkField:
    case mkClassField:
      field(member, offset);
      break;
    case mkMethod: {
      std::string mname;
      member->Structure->Member(index, &mname);
      callMethod(member, mname, false);
      break;
    }
    case mkProperty: {
      auto* prop = static_cast<TPropertyMember*>(member);
      const bool read = valueNeeded_ || depth_ > 0;
      const int32_t accessor = read ? prop->ReadIndex : prop->WriteIndex;
      std::string aname;
      TStructureMember* a = member->Structure->Member(accessor, &aname);
      if (!a) RaiseCompileError(26);
      if (a->MemberKind == mkMethod) {
        callMethod(a, aname, !read);
      } else {
        int i2;
        TStructureMember* m2;
        int32_t off2;
        structure->FindMember(aname, i2, m2, off2);
        field(a, off2);
      }
      break;
    }
  }
}

// ---- Generation ----

int32_t TExpression::AllocTemp(int32_t Size, bool IsString) {
  TTempMap& m = *temps_;
  int32_t at = total_;
  for (;;) {
    if (m.Use.size() < static_cast<size_t>(at + Size)) {
      m.Use.resize(static_cast<size_t>(at + Size), 0);
      m.StringStart.resize(m.Use.size(), 0);
    }
    bool fits = true;
    for (int32_t i = at; i < at + Size; ++i) {
      const uint8_t u = m.Use[static_cast<size_t>(i)];
      if (IsString ? (u == 2 || (u == 1 && (i == at) != (m.StringStart[static_cast<size_t>(i)] != 0)))
                   : u == 1) {
        fits = false;
        break;
      }
    }
    if (IsString && fits && m.Use[static_cast<size_t>(at)] == 1 && !m.StringStart[static_cast<size_t>(at)]) fits = false;
    if (fits) break;
    ++at;
  }
  for (int32_t i = at; i < at + Size; ++i) m.Use[static_cast<size_t>(i)] = IsString ? 1 : 2;
  if (IsString) m.StringStart[static_cast<size_t>(at)] = 1;
  total_ = at + Size;
  *maxTemp_ = std::max(*maxTemp_, total_);
  return -frameBase_ - total_;
}

void TExpression::GiveBack(const TCodeListItem& Item) {
  if (Item.TempSize > 0 && Item.TotalBefore >= 0) total_ = std::min(total_, Item.TotalBefore);
}

void TExpression::ConvertItem(TCodeListItem& Item, TBaseType* From) {
  TBaseType* to = Item.ConvType;
  if (!to || !From || to == From || to->TypeKind == From->TypeKind) return;
  const int32_t before = total_;
  const int32_t size = std::max(0, to->GetSize());
  const int32_t off = AllocTemp(size, to->TypeKind == tkStr);
  if (!code_->EmitConversion(From->TypeKind, to->TypeKind, TempAddress(off))) ErrorAt(Item, 24);
  // Kinds that convert without code leave the value where it was.
  if (ConversionStep(0, From->TypeKind, to->TypeKind) == 255 && From->TypeKind != tkChr) {
    total_ = before;
    return;
  }
  Item.TempSize = size;
  Item.TempOffset = off;
  if (Item.TotalBefore < 0) Item.TotalBefore = before;
}

bool TExpression::ConstantBytes(const TCodeListItem& Item, TBaseType* To, std::string& Out) {
  if (!Item.Type || !To) return false;
  const uint8_t from = Item.Type->TypeKind, tk = To->TypeKind;
  if (tk == tkStr) {
    if (from != tkStr && from != tkChr) return false;
    Out = Item.StrConst;
    Out.push_back('\0');
    return true;
  }
  if (from == tk) {
    Out = Item.Value;
    return true;
  }
  // Numbers convert while compiling.
  long double v;
  int64_t counts = 0;
  switch (from) {
    case tkInt: v = Load<int32_t>(Item.Value); break;
    case tkSht: v = Load<int8_t>(Item.Value); break;
    case tkByt: v = Load<uint8_t>(Item.Value); break;
    case tkSml: v = Load<int16_t>(Item.Value); break;
    case tkWrd: v = Load<uint16_t>(Item.Value); break;
    case tkExt: v = ExtValue(Item.Value); break;
    case tkCur: counts = Load<int64_t>(Item.Value); v = static_cast<long double>(counts) / 10000.0L; break;
    default: return false;
  }
  const bool fromInt = from != tkExt && from != tkCur;
  if (fromInt) counts = static_cast<int64_t>(v) * 10000;
  switch (tk) {
    case tkSht: case tkByt: case tkSml: case tkWrd: case tkInt: {
      if (!fromInt) return false;
      Out = Bytes(static_cast<int32_t>(v)).substr(0, static_cast<size_t>(TypeKindSize(tk)));
      return true;
    }
    case tkSng: Out = Bytes(static_cast<float>(v)); return true;
    case tkDbl: Out = Bytes(static_cast<double>(v)); return true;
    case tkExt: Out = ExtBytes(v); return true;
    case tkCur:
      if (from == tkExt) {
        const long double r = std::nearbyint(v * 10000.0L);
        if (!(r >= -9.2233720368547758e18L && r < 9.2233720368547758e18L)) return false;
        counts = static_cast<int64_t>(r);
      }
      Out = Bytes(counts);
      return true;
    default: return false;
  }
}

void TExpression::GenConstant(TCodeListItem& Item) {
  TBaseType* to = Item.ConvType ? Item.ConvType : Item.Type;
  const uint8_t from = Item.Type->TypeKind, tk = to->TypeKind;
  if (tk == tkStr && (from == tkStr || from == tkChr)) {
    Item.TotalBefore = total_;
    Item.TempSize = 4;
    Item.TempOffset = AllocTemp(4, true);
    code_->EmitPushStr(TempAddress(Item.TempOffset), Item.StrConst);
    return;
  }
  std::string out;
  if (!ConstantBytes(Item, to, out)) ErrorAt(Item, 24);
  code_->EmitPushConst(out.data(), static_cast<int32_t>(out.size()));
}

void TExpression::GenVariable(TCodeListItem& Item) {
  if (Item.IsDefault) {
    code_->EmitPushDefault();
    return;
  }
  if (Item.IsResult) {
    const int32_t size = std::max(4, Item.Type->GetSize());
    Item.TotalBefore = total_;
    Item.TempSize = size;
    Item.TempOffset = AllocTemp(size, Item.Type->TypeKind == tkStr);
    const TAddress a = TempAddress(Item.TempOffset);
    if (Item.Type->TypeKind == tkStr) {
      if (Item.IsMethod) code_->EmitPushMethodStr(a, "");
      else code_->EmitPushStr(a, "");
    } else {
      if (Item.IsMethod) code_->EmitPushMethodAddr(a);
      else code_->EmitPushAddr(a);
    }
    return;
  }
  if (Item.Address.Location == 0 && Item.Address.Offset > 0)
    code_->EmitPushVar(Item.Address);
  else
    code_->EmitPushAddr(Item.Address);
  ConvertItem(Item, Item.Type);
}

void TExpression::GenCall(TCodeListItem& Item) {
  for (auto it = Item.Operands.rbegin(); it != Item.Operands.rend(); ++it) GiveBack(**it);
  if (Item.ModuleIndex != 0) {
    // A body in another module is called at its placed position.
    if (Item.Func->Label.Position < 0) ErrorAt(Item, 36, "Function [" + Item.Func->Name + "] is called before its body.");
    code_->EmitLongCall(Item.ModuleIndex, Item.Func->Label.Position);
  } else {
    code_->EmitCall(Item.Func->Label);
  }
  for (const TItemRef& a : Item.Operands)
    if (a->TempSize > 0 && a->ConvType && a->ConvType->TypeKind == tkStr) code_->EmitFreeStr(TempAddress(a->TempOffset));
  if (Item.Placeholder) {
    Item.TempSize = Item.Placeholder->TempSize;
    Item.TempOffset = Item.Placeholder->TempOffset;
    Item.TotalBefore = Item.Placeholder->TotalBefore;
  }
}

void TExpression::GenOperator(TCodeListItem& Item) {
  const uint8_t code = Item.OpCode;
  if (IsAssign(code)) {
    const TCodeListItem& l = *Item.Operands[0];
    const TCodeListItem& r = *Item.Operands[1];
    GiveBack(r);
    GiveBack(l);
    if (code == 1) {
      if (l.Type->TypeKind == tkStr) {
        code_->EmitOp(opAssignStr);
        if (r.TempSize > 0) code_->EmitFreeStr(TempAddress(r.TempOffset));
      } else {
        code_->EmitOpIndex(opAssign, std::max(0, l.Type->GetSize()));
      }
    } else {
      const uint8_t op = kOps[code].Opcode[ClassOf(Item.Type)];
      if (op == kNoOp) ErrorAt(Item, 25);
      code_->EmitOp(op);
    }
    return;
  }
  if (code == kUPlus) {
    // Nothing to compute: the value stays where its operand left it.
    const TCodeListItem& o = *Item.Operands[0];
    Item.TempSize = o.TempSize;
    Item.TempOffset = o.TempOffset;
    Item.TotalBefore = o.TotalBefore;
    return;
  }
  const TOperandClass cls = ClassOf(Item.Type);
  const uint8_t op = cls <= ocStr ? kOps[code].Opcode[cls] : kNoOp;
  if (op == kNoOp) ErrorAt(Item, 25);
  for (auto it = Item.Operands.rbegin(); it != Item.Operands.rend(); ++it) GiveBack(**it);
  const TBaseType* rt = IsCompare(code) ? BasicType(ocBol) : Item.Type;
  const int32_t size = std::max(1, const_cast<TBaseType*>(rt)->GetSize());
  Item.TotalBefore = total_;
  Item.TempSize = size;
  Item.TempOffset = AllocTemp(size, rt->TypeKind == tkStr);
  code_->EmitOpAddress(op, TempAddress(Item.TempOffset));
  if (cls == ocStr) {
    // String operands that held temporaries are released once read.
    for (const TItemRef& o : Item.Operands)
      if (o->TempSize > 0 && o->TempOffset != Item.TempOffset && o->ConvType && o->ConvType->TypeKind == tkStr)
        code_->EmitFreeStr(TempAddress(o->TempOffset));
  }
}

void TExpression::Generate(int32_t& MaxTemp, int32_t FrameBase, TTempMap& Temps) {
  total_ = 0;
  frameBase_ = FrameBase;
  maxTemp_ = &MaxTemp;
  temps_ = &Temps;
  const size_t n = codeList_.size();
  for (size_t i = 0; i < n; ++i) {
    TCodeListItem& item = *codeList_[i];
    switch (item.Kind) {
      case ikConstant: GenConstant(item); break;
      case ikVariable: GenVariable(item); break;
      case ikCall: GenCall(item); break;
      default: GenOperator(item); break;
    }
    if (item.Kind == ikCall || item.Kind == ikOperator) {
      if (item.Kind == ikOperator && (IsAssign(item.OpCode) || IsCompare(item.OpCode))) continue;
      const TBaseType* from = item.ResultType;
      if (item.ConvType && from && item.ConvType->TypeKind != from->TypeKind) {
        GiveBack(item);
        const int32_t saveSize = item.TempSize;
        item.TempSize = 0;
        const int32_t before = item.TotalBefore;
        item.TotalBefore = -1;
        ConvertItem(item, const_cast<TBaseType*>(from));
        if (item.TempSize == 0) {
          item.TempSize = saveSize;
          item.TotalBefore = before;
        }
      }
    }
  }
  // A statement's value that nothing takes is dropped from the stack.
  if (!valueNeeded_ && result_ && !(result_->Kind == ikOperator && IsAssign(result_->OpCode)) &&
      !(result_->Kind == ikCall && !(result_->FuncType && result_->FuncType->ResultType))) {
    if (result_->TempSize > 0 && result_->ConvType && result_->ConvType->TypeKind == tkStr)
      code_->EmitFreeStr(TempAddress(result_->TempOffset));
    code_->EmitPop(4);
  }
}

bool TExpression::LeavesValue() const {
  return result_ && !(result_->Kind == ikOperator && IsAssign(result_->OpCode)) &&
         !(result_->Kind == ikCall && !(result_->FuncType && result_->FuncType->ResultType));
}

void TExpression::EmitFree(const TAddress& Address, TBaseType* Type) {
  if (!Type || Type->StructKind == skClass || !Type->NeedsFinalize()) return;
  if (Type->TypeKind == tkStr) {
    code_->EmitFreeStr(Address);
    return;
  }
  uint32_t m = 0, t = 0;
  module_->TypeHelper().TypeToRef(Type, m, t);
  code_->EmitFreeRec(Address, static_cast<int32_t>(m), static_cast<int32_t>(t));
}

}  // namespace zefa
