// The master/detail wizard without its window: ten steps over a master and
// a detail data view linked by key fields, and the report it generates.
#pragma once
#include <string>
#include <vector>

#include "designer/tools/wizards/wizard_simple_table.h"

namespace zefa {

// A check list of a view's fields and the checked ones in the order the
// user arranges them.
struct TWizardFieldChoice {
  std::vector<TZefaDataField*> Offered;
  std::vector<bool> Checked;
  std::vector<TZefaDataField*> Arranged;
  int ArrangedIndex = -1;

  void Fill(TZefaBaseDataView* View);
  void Arrange();
  int CheckedCount() const;
  void CheckAll(bool On);
  bool MoveUpEnabled() const { return ArrangedIndex > 0; }
  bool MoveDownEnabled() const;
  void MoveUp();
  void MoveDown();
  // The arranged fields' names joined with "+".
  std::string KeyText() const;
};

class TMasterDetailWizard {
 public:
  explicit TMasterDetailWizard(TZefaProjectManager& Project);

  int Step() const { return step_; }
  std::string Header() const;
  std::string NextHint() const;
  std::string BackHint() const;
  std::string NextCaption() const;
  bool BackEnabled() const { return step_ > 0; }
  bool NextEnabled() const;
  // The texts of the key step's panels.
  std::string MasterKeyPanel() const;
  std::string DetailKeyPanel() const;
  TZefaReport* Next();
  void Back();
  std::string Message;

  const std::vector<TZefaBaseDataView*>& Views() const { return views_; }
  int MasterIndex = 0;
  // The views offered as detail: every view but the master.
  const std::vector<TZefaBaseDataView*>& DetailViews() const { return detailViews_; }
  int DetailIndex = 0;
  TZefaBaseDataView* Master() const;
  TZefaBaseDataView* Detail() const;

  TWizardFieldChoice MasterFields, DetailFields, MasterKeys, DetailKeys;

  std::string Title = "Master/Detail Report";
  bool PrintTitle = true;
  std::string LeftMargin = "1.0", TopMargin = "1.0", RightMargin = "1.0", BottomMargin = "1.0";
  std::string DetailOffset = "0.5";
  TWizardFont TitleFont, CaptionFont, BodyFont;

  TZefaReport* Generate();

 private:
  void Enter(int Step, bool Forward);
  bool LayoutLeavesRoom() const;
  TZefaProjectManager& project_;
  int step_ = 0;
  std::vector<TZefaBaseDataView*> views_, detailViews_;
};

}  // namespace zefa
