// Fixtures of the streaming tests: a project that keeps reference
// bookkeeping as the project manager does, a component class that
// publishes a property of every streamed kind, and a recording message box.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services.h"
#include "runtime/classes/string_list.h"
#include "runtime/model/property_stream.h"
#include "runtime/model/zefa_container.h"
#include "runtime/model/zefa_event.h"
#include "runtime/model/zefa_font.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_project_item.h"

namespace zefa::fakes {

struct RefProject : TZefaProjectItem, IZefaReferenceResolver {
  using TZefaProjectItem::TZefaProjectItem;
  uint8_t ZefaRoles() const override { return zrProjectManager | zrProjectItem; }
  TZefaComponent* master = nullptr;
  TZefaComponent* MasterProject() const override { return master; }
  std::multimap<std::string, TZefaForwardRef> refs;  // upper-case dotted name
  std::map<std::string, TZefaComponent*> loaded;

  static std::string Dotted(TComponent* Owner, const std::string& Name);
  TZefaComponent* FindZefaComponent(const std::string& Name, TComponent* Owner) override;
  void AddForwardRef(const std::string& Name, TObject* Instance, int Param, const TPropInfo* PropInfo,
                     TComponent* Owner) override;
  void AddLoadedName(const std::string& StoredName, TZefaComponent* Component) override;
  void ResolveForwardRefs(TZefaComponent* Component) override;
  void FreeForwardRefs();
};

// Shared with the master project: written with "*".
struct TZefaTestShared : TZefaComponent {
  ZF_CLASS(TZefaTestShared)
 public:
  using TZefaComponent::TZefaComponent;
};

// Refuses to be a child of a TZefaTestShared.
struct TZefaTestPicky : TZefaControl {
  ZF_CLASS(TZefaTestPicky)
 public:
  using TZefaControl::TZefaControl;
};

// One published property of every kind the writer stores or passes over,
// and two defined properties.
struct TZefaTestAll : TZefaContainerControl {
  ZF_CLASS(TZefaTestAll)
 public:
  explicit TZefaTestAll(TComponent* Owner);
  void beforeDestruction() override;
  void DefineProperties(TFiler* Filer) override;
  void DefineOverrides(TFiler* Filer) override;

  int32_t count = 0, big = 0;
  uint32_t card = 0;
  char letter = 'A';
  TGotoMode mode = gmGotoDone;
  double ratio = 0;
  std::string caption, wide;
  int64_t huge = 0;
  TFontStyles styles = 0;
  TZefaControl* buddy = nullptr;
  TZefaFont* font = nullptr;
  TStringList* lines = nullptr;
  TZefaComponentList* friends = nullptr;
  TZefaPersistentList* items = nullptr;
  TZefaStringEvent* onCalc = nullptr;
  std::string blob;  // defined binary property "Blob"
  std::vector<std::string> definedSeen;  // names DefineProperties was asked for

  int32_t GetCount() const { return count; }
  void SetCount(int32_t v) { count = v; }
  int32_t GetBig() const { return big; }
  void SetBig(int32_t v) { big = v; }
  uint32_t GetCard() const { return card; }
  void SetCard(uint32_t v) { card = v; }
  char GetLetter() const { return letter; }
  void SetLetter(char v) { letter = v; }
  TGotoMode GetMode() const { return mode; }
  void SetMode(TGotoMode v) { mode = v; }
  double GetRatio() const { return ratio; }
  void SetRatio(double v) { ratio = v; }
  const std::string& GetCaption() const { return caption; }
  void SetCaption(const std::string& v) { caption = v; }
  const std::string& GetWide() const { return wide; }
  void SetWide(const std::string& v) { wide = v; }
  int64_t GetHuge() const { return huge; }
  void SetHuge(int64_t v) { huge = v; }
  TFontStyles GetStyles() const { return styles; }
  void SetStyles(TFontStyles v) { styles = v; }
  TZefaControl* GetBuddy() const { return buddy; }
  void SetBuddy(TZefaControl* v) { buddy = v; }
  TZefaFont* GetFont() const { return font; }
  void SetFontObj(TZefaFont* v) { if (v) font->Assign(v); }
  TStringList* GetLines() const { return lines; }
  void SetLines(TStringList* v) { if (v) lines->Assign(v); }
  TZefaComponentList* GetFriends() const { return friends; }
  void SetFriends(TZefaComponentList* v) { if (v) friends->Items = v->Items; }
  TZefaPersistentList* GetItems() const { return items; }
  void SetItems(TZefaPersistentList*) {}
  TZefaStringEvent* GetOnCalc() const { return onCalc; }
  void SetOnCalc(TZefaStringEvent* v) { onCalc = v; }
};

struct RecordingServices : platform::UiServices {
  std::vector<std::string>* log;
  explicit RecordingServices(std::vector<std::string>* l) : log(l) {}
  int MessageBox(platform::MsgKind, const std::string& text, platform::MsgButtons, int def) override {
    log->push_back(text);
    return def;
  }
};

// Installs the recording services for the scope of a test.
struct MessageLog {
  std::vector<std::string> texts;
  std::unique_ptr<platform::UiServices> previous;
  MessageLog() : previous(platform::InstallServices(std::make_unique<RecordingServices>(&texts))) {}
  ~MessageLog() { platform::InstallServices(std::move(previous)); }
};

void DefineStreamTestClasses();

// Bytes of a stream, and a stream holding bytes.
std::vector<uint8_t> BytesOf(TMemoryStream& S);
std::string Hex(const std::vector<uint8_t>& Bytes);

}  // namespace zefa::fakes
