/*
 * Builds the actions and buttons that flip the page designer's global settings, and offers them as
 * a toolbar and as shortcut rows. A press of a switch passes the guard, commits the open panel
 * edit and runs a handler, which changes the global, sets the action's check from it, stores the
 * settings and, where needed, repaints the current designer. The globals hold the real state; the
 * checks are copies that SyncButtons renews. The form has to exist before the plug-in classes fill
 * the toolbar or the shortcut list, since both reach it through DesignerToolbarForm and do nothing
 * while it is null.
 */
#include "designer/tools/toolbars/toolbar_designer.h"

#include <QAction>
#include <QToolButton>

#include "designer/core/designer_parts.h"
#include "designer/core/designer_settings.h"
#include "designer/pages/page_designer_canvas.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/design_surface.h"

namespace zefa::designer {

TDesignerToolbarForm* DesignerToolbarForm = nullptr;
std::function<void(QWidget* Owner)> PreferencesDialogProc;

namespace {

// Set while the settings file cannot be written: said once, not at every
// switch, until a save succeeds again.
bool saveFailed = false;

// Every switch stores all settings at once, so a designer that ends
// abnormally still starts with the switches as last set. The page designer
// keeps its own copy of what it draws with: it takes the new values first.
void StoreSettings() {
  // This call stands outside the try, so an error from it goes on to the caller and the save is
  // then not attempted.
  DesignerParts().SettingsChanged();
  try {
    SaveEnvironmentSettings();
    saveFailed = false;
  } catch (const Exception& e) {
    // With three failing saves in a row the message shows at the first only; a good save clears
    // the flag, so the next failure is told again. The switch keeps its new value in memory
    // whether or not the save succeeds.
    if (!saveFailed)
      platform::Services().MessageBox(platform::MsgKind::Error, e.what(), platform::mbOK, platform::mrOk);
    saveFailed = true;
  }
}

void Repaint() {
  if (CurrentDesigner) CurrentDesigner->Invalidate();
}

}  // namespace

// The actions come first, because the buttons are made from them and SyncButtons writes to their
// checks. The global pointer is set last, so the plug-ins cannot find a half-built form.
TDesignerToolbarForm::TDesignerToolbarForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("DesignerToolbarForm");
  const char* c = "Designer";
  actnActivateGrid = MakeAction(this, "actnActivateGrid", "", "Activate Grid", c, 0);
  actnSnapToGrid = MakeAction(this, "actnSnapToGrid", "", "Snap To Grid", c, 1);
  actnGridOnTop = MakeAction(this, "actnGridOnTop", "", "Grid On Top", c, 2);
  actnBandHeaders = MakeAction(this, "actnBandHeaders", "", "Always Show Band Headers", c, 4);
  actnDisplayRulers = MakeAction(this, "actnDisplayRulers", "", "Show Rulers", c, 5);
  actnDisplayWaste = MakeAction(this, "actnDisplayWaste", "", "Show Waste Area", c, 6);
  actnPreferences = MakeAction(this, "actnPreferences", "", "Edit Preferences", c, 7);
  // Captionless: the menus and the shortcut list name them by their hint.
  for (QAction* a : findChildren<QAction*>()) a->setText(a->toolTip());
  auto bind = [this](QAction* Action, void (TDesignerToolbarForm::*Handler)()) {
    // The panel edit is committed inside the guard and before the handler, so a commit that throws
    // leaves the setting untouched.
    connect(Action, &QAction::triggered, this, [this, Handler] {
      Guarded([&] {
        CommitPanelEdit();
        (this->*Handler)();
      });
    });
  };
  bind(actnActivateGrid, &TDesignerToolbarForm::ActivateGrid);
  bind(actnSnapToGrid, &TDesignerToolbarForm::ToggleSnapToGrid);
  bind(actnGridOnTop, &TDesignerToolbarForm::ToggleGridOnTop);
  bind(actnBandHeaders, &TDesignerToolbarForm::ToggleBandHeaders);
  bind(actnDisplayRulers, &TDesignerToolbarForm::ToggleRulers);
  bind(actnDisplayWaste, &TDesignerToolbarForm::ToggleWaste);
  bind(actnPreferences, &TDesignerToolbarForm::Preferences);
  // Preferences is left out: it opens a dialog and has no on or off state.
  for (QAction* a : {actnActivateGrid, actnSnapToGrid, actnGridOnTop, actnBandHeaders, actnDisplayRulers,
                     actnDisplayWaste})
    a->setCheckable(true);
  butnActivateGrid = ActionButton(actnActivateGrid, "butnActivateGrid");
  butnSnapToGrid = ActionButton(actnSnapToGrid, "butnSnapToGrid");
  butnGridOnTop = ActionButton(actnGridOnTop, "butnGridOnTop");
  butnBandHeaders = ActionButton(actnBandHeaders, "butnBandHeaders");
  butnDisplayRulers = ActionButton(actnDisplayRulers, "butnDisplayRulers");
  butnDisplayWaste = ActionButton(actnDisplayWaste, "butnDisplayWaste");
  butnPreferences = ActionButton(actnPreferences, "butnPreferences");
  // setChecked does not emit triggered, so taking over the settings here runs no handler and
  // stores nothing.
  SyncButtons();
  DesignerToolbarForm = this;
}

// The global is cleared only if it still points here, so a form built later stays reachable. A
// button is deleted only while it has no parent: an adopted one belongs to its parent, and one
// already destroyed reads as null through its QPointer.
TDesignerToolbarForm::~TDesignerToolbarForm() {
  if (DesignerToolbarForm == this) DesignerToolbarForm = nullptr;
  for (QWidget* w : std::initializer_list<QWidget*>{butnActivateGrid, butnSnapToGrid, butnGridOnTop, butnBandHeaders,
                                                    butnDisplayRulers, butnDisplayWaste, butnPreferences})
    if (w && !w->parent()) delete w;
}

void TDesignerToolbarForm::SyncButtons() {
  actnActivateGrid->setChecked(GridStyle == 0);
  actnSnapToGrid->setChecked(SnapToGrid);
  actnGridOnTop->setChecked(DrawGridOnTop);
  actnBandHeaders->setChecked(AlwaysShowHeaders);
  actnDisplayRulers->setChecked(DisplayRulers);
  actnDisplayWaste->setChecked(DisplayWasteArea);
}

// From style 1 two presses give 3 and then 0, so the earlier style does not come back.
void TDesignerToolbarForm::ActivateGrid() {
  // Crosses and dots count as a grid: the switch hides them, the next press
  // gives lines.
  GridStyle = GridStyle == 3 ? 0 : 3;
  // Qt has already flipped the check when triggered arrives, so it is set again from the global.
  // Pressed at style 1, the action gets ticked by Qt, but the style becomes 3 and this line takes
  // the tick off.
  actnActivateGrid->setChecked(GridStyle == 0);
  StoreSettings();
  Repaint();
}

// The one switch that asks for no repaint; the page designer still gets the new value through
// StoreSettings.
void TDesignerToolbarForm::ToggleSnapToGrid() {
  SnapToGrid = !SnapToGrid;
  actnSnapToGrid->setChecked(SnapToGrid);
  StoreSettings();
}

void TDesignerToolbarForm::ToggleGridOnTop() {
  DrawGridOnTop = !DrawGridOnTop;
  actnGridOnTop->setChecked(DrawGridOnTop);
  StoreSettings();
  Repaint();
}

void TDesignerToolbarForm::ToggleBandHeaders() {
  AlwaysShowHeaders = !AlwaysShowHeaders;
  actnBandHeaders->setChecked(AlwaysShowHeaders);
  StoreSettings();
  Repaint();
}

void TDesignerToolbarForm::ToggleRulers() {
  DisplayRulers = !DisplayRulers;
  actnDisplayRulers->setChecked(DisplayRulers);
  StoreSettings();
  Repaint();
}

void TDesignerToolbarForm::ToggleWaste() {
  DisplayWasteArea = !DisplayWasteArea;
  actnDisplayWaste->setChecked(DisplayWasteArea);
  StoreSettings();
  Repaint();
}

void TDesignerToolbarForm::Preferences() {
  if (PreferencesDialogProc) PreferencesDialogProc(this);
  // The dialog may have changed the grid colour.
  if (TZIDEDesigner* canvas = CurrentCanvas()) {
    // The pen starts as a copy of the canvas's own and only its colour is replaced, so its other
    // properties stay as they were.
    TPen pen;
    pen.Assign(canvas->GridPen());
    pen.SetColor(GridColor);
    canvas->SetGridPen(pen);
  }
}

// ---- Plug-ins --------------------------------------------------------------------

ZF_DEFINE_CLASS(TDesignerToolbar, TZefaProjectToolbar, "toolbar_designer")
ZF_DEFINE_CLASS(TDesignerToolbarProjectEditor, TZefaMasterProjectEditor, "toolbar_designer")

void TDesignerToolbar::CreateItems() {
  TDesignerToolbarForm* f = DesignerToolbarForm;
  if (!f) return;
  Caption = Trans("Designer");
  const TBitmap bitmap(ToolbarPicture("grid_activate"));
  SetBitmap(&bitmap);
  for (QToolButton* b : {f->butnActivateGrid.data(), f->butnSnapToGrid.data(), f->butnGridOnTop.data(),
                         f->butnBandHeaders.data(), f->butnDisplayRulers.data(), f->butnDisplayWaste.data(),
                         f->butnPreferences.data()})
    AddItem(b);
}

void TDesignerToolbarProjectEditor::AddShortCuts() {
  TDesignerToolbarForm* f = DesignerToolbarForm;
  if (!f) return;
  // The old references go before the rows are added, so a second call does not pile up a second
  // set.
  f->ShortCutRefs.clear();
  AddShortCutRows({{"Designer Settings Actions", nullptr},
                   {"Activate Grid", f->actnActivateGrid},
                   {"Snap To Grid", f->actnSnapToGrid},
                   {"Grid On Top", f->actnGridOnTop},
                   {"Always Show Band Headers", f->actnBandHeaders},
                   {"Show Rulers", f->actnDisplayRulers},
                   {"Show Waste Area", f->actnDisplayWaste},
                   {"Edit Preferences", f->actnPreferences}},
                  f->ShortCutRefs);
}

void TDesignerToolbarProjectEditor::LoadState() {
  if (DesignerToolbarForm) DesignerToolbarForm->SyncButtons();
}
// No settings are written here, since StoreSettings saves at the press; this only brings the
// checks back in line with the globals.
void TDesignerToolbarProjectEditor::SaveState() { LoadState(); }

void RegisterDesignerToolbar() {
  RegisterZefaProjectEditor(TDesignerToolbarProjectEditor::StaticClass());
  RegisterZefaProjectToolbar(TDesignerToolbar::StaticClass());
}

}  // namespace zefa::designer
