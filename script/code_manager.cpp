#include "script/code_manager.h"

#include <cstring>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/translation.h"
#include "script/cpu_module.h"
#include "script/listing.h"
#include "script/module_io.h"

namespace zefa {

namespace {
constexpr uint8_t N = 255;  // no step
constexpr uint8_t X = 254;  // impossible

// Rows from, columns to, both sht byt sml wrd int sng dbl ext cur.
constexpr uint8_t kFirst[81] = {
    N, N, 95, 95, 95, 107, 107, 107, 95,          // sht
    N, N, 96, 96, 96, 108, 108, 108, 96,          // byt
    97, 97, N, N, 97, 109, 109, 109, 97,          // sml
    98, 98, N, N, 98, 110, 110, 110, 98,          // wrd
    99, 100, 101, 102, N, 103, 104, 105, 106,     // int
    X, X, X, X, X, N, 111, 111, 111,              // sng
    X, X, X, X, X, 112, N, 112, 112,              // dbl
    X, X, X, X, X, 114, 115, N, 116,              // ext
    X, X, X, X, X, 113, 113, 113, N,              // cur
};
constexpr uint8_t kSecond[81] = {
    N, N, 101, 102, N, 114, 115, N, 106,  // sht
    N, N, 101, 102, N, 114, 115, N, 106,  // byt
    99, 100, N, N, N, 114, 115, N, 106,   // sml
    99, 100, N, N, N, 114, 115, N, 106,   // wrd
    N, N, N, N, N, N, N, N, N,            // int
    X, X, X, X, X, N, 115, N, 116,        // sng
    X, X, X, X, X, 114, N, N, 116,        // dbl
    X, X, X, X, X, N, N, N, N,            // ext
    X, X, X, X, X, 114, 115, N, N,        // cur
};
}  // namespace

uint8_t ConversionStep(int Step, uint8_t FromKind, uint8_t ToKind) {
  if (FromKind < 1 || FromKind > 9 || ToKind < 1 || ToKind > 9) return X;
  const int i = 9 * FromKind + ToKind - 10;
  return Step == 0 ? kFirst[i] : kSecond[i];
}

TCodeManager::TCodeManager(int32_t InitialSize, TZCPUModule* Module) : module_(Module) {
  capacity_ = std::max(0, InitialSize);
  module_->Code.assign(static_cast<size_t>(capacity_), 0);
  ++module_->CodeVersion;
}

void TCodeManager::Reserve(int64_t Needed) {
  if (capacity_ >= Needed) return;
  if (Needed >= kMaxIndex) throw EZefaCompiler(Trans("Module code too large"));
  capacity_ = static_cast<int32_t>(kGrowthStep * ((Needed - 1) / kGrowthStep + 1));
  module_->Code.resize(static_cast<size_t>(capacity_), 0);
  ++module_->CodeVersion;
}

void TCodeManager::Trim() {
  if (capacity_ != length_) {
    module_->Code.resize(static_cast<size_t>(length_));
    module_->Code.shrink_to_fit();
    capacity_ = length_;
    ++module_->CodeVersion;
  }
}

void TCodeManager::Append(const void* Bytes, int32_t Count) {
  Reserve(int64_t{length_} + Count);
  std::memcpy(module_->Code.data() + length_, Bytes, static_cast<size_t>(Count));
  ++module_->CodeVersion;
  length_ += Count;
  if (Listing) Listing->Instructions(*module_, length_ - Count, length_);
}

void TCodeManager::EmitIndex(int64_t Value) {
  uint8_t b[4];
  Append(b, EncodeIndex(Value, b));
}

void TCodeManager::EmitSigned(int32_t Value) { EmitIndex(ZigZag(Value)); }

void TCodeManager::EmitAddress(const TAddress& A) {
  uint32_t mode, value;
  switch (A.Location) {
    case 0:
    case 1:
      mode = A.Location;
      value = ZigZag(A.Offset);
      break;
    default:
      if (A.ModuleIndex == 0) {
        mode = 2;
        value = static_cast<uint32_t>(A.Offset);
      } else {
        mode = 3;
        value = static_cast<uint32_t>(A.ModuleIndex);
      }
  }
  if (value <= 62) {
    EmitByte(static_cast<uint8_t>(mode * 64 + value));
  } else {
    EmitByte(static_cast<uint8_t>(mode * 64 + 63));
    EmitIndex(value);
  }
  if (mode == 3) EmitIndex(A.Offset);
}

int TCodeManager::PutIndexAt(int64_t Value, int32_t Position) {
  uint8_t b[4];
  const int n = EncodeIndex(Value, b);
  if (Position < 0 || Position + n > length_) throw EZefaCompiler(Trans("Patch outside the code"));
  std::memcpy(module_->Code.data() + Position, b, static_cast<size_t>(n));
  ++module_->CodeVersion;
  return n;
}

void TCodeManager::PatchIndex(int64_t Value, int32_t Position) {
  const int n = PutIndexAt(Value, Position);
  for (int i = n; i < 4; ++i) module_->Code[static_cast<size_t>(Position + i)] = opNop;
}

void TCodeManager::Number(TCodeLabel& Label) {
  if (Label.Number == 0) Label.Number = ++labelCount_;
}

void TCodeManager::LabelHere(TCodeLabel& Label) {
  Label.Number = 0;
  Number(Label);
  Label.Position = length_;
  Label.Holes.clear();
  if (Listing) Listing->Label(Label.Number, Label.Position);
}

void TCodeManager::NewLabel(TCodeLabel& Label) {
  Label.Number = 0;
  Number(Label);
  Label.Position = -1;
  Label.Holes.clear();
}

int32_t TCodeManager::RelativeRef(TCodeLabel& Label) {
  Number(Label);
  if (Listing) Listing->LabelReference(length_, Label.Number);
  if (Label.Position >= 0) return Label.Position - length_;
  Label.Holes.push_back(-length_);
  return kRelativeHole;
}

int32_t TCodeManager::AbsoluteRef(TCodeLabel& Label) {
  Number(Label);
  if (Listing) Listing->LabelReference(length_, Label.Number);
  if (Label.Position >= 0) return Label.Position;
  Label.Holes.push_back(length_);
  return kAbsoluteHole;
}

void TCodeManager::PlaceLabel(TCodeLabel& Label) {
  Number(Label);
  Label.Position = length_;
  if (Listing) Listing->Label(Label.Number, Label.Position);
  for (int32_t h : Label.Holes) {
    // A relative hole at 0 is written as -0 and so reads as absolute; no
    // relative operand can start at 0, after an opcode byte.
    if (h < 0)
      PatchIndex(ZigZag(Label.Position + h), -h);
    else
      PatchIndex(Label.Position, h);
  }
  Label.Holes.clear();
}

void TCodeManager::Op1(uint8_t Opcode, const TAddress& A) {
  EmitOpcode(Opcode);
  EmitAddress(A);
}

void TCodeManager::Rel(uint8_t Opcode, TCodeLabel& L) {
  EmitOpcode(Opcode);
  EmitSigned(RelativeRef(L));
}

void TCodeManager::EmitPushConst(const void* Bytes, int32_t Count) {
  EmitOpcode(opPushConst);
  EmitIndex(Count);
  Append(Bytes, Count);
}

void TCodeManager::PushStr(uint8_t Opcode, const TAddress& Temp, const std::string& Text) {
  EmitOpcode(Opcode);
  EmitIndex(static_cast<int64_t>(Text.size()) + 1);
  EmitAddress(Temp);
  Append(Text.data(), static_cast<int32_t>(Text.size()));
  EmitByte(0);
}

void TCodeManager::EmitPop(int32_t Bytes) {
  EmitOpcode(opPop);
  EmitIndex(Bytes);
}

int32_t TCodeManager::EmitEnter() {
  EmitOpcode(opEnter);
  const int32_t at = length_;
  const uint8_t zero[4] = {0, 0, 0, 0};
  Append(zero, 4);
  return at;
}

void TCodeManager::EmitCopyParamData(int32_t Size, const TAddress& From, const TAddress& To) {
  EmitOpcode(opCopyParamData);
  EmitIndex(Size);
  EmitAddress(From);
  EmitAddress(To);
}

void TCodeManager::EmitCopyParamStr(const TAddress& From, const TAddress& To) {
  EmitOpcode(opCopyParamStr);
  EmitAddress(From);
  EmitAddress(To);
}

void TCodeManager::EmitCopyParamDataDef(int32_t Size, const TAddress& From, const TAddress& To, int32_t Default) {
  EmitOpcode(opCopyParamDataDef);
  EmitIndex(Size);
  EmitAddress(From);
  EmitAddress(To);
  EmitIndex(Default);
}

void TCodeManager::EmitCopyParamStrDef(const TAddress& From, const TAddress& To, int32_t Default) {
  EmitOpcode(opCopyParamStrDef);
  EmitAddress(From);
  EmitAddress(To);
  EmitIndex(Default);
}

void TCodeManager::EmitFreeRec(const TAddress& A, int32_t ModuleIndex, int32_t TypeIndex) {
  Op1(opFreeRec, A);
  EmitIndex(ModuleIndex);
  EmitIndex(TypeIndex);
}

void TCodeManager::EmitLoadData(const TAddress& A, int32_t Size) {
  Op1(opLoadData, A);
  EmitIndex(Size);
}

void TCodeManager::EmitReturn(int32_t ParamBytes, bool WithResult) {
  EmitOpcode(WithResult ? opReturnRes : opReturn);
  EmitIndex(ParamBytes);
}

void TCodeManager::EmitCall(TCodeLabel& Target) {
  EmitOpcode(opCall);
  EmitIndex(AbsoluteRef(Target));
}

int32_t TCodeManager::EmitCallExternalFunc(uint8_t ResultKind, const TAddress& Dest) {
  EmitOpcode(opCallExternalFunc);
  EmitByte(ResultKind);
  EmitAddress(Dest);
  const int32_t at = length_;
  const uint8_t zero[4] = {0, 0, 0, 0};
  Append(zero, 4);
  return at;
}

int32_t TCodeManager::EmitCallExternalProc() {
  EmitOpcode(opCallExternalProc);
  const int32_t at = length_;
  const uint8_t zero[4] = {0, 0, 0, 0};
  Append(zero, 4);
  return at;
}

void TCodeManager::EmitLongCall(int32_t ModuleIndex, int32_t Position) {
  EmitOpcode(opLongCall);
  EmitIndex(ModuleIndex);
  EmitIndex(Position);
}

void TCodeManager::EmitOpIndex(uint8_t Opcode, int32_t Size) {
  EmitOpcode(Opcode);
  EmitIndex(Size);
}

bool TCodeManager::EmitConversion(uint8_t FromKind, uint8_t ToKind, const TAddress& Dest) {
  if (FromKind == ToKind) return true;
  uint8_t first, second = N;
  if (FromKind >= 1 && FromKind <= 9 && ToKind >= 1 && ToKind <= 9) {
    first = ConversionStep(0, FromKind, ToKind);
    second = ConversionStep(1, FromKind, ToKind);
  } else {
    first = (FromKind == tkChr && ToKind == tkStr) ? uint8_t{opChr2Str} : X;
  }
  if (first == X) return false;
  if (first == N) return true;
  if (second == N || second == X) {
    EmitOpAddress(first, Dest);
  } else {
    EmitOpcode(opDoubleConv);
    EmitByte(first);
    EmitByte(second);
    EmitAddress(Dest);
  }
  return true;
}

}  // namespace zefa
