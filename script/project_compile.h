// Compiling project items from their events' texts. A compile replaces
// modules and binds events only when every item passed both passes;
// otherwise every item keeps its old module and every event its old
// position, and the new modules are freed.
#pragma once

namespace zefa {

class TZefaComponent;

// What the object model's project item compile hook runs.
void CompileScriptItem(TZefaComponent* ProjectItem);
// Every project item of the tree: all first passes, then all second passes,
// so that each implementation can import the others' definitions.
void CompileScriptProject(TZefaComponent* ProjectManager);

}  // namespace zefa
