/*
 * Writes components, with their properties and children, as nested binary records and builds them
 * again from such records. The writer and the reader walk one layout in the same order, so a
 * change on one side needs its match on the other and in the Skip methods. Entries have two
 * shapes, published ones with a type tag and defined ones with a byte length, and names noted
 * process-wide tell them apart when no object is at hand. References travel as name paths, and
 * those that cannot be filled at once go to the project's resolver. During a walk, depth_ limits
 * the nesting, and a non-zero absorb_ means that values are parsed but not assigned.
 */
#include "runtime/model/property_stream.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/zefa_event.h"

namespace zefa {

namespace {

// These numbers are stored in the streams, so renumbering one makes existing streams unreadable. A
// new tag also needs a case in SkipValue, which otherwise rejects it.
enum Tag : uint8_t {
  tagIdent = 0, tagPosIndex = 1, tagNegIndex = 2, tagInt32 = 3, tagChar = 4, tagFloat = 5, tagString = 6,
  tagSet = 7, tagObject = 8, tagComponentList = 9, tagPersistentList = 10
};

constexpr int64_t kMaxTagIndex = 0x0FFFFFFF;

// Names of defined properties seen anywhere in the process (and those the
// file formats are known to hold): a record of an unknown class has no
// object to ask, so the skipper tells defined entries from tagged ones by
// these names.
std::set<std::string>& DefinedNames() {
  // The set is allocated once and not freed, so it stays usable while static objects are being
  // destroyed. Its names are held in upper case because both functions below convert before they
  // touch it, and both hold gDefinedNamesLock while they do.
  static auto* s = new std::set<std::string>{"MODULE", "STRINGS", "DATA", "PARAMS"};
  return *s;
}
std::mutex gDefinedNamesLock;

void NoteDefinedName(const std::string& Name) {
  std::lock_guard<std::mutex> g(gDefinedNamesLock);
  DefinedNames().insert(UpperCase(Name));
}

bool IsDefinedName(const std::string& Name) {
  std::lock_guard<std::mutex> g(gDefinedNamesLock);
  return DefinedNames().count(UpperCase(Name)) != 0;
}

[[noreturn]] void FormatError(const std::string& What) {
  throw EReadError(Format(Trans("Invalid component stream: %s"), {What}));
}

// Answers null for a null argument and for a component that is no TZefaComponent, so callers can
// pass a missing owner straight in.
TComponent* ProjectOf(TComponent* C) {
  auto* z = dynamic_cast<TZefaComponent*>(C);
  return z ? z->ProjectComponent() : nullptr;
}

}  // namespace

// ---- Overrides, references ---------------------------------------------------------

void AddOverride(TFiler* Filer, const std::string& Name, const TZefaFilerProc& ReadProc,
                 const TZefaFilerProc& WriteProc) {
  if (auto* f = dynamic_cast<TZefaFiler*>(Filer)) f->AddOverride(Name, ReadProc, WriteProc);
}

void TZefaFiler::AddOverride(const std::string& Name, const TZefaFilerProc& ReadProc,
                             const TZefaFilerProc& WriteProc) {
  // A proc that this kind of filer would call must be set, or nothing is installed. WriteEntries
  // and ReadProperties rely on this and call the proc they find without testing it again.
  if (IsReader() ? !ReadProc : !WriteProc) return;
  overrides_.push_back({Name, ReadProc, WriteProc});
}

// The first installed match wins when a name was added twice. The result points into overrides_,
// so adding another override can invalidate it.
const TPropertyOverride* TZefaFiler::FindOverride(const std::string& Name) const {
  for (const TPropertyOverride& o : overrides_)
    if (SameText(o.Name, Name)) return &o;
  return nullptr;
}

void FillForwardRef(const TZefaForwardRef& Ref, TZefaComponent* Component) {
  if (!Ref.Instance) return;
  // A pending property reference goes straight to the property's setter and is dropped when there
  // is none. Without PropInfo, Instance has to be a component list and Param is the slot to fill.
  if (Ref.PropInfo) {
    if (Ref.PropInfo->SetObj) Ref.PropInfo->SetObj(Ref.Instance, Component);
    return;
  }
  auto* list = dynamic_cast<TZefaComponentList*>(Ref.Instance);
  // The slot was valid when the reference was recorded, but the list may have become shorter
  // since, so the index is checked again.
  if (list && Ref.Param >= 0 && Ref.Param < static_cast<int>(list->Items.size()))
    list->Items[static_cast<size_t>(Ref.Param)] = Component;
}

// For example, Memo1 owned by Page1 gives "Memo1" when Page1 is the root owner, "Page1.Memo1"
// under another root that is not Page1's child, and "*Page1.Memo1" when its class is shared as
// well.
std::string ZefaReferencePath(TComponent* Component, TComponent* RootOwner) {
  std::string path = Component->Name();
  TComponent* owner = Component->Owner();
  if (owner && owner != RootOwner && owner != ProjectOf(RootOwner)) path = owner->Name() + "." + path;
  // The star goes on last, so that it is the first character of the whole path, which is where the
  // reader looks for it.
  if (TZefaComponent::IsSharedWithMaster(Component->ClassType())) path = "*" + path;
  return path;
}

// ---- Writer ------------------------------------------------------------------------------

void TZefaWriter::WriteComponent(TZefaComponent* Component, bool WithChildren) {
  // The count is taken back by hand before the throw because the guard that would do it is not set
  // up yet. A record and its properties block each take one level, so with a limit of 64 a chain
  // of 63 nested components still fits.
  if (++depth_ > kMaxDepth) {
    --depth_;
    throw EWriteError(Trans("Component tree too deep to write"));
  }
  TScopeGuard leave([this] { --depth_; });
  TRestoreOnExit<TComponent*> restoreRoot(rootOwner_);
  // References inside this record are written relative to its own owner. Each child sets the root
  // again from its own owner, and the previous one returns when the record ends.
  rootOwner_ = Component->Owner();
  helper_->WriteByte(0);
  helper_->WriteString(Component->ClassName());
  helper_->WriteString(Component->Name());
  WriteProperties(Component);
  // The count is written even when it is 0, since the reader expects it after the properties block
  // in every record.
  const int n = WithChildren ? Component->ChildCount() : 0;
  helper_->WriteIndex(n);
  for (int i = 0; i < n; ++i) WriteComponent(Component->Child(i), true);
}

// The leading byte is also the tag of a nested object value, so one block format serves
// components, nested objects and list items. Code that reads a block consumes this byte before it
// calls ReadProperties or SkipEntries.
void TZefaWriter::WriteProperties(TObject* Object) {
  helper_->WriteByte(tagObject);
  WriteEntries(Object);
}

void TZefaWriter::WriteEntries(TObject* Object) {
  if (++depth_ > kMaxDepth) {
    --depth_;
    throw EWriteError(Trans("Component tree too deep to write"));
  }
  TScopeGuard leave([this] { --depth_; });
  // The object's own overrides stand for it alone; the outer set comes back after.
  TScopeGuard outerOverrides([this, outer = std::exchange(overrides_, {})]() mutable { overrides_.swap(outer); });
  // Overrides have to be installed before the loop over the published properties, which looks them
  // up by name.
  if (auto* c = dynamic_cast<TZefaComponent*>(Object)) c->DefineOverrides(this);
  // Defined entries come out first, through the DefineProperty and DefineBinaryProperty calls that
  // the object makes back into this writer.
  if (auto* p = dynamic_cast<TPersistent*>(Object)) {
    TObject* saved = defining_;
    defining_ = Object;
    p->DefineProperties(this);
    defining_ = saved;
  }
  // A component's name already stands in its record header. Objects that are no components have no
  // such header, so a published property called Name is written for them like the others.
  const bool isComponent = dynamic_cast<TComponent*>(Object) != nullptr;
  for (const TPropInfo* prop : Object->ClassType().Props()) {
    if (isComponent && SameText(prop->Name, "Name")) continue;
    // The override is looked up before the stored and setter tests, so its proc runs even for a
    // property those tests would leave out.
    if (const TPropertyOverride* o = FindOverride(prop->Name)) {
      o->WriteProc(*this);
      continue;
    }
    // Without a setter the reader could not assign the value, so it is not written.
    if (!prop->IsStored(Object) || !prop->HasSetter()) continue;
    WriteProperty(Object, *prop, prop->Name);
  }
  // The empty name ends the block. It is the only end mark, as the number of entries is not
  // stored.
  helper_->WriteString("");
}

// For example, 5 becomes tagPosIndex with index 5, -7 becomes tagNegIndex with index 7, and
// 0x10000000, one above the index limit, becomes tagInt32 with the bytes 00 00 00 10.
void TZefaWriter::WriteInteger(int64_t Value) {
  if (Value >= 0 && Value <= kMaxTagIndex) {
    helper_->WriteByte(tagPosIndex);
    helper_->WriteIndex(Value);
  } else if (Value < 0 && Value >= -kMaxTagIndex) {
    helper_->WriteByte(tagNegIndex);
    helper_->WriteIndex(-Value);
  } else {
    helper_->WriteByte(tagInt32);
    // Only the low 32 bits are kept. An unsigned 4000000000 is stored as 0xEE6B2800, and the
    // reader needs the property's ordinal type to tell it from a negative number.
    const auto v = static_cast<uint32_t>(Value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    helper_->WriteBuf(b, 4);
  }
}

void TZefaWriter::WriteFloat(double Value) {
  helper_->WriteByte(tagFloat);
  uint8_t b[kExtendedSize];
  DoubleToExtended(Value, b);
  helper_->WriteBuf(b, kExtendedSize);
}

// Each kind decides whether to write before it puts out the name. A name without a value would
// make the reader take the start of the next entry for a tag. Name is passed apart from Prop so
// that an override can store a property under another name.
void TZefaWriter::WriteProperty(TObject* Object, const TPropInfo& Prop, const std::string& Name) {
  const TTypeInfo* type = Prop.PropType;
  if (!type) return;
  // A property without a declared default is written whatever its value. A value equal to the
  // default is left out, so a freshly made object must start with that default for the round trip
  // to hold.
  auto differs = [&](int64_t v) { return !Prop.Default || *Prop.Default != v; };
  switch (type->Kind) {
    case tkInteger: {
      const int64_t v = GetOrdProp(Object, Prop);
      if (!differs(v)) return;
      helper_->WriteString(Name);
      WriteInteger(v);
      return;
    }
    case tkChar: {
      const int64_t v = GetOrdProp(Object, Prop);
      if (!differs(v)) return;
      helper_->WriteString(Name);
      helper_->WriteByte(tagChar);
      helper_->WriteByte(static_cast<uint8_t>(v));
      return;
    }
    case tkEnumeration: {
      const int64_t v = GetOrdProp(Object, Prop);
      if (!differs(v)) return;
      helper_->WriteString(Name);
      helper_->WriteByte(tagIdent);
      // Enumeration values are stored by name, so their order may change without harm to stored
      // streams, while a renamed value is no longer recognised.
      helper_->WriteString(type->EnumName(v));
      return;
    }
    case tkFloat:
      helper_->WriteString(Name);
      WriteFloat(GetFloatProp(Object, Prop));
      return;
    case tkString:
    case tkLString: {
      const std::string s = GetStrProp(Object, Prop);
      // Empty text writes no entry, and the reader then leaves the property as it finds it.
      if (s.empty()) return;
      helper_->WriteString(Name);
      helper_->WriteByte(tagString);
      helper_->WriteString(s);
      return;
    }
    case tkSet: {
      const int64_t v = GetOrdProp(Object, Prop);
      if (!differs(v)) return;
      helper_->WriteString(Name);
      helper_->WriteByte(tagSet);
      const TTypeInfo* element = type->CompType;
      // Set bits are written as member names in ascending order. The value 5 gives the names of
      // members 0 and 2, followed by the empty string that ends the set.
      for (int i = 0; i < 32; ++i)
        if ((v >> i) & 1) helper_->WriteString(element ? element->EnumName(i) : std::to_string(i));
      helper_->WriteString("");
      return;
    }
    case tkClass: {
      TObject* obj = GetObjectProp(Object, Prop);
      if (!obj) {
        // A null reference is normally left out. Only when the default is non-null does it need an
        // explicit mark, which is tagPosIndex with 0.
        if (Prop.Default && *Prop.Default != 0) {
          helper_->WriteString(Name);
          helper_->WriteByte(tagPosIndex);
          helper_->WriteIndex(0);
        }
        return;
      }
      // The tests run from special to general. If the TPersistent test came first, a component
      // that is also a TPersistent would be embedded with its contents where only a reference path
      // belongs.
      if (auto* c = dynamic_cast<TComponent*>(obj)) {
        helper_->WriteString(Name);
        helper_->WriteByte(tagIdent);
        helper_->WriteString(ZefaReferencePath(c, rootOwner_));
      } else if (auto* list = dynamic_cast<TZefaComponentList*>(obj)) {
        helper_->WriteString(Name);
        helper_->WriteByte(tagComponentList);
        // Null items are dropped because they have no path, and an empty string in their place
        // would end the list early. The list read back is shorter by that many entries.
        for (TZefaComponent* item : list->Items)
          if (item) helper_->WriteString(ZefaReferencePath(item, rootOwner_));
        helper_->WriteString("");
      } else if (auto* plist = dynamic_cast<TZefaPersistentList*>(obj)) {
        helper_->WriteString(Name);
        helper_->WriteByte(tagPersistentList);
        for (TPersistent* item : plist->List()) {
          if (!item) continue;
          helper_->WriteString(item->ClassName());
          WriteProperties(item);
        }
        helper_->WriteString("");
      } else if (dynamic_cast<TPersistent*>(obj)) {
        helper_->WriteString(Name);
        WriteProperties(obj);
      } else {
        throw EZefaException(Trans("Attempt to write invalid class type."));
      }
      return;
    }
    default:
      // Methods, wide characters and strings, variants and 64-bit integers
      // are never stored.
      return;
  }
}

// A defined entry has no tag, only its byte length, so a reader can step over the payload without
// understanding it. It must know from the name that the entry has this shape.
void TZefaWriter::WriteDefined(const std::string& Name, TMemoryStream& Payload) {
  helper_->WriteString(Name);
  helper_->WriteIndex(Payload.Size());
  helper_->WriteBuf(Payload.Memory(), Payload.Size());
}

void TZefaWriter::DefineProperty(const std::string& Name, const TReaderProc&, const TWriterProc& WriteData,
                                 bool HasData) {
  // The name is noted even when there is nothing to write, so that a later skip of an unknown
  // class recognises it.
  NoteDefinedName(Name);
  if (!HasData || !WriteData) return;
  // The payload is built in memory first because its length has to stand in front of it. The inner
  // block ends the writer before the size is taken, so whatever its destructor still puts out is
  // counted.
  TOwned<TMemoryStream> payload(Create<TMemoryStream>());
  {
    TOwned<TWriter> w(Create<TWriter>(*payload));
    WriteData(*w);
  }
  WriteDefined(Name, *payload);
}

// Same entry format as DefineProperty, but WriteData fills the payload stream directly instead of
// going through a TWriter.
void TZefaWriter::DefineBinaryProperty(const std::string& Name, const TStreamProc&, const TStreamProc& WriteData,
                                       bool HasData) {
  NoteDefinedName(Name);
  if (!HasData || !WriteData) return;
  TOwned<TMemoryStream> payload(Create<TMemoryStream>());
  WriteData(*payload);
  WriteDefined(Name, *payload);
}

// ---- Reader ------------------------------------------------------------------------------

void TZefaReader::Enter() {
  // A failed Enter undoes its own step, so callers set up their Leave guard only after it has
  // returned.
  if (++depth_ > kMaxDepth) {
    --depth_;
    FormatError(Trans("nesting too deep"));
  }
}

void TZefaReader::SkipBytes(int64_t Count) {
  TStream* s = helper_->Stream();
  // The count is compared with the bytes that remain before the seek. With 10 bytes left, 10
  // passes and 11 throws, so the position stays within the stream.
  if (Count < 0 || Count > s->Size() - s->Position()) throw EReadError("Stream read error");
  s->Seek(Count, soCurrent);
}

// Expects the tag to be consumed already and moves just past the value. Each case has to take
// exactly the bytes the writer puts out for that tag, or what follows is misread.
void TZefaReader::SkipValue(uint8_t Tag) {
  switch (Tag) {
    case tagIdent:
    case tagString: helper_->ReadString(); return;
    case tagPosIndex:
    case tagNegIndex: helper_->ReadIndex(); return;
    case tagInt32: SkipBytes(4); return;
    case tagChar: SkipBytes(1); return;
    case tagFloat: SkipBytes(kExtendedSize); return;
    case tagSet:
    case tagComponentList:
      while (!helper_->ReadString().empty()) {
      }
      return;
    case tagObject:
      Enter();
      SkipEntries();
      Leave();
      return;
    case tagPersistentList:
      Enter();
      // Each item is a class name, the block's leading byte and its entries. An empty class name
      // ends the list.
      while (!helper_->ReadString().empty()) {
        helper_->ReadByte();
        SkipEntries();
      }
      Leave();
      return;
    // The length of a value with an unknown tag cannot be told, so reading cannot go on.
    default: FormatError(Format(Trans("unknown value tag %d"), {static_cast<int>(Tag)}));
  }
}

// No object can be asked here, so the name alone decides: a noted defined name is followed by a
// length, anything else by a tag.
void TZefaReader::SkipEntries() {
  for (;;) {
    const std::string name = helper_->ReadString();
    if (name.empty()) return;
    // Left and Top are taken as tagged values even if some class has defined entries of those
    // names. Otherwise one such class would change how these entries are read for every other
    // class.
    if (name != "Left" && name != "Top" && IsDefinedName(name))
      SkipBytes(helper_->ReadIndex());
    else
      SkipValue(helper_->ReadByte());
  }
}

// Expects the stream at the start of the record and takes the same fields in the same order as
// ReadRecord, creating nothing.
void TZefaReader::SkipRecord() {
  Enter();
  helper_->ReadByte();
  helper_->ReadString();
  helper_->ReadString();
  helper_->ReadByte();
  SkipEntries();
  const int32_t n = helper_->ReadIndex();
  for (int32_t i = 0; i < n; ++i) SkipRecord();
  Leave();
}

namespace {
// Kept per thread, so loads that run at the same time on different threads do not swallow each
// other's warnings.
thread_local std::shared_ptr<std::set<std::string>> loadWarnings;
}

TZefaLoadScope::TZefaLoadScope() : outermost_(!loadWarnings) {
  if (outermost_) loadWarnings = std::make_shared<std::set<std::string>>();
}

TZefaLoadScope::~TZefaLoadScope() {
  // Only the scope that made the set drops it. Readers hold their own share, so the set lives on
  // for those that outlast the scope.
  if (outermost_) loadWarnings.reset();
}

std::shared_ptr<std::set<std::string>> TZefaLoadScope::Current() { return loadWarnings; }

// The shared set is picked up at construction. A reader made before the scope opens keeps a set of
// its own.
TZefaReader::TZefaReader(TStreamHelper* Helper)
    : TZefaFiler(Helper),
      UnknownClasses(loadWarnings ? loadWarnings : std::make_shared<std::set<std::string>>()) {}

void TZefaReader::ReportRefusedChild(const std::string& ClassName, const std::string& ParentName) {
  if (!UnknownClasses) UnknownClasses = std::make_shared<std::set<std::string>>();
  // Kept apart from the unknown class names by a character no name holds.
  std::string key = "|";
  key += UpperCase(ClassName);
  key += '|';
  key += UpperCase(ParentName);
  // The pair of classes is the key, so TFoo on TBar gives "|TFOO|TBAR" and is reported again only
  // for another parent class. With no parent the last part is empty.
  if (!UnknownClasses->insert(std::move(key)).second) return;
  platform::Services().MessageBox(
      platform::MsgKind::Warning,
      Format(Trans("A component of class \"%s\" cannot stand on \"%s\" and was left out."), {ClassName, ParentName}),
      platform::mbOK, platform::mrOk);
}

void TZefaReader::ReportUnknownClass(const std::string& ClassName) {
  if (!UnknownClasses) UnknownClasses = std::make_shared<std::set<std::string>>();
  // The set is asked before the collecting list, so a class already reported by another reader
  // that shares the set is not collected again.
  if (!UnknownClasses->insert(UpperCase(ClassName)).second) return;
  if (CollectUnknown) {
    CollectUnknown->push_back(ClassName);
    return;
  }
  platform::Services().MessageBox(
      platform::MsgKind::Warning,
      Format(Trans("Unknown component \"%s\" found.  You will need to add the package containing this component "
                   "before you can load this report project."),
             {ClassName}),
      platform::mbOK, platform::mrOk);
}

// Null when the root owner has no project or the project is no resolver, and callers test for
// that. It is looked up afresh because rootOwner_ can change during a read.
IZefaReferenceResolver* TZefaReader::ProjectResolver() const {
  return dynamic_cast<IZefaReferenceResolver*>(ProjectOf(rootOwner_));
}

TZefaComponent* TZefaReader::ReadComponent(TComponent* Root, TZefaComponent* Parent) {
  // Starts from zero, so a count left behind by an earlier failed read cannot make this one
  // discard its values.
  absorb_ = 0;
  rootOwner_ = Root;
  return ReadRecord(Root, Parent);
}

// Reads the header, makes the component, then fills its properties and reads its children with the
// new component as parent. A refused component is still made and read through, which keeps the
// stream in step, and is freed at the end.
TZefaComponent* TZefaReader::ReadRecord(TComponent* Root, TZefaComponent* Parent) {
  currentParent_ = Parent;
  TStream* s = helper_->Stream();
  const int64_t start = s->Position();
  helper_->ReadByte();
  const std::string className = helper_->ReadString();
  const std::string name = helper_->ReadString();
  const TClassInfo* cls = GetClass(className);
  if (!cls || !cls->InheritsFrom(TZefaComponent::StaticClass()) || !cls->CreateWithOwner) {
    // An unknown class is reported; a class that is no report component
    // (or cannot be made) is passed over silently. Nothing of the record,
    // its children included, is created.
    if (!cls) ReportUnknownClass(className);
    // The header has been consumed by now, so the stream goes back for SkipRecord, which reads a
    // record from its first byte.
    s->SetPosition(start);
    SkipRecord();
    return nullptr;
  }
  Enter();
  TScopeGuard leave([this] { Leave(); });

  auto* comp = dynamic_cast<TZefaComponent*>(cls->Create(Root));
  if (!comp) return nullptr;  // unreachable: the class is a report component
  comp->SetBeingRead(true);
  // Under an absorbed record nothing is kept, named or announced.
  bool accepted = absorb_ == 0 && TZefaComponent::AcceptParent(*cls, Parent ? &Parent->ClassType() : nullptr) &&
                  (!Parent || Parent->AcceptChild(cls));
  // An accepted component already belongs to its owner; an absorbed one
  // belongs to nobody and goes with the failed read.
  auto abandon = [&] {
    comp->SetBeingRead(false);
    if (!accepted) {
      --absorb_;
      comp->free();
    }
  };
  // Covers every exception until Dismiss below. The normal way out does the same clean-up by
  // itself further down.
  TScopeGuard onFailure(abandon);
  if (accepted) {
    currentComponent_ = comp;
    if (Parent) comp->SetParent(Parent);
    IZefaReferenceResolver* resolver = ProjectResolver();
    // In import mode the name may change. A stored "Label1" that becomes "Label2" is registered
    // under "Label1", so references written with the old name still find it. When the name stays,
    // waiting references are filled at once.
    if (CheckNames) {
      auto* namer = dynamic_cast<TZefaComponent*>(ProjectOf(Root));
      const std::string candidate = name + "|" + ZefaBaseName(className);
      const std::string unique =
          namer ? namer->UniqueName(candidate, Root, true) : ZefaUniqueName(candidate, Root, true);
      comp->SetName(unique);
      if (resolver) {
        if (unique != name)
          resolver->AddLoadedName(name, comp);
        else
          resolver->ResolveForwardRefs(comp);
      }
    } else {
      comp->SetName(name);
      if (resolver) resolver->ResolveForwardRefs(comp);
    }
    if (AddComponents) AddComponent(comp);
  } else {
    // Only the refused record itself is reported, not what it holds.
    if (absorb_ == 0) ReportRefusedChild(className, Parent ? Parent->ClassName() : std::string());
    // Children of a refused record see a non-zero count, are refused silently and add one each for
    // as long as they are read. For a refused record with one child the count goes 0, 1, 2, 1, 0.
    ++absorb_;
  }
  helper_->ReadByte();
  ReadProperties(comp);
  const int32_t n = helper_->ReadIndex();
  for (int32_t i = 0; i < n; ++i) ReadRecord(Root, comp);
  onFailure.Dismiss();
  // Reading the children has moved both fields on, so they are set back to this record.
  currentParent_ = Parent;
  currentComponent_ = comp;
  comp->SetBeingRead(false);
  if (!accepted) {
    --absorb_;
    // Cleared before the component is freed, so that CurrentComponent does not point to a dead
    // object.
    if (currentComponent_ == comp) currentComponent_ = nullptr;
    comp->free();
    return nullptr;
  }
  return comp;
}

void TZefaReader::ReadIntoComponent(TZefaComponent* Item) {
  rootOwner_ = Item->Owner();
  absorb_ = 0;
  Item->SetBeingRead(true);
  TScopeGuard clearBeingRead([Item] { Item->SetBeingRead(false); });
  helper_->ReadByte();
  const std::string className = helper_->ReadString();
  const std::string name = helper_->ReadString();
  if (!SameText(className, Item->ClassName())) return;
  // An item that already has a name got it from its item record, which an
  // import may have renamed: that name stays, and references written with
  // the stored one still find the item. A nameless item takes the stored
  // name unless that is taken (an import skips such an item).
  IZefaReferenceResolver* resolver = ProjectResolver();
  // The owner is tested first, since an item without one has no siblings to clash with.
  const bool nameFree = !Item->Owner() || !Item->Owner()->FindComponent(name);
  // The project manager takes the stored name in any case, whatever it was called before.
  if (Item->HasRole(zrProjectManager) || (Item->Name().empty() && nameFree)) {
    Item->SetName(name);
    if (resolver) resolver->ResolveForwardRefs(Item);
  } else if (!Item->Name().empty() && resolver) {
    // An item now called Page2 whose record says Page1 is registered under "Page1" and keeps its
    // own name.
    if (SameText(Item->Name(), name))
      resolver->ResolveForwardRefs(Item);
    else
      resolver->AddLoadedName(name, Item);
  }
  currentComponent_ = Item;
  currentParent_ = Item->Parent();
  helper_->ReadByte();
  ReadProperties(Item);
  // The children belong to the item and were written relative to it.
  rootOwner_ = Item;
  const int32_t n = helper_->ReadIndex();
  // Item serves as both owner and parent of these children.
  for (int32_t i = 0; i < n; ++i) ReadRecord(Item, Item);
}

// Expects the block's leading byte to be consumed. Each entry is offered to the object's defined
// properties, then to its overrides, then to its published properties, and an entry that none of
// them takes is read over by its tag.
void TZefaReader::ReadProperties(TObject* Object) {
  Enter();
  TScopeGuard leave([this] { Leave(); });
  // The object's own overrides stand for it alone; the outer set comes back after.
  TScopeGuard outerOverrides([this, outer = std::exchange(overrides_, {})]() mutable { overrides_.swap(outer); });
  if (auto* c = dynamic_cast<TZefaComponent*>(Object)) c->DefineOverrides(this);
  auto* persistent = dynamic_cast<TPersistent*>(Object);
  for (;;) {
    const std::string name = helper_->ReadString();
    if (name.empty()) break;
    propertyName_ = name;
    propertyHandled_ = false;
    // The object repeats all its DefineProperty calls for each entry, and the call whose name
    // equals propertyName_ consumes the payload and sets propertyHandled_. DefineProperties
    // therefore has to bear being called many times.
    if (persistent && name != "Left" && name != "Top") persistent->DefineProperties(this);
    if (propertyHandled_) continue;
    if (const TPropertyOverride* o = FindOverride(name)) {
      // The stream stands in front of the tag here, and the proc has to consume the tag and the
      // value exactly.
      o->ReadProc(*this);
      continue;
    }
    const TPropInfo* prop = Object->ClassType().FindProp(name);
    if (!prop) {
      SkipValue(helper_->ReadByte());
      continue;
    }
    ReadPropValue(Object, *prop);
  }
}

void TZefaReader::DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc&, bool) {
  NoteDefinedName(Name);
  // Once an entry has been handled, a second definition of the same name must not read again, as
  // the stream is already past the payload.
  if (propertyHandled_ || !ReadData || !SameText(Name, propertyName_)) return;
  propertyHandled_ = true;
  const int32_t n = helper_->ReadIndex();
  TStream* s = helper_->Stream();
  // The length is checked against the remaining bytes before memory is taken for the payload.
  if (n > s->Size() - s->Position()) throw EReadError("Stream read error");
  if (absorb_ > 0) return SkipBytes(n);
  // ReadData gets a copy of just this payload. It cannot run into the next entry, and the outer
  // stream stands behind the payload however little of it is used.
  TOwned<TMemoryStream> payload(Create<TMemoryStream>());
  payload->CopyFrom(*s, n);
  payload->SetPosition(0);
  TOwned<TReader> r(Create<TReader>(*payload));
  ReadData(*r);
}

void TZefaReader::DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc&,
                                       bool) {
  NoteDefinedName(Name);
  if (propertyHandled_ || !ReadData || !SameText(Name, propertyName_)) return;
  propertyHandled_ = true;
  const int32_t n = helper_->ReadIndex();
  TStream* s = helper_->Stream();
  if (n > s->Size() - s->Position()) throw EReadError("Stream read error");
  if (absorb_ > 0) return SkipBytes(n);
  TOwned<TMemoryStream> payload(Create<TMemoryStream>());
  payload->CopyFrom(*s, n);
  // Copying leaves the position at the end, so it goes back to the start for ReadData.
  payload->SetPosition(0);
  ReadData(*payload);
}

int32_t TZefaReader::ReadInteger() {
  uint8_t b[4];
  helper_->ReadBuf(b, 4);
  // Each byte is widened to unsigned before the shift, so the top byte cannot overflow a signed
  // int. FF FF FF FF gives -1.
  return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
}

uint8_t TZefaReader::ReadChar() { return helper_->ReadByte(); }

double TZefaReader::ReadFloat() {
  uint8_t b[kExtendedSize];
  helper_->ReadBuf(b, kExtendedSize);
  double v;
  if (!ExtendedToDouble(b, v)) FormatError(Trans("invalid floating-point value"));
  return v;
}

std::string TZefaReader::ReadIdent() { return helper_->ReadString(); }

void TZefaReader::ReadPropValue(TObject* Object, const TPropInfo& Prop) {
  const uint8_t tag = helper_->ReadByte();
  const TTypeInfo* type = Prop.PropType;
  // Whether to assign is settled before the value is read, but the bytes are consumed either way.
  const bool assign = absorb_ == 0 && Prop.HasSetter();
  const TTypeKind kind = type ? type->Kind : tkUnknown;
  // A value whose tag does not fit the property's kind is read over by its
  // tag, so that the rest of the stream stays in step.
  switch (kind) {
    case tkInteger: {
      int64_t v;
      if (tag == tagPosIndex)
        v = helper_->ReadIndex();
      else if (tag == tagNegIndex)
        v = -int64_t{helper_->ReadIndex()};
      else if (tag == tagInt32) {
        const int32_t raw = ReadInteger();
        // The same four bytes for 0xEE6B2800 mean 4000000000 for an unsigned property and
        // -294967296 for a signed one.
        v = type->OrdType == otULong ? int64_t{static_cast<uint32_t>(raw)} : int64_t{raw};
      } else
        return SkipValue(tag);
      // A value outside the type's range is dropped, not clamped, and the property keeps what it
      // had.
      if (assign && v >= type->MinValue && v <= type->MaxValue) SetOrdProp(Object, Prop, v);
      return;
    }
    case tkChar: {
      if (tag != tagChar) return SkipValue(tag);
      const uint8_t c = helper_->ReadByte();
      if (assign) SetOrdProp(Object, Prop, c);
      return;
    }
    case tkEnumeration: {
      if (tag != tagIdent) return SkipValue(tag);
      const int64_t v = type->EnumValue(helper_->ReadString());
      // An unknown name gives a negative ordinal and leaves the property alone.
      if (assign && v >= 0) SetOrdProp(Object, Prop, v);
      return;
    }
    case tkFloat: {
      if (tag != tagFloat) return SkipValue(tag);
      const double v = ReadFloat();
      if (assign) SetFloatProp(Object, Prop, v);
      return;
    }
    case tkString:
    case tkLString: {
      if (tag != tagString) return SkipValue(tag);
      std::string v = helper_->ReadString();
      if (assign) SetStrProp(Object, Prop, v);
      return;
    }
    case tkSet: {
      if (tag != tagSet) return SkipValue(tag);
      int64_t bits = 0;
      for (std::string n = helper_->ReadString(); !n.empty(); n = helper_->ReadString()) {
        const int64_t ord = type->CompType ? type->CompType->EnumValue(n) : -1;
        // Unknown member names are ignored and the rest still count. Members 0 and 2 give 5, which
        // then replaces the whole set, and the upper bound of 31 matches the bits the writer looks
        // at.
        if (ord >= 0 && ord <= 31) bits |= int64_t{1} << ord;
      }
      if (assign) SetOrdProp(Object, Prop, bits);
      return;
    }
    case tkClass: return ReadObjectValue(Object, Prop, tag, assign);
    default: return SkipValue(tag);
  }
}

void TZefaReader::ReadObjectValue(TObject* Object, const TPropInfo& Prop, uint8_t Tag, bool Assign) {
  const TClassInfo* declared = Prop.PropType->ClassRef;
  const bool componentRef = declared && declared->InheritsFrom(TComponent::StaticClass());
  switch (Tag) {
    case tagIdent: {
      const std::string path = helper_->ReadString();
      // The path is consumed before this test, so leaving here keeps the stream in step.
      if (!Assign || !componentRef) return;
      // Only a component found now is assigned. Otherwise Resolve has handed the reference on for
      // later, if there is a resolver.
      if (TZefaComponent* found = Resolve(path, Object, 0, &Prop)) SetObjectProp(Object, Prop, found);
      return;
    }
    case tagPosIndex: {
      // Only "none": a number from a file never becomes a reference.
      const int32_t v = helper_->ReadIndex();
      if (v == 0 && Assign && componentRef) SetObjectProp(Object, Prop, nullptr);
      return;
    }
    case tagObject: return ReadNested(Object, Prop, Assign);
    case tagComponentList: return ReadComponentList(Object, Prop, Assign);
    case tagPersistentList: return ReadPersistentList(Object, Prop, Assign);
    default: return SkipValue(Tag);
  }
}

void TZefaReader::ReadNested(TObject* Object, const TPropInfo& Prop, bool Assign) {
  const TClassInfo* declared = Prop.PropType->ClassRef;
  // Only plain persistent objects are made here: never a component (whose
  // life belongs to its owner) nor a list.
  if (!declared || !declared->InheritsFrom(TPersistent::StaticClass()) ||
      declared->InheritsFrom(TComponent::StaticClass()) || !Prop.GetObj) {
    Enter();
    SkipEntries();
    Leave();
    return;
  }
  // An object the property already holds is filled in place, which also works for a property
  // without a setter. One of an unfitting class is treated as absent.
  TObject* obj = GetObjectProp(Object, Prop);
  if (obj && (dynamic_cast<TComponent*>(obj) || !obj->InheritsFrom(*declared))) obj = nullptr;
  TOwned<TObject> made;
  if (!obj) {
    if (!Assign || !declared->CreateBare) {
      Enter();
      SkipEntries();
      Leave();
      return;
    }
    made.reset(declared->CreateBare());
    SetObjectProp(Object, Prop, made.get());
    // Reading the property back shows whether the setter kept this very object. If it did,
    // ownership passes to the property; if not, made still owns it.
    if (GetObjectProp(Object, Prop) == made.get())
      obj = made.release();
    else
      obj = made.get();  // not taken: read over it, then free it
  }
  if (made) {
    // Refused by the write accessor: read over it without recording
    // references into an object about to be freed.
    ++absorb_;
    TScopeGuard unabsorb([this] { --absorb_; });
    ReadProperties(obj);
    return;
  }
  // Set before the properties are read, so the event knows its component while it is being filled.
  if (auto* ev = dynamic_cast<TZefaSimpleEvent*>(obj); ev && absorb_ == 0) ev->Sender = currentComponent_;
  ReadProperties(obj);
}

// Null tells the caller to assign nothing now. With a MasterProject, "*Page1.Memo1" is looked up
// there as "Page1.Memo1"; if that fails, the bare path is recorded with this project's own
// resolver.
TZefaComponent* TZefaReader::Resolve(const std::string& Path, TObject* Instance, int Param, const TPropInfo* Prop) {
  IZefaReferenceResolver* resolver = ProjectResolver();
  std::string path = Path;
  // In import mode nothing is looked up at once, because a component found under a stored name
  // could be an existing one instead of the imported one.
  if (!CheckNames) {
    TZefaComponent* found = nullptr;
    if (MasterProject && !path.empty() && path[0] == '*') {
      path.erase(0, 1);
      if (auto* master = dynamic_cast<IZefaReferenceResolver*>(MasterProject))
        found = master->FindZefaComponent(path, MasterProject);
    } else {
      if (!path.empty() && path[0] == '*') path.erase(0, 1);
      if (resolver && !path.empty()) found = resolver->FindZefaComponent(path, rootOwner_);
    }
    if (found) return found;
  } else if (!path.empty() && path[0] == '*') {
    path.erase(0, 1);
  }
  // Left unresolved when the root owner has no project.
  if (resolver && !path.empty()) resolver->AddForwardRef(path, Instance, Param, Prop, rootOwner_);
  return nullptr;
}

void TZefaReader::ReadComponentList(TObject* Object, const TPropInfo& Prop, bool Assign) {
  std::vector<std::string> paths;
  // All paths are read before any early return, so the stream is in step whatever happens to the
  // list. None of them is empty, so looking at the first character below is valid.
  for (std::string p = helper_->ReadString(); !p.empty(); p = helper_->ReadString()) paths.push_back(p);
  const TClassInfo* declared = Prop.PropType->ClassRef;
  if (!Assign || !declared || !declared->InheritsFrom(TZefaComponentList::StaticClass())) return;
  // The write accessor copies the list; references still missing are then
  // recorded against the list the property keeps.
  TOwned<TZefaComponentList> temp(Create<TZefaComponentList>());
  const bool deferAll = CheckNames;
  std::vector<size_t> missing;
  IZefaReferenceResolver* resolver = ProjectResolver();
  for (const std::string& p : paths) {
    TZefaComponent* found = nullptr;
    if (!deferAll) {
      std::string path = p;
      if (MasterProject && path[0] == '*') {
        path.erase(0, 1);
        if (auto* master = dynamic_cast<IZefaReferenceResolver*>(MasterProject))
          found = master->FindZefaComponent(path, MasterProject);
      } else {
        if (path[0] == '*') path.erase(0, 1);
        if (resolver && !path.empty()) found = resolver->FindZefaComponent(path, rootOwner_);
      }
    }
    // A missing component leaves a null placeholder, so positions in paths and Items stay equal.
    // With A, B, C and B missing, Items is A, null, C and missing holds 1.
    if (!found) missing.push_back(temp->Items.size());
    temp->Items.push_back(found);
  }
  SetObjectProp(Object, Prop, temp.get());
  auto* kept = dynamic_cast<TZefaComponentList*>(GetObjectProp(Object, Prop));
  // If the setter kept the temporary list itself, the property holds it now, and freeing it here
  // would leave a dangling pointer.
  if (kept == temp.get()) temp.release();
  if (!kept || !resolver) return;
  for (size_t i : missing) {
    std::string path = paths[i];
    if (path[0] == '*') path.erase(0, 1);
    // A null PropInfo marks a list slot, which FillForwardRef later fills by index i.
    if (!path.empty()) resolver->AddForwardRef(path, kept, static_cast<int>(i), nullptr, rootOwner_);
  }
}

void TZefaReader::ReadPersistentList(TObject* Object, const TPropInfo& Prop, bool Assign) {
  Enter();
  TScopeGuard leave([this] { Leave(); });
  TZefaPersistentList* list = nullptr;
  // Items go into the list the property already holds, and no new list is made. Without one, the
  // whole value is read over.
  if (Assign && Prop.GetObj) list = dynamic_cast<TZefaPersistentList*>(GetObjectProp(Object, Prop));
  if (list) list->Clear();
  for (std::string cls = helper_->ReadString(); !cls.empty(); cls = helper_->ReadString()) {
    helper_->ReadByte();
    const TClassInfo* ci = GetClass(cls);
    if (!ci) ReportUnknownClass(cls);
    TPersistent* item = nullptr;
    // The item stays null when there is no list, the class is unknown or not persistent, or
    // CreateItem makes nothing. Its entries are then skipped and the loop goes on with the next
    // item.
    if (list && ci && ci->InheritsFrom(TPersistent::StaticClass())) item = list->CreateItem(cls, rootOwner_);
    if (!item) {
      SkipEntries();
      continue;
    }
    // Added before its properties are read, so the list already holds the item if reading them
    // fails.
    list->Add(item);
    ReadProperties(item);
  }
}

}  // namespace zefa
