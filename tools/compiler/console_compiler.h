// The console compiler: one module source B.ZAM compiled against the
// compiled modules (.ZCU) of the current folder into B.ZCU and B.MAP.
#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "runtime/classes/owned.h"

namespace zefa {

class TZCPUModule;

// The compiled modules read from the current folder for imports, each file
// once; while it lives, modules outside a project find the modules they use
// here. Frees its modules, last loaded first.
class TModuleManager {
 public:
  TModuleManager();
  ~TModuleManager();
  TModuleManager(const TModuleManager&) = delete;
  TModuleManager& operator=(const TModuleManager&) = delete;
  // Name compared without case; -1 when not loaded.
  int FindModule(const std::string& Name) const;
  // Reads Name.ZCU (its name without case when no exact file exists);
  // EFOpenError when it cannot be read, EReadError when it is malformed.
  int LoadModule(const std::string& Name);
  TZCPUModule* GetModule(const std::string& Name);
  int Count() const { return static_cast<int>(modules_.size()); }

 private:
  std::vector<TOwned<TZCPUModule>> modules_;
  std::function<TZCPUModule*(const std::string&)> savedSource_;
};

// Exit codes: 0 compiled, 2 a compile error (its line on Out), 1 any other
// failure (its message on Err). Nothing is written unless the compile
// succeeded.
int RunConsoleCompiler(const std::string& Base, std::ostream& Out, std::ostream& Err);

// Name as it stands when such a file exists, else the one file of that
// folder whose name differs only in case (the first in name order); Name
// when none matches.
std::string FindFileNoCase(const std::string& Name);

}  // namespace zefa
