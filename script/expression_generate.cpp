// The expression compiler's code generation: temporaries, conversions,
// constants, variables, calls and operators emitted for the virtual machine.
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

// ---- Generation ----

int32_t TExpression::AllocTemp(int32_t Size, bool IsString) {
  // Looks for the first fitting place at or above total_, moving up a byte at a time. With a
  // string slot on bytes 0 to 3 and total_ at 0, a four-byte number lands on bytes 4 to 7 and
  // total_ becomes 8.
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
      // A string may reuse string bytes only if its slot starts on the very byte where the earlier
      // one did; other data only has to avoid string bytes.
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
  // The marks stay for the life of the map. Giving a temporary back lowers total_ but never
  // changes what its bytes may be used for.
  for (int32_t i = at; i < at + Size; ++i) m.Use[static_cast<size_t>(i)] = IsString ? 1 : 2;
  if (IsString) m.StringStart[static_cast<size_t>(at)] = 1;
  total_ = at + Size;
  *maxTemp_ = std::max(*maxTemp_, total_);
  // Temporaries lie below the locals, and the offset names the lowest byte: 16 bytes of locals and
  // a first temporary of 4 give -20.
  return -frameBase_ - total_;
}

// Releases an item's temporary together with all that were taken after it. The minimum keeps
// total_ from rising when items are given back out of order; a TotalBefore of -1 means nothing was
// taken.
void TExpression::GiveBack(const TCodeListItem& Item) {
  if (Item.TempSize > 0 && Item.TotalBefore >= 0) total_ = std::min(total_, Item.TotalBefore);
}

void TExpression::ConvertItem(TCodeListItem& Item, TBaseType* From) {
  TBaseType* to = Item.ConvType;
  // Only the kinds are compared: two different types of the same kind need no conversion code.
  if (!to || !From || to == From || to->TypeKind == From->TypeKind) return;
  const int32_t before = total_;
  const int32_t size = std::max(0, to->GetSize());
  // The slot is taken before it is known to be needed, because the conversion instruction must
  // name its target address.
  const int32_t off = AllocTemp(size, to->TypeKind == tkStr);
  if (!code_->EmitConversion(From->TypeKind, to->TypeKind, TempAddress(off))) ErrorAt(Item, 24);
  // Kinds that convert without code leave the value where it was.
  if (ConversionStep(0, From->TypeKind, to->TypeKind) == 255 && From->TypeKind != tkChr) {
    // TempSize stays as it was, which is how Generate can tell that no new slot was used.
    total_ = before;
    return;
  }
  Item.TempSize = size;
  Item.TempOffset = off;
  // An earlier total is kept, so that one GiveBack releases both the older temporary and this one.
  if (Item.TotalBefore < 0) Item.TotalBefore = before;
}

bool TExpression::ConstantBytes(const TCodeListItem& Item, TBaseType* To, std::string& Out) {
  if (!Item.Type || !To) return false;
  const uint8_t from = Item.Type->TypeKind, tk = To->TypeKind;
  if (tk == tkStr) {
    if (from != tkStr && from != tkChr) return false;
    // Only text converts to a string; a character 'A' becomes the bytes 0x41 and 0.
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
  // Integers reach currency through 64-bit counts, without a detour through floating point
  // scaling: 3 gives 30000.
  if (fromInt) counts = static_cast<int64_t>(v) * 10000;
  switch (tk) {
    case tkSht: case tkByt: case tkSml: case tkWrd: case tkInt: {
      // A real or currency constant is never cut to an integer silently; false makes GenConstant
      // raise an error. Between integer kinds the value keeps its low bytes without a range check.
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
        // Checked before the cast, which is undefined outside the 64-bit range. The negated form
        // also rejects NaN. A value of 1.23456 is rounded to 12346 counts.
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
    // Recording the slot in the item lets the consumer release the string: GenCall after the call,
    // GenOperator after the operation.
    Item.TempSize = 4;
    Item.TempOffset = AllocTemp(4, true);
    code_->EmitPushStr(TempAddress(Item.TempOffset), Item.StrConst);
    return;
  }
  std::string out;
  if (!ConstantBytes(Item, to, out)) ErrorAt(Item, 24);
  // Other constants are pushed straight from the code and take no temporary, so TempSize stays 0
  // and there is nothing to give back.
  code_->EmitPushConst(out.data(), static_cast<int32_t>(out.size()));
}

void TExpression::GenVariable(TCodeListItem& Item) {
  if (Item.IsDefault) {
    code_->EmitPushDefault();
    return;
  }
  if (Item.IsResult) {
    // The placeholder reserves room for the call's result before the call runs, at least four
    // bytes even for a one-byte type.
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
    // No conversion yet: the slot has no result until the call has run, so Generate converts it
    // after GenCall.
    return;
  }
  // Temporaries have negative offsets at Location 0; positive ones lie on the other side of the
  // frame base and need a different push.
  if (Item.Address.Location == 0 && Item.Address.Offset > 0)
    code_->EmitPushVar(Item.Address);
  else
    code_->EmitPushAddr(Item.Address);
  ConvertItem(Item, Item.Type);
}

void TExpression::GenCall(TCodeListItem& Item) {
  // This only changes the compiler's accounting. The items keep their offsets, so the string
  // arguments can still be freed after the call.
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
    // The call takes over its placeholder's slot, so whoever consumes the result gives back or
    // frees it through the call item.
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
    // An assignment yields no value, so both operands' temporaries end here and none is allocated.
    GiveBack(r);
    GiveBack(l);
    if (code == 1) {
      if (l.Type->TypeKind == tkStr) {
        code_->EmitOp(opAssignStr);
        // Only a string held in a temporary is freed; a variable on the right has TempSize 0 and
        // keeps its string.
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
    // All three fields move together, or the consumer could not give the operand's temporary back.
    Item.TempSize = o.TempSize;
    Item.TempOffset = o.TempOffset;
    Item.TotalBefore = o.TotalBefore;
    return;
  }
  const TOperandClass cls = ClassOf(Item.Type);
  // The bound keeps classes past ocStr, including ocNone at 255, from indexing the opcode table.
  const uint8_t op = cls <= ocStr ? kOps[code].Opcode[cls] : kNoOp;
  if (op == kNoOp) ErrorAt(Item, 25);
  // Operands are given back before the result is allocated, so it can reuse their bytes. With
  // integers on bytes 0 to 3 and 4 to 7, the sum goes to bytes 0 to 3.
  for (auto it = Item.Operands.rbegin(); it != Item.Operands.rend(); ++it) GiveBack(**it);
  // A comparison picks its opcode by the operands' class but stores a BOOLEAN, so the slot is
  // sized by that.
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
  // Temporaries start afresh for each expression, while the map and MaxTemp belong to the caller
  // and carry over.
  total_ = 0;
  frameBase_ = FrameBase;
  maxTemp_ = &MaxTemp;
  temps_ = &Temps;
  const size_t n = codeList_.size();
  // The list is in postfix order, so the operands' slots are already recorded when their consumer
  // is generated.
  for (size_t i = 0; i < n; ++i) {
    TCodeListItem& item = *codeList_[i];
    switch (item.Kind) {
      case ikConstant: GenConstant(item); break;
      case ikVariable: GenVariable(item); break;
      case ikCall: GenCall(item); break;
      default: GenOperator(item); break;
    }
    if (item.Kind == ikCall || item.Kind == ikOperator) {
      // Constants and variables have converted themselves; assignments leave nothing to convert,
      // and comparisons keep their BOOLEAN.
      if (item.Kind == ikOperator && (IsAssign(item.OpCode) || IsCompare(item.OpCode))) continue;
      const TBaseType* from = item.ResultType;
      if (item.ConvType && from && item.ConvType->TypeKind != from->TypeKind) {
        GiveBack(item);
        const int32_t saveSize = item.TempSize;
        // Cleared so that a nonzero size afterwards proves ConvertItem took a slot; if it did not,
        // the old size and total are put back.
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
    // The stack holds the value's address, not the value, so four bytes are dropped whatever the
    // type.
    code_->EmitPop(4);
  }
}

bool TExpression::LeavesValue() const {
  // The same test decides in Generate whether a value must be popped; the two have to agree or the
  // stack goes out of balance.
  return result_ && !(result_->Kind == ikOperator && IsAssign(result_->OpCode)) &&
         !(result_->Kind == ikCall && !(result_->FuncType && result_->FuncType->ResultType));
}

void TExpression::EmitFree(const TAddress& Address, TBaseType* Type) {
  // Class types are left alone even if they report a need to finalize.
  if (!Type || Type->StructKind == skClass || !Type->NeedsFinalize()) return;
  if (Type->TypeKind == tkStr) {
    code_->EmitFreeStr(Address);
    return;
  }
  uint32_t m = 0, t = 0;
  // Other types are named in the byte code by a pair of numbers, since a compiler pointer would
  // mean nothing there.
  module_->TypeHelper().TypeToRef(Type, m, t);
  code_->EmitFreeRec(Address, static_cast<int32_t>(m), static_cast<int32_t>(t));
}

}  // namespace zefa
