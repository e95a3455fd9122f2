/*
 * Supplies what the designer's toolbars have in common: actions that carry their category, image
 * index and tag as Qt properties, the buttons bound to them, rows for the shortcut table and the
 * model of a menu. Toolbar items pass through the plug-in model as plain handles.
 * InstallToolbarSupport sets the factories that make those handles from Qt widgets, and
 * BuildToolbar later casts them back and lays them out in a bar. The same call sets the hook that
 * turns a row's TActionRef into a handler, so it has to run before items and shortcut rows are
 * made.
 */
#include "designer/tools/toolbars/toolbar_support.h"

#include <QAction>
#include <QDockWidget>
#include <QVBoxLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "designer/core/command_pictures.h"
#include "designer/core/main_form.h"
#include "designer/core/plugin_registries.h"
#include "designer/inspector/property_panel_form.h"
#include "designer/inspector/shortcuts.h"
#include "designer/pages/page_designer_canvas.h"
#include "runtime/classes/translation.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {

ZF_DEFINE_CLASS(TActionRef, TComponent, "toolbar_support")

std::function<void()> CommitPanelEditProc;

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

// A row bound to a tool form's action runs that action, whatever its enabled
// state (the handlers check what they need), and shows its stroke on it.
void BindActionShortCut(TShortCutDef& Def) {
  // The cast gives null for a heading's null reference and for a control of another type; the
  // definition of such a row is left as it was.
  auto* ref = dynamic_cast<TActionRef*>(Def.Control);
  if (!ref || !ref->Action) return;
  // The handler stores a guarded pointer because the table may keep it longer than the action
  // lives.
  QPointer<QAction> action = ref->Action;
  Def.Action = action;
  Def.Handler = [action] {
    if (!action) return;
    const bool enabled = action->isEnabled();
    // QAction::trigger() does nothing on a disabled action, so the action is enabled for the call
    // and then gets back the state read before it. The pointer is tested again afterwards because
    // a slot may have deleted the action.
    action->setEnabled(true);
    action->trigger();
    if (action) action->setEnabled(enabled);
  };
}

}  // namespace

QImage ToolbarPicture(const char* Picture) {
  return OwnPicture(QString::fromLatin1(Picture)).pixmap(QSize(24, 24), 1.0).toImage();
}

QAction* MakeAction(QObject* Owner, const char* Name, const char* Caption, const char* Hint, const char* Category,
                    int ImageIndex, int Tag) {
  auto* action = new QAction(Owner);
  action->setObjectName(Name);
  action->setText(Q(Trans(Caption)));
  action->setToolTip(Q(Trans(Hint)));
  action->setStatusTip(Q(Trans(Hint)));
  action->setProperty("Category", Category);
  action->setProperty("ImageIndex", ImageIndex);
  action->setProperty("Tag", Tag);
  action->setIcon(CommandIcon(QString::fromLatin1(Name)));
  return action;
}

// An object without the property answers 0 too, since an invalid QVariant converts to 0.
int ActionTag(const QObject* Action) { return Action ? Action->property("Tag").toInt() : 0; }

QToolButton* ActionButton(QAction* Action, const char* Name) {
  auto* button = new QToolButton;
  button->setObjectName(Name);
  button->setDefaultAction(Action);
  button->setAutoRaise(true);
  button->setFixedSize(26, 26);
  button->setIconSize(QSize(24, 24));
  return button;
}

void AddShortCutRows(const std::vector<TShortCutRow>& Rows, std::vector<TOwned<TActionRef>>& Refs) {
  for (const TShortCutRow& row : Rows) {
    TActionRef* ref = nullptr;
    if (row.Action) {
      // The reference has no owner component, so Refs alone keeps it. Growing the vector moves the
      // owning pointers but not the objects, so references handed out earlier stay valid.
      Refs.push_back(MakeOwned<TActionRef>(nullptr));
      ref = Refs.back().get();
      ref->Action = row.Action;
    }
    ZefaCreateShortCut(row.Name, ref, "", row.Key, 0);
  }
}

void FillMenuModel(TZefaMenu& Model, QMenu* Menu, uint8_t Group,
                   const std::vector<std::pair<QAction*, uint8_t>>& Entries) {
  // Clearing first lets the same model be filled again without doubling its entries.
  Model.Items.Items.clear();
  TZefaMenuItem* top = Model.Items.Add(Menu->title().toStdString(), Group);
  // Menu items carry their actions; a menu's is its menuAction().
  top->Tag = Menu->menuAction();
  for (const auto& [action, group] : Entries) top->Add(action->text().toStdString(), group)->Tag = action;
}

void CommitPanelEdit() {
  // Any current designer passes this test, while CurrentCanvas() also requires it to be a
  // TZIDEDesigner.
  if (!CurrentDesigner) return;
  if (CommitPanelEditProc)
    CommitPanelEditProc();
  else
    PropertyPanelForm().Inspector().HideValueList();
}

TZIDEDesigner* CurrentCanvas() { return dynamic_cast<TZIDEDesigner*>(CurrentDesigner); }

QToolBar* BuildToolbar(TZefaProjectToolbar& Toolbar, QWidget* Parent) {
  auto* bar = new QToolBar(Q(Toolbar.Caption), Parent);
  bar->setMovable(true);
  bar->setFloatable(Toolbar.CanFloat);
  // One strip holds the items, so that hiding one closes its gap.
  auto* strip = new QWidget(bar);
  strip->setObjectName("Items");
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  // Null items are skipped. addWidget makes the strip the parent of each item, so the items are
  // deleted with the bar.
  for (TZefaWidget item : Toolbar.Items)
    if (auto* w = static_cast<QWidget*>(item)) row->addWidget(w);
  bar->addWidget(strip);
  return bar;
}

QToolBar* FindToolbar(TMainForm& Form, const std::string& ClassName) {
  // A bar may sit in one of the window's docks or in the palette.
  return Form.findChild<QToolBar*>(Q(ClassName));
}

void InstallToolbarSupport() {
  CreateToolbarButtonProc = [](TZefaAction Action, TZefaImages, int Tag, int ImageIndex, int GroupIndex) -> TZefaWidget {
    auto* action = static_cast<QAction*>(Action);
    QToolButton* button = ActionButton(action);
    // A Tag of -1 means that the button takes over the action's own tag.
    button->setProperty("Tag", Tag == -1 ? ActionTag(action) : Tag);
    button->setProperty("ImageIndex", ImageIndex);
    button->setProperty("GroupIndex", GroupIndex);
    if (GroupIndex != 0) action->setCheckable(true);
    button->setVisible(action->isVisible());
    // A QToolButton does not hide with its default action, so its visibility is copied on every
    // change. With the button as context, the connection ends when the button is deleted.
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setVisible(action->isVisible()); });
    return button;
  };
  CreateToolbarSeparatorProc = [](bool Line) -> TZefaWidget {
    auto* gap = new QFrame;
    gap->setObjectName("Separator");
    if (Line) {
      gap->setFrameShape(QFrame::VLine);
      gap->setFrameShadow(QFrame::Sunken);
    }
    gap->setFixedWidth(Line ? 8 : 6);
    return gap;
  };
  BindPluginShortCutProc = BindActionShortCut;
}

}  // namespace zefa::designer
