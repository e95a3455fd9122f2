// The compiled script module: code, data area, module scope, used modules
// and native call slots. The object model reaches it only through
// TZefaModule and the module hooks installed at unit start-up.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/model/zefa_module.h"
#include "script/compiler_registry.h"
#include "script/scopes.h"

namespace zefa {

class TComponent;
class TZefaComponent;
class TZefaEvent;
class TZefaProjectItem;
struct TCodeTranslation;

// Goes up whenever a module's used modules change (one added, emptied or
// bound by name, a module read again or freed) and as each run starts and
// ends: what a run keeps of its calls into other modules holds while it
// stands (TNativeCallSite). Atomic, as modules of other projects may be
// bound and run on other threads.
extern std::atomic<uint64_t> ModuleBindings;

class TZCPUModule : public TZefaModule {
 public:
  TZCPUModule();
  void beforeDestruction() override;

  // ---- TZefaModule ----
  void ResolveModuleRefs() override;
  void SaveToStream(TStream& Stream) override;
  void Execute(int32_t Position) override;
  void SetStringVar(const std::string& Name, const std::string& Value) override;
  std::string GetStringVar(const std::string& Name) override;
  void SetPointerVar(const std::string& Name, TObject* Value) override;
  TObject* GetPointerVar(const std::string& Name) override;
  void SetFloatVar(const std::string& Name, double Value) override;
  double GetFloatVar(const std::string& Name) override;
  void UsedModuleFreed(TZefaModule* Module, TZefaModule* Other) override;
  void MoveToProject(TZefaComponent* OldProject, TZefaComponent* NewProject) override;

  // Reads one module image at the stream's position and leaves the stream
  // after it. Every field is checked; a malformed image raises EReadError
  // (a missing library module the module manager's error).
  static TZCPUModule* CreateFromStream(TStream* Stream, TZefaComponent* Context, TZefaComponent* ProjectItem);
  // The same from bytes; Consumed (when given) receives the image length.
  static TZCPUModule* CreateFromBytes(const uint8_t* Data, size_t Size, TZefaComponent* Context,
                                      TZefaComponent* ProjectItem, size_t* Consumed = nullptr);
  // The image as SaveToStream writes it.
  std::vector<uint8_t> SaveToBytes();

  // ---- Stored fields ----
  int16_t MajorVersion = 100;
  int16_t MinorVersion = 1;
  double CompileDate = 0;
  std::vector<uint8_t> Code;
  uint32_t StackSize = 16384;
  int32_t StartPos = 0;
  int32_t CreationPos = 0;
  int32_t DestructionPos = 0;
  // Upper-case native name -> code offset of its 4-byte call slot.
  std::map<std::string, int32_t> Externals;
  // The events in the order the event source generator wrote them; each
  // event's FirstLine is where its function starts in the generated source.
  std::vector<TZefaEvent*> SourceRefs;
  // The generated source of the project item and its event functions
  // (Component + "_" + Property, in generation order).
  std::string Source;
  std::vector<std::pair<std::string, TZefaEvent*>> EventList;
  // Writes the module source of ProjectItem: its components as variables,
  // one function per assigned event, CR LF line ends.
  void GenerateEventSource();
  // One pass of the "Delphi" compiler over Source: pass 1 keeps a new
  // compiler, pass 2 uses and then frees it. Either pass leaves a zeroed
  // data area of the size the scope has reached.
  void CompileSource(bool FirstPass);
  // Lives between the two passes only.
  std::unique_ptr<TZefaCompiler> KeptCompiler;

  TZefaComponent* ProjectItem = nullptr;
  TZefaComponent* Project = nullptr;

  // ---- Data area ----
  uint32_t DataSize() const { return dataSize_; }
  // Allocated and zeroed on first use.
  std::vector<uint8_t>& DataArea() {
    if (!dataAllocated_) AllocateDataArea();
    return data_;
  }
  void SetDataSize(uint32_t Size);
  void ClearData();

  // ---- Used modules ----
  // Index 0: this module; k: entry k-1 (null for an empty entry or one out
  // of range).
  TZCPUModule* UsedModule(int Index) const {
    if (Index == 0) return const_cast<TZCPUModule*>(this);
    if (Index < 0 || Index > static_cast<int>(used_.size())) return nullptr;
    return used_[static_cast<size_t>(Index - 1)];
  }
  int UsedModuleIndex(const TZCPUModule* Module) const;
  int UsedModuleCount() const { return static_cast<int>(used_.size()); }
  TZCPUModule* AddUsedModule(const std::string& Name);
  // Where a module outside any project finds the modules it uses (the
  // console compiler reads them from its folder); empty in the library.
  static std::function<TZCPUModule*(const std::string& Name)> ModuleSource;
  // Appends a module found by the caller (the compiler, tests).
  int AppendUsedModule(TZCPUModule* Module);

  // ---- Scopes ----
  TScopeManager* ModuleScope() const { return moduleScope_.get(); }
  TScopeManager* Scope() const { return current_; }
  TModuleTypeHelper& TypeHelper() { return typeHelper_; }
  void PushScope();
  void PopScope();
  TBaseType* TypeByIndex(int Index) const;
  int TypeIndex(const TBaseType* Type) const { return Type ? Type->Index : 0; }
  // Lookup through this module and its used modules; sets the module index.
  TBaseID* FindIdentifier(const std::string& Name);
  TBaseType* FindType(const std::string& Name);
  TTypeID* AddTypeName(const std::string& Name, TBaseType* Type) { return current_->AddTypeName(Name, Type); }
  TBaseType* AddType(std::unique_ptr<TBaseType> Type) { return current_->Types.Add(std::move(Type)); }
  TVarID* AddVariable(const std::string& Name, TBaseType* Type) { return current_->AddVariable(Name, Type); }
  TFuncID* AddFunction(const std::string& Name, TFuncType* Type) { return current_->AddFunction(Name, Type); }
  TConstID* AddConstant(const std::string& Name, TBaseType* Type, const std::string& Value) {
    return current_->AddConstant(Name, Type, Value);
  }

  // ---- Externals ----
  void AddExternal(const std::string& Name, int32_t CodeOffset);
  // -1 when absent.
  int32_t FindExternal(const std::string& Name) const;
  // The external whose slot is at CodeOffset; "" when none.
  std::string ExternalAt(int32_t CodeOffset) const;

  // Runs in progress on this module (nested runs count each).
  int ActiveRuns = 0;

  // The interpreter's translation of Code for a data area of DataSize
  // bytes, made again when CodeVersion, the code's size or DataSize has
  // changed. Whatever writes Code bumps CodeVersion (the emitter, the
  // stream reader, the binding of native slots); a translation never reads
  // outside the code whatever it was made from.
  const std::shared_ptr<const TCodeTranslation>& Translation(uint32_t DataSize);
  // The same for the module's own data area as a run would find it.
  const std::shared_ptr<const TCodeTranslation>& Translation() {
    return Translation(static_cast<uint32_t>(dataAllocated_ ? data_.size() : dataSize_));
  }
  uint64_t CodeVersion = 0;

  // Called by TScopeManager: the scope that becomes current.
  void SetCurrentScope(TScopeManager* Scope) { current_ = Scope; }

 private:
  void Read(TModuleReader& R);
  void ReleaseDataStrings();
  void FindStringSlots();
  TZCPUModule* FindItemModule(const std::string& Name) const;
  TBaseID* Search(const std::string& Name, int Depth, std::vector<std::string>* Visited, TZCPUModule*& Holder);
  TVarID* ModuleVar(const std::string& Name, bool Required);

  std::vector<TZCPUModule*> used_;
  // How often each module stands in used_.
  std::unordered_map<const TZefaModule*, int> usedCount_;
  std::vector<std::pair<std::string, int>> forwardRefs_;
  bool hasForwardRefs_ = false;
  TModuleTypeHelper typeHelper_{this};
  TScopeManager* current_ = nullptr;
  std::unique_ptr<TScopeManager> moduleScope_;
  std::vector<uint8_t> data_;
  void AllocateDataArea();
  uint32_t dataSize_ = 0;
  bool dataAllocated_ = false;
  // Offsets of the string handles among the module variables, found while
  // the types (some of them in used modules) are alive: a module freed
  // after its library modules still releases its strings.
  std::vector<uint32_t> stringSlots_;
  std::shared_ptr<const TCodeTranslation> translation_;
};

// While one exists, imports found among the project items are looked up in
// an index of each item container's items by module name, made on first
// use: a project compile imports every item from every item, and walking
// the containers for each import would cost as much again. Module names
// must not change while it exists.
class TItemModuleIndex {
 public:
  TItemModuleIndex();
  ~TItemModuleIndex();
  TItemModuleIndex(const TItemModuleIndex&) = delete;
  TItemModuleIndex& operator=(const TItemModuleIndex&) = delete;
  // The container's items by upper-case module name (the first of a name).
  const std::unordered_map<std::string, TZefaProjectItem*>& Level(TComponent* Container);

 private:
  std::unordered_map<TComponent*, std::unordered_map<std::string, TZefaProjectItem*>> levels_;
  TItemModuleIndex* outer_;
};

// The hooks of the object model (CreateModuleProc, InitModuleDataProc).
TZefaModule* CreateModuleFromStream(TStream* Stream, TZefaComponent* Context, TZefaComponent* ProjectItem);
void InitCPUModuleData(TZefaComponent* ProjectItem);

}  // namespace zefa
