// How the interpreter calls native functions. A module's 4-byte call slot
// holds a native's index + 1 in this table (0 = unbound); the table is
// filled by whoever registers natives (tests fill it directly).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zefa {

class TZCPURunner;

// One call: the staged dwords (first staged first), the hidden result
// address for string and compound results (0 otherwise), and the result.
struct TNativeCall {
  TZCPURunner& Runner;
  const uint32_t* Args;
  int ArgCount;
  uint32_t ResultAddress = 0;
  int32_t OrdinalResult = 0;
  long double FloatResult = 0;
  // Argument I; EPrintwick when the call staged fewer.
  uint32_t Arg(int I) const;
};

using TZefaNativeAdapter = void (*)(TNativeCall& Call);

class TNativeTable {
 public:
  static TNativeTable& Instance();
  // Names compared without case; a second registration replaces the entry
  // in place, so bound slots keep their meaning.
  int Register(const std::string& Module, const std::string& Name, TZefaNativeAdapter Adapter);
  // -1 when absent.
  int Find(const std::string& Module, const std::string& Name) const;
  // Null for an index that names no entry.
  TZefaNativeAdapter At(uint32_t Index) const;
  void Clear() { entries_.clear(); }
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  struct Entry {
    std::string Module, Name;
    TZefaNativeAdapter Adapter;
  };
  std::vector<Entry> entries_;
};

class TZCPUModule;
// Writes index + 1 of each registered native of the module's name into the
// slot of the external of that name; other slots keep what they hold.
void BindModuleExternals(TZCPUModule* Module);

}  // namespace zefa
