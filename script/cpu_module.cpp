/*
 * Loads, saves, links and runs compiled script modules, and gives host code access to their
 * variables by name. An image is read into code, scope tables and a list of used modules; names
 * marked with "+" wait there as empty entries until ResolveModuleRefs looks them up among the
 * project items. Code refers to other modules by position in that list, so entries may be emptied
 * or filled but not shifted. The data area is made lazily from the scope's variables and holds
 * strings and objects as 4-byte handles, which must be released before the area is replaced.
 * InitZFLEModUnit connects all this to the object model through hooks.
 */
#include "script/cpu_module.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/locale_clock.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/model/module_manager.h"
#include "runtime/model/project_manager.h"
#include "script/code_translation.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_project_item.h"
#include "runtime/output/base_report.h"
#include "runtime/classes/translation.h"
#include "script/compile_errors.h"
#include "script/compiler_registry.h"
#include "script/module_io.h"
#include "script/natives.h"
#include "script/project_compile.h"
#include "script/runner.h"
#include "script/script_cancel.h"
#include "script/vm_handles.h"

namespace zefa {

namespace {
// Bounds of what a module image may ask for: a region of the VM address
// space holds at most 16 MiB, and every run allocates the stack size.
constexpr uint32_t kMaxStackSize = uint32_t{1} << 20;

// Counts the runs on this thread across all modules, whereas ActiveRuns counts those of a single
// module.
thread_local int runDepth = 0;

bool SameName(const std::string& A, const std::string& B) { return CompareIdent(A, B) == 0; }

// Changes only the bytes a to z, so the result does not depend on the locale and other bytes of a
// name pass through as they are. The keys of Externals and of the item index both rely on this
// form.
std::string UpperAscii(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return S;
}

TZefaProjectItem* AsItem(TComponent* C) { return dynamic_cast<TZefaProjectItem*>(C); }

// The start of the item-chain search: the item itself when it is the
// project manager or a report, else its owner.
TComponent* SearchStart(TZefaComponent* Item) {
  if (Item->HasRole(zrProjectManager) || Item->HasRole(zrReport)) return Item;
  return Item->Owner();
}

TItemModuleIndex* activeIndex = nullptr;

// Climbs from Start through the owners, looking at each level among the items directly inside the
// container. With an active index the level is one map lookup, otherwise a walk over the
// components. A null Start finds nothing.
TZCPUModule* FindInChain(TComponent* Start, const std::string& Name) {
  TComponent* c = Start;
  const std::string key = activeIndex ? UpperAscii(Name) : std::string();
  while (c) {
    if (activeIndex) {
      const auto& level = activeIndex->Level(c);
      const auto it = level.find(key);
      // An item may have lost its module since the index was made, so the module is checked again
      // and the climb goes on if it is gone.
      if (it != level.end() && it->second->Module()) return dynamic_cast<TZCPUModule*>(it->second->Module());
    } else {
      for (int i = 0; i < c->ComponentCount(); ++i)
        if (TZefaProjectItem* item = AsItem(c->Components(i)))
          if (item->Module() && SameName(item->Module()->ModuleName, Name))
            return dynamic_cast<TZCPUModule*>(item->Module());
    }
    TComponent* owner = c->Owner();
    // The climb ends at the topmost project item. Nothing above lists that item as a component of
    // a searched level, so its own module is compared here separately.
    if (!owner || !AsItem(owner)) {
      if (TZefaProjectItem* top = AsItem(c))
        if (top->Module() && SameName(top->Module()->ModuleName, Name))
          return dynamic_cast<TZCPUModule*>(top->Module());
      return nullptr;
    }
    c = owner;
  }
  return nullptr;
}

}  // namespace

// Indexes nest: the new one takes over and remembers the one before it. They must therefore be
// destroyed in the reverse order of their construction, as local objects are.
TItemModuleIndex::TItemModuleIndex() : outer_(activeIndex) { activeIndex = this; }

TItemModuleIndex::~TItemModuleIndex() { activeIndex = outer_; }

const std::unordered_map<std::string, TZefaProjectItem*>& TItemModuleIndex::Level(TComponent* Container) {
  // A container without matching items still gets an empty map, so it is walked only once. A later
  // insertion into levels_ does not invalidate references to maps already returned.
  auto [it, added] = levels_.try_emplace(Container);
  if (added)
    for (int i = 0; i < Container->ComponentCount(); ++i)
      if (TZefaProjectItem* item = AsItem(Container->Components(i)))
        if (item->Module()) it->second.try_emplace(UpperAscii(item->Module()->ModuleName), item);
  return it->second;
}

namespace {

TZefaModuleManager* ManagerOf(TZefaComponent* Project) {
  auto* pm = dynamic_cast<TZefaProjectManager*>(Project);
  return pm ? pm->ModuleManager() : nullptr;
}

// An empty name is valid because it stands for an emptied entry that must keep its place.
// Otherwise one leading "+" is dropped before the identifier test.
bool ValidUsedName(const std::string& Name) {
  if (Name.empty()) return true;
  return IsModuleIdentifier(Name[0] == '+' ? Name.substr(1) : Name);
}
}  // namespace

std::atomic<uint64_t> ModuleBindings{1};

TZCPUModule::TZCPUModule() {
  ModuleName = "Module1";
  CompileDate = platform::LocalNow();
  // A scope without a parent is the root, which PopScope refuses to remove.
  moduleScope_ = std::make_unique<TScopeManager>(nullptr, this);
}

void TZCPUModule::beforeDestruction() {
  // Anything a run has kept about calls into this module becomes outdated before the module's
  // parts go away.
  ++ModuleBindings;
  // A later error must not trace its line through a freed module.
  if (CompileModule == this) CompileModule = nullptr;
  if (ManagerOf(Project)) ManagerOf(Project)->ModuleDestroyed(this);
  // The data strings go before the scopes. The offsets were collected when the data area was made,
  // so no type is consulted here.
  ReleaseDataStrings();
  while (current_ && current_ != moduleScope_.get()) PopScope();
  // Nested scopes are popped first because they point to the module scope as their ancestor.
  moduleScope_.reset();
  TZefaModule::beforeDestruction();
}

// Rebuilds the list of string handle offsets from the module variables. Location 2 is the same
// test ModuleVar makes before an offset is used in the data area.
void TZCPUModule::FindStringSlots() {
  stringSlots_.clear();
  TIDManager& ids = moduleScope_->IDs;
  for (int i = 0; i < ids.Count(); ++i)
    if (auto* v = dynamic_cast<TVarID*>(ids.At(i)); v && v->Address.Location == 2 && v->Address.Offset >= 0)
      CollectStringOffsets(v->Type, static_cast<uint32_t>(v->Address.Offset), stringSlots_);
}

void TZCPUModule::ReleaseDataStrings() {
  if (!dataAllocated_) return;
  auto& pool = TStringPool::Instance();
  for (uint32_t off : stringSlots_) {
    // The sum is made in 64 bits so that it cannot wrap. With 14 bytes of data, a handle at offset
    // 12 would end at 16 and is skipped.
    if (uint64_t{off} + 4 > data_.size()) continue;
    uint32_t h;
    std::memcpy(&h, data_.data() + off, 4);
    // The slot is cleared before the release, so a handle cannot be released twice, even when
    // Release throws.
    std::memset(data_.data() + off, 0, 4);
    try {
      pool.Release(h);
    } catch (const EPrintwick&) {
      // A handle that script code damaged: nothing to release.
    }
  }
}

// ---- Data ----

// The version is compared on every run and the code itself only in debug
// builds, where a writer that forgot the version shows.
const std::shared_ptr<const TCodeTranslation>& TZCPUModule::Translation(uint32_t DataSize) {
  if (!translation_ || translation_->Version != CodeVersion || translation_->Source.size() != Code.size() ||
      translation_->DataSize != DataSize) {
    // A translation that still has users is handed to ParkTranslation instead of being dropped
    // here, since a run further up the stack may be working from it.
    if (translation_ && translation_->Users > 0) ParkTranslation(std::move(translation_));
    translation_ = TranslateCode(Code, CodeVersion, DataSize);
  }
  assert(translation_->Source == Code);
  return translation_;
}

void TZCPUModule::AllocateDataArea() {
  data_.assign(dataSize_, 0);
  dataAllocated_ = true;
  FindStringSlots();
}

void TZCPUModule::SetDataSize(uint32_t Size) {
  if (ActiveRuns > 0) throw EPrintwick(Trans("Cannot resize the data of a running module"));
  // The bound itself is refused too: the largest size accepted is kMaxRegionSize - 1.
  if (Size >= kMaxRegionSize) throw EZefaCompiler(Trans("Module data too large"));
  // The old strings are released while stringSlots_ still describes the old area; the list is
  // rebuilt for the new one below.
  ReleaseDataStrings();
  dataSize_ = Size;
  data_.assign(Size, 0);
  dataAllocated_ = true;
  FindStringSlots();
}

void TZCPUModule::ClearData() {
  ReleaseDataStrings();
  // Allocates the area if it does not exist yet; in that case the release above had nothing to do.
  DataArea();
  std::fill(data_.begin(), data_.end(), 0);
}

// ---- Used modules ----

int TZCPUModule::UsedModuleIndex(const TZCPUModule* Module) const {
  // Zero means this module, but it is also the answer for a module that is not in the list. A
  // caller that needs to tell them apart must compare with this first, as FindIdentifier does.
  if (Module == this) return 0;
  for (size_t i = 0; i < used_.size(); ++i)
    if (used_[i] == Module) return static_cast<int>(i) + 1;
  return 0;
}

// Returns the new entry's index counted from 1, because 0 stands for the module itself. Null
// entries take an index but are not counted in usedCount_.
int TZCPUModule::AppendUsedModule(TZCPUModule* Module) {
  used_.push_back(Module);
  ++ModuleBindings;
  if (Module) ++usedCount_[Module];
  return static_cast<int>(used_.size());
}

TZCPUModule* TZCPUModule::FindItemModule(const std::string& Name) const {
  if (!ProjectItem) return nullptr;
  return FindInChain(SearchStart(ProjectItem), Name);
}

std::function<TZCPUModule*(const std::string& Name)> TZCPUModule::ModuleSource;

// Looks among the project items first, then asks ModuleSource if there is no module manager, else
// the manager. A module that the manager cannot supply raises an error. When null is returned
// nothing was appended, so a caller that depends on positions must add the empty entry itself.
TZCPUModule* TZCPUModule::AddUsedModule(const std::string& Name) {
  TZCPUModule* found = FindItemModule(Name);
  if (!found && !Name.empty() && ModuleSource && !ManagerOf(Project)) {
    found = ModuleSource(Name);
  } else if (!found && !Name.empty()) {
    TZefaModuleManager* mm = ManagerOf(Project);
    if (!mm) throw EFOpenError(Format(Trans("Cannot open file \"%s\""), {Name + ".ZFC"}));
    TZefaModule* m = mm->GetModule(Name);
    found = dynamic_cast<TZCPUModule*>(m);
    if (!found) throw EFOpenError(Format(Trans("Cannot open file \"%s\""), {Name + ".ZFC"}));
  }
  if (found) AppendUsedModule(found);
  return found;
}

void TZCPUModule::UsedModuleFreed(TZefaModule* Module, TZefaModule* Other) {
  if (!Module && !Other) return;
  // Every module hears of every freed module: most never used it.
  const auto count = usedCount_.find(Module);
  if (count == usedCount_.end()) return;
  ++ModuleBindings;
  if (--count->second == 0) usedCount_.erase(count);
  // The entry is emptied, never removed: code and type references address
  // used modules by index, so nothing after it may move.
  for (auto& m : used_)
    if (m == Module && m) {
      m = nullptr;
      return;
    }
}

void TZCPUModule::MoveToProject(TZefaComponent* OldProject, TZefaComponent* NewProject) {
  if (Project == OldProject) Project = NewProject;
  if (ProjectItem == OldProject) ProjectItem = NewProject;
}

// Fills the entries that Read left empty for "+" names. If an image lists "Lib" and "+Unit2", the
// list starts as Lib and null with the reference (Unit2, 2), and entry 2 is filled here. A name
// that is not found leaves its entry null, and the name is forgotten when the references are
// cleared.
void TZCPUModule::ResolveModuleRefs() {
  if (!hasForwardRefs_) return;
  ++ModuleBindings;
  for (const auto& [name, index] : forwardRefs_) {
    TZCPUModule* m = ProjectItem ? FindItemModule(name) : nullptr;
    if (index >= 1 && index <= static_cast<int>(used_.size())) {
      TZCPUModule*& entry = used_[static_cast<size_t>(index - 1)];
      // An entry that was already filled gives up its count before it is replaced, so usedCount_
      // keeps matching used_.
      if (entry) {
        const auto count = usedCount_.find(entry);
        if (count != usedCount_.end() && --count->second == 0) usedCount_.erase(count);
      }
      entry = m;
      if (m) ++usedCount_[m];
    }
  }
  forwardRefs_.clear();
  hasForwardRefs_ = false;
}

// ---- Scopes ----

void TZCPUModule::PushScope() {
  // The new scope makes itself current; it is owned through the chain and
  // freed by PopScope.
  new TScopeManager(current_, this);
}

void TZCPUModule::PopScope() {
  TScopeManager* s = current_;
  if (!s || !s->Parent) return;
  // The parent becomes current before the scope is deleted, so current_ does not point to a freed
  // scope.
  current_ = s->Parent;
  delete s;
}

// Indexes count from 1, and 0 means no type, matching TypeIndex. Only the current scope's types
// are reached.
TBaseType* TZCPUModule::TypeByIndex(int Index) const {
  if (Index < 1 || Index > current_->Types.Count()) return nullptr;
  return current_->Types.TypeAt(Index - 1);
}

// Tries the current scope, then the used modules in list order, so the first match wins. Without
// Visited the search stops at the modules used directly. With it the search goes to any depth, and
// the sorted list of upper-case names keeps it from looping when modules use each other.
TBaseID* TZCPUModule::Search(const std::string& Name, int Depth, std::vector<std::string>* Visited,
                             TZCPUModule*& Holder) {
  if (TBaseID* id = current_->Lookup(Name)) {
    Holder = this;
    return id;
  }
  if (!Visited && Depth >= 1) return nullptr;
  for (TZCPUModule* m : used_) {
    if (!m) continue;
    if (Visited) {
      const std::string key = UpperAscii(m->ModuleName);
      auto it = std::lower_bound(Visited->begin(), Visited->end(), key);
      if (it != Visited->end() && *it == key) continue;
      Visited->insert(it, key);
    }
    if (TBaseID* id = m->Search(Name, Depth + 1, Visited, Holder)) return id;
  }
  return nullptr;
}

TBaseID* TZCPUModule::FindIdentifier(const std::string& Name) {
  std::vector<std::string> visited;
  const bool dotted = Name.find('.') != std::string::npos;
  // The module's own name is entered at the start, so a circle of used modules does not come back
  // to it.
  if (dotted) visited.push_back(UpperAscii(ModuleName));
  TZCPUModule* holder = nullptr;
  TBaseID* id = Search(Name, 0, dotted ? &visited : nullptr, holder);
  if (!id) return nullptr;
  // The index is set on the identifier itself, which belongs to the holder, and is relative to the
  // module asking. It should be used before another module looks up the same identifier.
  if (holder == this) {
    id->SetModuleIndex(0);
  } else {
    int i = UsedModuleIndex(holder);
    // A dotted name may be found in a module used only indirectly. If A uses B and B uses C, a
    // match in C makes C entry 2 of A.
    if (i == 0) i = AppendUsedModule(holder);
    id->SetModuleIndex(i);
  }
  return id;
}

TBaseType* TZCPUModule::FindType(const std::string& Name) {
  TBaseID* id = FindIdentifier(Name);
  // The compiler frames these with their error numbers (22 and 23).
  if (!id) throw EZefaCompiler(Format(Trans("Unknown identifier [%s]."), {Name}));
  if (id->IDKind != idType) throw EZefaCompiler(Trans("Type identifier expected."));
  return id->Type;
}

// ---- Externals ----

void TZCPUModule::AddExternal(const std::string& Name, int32_t CodeOffset) {
  // The name is the key, so adding it again replaces the earlier offset.
  Externals[UpperAscii(Name)] = CodeOffset;
}

int32_t TZCPUModule::FindExternal(const std::string& Name) const {
  auto it = Externals.find(UpperAscii(Name));
  return it == Externals.end() ? -1 : it->second;
}

std::string TZCPUModule::ExternalAt(int32_t CodeOffset) const {
  for (const auto& [name, off] : Externals)
    if (off == CodeOffset) return name;
  return "";
}

// ---- Streaming ----

std::vector<uint8_t> TZCPUModule::SaveToBytes() {
  // The fields are written in exactly the order Read takes them; a change to one needs the same
  // change in the other.
  TModuleWriter w;
  w.Str(ModuleName);
  w.Byte(26);
  w.Int16(MajorVersion);
  w.Int16(MinorVersion);
  w.Raw(&CompileDate, 8);
  w.Index(static_cast<int64_t>(used_.size()));
  for (size_t i = 0; i < used_.size(); ++i) {
    TZCPUModule* m = used_[i];
    std::string name;
    if (m) {
      // The "+" marks a module that belongs to a project item. Read postpones such a name, while a
      // plain name is loaded at once through AddUsedModule.
      name = (m->ProjectItem ? "+" : "") + m->ModuleName;
    } else {
      // A reference not resolved yet keeps its name.
      for (const auto& [fname, index] : forwardRefs_)
        if (index == static_cast<int>(i) + 1) name = "+" + fname;
    }
    w.Str(name);
  }
  // Only the module scope is written, so saving must wait until every nested scope has been
  // popped.
  if (current_ != moduleScope_.get()) throw EZefaCompiler(Trans("Cannot save a nested module state."));
  moduleScope_->Write(typeHelper_, w);
  w.Index(dataSize_);
  w.Index(static_cast<int64_t>(Code.size()));
  // Remembers where the code starts in the output, so the native slots are zeroed in that copy and
  // the module in memory keeps its bound ones.
  const size_t codeAt = w.Bytes.size();
  w.Raw(Code.data(), Code.size());
  // Native entries never reach storage.
  for (const auto& [name, off] : Externals)
    if (off >= 0 && static_cast<size_t>(off) + 4 <= Code.size()) std::memset(w.Bytes.data() + codeAt + off, 0, 4);
  w.Index(StackSize);
  w.Index(StartPos);
  w.Index(CreationPos);
  w.Index(DestructionPos);
  w.Index(static_cast<int64_t>(Externals.size()));
  for (const auto& [name, off] : Externals) {
    w.Str(name);
    w.Index(off);
  }
  return std::move(w.Bytes);
}

void TZCPUModule::SaveToStream(TStream& Stream) {
  const std::vector<uint8_t> bytes = SaveToBytes();
  Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Fills the module from an image and throws at the first bad field, which leaves it half read;
// CreateFromBytes still owns it then and frees it.
void TZCPUModule::Read(TModuleReader& R) {
  ModuleName = R.Str();
  ++ModuleBindings;
  if (!IsModuleIdentifier(ModuleName)) TModuleReader::Fail(Trans("invalid module name"));
  R.Byte();  // separator, not checked
  MajorVersion = R.Int16();
  MinorVersion = R.Int16();
  R.Raw(&CompileDate, 8);
  const uint32_t n = R.Count();
  for (uint32_t i = 0; i < n; ++i) {
    const std::string name = R.Str();
    if (!ValidUsedName(name)) TModuleReader::Fail(Format(Trans("invalid used module name \"%s\""), {name}));
    if (name.empty()) {
      // An empty entry stays one: later indexes keep their meaning.
      used_.push_back(nullptr);
    } else if (name[0] == '+') {
      used_.push_back(nullptr);
      // The size after the push is the entry's index counted from 1, as ResolveModuleRefs expects.
      forwardRefs_.emplace_back(name.substr(1), static_cast<int>(used_.size()));
      hasForwardRefs_ = true;
    } else {
      // A module that was not supplied still takes an empty entry, or all later indexes would be
      // off by one.
      if (!AddUsedModule(name)) used_.push_back(nullptr);
    }
  }
  // The tables come before the sizes they must respect; they are checked
  // against those sizes below.
  moduleScope_->Read(typeHelper_, R, kMaxRegionSize, kMaxRegionSize);
  const uint32_t dataSize = R.Index();
  const uint32_t codeSize = R.Index();
  if (dataSize >= kMaxRegionSize) TModuleReader::Fail(Trans("data area too large"));
  // Comparing with the bytes left comes before the resize, so a false size cannot cause an
  // allocation larger than the image could fill.
  if (codeSize >= kMaxRegionSize || codeSize > R.Remaining()) TModuleReader::Fail(Trans("code size out of range"));
  dataSize_ = dataSize;
  Code.resize(codeSize);
  R.Raw(Code.data(), codeSize);
  ++CodeVersion;
  StackSize = R.Index();
  if (StackSize > kMaxStackSize) TModuleReader::Fail(Trans("stack size out of range"));
  const uint32_t start = R.Index(), creation = R.Index(), destruction = R.Index();
  // A position equal to the code size is accepted; only one beyond it fails.
  if (start > codeSize || creation > codeSize || destruction > codeSize)
    TModuleReader::Fail(Trans("code position past the code"));
  StartPos = static_cast<int32_t>(start);
  CreationPos = static_cast<int32_t>(creation);
  DestructionPos = static_cast<int32_t>(destruction);
  const uint32_t ne = R.Count();
  for (uint32_t i = 0; i < ne; ++i) {
    const std::string name = R.Str();
    const uint32_t off = R.Index();
    if (name.empty()) TModuleReader::Fail(Trans("external without a name"));
    // All four bytes of the slot must lie in the code. With 100 bytes of code, offset 96 passes
    // and 97 fails.
    if (uint64_t{off} + 4 > codeSize) TModuleReader::Fail(Trans("native slot past the code"));
    AddExternal(name, static_cast<int32_t>(off));
    // Whatever the image holds there, no slot is bound before binding.
    std::memset(Code.data() + off, 0, 4);
    // Zeroing the slot has changed Code, and any writer of Code must raise the version.
    ++CodeVersion;
  }
  // Identifiers were read before the sizes: check them against the sizes now.
  TIDManager& ids = moduleScope_->IDs;
  for (int i = 0; i < ids.Count(); ++i) {
    TBaseID* id = ids.At(i);
    if (auto* v = dynamic_cast<TVarID*>(id)) {
      if (uint64_t(v->Address.Offset) + static_cast<uint64_t>(std::max(0, v->Type->GetSize())) > dataSize)
        TModuleReader::Fail(Trans("variable past the data area"));
    } else if (auto* f = dynamic_cast<TFuncID*>(id)) {
      // The cast turns a negative position into a value far above the largest code size, so one
      // comparison covers both ends.
      if (static_cast<uint32_t>(f->Label.Position) > codeSize) TModuleReader::Fail(Trans("code position past the code"));
      if (f->ExternalSlot != 0 && uint64_t(f->ExternalSlot) + 4 > codeSize)
        TModuleReader::Fail(Trans("native slot past the code"));
    }
  }
  for (int i = 0; i < moduleScope_->Types.Count(); ++i)
    if (auto* f = dynamic_cast<TFuncType*>(moduleScope_->Types.TypeAt(i)))
      for (const TFuncParam& p : f->Params)
        if (static_cast<uint32_t>(p.DefaultPos) > codeSize) TModuleReader::Fail(Trans("code position past the code"));
}

TZCPUModule* TZCPUModule::CreateFromBytes(const uint8_t* Data, size_t Size, TZefaComponent* Context,
                                          TZefaComponent* ProjectItem, size_t* Consumed) {
  auto m = MakeOwned<TZCPUModule>();
  // ProjectItem and Project must both be set before Read, which uses them to find the used
  // modules.
  m->ProjectItem = ProjectItem;
  // The project: the nearest project manager at or above Context (a run
  // copy's project is owned by a component of its own), else the topmost
  // component.
  for (TComponent* c = Context; c; c = c->Owner()) {
    auto* z = dynamic_cast<TZefaComponent*>(c);
    if (!z) break;
    m->Project = z;
    if (z->HasRole(zrProjectManager)) break;
  }
  TModuleReader r(Data, Size);
  m->Read(r);
  // Tells the caller how long the image was, since Size may cover more than one image.
  if (Consumed) *Consumed = r.Pos();
  return m.release();
}

TZCPUModule* TZCPUModule::CreateFromStream(TStream* Stream, TZefaComponent* Context, TZefaComponent* ProjectItem) {
  const int64_t at = Stream->Position();
  const int64_t avail = Stream->Size() - at;
  // The image length is not known in advance, so everything left in the stream is read; a position
  // past the end gives an empty buffer.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(0, avail)));
  Stream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  size_t used = 0;
  TZCPUModule* m = CreateFromBytes(bytes.data(), bytes.size(), Context, ProjectItem, &used);
  // Moves back to just after the image. Starting at 100 with an image of 240 bytes, the stream is
  // left at 340, whatever follows.
  Stream->SetPosition(at + static_cast<int64_t>(used));
  return m;
}

// ---- Running ----

void TZCPUModule::Execute(int32_t Position) {
  // StartPos is also a stored field: it keeps this value after the run, and even when the nesting
  // check below throws.
  StartPos = Position;
  // With a limit of 3, runs start at depths 0, 1 and 2, and a fourth nested one is refused.
  if (runDepth >= ScriptLimits().MaxNesting) throw EPrintwick(Trans("Script runs nested too deeply"));
  const bool outermost = runDepth == 0;
  if (outermost) BeginOutermostScriptRun();
  ++runDepth;
  ++ActiveRuns;
  // The counts are undone on an exception as well. The runner is declared later, so it is
  // destroyed first, while the run still counts as active.
  TScopeGuard done([this, outermost] {
    --runDepth;
    --ActiveRuns;
    if (outermost) EndOutermostScriptRun();
  });
  TZCPURunner runner(this);
  runner.Run();
}

// ---- Variables by name ----

TVarID* TZCPUModule::ModuleVar(const std::string& Name, bool Required) {
  // Only this module's own variables: the data area is this module's.
  TBaseID* id = moduleScope_->IDs.Find(Name);
  if (!id) {
    // Required only decides about a missing name; a name that is not a variable of the data area
    // throws either way.
    if (!Required) return nullptr;
    throw EPrintwick(Format(Trans("Unknown script variable %s"), {Name}));
  }
  auto* v = dynamic_cast<TVarID*>(id);
  if (!v || v->Address.Location != 2 || !v->Type) throw EInvalidCast(Trans("Invalid class typecast"));
  return v;
}

namespace {
// Allocates the data area on first use and checks that the value's full width fits. The pointer
// holds only until the area is resized, so callers use it at once.
uint8_t* VarBytes(TZCPUModule* M, TVarID* V, size_t Width) {
  std::vector<uint8_t>& d = M->DataArea();
  const auto off = static_cast<size_t>(V->Address.Offset);
  if (off + Width > d.size()) throw EInvalidCast(Trans("Invalid class typecast"));
  return d.data() + off;
}
void CheckKind(TVarID* V, bool Ok) {
  if (!Ok) throw EInvalidCast(Trans("Invalid class typecast"));
}
}  // namespace

void TZCPUModule::SetStringVar(const std::string& Name, const std::string& Value) {
  TVarID* v = ModuleVar(Name, true);
  CheckKind(v, v->Type->TypeKind == tkStr);
  uint8_t* p = VarBytes(this, v, 4);
  uint32_t slot;
  // The handle is copied out, passed to the pool and copied back, so a handle changed by Set
  // reaches the script. memcpy is used because the offset need not be aligned.
  std::memcpy(&slot, p, 4);
  TStringPool::Instance().Set(slot, Value);
  std::memcpy(p, &slot, 4);
}

std::string TZCPUModule::GetStringVar(const std::string& Name) {
  TVarID* v = ModuleVar(Name, true);
  CheckKind(v, v->Type->TypeKind == tkStr);
  uint32_t h;
  std::memcpy(&h, VarBytes(this, v, 4), 4);
  return TStringPool::Instance().Get(h);
}

void TZCPUModule::SetPointerVar(const std::string& Name, TObject* Value) {
  TVarID* v = ModuleVar(Name, false);
  // A missing variable is ignored here and read as null by GetPointerVar, while the string and
  // float accessors throw.
  if (!v) return;
  CheckKind(v, v->Type->TypeKind == tkPtr || v->Type->StructKind == skClass);
  // Scripts hold a 4-byte handle from the object table instead of the address, which would not fit
  // on a 64-bit platform.
  const uint32_t h = TObjectTable::Instance().HandleOf(Value);
  std::memcpy(VarBytes(this, v, 4), &h, 4);
}

TObject* TZCPUModule::GetPointerVar(const std::string& Name) {
  TVarID* v = ModuleVar(Name, false);
  if (!v) return nullptr;
  CheckKind(v, v->Type->TypeKind == tkPtr || v->Type->StructKind == skClass);
  uint32_t h;
  std::memcpy(&h, VarBytes(this, v, 4), 4);
  return TObjectTable::Instance().Get(h);
}

void TZCPUModule::SetFloatVar(const std::string& Name, double Value) {
  TVarID* v = ModuleVar(Name, true);
  // The structure kind is checked too, so a compound type is not treated as a single number.
  CheckKind(v, v->Type->TypeKind == tkExt && v->Type->StructKind == skSimple);
  uint8_t b[kExtendedSize];
  LongDoubleToExtended(Value, b);
  std::memcpy(VarBytes(this, v, kExtendedSize), b, kExtendedSize);
}

double TZCPUModule::GetFloatVar(const std::string& Name) {
  TVarID* v = ModuleVar(Name, true);
  CheckKind(v, v->Type->TypeKind == tkExt && v->Type->StructKind == skSimple);
  uint8_t b[kExtendedSize];
  std::memcpy(b, VarBytes(this, v, kExtendedSize), kExtendedSize);
  // The script's extended value is narrowed to double, so digits beyond double precision are lost.
  return static_cast<double>(ExtendedToLongDouble(b));
}

// ---- Hooks ----

TZefaModule* CreateModuleFromStream(TStream* Stream, TZefaComponent* Context, TZefaComponent* ProjectItem) {
  if (!Stream) return nullptr;
  return TZCPUModule::CreateFromStream(Stream, Context, ProjectItem);
}

void InitCPUModuleData(TZefaComponent* ProjectItem) {
  auto* item = dynamic_cast<TZefaProjectItem*>(ProjectItem);
  auto* m = item ? dynamic_cast<TZCPUModule*>(item->Module()) : nullptr;
  if (!m) return;
  // Clearing must come before the object variables are set, or it would wipe them again.
  m->ClearData();
  // A name that is no object variable of the module is passed over, as one
  // that is no variable at all.
  auto point = [m](const std::string& Name, TObject* Object) {
    auto* v = dynamic_cast<TVarID*>(m->ModuleScope()->IDs.Find(Name));
    // The kind is tested first because SetPointerVar throws on a variable of another kind. A
    // component that shares its name with, say, a string variable is skipped.
    if (v && v->Type && (v->Type->TypeKind == tkPtr || v->Type->StructKind == skClass)) m->SetPointerVar(Name, Object);
  };
  // A project manager is also reachable under its own name, in addition to its components.
  if (item->HasRole(zrProjectManager)) point(item->Name(), item);
  for (int i = 0; i < item->ComponentCount(); ++i) {
    TComponent* c = item->Components(i);
    point(c->Name(), c);
  }
}

// Must run before the object model creates, binds or initialises script modules, since it reaches
// this code through these hooks.
void InitZFLEModUnit() {
  CreateModuleProc = CreateModuleFromStream;
  InitModuleDataProc = InitCPUModuleData;
  GetLanguageNamesProc = ListLanguages;
  CompileProjectItemProc = CompileScriptItem;
  BindModuleProc = [](TZefaModule* M) {
    // Modules of another class are passed over without an error.
    if (auto* m = dynamic_cast<TZCPUModule*>(M)) BindModuleExternals(m);
  };
  ObjectGoneHook = [](TObject* Object) { TObjectTable::Instance().Forget(Object); };
  // Made now, so that the hook (called from signal handlers too) never
  // initialises it.
  ScriptLimits();
  ReportAbortHook = RequestScriptStop;
  RegisterFuncProc = RegisterNative;
  UnregisterFuncProc = UnregisterNative;
  // The designer installs its own, which records each function with its
  // package before passing it on.
  if (!RegisterZefaFuncProc) RegisterZefaFuncProc = RegisterNative;
}

}  // namespace zefa
