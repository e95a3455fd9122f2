/*
 * Builds the tabbed view of the page designer and keeps the current page, the current canvas and
 * the property panel in step with the active tab. A tab change arrives from the tab control's
 * signal, from a press on the tab bar or from ShowPage, and ends in EditorPCChange, which finds
 * the page through its TabSheet link. PrepareViewChange has to be followed by AfterViewChange,
 * because EditorPCChange returns at once while ViewChanging is set. The palette buttons share
 * PlaceClass, RepeatPlace and CurrentDesignButton with the canvas's mouse handling.
 */
#include "designer/pages/page_designer_form.h"

#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "designer/pages/page_designer_canvas.h"
#include "designer/pages/page_rulers.h"
#include "designer/pages/page_settings.h"
#include "designer/pages/property_panel.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa {

QTabWidget* PageDesignerTabs = nullptr;
std::function<void()> HideToolbarsProc;
TZefaDesignButton* CurrentDesignButton = nullptr;

// ---- Page tab ------------------------------------------------------------

TPageTab::TPageTab(TZefaPage* Page, QWidget* Parent, int32_t PixelsPerInch) : QWidget(Parent), page_(Page) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Box | QFrame::Plain);
  frame->setLineWidth(2);
  auto* inner = new QGridLayout(frame);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  auto* canvasHolder = new QWidget(frame);
  canvas_ = new TZIDEDesigner(Page, canvasHolder, PixelsPerInch);
  auto* holderLayout = new QVBoxLayout(canvasHolder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  holderLayout->addWidget(canvas_);
  auto* hbar = new QScrollBar(Qt::Horizontal, frame);
  auto* vbar = new QScrollBar(Qt::Vertical, frame);
  hbar->setFixedHeight(16);
  vbar->setFixedWidth(16);
  inner->addWidget(canvasHolder, 0, 0);
  inner->addWidget(vbar, 0, 1);
  inner->addWidget(hbar, 1, 0);
  horz_ = new TRulerBox(canvas_, true, this);
  vert_ = new TRulerBox(canvas_, false, this);
  // The ruler spans both columns, so it also covers the strip above the vertical ruler; the canvas
  // therefore starts further right than the ruler does.
  grid->addWidget(horz_, 0, 0, 1, 2);
  grid->addWidget(vert_, 1, 0);
  grid->addWidget(frame, 1, 1);
  canvas_->SetHorzRuler(horz_);
  canvas_->SetVertRuler(vert_);
  canvas_->SetHorzScrollBar(hbar);
  canvas_->SetVertScrollBar(vbar);
  // This link ties page and tab together: EditorPCChange compares it with the current widget, and
  // ShowPage uses it to find the tab to activate.
  if (Page) Page->TabSheet = this;
}

// The link is cleared only while it still points here, since a newer tab for the same page may
// have taken it over.
TPageTab::~TPageTab() {
  if (page_ && page_->TabSheet == this) page_->TabSheet = nullptr;
}

// ---- Tab bar -------------------------------------------------------------

TPageTabBar::TPageTabBar(QWidget* Parent) : QTabBar(Parent) {}

void TPageTabBar::mousePressEvent(QMouseEvent* Event) {
  // The flag is up just for the length of the base call. A tab switch made inside that call emits
  // currentChanged synchronously, so the form's handler still sees UserChange() as true.
  user_ = true;
  QTabBar::mousePressEvent(Event);
  user_ = false;
  // After the bar's own handling, so a press on the active tab re-selects it.
  if (Event->button() == Qt::LeftButton && OnMouseDown) Guarded([this] { OnMouseDown(); });
}

void TPageTabBar::keyPressEvent(QKeyEvent* Event) {
  user_ = true;
  QTabBar::keyPressEvent(Event);
  user_ = false;
}

void TPageTabBar::wheelEvent(QWheelEvent* Event) {
  user_ = true;
  QTabBar::wheelEvent(Event);
  user_ = false;
}

// ---- Form ----------------------------------------------------------------

namespace {
// QTabWidget::setTabBar is protected, so a subclass is needed to install the form's own bar. Qt
// requires that to happen before the first tab is added.
class TPageTabWidget : public QTabWidget {
 public:
  explicit TPageTabWidget(QWidget* Parent) : QTabWidget(Parent) {}
  void UseBar(QTabBar* Bar) { setTabBar(Bar); }
};
}  // namespace

namespace {
TPageDesignerForm* TheForm = nullptr;
}  // namespace

TPageDesignerForm::TPageDesignerForm(QWidget* MainWindow) {
  TheForm = this;
  // Without a main window the form itself is the panel's parent, until Dock moves the panel
  // elsewhere.
  PagePanel = new QWidget(MainWindow ? MainWindow : this);
  auto* layout = new QVBoxLayout(PagePanel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* tabs = new TPageTabWidget(PagePanel);
  TabBar = new TPageTabBar(tabs);
  tabs->UseBar(TabBar);
  tabs->setDocumentMode(true);
  PageControl = tabs;
  layout->addWidget(PageControl);
  TabBar->OnMouseDown = [this] { EditorPCMouseDown(); };
  QObject::connect(PageControl, &QTabWidget::currentChanged, PageControl, [this](int Index) {
    Guarded([&] {
      // The plug-ins are asked only when the user caused a real change away from a known tab. With
      // tab 0 active and a click on tab 2, Index is 2 and lastIndex_ is 0; a refusal returns to 0
      // and leaves lastIndex_ as it was.
      if (TabBar->UserChange() && Index != lastIndex_ && lastIndex_ >= 0 && PageDesignerEventHandler &&
          !PageDesignerEventHandler->BeforePageChange()) {
        // Refused: back to the tab that was active, without a second question.
        const QSignalBlocker block(PageControl);
        PageControl->setCurrentIndex(lastIndex_);
        return;
      }
      lastIndex_ = Index;
      EditorPCChange();
    });
  });
  PageDesignerTabs = PageControl;
}

TPageDesignerForm::~TPageDesignerForm() {
  if (TheForm == this) TheForm = nullptr;
  if (PageDesignerTabs == PageControl) PageDesignerTabs = nullptr;
}

TPageTab* TPageDesignerForm::OpenPage(TZefaPage* Page, int32_t PixelsPerInch) {
  auto* tab = new TPageTab(Page, PageControl, PixelsPerInch);
  // The first tab added becomes current at once, so EditorPCChange can run inside this call. It
  // finds the page because the tab's constructor has already set TabSheet. A null page gives a tab
  // without a title.
  PageControl->addTab(tab, QString::fromStdString(Page ? Page->Name() : std::string()));
  tab->Canvas()->SetZoomFactor(75);
  return tab;
}

void TPageDesignerForm::EditorPCChange() {
  auto* active = dynamic_cast<TPageTab*>(PageControl->currentWidget());
  if (ViewChanging || !PageControl->currentWidget()) return;
  // Cleared before the search, so a tab that no loaded page claims leaves no stale page behind.
  CurrentPage = nullptr;
  auto* pm = dynamic_cast<TZefaProjectManager*>(ProjectManager);
  if (TZefaReport* report = pm ? pm->ActiveReport : nullptr) {
    for (int i = 0; i < report->GetLoadedCount(); ++i) {
      TZefaPage* page = report->GetLoaded(i);
      if (!page || page->TabSheet != PageControl->currentWidget()) continue;
      CurrentPage = page;
      // Written only on a difference, so showing the same page again does not mark the project as
      // changed. Even a real switch marks it only when SaveEnvironmentOnly is set.
      if (report->ActivePageName != page->Name()) {
        report->ActivePageName = page->Name();
        if (PageDesignerSettings().SaveEnvironmentOnly) pm->SetDataChanged(true);
      }
      // During ShowPage the selection is left alone; otherwise switching to a component's page
      // would replace the selection with the page itself.
      if (!ShowingPage) {
        PropertyPanel().BeginUpdate();
        PropertyPanel().ClearSelection();
        PropertyPanel().Select(page);
        PropertyPanel().EndUpdate();
      }
      break;
    }
  }
  // Tabs start with Tag 2, the kind whose canvas becomes the current designer. For another value
  // CurrentDesigner is null, and users of it must expect that.
  if (active && active->Tag == 2) {
    CurrentDesigner = active->Canvas();
    active->Canvas()->GridPen().SetColor(PageDesignerSettings().GridColor);
  } else {
    CurrentDesigner = nullptr;
  }
  if (PageDesignerEventHandler) PageDesignerEventHandler->AfterPageChange();
  if (active && (active->Tag == 3 || active->Tag == 4) && HideToolbarsProc) HideToolbarsProc();
  // Tells EditorPCMouseDown, which runs later in the same press, that the change has been handled.
  PageChanged = true;
}

void TPageDesignerForm::EditorPCEnter() {
  // The property panel's inline editor keeps nothing pending yet.
}

// A click on another tab has already run EditorPCChange through the signal, so here the flag is
// only cleared. A second click on that tab emits no signal, finds the flag down and runs
// EditorPCChange itself, which selects the page in the property panel again.
void TPageDesignerForm::EditorPCMouseDown() {
  if (!PageChanged) EditorPCChange();
  PageChanged = false;
}

TPageDesignerForm& PageDesignerForm() {
  // The result of new is not stored here because the constructor puts itself into TheForm.
  if (!TheForm) new TPageDesignerForm();  // lives until the end, as the designer's forms do
  return *TheForm;
}

// ---- Plug-ins ------------------------------------------------------------

ZF_DEFINE_CLASS(TZefaPageDesigner, TZefaProjectDesigner, "page_designer_form")
ZF_DEFINE_CLASS(TZefaPageDesignerEditor, TZefaMasterProjectEditor, "page_designer_form")

void TZefaPageDesigner::GetTitle(std::string& Title) { Title = Trans("Page Designer"); }

void TZefaPageDesigner::Dock(TZefaWidget TabSheet) {
  auto* sheet = static_cast<QWidget*>(TabSheet);
  QWidget* panel = PageDesignerForm().PagePanel;
  // Changing a widget's parent hides it in Qt, which is why show() has to follow below.
  panel->setParent(sheet);
  // The pages fill the designer's tab.
  if (!sheet->layout()) {
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  sheet->layout()->addWidget(panel);
  panel->show();
}

// Takes the panel back under the form, so that it is not destroyed together with the sheet it was
// docked in.
void TZefaPageDesigner::Undock() { PageDesignerForm().PagePanel->setParent(&PageDesignerForm()); }

void TZefaPageDesignerEditor::PrepareViewChange(bool) {
  TPageDesignerForm& f = PageDesignerForm();
  f.ViewChanging = true;
  f.PageControl->hide();
  platform::Services().SetScreenCursor(-11);  // hourglass
}

void TZefaPageDesignerEditor::AfterViewChange(bool) {
  TPageDesignerForm& f = PageDesignerForm();
  // Must come before EditorPCChange, which would otherwise return without refreshing anything. The
  // tabs are shown again only after the refresh.
  f.ViewChanging = false;
  f.EditorPCChange();
  f.PageControl->show();
  platform::Services().SetScreenCursor(0);
}

// Pages are matched by name among the loaded ones; if none matches, the active tab stays as it is.
void TZefaPageDesignerEditor::AfterReportActivate() {
  auto* pm = dynamic_cast<TZefaProjectManager*>(ProjectManager);
  TZefaReport* report = pm ? pm->ActiveReport : nullptr;
  if (!report) return;
  for (int i = 0; i < report->GetLoadedCount(); ++i)
    if (TZefaPage* page = report->GetLoaded(i); page && page->Name() == report->ActivePageName) {
      ShowPage(page);
      return;
    }
}

void TZefaPageDesignerEditor::ShowPage(TZefaComponent* Component) {
  TZefaPage* page = Component ? Component->Page() : nullptr;
  if (!page || !page->TabSheet) return;
  TPageDesignerForm& f = PageDesignerForm();
  f.ShowingPage = true;
  // Lowers the flag on every way out, also when an exception passes through.
  TScopeGuard done([&] { f.ShowingPage = false; });
  f.PageControl->setCurrentWidget(static_cast<QWidget*>(page->TabSheet));
  // Called directly because setCurrentWidget emits no signal when the tab is already current.
  f.EditorPCChange();
}

std::function<void(const TPoint& ScreenPoint)> ShowControlPopupProc;

void TZefaPageDesignerEditor::ShowControlPopup(const TPoint* ScreenPoint) {
  if (ScreenPoint && ShowControlPopupProc) ShowControlPopupProc(*ScreenPoint);
}

void RegisterPageDesigner() {
  RegisterZefaProjectEditor(TZefaPageDesignerEditor::StaticClass());
  RegisterZefaProjectDesigner(TZefaPageDesigner::StaticClass());
}

// ---- Palette buttons -----------------------------------------------------

TZefaDesignButton::TZefaDesignButton(const std::string& AZefaName, QWidget* Parent)
    : QPushButton(Parent), ZefaName(AZefaName) {
  // The checked state is moved by DesignMouseDown and ResetToPointer, not by Qt's own exclusive
  // grouping.
  setCheckable(true);
  setAutoExclusive(false);
}

void TZefaDesignButton::mousePressEvent(QMouseEvent* Event) {
  const auto button = Event->button();
  const auto mods = Event->modifiers();
  QPushButton::mousePressEvent(Event);
  Guarded([&] { DesignMouseDown(button, mods); });
}

void TZefaDesignButton::DesignMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift) {
  const TClassInfo* cls = ZefaName.empty() ? nullptr : GetClass(ZefaName);
  // A name that is empty, unknown or not a TZefaComponent class gives null, which puts the canvas
  // back into selecting.
  PlaceClass = cls && cls->InheritsFrom(TZefaComponent::StaticClass()) ? cls : nullptr;
  if (CurrentDesignButton && CurrentDesignButton != this) {
    CurrentDesignButton->ResetToPointer();
    // Needed besides ResetToPointer, which leaves the button checked when it finds no pointer
    // button beside it.
    CurrentDesignButton->setChecked(false);
  }
  CurrentDesignButton = this;
  setChecked(!ZefaName.empty());
  // Shift has to be the sole modifier: Shift with Ctrl places just once.
  RepeatPlace = Button == Qt::LeftButton && Shift == Qt::ShiftModifier;
  if (OldMouseDown) OldMouseDown(Button, Shift);
}

void TZefaDesignButton::ResetToPointer() {
  if (ZefaName.empty() || !parentWidget()) return;
  // The pointer button is recognised among the siblings by its empty ZefaName, so each palette
  // page needs one of its own.
  for (QObject* o : parentWidget()->children())
    if (auto* b = dynamic_cast<TZefaDesignButton*>(o); b && b->ZefaName.empty()) {
      b->setChecked(true);
      setChecked(false);
      return;
    }
}

}  // namespace zefa
