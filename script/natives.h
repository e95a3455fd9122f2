// How the interpreter calls native functions, and the registry that names
// them. A module's 4-byte call slot holds a native's index + 1 in the entry
// table (0 = unbound). The entry table only grows: an index, once handed
// out, keeps naming the same function, so a slot bound before a native was
// replaced or removed still calls what it was bound to.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/classes/extended_float.h"
#include "runtime/model/zefa_class.h"
#include "script/vm_handles.h"

namespace zefa {

class TObject;
class TZCPURunner;
class TZCPUModule;

// One call: the staged dwords (first staged first), the hidden result
// address for string and compound results (0 otherwise), and the result.
// A value wider than 4 bytes is staged tail first, then its whole dwords
// last to first; the readers below take that order apart again.
struct TNativeCall {
  TZCPURunner& Runner;
  const uint32_t* Args;
  int ArgCount;
  uint32_t ResultAddress = 0;
  int32_t OrdinalResult = 0;
  long double FloatResult = 0;
  // The run's strings, where the call has them at hand: a string argument
  // is then read inline, and a string result adopted inline.
  TStringPool* Strings = nullptr;
  // The string result's place (at ResultAddress), where the call found
  // it before the native ran; null where SetStr looks it up.
  uint8_t* ResultPlace = nullptr;
  // Argument I; EPrintwick when the call staged fewer. The readers below
  // are inline: every generated adapter runs them on every call.
  uint32_t Arg(int I) const {
    if (I < 0 || I >= ArgCount) TooFewArguments();
    return Args[I];
  }

  // Readers: each takes the value at Pos and moves Pos past it.
  uint32_t Dword(int& Pos) const { return Arg(Pos++); }
  int32_t Int(int& Pos) const { return static_cast<int32_t>(Arg(Pos++)); }
  // The low dword was staged last.
  double Double(int& Pos) const {
    const uint32_t lo = Arg(Pos + 1), hi = Arg(Pos);
    const uint64_t bits = (uint64_t{hi} << 32) | lo;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    Pos += 2;
    return v;
  }
  // Staged as Raw takes them apart: the dword with the sign and exponent
  // first, the significand's high then low dword after it. A finite
  // encoding the x87 takes (an integer bit with an exponent between the
  // ends, or the smallest exponent) loads as the value the codec gives,
  // here in the adapter; NaNs, infinities, the encodings the codec refuses
  // and short staging go through ExtOf.
  long double Ext(int& Pos) const {
#if ZF_X87_EXTENDED
    if (Pos >= 0 && Pos + 2 < ArgCount) [[likely]] {
      const uint32_t top = Args[Pos], hi = Args[Pos + 1];
      const uint32_t exponent = top & 0x7FFF;
      if (exponent == 0 || (exponent != 0x7FFF && (hi & 0x80000000u))) [[likely]] {
        uint8_t b[12];
        const uint32_t lo = Args[Pos + 2];
        std::memcpy(b, &lo, 4);
        std::memcpy(b + 4, &hi, 4);
        std::memcpy(b + 8, &top, 4);
        Pos += 3;
        return LoadExtended(b);
      }
    }
#endif
    return ExtOf(Pos);
  }
  int64_t Cur(int& Pos) const;
  // Bytes of a value of Size bytes (records).
  void Raw(int& Pos, void* Out, uint32_t Size) const;
  const std::string& Str(int& Pos) const {
    const uint32_t h = Arg(Pos++);
    if (Strings) [[likely]]
      return Strings->Get(h);
    return RunnerStr(h);
  }
  // The object behind a handle; nil and stale handles raise, naming Native.
  TObject* Obj(int& Pos, const char* Native) const;
  // The object, or null for nil (a stale handle still raises).
  TObject* ObjOrNil(int& Pos) const;

  // The string result through the hidden reference, its bytes taken from
  // Value. Inline where the place was found before the call (the run
  // emptied it) and the pool takes the text into a released slot; the
  // rest, and every error, through SetStrOther.
  void SetStr(std::string&& Value) {
    if (ResultPlace && Strings && Strings->AdoptInto(ResultPlace, Value)) [[likely]]
      return;
    SetStrOther(std::move(Value));
  }
  // A compound result of Size bytes through the hidden reference.
  void SetRaw(const void* Value, uint32_t Size);
  // VAR parameters: the variable's address was staged.
  void SetVarWord(uint32_t Address, uint16_t Value);
  void SetVarStr(uint32_t Address, std::string Value);
  const std::string& VarStr(uint32_t Address);
  // Float results that must be numbers (the VM's own float checks apply to
  // what it stores; natives refuse earlier with the invalid-operation error).
  void SetFloat(long double Value) {
    if (!std::isfinite(Value)) NotANumber(Value);
    FloatResult = Value;
  }
  void SetObj(TObject* Object);

 private:
  // The string of handle H, read through the runner (Pos stays in a
  // register in the adapters: no reference to it leaves them).
  const std::string& RunnerStr(uint32_t H) const;
  void SetStrOther(std::string&& Value);
  [[noreturn]] static void TooFewArguments();
  // Ext through the codec.
  long double ExtOf(int& Pos) const;
  [[noreturn]] static void NotANumber(long double Value);
};

using TZefaNativeAdapter = TZefaNativeFunc;

// The registry: upper-case MODULE -> upper-case NAME -> entry index, names
// compared without case, and the entry table the slots index.
class TNativeTable {
 public:
  static TNativeTable& Instance();
  // The index of Adapter in the entry table, appended on first use.
  int EntryIndex(TZefaNativeAdapter Adapter);
  // (MODULE, NAME) -> Adapter; a second registration replaces the entry.
  int Register(const std::string& Module, const std::string& Name, TZefaNativeAdapter Adapter);
  // Removes the name; a module left without names goes too.
  void Unregister(const std::string& Module, const std::string& Name);
  // Entry index, or -1 when (MODULE, NAME) is not registered.
  int Find(const std::string& Module, const std::string& Name) const;
  bool HasModule(const std::string& Module) const;
  // Null for an index that names no entry.
  TZefaNativeAdapter At(uint32_t Index) const {
    return Index < entries_.size() ? entries_[Index] : nullptr;
  }
  // Registered names over all modules.
  int Count() const;
  const std::map<std::string, std::map<std::string, int>>& Modules() const { return modules_; }

 private:
  std::vector<TZefaNativeAdapter> entries_;
  std::unordered_map<TZefaNativeAdapter, int> indexOf_;
  std::map<std::string, std::map<std::string, int>> modules_;
};

// The registry operations behind the object model's hooks.
void RegisterNative(TZefaNativeFunc Entry, const std::string& Name, const std::string& Module);
void UnregisterNative(const std::string& Name, const std::string& Module);
// Writes index + 1 of each native registered under the module's name into
// the slot of the external of that name; other slots keep what they hold.
void BindModuleExternals(TZCPUModule* Module);

}  // namespace zefa
