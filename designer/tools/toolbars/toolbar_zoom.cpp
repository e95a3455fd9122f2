/*
 * Puts zoom commands, an edit field for the factor and a "&Zoom" menu on top of the active page
 * canvas. The form creates the actions and controls once and publishes itself in ZoomToolbarForm;
 * the toolbar and project editor classes reach it through that pointer and do nothing while it is
 * null. A command first commits the property panel's edit and then calls the canvas. News comes
 * back the other way: the project editor's After... methods tell the form to read the canvas again
 * and refresh the field, the latch and the enabled states.
 */
#include "designer/tools/toolbars/toolbar_zoom.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <algorithm>

#include "designer/pages/page_designer_canvas.h"
#include "designer/pages/property_panel.h"
#include "runtime/classes/text_conversions.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"

namespace zefa::designer {

TZoomToolbarForm* ZoomToolbarForm = nullptr;

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

// AddShortCuts pairs these values by position with its own list of names, so both lists must keep
// the same length and order.
constexpr int kZoomValues[] = {25, 50, 75, 100, 150, 200, 400, 800};

}  // namespace

double ZoomEditValue(const std::string& Text, double Current) {
  // The limits apply to the fallback as well. With Current at 75, "abc" gives 75, "5" gives 10 and
  // "5000" gives 1600.
  return std::clamp(StrToFloatDef(Text, Current), 10.0, 1600.0);
}

std::string ZoomText(double Factor) { return Flt2Str(Factor, 1); }

TZoomToolbarForm::TZoomToolbarForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("ZoomToolbarForm");
  const char* c = "Zoom";
  actnZoomTool = MakeAction(this, "actnZoomTool", "Zoom Tool", "Zoom Tool", c, 0);
  actnZoomTool->setCheckable(true);
  actnZoomIn = MakeAction(this, "actnZoomIn", "Zoom In", "Zoom In", c, 1);
  actnZoomOut = MakeAction(this, "actnZoomOut", "Zoom Out", "Zoom Out", c, 2);
  actnZoomSelected = MakeAction(this, "actnZoomSelected", "Zoom Selected", "Zoom to Selected Objects", c, 3);
  actnZoomPageWidth = MakeAction(this, "actnZoomPageWidth", "Page Width", "Zoom to Page Width", c, 4);
  actnZoomWholePage = MakeAction(this, "actnZoomWholePage", "Whole Page", "Zoom to Whole Page", c, 5);
  for (int v : kZoomValues) {
    // For 75 this makes the action "actnZoom75" with caption "75%", hint "Zoom 75%" and tag 75.
    const std::string caption = std::to_string(v) + "%";
    const std::string name = "actnZoom" + std::to_string(v);
    QAction* a = MakeAction(this, name.c_str(), caption.c_str(), ("Zoom " + caption).c_str(), c, -1, v);
    ValueActions.push_back(a);
  }
  auto bind = [this](QAction* Action, auto Run) {
    connect(Action, &QAction::triggered, this, [this, Run] {
      // The canvas is looked up again after ZoomToolbarExecute, so the command runs on the one
      // that is current once the panel edit is committed.
      Guarded([&] {
        if (ZoomToolbarExecute())
          if (TZIDEDesigner* canvas = CurrentCanvas()) Run(*canvas);
      });
      // The latch shows the tool's state, not the click's.
      TZIDEDesigner* canvas = CurrentCanvas();
      // Qt flips a checkable action before it emits triggered, so without a canvas the latch would
      // stay down after a click. setChecked emits toggled but not triggered, so this does not
      // start the command again.
      actnZoomTool->setChecked(canvas && canvas->GetZoomTool());
    });
  };
  // The new state is the opposite of the canvas's, not the action's checked state, which the click
  // has already flipped.
  bind(actnZoomTool, [](TZIDEDesigner& d) { d.SetZoomTool(!d.GetZoomTool()); });
  bind(actnZoomIn, [](TZIDEDesigner& d) { d.ZoomIn(d.CenterX(), d.CenterY()); });
  bind(actnZoomOut, [](TZIDEDesigner& d) { d.ZoomOut(); });
  bind(actnZoomSelected, [](TZIDEDesigner& d) { d.ZoomSelection(); });
  bind(actnZoomPageWidth, [](TZIDEDesigner& d) { d.ZoomPageWidth(); });
  bind(actnZoomWholePage, [](TZIDEDesigner& d) { d.ZoomPage(); });
  for (QAction* a : ValueActions) {
    // The tag is read once and captured by value; it is the factor in percent, 150 for "150%".
    const int tag = ActionTag(a);
    bind(a, [tag](TZIDEDesigner& d) { d.SetZoomFactor(tag); });
  }

  // The field, the list button and the tool buttons start without a parent. A toolbar that takes
  // them in becomes responsible for them, and the destructor deletes those left over.
  ZoomEdit = new QLineEdit("50");
  ZoomEdit->setObjectName("ZoomEdit");
  ZoomEdit->setFixedWidth(42);
  // PageChanged enables the field and the list once there is a canvas.
  ZoomEdit->setEnabled(false);
  // Enter and leaving the field both apply it.
  connect(ZoomEdit, &QLineEdit::editingFinished, this, [this] { Guarded([&] { ZoomEditExit(); }); });
  popuZoom = new QMenu(this);
  popuZoom->setObjectName("popuZoom");
  for (QAction* a : ValueActions) popuZoom->addAction(a);
  popuZoom->addAction(actnZoomPageWidth);
  popuZoom->addAction(actnZoomWholePage);
  ZoomList = new QToolButton;
  ZoomList->setObjectName("ZoomList");
  ZoomList->setFixedSize(16, 18);
  ZoomList->setArrowType(Qt::DownArrow);
  ZoomList->setPopupMode(QToolButton::InstantPopup);
  ZoomList->setMenu(popuZoom);
  ZoomList->setEnabled(false);
  ZoomToolBtn = ActionButton(actnZoomTool, "ZoomToolBtn");
  ZoomInBtn = ActionButton(actnZoomIn, "ZoomInBtn");
  ZoomOutBtn = ActionButton(actnZoomOut, "ZoomOutBtn");
  ZoomSelectedBtn = ActionButton(actnZoomSelected, "ZoomSelectedBtn");
  ZoomPageWidthBtn = ActionButton(actnZoomPageWidth, "ZoomPageWidthBtn");
  ZoomPageBtn = ActionButton(actnZoomWholePage, "ZoomPageBtn");

  menuZoom = new QMenu(Q(Trans("&Zoom")), this);
  menuZoom->setObjectName("menuZoom");
  // Each entry pairs an action with its group index in the menu model: the zoom tool has 20, all
  // the other commands 125.
  std::vector<std::pair<QAction*, uint8_t>> entries{{actnZoomTool, 20}};
  for (QAction* a : {actnZoomIn, actnZoomOut, actnZoomSelected, actnZoomPageWidth, actnZoomWholePage})
    entries.emplace_back(a, 125);
  for (QAction* a : ValueActions) entries.emplace_back(a, 125);
  for (const auto& e : entries) menuZoom->addAction(e.first);
  // The model copies the title and the captions as they are now, so this comes after the menu and
  // its actions are complete.
  FillMenuModel(MenuModel, menuZoom, 20, entries);
  // Set last, so that the plug-in classes never see a half-built form.
  ZoomToolbarForm = this;
}

TZoomToolbarForm::~TZoomToolbarForm() {
  // Another form may have taken the global pointer since; it must then keep it.
  if (ZoomToolbarForm == this) ZoomToolbarForm = nullptr;
  // Controls the toolbar took over go with it; those it never took, here.
  for (QWidget* w : std::initializer_list<QWidget*>{ZoomEdit, ZoomList, ZoomToolBtn, ZoomInBtn, ZoomOutBtn,
                                                    ZoomSelectedBtn, ZoomPageWidthBtn, ZoomPageBtn})
    if (w && !w->parent()) delete w;
}

bool TZoomToolbarForm::ZoomToolbarExecute() {
  if (!CurrentCanvas()) return false;
  CommitPanelEdit();
  return true;
}

void TZoomToolbarForm::ZoomEditExit() {
  TZIDEDesigner* canvas = CurrentCanvas();
  if (!canvas || !ZoomEdit) return;
  // Typing "5" passes 10 to the canvas, and text that is no number passes the present factor
  // again. ZoomChanged then replaces what was typed with the factor the canvas holds.
  canvas->SetZoomFactor(ZoomEditValue(ZoomEdit->text().toStdString(), canvas->ZoomFactor));
  ZoomChanged();
}

void TZoomToolbarForm::PageChanged() {
  TZIDEDesigner* canvas = CurrentCanvas();
  // Only the list and the field are switched here. The commands stay enabled without a canvas, and
  // bind makes them do nothing.
  if (ZoomList) ZoomList->setEnabled(canvas != nullptr);
  if (ZoomEdit) ZoomEdit->setEnabled(canvas != nullptr);
  if (canvas)
    ZoomChanged();
  else if (ZoomEdit)
    ZoomEdit->clear();
}

void TZoomToolbarForm::ZoomChanged() {
  // setText does not emit editingFinished, so the refresh does not lead back into ZoomEditExit.
  if (TZIDEDesigner* canvas = CurrentCanvas(); canvas && ZoomEdit) ZoomEdit->setText(Q(ZoomText(canvas->ZoomFactor)));
}

void TZoomToolbarForm::ZoomToolChanged() {
  // Without a canvas the latch keeps its last state.
  if (TZIDEDesigner* canvas = CurrentCanvas()) actnZoomTool->setChecked(canvas->GetZoomTool());
}

void TZoomToolbarForm::SelectionChanged() {
  // This affects the button and the menu entry only: a shortcut bound by BindActionShortCut runs
  // the action even while it is disabled.
  if (CurrentCanvas()) actnZoomSelected->setEnabled(PropertyPanel().SelectionCount() > 0);
}

// ---- Plug-ins --------------------------------------------------------------------

ZF_DEFINE_CLASS(TZoomToolbar, TZefaProjectToolbar, "toolbar_zoom")
ZF_DEFINE_CLASS(TZoomToolbarProjectEditor, TZefaMasterProjectEditor, "toolbar_zoom")

void TZoomToolbar::CreateItems() {
  TZoomToolbarForm* f = ZoomToolbarForm;
  if (!f) return;
  Caption = Trans("Zoom");
  const TBitmap bitmap(ToolbarPicture("zoom_tool"));
  SetBitmap(&bitmap);
  // These are the form's own controls, not new ones for each bar. A second bar built from them
  // would take them away from the first, as a widget has one parent.
  AddItem(f->ZoomEdit.data());
  AddItem(f->ZoomList.data());
  AddSeparator(true);
  for (QToolButton* b : {f->ZoomToolBtn.data(), f->ZoomInBtn.data(), f->ZoomOutBtn.data(), f->ZoomSelectedBtn.data(),
                         f->ZoomPageWidthBtn.data(), f->ZoomPageBtn.data()})
    AddItem(b);
}

void TZoomToolbarProjectEditor::AfterPageChange() {
  if (ZoomToolbarForm) ZoomToolbarForm->PageChanged();
}
void TZoomToolbarProjectEditor::AfterZoomChange() {
  if (ZoomToolbarForm) ZoomToolbarForm->ZoomChanged();
}
void TZoomToolbarProjectEditor::AfterZoomToolChange() {
  if (ZoomToolbarForm) ZoomToolbarForm->ZoomToolChanged();
}
void TZoomToolbarProjectEditor::AfterSelectionChange() {
  if (ZoomToolbarForm) ZoomToolbarForm->SelectionChanged();
}

void TZoomToolbarProjectEditor::AddShortCuts() {
  TZoomToolbarForm* f = ZoomToolbarForm;
  if (!f) return;
  // The references of an earlier call are destroyed here, so no row that is still in use may point
  // to them.
  f->ShortCutRefs.clear();
  std::vector<TShortCutRow> rows{{"Zoom Actions", nullptr}};
  const char* names[] = {"Zoom 25%", "Zoom 50%", "Zoom 75%", "Zoom 100%", "Zoom 150%", "Zoom 200%", "Zoom 400%", "Zoom 800%"};
  // names[i] has no bounds check of its own; it relies on one name for each of the eight value
  // actions.
  for (size_t i = 0; i < f->ValueActions.size(); ++i) rows.push_back({names[i], f->ValueActions[i]});
  rows.push_back({"Zoom Page Width", f->actnZoomPageWidth});
  rows.push_back({"Zoom Whole Page", f->actnZoomWholePage});
  rows.push_back({"Zoom Selection", f->actnZoomSelected});
  rows.push_back({"Zoom In", f->actnZoomIn});
  rows.push_back({"Zoom Out", f->actnZoomOut});
  AddShortCutRows(rows, f->ShortCutRefs);
}

void TZoomToolbarProjectEditor::MergeMenu(TZefaMenu* MainMenu) {
  if (ZoomToolbarForm && MainMenu) MergeMainMenu(*MainMenu, ZoomToolbarForm->MenuModel);
}

void RegisterZoomToolbar() {
  // Only the classes are registered. A TZoomToolbarForm has to exist before the items, shortcuts
  // and menu are asked for, or they stay empty.
  RegisterZefaProjectToolbar(TZoomToolbar::StaticClass());
  RegisterZefaProjectEditor(TZoomToolbarProjectEditor::StaticClass());
}

}  // namespace zefa::designer
