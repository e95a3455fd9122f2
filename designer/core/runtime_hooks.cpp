#include "designer/core/runtime_hooks.h"

#include <map>
#include <vector>

#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa::designer {

IZefaProjectTreeHooks* ProjectTreeHooks = nullptr;

namespace {

TZefaProjectManager* ProjectOfItem(TZefaComponent* Item) {
  return Item ? dynamic_cast<TZefaProjectManager*>(Item->ProjectComponent()) : nullptr;
}

// Depth first: each child, then its own children, then the next child.
void AnnounceTree(TZefaComponent* Component) {
  DoAddComponent(Component);
  for (int i = 0; i < Component->ChildCount(); ++i)
    if (TZefaComponent* child = Component->Child(i)) AnnounceTree(child);
}

// Sorted by name without case; the first of equal names stays.
using TNameList = std::map<std::string, std::pair<std::string, TZefaComponent*>>;

void ListPage(TZefaPage* Page, bool Qualified, const TClassInfo* Class, const TZefaComponentFilter& Filter,
              TStrings* Strings) {
  TNameList names;
  auto add = [&](TZefaComponent* c, const std::string& name) {
    if (!Filter || Filter(c, Class)) names.emplace(UpperCase(name), std::make_pair(name, c));
  };
  add(Page, Page->Name());
  for (int i = 0; i < Page->ComponentCount(); ++i) {
    auto* c = dynamic_cast<TZefaComponent*>(Page->Components(i));
    if (!c || c->ClassType().Name() == "TShape") continue;
    add(c, Qualified ? Page->Name() + "." + c->Name() : c->Name());
  }
  for (const auto& [key, entry] : names) Strings->AddObject(entry.first, entry.second);
}

}  // namespace

void InstallRuntimeHooks() {
  CompressStreamProc = DoCompressStream;
  UncompressStreamProc = DoUncompressStream;
  ModifiedProc = DoModified;
  OpenProjectItemProc = DoOpenProjectItem;
  AddComponentProc = DoAddComponent;
  DeleteComponentProc = DoDeleteComponent;
  GetComponentNamesProc = DoGetComponentNames;
  ZefaNameChangeProc = DoZefaNameChange;
}

void DoCompressStream(uint8_t Method, TStream& Source, TStream& Dest) {
  if (Method != 1) CompressStream(Method, Source, Dest);
}

void DoUncompressStream(uint8_t Method, TStream& Source, TStream& Dest) {
  if (Method != 1) UncompressStream(Method, Source, Dest);
}

void DoModified(bool Rebuild) {
  (void)Rebuild;  // the property panel rebuilds its editors once it exists
  if (auto* project = dynamic_cast<TZefaProjectManager*>(ProjectManager)) project->SetDataChanged(true);
}

void DoOpenProjectItem(TZefaComponent* Item, bool Open) {
  TZefaProjectManager* project = ProjectOfItem(Item);
  if (project && project->RunCopy) return;
  if (auto* page = dynamic_cast<TZefaPage*>(Item)) {
    if (Open) {
      if (!page->IsGlobal()) AnnounceTree(page);
      page->SetVisible(true);
    } else {
      if (!page->IsGlobal()) DoDeleteComponent(page);
      page->SetDesigner(nullptr);
    }
  } else if (dynamic_cast<TZefaReport*>(Item)) {
    if (ProjectTreeHooks) ProjectTreeHooks->SetNodeBold(Item, Open);
  }
}

void DoAddComponent(TZefaComponent* Component) {
  if (ProjectTreeHooks && Component) ProjectTreeHooks->AddComponent(Component);
}

void DoDeleteComponent(TZefaComponent* Component) {
  if (ProjectTreeHooks && Component && Component != ProjectManager) ProjectTreeHooks->DeleteComponent(Component);
}

void DoZefaNameChange(TZefaComponent* Component, const std::string& NewName) {
  if (ProjectTreeHooks && Component) ProjectTreeHooks->RenameComponent(Component, NewName);
}

void DoGetComponentNames(TZefaComponent* Control, const TClassInfo* Class, TStrings* Strings,
                         const TZefaComponentFilter& Filter) {
  if (!Control || !Strings) return;
  auto* own = dynamic_cast<TZefaPage*>(Control->PageComponent());
  TZefaProjectManager* project = ProjectOfItem(Control);
  std::map<std::string, TZefaPage*> candidates;
  auto candidate = [&](TZefaComponent* c) {
    auto* p = dynamic_cast<TZefaPage*>(c);
    if (p && p != own) candidates.emplace(UpperCase(p->Name()), p);
  };
  if (project) {
    if (project->ActiveReport && (!own || !own->IsGlobal()))
      for (int i = 0; i < project->ActiveReport->ChildCount(); ++i) candidate(project->ActiveReport->Child(i));
    for (TZefaPage* p : project->GlobalPages) candidate(p);
  }
  if (own) ListPage(own, false, Class, Filter, Strings);
  for (const auto& [key, page] : candidates) ListPage(page, true, Class, Filter, Strings);
}

}  // namespace zefa::designer
