// Calls one native of the table through the interpreter, staging each
// argument as the library modules' EXTERNAL stubs stage it (LOADDATA with the
// parameter type's size, LOADVAR for a VAR parameter).
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "script/native_support.h"
#include "script/opcodes.h"
#include "script/script_types.h"
#include "script/tests/script_fixture.h"

namespace zefa::testing {

// Wraps a single native call in a small script program and runs it, so that a test can pass C++
// values and read back the outcome. The A... helpers tag a value with its kind as a TArg.
// CallNative lays these values out in the program's data, emits the code that stages and calls,
// binds the external, runs it, and copies the outcome into a TNativeResult. The program lives only
// for that one call, so the strings staged for it are released before it goes. The caller must
// pass the right result kind, because it decides which result field is filled.
struct TArg {
  enum TKind { Int, Byte, Word, Dbl, Ext, Cur, Str, Obj, VarWord, VarStr, Bounds } Kind = Int;
  int64_t I = 0;
  long double F = 0;
  std::string S;
  TObject* O = nullptr;
  TZefaBoundsRec R{};
};
inline TArg MakeArg(TArg::TKind Kind, int64_t I = 0, long double F = 0, std::string S = {}, TObject* O = nullptr) {
  TArg a;
  a.Kind = Kind;
  a.I = I;
  a.F = F;
  a.S = std::move(S);
  a.O = O;
  return a;
}
inline TArg AInt(int32_t V) { return MakeArg(TArg::Int, V); }
inline TArg AByte(uint8_t V) { return MakeArg(TArg::Byte, V); }
inline TArg AWord(uint16_t V) { return MakeArg(TArg::Word, V); }
inline TArg ADbl(double V) { return MakeArg(TArg::Dbl, 0, V); }
inline TArg AExt(long double V) { return MakeArg(TArg::Ext, 0, V); }
// V is the scaled integer a currency is stored as, with four implied decimals: 15000 stands for
// 1.5.
inline TArg ACur(int64_t V) { return MakeArg(TArg::Cur, V); }
inline TArg AStr(std::string V) { return MakeArg(TArg::Str, 0, 0, std::move(V)); }
inline TArg AObj(TObject* V) { return MakeArg(TArg::Obj, 0, 0, {}, V); }
inline TArg AVarWord() { return MakeArg(TArg::VarWord); }
inline TArg AVarStr(std::string V) { return MakeArg(TArg::VarStr, 0, 0, std::move(V)); }
inline TArg ABounds(TZefaBoundsRec V) {
  TArg a = MakeArg(TArg::Bounds);
  a.R = V;
  return a;
}
// An object handle as the script holds it (0 for nil; a stale handle stays).
inline TArg AHandle(uint32_t H) { return MakeArg(TArg::Int, static_cast<int32_t>(H)); }

// Error is empty after a normal run. Ord serves ordinals and currency alike, the latter as its
// scaled integer. For tkCpx, Rec and Handle are both filled from the same bytes, and the caller
// reads the one that fits the native's declared type.
struct TNativeResult {
  std::string Error;
  int64_t Ord = 0;
  long double Float = 0;
  std::string Str;
  TZefaBoundsRec Rec{};
  uint32_t Handle = 0;
  std::vector<int64_t> Words;      // VAR word parameters after the call
  std::vector<std::string> Strs;   // VAR string parameters after the call
};

// The match is exact, so the name needs the table's own spelling; nullptr means there is no such
// row.
inline const TZefaFuncItem* FindNativeRow(const std::string& Name) {
  for (int i = 0; i < ZefaNativeCount; ++i)
    if (Name == ZefaNativeTable[i].Name) return &ZefaNativeTable[i];
  return nullptr;
}

// Result kinds: tkBol ... tkCpx, or 255 for a procedure.
inline TNativeResult CallNative(const std::string& Name, const std::vector<TArg>& Args, uint8_t Kind) {
  const TZefaFuncItem* row = FindNativeRow(Name);
  TNativeResult r;
  // An unknown name comes back as error text, so the calling test can report it.
  if (!row) {
    r.Error = "no row " + Name;
    return r;
  }
  // The entry is registered under the same name and module that the program declares below, so
  // that binding can join the two.
  RegisterNative(row->Entry, row->Name, row->Module);
  // Argument i starts at byte i * 48, wide enough for the largest value, the 32-byte bounds
  // record. The result sits after 40 slots, at byte 1920, so a call can stage at most 40 arguments
  // before they run into it.
  constexpr int32_t kSlot = 48, kResult = 40 * kSlot;
  TProgram p(kResult + 64);
  p.Module->ModuleName = row->Module;
  std::vector<uint32_t> strings;
  for (size_t i = 0; i < Args.size(); ++i) {
    const TArg& a = Args[i];
    const int32_t off = static_cast<int32_t>(i) * kSlot;
    // Four bytes suit integers and the handles of objects and strings. VAR parameters are staged
    // by address and ignore this size.
    int32_t size = 4;
    switch (a.Kind) {
      case TArg::Int: case TArg::Obj: p.SetInt(off, a.Kind == TArg::Obj ? static_cast<int32_t>(TObjectTable::Instance().HandleOf(a.O)) : static_cast<int32_t>(a.I)); break;
      case TArg::Byte: *p.At(off) = static_cast<uint8_t>(a.I); size = 1; break;
      case TArg::Word: case TArg::VarWord: {
        const uint16_t w = static_cast<uint16_t>(a.I);
        std::memcpy(p.At(off), &w, 2);
        size = 2;
        break;
      }
      case TArg::Dbl: {
        const double d = static_cast<double>(a.F);
        std::memcpy(p.At(off), &d, 8);
        size = 8;
        break;
      }
      case TArg::Ext: p.SetExt(off, a.F); size = 10; break;
      case TArg::Cur: p.SetCur(off, a.I); size = 8; break;
      // Both kinds start from a new pool string. A Str slot is listed for release here, while a
      // VarStr slot waits until its text has been read back after the run.
      case TArg::Str: case TArg::VarStr: {
        const uint32_t h = TStringPool::Instance().New(a.S);
        p.SetInt(off, static_cast<int32_t>(h));
        if (a.Kind == TArg::Str) strings.push_back(static_cast<uint32_t>(off));
        break;
      }
      case TArg::Bounds: std::memcpy(p.At(off), &a.R, 32); size = 32; break;
    }
    // The address is needed only by the load that follows, so the pop after it takes those four
    // bytes off again.
    p.Code.EmitPushAddr(Data(off));
    if (a.Kind == TArg::VarWord || a.Kind == TArg::VarStr)
      p.Code.EmitLoadVar(Stack(0));
    else
      p.Code.EmitLoadData(Stack(0), size);
    p.Code.EmitPop(4);
  }
  if (Kind == 255) {
    p.Module->AddExternal(row->Name, p.Code.EmitCallExternalProc());
  } else {
    // A function needs somewhere to put its result, so the address of the result area is on the
    // stack during the call and popped afterwards.
    p.Code.EmitPushAddr(Data(kResult));
    p.Module->AddExternal(row->Name, p.Code.EmitCallExternalFunc(Kind, Stack(0)));
    p.Code.EmitPop(4);
  }
  p.Code.EmitTerminate();
  p.Code.Trim();
  BindModuleExternals(p.Module.get());
  r.Error = p.RunError();
  // The result area is read only after a run without error. A string result joins the release
  // list.
  if (r.Error.empty()) {
    switch (Kind) {
      case tkBol: case tkByt: case tkChr: r.Ord = *p.At(kResult); break;
      case tkWrd: { uint16_t w; std::memcpy(&w, p.At(kResult), 2); r.Ord = w; break; }
      case tkInt: r.Ord = p.Int(kResult); break;
      case tkDbl: { double d; std::memcpy(&d, p.At(kResult), 8); r.Float = d; break; }
      case tkExt: r.Float = p.Ext(kResult); break;
      case tkCur: r.Ord = p.Cur(kResult); break;
      case tkStr: r.Str = p.Str(kResult); strings.push_back(kResult); break;
      case tkCpx: std::memcpy(&r.Rec, p.At(kResult), 32); r.Handle = static_cast<uint32_t>(p.Int(kResult)); break;
      default: break;
    }
  }
  // VAR values are collected in parameter order with the other arguments skipped. For BREAKUPDATE
  // the slots at 48, 96 and 144 become Words[0] to Words[2].
  for (size_t i = 0; i < Args.size(); ++i) {
    const int32_t off = static_cast<int32_t>(i) * kSlot;
    if (Args[i].Kind == TArg::VarWord) {
      uint16_t w;
      std::memcpy(&w, p.At(off), 2);
      r.Words.push_back(w);
    } else if (Args[i].Kind == TArg::VarStr) {
      r.Strs.push_back(p.Str(off));
      strings.push_back(static_cast<uint32_t>(off));
    }
  }
  // The handle is taken from the slot as it stands now, because a native may have put another
  // string into a VAR parameter. Zeroing the slot keeps a released handle from staying in the
  // program's data.
  for (uint32_t off : strings) {
    TStringPool::Instance().Release(static_cast<uint32_t>(p.Int(static_cast<int32_t>(off))));
    p.SetInt(static_cast<int32_t>(off), 0);
  }
  return r;
}

}  // namespace zefa::testing
