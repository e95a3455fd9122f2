// The interpreter on hostile byte code under a step budget. The first
// bytes choose the data size, the stack size and the entry position; the
// rest is the code. A run may fail with an error, never crash or hang.
// Each input runs twice, with the fused sequences and with every
// instruction on its own, on fresh stacks: both must end with the same
// error (or none) and leave the same data area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "script/cpu_module.h"
#include "script/natives.h"
#include "script/runner.h"
#include "script/vm_handles.h"
#include "testing/fuzz_support.h"

namespace {

struct TOutcome {
  std::string Error;
  std::vector<uint8_t> Data;
};

TOutcome RunOnce(const uint8_t* Data, size_t Size, bool Fused) {
  using namespace zefa;
  ScriptFusing() = Fused;
  TZCPURunner::DropRunBlocks();
  auto m = MakeOwned<TZCPUModule>();
  m->ModuleName = "FUZZ";
  m->StackSize = 64u * (Data[1] + 1u);
  m->Code.assign(Data + 4, Data + Size);
  m->SetDataSize(Data[0] * 4u);
  // A slot at the code's end, when there is room, calls the one native.
  if (m->Code.size() >= 8) {
    m->AddExternal("ECHO", static_cast<int32_t>(m->Code.size() - 4));
    BindModuleExternals(m.get());
  }
  const uint32_t start = m->Code.empty() ? 0 : ((Data[2] << 8) | Data[3]) % m->Code.size();
  TOutcome out;
  try {
    m->Execute(static_cast<int32_t>(start));
  } catch (const Exception& e) {
    out.Error = e.what();
  }
  out.Data = m->DataArea();
  m.reset();
  // Handles the code leaked stay with the pool; start each run afresh.
  TStringPool::Instance().Clear();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace zefa;
  zefa::testing::FuzzInit();
  if (Size < 4) return 0;
  static const bool once = [] {
    ScriptLimits().MaxSteps = 20000;
    TStringPool::Instance().MaxLength = 1 << 16;
    TStringPool::Instance().MaxTotal = 16 << 20;
    TNativeTable::Instance().Register("FUZZ", "ECHO", [](TNativeCall& c) {
      c.OrdinalResult = c.ArgCount ? static_cast<int32_t>(c.Args[0]) : 0;
      c.FloatResult = c.ArgCount;
    });
    return true;
  }();
  (void)once;
  const TOutcome fused = RunOnce(Data, Size, true);
  const TOutcome plain = RunOnce(Data, Size, false);
  ScriptFusing() = true;
  if (fused.Error != plain.Error || fused.Data != plain.Data) std::abort();
  return 0;
}
