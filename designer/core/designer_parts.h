// What the main window and the runtime hooks reach of the designer's parts
// above the core: the page designer with its selection, the property panel,
// the shortcut table and the preferences. The designer's start-up table
// (InitDesignerUnits, at the top of the library) puts the real parts in; a
// program of the core alone keeps this base, which does nothing.
#pragma once
#include <QtCore/Qt>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QImage;
class QLineEdit;
class QWidget;

namespace zefa {
class TComponent;
class TZefaComponent;
class TZefaPage;
}  // namespace zefa

namespace zefa::designer {

struct TEditorSettings;

// One row of the shortcut table as the main window and the plug-ins give it:
// a heading has neither Action nor Handler.
struct TShortCutDef {
  std::string Name;
  // A plug-in's bound component (kept for the plug-in; executing goes
  // through Handler).
  TComponent* Control = nullptr;
  std::string ValueName;
  uint16_t DefaultFirst = 0, DefaultSecond = 0;
  // The main window's menu item or action, which shows a single stroke.
  QAction* Action = nullptr;
  std::function<void()> Handler;
};

class TDesignerParts {
 public:
  virtual ~TDesignerParts() = default;

  // Page tabs: true when the part made (or removed) the page's tab itself.
  virtual bool OpenPageTab(TZefaPage*) { return false; }
  virtual bool ClosePageTab(TZefaPage*) { return false; }
  // A property changed: the selection's Modified when there is one.
  virtual bool Modified(bool /*Rebuild*/) { return false; }

  // The selection.
  virtual int SelectionCount() { return 0; }
  virtual TZefaComponent* FirstSelected() { return nullptr; }
  // Component alone, in one batch.
  virtual void SelectOnly(TZefaComponent*) {}
  virtual void CopySelection() {}
  virtual void PasteSelection() {}
  virtual void DeleteSelection() {}
  virtual void UndoDelete() {}
  virtual bool CanUndoDelete() { return false; }
  virtual void AlignSelection(int /*Operation*/) {}
  // Component is being freed (or its page closed): the selection lets go of it.
  virtual void ComponentGone(TZefaComponent*) {}

  // The property panel: applies a pending inline edit and closes its value
  // list; its inline edit; the name of the property being edited.
  virtual void HideValueList() {}
  virtual QLineEdit* ValueEdit() { return nullptr; }
  virtual std::string EditedPropertyName() { return {}; }
  virtual void ShowPropertyPanel() {}
  // The panel's split position and switches as the user left them, into
  // the window's settings before they are written.
  virtual void StorePanelSettings(TEditorSettings& /*Settings*/) {}

  // Focus: the page designer's tabs (or a canvas on them); the project tree.
  virtual bool PageTabsFocused() { return false; }
  virtual bool TreeFocused() { return false; }
  virtual void FocusPageTabs() {}
  // The page of the active page tab; steps through the page tabs.
  virtual TZefaPage* CurrentPage() { return nullptr; }
  virtual void StepPageTab(int /*Delta*/) {}

  // The shortcut table: rebuilt from Defs in their order; a key with its
  // modifiers, true when an entry took it.
  virtual void SetShortCuts(const std::vector<TShortCutDef>& /*Defs*/) {}
  virtual bool MatchShortCut(int /*QtKey*/, Qt::KeyboardModifiers /*Modifiers*/) { return false; }
  virtual bool ShortCutPending() { return false; }

  // A palette button placing ZefaName (empty: the selection pointer) with
  // Glyph; null lets the main window make a plain one.
  virtual QWidget* CreatePaletteButton(const std::string& /*ZefaName*/, const QImage& /*Glyph*/, QWidget* /*Parent*/) {
    return nullptr;
  }

  // The settings changed (loaded, or stored by the preferences): the parts
  // take what they keep of them.
  virtual void SettingsChanged() {}

  // The preferences dialog, modal.
  virtual void ShowPreferences() {}
};

TDesignerParts& DesignerParts();
// Null puts the base back.
void SetDesignerParts(std::unique_ptr<TDesignerParts> Parts);

// The designer's start-up table: queues the register procedures of every
// designer unit and puts the parts in. Run once per process, by ZefaCreate.
void InitDesignerUnits();

}  // namespace zefa::designer
