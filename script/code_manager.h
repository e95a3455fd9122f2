// The byte-code emitter: writes one module's code while the compiler walks
// the source, with variable-length operands, labels with forward holes and
// numeric conversions. The module's code vector is the buffer: its size is
// the capacity while emitting and the written length after Trim.
#pragma once
#include <cstdint>
#include <string>

#include "script/opcodes.h"
#include "script/scopes.h"

namespace zefa {

class TListingSink;
class TZCPUModule;

class TCodeManager {
 public:
  static constexpr int32_t kGrowthStep = 4096;
  // Placeholders of unplaced labels: both need the four-byte form.
  static constexpr int32_t kRelativeHole = 1048576;
  static constexpr int32_t kAbsoluteHole = 2097152;

  TCodeManager(int32_t InitialSize, TZCPUModule* Module);

  // Told about every emitted byte and every label; not owned.
  TListingSink* Listing = nullptr;

  int32_t Length() const { return length_; }
  int32_t Capacity() const { return capacity_; }
  void Reserve(int64_t Needed);
  void Trim();
  void Append(const void* Bytes, int32_t Count);
  void EmitByte(uint8_t Value) { Append(&Value, 1); }
  void EmitOpcode(uint8_t Opcode) { EmitByte(Opcode); }
  void EmitIndex(int64_t Value);
  void EmitSigned(int32_t Value);
  void EmitAddress(const TAddress& Address);
  int PutIndexAt(int64_t Value, int32_t Position);
  void PatchIndex(int64_t Value, int32_t Position);

  void LabelHere(TCodeLabel& Label);
  void NewLabel(TCodeLabel& Label);
  int32_t RelativeRef(TCodeLabel& Label);
  int32_t AbsoluteRef(TCodeLabel& Label);
  void PlaceLabel(TCodeLabel& Label);

  void EmitPushAddr(const TAddress& A) { Op1(opPushAddr, A); }
  void EmitPushMethodAddr(const TAddress& A) { Op1(opPushMethodAddr, A); }
  void EmitPushVar(const TAddress& A) { Op1(opPushVar, A); }
  void EmitPushConst(const void* Bytes, int32_t Count);
  void EmitPushStr(const TAddress& Temp, const std::string& Text) { PushStr(opPushStr, Temp, Text); }
  void EmitPushMethodStr(const TAddress& Temp, const std::string& Text) { PushStr(opPushMethodStr, Temp, Text); }
  void EmitPushDefault() { EmitOpcode(opPushDefault); }
  void EmitPop(int32_t Bytes);
  // Answers the position of the four reserved operand bytes.
  int32_t EmitEnter();
  void EmitCopyParamData(int32_t Size, const TAddress& From, const TAddress& To);
  void EmitCopyParamStr(const TAddress& From, const TAddress& To);
  void EmitCopyParamDataDef(int32_t Size, const TAddress& From, const TAddress& To, int32_t Default);
  void EmitCopyParamStrDef(const TAddress& From, const TAddress& To, int32_t Default);
  void EmitFreeStr(const TAddress& A) { Op1(opFreeStr, A); }
  void EmitFreeRec(const TAddress& A, int32_t ModuleIndex, int32_t TypeIndex);
  void EmitLoadVar(const TAddress& A) { Op1(opLoadVar, A); }
  void EmitLoadData(const TAddress& A, int32_t Size);
  void EmitReturn(int32_t ParamBytes, bool WithResult = false);
  void EmitCall(TCodeLabel& Target);
  // Both answer the position of the four slot bytes.
  int32_t EmitCallExternalFunc(uint8_t ResultKind, const TAddress& Dest);
  int32_t EmitCallExternalProc();
  void EmitLongCall(int32_t ModuleIndex, int32_t Position);
  void EmitJump(TCodeLabel& L) { Rel(opJump, L); }
  void EmitBeginForTo(TCodeLabel& L) { Rel(opBeginForTo, L); }
  void EmitBeginForDownTo(TCodeLabel& L) { Rel(opBeginForDownTo, L); }
  void EmitEndFor(TCodeLabel& L) { Rel(opEndFor, L); }
  void EmitLoopTest(TCodeLabel& L) { Rel(opLoopTest, L); }
  void EmitIfTest(TCodeLabel& L) { Rel(opIfTest, L); }
  void EmitTerminate() { EmitOpcode(opTerminate); }
  void EmitOpAddress(uint8_t Opcode, const TAddress& Dest) { Op1(Opcode, Dest); }
  void EmitOpIndex(uint8_t Opcode, int32_t Size);
  void EmitOp(uint8_t Opcode) { EmitOpcode(Opcode); }
  // False (nothing emitted) when the kinds do not convert.
  bool EmitConversion(uint8_t FromKind, uint8_t ToKind, const TAddress& Dest);

 private:
  void Op1(uint8_t Opcode, const TAddress& A);
  void PushStr(uint8_t Opcode, const TAddress& Temp, const std::string& Text);
  void Rel(uint8_t Opcode, TCodeLabel& L);
  // Labels are numbered as they are made, for the listing.
  void Number(TCodeLabel& Label);

  TZCPUModule* module_;
  int16_t labelCount_ = 0;
  int32_t capacity_ = 0;
  int32_t length_ = 0;
};

// The two conversion steps for type kinds 1-9 (255 none, 254 impossible).
uint8_t ConversionStep(int Step, uint8_t FromKind, uint8_t ToKind);

}  // namespace zefa
