/*
 * Carries values between the interpreter and native functions, and keeps the registry that names
 * those functions. Numbers and records are put together from the staged dwords, while strings and
 * objects arrive as handles that are looked up in their tables. Results go back as handles,
 * numbers or bytes written at a VM address. The registry maps a module and a name to an entry
 * index, and BindModuleExternals writes those indexes into a module's code, so it reaches only
 * natives registered before it runs.
 */
#include "script/natives.h"

#include <cmath>
#include <cstring>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"
#include "script/cpu_module.h"
#include "script/runner.h"
#include "script/vm_handles.h"

namespace zefa {

namespace {
// Changes only a to z, whatever the locale, so the registry's keys are the same on every machine.
std::string UpperAscii(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return S;
}
}  // namespace

// ---- Arguments and results ---------------------------------------------------------

void TNativeCall::TooFewArguments() { throw EPrintwick(Trans("Native function called with too few arguments")); }

void TNativeCall::Raw(int& Pos, void* Out, uint32_t Size) const {
  const int k = static_cast<int>((Size + 3) / 4);
  uint8_t* out = static_cast<uint8_t*>(Out);
  for (int i = 0; i < k; ++i) {
    // For 10 bytes k is 3: bytes 0 to 3 come from Args[Pos + 2], 4 to 7 from Args[Pos + 1], and
    // the last two from the low half of Args[Pos].
    const uint32_t d = Arg(Pos + k - 1 - i);
    const uint32_t n = std::min<uint32_t>(4, Size - 4 * static_cast<uint32_t>(i));
    std::memcpy(out + 4 * i, &d, n);
  }
  Pos += k;
}

long double TNativeCall::ExtOf(int& Pos) const {
  // One test covers all three dwords, which are then read without Arg.
  if (Pos < 0 || Pos + 2 >= ArgCount) TooFewArguments();
  const uint32_t lo = Args[Pos + 2], hi = Args[Pos + 1], top = Args[Pos];
  Pos += 3;
  uint8_t b[kExtendedSize];
  std::memcpy(b, &lo, 4);
  std::memcpy(b + 4, &hi, 4);
  // Only the low 16 bits, sign and exponent, belong to the ten-byte number.
  std::memcpy(b + 8, &top, 2);
  return ExtendedToLongDouble(b);
}

int64_t TNativeCall::Cur(int& Pos) const {
  int64_t v;
  Raw(Pos, &v, 8);
  return v;
}

const std::string& TNativeCall::RunnerStr(uint32_t H) const { return Runner.Pool().Get(H); }

TObject* TNativeCall::ObjOrNil(int& Pos) const {
  const uint32_t h = Arg(Pos++);
  try {
    return TObjectTable::Instance().Get(h);
  } catch (const EPrintwick&) {
    throw EPrintwick(Trans("Object reference is no longer valid"));
  }
}

TObject* TNativeCall::Obj(int& Pos, const char* Native) const {
  const uint32_t h = Arg(Pos++);
  TObject* o = nullptr;
  try {
    o = TObjectTable::Instance().Get(h);
  } catch (const EPrintwick&) {
    throw EPrintwick(Format(Trans("%s called on an object that no longer exists"), {Native}));
  }
  // A nil handle comes back as null while a stale one raises, so the two get different messages.
  if (!o) throw EPrintwick(Format(Trans("%s called on a nil object"), {Native}));
  return o;
}

void TNativeCall::SetStrOther(std::string&& Value) {
  TStringPool& pool = Runner.Pool();
  uint8_t* p = ResultPlace;
  if (!p) {
    // The length refused before a bad place; with the place at hand,
    // Adopt refuses it.
    if (Value.size() > pool.MaxLength) TStringPool::TooLong();
    p = Runner.Ptr(ResultAddress, 4, true);
  }
  uint32_t h;
  std::memcpy(&h, p, 4);
  // The run empties the result's place before the call: a new string then.
  if (h == 0)
    h = pool.Adopt(Value);
  else
    pool.SetMoved(h, Value);
  // An adopted string has a new handle, and the place holds 0 until it is written here.
  std::memcpy(p, &h, 4);
}

void TNativeCall::SetRaw(const void* Value, uint32_t Size) {
  std::memcpy(Runner.Ptr(ResultAddress, Size, true), Value, Size);
}

void TNativeCall::SetVarWord(uint32_t Address, uint16_t Value) {
  std::memcpy(Runner.Ptr(Address, 2, true), &Value, 2);
}

const std::string& TNativeCall::VarStr(uint32_t Address) { return Runner.Pool().Get(Runner.Rd32(Address)); }

void TNativeCall::SetVarStr(uint32_t Address, std::string Value) {
  if (Value.size() > TStringPool::Instance().MaxLength) TStringPool::TooLong();
  uint32_t h = Runner.Rd32(Address);
  TStringPool::Instance().Set(h, std::move(Value));
  Runner.Wr32(Address, h);
}

void TNativeCall::NotANumber(long double Value) {
  // SetFloat calls this only for non-finite values, so what is not a NaN is an infinity.
  if (std::isnan(Value)) throw EPrintwick(Trans("Invalid floating point operation"));
  throw EPrintwick(Trans("Floating point overflow"));
}

void TNativeCall::SetObj(TObject* Object) {
  // The handle goes back as the ordinal result, not through ResultAddress.
  OrdinalResult = static_cast<int32_t>(TObjectTable::Instance().HandleOf(Object));
}

// ---- Registry ----------------------------------------------------------------------

TNativeTable& TNativeTable::Instance() {
  static TNativeTable table;
  return table;
}

int TNativeTable::EntryIndex(TZefaNativeAdapter Adapter) {
  // An adapter registered under several names has one entry, and the names share its index.
  auto it = indexOf_.find(Adapter);
  if (it != indexOf_.end()) return it->second;
  entries_.push_back(Adapter);
  const int i = static_cast<int>(entries_.size()) - 1;
  indexOf_.emplace(Adapter, i);
  return i;
}

int TNativeTable::Register(const std::string& Module, const std::string& Name, TZefaNativeAdapter Adapter) {
  const int i = EntryIndex(Adapter);
  modules_[UpperAscii(Module)][UpperAscii(Name)] = i;
  return i;
}

void TNativeTable::Unregister(const std::string& Module, const std::string& Name) {
  auto m = modules_.find(UpperAscii(Module));
  if (m == modules_.end()) return;
  m->second.erase(UpperAscii(Name));
  // HasModule looks only at the outer map, so an empty module must not stay in it.
  if (m->second.empty()) modules_.erase(m);
}

int TNativeTable::Find(const std::string& Module, const std::string& Name) const {
  auto m = modules_.find(UpperAscii(Module));
  if (m == modules_.end()) return -1;
  auto n = m->second.find(UpperAscii(Name));
  // The miss is -1 because 0 is the index of the first entry.
  return n == m->second.end() ? -1 : n->second;
}

bool TNativeTable::HasModule(const std::string& Module) const { return modules_.count(UpperAscii(Module)) != 0; }

int TNativeTable::Count() const {
  size_t n = 0;
  for (const auto& [module, names] : modules_) n += names.size();
  return static_cast<int>(n);
}

void RegisterNative(TZefaNativeFunc Entry, const std::string& Name, const std::string& Module) {
  if (Entry) TNativeTable::Instance().Register(Module, Name, Entry);
}

void UnregisterNative(const std::string& Name, const std::string& Module) {
  TNativeTable::Instance().Unregister(Module, Name);
}

void BindModuleExternals(TZCPUModule* Module) {
  const TNativeTable& table = TNativeTable::Instance();
  auto m = table.Modules().find(UpperAscii(Module->ModuleName));
  if (m == table.Modules().end()) return;
  for (const auto& [name, index] : m->second) {
    auto e = Module->Externals.find(name);
    if (e == Module->Externals.end()) continue;
    // Widened to 64 bits in the test below, so an offset near the 32-bit limit cannot wrap and
    // pass.
    const uint32_t offset = static_cast<uint32_t>(e->second);
    // The reader checked every slot against the code; a module built in
    // memory is checked here.
    if (uint64_t{offset} + 4 > Module->Code.size()) continue;
    const uint32_t slot = static_cast<uint32_t>(index) + 1;
    std::memcpy(Module->Code.data() + offset, &slot, 4);
    // Goes up once per slot written, so code read before the binding can be told from code after
    // it.
    ++Module->CodeVersion;
  }
}

}  // namespace zefa
