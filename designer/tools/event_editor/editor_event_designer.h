// The event editor page: lists the events the selected component (or every
// component of its page) has and has not defined, describes the chosen
// event, edits its script body and compiles the whole project, putting the
// caret at the first error.
#pragma once
#include <QtWidgets/QWidget>

#include <string>

#include "runtime/model/project_plugins.h"

class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace zefa {
class TZefaComponent;
class TZefaEvent;
class TZefaPage;
}

namespace zefa::designer {

class TSourceEditorForm : public QWidget {
 public:
  TSourceEditorForm();

  QWidget* SourceEditorPanel;
  QComboBox* AvailableCB;
  QListWidget* DefinedLB;
  QTextEdit* EventDesc;
  QToolButton* btnShowSelectedEvents;
  QToolButton* btnShowPageEvents;
  QPushButton* butnCompile;
  QPlainTextEdit* SyntaxMemo;

  TZefaComponent* CurrentComponent() const { return component_; }
  TZefaEvent* CurrentEvent() const { return event_; }

  // Writes the memo back into the current event when it differs, then
  // forgets the event.
  void StoreSource();
  void Refresh();
  void ShowPageEvents();
  void ShowSelectedEvents();
  void DefinedLBClick();
  void AvailableCBClick(const std::string& EventName);
  void Compile();
  // Compiles the whole project. A failure selects the failing event, puts
  // the caret at the error, brings this page to the front and shows the
  // message, and answers false; success is announced only when asked.
  bool CompileProject(bool Announce);
  void WriteDescription();

 private:
  // Writes the memo into the event without forgetting it.
  void SaveMemo();
  void ShowBody();
  void UpdateCompileState();
  void ClearAll();
  void SelectDefined(const std::string& Entry);
  // Caret at the error's place in the memo.
  void PlaceCaret(int Line, int Column);
  // Brings the designer tab holding the page to the front.
  void ShowOnItsTab();

  TZefaComponent* component_ = nullptr;
  TZefaComponent* page_ = nullptr;
  TZefaEvent* event_ = nullptr;
};

TSourceEditorForm& SourceEditorForm();
void FreeSourceEditorForm();

class TZefaEventDesigner : public TZefaProjectDesigner {
  ZF_CLASS(TZefaEventDesigner)
 public:
  TZefaEventDesigner() = default;
  void GetTitle(std::string& Title) override;
  void SelectionChanged() override;
  void PropertiesModified() override {}
  void Enter() override;
  void Exit() override;
  void Dock(TZefaWidget TabSheet) override;
  void Undock() override;
};

// Register procedure (group "ZFCL"): makes the form, registers the page.
void RegisterEventEditor();

// Memo text (line feeds) and event bodies (CR LF) in each other's form.
std::string MemoToBody(const std::string& Memo);
std::string BodyToMemo(const std::string& Body);

}  // namespace zefa::designer
