#include "script/natives.h"

#include <cstring>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "script/cpu_module.h"

namespace zefa {

namespace {
std::string UpperAscii(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return S;
}
}  // namespace

uint32_t TNativeCall::Arg(int I) const {
  if (I < 0 || I >= ArgCount) throw EPrintwick(Trans("Native function called with too few arguments"));
  return Args[I];
}

TNativeTable& TNativeTable::Instance() {
  static TNativeTable table;
  return table;
}

int TNativeTable::Register(const std::string& Module, const std::string& Name, TZefaNativeAdapter Adapter) {
  const int i = Find(Module, Name);
  if (i >= 0) {
    entries_[static_cast<size_t>(i)].Adapter = Adapter;
    return i;
  }
  entries_.push_back({UpperAscii(Module), UpperAscii(Name), Adapter});
  return Count() - 1;
}

int TNativeTable::Find(const std::string& Module, const std::string& Name) const {
  const std::string m = UpperAscii(Module), n = UpperAscii(Name);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Module == m && entries_[i].Name == n) return static_cast<int>(i);
  return -1;
}

TZefaNativeAdapter TNativeTable::At(uint32_t Index) const {
  return Index < entries_.size() ? entries_[Index].Adapter : nullptr;
}

void BindModuleExternals(TZCPUModule* Module) {
  const TNativeTable& table = TNativeTable::Instance();
  for (const auto& [name, offset] : Module->Externals) {
    const int i = table.Find(Module->ModuleName, name);
    if (i < 0) continue;
    const uint32_t slot = static_cast<uint32_t>(i) + 1;
    std::memcpy(Module->Code.data() + offset, &slot, 4);
  }
}

}  // namespace zefa
