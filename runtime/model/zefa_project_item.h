// Project items: the base of reports, pages, data objects and the project
// manager. An item owns its compiled script module, its parameters and
// post-initialize variables, and is opened and closed in the designer.
#pragma once
#include <string>

#include "runtime/classes/string_list.h"
#include "runtime/model/zefa_container.h"

namespace zefa {

class TStreamHelper;
class TZefaModule;

class TZefaProjectItem : public TZefaContainerComponent {
  ZF_CLASS(TZefaProjectItem)
 public:
  explicit TZefaProjectItem(TComponent* AOwner);
  void beforeDestruction() override;
  uint8_t ZefaRoles() const override { return zrProjectItem; }

  bool Active() const { return active_; }
  void SetActive(bool Value);
  const std::string& GetDescription() const { return description_; }
  void SetDescription(const std::string& Value) { description_ = Value; }
  const std::string& GetFullName() const { return fullName_; }
  void SetFullName(const std::string& Value) { fullName_ = Value; }
  TStringList* Parameters() const { return parameters_; }
  TStringList* PIVars() const { return piVars_; }
  // Copies the lines, "<" and ">" replaced by "_".
  void SetParameters(TStrings* Value);
  void SetPIVars(TStrings* Value);
  bool GetCompileNeeded() const { return compileNeeded_; }
  // True is passed down to every child that is a project item.
  void SetCompileNeeded(bool Value);
  TZefaModule* Module() const { return module_; }
  // Replaces the reference; the old module is not freed here.
  void SetModule(TZefaModule* Value) { module_ = Value; }
  bool ExportMark = false;

  // The project a report copy was made from (answered by the project).
  virtual TZefaComponent* MasterProject() const { return nullptr; }

  virtual void SaveToStreamHelper(TStreamHelper* Helper);
  virtual void LoadFromStreamHelper(TStreamHelper* Helper);
  virtual void Open();
  virtual void Close();
  virtual void Compile();
  virtual void InitModule();

  // "Module": int32 length and the module image, when there is a module.
  void DefineProperties(TFiler* Filer) override;
  // FullName follows the name while the two are equal.
  void SetName(const std::string& Value) override;
  void ResolveModules() override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;

 protected:
  // Sets the flag alone, for an item whose own Open and Close decide whether
  // it is open (SetActive would call them again).
  void SetActiveFlag(bool Value) { active_ = Value; }

 private:
  bool active_ = false;
  std::string description_;
  std::string fullName_;
  TStringList* parameters_ = nullptr;
  TStringList* piVars_ = nullptr;
  TZefaModule* module_ = nullptr;
  bool compileNeeded_ = false;
};

class TZefaDataObject : public TZefaProjectItem {
  ZF_CLASS(TZefaDataObject)
 public:
  using TZefaProjectItem::TZefaProjectItem;
  uint8_t ZefaRoles() const override { return zrProjectItem | zrDataObject; }
};

// Publishes the properties of the containers, project items, pages, events
// and fonts (unit start-up).
void DefineZefaItemProps();

// Publishes the event classes' properties (unit start-up).
void DefineZefaEventProps();

}  // namespace zefa
