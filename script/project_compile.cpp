/*
 * Compiles the event texts of project items into new modules and swaps these in together. The two
 * entry points gather the items for CompileItems, which gives each a new module, runs
 * CompileSource over all of them once per pass, and then either commits or rolls back. A module
 * keeps its compiler from the first pass to the second, so the passes must run in that order.
 */
#include "script/project_compile.h"

#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/translation.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_event.h"
#include "runtime/model/zefa_project_item.h"
#include "script/compile_errors.h"
#include "script/cpu_module.h"

namespace zefa {

void TZCPUModule::CompileSource(bool FirstPass) {
  if (FirstPass) {
    KeptCompiler.reset();
    KeptCompiler = CreateCompiler("Delphi");
    if (!KeptCompiler) throw EZefaCompiler(Trans("No script compiler is registered."));
  } else if (!KeptCompiler) {
    throw EZefaCompiler(Trans("The second compile pass has no first pass to continue."));
  }
  // The compiler takes the text on the first pass and reads on from there
  // on the second.
  TOwned<TMemoryStream> stream = MakeOwned<TMemoryStream>();
  stream->WriteBuffer(Source.data(), static_cast<int64_t>(Source.size()));
  // Writing left the position at the end; without the rewind the compiler would find nothing to
  // read.
  stream->SetPosition(0);
  // The namespace is spelled out because the module's own ModuleName member would hide the
  // function.
  KeptCompiler->Compile(*stream, zefa::ModuleName(dynamic_cast<TZefaComponent*>(ProjectItem)), FirstPass, this);
  if (!FirstPass) KeptCompiler.reset();
  SetDataSize(static_cast<uint32_t>(Scope()->NextOffset));
}

namespace {

// The search starts with Item itself and goes up through the owners; null when none has the role.
TZefaComponent* ProjectOf(TZefaComponent* Item) {
  for (TComponent* c = Item; c; c = c->Owner())
    if (auto* z = dynamic_cast<TZefaComponent*>(c); z && z->HasRole(zrProjectManager)) return z;
  return nullptr;
}

// Adds an item before those beneath it. It descends through project items only, so an item under
// any other component is not found.
void CollectItems(TComponent* Start, std::vector<TZefaProjectItem*>& Items) {
  if (auto* item = dynamic_cast<TZefaProjectItem*>(Start)) Items.push_back(item);
  for (int i = 0; i < Start->ComponentCount(); ++i)
    if (dynamic_cast<TZefaProjectItem*>(Start->Components(i))) CollectItems(Start->Components(i), Items);
}

struct TItemCompile {
  TZefaProjectItem* Item;
  TZefaModule* Old;
  TZCPUModule* New;
};

// Both passes over every item, the items holding their new modules so that
// imports resolve to them; all or nothing.
void CompileItems(const std::vector<TZefaProjectItem*>& Items) {
  std::vector<TItemCompile> work;
  // With the room reserved, push_back cannot fail after release() has given up ownership of the
  // new module.
  work.reserve(Items.size());
  try {
    for (TZefaProjectItem* item : Items) {
      TOwned<TZCPUModule> m = MakeOwned<TZCPUModule>();
      m->Project = ProjectOf(item);
      m->ProjectItem = item;
      m->ModuleName = zefa::ModuleName(item);
      m->GenerateEventSource();
      // Old is read here, before SetModule puts the new module in its place.
      work.push_back({item, item->Module(), m.release()});
      item->SetModule(work.back().New);
    }
    TItemModuleIndex index;
    for (const bool firstPass : {true, false})
      for (const TItemCompile& w : work) {
        CompileModule = w.New;
        w.New->CompileSource(firstPass);
      }
  } catch (...) {
    for (const TItemCompile& w : work) {
      // The item gets its old module back before the new one is freed, so it never points at a
      // freed module.
      w.Item->SetModule(w.Old);
      if (CompileModule == w.New) CompileModule = nullptr;
      w.New->free();
    }
    throw;
  }
  for (const TItemCompile& w : work) {
    for (const auto& [name, event] : w.New->EventList) {
      // An event whose name leads to no function keeps its position.
      if (auto* f = dynamic_cast<TFuncID*>(w.New->FindIdentifier(name))) event->Position = f->Label.Position;
      event->ModuleOwner = w.Item;
    }
    if (w.Old) w.Old->free();
  }
}

}  // namespace

void CompileScriptItem(TZefaComponent* ProjectItem) {
  auto* item = dynamic_cast<TZefaProjectItem*>(ProjectItem);
  // Null ends here too, as the cast of null gives null.
  if (!item) return;
  CompileItems({item});
}

void CompileScriptProject(TZefaComponent* ProjectManager) {
  if (!ProjectManager) return;
  std::vector<TZefaProjectItem*> items;
  CollectItems(ProjectManager, items);
  CompileItems(items);
}

}  // namespace zefa
