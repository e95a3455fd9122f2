// The property panel's tool window: a header naming the selection, the
// rows in a scroll area, and a pane with the current property's
// description; its pop-up menu switches the pane and the highlighting.
#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "designer/inspector/property_inspector.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"

class QAction;
class QLabel;
class QScrollArea;
class QSplitter;
class QTextEdit;

namespace zefa {

class TPropertyPanelForm : public QWidget {
 public:
  explicit TPropertyPanelForm(QWidget* Parent = nullptr);
  ~TPropertyPanelForm() override;

  QWidget* PropertyScrollBoxBase = nullptr;
  QLabel* PropertyTypePanel = nullptr;
  QScrollArea* PropertyScrollBox = nullptr;
  QSplitter* Splitter = nullptr;
  QTextEdit* PropertyDesc = nullptr;
  QAction* PropertyHintsMI = nullptr;
  QAction* HighlightChangesMI = nullptr;
  QAction* ExcludeNSPPropsMI = nullptr;

  TZefaPropertyRows& Rows() { return *rows_; }
  TZefaPropertyInspector& Inspector() { return *inspector_; }

  // The header follows the rows; the description follows the current row.
  void PanelModified();
  void ShowDescription();
  // The description text of the current row: "<name> property" then the
  // registered description; empty without rows.
  std::string DescriptionTitle() const;
  std::string DescriptionText() const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Toggled();
  std::unique_ptr<TZefaPropertyRows> rows_;
  TZefaPropertyInspector* inspector_ = nullptr;
  // Compared only: the filter also sees events while these are torn down.
  QPointer<QWidget> viewport_;
  QPointer<TZefaPropertyInspector> liveInspector_;
  // The tool window may own it by now, and may have freed it.
  QPointer<QWidget> base_;
};

// Made on first use; freed by FreePropertyPanelForm.
TPropertyPanelForm& PropertyPanelForm();
// Null while there is none.
TPropertyPanelForm* ExistingPropertyPanelForm();
void FreePropertyPanelForm();

class TPropertyPanelToolWindow : public TZefaProjectToolWindow {
  ZF_CLASS(TPropertyPanelToolWindow)
 public:
  TPropertyPanelToolWindow();
  void CreateControls(TZefaWidget Parent) override;
};

// Follows the selection: the header names it, and an empty selection
// clears the description.
class TPropertyPanelProjectEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TPropertyPanelProjectEditor)
 public:
  void AfterSelectionChange() override;
};

// Registers the tool window and its project editor; running it again
// changes nothing.
void RegisterPropertyPanel();

}  // namespace zefa
