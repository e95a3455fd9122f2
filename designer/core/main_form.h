// The designer's main window: the designer tabs, the Tools menu, the status
// bar with the data connection light, its start-up and its settings, and a
// modal run with a result.
#pragma once
#include <QtWidgets/QMainWindow>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "designer/core/designer_parts.h"
#include "designer/core/main_form_model.h"
#include "runtime/classes/owned.h"
#include "runtime/model/project_plugins.h"

class QAction;
class QLabel;
class QEventLoop;
class QMenu;
class QProgressBar;
class QTabWidget;
class QToolBar;

namespace zefa {
class TPKRenderHTML;
class TPKRenderPDF;
class TComponent;
class TZefaComponent;
class TZefaComponentEditor;
class TZefaProjectEditor;
}
namespace zefa::designer {
struct TZefaGroupReg;
class TPaletteTabRows;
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

// Gives a plug-in's row (its bound component in Control) the command it runs
// and the action that shows its stroke, so that the designer's one table
// runs every row. Unset: a bound row runs nothing.
extern std::function<void(TShortCutDef& Def)> BindPluginShortCutProc;
// The about box, once the tool that makes it is there; the Help menu's
// About runs it when no plug-in refused.
extern std::function<void()> ShowAboutBoxProc;

// "Open Project Tree to Selected": set by the project tree once it exists;
// unset, the command does nothing.
extern std::function<void()> GotoTreeNodeProc;

class TMainForm : public QMainWindow {
 public:
  TMainForm();
  ~TMainForm() override;

  // Keys to this window's widgets, before the widget sees them: true when
  // the key was handled here.
  bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
  bool PreviewsKeysOf(const QWidget* Window) const;
  // Where a tool window of Size floats the first time it leaves a side panel.
  QPoint FirstFloatPlace(const QSize& Size) const;
  // False when the character is to be discarded.
  bool FormKeyPress(const QString& Text);

  // Shows the window over every other one and returns once it has closed:
  // the result set before closing, or 2 (cancel) when the user closed it.
  int ShowModal();
  int ModalResult = 0;

  // After the registration run: drivers, settings, designer tabs, the
  // plug-ins' Initialize, the Tools menu.
  void StartUp();
  // The shortcut table: the main window's entries, the plug-ins' (only
  // while this runs may they add some), then the toolbar headings.
  void CreateShortCuts();
  const std::vector<TShortCutDef>& ShortCuts() const { return shortCuts_; }

  // The Edit menu, the control popup and the hidden and selection actions,
  // by object name ("CutMI", "AlignLeftMI", "SelectNextAI", ...).
  QMenu* EditMenu() const { return editMenu_; }
  QMenu* ControlPopup() const { return controlPopup_; }
  QAction* FindAction(const std::string& Name) const;
  // Enables the Edit commands for what has the focus.
  void UpdateEditStates();
  enum class TEditCommand { UndoDelete, Cut, Copy, Paste, Delete };
  // Routed to the selection, the property panel's value edit or the script
  // editor, whichever has the focus.
  void EditCommand(TEditCommand Command);
  // The popup at ScreenPoint with the verbs of the one selected component's
  // editor at the top; Exec false only builds it.
  void ShowControlPopup(const QPoint& ScreenPoint, bool Exec = true);
  // The help topic of the moment: the property being edited while the value
  // edit has the focus, "Main_Screen" without a selection, else the first
  // selected component's class.
  std::string CurrentHelpTopic() const;
  // The component editor's items and their separator at the top of the popup.
  int VerbCount() const { return verbCount_; }
  void SelectComponent(TZefaComponent* Component);
  void UnloadPage();
  void ToggleDesigner();
  // Once per window, when it is first shown: the plug-ins merge their menus
  // into the main menu (a leaf's Tag is the plug-in's QAction).
  void MergeMenus();

  // Toolbars and tool windows: the plug-ins' bars and windows, one palette
  // toolbar per component group with its buttons, then the stored states.
  void RebuildToolbars(bool StartUp);
  void LoadToolbarStates();
  void SaveToolbarStates();
  // The stored side panels: their tool windows docked left and right, in order.
  void LayoutToolWindows();
  // Once the window is on the screen: the side panels take their stored
  // widths and share their height, and the floating tool windows that
  // should show are mapped (after the window, so that the window manager
  // keeps them above it).
  void SettleToolWindows();
  // SettleToolWindows once this window is exposed, that is once the window
  // manager has taken it in and mapped it: a transient of it mapped before
  // that can be left unmapped by the window manager.
  void SettleOnceExposed();
  // Shows or hides a tool window. One floating stays hidden until
  // SettleToolWindows maps it: mapped, unmapped and mapped again while the
  // window manager still places the main window, it can end up unmapped.
  void SetToolWindowVisible(QDockWidget* D, bool Visible);
  // The docked tool windows of one side, top to bottom, share its height:
  // each one docked after another takes half of the one above it.
  void ShareSideHeight(Qt::DockWidgetArea Area);
  void HideFloatingToolbars();
  void ShowToolWindows(bool Show, const std::string& ClassName, bool All);
  void ShowToolbars(bool Show, const std::string& ClassName, bool All);
  void ShowAllPlugIns(bool Show);
  QTabWidget* Palette() const { return palette_; }
  // The rows of the palette's tabs, which stand in for its tab bar.
  TPaletteTabRows* PaletteTabs() const { return paletteTabs_; }
  // The toolbars in the palette, in tab order.
  const std::vector<QToolBar*>& PaletteBars() const { return paletteBars_; }
  void DockIntoPalette(QToolBar* Bar);
  void TakeOutOfPalette(QToolBar* Bar);
  // The Toolbars and Tool Windows submenus' clicks, by list position.
  void ToolbarsMenuClick(int Index);
  void ToolWindowsMenuClick(int Index);
  // The plug-in toolbars' items: a button showing an action (Tag -1 takes
  // the action's "Tag"), a separator (a line, or a blank gap).
  TZefaWidget CreateToolbarButton(TZefaAction Action, int Tag, int GroupIndex);
  TZefaWidget CreateToolbarSeparator(bool Line);
  // Where a bar is docked: "DockTop", "DockBottom", "DockLeft", "DockRight",
  // "DockPalette" or "+" (floating).
  std::string DockOf(QToolBar* Bar) const;
  // Side panels: the tool windows docked left or right, top to bottom.
  std::vector<std::string> SidePanelNames(bool RightSide) const;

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
  // Points the data communication object's three callbacks at the handlers
  // above (start-up), or clears them (close).
  void ConnectDataSystem(bool Connect);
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
  void BuildEditMenu();
  void BuildControlPopup();
  void BuildActions();
  // The main window's rows of the shortcut table.
  void AddMainShortCuts();
  bool DesignerFocus();
  void AlignmentClick(int Tag);
  void AddVerb(const std::string& Caption, int Tag, int ParentTag);
  void MakePluginBars();
  void CreateGroupToolbar(TZefaGroupReg& Group);
  void RebuildToolbarsMenu();
  void RebuildToolWindowsMenu();
  void DockBar(QToolBar* Bar, const std::string& Dock);
  // The toolbars' remembered visibility, every tool window shown, the palette.
  void LoadWindowLayout();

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
  QMenu* editMenu_ = nullptr;
  QMenu* controlPopup_ = nullptr;
  QMenu* hiddenActions_ = nullptr;
  TOwned<TZefaComponentEditor> componentEditor_;
  int verbCount_ = 0;
  bool menusMerged_ = false;
  // The floating tool windows may map: this window is on the screen.
  bool toolWindowsSettled_ = false;
  // A show waits for this window's exposure to settle the tool windows.
  bool settleOnExpose_ = false;
  QTabWidget* palette_ = nullptr;
  TPaletteTabRows* paletteTabs_ = nullptr;
  std::vector<QToolBar*> paletteBars_;
  bool paletteChanging_ = false;
  QWidget* emptyPaletteTab_ = nullptr;
  bool swallowKey_ = false;
  bool saveFailed_ = false;
  bool buildingToolsMenu_ = false;
  // Placed on the window so that report runs from the designer offer them.
  TOwned<TPKRenderPDF> pdfRender_;
  TOwned<TPKRenderHTML> htmlRender_;
  QEventLoop* modalLoop_ = nullptr;
};

}  // namespace zefa::designer
