// What the runtime asks of the designer through its hooks: block packing,
// changes, pages and reports opened and closed, components announced to the
// project tree, and the names a component reference may take.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/model/zefa_class.h"

namespace zefa {
class TComponent;
class TStream;
class TStrings;
class TZefaComponent;
}  // namespace zefa

namespace zefa::designer {

// The project tree's side of the hooks; the tree fills it when it exists.
class IZefaProjectTreeHooks {
 public:
  virtual void AddComponent(TZefaComponent* Component) = 0;
  virtual void DeleteComponent(TZefaComponent* Component) = 0;
  virtual void RenameComponent(TZefaComponent* Component, const std::string& NewName) = 0;
  virtual void SetNodeBold(TZefaComponent* Component, bool Bold) = 0;
  // 1 plain, 2 selected; 3 and 4 the same for a hidden control.
  virtual void SetNodeStateImage(TZefaComponent* Component, int StateImage) {
    (void)Component;
    (void)StateImage;
  }
  // The node moves as the component did among its siblings: 13 one place
  // on, 14 one place back, 15 last, 16 first.
  virtual void ReorderNode(TZefaComponent* Component, int Operation) {
    (void)Component;
    (void)Operation;
  }

 protected:
  ~IZefaProjectTreeHooks() = default;
};
// Null: the tree hooks do nothing.
extern IZefaProjectTreeHooks* ProjectTreeHooks;

// Sets the runtime's hooks (once per process is enough).
void InstallRuntimeHooks();

// Methods 0 (copy), 1 (nothing stored) and 2 (LZW); else "Unknown
// compression method %s".
void DoCompressStream(uint8_t Method, TStream& Source, TStream& Dest);
void DoUncompressStream(uint8_t Method, TStream& Source, TStream& Dest);
void DoModified(bool Rebuild);
void DoOpenProjectItem(TZefaComponent* Item, bool Open);
void DoAddComponent(TZefaComponent* Component);
void DoDeleteComponent(TZefaComponent* Component);
// The project manager for "ProjectManager" (any case), else the lookup
// installed before.
TComponent* DoFindGlobalComponent(const std::string& Name);
void DoZefaNameChange(TZefaComponent* Component, const std::string& NewName);
// The components of Control's own page under their own names, then those of
// the active report's other pages and of the global pages, page by page in
// name order, as page name + "." + component name; each with its component.
void DoGetComponentNames(TZefaComponent* Control, const TClassInfo* Class, TStrings* Strings,
                         const TZefaComponentFilter& Filter);

}  // namespace zefa::designer
