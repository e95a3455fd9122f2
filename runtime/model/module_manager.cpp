/*
 * Keeps a project's list of script modules and frees them when the manager itself is destroyed.
 * GetModule looks a name up and, when it is absent, has LoadModule read the module's file;
 * LoadFromStreamHelper fills the same list from a saved project. On both routes a module enters
 * modules_ first and is bound afterwards. ModuleDestroyed works the other way and tells the users
 * of a module that it is going.
 */
#include "runtime/model/module_manager.h"

#include <memory>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/translation.h"
#include "runtime/model/names.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/support_units.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/zefa_module.h"
#include "runtime/model/zefa_project_item.h"

namespace zefa {

std::string TZefaModuleManager::ModuleFolder;

namespace {

// Depth-first walk over the ownership tree. A module is not told about its own end, and items
// without a module are only walked through.
void NotifyItems(TComponent* Component, TZefaModule* Module) {
  if (auto* item = dynamic_cast<TZefaProjectItem*>(Component))
    if (item->Module() && item->Module() != Module) item->Module()->UsedModuleFreed(Module, nullptr);
  for (int i = 0; i < Component->ComponentCount(); ++i) NotifyItems(Component->Components(i), Module);
}

}  // namespace

bool IsModuleIdentifier(const std::string& Name) {
  if (Name.empty() || Name.size() > 255) return false;
  if (Name[0] >= '0' && Name[0] <= '9') return false;
  // Dots, slashes and bytes above 127 fail here, so an accepted name is one plain path segment.
  for (char c : Name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

void TZefaModuleManager::beforeDestruction() {
  std::vector<TZefaModule*> list;
  // The list is emptied before the first free, so a lookup made while modules go away cannot reach
  // a freed one.
  list.swap(modules_);
  for (TZefaModule* m : list) m->free();
  TObject::beforeDestruction();
}

int TZefaModuleManager::IndexOf(const std::string& Name) const {
  for (size_t i = 0; i < modules_.size(); ++i)
    if (SameStr(modules_[i]->ModuleName, Name)) return static_cast<int>(i);
  return -1;
}

int TZefaModuleManager::Add(TZefaModule* Module) {
  modules_.push_back(Module);
  return static_cast<int>(modules_.size()) - 1;
}

int TZefaModuleManager::LoadModule(const std::string& Name) {
  // The name comes from a module's list of used modules, i.e. from file
  // content: it must never walk out of the program's folder.
  if (!IsModuleIdentifier(Name)) ZefaError(Format(Trans("Invalid module name \"%s\""), {Name}));
  std::string folder = ModuleFolder.empty() ? ProgramFolder() : ModuleFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  auto image = MakeOwned<TMemoryStream>();
  image->LoadFromFile(folder + Name + ".ZFC");
  image->SetPosition(0);
  TZefaModule* m = CreateModule(image.get(), projectManager_, nullptr);
  if (!m) return -1;
  // Listed before it is bound: a lookup of the same name during binding finds this entry instead
  // of loading the file again.
  const int index = Add(m);
  BindModule(m);
  return index;
}

TZefaModule* TZefaModuleManager::GetModule(const std::string& Name) {
  int i = IndexOf(Name);
  if (i < 0) i = LoadModule(Name);
  return i < 0 ? nullptr : modules_[static_cast<size_t>(i)];
}

void TZefaModuleManager::SaveToStreamHelper(TStreamHelper* Helper) {
  Helper->WriteIndex(static_cast<int64_t>(modules_.size()));
  for (TZefaModule* m : modules_) {
    Helper->WriteString(m->ModuleName);
    Helper->StartWriteBlock();
    m->SaveToStream(*Helper->Stream());
    Helper->FinishWriteBlock();
  }
}

void TZefaModuleManager::LoadFromStreamHelper(TStreamHelper* Helper, bool KeepLoaded) {
  const int32_t n = Helper->ReadIndex();
  for (int32_t i = 0; i < n; ++i) {
    Helper->ReadString();  // the image names itself
    Helper->StartReadBlock();
    TZefaModule* m = CreateModule(Helper->Stream(), projectManager_, nullptr);
    // Without a script engine there is no module: the image is passed over
    // and nothing is listed.
    if (m) {
      const int old = IndexOf(m->ModuleName);
      if (old >= 0 && KeepLoaded) {
        // Dropped before BindModule, so the rejected copy is never bound.
        m->free();
      } else {
        if (old >= 0) {
          TZefaModule* previous = modules_[static_cast<size_t>(old)];
          // The new module takes over the slot before the old one is freed, so the index stays the
          // same and the slot never holds a freed pointer.
          modules_[static_cast<size_t>(old)] = m;
          previous->free();
        } else {
          Add(m);
        }
        BindModule(m);
      }
    }
    // Reached with or without a module, so each StartReadBlock has its finish.
    Helper->FinishReadBlock();
  }
}

void TZefaModuleManager::MoveToProject(TZefaComponent* ProjectManager) {
  // Each module gets the old and the new manager, so projectManager_ may change only after the
  // loop.
  for (TZefaModule* m : modules_) m->MoveToProject(projectManager_, ProjectManager);
  projectManager_ = ProjectManager;
}

void TZefaModuleManager::ModuleDestroyed(TZefaModule* Module) {
  if (!Module) return;
  for (TZefaModule* m : modules_)
    if (m != Module) m->UsedModuleFreed(Module, nullptr);
  if (projectManager_) NotifyItems(projectManager_, Module);
}

}  // namespace zefa
