// What every designer toolbar shares: its actions and their pictures, the
// references the shortcut table's rows hold, the menu model a plug-in merges
// into the main window, the commit of the property panel's pending edit, and
// the bars the main window shows for the plug-in toolbars.
#pragma once
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "runtime/classes/component.h"
#include "runtime/classes/owned.h"
#include "runtime/model/designer_support.h"

class QAction;
class QMenu;
class QObject;
class QToolBar;
class QToolButton;
class QWidget;

namespace zefa {
class TZefaProjectToolbar;
class TZIDEDesigner;
}  // namespace zefa

namespace zefa::designer {

class TMainForm;

// A shortcut row's command: the action it triggers.
class TActionRef : public TComponent {
  ZF_CLASS(TActionRef)
 public:
  explicit TActionRef(TComponent* AOwner) : TComponent(AOwner) {}
  QPointer<QAction> Action;
};

// An action of a tool form: caption and hint translated, the category, the
// image index and the tag kept as the action's properties "Category",
// "ImageIndex" and "Tag". The action's picture comes by its name (CommandIcon).
QAction* MakeAction(QObject* Owner, const char* Name, const char* Caption, const char* Hint, const char* Category,
                    int ImageIndex, int Tag = 0);
int ActionTag(const QObject* Action);
// A flat 26 x 26 button bound to Action (its picture, hint, state and
// latch), named Name.
QToolButton* ActionButton(QAction* Action, const char* Name = "");
// A toolbar's own picture (the 24 x 24 one of our commands' pictures).
QImage ToolbarPicture(const char* Picture);

struct TShortCutRow {
  const char* Name;
  QAction* Action;  // null: a category heading
  uint16_t Key = 0;
};
// Adds the rows to the shortcut table through ZefaCreateShortCut; Refs keeps
// the rows' references alive.
void AddShortCutRows(const std::vector<TShortCutRow>& Rows, std::vector<TOwned<TActionRef>>& Refs);

// Model of a plug-in's main menu: one top item (Tag: Menu) holding the
// entries (Tag: their actions), each with its group index.
void FillMenuModel(TZefaMenu& Model, QMenu* Menu, uint8_t Group,
                   const std::vector<std::pair<QAction*, uint8_t>>& Entries);

// Stores the property panel's pending inline edit and closes its value list,
// when there is a page canvas; nothing otherwise.
void CommitPanelEdit();
// Replaces what CommitPanelEdit does once a canvas exists (tests); unset,
// the inspector's edit is applied.
extern std::function<void()> CommitPanelEditProc;

// The canvas of the active page tab, null when there is none.
TZIDEDesigner* CurrentCanvas();

// The bar of a plug-in toolbar: its items side by side, in the order added.
// An item follows the visibility of its action.
QToolBar* BuildToolbar(TZefaProjectToolbar& Toolbar, QWidget* Parent);
// The button and separator factories of the plug-in toolbars, the main
// window's bars and its shortcut table. Harmless to call again.
void InstallToolbarSupport();
// The bar of the plug-in toolbar of that class in Form, null when none.
QToolBar* FindToolbar(TMainForm& Form, const std::string& ClassName);

}  // namespace zefa::designer
