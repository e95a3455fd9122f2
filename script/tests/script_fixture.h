// Helpers of the script tests: modules built in code through the emitter,
// with a data area laid out by the test, run from a code position.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "script/code_manager.h"
#include "script/cpu_module.h"
#include "script/module_io.h"
#include "script/system_module.h"
#include "script/vm_handles.h"

namespace zefa::testing {

inline TAddress Frame(int32_t Offset) { return TAddress{0, 0, Offset}; }
inline TAddress Stack(int32_t Offset) { return TAddress{1, 0, Offset}; }
inline TAddress Data(int32_t Offset, int16_t Module = 0) { return TAddress{2, Module, Offset}; }

// A module under construction: its data area and an emitter on its code.
struct TProgram {
  TOwned<TZCPUModule> Module = MakeOwned<TZCPUModule>();
  TCodeManager Code{1024, Module.get()};
  explicit TProgram(uint32_t DataSize = 64) { Module->SetDataSize(DataSize); }

  uint8_t* At(int32_t Offset) { return Module->DataArea().data() + Offset; }
  void SetInt(int32_t Off, int32_t V) { std::memcpy(At(Off), &V, 4); }
  int32_t Int(int32_t Off) {
    int32_t v;
    std::memcpy(&v, At(Off), 4);
    return v;
  }
  void SetCur(int32_t Off, int64_t V) { std::memcpy(At(Off), &V, 8); }
  int64_t Cur(int32_t Off) {
    int64_t v;
    std::memcpy(&v, At(Off), 8);
    return v;
  }
  void SetExt(int32_t Off, long double V) {
    uint8_t b[kExtendedSize];
    LongDoubleToExtended(V, b);
    std::memcpy(At(Off), b, kExtendedSize);
  }
  long double Ext(int32_t Off) {
    uint8_t b[kExtendedSize];
    std::memcpy(b, At(Off), kExtendedSize);
    return ExtendedToLongDouble(b);
  }
  std::string Str(int32_t Off) { return TStringPool::Instance().Get(static_cast<uint32_t>(Int(Off))); }
  // Trims the code and runs it from Position.
  void Run(int32_t Position = 0) {
    Code.Trim();
    Module->Execute(Position);
  }
  // The message of the error a run raises ("" when none).
  std::string RunError(int32_t Position = 0) {
    try {
      Run(Position);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }
  std::vector<uint8_t> Bytes(int32_t From, int32_t To) {
    return {Module->Code.begin() + From, Module->Code.begin() + To};
  }
};

}  // namespace zefa::testing
