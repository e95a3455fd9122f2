// A section that prints as a copy of one of several designed sections,
// chosen for each print by the value of a data-text expression, and that
// takes its designed settings back afterwards.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_event.h"

namespace zefa {

class TZefaBaseDataView;

// One choice: the section mirrored for a value, or by default.
class TZefaDataMirror : public TPersistent {
  ZF_CLASS(TZefaDataMirror)
 public:
  TZefaDataMirror() = default;
  const std::string& GetDataValue() const { return dataValue_; }
  void SetDataValue(const std::string& Value) { dataValue_ = Value; }
  TZefaSection* GetSectionMirror() const { return sectionMirror_; }
  void SetSectionMirror(TZefaSection* Value) { sectionMirror_ = Value; }
  bool GetIsDefault() const { return isDefault_; }
  void SetIsDefault(bool Value) { isDefault_ = Value; }

 private:
  std::string dataValue_;
  TZefaSection* sectionMirror_ = nullptr;
  bool isDefault_ = false;
};

class TZefaDataMirrorList : public TZefaPersistentList {
  ZF_CLASS(TZefaDataMirrorList)
 public:
  TZefaDataMirrorList() = default;
  TPersistent* CreateItem(const std::string& ClassName, TComponent* Owner) override;
  TZefaDataMirror* Mirror(int Index) const { return static_cast<TZefaDataMirror*>(Items(Index)); }
};

class TZefaDataMirrorSection : public TZefaSection {
  ZF_CLASS(TZefaDataMirrorSection)
 public:
  explicit TZefaDataMirrorSection(TComponent* AOwner);
  void beforeDestruction() override;

  const std::string& GetDataField() const { return dataField_; }
  void SetDataField(const std::string& Value) { dataField_ = Value; }
  TZefaBaseDataView* GetDataView() const { return dataView_; }
  void SetDataView(TZefaBaseDataView* Value) { dataView_ = Value; }
  TZefaDataMirrorList* GetDataMirrors() const { return dataMirrors_; }
  // While the project prints, shares Value (mirroring copies the list of the
  // mirrored section); otherwise copies its items into the own list.
  void SetDataMirrors(TZefaDataMirrorList* Value);
  bool GetCompareCase() const { return compareCase_; }
  void SetCompareCase(bool Value) { compareCase_ = Value; }
  TZefaStringEvent* GetOnMirrorValue() const { return onMirrorValue_; }
  void SetOnMirrorValue(TZefaStringEvent* Value) { onMirrorValue_ = Value; }
  bool Borrowed() const { return dataMirrors_ != ownMirrors_; }

  // Chooses the mirrored section for this print.
  void SaveState() override;
  // Gives the choice back.
  void RestoreState() override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  void SaveDesigned() override;
  void RestoreDesigned() override;
  void RestorePrinted() override;
  void PrintAll(TBaseReport* Report) override;
  void PaintDesignFront(TCanvas& Canvas) override;

 private:
  struct Settings {
    TZefaAnchor Anchor = 0;
    bool CompareCase = false;
    std::string DataField;
    TZefaDataMirrorList* DataMirrors = nullptr;
    TZefaBaseDataView* DataView = nullptr;
    TDisplayOn DisplayOn = doParent;
    int32_t Tag = 0;
  };
  void PutBackDesigned();
  TZefaSection* Choose();

  bool selecting_ = false;
  std::string dataField_;
  TZefaBaseDataView* dataView_ = nullptr;
  TZefaDataMirrorList* ownMirrors_ = nullptr;
  TZefaDataMirrorList* dataMirrors_ = nullptr;
  bool compareCase_ = false;
  // Each section whose Mirror the choice changed, with the Mirror it had.
  std::vector<std::pair<TZefaDataMirrorSection*, TZefaControl*>> chosenChain_;
  Settings designed_;
  TZefaStringEvent* onMirrorValue_ = nullptr;
};

void InitDataMirrorUnit();

}  // namespace zefa
