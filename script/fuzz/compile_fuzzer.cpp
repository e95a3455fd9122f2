// The dialect compiler on arbitrary source text: both passes end in a module
// or a compile error, never a crash, a hang or an unbounded allocation; a
// module that compiles runs its MAIN under a step budget.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/model/module_manager.h"
#include "runtime/model/project_manager.h"
#include "script/cpu_module.h"
#include "script/delphi_compiler.h"
#include "script/runner.h"
#include "script/system_module.h"
#include "script/vm_handles.h"
#include "testing/fuzz_support.h"

namespace {

// SYSTEM written once into the run's folder, where module managers look.
void WriteSystem() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string& folder = zefa::testing::FuzzTempFolder("zf-compile-fuzz");
  zefa::TOwned<zefa::TZCPUModule> system = zefa::BuildSystemModule();
  const std::vector<uint8_t> bytes = system->SaveToBytes();
  std::ofstream(folder + "/SYSTEM.ZFC", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  zefa::TZefaModuleManager::ModuleFolder = folder + "/";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  zefa::testing::FuzzInit();
  WriteSystem();
  const std::string source(reinterpret_cast<const char*>(Data), Size);
  zefa::TOwned<zefa::TZefaProjectManager> pm = zefa::MakeOwned<zefa::TZefaProjectManager>(nullptr);
  {
    zefa::TOwned<zefa::TZCPUModule> m = zefa::MakeOwned<zefa::TZCPUModule>();
    m->Project = pm.get();
    try {
      zefa::TZefaDelphiCompiler c;
      c.CompileText(source, true, m.get());
      c.CompileText("", false, m.get());
      zefa::ScriptLimits().MaxSteps = 100000;
      m->Execute(m->StartPos);
    } catch (const zefa::Exception&) {
    }
    zefa::ScriptLimits().MaxSteps = 0;
  }
  pm.reset();
  zefa::TStringPool::Instance().Clear();
  return 0;
}
