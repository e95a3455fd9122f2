// The compiled script module as the object model sees it. The script engine
// implements it; modules come from `CreateModule` (zefa_class.h), which reads
// one module image from a stream.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/classes/object.h"
#include "runtime/classes/streams.h"

namespace zefa {

class TZefaComponent;

class TZefaModule : public TObject {
 public:
  std::string ModuleName;

  // Resolves the references to other project items' modules recorded
  // while the module was read.
  virtual void ResolveModuleRefs() = 0;
  // Writes the module image in the form CreateModule reads.
  virtual void SaveToStream(TStream& Stream) = 0;
  // Runs the code at Position; run-time errors raise EPrintwick.
  virtual void Execute(int32_t Position) = 0;
  // The variable must exist.
  virtual void SetStringVar(const std::string& Name, const std::string& Value) = 0;
  virtual std::string GetStringVar(const std::string& Name) = 0;
  // Setting a missing variable does nothing; getting one answers null.
  virtual void SetPointerVar(const std::string& Name, TObject* Value) = 0;
  virtual TObject* GetPointerVar(const std::string& Name) = 0;
  // The variable must exist.
  virtual void SetFloatVar(const std::string& Name, double Value) = 0;
  virtual double GetFloatVar(const std::string& Name) = 0;
  // Drops Module from the modules this one uses (Other is not used).
  virtual void UsedModuleFreed(TZefaModule* Module, TZefaModule* Other) = 0;
  // The module now belongs to NewProject where it belonged to OldProject;
  // so does its project item when that was OldProject itself. A module
  // that keeps no project has nothing to change.
  virtual void MoveToProject(TZefaComponent* /*OldProject*/, TZefaComponent* /*NewProject*/) {}
};

}  // namespace zefa
