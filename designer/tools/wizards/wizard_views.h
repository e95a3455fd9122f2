// Thin Qt views of the two report wizards over their models: one notebook
// page per step, the header, and Back / Next / Cancel following the model's
// rules.
#pragma once
#include <functional>
#include <vector>

#include "designer/tools/prop_editors/prop_editor_views.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QLineEdit;
class QCheckBox;

namespace zefa {

class TSimpleTableWizard;
class TMasterDetailWizard;
struct TWizardFieldChoice;
struct TWizardFont;

class TWizardDialog : public TPropEditorDialog {
 public:
  TWizardDialog(const char* FormName, const char* Caption);
  QPushButton* NextButton() const { return next_; }
  QPushButton* BackButton() const { return back_; }
  QLabel* HeaderLabel() const { return header_; }
  QStackedWidget* Pages() const { return pages_; }

 protected:
  // Model to widgets, after every step and click.
  virtual void Show() = 0;
  virtual void NextClicked() = 0;
  virtual void BackClicked() = 0;
  // Pages built from widgets that read and write the model.
  QWidget* ListPage(QListWidget*& List);
  QWidget* CheckPage(QListWidget*& List, std::function<void(bool)> All);
  QWidget* ArrangePage(QListWidget*& List, QPushButton*& Up, QPushButton*& Down);
  QWidget* FontsPage(TWizardFont& Title, TWizardFont& Caption, TWizardFont& Body, QLabel*& TitleSample);
  static void FillChecks(QListWidget* List, const TWizardFieldChoice& Choice);
  static void ReadChecks(QListWidget* List, std::vector<bool>& Checked);
  static void FillArranged(QListWidget* List, const TWizardFieldChoice& Choice);

  // After each Show: Next is the default button except on the last page,
  // and a page newly shown takes the focus in its first field.
  void StepShown();
  QLabel* header_;
  QStackedWidget* pages_;
  QPushButton *back_, *next_;
  bool updating_ = false;
  int shownPage_ = -1;
};

class TSimpleTableWizardDialog : public TWizardDialog {
 public:
  explicit TSimpleTableWizardDialog(TSimpleTableWizard& Model);

 protected:
  void Show() override;
  void NextClicked() override;
  void BackClicked() override;

 private:
  TSimpleTableWizard& model_;
  QListWidget *views_, *fields_, *arranged_;
  QPushButton *up_, *down_;
  QLineEdit *title_, *margins_[4];
  QCheckBox* printTitle_;
  QLabel* titleSample_;
};

class TMasterDetailWizardDialog : public TWizardDialog {
 public:
  explicit TMasterDetailWizardDialog(TMasterDetailWizard& Model);

 protected:
  void Show() override;
  void NextClicked() override;
  void BackClicked() override;

 private:
  void Read();
  TMasterDetailWizard& model_;
  QListWidget *masters_, *details_, *masterFields_, *masterArranged_, *detailFields_, *detailArranged_;
  QListWidget *masterKeys_, *detailKeys_, *masterKeyArranged_, *detailKeyArranged_;
  QPushButton *mUp_, *mDown_, *dUp_, *dDown_, *mkUp_, *mkDown_, *dkUp_, *dkDown_;
  // "DataView: " and the view the field page lists.
  QLabel *masterFieldsPnl_ = nullptr, *detailFieldsPnl_ = nullptr;
  QLabel *masterKeyPanel_, *detailKeyPanel_;
  QLineEdit *title_, *margins_[4], *offset_;
  QCheckBox* printTitle_;
  QLabel* titleSample_;
};

// Makes these dialogs the Tools menu's wizards.
void InstallWizardViews();

}  // namespace zefa
