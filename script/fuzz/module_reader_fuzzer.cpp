// The compiled module reader on arbitrary bytes: read, write, read again
// and write again; the two written images must be the same. Library
// modules named by the image come from a folder holding only SYSTEM.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/model/module_manager.h"
#include "runtime/model/project_manager.h"
#include "script/cpu_module.h"
#include "script/system_module.h"
#include "testing/fuzz_support.h"

namespace {

using namespace zefa;

TZefaProjectManager* Project() {
  static TZefaProjectManager* project = [] {
    const auto folder = std::filesystem::temp_directory_path() / ("zf-module-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::vector<uint8_t> sys = BuildSystemModule()->SaveToBytes();
    std::ofstream(folder / "SYSTEM.ZFC", std::ios::binary)
        .write(reinterpret_cast<const char*>(sys.data()), static_cast<std::streamsize>(sys.size()));
    TZefaModuleManager::ModuleFolder = folder.string();
    return Create<TZefaProjectManager>(nullptr);
  }();
  return project;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  zefa::testing::FuzzInit();
  TZefaProjectManager* project = Project();
  std::vector<uint8_t> first;
  try {
    TOwned<TZCPUModule> m(TZCPUModule::CreateFromBytes(Data, Size, project, nullptr));
    first = m->SaveToBytes();
  } catch (const Exception&) {
    return 0;
  }
  // What was written once must read back and write the same bytes.
  TOwned<TZCPUModule> again(TZCPUModule::CreateFromBytes(first.data(), first.size(), project, nullptr));
  if (again->SaveToBytes() != first) std::abort();
  return 0;
}
