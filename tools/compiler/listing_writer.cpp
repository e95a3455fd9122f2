/*
 * Builds a text listing from the events a compile reports: imports, constants, source lines,
 * expression code lists, labels and the emitted instructions. Instructions() only notes how far
 * the code has grown; the bytes are decoded later, when Flush runs ListInstruction from listed_ up
 * to emitted_. Events that write text flush first, so pending instructions land above the new
 * entry, and Text() flushes the rest. Apart from Import and CompilingModule, entries begin by
 * ending the open line and leave their own open in current_. The module passed in must outlive the
 * last flush.
 */
#include "tools/compiler/listing_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/format.h"
#include "script/code_manager.h"
#include "script/cpu_module.h"
#include "script/expression.h"
#include "script/module_io.h"
#include "script/opcodes.h"
#include "script/script_types.h"

namespace zefa {

namespace {

// Indexed by an item's OpCode, so the order must follow the operator codes; CodeList prints an
// empty operator for codes from 32 up.
const char* const kOperatorTexts[32] = {";",  ":=", "+=",  "-=",  "*=", "/=",  "=",   "<>",  "<",   ">",  "<=",
                                        ">=", "is", "+",   "-",   "or", "xor", "*",   "/",   "div", "mod", "and",
                                        "shl", "shr", "as", "u+", "u-", "not", "<-",  "->",  "func", "meth"};

std::string KindText(const TBaseType* Type) {
  if (!Type) return "non";
  return Type->TypeKind < kTypeKindCount ? TypeKindText(Type->TypeKind) : "";
}

std::string AddressText(const TAddress& A) {
  switch (A.Location) {
    case 0: return "BP[" + std::to_string(A.Offset) + "] ";
    case 1: return "SP[" + std::to_string(A.Offset) + "] ";
    default: return "DS[" + std::to_string(A.ModuleIndex) + ":" + std::to_string(A.Offset) + "] ";
  }
}

// Copies at most sizeof(T) bytes, in the machine's byte order; where Value is shorter, the
// remaining bytes stay zero.
template <typename T>
T Bytes(const std::string& Value) {
  T v{};
  std::memcpy(&v, Value.data(), std::min(sizeof v, Value.size()));
  return v;
}

std::string ConstantText(const TCodeListItem& Item) {
  const TBaseType* t = Item.Type;
  if (!t) return "";
  // Tested before the type kind, so an enum prints its ordinal, read from one byte: 2 gives
  // "enum[2]".
  if (t->StructKind == skEnum) return "enum[" + std::to_string(Bytes<uint8_t>(Item.Value)) + "]";
  switch (t->TypeKind) {
    case tkBol: return Bytes<uint8_t>(Item.Value) ? "true" : "false";
    case tkSht: return std::to_string(Bytes<int8_t>(Item.Value));
    case tkByt: return std::to_string(Bytes<uint8_t>(Item.Value));
    case tkSml: return std::to_string(Bytes<int16_t>(Item.Value));
    case tkWrd: return std::to_string(Bytes<uint16_t>(Item.Value));
    case tkInt: return std::to_string(Bytes<int32_t>(Item.Value));
    case tkChr: return "'" + Item.StrConst + "'";
    case tkStr: return "'" + Item.StrConst + "'";
    default: return "";
  }
}

}  // namespace

void TListingWriter::NewLine() {
  lines_.push_back(std::move(current_));
  // A moved-from string has unspecified contents, so it is cleared before the next line is built.
  current_.clear();
}

void TListingWriter::Import(const std::string& Name, int32_t Index) {
  // Writes straight onto the open line and ends it afterwards, so it expects that line to be
  // empty, as it is after another import.
  Flush();
  Write("Import " + Name + "(" + std::to_string(Index) + ")");
  NewLine();
}

void TListingWriter::CompilingModule(const std::string& Name) {
  Flush();
  Write("Compiling Module " + Name);
  NewLine();
  NewLine();
  NewLine();
}

void TListingWriter::Constant(const std::string& Name, const TExpression& Value) {
  Flush();
  NewLine();
  Write("Constant " + Name + " = " + (Value.Result() ? ConstantText(*Value.Result()) : std::string()));
}

void TListingWriter::NewArray(const TArrayType& Type) {
  Flush();
  NewLine();
  std::string text = "New Array [";
  int64_t count = 1;
  for (int i = 0; i < Type.DimCount(); ++i) {
    if (i) text += ",";
    text += std::to_string(Type.DimLow(i)) + ".." + std::to_string(Type.DimHigh(i));
    // Widened before the subtraction, so wide bounds cannot overflow 32 bits. For [1..10,0..4] of
    // 4-byte elements the count is 10 * 5 = 50, giving 200 bytes; a missing element type counts as
    // 0.
    count *= int64_t{Type.DimHigh(i)} - Type.DimLow(i) + 1;
  }
  const int64_t element = Type.ElementType ? Type.ElementType->Size : 0;
  Write(text + "] (" + std::to_string(element * count) + " bytes)");
}

void TListingWriter::FunctionHeader(const std::string& Name, const TFuncType*) {
  Flush();
  NewLine();
  Write(std::string(60, '-'));
  NewLine();
  Write("Function " + Name);
  NewLine();
  Write(std::string(60, '-'));
}

void TListingWriter::Line(int32_t Line) {
  Flush();
  NewLine();
  Write("Line " + std::to_string(Line));
}

void TListingWriter::CodeList(const TExpression& Expression) {
  Flush();
  const auto& items = Expression.CodeList();
  NewLine();
  Write("Code List" + std::string(17, '-'));
  for (size_t i = 0; i < items.size(); ++i) {
    const TCodeListItem& item = *items[i];
    NewLine();
    std::string text = "  " + std::to_string(i + 1) + ":";
    // Operands are found by identity and printed as the same 1-based numbers the items carry, so
    // an addition of the first two items shows "O(+) Oplist: 1 2". An operand outside the list
    // prints nothing.
    auto operands = [&] {
      for (const auto& op : item.Operands)
        for (size_t k = 0; k < items.size(); ++k)
          if (items[k] == op) text += std::to_string(k + 1) + " ";
    };
    switch (item.Kind) {
      case ikVariable:
        if (item.IsDefault)
          text += "  DefParam ";
        else if (item.IsResult)
          text += "  V(FuncResult) ";
        else
          text += "  V(" + (item.Ident ? item.Ident->Name : std::string()) + ") " + AddressText(item.Address);
        break;
      case ikConstant: text += "  C(" + ConstantText(item) + ") "; break;
      case ikCall:
        text += item.IsMethod ? "  Method - Oplist: " : "  Func - Oplist: ";
        operands();
        break;
      case ikOperator:
        text += std::string("  O(") + (item.OpCode < 32 ? kOperatorTexts[item.OpCode] : "") + ") Oplist: ";
        operands();
        break;
      default: break;
    }
    text += " Type(" + KindText(item.Type) + ":" + KindText(item.ConvType) + ") Temp(" +
            std::to_string(item.TempSize) + ")  Loc(" + std::to_string(item.Line) + ":" +
            std::to_string(item.Column) + ")";
    Write(text);
  }
}

void TListingWriter::Label(int32_t Number, int32_t Position) {
  Flush();
  placed_[Number] = Position;
  NewLine();
  Write("Label #" + std::to_string(Number));
}

void TListingWriter::UpdateEnter(int32_t Position, int32_t Length) {
  Flush();
  NewLine();
  Write("UpdateEnter Pos=" + std::to_string(Position) + " Len=" + std::to_string(Length) + " ");
}

// Keyed by the code position of the operand, which ListInstruction looks up later. It must not
// flush: the instruction holding the operand would be listed before its label number is known and
// show "?".
void TListingWriter::LabelReference(int32_t Position, int32_t Number) { labelRefs_[Position] = Number; }

void TListingWriter::Instructions(const TZCPUModule& Module, int32_t, int32_t To) {
  module_ = &Module;
  // The start position is ignored because listing resumes at listed_; the maximum keeps the end
  // from moving backwards.
  emitted_ = std::max(emitted_, To);
}

// ListInstruction advances listed_ through its reference parameter, which is what ends the loop.
// Before the first Instructions() call there is no module and nothing happens.
void TListingWriter::Flush() {
  while (module_ && listed_ < emitted_) ListInstruction(listed_);
}

// Lists one instruction: At stands on the opcode at entry and behind the last operand on return.
// Opcodes that need their own layout or wording are handled in the switch and return there; the
// others go on to the loop over the operand letters. A wrong operand length would make the
// following instructions decode from the wrong byte.
void TListingWriter::ListInstruction(int32_t& At) {
  const std::vector<uint8_t>& code = module_->Code;
  const int32_t end = std::min<int32_t>(emitted_, static_cast<int32_t>(code.size()));
  // Reads a variable-length number at At and steps over it; running past the emitted code is an
  // error.
  auto index = [&](uint32_t& Value) {
    int length = 0;
    if (At >= end || !DecodeIndex(code.data() + At, static_cast<size_t>(end - At), Value, length))
      throw EZefaCompiler("Listing: instruction operand past the code");
    At += length;
  };
  auto address = [&] {
    if (At >= end) throw EZefaCompiler("Listing: instruction operand past the code");
    const uint8_t head = code[static_cast<size_t>(At++)];
    // The top two bits of the head byte are the mode and the low six the value, with 63 meaning
    // that the value follows as an index. Head 194 is 3 * 64 + 2: mode 3, module 2, and a
    // following offset of 10 prints "DS[2:10]". Modes 0 and 1 hold signed offsets, mode 2 a plain
    // one.
    const uint32_t mode = head / 64;
    uint32_t value = head % 64;
    if (value == 63) index(value);
    TAddress a;
    if (mode < 2) {
      a.Location = static_cast<uint8_t>(mode);
      a.Offset = UnZigZag(value);
    } else if (mode == 2) {
      a.Location = 2;
      a.Offset = static_cast<int32_t>(value);
    } else {
      a.Location = 2;
      a.ModuleIndex = static_cast<int16_t>(value);
      uint32_t offset = 0;
      index(offset);
      a.Offset = static_cast<int32_t>(offset);
    }
    Write(AddressText(a));
  };
  auto label = [&](bool Relative) {
    // Kept before the read moves At: it is both the key into labelRefs_ and the base of a relative
    // distance. An operand at 120 holding a distance of -20 prints Pos=100.
    const int32_t operand = At;
    uint32_t value = 0;
    index(value);
    const auto ref = labelRefs_.find(operand);
    const std::string number = ref == labelRefs_.end() ? std::string("?") : std::to_string(ref->second);
    // An operand still holding the placeholder has no target yet, so the listing says "(fwd)"
    // instead of a position computed from it.
    const bool hole = Relative ? UnZigZag(value) == TCodeManager::kRelativeHole
                               : value == static_cast<uint32_t>(TCodeManager::kAbsoluteHole);
    if (hole)
      Write("Label=" + number + " Pos=(fwd)");
    else
      Write("Label=" + number + " Pos=" +
            std::to_string(Relative ? operand + UnZigZag(value) : static_cast<int32_t>(value)));
  };

  const uint8_t opcode = code[static_cast<size_t>(At)];
  const TOpcodeInfo& info = OpcodeInfo(opcode);
  NewLine();
  Write("  " + std::to_string(At) + ": " +
        (info.Mnemonic ? std::string("ZEFA") + info.Mnemonic : "UNKNOWN(" + std::to_string(opcode) + ")") + " ");
  ++At;
  if (!info.Mnemonic) {
    At = end;  // nothing after an unknown byte can be decoded
    return;
  }
  uint32_t count = 0;
  switch (opcode) {
    case opPushConst: {
      index(count);
      Write("Len=" + std::to_string(count) + " ");
      // The index read stops at or before end, so the difference is not negative and the unsigned
      // comparison holds.
      if (count > static_cast<uint32_t>(end - At)) throw EZefaCompiler("Listing: constant past the code");
      const uint8_t* p = code.data() + At;
      // The code carries no type for a constant, so each reading that fits its length is shown:
      // the byte 0xFF prints "SHT:-1 or BYT:255". Other lengths print only Len, and At still skips
      // the bytes.
      switch (count) {
        case 1: Write("SHT:" + std::to_string(static_cast<int8_t>(p[0])) + " or BYT:" + std::to_string(p[0]) + " "); break;
        case 2: {
          int16_t v;
          std::memcpy(&v, p, 2);
          Write("SML:" + std::to_string(v) + " or WRD:" + std::to_string(static_cast<uint16_t>(v)) + " ");
          break;
        }
        case 4: {
          int32_t v;
          float f;
          std::memcpy(&v, p, 4);
          std::memcpy(&f, p, 4);
          Write("INT:" + std::to_string(v) + " or SNG:" + FloatToStr(f) + " ");
          break;
        }
        case 8: {
          double d;
          int64_t c;
          std::memcpy(&d, p, 8);
          std::memcpy(&c, p, 8);
          Write("DBL:" + FloatToStr(d) + " or CUR:" + CurrToStr(c) + " ");
          break;
        }
        case kExtendedSize: {
          uint8_t bytes[kExtendedSize];
          std::memcpy(bytes, p, kExtendedSize);
          double d = 0;
          if (ExtendedToDouble(bytes, d)) Write(FloatToStr(d) + " ");
          break;
        }
        default: break;
      }
      At += static_cast<int32_t>(count);
      return;
    }
    case opPushStr:
    case opPushMethodStr: {
      index(count);
      Write("Len=" + std::to_string(count) + " ");
      address();
      // Checked after the address, which lies between the length and the characters and has moved
      // At.
      if (count > static_cast<uint32_t>(end - At)) throw EZefaCompiler("Listing: string past the code");
      std::string text(reinterpret_cast<const char*>(code.data() + At), count);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      Write("'" + text + "' ");
      // Skips the full stored length, including the trailing zeros dropped from the printed text:
      // four bytes "abc" and a zero print 'abc' but advance by 4.
      At += static_cast<int32_t>(count);
      return;
    }
    case opCallExternalFunc: {
      if (At >= end) throw EZefaCompiler("Listing: instruction operand past the code");
      const uint8_t kind = code[static_cast<size_t>(At++)];
      Write(std::string("Returns (") + (kind < kTypeKindCount ? TypeKindText(kind) : "") + ") to ");
      address();
      // Four more operand bytes follow the address; they are stepped over without being printed.
      At += 4;
      return;
    }
    case opCallExternalProc: At += 4; return;
    case opEnter: At += 4; return;  // the frame size is patched later: UpdateEnter lists it
    case opLongCall:
    case opLongJump:
      index(count);
      Write("Module=" + std::to_string(count) + " ");
      index(count);
      Write("Pos=" + std::to_string(count) + " ");
      return;
    case opDoubleConv: {
      // Two opcode bytes name the conversion steps and one address serves both, so only their
      // mnemonics are looked up, not their operands.
      for (int step = 0; step < 2; ++step) {
        if (At >= end) throw EZefaCompiler("Listing: instruction operand past the code");
        const TOpcodeInfo& s = OpcodeInfo(code[static_cast<size_t>(At++)]);
        Write(std::string(s.Mnemonic ? s.Mnemonic : "?") + " ");
      }
      address();
      return;
    }
    case opCopyParamDataDef:
    case opCopyParamStrDef:
    case opFreeRec:
      for (const char* o = info.Operands; *o; ++o) {
        if (*o == 'a') {
          address();
        } else {
          index(count);
          // The general loop would call each index "Len="; here only the first operand of
          // opCopyParamDataDef is a length and the other indexes are positions.
          const bool length = opcode == opCopyParamDataDef && o == info.Operands;
          Write((length ? "Len=" : "Pos=") + std::to_string(count) + " ");
        }
      }
      return;
    default: break;
  }
  // The operand letters must match the encoding: 'a' an address, 's' a relative and 't' an
  // absolute label, 'b' one byte, 'p' four unprinted bytes, and other letters an index.
  for (const char* o = info.Operands; *o; ++o) {
    switch (*o) {
      case 'a': address(); break;
      case 's': label(true); break;
      case 't': label(false); break;
      case 'b':
        if (At < end) Write("Pos=" + std::to_string(code[static_cast<size_t>(At)]) + " ");
        ++At;
        break;
      case 'p': At += 4; break;
      default:
        index(count);
        Write("Len=" + std::to_string(count) + " ");
        break;
    }
  }
}

// Leaves the collected lines and the open one in place, so it can be called again and later events
// continue the listing.
std::string TListingWriter::Text() {
  Flush();
  std::string out;
  for (const auto& line : lines_) out += line + "\n";
  out += current_ + "\n";
  return out;
}

void TListingWriter::SaveToFile(const std::string& FileName) {
  // Built before the file is opened, so a decoding error does not truncate an existing file.
  const std::string text = Text();
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a write that fails only then is still caught by the test below.
  out.close();
  if (!out) throw EFCreateError("Cannot create file \"" + FileName + "\"");
}

}  // namespace zefa
