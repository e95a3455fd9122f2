// The expression compiler: its items and operand classes, the parsing of an
// expression into operators and operands, and calls, members and properties.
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
#include "script/expression_ops.h"
#include "script/listing.h"
#include "script/parser.h"

namespace zefa {

using namespace expression_ops;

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

}  // namespace zefa
