// The designer's start-up table: the register procedures of its units in the
// order they start, and the parts the main window reaches through the core's
// seam. Every designer unit that registers something adds its row here.
#include <QApplication>
#include <QAction>
#include <QLineEdit>
#include <QTextEdit>
#include <QTabWidget>
#include <QDockWidget>

#include <QIcon>
#include <QPixmap>

#include "designer/core/designer_forms.h"
#include "designer/core/designer_library.h"
#include "designer/core/designer_settings.h"
#include "designer/core/editor_registries.h"
#include "designer/core/main_form.h"
#include "designer/core/main_form_model.h"
#include "designer/core/designer_parts.h"
#include "designer/core/plugin_registries.h"
#include "designer/core/runtime_hooks.h"
#include "designer/inspector/preferences_form.h"
#include "designer/inspector/property_panel_form.h"
#include "designer/inspector/shortcuts.h"
#include "designer/pages/page_designer_canvas.h"
#include "designer/pages/page_designer_form.h"
#include "designer/pages/page_settings.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/tool_units.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_page.h"

namespace zefa::designer {

namespace {

// Joins the main window to the page designer, the property panel, the shortcut table and the
// designer settings. InitDesignerUnits installs one TDesignerPartsImpl together with the hooks,
// form factories and register procedures; later calls pass through these to whichever form, panel
// or table is current. Selection commands meet in the one property panel, while page commands work
// on the page designer's tabs and keep CurrentDesigner in step. Windows come and go with each
// designer cycle, so the code looks them up at the time of the call and checks for their absence
// where a call may come without them.
bool Inside(const QWidget* Widget, const QWidget* Ancestor) {
  for (const QWidget* w = Widget; w; w = w->parentWidget())
    if (w == Ancestor) return true;
  return false;
}

// The property panel form goes with the other designer forms, so that the
// next designer cycle builds a fresh one.
class TPropertyPanelFormHolder : public QWidget {
 public:
  // The holder does not contain the panel form. It stands among the designer forms only so that
  // its own destruction frees the panel form at that point.
  ~TPropertyPanelFormHolder() override { FreePropertyPanelForm(); }
};

// Holds no fields, so a single instance can serve one designer cycle after another without keeping
// a pointer to a window that is gone.
class TDesignerPartsImpl : public TDesignerParts {
 public:
  // Without a designer window (before the first designer cycle or after
  // one ended) a page gets no tab: a page designer form made now would
  // outlive every cycle and keep a canvas current.
  static bool NoDesigner() { return !Library().MainForm || Library().Exiting; }

  // False tells the caller that no tab was made here. On success the tab is brought to the front
  // and its canvas becomes the current designer.
  bool OpenPageTab(TZefaPage* Page) override {
    if (NoDesigner()) return false;
    TPageDesignerForm& f = PageDesignerForm();
    TPageTab* tab = f.OpenPage(Page);
    f.PageControl->setCurrentWidget(tab);
    CurrentDesigner = tab->Canvas();
    return true;
  }

  bool ClosePageTab(TZefaPage* Page) override {
    if (NoDesigner()) return false;
    TPageDesignerForm& f = PageDesignerForm();
    auto* tab = static_cast<QWidget*>(Page->TabSheet);
    // A page that has no tab in this control gives index -1, and nothing is changed for it.
    if (f.PageControl->indexOf(tab) < 0) return false;
    // Nothing of a closed page stays selected.
    TZefaPropertyPanel& panel = PropertyPanel();
    // Counts down because Forget takes entries out of the selection, which would shift the ones
    // still to be visited if the loop counted up.
    for (int i = panel.SelectionCount() - 1; i >= 0; --i)
      if (TZefaComponent* c = panel.Selection(i); c && c->Page() == Page) panel.Forget(c);
    // Worked out before the delete, while the current index still counts the closing tab. With
    // three tabs and index 2 current, target is 1; after the delete two tabs remain and min(1, 1)
    // selects index 1. At index 0 the max keeps the target from becoming -1.
    const int target = std::max(0, f.PageControl->currentIndex() - 1);
    // Deleting the widget also removes it from the tab control, so count() below no longer
    // includes it. With the last tab gone CurrentDesigner must become null, or it would still
    // point at the deleted canvas.
    delete tab;
    if (f.CurrentPage == Page) f.CurrentPage = nullptr;
    if (f.PageControl->count() == 0)
      CurrentDesigner = nullptr;
    else
      f.PageControl->setCurrentIndex(std::min(target, f.PageControl->count() - 1));
    return true;
  }

  bool Modified(bool Rebuild) override {
    PropertyPanel().Modified(Rebuild);
    return true;
  }

  int SelectionCount() override { return PropertyPanel().SelectionCount(); }
  TZefaComponent* FirstSelected() override { return PropertyPanel().Selection(0); }
  void SelectOnly(TZefaComponent* Component) override {
    TZefaPropertyPanel& panel = PropertyPanel();
    panel.BeginUpdate();
    // The guard calls EndUpdate on every way out, including an exception, so each BeginUpdate
    // stays paired. A null Component leaves the selection empty.
    TScopeGuard done([&] { panel.EndUpdate(); });
    panel.ClearSelection();
    if (Component) panel.Select(Component);
  }
  void CopySelection() override { PropertyPanel().CopySelection(); }
  void PasteSelection() override { PropertyPanel().PasteSelection(); }
  void DeleteSelection() override { PropertyPanel().DeleteSelection(); }
  void UndoDelete() override { PropertyPanel().UndoDelete(); }
  bool CanUndoDelete() override { return PropertyPanel().CanUndoDelete(); }
  void AlignSelection(int Operation) override { PropertyPanel().AlignSelection(Operation); }
  void ComponentGone(TZefaComponent* Component) override { PropertyPanel().Forget(Component); }

  void HideValueList() override {
    // Asks for the existing form only. This can be called while the designer is being torn down,
    // when making the panel form again would leave a widget behind.
    if (TPropertyPanelForm* f = ExistingPropertyPanelForm()) f->Inspector().HideValueList();
  }
  QLineEdit* ValueEdit() override {
    TPropertyPanelForm* f = ExistingPropertyPanelForm();
    return f ? f->Inspector().InlineEdit() : nullptr;
  }
  void StorePanelSettings(TEditorSettings& Settings) override {
    TPropertyPanelForm* f = ExistingPropertyPanelForm();
    // Without a panel form the settings keep the values they already hold.
    if (!f) return;
    Settings.PropertyWidth = f->Inspector().SplitPos();
    Settings.ShowPropertyDesc = f->PropertyHintsMI->isChecked();
    Settings.ShowChangedProps = f->HighlightChangesMI->isChecked();
    Settings.ExcludeNSPProps = f->ExcludeNSPPropsMI->isChecked();
    // The height the pane takes when shown, kept while it is hidden.
    if (f->PropertyDesc->isVisible() && f->PropertyDesc->height() > 0) Settings.PropertyDescHeight = f->PropertyDesc->height();
  }
  std::string EditedPropertyName() override {
    TPropertyPanelForm* f = ExistingPropertyPanelForm();
    // Either the form or an editor for the current row can be absent; both cases give an empty
    // name.
    TZefaPropertyEditor* e = f ? f->Rows().Editor(f->Rows().CurrentRow()) : nullptr;
    return e ? e->GetName() : std::string();
  }
  void ShowPropertyPanel() override {
    for (const auto& reg : ProjectToolWindowRegs())
      if (reg->ToolWindowClass == &TPropertyPanelToolWindow::StaticClass() && reg->Window) {
        reg->Visible = true;
        auto* dock = qobject_cast<QDockWidget*>(reg->Window);
        if (dock && Library().MainForm)
          Library().MainForm->SetToolWindowVisible(dock, true);
        else
          reg->Window->show();
        reg->Window->raise();
      }
  }

  bool PageTabsFocused() override {
    // With no focused widget, Inside gets null, its loop does not run and the answer is false.
    return PageDesignerTabs && Inside(QApplication::focusWidget(), PageDesignerTabs);
  }
  // The project tree names its view "ProjectTV".
  bool TreeFocused() override {
    for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
      if (w->objectName() == "ProjectTV") return true;
    return false;
  }
  void FocusPageTabs() override {
    if (!PageDesignerTabs) return;
    if (QWidget* current = PageDesignerTabs->currentWidget())
      current->setFocus();
    else
      PageDesignerTabs->setFocus();
  }
  // The tabs pointer is tested first because PageDesignerForm() would make the form if there were
  // none.
  TZefaPage* CurrentPage() override { return PageDesignerTabs ? PageDesignerForm().CurrentPage : nullptr; }
  void StepPageTab(int Delta) override {
    if (!PageDesignerTabs || PageDesignerTabs->count() == 0) return;
    const int n = PageDesignerTabs->count();
    // The remainder in C++ can be negative, hence the second step. With three tabs, index 0 and
    // Delta -1, -1 % 3 is -1, adding 3 gives 2, and the last tab is chosen. From index 2 with
    // Delta 1, 3 % 3 gives 0 and wraps to the first.
    PageDesignerTabs->setCurrentIndex(((PageDesignerTabs->currentIndex() + Delta) % n + n) % n);
  }

  void SetShortCuts(const std::vector<TShortCutDef>& Defs) override {
    TZefaShortCutTable& table = DesignerShortCuts();
    table.Entries.clear();
    // A first stroke still waiting for its second belongs to the old entries, so it is dropped
    // with them.
    table.PendingStroke = 0;
    for (const TShortCutDef& def : Defs) {
      TZefaShortCut& entry =
          table.Add(std::make_unique<TZefaShortCut>(def.ValueName, def.Name, def.Handler, def.DefaultFirst, def.DefaultSecond));
      entry.Action = def.Action;
      if (entry.Action) ApplyShortCut(entry, entry.Action);
    }
  }
  bool MatchShortCut(int QtKey, Qt::KeyboardModifiers Modifiers) override {
    const TShortCut key = ShortCutFromQt(QtKey, static_cast<int>(Modifiers));
    // A key with no shortcut code ends a half-typed two-stroke shortcut and is not looked up in
    // the table.
    if (key == 0) {
      DesignerShortCuts().PendingStroke = 0;
      return false;
    }
    return DesignerShortCuts().MatchShortCut(key);
  }
  bool ShortCutPending() override { return DesignerShortCuts().PendingStroke != 0; }

  QWidget* CreatePaletteButton(const std::string& ZefaName, const QImage& Glyph, QWidget* Parent) override {
    auto* button = new TZefaDesignButton(ZefaName, Parent);
    button->setIcon(QIcon(QPixmap::fromImage(Glyph)));
    button->setFlat(true);
    return button;
  }

  void SettingsChanged() override {
    // The page designer reads its own settings object, so the global options are copied across one
    // by one. A new option shared by both needs a line here too.
    TPageDesignerSettings& s = PageDesignerSettings();
    s.DisplayRulers = designer::DisplayRulers;
    s.DisplayWasteArea = designer::DisplayWasteArea;
    s.WasteMode = designer::WasteMode;
    s.WasteLeft = designer::WasteLeft;
    s.WasteRight = designer::WasteRight;
    s.WasteTop = designer::WasteTop;
    s.WasteBottom = designer::WasteBottom;
    s.GridColor = designer::GridColor;
    s.DrawGridOnTop = designer::DrawGridOnTop;
    s.SnapToGrid = designer::SnapToGrid;
    s.GridStyle = designer::GridStyle;
    s.ZoomIncrement = designer::ZoomIncrement;
    s.BGTopColor = designer::BGTopColor;
    s.BGMiddleColor = designer::BGMiddleColor;
    s.BGBottomColor = designer::BGBottomColor;
    s.SaveEnvironmentOnly = SaveEnvOnly;
    s.TapDist = TapDist;
    // The cast gives null both when no canvas is current and when the current designer is of
    // another type; then only the stored settings change. The grid pen keeps a colour of its own,
    // so it is set separately before the repaint.
    if (auto* canvas = dynamic_cast<TZIDEDesigner*>(CurrentDesigner)) {
      canvas->GridPen().SetColor(s.GridColor);
      canvas->update();
    }
  }

  void ShowPreferences() override { zefa::ShowPreferences(Library().MainForm.get()); }
};

}  // namespace

void InitDesignerUnits() {
  // The parts are installed ahead of the hooks, one of which calls DesignerParts(). The hooks look
  // up their targets when called, so no window has to exist yet.
  SetDesignerParts(std::make_unique<TDesignerPartsImpl>());
  FindComponentEditorProc = FindComponentEditor;
  zefa::CommitPanelEditProc = [] { DesignerParts().HideValueList(); };
  RegisteredCursorProc = [](int16_t Cursor) -> const QCursor* {
    // Only cursor 1 is answered here. The library keeps ownership of the returned cursor, and null
    // means there is none for that number.
    return Cursor == 1 ? Library().ZoomInCursor.get() : nullptr;
  };
  HideToolbarsProc = [] {
    if (Library().MainForm) Library().MainForm->HideFloatingToolbars();
  };
  ShowControlPopupProc = [](const TPoint& P) {
    if (Library().MainForm) Library().MainForm->ShowControlPopup(QPoint(P.X, P.Y));
  };
  // The saver empties the key first: each entry writes itself unless it
  // holds its default.
  SaveShortCutsProc = [](platform::SettingsStore&, const std::string&) {
    for (const auto& entry : DesignerShortCuts().Entries) entry->Save();
  };
  NodeStateImageProc = [](TZefaComponent* Component, int StateImage) {
    // Without project tree hooks the request is dropped.
    if (ProjectTreeHooks) ProjectTreeHooks->SetNodeStateImage(Component, StateImage);
  };
  NodeOrderProc = [](TZefaComponent* Component, int Operation) {
    if (ProjectTreeHooks) ProjectTreeHooks->ReorderNode(Component, Operation);
  };
  SetDesignerFormFactory("TPropertyPanelForm", [](QWidget*) -> QWidget* {
    // Called for its effect of making the panel form. What the factory hands back is the holder,
    // whose lifetime then decides when that form is freed.
    PropertyPanelForm();
    return new TPropertyPanelFormHolder;
  });
  // Unlike the panel, this form is returned itself, with no holder between.
  SetDesignerFormFactory("TPageDesignerForm", [](QWidget* MainWindow) -> QWidget* { return new TPageDesignerForm(MainWindow); });
  // The page designer, property panel and preferences are entered under "IDE" in this order, and
  // the tool units are queued after them.
  RegisterProc("IDE", RegisterPageDesigner);
  RegisterProc("IDE", RegisterPropertyPanel);
  RegisterProc("IDE", RegisterPreferences);
  QueueToolRegisters();
}

}  // namespace zefa::designer
