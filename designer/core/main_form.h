// The designer's main window: the designer tabs, the Tools menu, the status
// bar with the data connection light, its start-up and its settings, and a
// modal run with a result.
#pragma once
#include <QtWidgets/QMainWindow>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "designer/core/main_form_model.h"
#include "runtime/classes/owned.h"

class QAction;
class QLabel;
class QEventLoop;
class QMenu;
class QProgressBar;
class QTabWidget;

namespace zefa {
class TPKRenderHTML;
class TPKRenderPDF;
class TComponent;
class TZefaProjectEditor;
}

namespace zefa::designer {

// The data connection time-out dialog's parts the main window fills and
// reads; Aborted is read before Paused on every tick.
struct TTimeoutDialogParts {
  QWidget* Dialog = nullptr;
  QLabel* Message = nullptr;
  QLabel* Remaining = nullptr;
  QProgressBar* Progress = nullptr;
  std::function<bool()> Aborted, Paused;
};
// Makes the dialog (installed by the designer's tools); without it the main
// window shows a plain notice that cannot abort or pause.
extern std::function<TTimeoutDialogParts(QWidget* Parent)> MakeTimeoutDialog;
class TMainForm;

// What the toolbar layout and the shortcut table add to the window, once
// they exist: the bars built after the plug-ins' Initialize, the table made
// from the rows the plug-ins added, and its matching of a key (true when it
// ran a command). Each may be unset.
extern std::function<void(TMainForm& Form)> RebuildToolbarsProc;
extern std::function<void(TMainForm& Form)> ShortCutsCreatedProc;
extern std::function<bool(int Key, Qt::KeyboardModifiers Shift)> ShortCutKeyProc;

class TMainForm : public QMainWindow {
 public:
  TMainForm();
  ~TMainForm() override;

  // Keys to this window's widgets, before the widget sees them: true when
  // the key was handled here.
  bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
  // False when the character is to be discarded.
  bool FormKeyPress(const QString& Text);

  // Shows the window over every other one and returns once it has closed:
  // the result set before closing, or 2 (cancel) when the user closed it.
  int ShowModal();
  int ModalResult = 0;

  // After the registration run: drivers, settings, designer tabs, the
  // plug-ins' Initialize, the Tools menu.
  void StartUp();
  // What a shortcut is made from; the shortcut table turns these into
  // working shortcuts once it exists.
  struct TShortCutDef {
    std::string Name;
    TComponent* Control;
    std::string ValueName;
    uint16_t DefaultFirst, DefaultSecond;
  };
  // Lets the plug-ins add their shortcuts (only while this runs may they).
  void CreateShortCuts();
  const std::vector<TShortCutDef>& ShortCuts() const { return shortCuts_; }

  // Start-up (True): the environment settings, then the window's own, then
  // the plug-ins' state.
  void LoadSettings(bool Starting);
  // Raises when the settings file cannot be written.
  void SaveSettings();
  const TEditorSettings& EditorSettings() const { return editorSettings_; }

  // The data communication object's callbacks.
  void WaitStatus(int Tick, int Limit, int Command, const std::string& ConnectionName, bool First);
  // Answers the wait's action: 0 go on, 1 abort, 2 pause (call again).
  uint8_t TimeoutStatus(int Tick, int Limit, int Command, const std::string& ConnectionName, bool First);
  void ConnectionCount(int Change);
  int DataLight() const { return dataLight_.DataLight; }
  // The time-out notice while a command is past its warning threshold.
  QWidget* TimeoutDialog() const { return timeoutDialog_; }
  // Status panel 2.
  void SetStatusText(const std::string& Text);

  // Runs once the plug-ins agreed to close, before the settings are saved.
  std::function<void()> OnClosing;

  QTabWidget* DesignerControl() const { return designerControl_; }
  // Brings the first page tab captioned Name (case ignored) to the front;
  // nothing for an empty name.
  void ShowPageTab(const std::string& Name);
  // The open pages' tabs; the page designer shows them once it exists.
  QTabWidget* PageTabs() const { return pageTabs_; }
  QMenu* ToolsMenu() const { return toolsMenu_; }
  // The plug-ins merge their menus into the menu bar, by group index; once
  // per window (a merge empties the plug-in's menu).
  void MergeMenus();
  QMenu* HelpMenu() const { return helpMenu_; }

  // Asks every project editor for its Tools items; without project editors
  // the Tools menu is hidden.
  void UpdateToolsMenu();
  // While the Tools menu is being built: an item of Editor's, nested under
  // the first item (depth first) tagged ParentTag that is the designer's or
  // the same editor's, else at the end of the menu.
  void AddMenuItem(TZefaProjectEditor* Editor, const std::string& Caption, int Tag, int ParentTag);
  // Hands the item's tag to the editor that added it, and to no other.
  void ToolMenuClick(QAction* Item);

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void UpdateDataLight();
  // The designer on the tab that was left, then the one on the new tab.
  void DesignerTabChanged(int Index);

  QTabWidget* designerControl_;
  QTabWidget* pageTabs_;
  QWidget* activeDesignerSheet_ = nullptr;
  QMenu* toolsMenu_;
  QMenu* helpMenu_;
  QLabel* dataLightPanel_ = nullptr;
  QLabel* messagePanel_ = nullptr;
  QWidget* timeoutDialog_ = nullptr;
  TTimeoutDialogParts timeout_;
  TDataLightModel dataLight_;
  TEditorSettings editorSettings_;
  std::vector<TShortCutDef> shortCuts_;
  bool swallowKey_ = false;
  bool saveFailed_ = false;
  bool buildingToolsMenu_ = false;
  bool menusMerged_ = false;
  // Placed on the window so that report runs from the designer offer them.
  TOwned<TPKRenderPDF> pdfRender_;
  TOwned<TPKRenderHTML> htmlRender_;
  QEventLoop* modalLoop_ = nullptr;
};

}  // namespace zefa::designer
