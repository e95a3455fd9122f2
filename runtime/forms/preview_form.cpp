/*
 * Builds the preview window in code and ties it to the model. Actions, keys and finished edits are
 * passed to the model inside Run, which refuses a second operation while one is going on; the
 * model draws through the scroll box adapter and reports through OnChange, and Refresh copies its
 * texts and states into the widgets. Closing the window goes through closeEvent to the model's
 * FormClose and then ends the event loop of a waiting caller. The model holds a bare pointer to
 * the box, so it must be freed before the view and the window.
 */
#include "runtime/forms/preview_form.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>

#include <algorithm>

#include "platform/painting_canvas.h"
#include "runtime/classes/owned.h"
#include "runtime/forms/form_translation.h"
#include "runtime/forms/guard.h"
#include "runtime/forms/key_filter.h"
#include "runtime/forms/setup_form.h"

namespace zefa {

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

// The preview's scroll box over a QScrollArea: the scrolled sheet is as
// large as the ranges, and the page image sits on it at the given place.
class TQtPreviewBox : public TPreviewFormBox {
 public:
  // The scroll area takes ownership of the sheet, and the sheet owns the page label, so neither is
  // freed here. The sheet must not be resizable by the area: it would be stretched to the viewport
  // and lose the size that stands for the ranges.
  explicit TQtPreviewBox(QScrollArea* Area) : FArea(Area) {
    FSheet = new QWidget;
    FSheet->setObjectName(QStringLiteral("PreviewSheet"));
    FPage = new QLabel(FSheet);
    FPage->setObjectName(QStringLiteral("PreviewPage"));
    FArea->setWidget(FSheet);
    FArea->setWidgetResizable(false);
    FArea->setBackgroundRole(QPalette::Dark);
  }
  // Width and Height take in the frame and scroll bars; the Client pair is the viewport, the part
  // where the page can be seen.
  int32_t Width() override { return FArea->width(); }
  int32_t Height() override { return FArea->height(); }
  int32_t ClientWidth() override { return FArea->viewport()->width(); }
  int32_t ClientHeight() override { return FArea->viewport()->height(); }
  // The two ranges arrive one at a time, so each call keeps the other side of the sheet. A range
  // of 0 or less becomes 1 pixel, and HorzRange and VertRange then read back 1.
  void SetHorzRange(int32_t R) override { FSheet->resize(std::max(1, R), FSheet->height()); }
  void SetVertRange(int32_t R) override { FSheet->resize(FSheet->width(), std::max(1, R)); }
  int32_t HorzPosition() override { return FArea->horizontalScrollBar()->value(); }
  int32_t VertPosition() override { return FArea->verticalScrollBar()->value(); }
  void SetHorzPosition(int32_t V) override { FArea->horizontalScrollBar()->setValue(V); }
  // The scroll bar limits the value to its own range, so a position past the end is allowed. With
  // a sheet 1000 high and a viewport of 400, setting 999 ends at about 600; the model's KeyDown
  // reads the position back to notice this.
  void SetVertPosition(int32_t V) override { FArea->verticalScrollBar()->setValue(V); }
  TColor Color() override {
    const QColor c = FArea->palette().color(QPalette::Dark);
    // Red goes into the lowest byte and blue into the third: red 1, green 2, blue 3 give 0x030201.
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
  }
  int32_t PixelsPerInch() override { return FArea->logicalDpiY(); }
  void ShowPage(PaintingCanvas& Page, int32_t Left, int32_t Top, bool Monochrome) override {
    // Without an image the page shown before stays on the sheet.
    if (!Page.Image()) return;
    QImage img = *Page.Image();
    // The conversion makes a new image, so the canvas keeps its colours.
    if (Monochrome) img = img.convertToFormat(QImage::Format_Mono);
    FPage->setPixmap(QPixmap::fromImage(img));
    // The label gets exactly the image's size, at a place counted from the sheet's corner, so it
    // scrolls along with the sheet.
    FPage->setGeometry(Left, Top, img.width(), img.height());
  }
  int32_t HorzRange() override { return FSheet->width(); }
  int32_t VertRange() override { return FSheet->height(); }
  int32_t HorzIncrement() override { return FArea->horizontalScrollBar()->singleStep(); }
  int32_t VertIncrement() override { return FArea->verticalScrollBar()->singleStep(); }

 private:
  QScrollArea* FArea;
  QWidget* FSheet;
  QLabel* FPage;
};

// The window's close ends the preview (FormClose) whatever closed it.
class TPreviewWindow : public QMainWindow {
 public:
  std::function<void()> OnClose;

 protected:
  // The close cannot be refused: OnClose runs first and the event is accepted whatever it did.
  void closeEvent(QCloseEvent* E) override {
    if (OnClose) OnClose();
    E->accept();
  }
  // Centred on the screen at its first show, frame included (a typical
  // title bar and border where a window manager draws them), whole on it.
  void showEvent(QShowEvent* E) override {
    QMainWindow::showEvent(E);
    // A spontaneous show comes from the window system, as when a minimized window returns, and
    // must not move the window. A first show that is maximized leaves placed_ false, so a later
    // normal show still centres it.
    if (E->spontaneous() || placed_ || isMaximized() || isFullScreen()) return;
    placed_ = true;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const bool framed = QGuiApplication::platformName() == QLatin1String("xcb");
    // The allowance is added before centring, as the frame is not part of width() and height(): on
    // xcb a window of 615 by 450 counts as 623 by 482.
    QRect frame(0, 0, width() + (framed ? 8 : 0), height() + (framed ? 32 : 0));
    frame.moveCenter(area.center());
    // A frame larger than the screen area would start left of or above it after centring. Its top
    // left corner is held inside, so the title bar stays in reach and the excess runs off to the
    // right and bottom.
    frame.moveLeft(std::max(area.left(), frame.left()));
    frame.moveTop(std::max(area.top(), frame.top()));
    move(frame.topLeft());
  }

 private:
  bool placed_ = false;
};

// Keys seen by the form first: the key table, then the character filter,
// then the edit's own filter.
class TPreviewKeys : public QObject {
 public:
  TPreviewKeys(QObject* Parent, TPreviewFormModel* Model, QLineEdit* PageEdit, QLineEdit* ZoomEdit)
      : QObject(Parent), FModel(Model), FPageEdit(PageEdit), FZoomEdit(ZoomEdit) {}
  // Called after a handled key, once Run has returned, so the view is brought up to date with the
  // finished operation.
  std::function<void()> AfterKey;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(Event);
    bool handled = false;
    // A key that arrives while a page is being played is dropped.
    Guarded([&] {
      // Run returns false without calling Handle while another operation is active. The key must
      // then count as handled, or it would go on to the edit.
      if (!FModel->Run([&] { handled = Handle(Watched, *k); })) handled = true;
    });
    if (handled && AfterKey) AfterKey();
    return handled;
  }

 private:
  // True means the key is used up; false lets the watched widget have it.
  bool Handle(QObject* Watched, QKeyEvent& K) {
    using M = TPreviewFormModel;
    const bool ctrl = K.modifiers() & Qt::ControlModifier, shift = K.modifiers() & Qt::ShiftModifier;
    // With Alt the table is skipped, and KeyChar gives 0 for such keys except Backspace, Enter and
    // Esc, so Alt+F still reaches the menu bar.
    if (!(K.modifiers() & Qt::AltModifier)) {
      switch (K.key()) {
        // The answer is returned as it is: when KeyDown declines, as for Left without Ctrl, the
        // key goes to the edit and moves its cursor.
        case Qt::Key_PageUp: return FModel->KeyDown(M::kPageUp, ctrl, shift);
        case Qt::Key_PageDown: return FModel->KeyDown(M::kPageDown, ctrl, shift);
        case Qt::Key_End: return FModel->KeyDown(M::kEnd, ctrl, shift);
        case Qt::Key_Home: return FModel->KeyDown(M::kHome, ctrl, shift);
        case Qt::Key_Up: return FModel->KeyDown(M::kUp, ctrl, shift);
        case Qt::Key_Down: return FModel->KeyDown(M::kDown, ctrl, shift);
        case Qt::Key_Left: return FModel->KeyDown(M::kLeft, ctrl, shift);
        case Qt::Key_Right: return FModel->KeyDown(M::kRight, ctrl, shift);
        default: break;
      }
    }
    const char32_t ch = KeyChar(K);
    if (ch == 0) return false;
    // True covers both a command letter and a character that is refused. Selecting both texts lets
    // the next digit typed replace the number instead of adding to it.
    if (FModel->KeyPress(ch)) {
      FPageEdit->selectAll();
      FZoomEdit->selectAll();
      return true;
    }
    if (Watched == FPageEdit) {
      if (M::PageEditDrops(ch)) return true;
      // Enter is applied here and kept from the edit, so the edit does not also fire
      // editingFinished for it. The text stays selected for the next number.
      if (ch == 13) {
        FModel->PageEditExit(FPageEdit->text().toStdString());
        FPageEdit->selectAll();
        return true;
      }
    } else if (Watched == FZoomEdit) {
      // The selection matters because a digit typed over it replaces text instead of making it
      // longer.
      if (M::ZoomEditDrops(ch, FZoomEdit->text().toStdString(), FZoomEdit->hasSelectedText())) return true;
      if (ch == 13) {
        FModel->ZoomEditExit(FZoomEdit->text().toStdString());
        FZoomEdit->selectAll();
        return true;
      }
    }
    return false;
  }

  TPreviewFormModel* FModel;
  QLineEdit *FPageEdit, *FZoomEdit;
};

}  // namespace

// The view's handles to the widgets. The window owns the widgets; only Box is owned here, and the
// model uses it by a bare pointer.
class TPKPreviewForm::TView {
 public:
  QScrollArea* ScrollBox1;
  std::unique_ptr<TQtPreviewBox> Box;
  QLineEdit *PageEdit, *ZoomEdit;
  QLabel* PageLabel;
  QStatusBar* sbarMain;
  std::vector<QAction*> Actions;
  // The loop WaitClosed is running, on that method's stack; null when nobody waits.
  QEventLoop* Wait = nullptr;
  // The model revision whose texts the edits last took; -1 before the first copy.
  int ShownRevision = -1;
};

TPKPreviewForm::TPKPreviewForm(TComponent* AOwner) : TComponent(AOwner) {}

// Builds the form in an order that matters: the box before the model that draws on it, the actions
// before the menus and bars that look them up by name, and the texts and widgets before
// TranslateForm and the key filter, which reach only what exists when they run.
void TPKPreviewForm::afterConstruction() {
  TComponent::afterConstruction();
  auto* w = new TPreviewWindow;
  FWindow = w;
  w->setObjectName(QStringLiteral("PKPreviewForm"));
  w->setWindowTitle(QStringLiteral("Report Preview"));
  w->setFont(QFont(QStringLiteral("Arial")));
  w->resize(615, 450);
  FView = std::make_unique<TView>();
  TView& v = *FView;

  v.ScrollBox1 = new QScrollArea(w);
  v.ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  w->setCentralWidget(v.ScrollBox1);
  v.Box = std::make_unique<TQtPreviewBox>(v.ScrollBox1);
  FModel = std::make_unique<TPreviewFormModel>(v.Box.get());
  // The application's name becomes the start of the caption for an opened snapshot and the text of
  // the about box.
  FModel->AppTitle = QCoreApplication::applicationName().toStdString();
  TPreviewFormModel* m = FModel.get();

  // The actions: name, caption, hint, shortcut, handler.
  struct ActionRow {
    const char* Name;
    const char* Caption;
    const char* Hint;
    QKeySequence Shortcut;
    QStyle::StandardPixmap Icon;
    void (TPreviewFormModel::*Execute)();
  };
  // The names are keys: the menus, the tool bar and UpdateActions find the actions by them, and a
  // name that differs in one place gives a null action there. The zoom steps have no shortcut
  // because the model's KeyPress takes + and - itself.
  const ActionRow rows[] = {
      {"actnFile_Print", "&Print", "Print report", QKeySequence(Qt::CTRL | Qt::Key_P), QStyle::SP_FileDialogDetailedView, &TPreviewFormModel::Print},
      {"actnFile_Save", "&Save As", "Save report", QKeySequence(Qt::CTRL | Qt::Key_S), QStyle::SP_DialogSaveButton, &TPreviewFormModel::Save},
      {"actnFile_Exit", "E&xit", "Exit viewer", QKeySequence(), QStyle::SP_DialogCloseButton, &TPreviewFormModel::Exit},
      {"actnFile_Open", "&Open", "Open another report", QKeySequence(Qt::CTRL | Qt::Key_O), QStyle::SP_DialogOpenButton, &TPreviewFormModel::Open},
      {"actnPage_First", "&First", "Move to first page", QKeySequence(Qt::CTRL | Qt::Key_Home), QStyle::SP_MediaSkipBackward, &TPreviewFormModel::First},
      {"actnPage_Next", "&Next", "Move to next page", QKeySequence(Qt::CTRL | Qt::Key_PageDown), QStyle::SP_MediaSeekForward, &TPreviewFormModel::Next},
      {"actnPage_Previous", "&Previous", "Move to previous page", QKeySequence(Qt::CTRL | Qt::Key_PageUp), QStyle::SP_MediaSeekBackward, &TPreviewFormModel::Previous},
      {"actnPage_Last", "&Last", "Move to last page", QKeySequence(Qt::CTRL | Qt::Key_End), QStyle::SP_MediaSkipForward, &TPreviewFormModel::Last},
      {"actnZoom_In", "Zoom &In", "Zoom In (+)", QKeySequence(), QStyle::SP_ArrowUp, &TPreviewFormModel::ZoomIn},
      {"actnZoom_Out", "Zoom &Out", "Zoom Out (-)", QKeySequence(), QStyle::SP_ArrowDown, &TPreviewFormModel::ZoomOut},
      {"actnZoom_PageWidth", "Fit to Page &Width", "Zoom to fit page width", QKeySequence(Qt::CTRL | Qt::Key_W), QStyle::SP_TitleBarMaxButton, &TPreviewFormModel::FitWidth},
      {"actnZoom_Page", "Fit to &Page", "Zoom to fit page", QKeySequence(Qt::CTRL | Qt::Key_F), QStyle::SP_TitleBarNormalButton, &TPreviewFormModel::FitPage},
      {"actnHelp_About", "&About", "Displays about box", QKeySequence(), QStyle::SP_MessageBoxInformation, &TPreviewFormModel::About},
      {"actnPage_GotoPage", "&Go to Page #", "Go to specified page", QKeySequence(Qt::CTRL | Qt::Key_G), QStyle::SP_ArrowRight, &TPreviewFormModel::GotoPage},
  };
  for (const ActionRow& r : rows) {
    auto* a = new QAction(w->style()->standardIcon(r.Icon), QString::fromLatin1(r.Caption), w);
    a->setObjectName(QLatin1String(r.Name));
    a->setToolTip(QString::fromLatin1(r.Hint));
    // The status tip is the one TranslateForm reads as the hint; it then writes the translation to
    // both tips.
    a->setStatusTip(QString::fromLatin1(r.Hint));
    if (!r.Shortcut.isEmpty()) a->setShortcut(r.Shortcut);
    // Copied out of the row because the table ends with this method while the handler lives as
    // long as the window.
    auto exec = r.Execute;
    QObject::connect(a, &QAction::triggered, w, [this, m, exec] {
      // A trigger that arrives while the model is busy is dropped, since Run's answer is ignored.
      // Refresh follows in any case, also after an error message.
      Guarded([m, exec] { m->Run([m, exec] { (m->*exec)(); }); });
      Refresh();
    });
    v.Actions.push_back(a);
  }
  auto act = [this](const char* n) { return Action(n); };

  QMenuBar* bar = w->menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  // Menu, tool bar and context menu share the same action objects, so enabling or disabling one
  // changes it in each place.
  file->addActions({act("actnFile_Open"), act("actnFile_Save"), act("actnFile_Print")});
  file->addSeparator();
  file->addAction(act("actnFile_Exit"));
  QMenu* page = bar->addMenu(QStringLiteral("&Page"));
  page->setObjectName(QStringLiteral("Page1"));
  page->addActions({act("actnPage_First"), act("actnPage_Previous"), act("actnPage_Next"), act("actnPage_Last")});
  page->addSeparator();
  page->addAction(act("actnPage_GotoPage"));
  QMenu* zoom = bar->addMenu(QStringLiteral("&Zoom"));
  zoom->setObjectName(QStringLiteral("Zoom1"));
  zoom->addActions({act("actnZoom_In"), act("actnZoom_Out")});
  zoom->addSeparator();
  zoom->addActions({act("actnZoom_Page"), act("actnZoom_PageWidth")});
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help1"));
  help->addAction(act("actnHelp_About"));

  QToolBar* tb = w->addToolBar(QStringLiteral("ToolBar1"));
  tb->setObjectName(QStringLiteral("ToolBar1"));
  tb->setMovable(false);
  // Small buttons, so that the whole bar fits the form's default width.
  tb->setIconSize(QSize(16, 16));
  tb->addActions({act("actnFile_Open"), act("actnFile_Save"), act("actnFile_Print")});
  tb->addSeparator();
  tb->addActions({act("actnPage_First"), act("actnPage_Previous"), act("actnPage_Next"), act("actnPage_Last")});
  auto* pageCaption = new QLabel(QStringLiteral("Page"), tb);
  pageCaption->setObjectName(QStringLiteral("PagePanel"));
  tb->addWidget(pageCaption);
  v.PageEdit = new QLineEdit(tb);
  v.PageEdit->setObjectName(QStringLiteral("PageEdit"));
  v.PageEdit->setFixedWidth(48);
  tb->addWidget(v.PageEdit);
  v.PageLabel = new QLabel(QStringLiteral("of 3000"), tb);
  v.PageLabel->setObjectName(QStringLiteral("PageLabel"));
  tb->addWidget(v.PageLabel);
  tb->addSeparator();
  tb->addActions({act("actnZoom_In"), act("actnZoom_Out"), act("actnZoom_PageWidth"), act("actnZoom_Page")});
  auto* zoomCaption = new QLabel(QStringLiteral("Zoom"), tb);
  zoomCaption->setObjectName(QStringLiteral("ZoomPanel"));
  tb->addWidget(zoomCaption);
  v.ZoomEdit = new QLineEdit(QStringLiteral("100.0"), tb);
  v.ZoomEdit->setObjectName(QStringLiteral("ZoomEdit"));
  v.ZoomEdit->setFixedWidth(56);
  tb->addWidget(v.ZoomEdit);
  auto* percent = new QLabel(QStringLiteral("%"), tb);
  percent->setObjectName(QStringLiteral("PercentPanel"));
  tb->addWidget(percent);
  tb->addSeparator();
  tb->addAction(act("actnFile_Exit"));

  v.sbarMain = w->statusBar();
  v.sbarMain->setObjectName(QStringLiteral("sbarMain"));

  // Zoom in and out from the scroll box's context menu.
  v.ScrollBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Qt makes the context menu from the widget's own list of actions, so no menu object is needed.
  v.ScrollBox1->addActions({act("actnZoom_In"), act("actnZoom_Out")});

  // FormCreate.
  TranslateForm(*w);

  // A child of the window, so the filter is freed with it.
  auto* keys = new TPreviewKeys(w, m, v.PageEdit, v.ZoomEdit);
  keys->AfterKey = [this] { Refresh(); };
  // The form sees the keys first, whichever of its controls has the focus:
  // the filter sits on the window and every widget in it (the tool buttons,
  // the edits, the scroll box and its parts), but not the menu bar, whose
  // arrow keys walk its menus, nor windows of their own.
  w->installEventFilter(keys);
  // Only widgets that exist now are found; one added later needs its own installEventFilter call.
  for (QWidget* c : w->findChildren<QWidget*>()) {
    bool mine = true;
    // The walk goes from the widget up to the form, and one menu bar or separate window on the way
    // rules it out. PageEdit passes through the tool bar and is taken; the File menu is a window
    // itself and is not.
    for (QWidget* p = c; p && p != w; p = p->parentWidget()) mine = mine && p != bar && !p->isWindow();
    if (mine) c->installEventFilter(keys);
  }
  // Leaving an edit applies it (also while the form is being freed: then nothing).
  QObject::connect(v.PageEdit, &QLineEdit::editingFinished, w, [this] {
    if (!FView || !FModel) return;
    Guarded([&] { FModel->Run([&] { FModel->PageEditExit(FView->PageEdit->text().toStdString()); }); });
    // Setting an edit's text does not fire editingFinished, so Refresh cannot lead back into this
    // handler.
    Refresh();
  });
  QObject::connect(v.ZoomEdit, &QLineEdit::editingFinished, w, [this] {
    if (!FView || !FModel) return;
    Guarded([&] { FModel->Run([&] { FModel->ZoomEditExit(FView->ZoomEdit->text().toStdString()); }); });
    Refresh();
  });

  // The model calls this in the middle of its operations too, so page and zoom texts appear before
  // the command has returned.
  m->OnChange = [this] { Refresh(); };
  // Exit normally runs inside Run, so the close reaches FormClose while the model is busy.
  // FormClose then only notes the wish, and Run finishes the preview once Exit has returned.
  m->OnExit = [this] { FWindow->close(); };
  // The setup form exists for this one call and works directly on the printer that will print. The
  // report system is read from the model at that moment, so a job set after construction counts.
  m->RunRangeSetup = [m](TFilePrinter& Printer) {
    auto setup = MakeOwned<TPKSetupForm>(nullptr);
    setup->ReportSystem = m->ReportSystem;
    setup->RangeMode = true;
    setup->FilePrinter = &Printer;
    return setup->ShowModal();
  };
  // FormClose is guarded so that an error in it cannot skip the quit, which would leave WaitClosed
  // waiting for a window that has gone.
  w->OnClose = [this] {
    Guarded([this] { FModel->FormClose(); });
    if (FView && FView->Wait) FView->Wait->quit();
  };
  // Starts the actions in the right state: with no snapshot shown, printing, saving, paging and
  // zooming are disabled.
  Refresh();
}

// Takes the form apart in a fixed order: the waiting loop is told to end, the close handler is
// removed, then the model goes while the box it draws on still exists, then the window with its
// widgets, and the view's box last.
void TPKPreviewForm::beforeDestruction() {
  if (FView && FView->Wait) FView->Wait->quit();
  if (FWindow) static_cast<TPreviewWindow*>(FWindow)->OnClose = nullptr;
  // The window's widgets signal while they go: they find no model then.
  FModel.reset();
  QWidget* w = FWindow;
  FWindow = nullptr;
  // Moved out first, so that handlers fired while the widgets are deleted find FView null and
  // return.
  auto view = std::move(FView);
  delete w;
  view.reset();
  FWindow = nullptr;
  TComponent::beforeDestruction();
}

// Searches by object name on each call. The window must exist; an unknown name gives null.
QAction* TPKPreviewForm::Action(const char* Name) const {
  return FWindow->findChild<QAction*>(QLatin1String(Name));
}

// Holds until the model has a caption of its own, which Refresh then writes over this one.
void TPKPreviewForm::SetCaption(const std::string& Caption) { FWindow->setWindowTitle(Q(Caption)); }

void TPKPreviewForm::Refresh() {
  // Late signals and callbacks may arrive while the form is being freed, when one of the two is
  // already gone.
  if (!FModel || !FView) return;
  const TPreviewFormModel& m = *FModel;
  TView& v = *FView;
  // The edits take the model's texts when those change, not over what the
  // user is typing.
  if (m.Revision != v.ShownRevision) {
    v.ShownRevision = m.Revision;
    v.PageEdit->setText(Q(m.PageText));
    v.ZoomEdit->setText(Q(m.ZoomText));
  }
  // Until a snapshot is shown the label keeps the form's own "of 3000".
  if (!m.PageLabel.empty()) v.PageLabel->setText(Q(m.PageLabel));
  // The width follows the text, with 8 pixels to spare, so a longer total such as \"of 12000\" is
  // not cut off.
  v.PageLabel->setFixedWidth(v.PageLabel->fontMetrics().horizontalAdvance(v.PageLabel->text()) + 8);
  v.sbarMain->showMessage(Q(m.StatusText));
  if (!m.Caption.empty()) FWindow->setWindowTitle(Q(m.Caption));
  UpdateActions();
}

// Needs a live model, which Refresh has checked. Open, Exit and About are not touched, so they
// stay enabled without a snapshot.
void TPKPreviewForm::UpdateActions() {
  const TPreviewFormModel& m = *FModel;
  const bool shown = m.Shown();
  for (const char* n : {"actnPage_First", "actnPage_Previous"}) Action(n)->setEnabled(m.CanFirst());
  for (const char* n : {"actnPage_Next", "actnPage_Last"}) Action(n)->setEnabled(m.CanNext());
  for (const char* n : {"actnFile_Print", "actnFile_Save", "actnZoom_In", "actnZoom_Out", "actnZoom_PageWidth",
                        "actnZoom_Page", "actnPage_GotoPage"})
    Action(n)->setEnabled(shown);
}

void TPKPreviewForm::StartPreview() {
  // Not guarded, unlike the actions: an exception goes on to the caller.
  FModel->Run([this] { FModel->StartPreview(); });
  Refresh();
}

bool TPKPreviewForm::OpenSnapshot(const std::string& FileName) {
  // Stays false when the model is busy and Run refuses. The result is false as well if the form
  // was closed by the time the snapshot was open.
  bool ok = false;
  FModel->Run([&] { ok = FModel->OpenSnapshot(FileName); });
  Refresh();
  return ok && !Closed();
}

void TPKPreviewForm::Show() {
  // Modality has to be set before the window is shown; Qt does not apply a change to a visible
  // window.
  FWindow->setWindowModality(Qt::NonModal);
  FWindow->show();
  FWindow->raise();
}

// Modality only blocks input to the other windows; it is the loop in WaitClosed that holds the
// caller.
void TPKPreviewForm::ShowModal() {
  FWindow->setWindowModality(Qt::ApplicationModal);
  FWindow->show();
  WaitClosed();
}

void TPKPreviewForm::WaitClosed() {
  // A window that is closed or not visible would send no close to end the loop, so waiting would
  // have no end.
  if (Closed() || !FWindow->isVisible()) return;
  QEventLoop loop;
  FView->Wait = &loop;
  loop.exec();
  // The loop object ends with this method, so the pointer to it must go too. FView is tested
  // because the form may have been taken apart while the loop ran.
  if (FView) FView->Wait = nullptr;
}

void TPKPreviewForm::PreviewFile(const std::string& FileName) {
  auto form = MakeOwned<TPKPreviewForm>(nullptr);
  form->FWindow->setWindowModality(Qt::ApplicationModal);
  // Shown before the snapshot is opened, so the user may close it during the opening; WaitClosed
  // then returns at once.
  form->FWindow->show();
  form->OpenSnapshot(FileName);
  form->WaitClosed();
}

}  // namespace zefa
