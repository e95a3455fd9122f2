// The expression compiler's folding of operators over constant operands into
// a constant of the result's type.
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

// ---- Constants ----

bool TExpression::OrdinalOf(const TCodeListItem& Item, int32_t& Value) {
  // Anything but a typed constant has no value yet at compile time; on false, Value is left
  // untouched.
  if (Item.Kind != ikConstant || !Item.Type) return false;
  const TBaseType* t = Item.Type;
  // These kinds are read as one unsigned byte, so a byte of 0xFF gives 255, and an empty Value
  // gives 0.
  if (t->StructKind == skEnum || t->TypeKind == tkBol || t->TypeKind == tkChr || t->TypeKind == tkByt) {
    Value = static_cast<uint8_t>(Item.Value.empty() ? 0 : Item.Value[0]);
    return true;
  }
  if (t->StructKind != skSimple) return false;
  // Each width loads with its own signedness before widening: two bytes 0xFFFF give -1 as tkSml
  // but 65535 as tkWrd.
  switch (t->TypeKind) {
    case tkSht: Value = Load<int8_t>(Item.Value); return true;
    case tkSml: Value = Load<int16_t>(Item.Value); return true;
    case tkWrd: Value = Load<uint16_t>(Item.Value); return true;
    case tkInt: Value = Load<int32_t>(Item.Value); return true;
    default: return false;
  }
}

// Returns true once the operands on calcStack_ have been replaced by one constant. Every false
// return happens before either list is changed, so the caller can still treat the operation as
// ordinary code.
bool TExpression::FoldConstants(const TOpStackItem& E) {
  const uint8_t code = E.OpCode;
  if (code == kFunc) {
    if (!E.Func || E.Func != basics_.Ord || E.ArgCount != 1 || calcStack_.empty()) return false;
    // A counted copy, not a reference: the item must outlive the pop, because RemoveFromCode still
    // needs its pointer.
    const TItemRef arg = calcStack_.back();
    int32_t v;
    if (!OrdinalOf(*arg, v)) return false;
    calcStack_.pop_back();
    RemoveFromCode(arg.get());
    // The call's result placeholder lies under its argument. It has to leave both lists, or
    // generation would reserve and push a result slot for a call that no longer exists.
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
    // Unary plus is not folded here; GenOperator passes its operand's value through.
    if (code == kUPlus || calcStack_.empty()) return false;
    const TItemRef o = calcStack_.back();
    if (o->Kind != ikConstant || !o->Type || o->Type->StructKind != skSimple) return false;
    TItemRef c;
    const uint8_t k = o->Type->TypeKind;
    if (code == kUMinus && k == tkInt) {
      // Negating in unsigned arithmetic avoids signed overflow: -2147483648 wraps to itself.
      c = MakeConst(o->Type, Bytes(static_cast<int32_t>(0u - Load<uint32_t>(o->Value))));
    } else if (code == kUMinus && k == tkExt) {
      c = MakeConst(o->Type, ExtBytes(-ExtValue(o->Value)));
    } else if (code == kUMinus && k == tkCur) {
      c = MakeConst(o->Type, Bytes(static_cast<int64_t>(0ull - Load<uint64_t>(o->Value))));
    } else if (code == kNot && k == tkBol) {
      // The result byte is exactly 0 or 1, whatever nonzero byte stood for true.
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
  // Codes 6 to 23 are the binary operators folded below: 6 to 12 compare, the rest compute.
  // Assignments need a variable on the left and stay code.
  if (IsAssign(code) || code < 6 || code > 23 || calcStack_.size() < 2) return false;
  const TItemRef r = calcStack_.back();
  // The right operand was pushed last, so the left one is just below it.
  const TItemRef l = calcStack_[calcStack_.size() - 2];
  if (l->Kind != ikConstant || r->Kind != ikConstant) return false;
  // Two constants of which one is not of a simple type stop the compile here instead of being left
  // to the generator.
  if (!l->Type || !r->Type || l->Type->StructKind != skSimple) ErrorAt(*l, 18);
  if (r->Type->StructKind != skSimple) ErrorAt(*r, 18);
  const uint8_t lk = l->Type->TypeKind, rk = r->Type->TypeKind;
  auto isNum = [](uint8_t k) { return k == tkInt || k == tkExt || k == tkCur; };
  auto isText = [](uint8_t k) { return k == tkChr || k == tkStr; };
  auto text = [](const TCodeListItem& I) { return I.StrConst; };
  // Currency is stored as a count of ten-thousandths, so a stored 12500 reads as 1.25.
  auto num = [&](const TCodeListItem& I) -> long double {
    switch (I.Type->TypeKind) {
      case tkInt: return Load<int32_t>(I.Value);
      case tkExt: return ExtValue(I.Value);
      default: return static_cast<long double>(Load<int64_t>(I.Value)) / 10000.0L;
    }
  };
  TItemRef c;
  if (IsCompare(code)) {
    // Every pair of operands is first reduced to -1, 0 or 1; the switch below then turns that sign
    // into the answer for the operator.
    int cmp;
    if (lk == tkBol && rk == tkBol) {
      cmp = (l->Value[0] != 0) - (r->Value[0] != 0);
    } else if (isNum(lk) && isNum(rk)) {
      if (lk == tkInt && rk == tkInt) {
        const int32_t a = Load<int32_t>(l->Value), b = Load<int32_t>(r->Value);
        // Two tests instead of a subtraction, which would overflow for operands far apart.
        cmp = (a > b) - (a < b);
      } else if (lk != tkExt && rk != tkExt) {
        // Comparing counts as integers keeps currency exact. An integer is scaled up in 64 bits,
        // where the product always fits: 3 becomes 30000 and is less than 3.0001, stored as 30001.
        const int64_t a = lk == tkCur ? Load<int64_t>(l->Value) : int64_t{Load<int32_t>(l->Value)} * 10000;
        const int64_t b = rk == tkCur ? Load<int64_t>(r->Value) : int64_t{Load<int32_t>(r->Value)} * 10000;
        cmp = (a > b) - (a < b);
      } else {
        const long double a = num(*l), b = num(*r);
        // NaN has no order, so a sign cannot express the result and the comparison stays unfolded.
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
    // Tested before the arithmetic branch because both use code 13. Two characters also give a
    // string: 'a' + 'b' is 'ab'.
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
      // Unsigned operands make overflow wrap: 2147483647 + 1 gives -2147483648. Division never
      // arrives here, since code 18 on two integers has chosen tkExt.
      const uint32_t a = Load<uint32_t>(l->Value), b = Load<uint32_t>(r->Value);
      const uint32_t v = code == 13 ? a + b : code == 14 ? a - b : a * b;
      c = MakeConst(basics_.ByClass[ocInt], Bytes(static_cast<int32_t>(v)));
    } else if (kind == tkExt) {
      const long double a = num(*l), b = num(*r);
      if (code == 18 && b == 0) ErrorAt(*r, 18);
      const long double v = code == 13 ? a + b : code == 14 ? a - b : code == 17 ? a * b : a / b;
      // Overflow to infinity and NaN are compile errors, reported at the right operand like a zero
      // divisor.
      if (!std::isfinite(v)) ErrorAt(*r, 18);
      c = MakeConst(basics_.ByClass[ocExt], ExtBytes(v));
    } else {
      // Both sides are brought to ten-thousandths, an integer by scaling, so sums and differences
      // need no further correction.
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
        // The exception is replaced by one that carries the operand's position. ErrorAt does not
        // return, so counts is set whenever it is read.
        ErrorAt(*r, 18);
      }
      c = MakeConst(basics_.ByClass[ocCur], Bytes(counts));
    }
  } else if (code == 21 && lk == tkBol && rk == tkBol) {
    // Must precede the integer branch, which also covers code 21 and gives up on operands that are
    // not tkInt.
    c = MakeConst(basics_.ByClass[ocBol], std::string(1, (l->Value[0] && r->Value[0]) ? '\1' : '\0'));
  } else if (code >= 19 && code <= 23) {
    if (lk != tkInt || rk != tkInt) return false;
    const int32_t a = Load<int32_t>(l->Value), b = Load<int32_t>(r->Value);
    int32_t v;
    if ((code == 19 || code == 20) && b == 0) ErrorAt(*r, 18);
    switch (code) {
      // The quotient 2147483648 does not fit and the division could trap, so the dividend is
      // returned. The remainder by -1 is 0 for the same reason.
      case 19: v = (a == INT32_MIN && b == -1) ? a : a / b; break;
      case 20: v = (b == -1) ? 0 : a % b; break;
      case 21: v = a & b; break;
      // Only the low five bits of the count are used, so 33 shifts by 1. The right shift below
      // brings in zeros: -8 shifted by 1 gives 2147483644.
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
  // The operands go only after the new constant exists. It takes their place as an ordinary
  // constant, so an enclosing operator can fold again: (1 + 2) * 4 becomes 3 * 4, then 12.
  calcStack_.resize(calcStack_.size() - 2);
  RemoveFromCode(r.get());
  RemoveFromCode(l.get());
  c->Line = l->Line;
  c->Column = l->Column;
  codeList_.push_back(c);
  calcStack_.push_back(c);
  return true;
}

}  // namespace zefa
