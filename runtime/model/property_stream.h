// Component records: components with their published and defined properties
// and their children, written and read through a stream helper.
//
// Record:      byte 0, class name, component name, properties block,
//              child count (index), child records.
// Properties:  byte 8, defined entries (name, index payload length,
//              payload), published entries (name, tagged value), empty name.
// Tagged values (tag byte, then):
//   0 identifier (enumeration name or component reference path)  string
//   1 integer 0..0x0FFFFFFF                                       index
//   2 integer -0x0FFFFFFF..-1                                     index of -value
//   3 any other integer                                           int32 LE
//   4 character                                                   1 byte
//   5 float                                                       80-bit extended LE
//   6 text                                                        string
//   7 set                                                         member names, empty string
//   8 nested persistent object                                    entries, empty string
//   9 list of component references                                paths, empty string
//  10 list of owned objects         per item class name, 8, entries, empty string; empty string
// A reference path is the component's name, with its owner's name and "."
// in front when that owner is neither the writer's root owner nor its
// project, and "*" in front of all for classes shared with the master
// project.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/classes/filer.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/zefa_component.h"

namespace zefa {

class TZefaFiler;

using TZefaFilerProc = std::function<void(TZefaFiler& Filer)>;

// Takes over the reading or writing of one property name (a renamed
// property maps its old name onto the new one).
struct TPropertyOverride {
  std::string Name;
  TZefaFilerProc ReadProc;
  TZefaFilerProc WriteProc;
};

// Called from DefineOverrides: a reader installs the override only when
// ReadProc is set, a writer only when WriteProc is set; other filers ignore it.
void AddOverride(TFiler* Filer, const std::string& Name, const TZefaFilerProc& ReadProc,
                 const TZefaFilerProc& WriteProc);

// The project's side of reference bookkeeping while records are read. The
// project manager implements it; the reader finds it as the project of its
// root owner (and of the master project for "*" paths).
class IZefaReferenceResolver {
 public:
  virtual ~IZefaReferenceResolver() = default;
  // A component by name, optionally "page.name"; null when none.
  virtual TZefaComponent* FindZefaComponent(const std::string& Name, TComponent* Owner) = 0;
  // Records a reference to fill in later: property PropInfo of Instance, or
  // (PropInfo null) entry Param of the component list Instance.
  virtual void AddForwardRef(const std::string& Name, TObject* Instance, int Param, const TPropInfo* PropInfo,
                             TComponent* Owner) = 0;
  // Component was read under another name than StoredName.
  virtual void AddLoadedName(const std::string& StoredName, TZefaComponent* Component) = 0;
  // Fills the references waiting for Component's dotted name.
  virtual void ResolveForwardRefs(TZefaComponent* Component) = 0;
};

// One recorded reference, and how it is filled in.
struct TZefaForwardRef {
  TObject* Instance = nullptr;
  const TPropInfo* PropInfo = nullptr;
  int Param = 0;
};
void FillForwardRef(const TZefaForwardRef& Ref, TZefaComponent* Component);

// The reference path of Component as written relative to RootOwner.
std::string ZefaReferencePath(TComponent* Component, TComponent* RootOwner);

class TZefaFiler : public TFiler {
 public:
  // Records and nested objects nest at most this deep.
  static constexpr int kMaxDepth = 64;

  explicit TZefaFiler(TStreamHelper* Helper) : helper_(Helper) {}

  TStreamHelper* StreamHelper() const { return helper_; }
  TComponent* RootOwner() const { return rootOwner_; }
  virtual bool IsReader() const = 0;
  void AddOverride(const std::string& Name, const TZefaFilerProc& ReadProc, const TZefaFilerProc& WriteProc);

 protected:
  // Finds an installed override by name (case ignored).
  const TPropertyOverride* FindOverride(const std::string& Name) const;

  TStreamHelper* helper_;
  TComponent* rootOwner_ = nullptr;
  std::vector<TPropertyOverride> overrides_;
  int depth_ = 0;
};

class TZefaWriter : public TZefaFiler {
 public:
  explicit TZefaWriter(TStreamHelper* Helper) : TZefaFiler(Helper) {}
  bool IsReader() const override { return false; }

  // Root owner := the component's owner. Without children the child count 0.
  void WriteComponent(TZefaComponent* Component, bool WithChildren);
  // Byte 8, the entries of Object, the empty name.
  void WriteProperties(TObject* Object);
  // Name and tagged value of one published property, when its kind is
  // written and its value differs from the default (overrides use it).
  void WriteProperty(TObject* Object, const TPropInfo& Prop, const std::string& Name);

  void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override;

 private:
  void WriteInteger(int64_t Value);
  void WriteFloat(double Value);
  void WriteEntries(TObject* Object);
  void WriteDefined(const std::string& Name, TMemoryStream& Payload);
  TObject* defining_ = nullptr;
};

// One load of a file, however many readers and passes it takes: while a
// scope is open on this thread, every reader made shares one set of the
// warnings already given, so each is given once per load. Nested scopes
// join the outermost.
class TZefaLoadScope {
 public:
  TZefaLoadScope();
  ~TZefaLoadScope();
  TZefaLoadScope(const TZefaLoadScope&) = delete;
  TZefaLoadScope& operator=(const TZefaLoadScope&) = delete;
  static std::shared_ptr<std::set<std::string>> Current();

 private:
  bool outermost_;
};

class TZefaReader : public TZefaFiler {
 public:
  explicit TZefaReader(TStreamHelper* Helper);
  bool IsReader() const override { return true; }

  // Announce every component made to the designer.
  bool AddComponents = false;
  // Import mode: new components get unique names, references resolve later.
  bool CheckNames = false;
  // Where "*" paths are looked up (the project a run copy was made from).
  TZefaComponent* MasterProject = nullptr;
  // Class names already reported as unknown; share one set between the
  // readers of one load so that each class is reported once.
  std::shared_ptr<std::set<std::string>> UnknownClasses;
  // When set, unknown class names are collected here (each once) instead of
  // being reported one box each; the caller reports them together.
  std::vector<std::string>* CollectUnknown = nullptr;

  // One record and its children; null when the class is unknown or the
  // parent refused it.
  TZefaComponent* ReadComponent(TComponent* Root, TZefaComponent* Parent);
  // One record into an existing project item; a record of another class is
  // left unread.
  void ReadIntoComponent(TZefaComponent* Item);

  // Bare payloads for overrides: int32 LE, one byte, an 80-bit float, a string.
  int32_t ReadInteger();
  uint8_t ReadChar();
  double ReadFloat();
  std::string ReadIdent();
  // One tagged value into property Prop of Object (overrides that map an
  // old name onto a property use it).
  void ReadPropValue(TObject* Object, const TPropInfo& Prop);

  const std::string& PropertyName() const { return propertyName_; }
  TZefaComponent* CurrentComponent() const { return currentComponent_; }
  TZefaComponent* CurrentParent() const { return currentParent_; }
  int AbsorbCount() const { return absorb_; }

  void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override;

 private:
  TZefaComponent* ReadRecord(TComponent* Root, TZefaComponent* Parent);
  void ReadProperties(TObject* Object);
  void ReadObjectValue(TObject* Object, const TPropInfo& Prop, uint8_t Tag, bool Assign);
  void ReadNested(TObject* Object, const TPropInfo& Prop, bool Assign);
  void ReadComponentList(TObject* Object, const TPropInfo& Prop, bool Assign);
  void ReadPersistentList(TObject* Object, const TPropInfo& Prop, bool Assign);
  // Resolves Path now or records it; answers the component found.
  TZefaComponent* Resolve(const std::string& Path, TObject* Instance, int Param, const TPropInfo* Prop);
  IZefaReferenceResolver* ProjectResolver() const;
  void ReportUnknownClass(const std::string& ClassName);
  void ReportRefusedChild(const std::string& ClassName, const std::string& ParentName);
  void SkipValue(uint8_t Tag);
  void SkipEntries();
  void SkipRecord();
  void SkipBytes(int64_t Count);
  void Enter();
  void Leave() { --depth_; }

  std::string propertyName_;
  bool propertyHandled_ = false;
  int absorb_ = 0;
  TZefaComponent* currentParent_ = nullptr;
  TZefaComponent* currentComponent_ = nullptr;
};

}  // namespace zefa
