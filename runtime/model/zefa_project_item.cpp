/*
 * Gives a component-tree node its own script module, parameter lists and open state. Changes of
 * the open state go through the virtual Open and Close, while compile requests and module
 * initialisation walk down to the children that are project items. The module is streamed among
 * the properties as a length and an image, and is rebuilt on reading; ResolveModules then binds
 * its references, and Changing redirects them when another item is replaced. Events run in the
 * module of the item that owns them and do nothing without one.
 */
#include "runtime/model/zefa_project_item.h"

#include <memory>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/filer.h"
#include "runtime/classes/owned.h"
#include "runtime/model/property_stream.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_event.h"
#include "runtime/model/zefa_module.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaProjectItem, TZefaContainerComponent, "zefa_project_item")
ZF_DEFINE_CLASS(TZefaDataObject, TZefaProjectItem, "zefa_project_item")

TZefaProjectItem::TZefaProjectItem(TComponent* AOwner)
    : TZefaContainerComponent(AOwner), parameters_(Create<TStringList>()), piVars_(Create<TStringList>()) {}

// The base teardown comes first, while the module and both lists still exist. FreeAndNil then
// leaves null pointers, so a late call of Module() or Parameters() gets null instead of a freed
// object.
void TZefaProjectItem::beforeDestruction() {
  TZefaContainerComponent::beforeDestruction();
  FreeAndNil(module_);
  FreeAndNil(piVars_);
  FreeAndNil(parameters_);
}

void TZefaProjectItem::SetActive(bool Value) {
  // The flag is not written here: Open and Close set it, so a descendant that overrides them
  // decides whether the state really changes.
  if (Value == active_) return;
  if (Value)
    Open();
  else
    Close();
}

void TZefaProjectItem::SetParameters(TStrings* Value) {
  if (!Value || Value == parameters_) return;
  parameters_->Assign(Value);
  // Works on the copy, so the caller's list keeps its brackets. A line "<Page 1>" is held here as
  // "_Page 1_".
  for (int i = 0; i < parameters_->Count(); ++i) {
    std::string s = parameters_->Get(i);
    bool changed = false;
    for (char& c : s)
      if (c == '<' || c == '>') {
        c = '_';
        changed = true;
      }
    if (changed) parameters_->Put(i, s);
  }
}

void TZefaProjectItem::SetPIVars(TStrings* Value) {
  if (Value && Value != piVars_) piVars_->Assign(Value);
}

// False stops at this item, so after a parent is compiled its children can still be marked.
void TZefaProjectItem::SetCompileNeeded(bool Value) {
  compileNeeded_ = Value;
  if (!Value) return;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* item = dynamic_cast<TZefaProjectItem*>(Child(i))) item->SetCompileNeeded(true);
}

void TZefaProjectItem::SaveToStreamHelper(TStreamHelper* Helper) {
  auto w = MakeOwned<TZefaWriter>(Helper);
  w->WriteComponent(this, true);
}

void TZefaProjectItem::LoadFromStreamHelper(TStreamHelper* Helper) {
  auto r = MakeOwned<TZefaReader>(Helper);
  // Outside a project, or under one that is not a project item, the reader gets a null master
  // project.
  auto* project = dynamic_cast<TZefaProjectItem*>(ProjectComponent());
  r->MasterProject = project ? project->MasterProject() : nullptr;
  r->AddComponents = true;
  r->ReadIntoComponent(this);
}

void TZefaProjectItem::Open() {
  if (active_) return;
  // The flag is set before the work starts, so a nested call of Open returns at the test above
  // instead of opening twice.
  active_ = true;
  OpenProjectItem(this, true);
}

void TZefaProjectItem::Close() {
  if (!active_) return;
  active_ = false;
  OpenProjectItem(this, false);
}

void TZefaProjectItem::Compile() {
  // If compiling throws, the next line is not reached and the item stays marked for compiling.
  CompileProjectItem(this);
  SetCompileNeeded(false);
}

void TZefaProjectItem::InitModule() {
  // The item's own module data is set up before that of its children, at each level of the tree.
  InitModuleData(this);
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* item = dynamic_cast<TZefaProjectItem*>(Child(i))) item->InitModule();
}

void TZefaProjectItem::DefineProperties(TFiler* Filer) {
  TZefaContainerComponent::DefineProperties(Filer);
  Filer->DefineProperty(
      "Module",
      [this](TReader& Reader) {
        // The old module goes before anything is read, so a failed read leaves the item without a
        // module rather than with a stale one.
        FreeAndNil(module_);
        int32_t n;
        Reader.Read(&n, 4);  // little-endian on every supported target
        // The length is checked before the buffer is allocated: a negative value would turn into a
        // huge size_t, and one beyond the remaining bytes cannot be honest data.
        if (n < 0 || n > Reader.Remaining()) throw EReadError("Stream read error");
        auto image = MakeOwned<TMemoryStream>();
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        Reader.Read(bytes.data(), n);
        image->WriteBuffer(bytes.data(), n);
        // Writing left the position at the end; CreateModule has to read from the start.
        image->SetPosition(0);
        module_ = CreateModule(image.get(), this, this);
      },
      [this](TWriter& Writer) {
        // The image is built in memory first because its length must be written ahead of its
        // bytes.
        auto image = MakeOwned<TMemoryStream>();
        module_->SaveToStream(*image);
        const auto n = static_cast<int32_t>(image->Size());
        Writer.Write(&n, 4);
        Writer.Write(image->Memory(), n);
      },
      module_ != nullptr);
}

void TZefaProjectItem::SetName(const std::string& Value) {
  // The comparison has to come before the base call, which changes Name(). With both at "Report1",
  // renaming to "Sales" moves both; a FullName that already differs is kept.
  if (fullName_ == Name()) fullName_ = Value;
  TZefaContainerComponent::SetName(Value);
}

void TZefaProjectItem::ResolveModules() {
  if (module_) module_->ResolveModuleRefs();
  TZefaContainerComponent::ResolveModules();
}

void TZefaProjectItem::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaContainerComponent::Changing(Old, New);
  auto* oldItem = dynamic_cast<TZefaProjectItem*>(Old);
  if (module_ && oldItem && New) {
    // A replacement that is not a project item has no module, so the references to the old module
    // are handed null.
    auto* newItem = dynamic_cast<TZefaProjectItem*>(New);
    module_->UsedModuleFreed(oldItem->Module(), newItem ? newItem->Module() : nullptr);
  }
}

// ---- Events ----------------------------------------------------------------------
// An event runs in the module of the project item that owns it, and publishes
// its owner and sender with their classes: both need the item and component
// classes, so they live here rather than with the event classes.

namespace {
TZefaModule* ModuleOf(const TZefaEvent& E) { return E.ModuleOwner ? E.ModuleOwner->Module() : nullptr; }
}  // namespace

void TZefaEvent::Execute() {
  if (TZefaModule* m = ModuleOf(*this)) m->Execute(Position);
}

// The parameter goes in and comes back through a script variable, so the script can change what
// the caller sees in ParamValue. Without a module the value stays as it was.
void TZefaStringEvent::Execute() {
  TZefaModule* m = ModuleOf(*this);
  if (!m) return;
  m->SetStringVar("ParamString", ParamValue);
  m->Execute(Position);
  ParamValue = m->GetStringVar("ParamString");
}

void TZefaFloatEvent::Execute() {
  TZefaModule* m = ModuleOf(*this);
  if (!m) return;
  m->SetFloatVar("ParamFloat", ParamValue);
  m->Execute(Position);
  ParamValue = m->GetFloatVar("ParamFloat");
}

void DefineZefaEventProps() {
  auto& ev = const_cast<TClassInfo&>(TZefaEvent::StaticClass());
  // A second call must not add the properties again. Testing the base event class is enough, since
  // the other three classes are filled in the same pass.
  if (!ev.OwnProps().empty()) return;
  ev.AddProp(MakeProp<&TZefaEvent::GetBody, &TZefaEvent::SetBody>("Body", TypeInfoString()));
  ev.AddProp(MakeProp<&TZefaEvent::GetHeader, &TZefaEvent::SetHeader>("Header", TypeInfoString()));
  ev.AddProp(MakeProp<&TZefaEvent::GetModuleOwner, &TZefaEvent::SetModuleOwner>(
      "ModuleOwner", TZefaProjectItem::StaticClass().TypeInfo()));
  ev.AddProp(MakeProp<&TZefaEvent::GetPosition, &TZefaEvent::SetPosition>("Position", TypeInfoInteger()));
  auto& simple = const_cast<TClassInfo&>(TZefaSimpleEvent::StaticClass());
  simple.AddProp(MakeProp<&TZefaSimpleEvent::GetSender, &TZefaSimpleEvent::SetSender>(
      "Sender", TZefaComponent::StaticClass().TypeInfo()));
  auto& str = const_cast<TClassInfo&>(TZefaStringEvent::StaticClass());
  str.AddProp(MakeProp<&TZefaStringEvent::GetParamValue, &TZefaStringEvent::SetParamValue>("ParamValue",
                                                                                          TypeInfoString()));
  auto& flt = const_cast<TClassInfo&>(TZefaFloatEvent::StaticClass());
  flt.AddProp(MakeProp<&TZefaFloatEvent::GetParamValue, &TZefaFloatEvent::SetParamValue>("ParamValue",
                                                                                         TypeInfoExtended()));
}


}  // namespace zefa
