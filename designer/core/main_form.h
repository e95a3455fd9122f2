// The designer's main window. Here the frame that the library's life cycle
// needs: the page tabs, the status bar and a modal run with a result.
#pragma once
#include <QtWidgets/QMainWindow>

#include <string>

class QAction;
class QEventLoop;
class QMenu;
class QTabWidget;

namespace zefa {
class TZefaProjectEditor;
}

namespace zefa::designer {

class TMainForm : public QMainWindow {
 public:
  TMainForm();
  ~TMainForm() override;

  // Shows the window over every other one and returns once it has closed:
  // the result set before closing, or 2 (cancel) when the user closed it.
  int ShowModal();
  int ModalResult = 0;

  QTabWidget* DesignerControl() const { return designerControl_; }
  QMenu* ToolsMenu() const { return toolsMenu_; }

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

 private:
  QTabWidget* designerControl_;
  QMenu* toolsMenu_;
  bool buildingToolsMenu_ = false;
  QEventLoop* modalLoop_ = nullptr;
};

}  // namespace zefa::designer
