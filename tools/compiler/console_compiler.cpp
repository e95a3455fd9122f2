/*
 * Compiles one source in two passes, collects the module bytes and the listing in memory, then
 * writes both files and reports the outcome as an exit code. While a TModuleManager lives it sits
 * in the static TZCPUModule::ModuleSource hook, so a module asked for by name goes to GetModule,
 * which answers from the loaded list or reads the .ZCU file. Managers must end in reverse order of
 * creation, since each puts back the hook it found.
 */
#include "tools/compiler/console_compiler.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <ostream>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "script/compile_errors.h"
#include "script/cpu_module.h"
#include "script/delphi_compiler.h"
#include "tools/compiler/listing_writer.h"

namespace zefa {

namespace {

void WriteFile(const std::string& Name, const std::string& Bytes) {
  TMemoryStream out;
  out.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  out.SaveToFile(Name);
}

}  // namespace

TModuleManager::TModuleManager() : savedSource_(TZCPUModule::ModuleSource) {
  TZCPUModule::ModuleSource = [this](const std::string& Name) { return GetModule(Name); };
}

TModuleManager::~TModuleManager() {
  // The hook goes back first, so nothing asks this manager for a module while its list is being
  // emptied.
  TZCPUModule::ModuleSource = savedSource_;
  while (!modules_.empty()) modules_.pop_back();
}

int TModuleManager::FindModule(const std::string& Name) const {
  for (size_t i = 0; i < modules_.size(); ++i)
    if (UpperCase(modules_[i]->ModuleName) == UpperCase(Name)) return static_cast<int>(i);
  return -1;
}

int TModuleManager::LoadModule(const std::string& Name) {
  TMemoryStream file;
  file.LoadFromFile(FindFileNoCase(Name + ".ZCU"));
  TOwned<TZCPUModule> m(
      TZCPUModule::CreateFromBytes(file.Memory(), static_cast<size_t>(file.Size()), nullptr, nullptr));
  // Added only once it is fully read, so a malformed file leaves no entry; the index is taken
  // afterwards and stays right even if reading it loaded others.
  modules_.push_back(std::move(m));
  return Count() - 1;
}

TZCPUModule* TModuleManager::GetModule(const std::string& Name) {
  int i = FindModule(Name);
  if (i < 0) i = LoadModule(Name);
  return modules_[static_cast<size_t>(i)].get();
}

std::string FindFileNoCase(const std::string& Name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(Name, ec)) return Name;
  const fs::path path(Name);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string wanted = UpperCase(path.filename().string());
  std::vector<std::string> matches;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (UpperCase(it->path().filename().string()) == wanted) matches.push_back(it->path().filename().string());
  if (matches.empty()) return Name;
  // Directory order is unspecified, so sorting makes the choice repeatable: of UNIT1.ZCU and
  // Unit1.ZCU the first wins, as 'N' sorts before 'n'.
  std::sort(matches.begin(), matches.end());
  return path.has_parent_path() ? (folder / matches.front()).string() : matches.front();
}

int RunConsoleCompiler(const std::string& Base, std::ostream& Out, std::ostream& Err) {
  // Declared before the module, so the imports outlive what is compiled against them.
  TModuleManager manager;
  TRestoreOnExit restorePosition(ShowErrorPosition);
  ShowErrorPosition = true;
  try {
    TMemoryStream source;
    source.LoadFromFile(FindFileNoCase(Base + ".ZAM"));
    TOwned<TZCPUModule> module = MakeOwned<TZCPUModule>();
    TListingWriter listing;
    std::string map, zcu;
    try {
      TZefaDelphiCompiler compiler;
      compiler.Listing = &listing;
      source.SetPosition(0);
      compiler.Compile(source, Base, true, module.get());
      source.SetPosition(0);
      compiler.Compile(source, Base, false, module.get());
      // Text() decodes the last pending instructions and may itself throw EZefaCompiler, which
      // then also ends in exit code 2.
      map = listing.Text();
      const std::vector<uint8_t> bytes = module->SaveToBytes();
      zcu.assign(bytes.begin(), bytes.end());
    } catch (const EZefaCompiler& e) {
      Out << "Error: " << e.what() << "\n";
      return 2;
    }
    WriteFile(Base + ".MAP", map);
    try {
      WriteFile(Base + ".ZCU", zcu);
    } catch (...) {
      // With an error code, a failed removal cannot replace the exception being rethrown.
      std::error_code ec;
      std::filesystem::remove(Base + ".MAP", ec);
      throw;
    }
    Out << "Compile successful.\n";
    return 0;
  } catch (const std::exception& e) {
    Err << e.what() << "\n";
    return 1;
  }
}

}  // namespace zefa
