// The library modules of one project: compiled script modules that belong to
// no project item. They are loaded on demand from "<name>.ZFC" beside the
// running program, kept for the project's lifetime and stored in the project
// file's module section, so a saved project runs without those files.
//
// Module section: index N, then N times (string name, block with the image).
// The stored name is informational; reading takes the name from the image.
#pragma once
#include <string>
#include <vector>

#include "runtime/classes/object.h"

namespace zefa {

class TStreamHelper;
class TZefaComponent;
class TZefaModule;

class TZefaModuleManager : public TObject {
 public:
  explicit TZefaModuleManager(TZefaComponent* ProjectManager) : projectManager_(ProjectManager) {}
  void beforeDestruction() override;

  TZefaComponent* ProjectManager() const { return projectManager_; }
  int Count() const { return static_cast<int>(modules_.size()); }
  TZefaModule* Modules(int Index) const { return modules_.at(static_cast<size_t>(Index)); }

  // Case ignored; -1 when none.
  int IndexOf(const std::string& Name) const;
  // Reads <program folder><Name>.ZFC whole. EZefaException for a name that is
  // not an identifier (no paths), EFOpenError when the file cannot be read.
  // Answers the new index, or -1 when no script engine made a module of it.
  int LoadModule(const std::string& Name);
  // The loaded module of that name, else LoadModule first; null when no
  // module could be made.
  TZefaModule* GetModule(const std::string& Name);
  void SaveToStreamHelper(TStreamHelper* Helper);
  // A module read under the name of a loaded one replaces it, unless
  // KeepLoaded: then the loaded one stays (the project's compiled items use
  // its types) and the one read is dropped.
  void LoadFromStreamHelper(TStreamHelper* Helper, bool KeepLoaded = false);
  // Tells every library module, the project and every item module below it
  // that Module is going away.
  void ModuleDestroyed(TZefaModule* Module);
  // The manager and its modules now serve ProjectManager.
  void MoveToProject(TZefaComponent* ProjectManager);

  // Where module files are looked for; ProgramFolder() when empty (tests
  // point it elsewhere).
  static std::string ModuleFolder;

 private:
  int Add(TZefaModule* Module);

  TZefaComponent* projectManager_;
  std::vector<TZefaModule*> modules_;
};

// Letters, digits and "_", not starting with a digit: the only module names
// that may become file names.
bool IsModuleIdentifier(const std::string& Name);

}  // namespace zefa
