// The preferences dialog: its pages and their controls, the colour buttons,
// the loading and storing of the settings they show, and the packages' item
// lists.
#include "designer/inspector/preferences_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "designer/core/designer_library.h"
#include "designer/core/designer_parts.h"
#include "designer/core/editor_registries.h"
#include "designer/core/plugin_registries.h"
#include "designer/core/designer_settings.h"
#include "designer/core/packages.h"
#include "designer/core/package_reg.h"
#include "designer/inspector/preferences_model.h"
#include "designer/pages/property_panel.h"
#include "platform/program_info.h"
#include "platform/services.h"
#include "runtime/classes/format.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/paper_sizes.h"
#include "runtime/classes/text_conversions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/designer_support.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"

namespace zefa {

// When set, it takes the place of the services' colour dialog in ColorClick: it gets the present
// colour, may change it in place, and answers whether the change counts.
std::function<bool(uint32_t& Color, QWidget* Parent)> PreferencesColorProc;

namespace {

// The length is passed along, so a text with a zero byte inside is not cut short there.
QString Q(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }
std::string S(const QString& Q) { return Q.toUtf8().toStdString(); }
// The literal handed in is the source text given to Trans, so rewording a caption changes what is
// looked up.
QString T(const char* Text) { return Q(Trans(Text)); }

// The placement helpers over the dialog.
class TDialogPlacement : public IZefaToolWindow {
 public:
  // Keeps a bare reference: the adapter lives on the stack around the tool window calls and must
  // not outlive its widget.
  explicit TDialogPlacement(QWidget& W) : w_(W) {}
  std::string Name() const override { return "TPreferencesForm"; }
  TZefaFormBorderStyle BorderStyle() const override { return TZefaFormBorderStyle::bsDialog; }
  // The request is dropped; the place is set through SetLeft and SetTop alone.
  void SetPosition(TZefaFormPosition) override {}
  int Left() const override { return w_.x(); }
  int Top() const override { return w_.y(); }
  int Width() const override { return w_.width(); }
  int Height() const override { return w_.height(); }
  // Each setter changes one coordinate and reads the other back from the widget, so the four can
  // be called in any order.
  void SetLeft(int V) override { w_.move(V, w_.y()); }
  void SetTop(int V) override { w_.move(w_.x(), V); }
  void SetWidth(int V) override { w_.resize(V, w_.height()); }
  void SetHeight(int V) override { w_.resize(w_.width(), V); }
  // Without a primary screen, 1024 x 768 is assumed instead of following a null pointer.
  int ScreenWidth() const override { return QApplication::primaryScreen() ? QApplication::primaryScreen()->size().width() : 1024; }
  int ScreenHeight() const override { return QApplication::primaryScreen() ? QApplication::primaryScreen()->size().height() : 768; }

 private:
  QWidget& w_;
};

// An empty optional means the folder was not searched yet; an empty vector means it was searched
// and nothing was found, which is not tried again.
std::optional<std::vector<TLanguageFile>>& LanguageListSlot() {
  static std::optional<std::vector<TLanguageFile>> list;
  return list;
}

// Searches the running program's folder at the first call and keeps the answer. The language
// combo's rows are indexes into this list, so it must stay the same between LoadControls and
// StoreControls. An unknown program path gives an empty list.
const std::vector<TLanguageFile>& LanguageList() {
  std::optional<std::vector<TLanguageFile>>& list = LanguageListSlot();
  if (!list) {
    const std::string program = platform::ExecutablePath();
    list = program.empty() ? std::vector<TLanguageFile>{}
                           : FindLanguageFiles(std::filesystem::path(program).parent_path().string());
  }
  return *list;
}

char Separator() { return FormatSettings().DecimalSeparator; }

// Float edits take digits, Backspace and one decimal separator.
class TFloatKeyFilter : public QObject {
 public:
  using QObject::QObject;
  // Run after a key was let through; left empty by edits that need no follow-up.
  std::function<void()> OnAccepted;

 protected:
  // Answering true swallows the key before the edit sees it; false lets the edit handle it.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(Event);
    if (key->text().isEmpty() && key->key() != Qt::Key_Backspace) return false;  // caret keys
    auto* edit = static_cast<QLineEdit*>(Watched);
    // AcceptFloatKey gets one character: 8 for Backspace, and 0 for a key whose text is longer
    // than one character or lies outside Latin-1.
    const char c = key->key() == Qt::Key_Backspace ? 8 : key->text().size() == 1 ? key->text()[0].toLatin1() : 0;
    if (!AcceptFloatKey(S(edit->text()), c, Separator())) {
      platform::Services().Beep();
      return true;
    }
    // Queued because the edit has not handled the key yet: the callback runs once control is back
    // in the event loop. With the filter as its context, the call is dropped if the edit and its
    // filter are gone by then.
    if (OnAccepted) QMetaObject::invokeMethod(this, [this] { OnAccepted(); }, Qt::QueuedConnection);
    return false;
  }
};

}  // namespace

// The next LanguageList call searches the folder again. References to the old list end here, so
// this must not run while the dialog is using them.
void ForgetLanguageList() { LanguageListSlot().reset(); }

// The steps depend on each other: the pages must exist before LoadControls looks their controls up
// by name, and the shortcuts are copied before the user can change them.
TPreferencesForm::TPreferencesForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("TPreferencesForm");
  setWindowTitle(T("Preferences"));
  resize(592, 373);
  auto* column = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  lboxNav = new QListWidget(this);
  lboxNav->setObjectName("lboxNav");
  lboxNav->setFixedWidth(156);
  PreferencesPC = new QStackedWidget(this);
  PreferencesPC->setObjectName("PreferencesPC");
  row->addWidget(lboxNav);
  row->addWidget(PreferencesPC, 1);
  column->addLayout(row, 1);
  // The order of these calls fixes the page numbers, since each page is appended to the stack and
  // to the list at the same time.
  BuildEnvironmentPage();
  BuildDesignerPage();
  BuildDefaultsPage();
  BuildPrintingPage();
  BuildPackagesPage();
  BuildShortcutsPage();
  // Made after the pages: Tab goes from the list through the page to them.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
  buttons->button(QDialogButtonBox::Cancel)->setText(T("Cancel"));
  // Both buttons end in done(), where storing or taking back is decided by the result code.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  connect(lboxNav, &QListWidget::currentRowChanged, this, [this](int Row) { Guarded([&] { ShowPage(Row); }); });
  // Whatever turns the page during a capture (a handler, the page control
  // itself) is turned back: the keys go to the row being defined.
  connect(PreferencesPC, &QStackedWidget::currentChanged, this, [this](int Index) {
    // capturePage_ is the page to return to; a negative value means there is none. The
    // setCurrentIndex below raises this signal again, and that second call ends here because Index
    // then equals capturePage_.
    if (capture_ == 0 || Index == capturePage_ || capturePage_ < 0) return;
    PreferencesPC->setCurrentIndex(capturePage_);
    const QSignalBlocker quiet(lboxNav);
    lboxNav->setCurrentRow(capturePage_);
  });
  // Remembers both strokes of every entry under its ValueName, for RestoreShortCuts to put back on
  // Cancel.
  for (const auto& e : DesignerShortCuts().Entries) keptShortCuts_.push_back({e->ValueName, e->First, e->Second});
  keptShortCutsChanged_ = designer::ShortCutsChanged;
  TDialogPlacement placement(*this);
  PrepareToolWin(placement);
  LoadControls();
  // Goes through the connection above to ShowPage, which brings the stack to the same page as the
  // list.
  lboxNav->setCurrentRow(0);
  // From here on the events of the whole application pass through this dialog first, so the
  // destructor has to take the filter off again.
  qApp->installEventFilter(this);
}

TPreferencesForm::~TPreferencesForm() { qApp->removeEventFilter(this); }

void TPreferencesForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  TDialogPlacement placement(*this);
  RestoreToolWin(placement);
  // Arms both notes anew, so each can appear at most once per showing of the dialog.
  defaultsNote_ = languageNote_ = true;
}

// OK, Cancel and closing the window all arrive here. Settings are written to the program's
// variables on Accepted alone; any other result leaves them and puts the shortcuts back.
void TPreferencesForm::done(int Result) {
  if (capture_ != 0) return;  // a capture runs: the dialog stays
  Guarded([&] {
    if (Result == QDialog::Accepted)
      StoreControls();
    else
      RestoreShortCuts();
  });
  TDialogPlacement placement(*this);
  // Saved before QDialog::done hides the dialog, while its position and size are still those the
  // user sees.
  SaveToolWin(placement);
  QDialog::done(Result);
}

// Entries are matched by name, not by position, so one added since the dialog was made is left as
// it is. Only entries whose strokes differ are written, and the changed flag returns to its value
// from before the dialog.
void TPreferencesForm::RestoreShortCuts() {
  for (const auto& e : DesignerShortCuts().Entries)
    for (const TKeptShortCut& kept : keptShortCuts_)
      if (kept.ValueName == e->ValueName && (kept.First != e->First || kept.Second != e->Second)) {
        e->First = kept.First;
        e->Second = kept.Second;
        // The entry and its action hold the keys separately, so the action has to be told as well.
        if (e->Action) ApplyShortCut(*e, e->Action);
      }
  designer::ShortCutsChanged = keptShortCutsChanged_;
}

// Reached when the list's row changes. While a capture runs the page stays, and the list is set
// back to the page still showing.
void TPreferencesForm::ShowPage(int Index) {
  if (capture_ != 0) {
    const QSignalBlocker quiet(lboxNav);
    lboxNav->setCurrentRow(PreferencesPC->currentIndex());
    return;
  }
  PreferencesPC->setCurrentIndex(Index);
  if (lboxNav->currentRow() != Index) {
    // Without the blocker, setting the row would call this method again.
    const QSignalBlocker quiet(lboxNav);
    lboxNav->setCurrentRow(Index);
  }
  if (PreferencesPC->currentWidget()->objectName() == "DefaultsPage" && defaultsNote_ && isVisible()) {
    // Cleared before the note opens, so turning pages while it is up cannot bring a second one.
    defaultsNote_ = false;
    ShowOptionalDialog(this, Trans("Note"),
                       Trans("Changing the project or page defaults will only effect new projects or pages.  Use the "
                             "Property Panel to modify these settings for an existing project or page."),
                       "DefaultsChange");
  }
}

// ---- Pages ------------------------------------------------------------------

namespace {

// Adds the page to the stack and its caption to the list in one go. This keeps the row number
// equal to the stack index, which ShowPage relies on. The form layout set here is what the Form
// helper expects to find.
QWidget* Page(TPreferencesForm* Form, QListWidget* Nav, QStackedWidget* Stack, const char* Name, const char* Caption) {
  auto* page = new QWidget(Stack);
  page->setObjectName(Name);
  new QFormLayout(page);
  Stack->addWidget(page);
  Nav->addItem(T(Caption));
  (void)Form;
  return page;
}

// The cast is unchecked: Page must be a widget made by Page or Columns, whose layout is a
// QFormLayout.
QFormLayout* Form(QWidget* Page) { return static_cast<QFormLayout*>(Page->layout()); }

// Two columns side by side on a page, each taking rows as the page does:
// the dialog keeps its size only with the longer pages split.
std::pair<QWidget*, QWidget*> Columns(QWidget* Page) {
  // The pair takes one row of the page's form, across both of its columns. Each half has a form
  // layout of its own, so the helpers below accept it wherever they accept a page.
  auto* both = new QWidget(Page);
  auto* row = new QHBoxLayout(both);
  row->setContentsMargins(0, 0, 0, 0);
  QWidget* columns[2];
  for (QWidget*& c : columns) {
    c = new QWidget(both);
    auto* form = new QFormLayout(c);
    form->setContentsMargins(0, 0, 0, 0);
    // A label that leaves its field no room goes above it.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    row->addWidget(c, 1, Qt::AlignTop);
  }
  Form(Page)->addRow(both);
  return {columns[0], columns[1]};
}

// The object name is the link to LoadControls and StoreControls, which find the control by it; a
// name changed here has to change there too. The same holds for the helpers that follow.
QCheckBox* Check(QWidget* Page, const char* Name, const char* Caption) {
  auto* c = new QCheckBox(T(Caption), Page);
  c->setObjectName(Name);
  Form(Page)->addRow(c);
  return c;
}

QLineEdit* FloatEdit(QWidget* Page, const char* Name, const char* Caption, std::function<void()> OnKey = {}) {
  auto* e = new QLineEdit(Page);
  e->setObjectName(Name);
  // The filter is a child of the edit and goes with it.
  auto* filter = new TFloatKeyFilter(e);
  filter->OnAccepted = std::move(OnKey);
  e->installEventFilter(filter);
  Form(Page)->addRow(T(Caption), e);
  return e;
}

// The range also acts on loading: setValue pulls a value to the nearest bound, and OK then stores
// that. A zoom increment of 100 loaded into a spin of 1 to 75 becomes 75.
QSpinBox* Spin(QWidget* Page, const char* Name, const char* Caption, int Min, int Max, int Step = 1) {
  auto* s = new QSpinBox(Page);
  s->setObjectName(Name);
  s->setRange(Min, Max);
  s->setSingleStep(Step);
  Form(Page)->addRow(T(Caption), s);
  return s;
}

// The items are translated, so most combos are loaded and stored by index. The order of Items is
// therefore part of the meaning of the stored value.
QComboBox* Combo(QWidget* Page, const char* Name, const char* Caption, std::initializer_list<const char*> Items) {
  auto* c = new QComboBox(Page);
  c->setObjectName(Name);
  for (const char* item : Items) c->addItem(T(item));
  Form(Page)->addRow(T(Caption), c);
  return c;
}

// Buttons get the ids 0, 1, 2 in the order of Items, and these ids are what is loaded and stored.
// The name goes to the button group, not to the box, since the group is what is looked up.
QButtonGroup* Radios(QWidget* Page, const char* Name, const char* Caption, std::initializer_list<const char*> Items) {
  auto* box = new QGroupBox(T(Caption), Page);
  auto* layout = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  group->setObjectName(Name);
  int id = 0;
  for (const char* item : Items) {
    auto* b = new QRadioButton(T(item), box);
    layout->addWidget(b);
    group->addButton(b, id++);
  }
  Form(Page)->addRow(box);
  return group;
}

}  // namespace

void TPreferencesForm::BuildEnvironmentPage() {
  QWidget* p = Page(this, lboxNav, PreferencesPC, "EnvironmentPage", "Environment");
  QButtonGroup* level = Radios(p, "UserLevelRG", "User Level", {"Beginner", "Intermediate", "Advanced"});
  // idClicked comes from a user's click and not from setChecked, so loading the level does not
  // count as a choice. ShowPreferences asks for this flag afterwards.
  connect(level, &QButtonGroup::idClicked, this, [this] { userLevelClicked_ = true; });
  Check(p, "AdminCB", "Run in administrator mode");
  Check(p, "BandHeadersCB", "Always Show Band Headers");
  Check(p, "SaveEnvOnlyCB", "Save Environment Only Changes When Exiting");
  Check(p, "DisplayRulersCB", "Display Rulers");
  Spin(p, "PrecisionEdit", "Decimal Points Shown", 1, 15);
  // Left empty here; LoadControls fills it from the language files found.
  QComboBox* language = Combo(p, "LanguageCB", "Language", {});
  language->setToolTip(T("Select the language to use in the Zefa design environment"));
  connect(language, &QComboBox::currentIndexChanged, this, [this] {
    // Filling the combo changes its index too, and that must not bring up the note.
    if (loading_ || !languageNote_) return;
    languageNote_ = false;
    Guarded([&] {
      ShowOptionalDialog(this, Trans("Note"),
                         Trans("The new language setting will not take effect until the next time Zefa is started."),
                         "LanguageChange");
    });
  });
}

void TPreferencesForm::BuildDesignerPage() {
  QWidget* p = Page(this, lboxNav, PreferencesPC, "DesignerPage", "Designer");
  // The columns hold the short controls; the waste area choice and the colour row are added to the
  // page itself and span its width.
  const auto [left, right] = Columns(p);
  Spin(left, "ZoomIncEdit", "Zoom Increment", 1, 75, 5)->setSuffix("%");
  Check(left, "ShowTapCB", "Show Tap Buttons");
  Check(left, "ShowOrderCB", "Show Order Buttons");
  FloatEdit(left, "TapEdit", "Tap Distance");
  Check(left, "GridStyleCB", "Show Grid");
  Check(left, "SnapToGridCB", "Snap To Grid");
  Check(left, "GridOnTopCB", "Draw Grid On Top");
  Check(right, "DisplayWasteCB", "Show Waste Area");
  FloatEdit(right, "LeftWasteEdit", "Left");
  FloatEdit(right, "RightWasteEdit", "Right");
  FloatEdit(right, "TopWasteEdit", "Top");
  FloatEdit(right, "BottomWasteEdit", "Bottom");
  // Id 0 stands for the printer's own waste area and id 1 for the values typed in; LoadControls
  // and StoreControls translate these to WasteMode 1 and 2.
  QButtonGroup* waste = Radios(p, "WasteRG", " Waste Area",
                               {"Use waste area of default printer", "Use waste area values befined below (in inches)"});
  waste->button(0)->setObjectName("WasteFromPrinterRB");
  waste->button(1)->setObjectName("WasteFromValuesRB");
  auto* colorRow = new QWidget(p);
  auto* colorLayout = new QHBoxLayout(colorRow);
  colorLayout->setContentsMargins(0, 0, 0, 0);
  const std::pair<const char*, const char*> colors[] = {
      {"GridColorBtn", "Line Color"}, {"", ""}, {"BitBtn1", "Top Color"}, {"BitBtn2", "Middle Color"}, {"BitBtn3", "Bottom Color"}};
  // A tag is the index into colors_ and colorButtons_. Tag 1 belongs to the line colour button on
  // the printing page, so its row in the table above is an empty place holder.
  for (int tag : {0, 2, 3, 4}) {
    auto* b = new QPushButton(T(colors[tag].second), colorRow);
    b->setObjectName(colors[tag].first);
    // The tag is captured by value, as the loop variable is gone when the button is clicked.
    connect(b, &QPushButton::clicked, this, [this, tag] { Guarded([&] { ColorClick(tag); }); });
    colorLayout->addWidget(b);
    colorButtons_[tag] = b;
  }
  Form(p)->addRow(colorRow);
}

void TPreferencesForm::BuildDefaultsPage() {
  QWidget* p = Page(this, lboxNav, PreferencesPC, "DefaultsPage", "Defaults");
  QComboBox* units = Combo(p, "UnitsCB", "Units", {"Inch", "mm", "cm", "Point", "User"});
  QLineEdit* factor = FloatEdit(p, "FactorEdit", "Units Factor");
  // The list follows the factor as it is typed, the factor follows the list.
  connect(factor, &QLineEdit::textEdited, this, [units](const QString& Text) {
    // Blocked, or choosing the matching unit would rewrite the factor while the user is still
    // typing it. A factor whose name is not in the list leaves the combo without a choice.
    const QSignalBlocker quiet(units);
    units->setCurrentIndex(units->findText(T(UnitsNameForFactor(StrToFloatDef(S(Text), 0)).c_str())));
  });
  connect(units, &QComboBox::currentIndexChanged, this, [this, units, factor] {
    if (loading_) return;
    // The source names in the order of the combo's items. They are used instead of the combo's own
    // text, which is translated.
    const char* names[] = {"Inch", "mm", "cm", "Point", "User"};
    const std::string text = FactorTextForUnits(names[std::clamp(units->currentIndex(), 0, 4)], Separator());
    // An empty answer means the unit brings no factor of its own, and the edit keeps what it
    // holds.
    if (!text.empty()) factor->setText(Q(text));
  });
  QComboBox* paper = Combo(p, "PaperSizeCB", "Paper Size", {});
  // Rows are added in table order, so the combo's index is also the index into PaperSizeName. The
  // names are not translated, which lets StoreControls look the paper up by the text shown.
  for (const TPaperSizeName& row : PaperSizeName) paper->addItem(Q(row.Name));
  // Typing a width or height moves the choice to the table's row 1. The blocker keeps the handler
  // below from then replacing the figures just typed.
  auto custom = [paper] {
    const QSignalBlocker quiet(paper);
    paper->setCurrentIndex(paper->findText(Q(PaperSizeName[1].Name)));
  };
  QLineEdit* width = FloatEdit(p, "PageWidthEdit", "Page Width", custom);
  QLineEdit* height = FloatEdit(p, "PageHeightEdit", "Page Height", custom);
  connect(paper, &QComboBox::currentIndexChanged, this, [this, paper, width, height] {
    // While loading, the stored width and height are set on their own and must not be replaced by
    // those of the table.
    if (loading_ || paper->currentIndex() < 0) return;
    const TPaperSizeName& row = PaperSizeName[paper->currentIndex()];
    // A zero in the table means no fixed measure, and the edit keeps its value.
    if (row.Width != 0) width->setText(Q(FloatToStr(row.Width)));
    if (row.Height != 0) height->setText(Q(FloatToStr(row.Height)));
  });
  FloatEdit(p, "GridSpacingEdit", "Grid Spacing");
  Spin(p, "GridLinesEdit", "Draw Grid Every", 1, 32767)->setSuffix(" " + T("line(s)"));
}

void TPreferencesForm::BuildPrintingPage() {
  QWidget* p = Page(this, lboxNav, PreferencesPC, "PrintingPage", "Printing");
  const auto [left, right] = Columns(p);
  Check(left, "AllowSetupCKB", "Show Output Options Dialog");
  Radios(left, "PrintDestRG", "Print Destination", {"Preview", "Printer"});
  auto* penColor = new QPushButton(T("Line Color"), left);
  penColor->setObjectName("GridPenColorBtn");
  // Tag 1 is the preview grid's colour, the one left out of the designer page's row.
  connect(penColor, &QPushButton::clicked, this, [this] { Guarded([&] { ColorClick(1); }); });
  Form(left)->addRow(penColor);
  colorButtons_[1] = penColor;
  // LoadControls and StoreControls cast between this index and TPenStyle, so the items must keep
  // the order of the enumeration. The window state combo is tied to TWindowState in the same way.
  Combo(left, "GridPenStyleCB", "Line Style", {"Solid", "Dash", "Dot", "DashDot", "DashDotDot", "Clear", "InsideFrame"});
  QCheckBox* mono = Check(left, "MonochromeCKB", "Monochrome Preview Display");
  FloatEdit(right, "PreviewGridHorizEdit", "Horizontal Spacing")
      ->setToolTip(T("Horizontal spacing between each vertical grid line (0 to disable)"));
  FloatEdit(right, "PreviewGridVertEdit", "Vertical Spacing")
      ->setToolTip(T("Vertical spacing between each horizontal grid line (0 to disable)"));
  Combo(right, "FormStateCB", "Initial Window State", {"Normal", "Minimized", "Maximized"});
  FloatEdit(right, "PreviewZoomFactorEdit", "Zoom Factor");
  Spin(right, "PreviewZoomIncEdit", "Zoom Increment", 0, 32767, 5);
  QSpinBox* shadow = Spin(right, "ShadowDepthEdit", "Shadow Depth", 0, 32767);
  Combo(right, "RulerTypeCB", "Ruler Type", {"None", "HorizCm", "VertCm", "BothCm", "HorizIn", "VertIn", "BothIn"});
  // Monochrome and a shadow exclude each other.
  connect(mono, &QCheckBox::toggled, this, [this, mono, shadow](bool On) {
    if (loading_ || !On || shadow->value() == 0) return;
    Guarded([&] {
      const int answer = platform::Services().MessageBox(
          platform::MsgKind::Confirmation,
          Trans("In order to preview in monochrome mode, ShadowDepthmust be set to zero.  Do you want to set it to zero now?"),
          platform::mbYesNo, platform::mrYes);
      if (answer == platform::mrYes) {
        const QSignalBlocker quiet(shadow);
        shadow->setValue(0);
      } else {
        const QSignalBlocker quiet(mono);
        mono->setChecked(false);
      }
    });
  });
  // The same rule from the other side: a shadow entered while monochrome is ticked either unticks
  // it or goes back to 0. The blockers keep each correction from raising a further signal.
  connect(shadow, &QSpinBox::valueChanged, this, [this, mono, shadow](int Value) {
    if (loading_ || Value == 0 || !mono->isChecked()) return;
    Guarded([&] {
      const int answer = platform::Services().MessageBox(
          platform::MsgKind::Confirmation,
          Trans("Previewing in monochrome mode requires Shadow Depth tobe zero.  Do you want to set monochrome mode to false?"),
          platform::mbYesNo, platform::mrYes);
      if (answer == platform::mrYes) {
        const QSignalBlocker quiet(mono);
        mono->setChecked(false);
      } else {
        const QSignalBlocker quiet(shadow);
        shadow->setValue(0);
      }
    });
  });
}

void TPreferencesForm::BuildPackagesPage() {
  QWidget* p = Page(this, lboxNav, PreferencesPC, "PackagesPage", "Packages");
  auto* list = new QListWidget(p);
  list->setObjectName("PackageLB");
  // Sorted by description, so a row number says nothing about the place in PackageRegs. Each item
  // therefore carries the pointer to its registration in UserRole.
  list->setSortingEnabled(true);
  auto* path = new QLabel(p);
  path->setObjectName("PackagePathPanel");
  Form(p)->addRow(list);
  Form(p)->addRow(path);
  // The path and the buttons follow the chosen package: a Ctrl+click that
  // takes the choice back leaves nothing to act on.
  connect(list, &QListWidget::itemSelectionChanged, this, [this] { PackageSelected(); });
  // Run is captured by value, since the parameter ends with this call while the button lives on.
  auto button = [&](const char* Name, const char* Caption, std::function<void()> Run) {
    auto* b = new QPushButton(T(Caption), p);
    b->setObjectName(Name);
    connect(b, &QPushButton::clicked, this, [Run] { Guarded(Run); });
    Form(p)->addRow(b);
  };
  button("AddPackageButton", "&Add", [list] {
    platform::FileDialogRequest request;
    request.Filter = "Package File|*.so";
    request.DefaultExt = "so";
    request.MustExist = true;
    if (!platform::Services().FileDialog(request)) return;
    designer::TZefaPackageReg* reg = designer::LoadZefaPackage(request.FileName, true);
    // Set once a file was chosen, even when no registration comes back; the list gets an item only
    // for a package that did load.
    designer::PackagesChanged = true;
    if (reg) {
      auto* item = new QListWidgetItem(Q(reg->Description));
      item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(reg)));
      list->addItem(item);
      // Choosing the new item changes the selection, and so updates the path and the buttons.
      list->setCurrentItem(item);
    }
  });
  button("RemovePackageButton", "&Remove", [this, list] {
    QListWidgetItem* item = ChosenPackageItem();
    if (!item) return;
    const int answer = platform::Services().MessageBox(
        platform::MsgKind::Warning,
        Trans("You are about to remove a package. If you continue, you will invalidate any reports using a component "
              "or function contained in this package.  Do you want to continue?"),
        platform::mbYesNoCancel, platform::mrNo);
    // No and Cancel both leave the package in place.
    if (answer != platform::mrYes) return;
    designer::PackagesChanged = true;
    // The pointer is read from the item before the item is deleted, and the item goes straight
    // afterwards so that the list does not keep an entry for an unregistered package.
    designer::UnregisterPackage(static_cast<designer::TZefaPackageReg*>(item->data(Qt::UserRole).value<void*>()));
    delete item;
    list->setCurrentRow(list->count() > 0 ? 0 : -1);
    // Called outright, so the path and the buttons are right also when the list has become empty.
    PackageSelected();
  });
  button("PackageComponentsButton", "&Components", [this] {
    if (QListWidgetItem* item = ChosenPackageItem())
      ShowPackageItems(this, static_cast<designer::TZefaPackageReg*>(item->data(Qt::UserRole).value<void*>()), false);
  });
  button("PackageFunctionsButton", "&Functions", [this] {
    if (QListWidgetItem* item = ChosenPackageItem())
      ShowPackageItems(this, static_cast<designer::TZefaPackageReg*>(item->data(Qt::UserRole).value<void*>()), true);
  });
}

namespace {

// Sorted, so that two results can be compared without regard to the order of loading. A package
// removed and added again between two calls compares as no change.
std::vector<std::string> PackageFiles() {
  std::vector<std::string> files;
  for (const auto& reg : designer::PackageRegs()) files.push_back(reg->FileName);
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// Reads the selection and not the current row, which can remain when the selection has been taken
// back. The list allows a single choice, so the first item is the only one.
QListWidgetItem* TPreferencesForm::ChosenPackageItem() {
  const QList<QListWidgetItem*> chosen = Control<QListWidget>("PackageLB")->selectedItems();
  return chosen.isEmpty() ? nullptr : chosen.front();
}

// Runs on each change of the selection, after a removal and at the end of LoadControls. With no
// item chosen the path is emptied and the three buttons are disabled.
void TPreferencesForm::PackageSelected() {
  auto* path = Control<QLabel>("PackagePathPanel");
  QListWidgetItem* item = ChosenPackageItem();
  auto* reg = item ? static_cast<designer::TZefaPackageReg*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
  path->setText(reg ? Q(" " + reg->FileName) : QString());
  // What acts on a package waits until one is chosen.
  for (const char* name : {"RemovePackageButton", "PackageComponentsButton", "PackageFunctionsButton"})
    if (auto* b = findChild<QPushButton*>(name)) b->setEnabled(reg != nullptr);
}

void TPreferencesForm::BuildShortcutsPage() {
  QWidget* p = Page(this, lboxNav, PreferencesPC, "ShortcutsPage", "Shortcuts");
  auto* grid = new QTableWidget(p);
  grid->setObjectName("ShortcutGrid");
  grid->setColumnCount(2);
  grid->setHorizontalHeaderLabels({T("Action"), T("Key(s)")});
  grid->setColumnWidth(0, 236);
  grid->setColumnWidth(1, 122);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(16);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells cannot be typed into; strokes change through the buttons below.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Form(p)->addRow(grid);
  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* Name, const char* Caption, std::function<void()> Run) {
    auto* b = new QPushButton(T(Caption), p);
    b->setObjectName(Name);
    // The two Define buttons are checkable and can stay pressed; Clear acts at once and is a plain
    // button.
    b->setCheckable(std::string(Name) != "SpeedButton1");
    connect(b, &QPushButton::clicked, this, [Run] { Guarded(Run); });
    buttons->addWidget(b);
  };
  button("Shortcut1Btn", "Define &1 Key", [this] { DefineKeys(1); });
  button("Shortcut2Btn", "Define &2 Keys", [this] { DefineKeys(2); });
  button("SpeedButton1", "Clea&r", [this] { ClearShortCut(); });
  Form(p)->addRow(buttons);
  // Category rows cannot be chosen; nothing else while a capture runs.
  connect(grid, &QTableWidget::currentCellChanged, this, [this, grid](int Row, int, int Previous) {
    if (Row < 0 || loading_) return;
    // setCurrentCell below would otherwise raise this signal again from within its own handler.
    const QSignalBlocker quiet(grid);
    const auto& entries = DesignerShortCuts().Entries;
    // Grid rows and entries share their numbers. A row outside the table counts as a heading, so a
    // target beyond either end is rejected by the same test.
    auto heading = [&](int R) { return R < 0 || R >= static_cast<int>(entries.size()) || entries[R]->IsHeading(); };
    if (capture_ != 0) {
      // A capture belongs to the row it began on, so the choice goes back there.
      grid->setCurrentCell(Previous, 0);
      return;
    }
    if (!heading(Row)) return;
    // Steps over the heading in the direction of travel, then tries the other side, then stays.
    // Going from row 4 down to a heading at 5 lands on 6; going from row 1 up to a heading at 0
    // finds -1 refused and returns to 1.
    int target = Row < Previous ? Row - 1 : Row + 1;
    if (heading(target)) target = Row < Previous ? Row + 1 : Row - 1;
    if (heading(target)) target = Previous;
    grid->setCurrentCell(target, 0);
  });
  FillShortcutGrid();
}

namespace {
// The button shows its colour, its caption readable on it.
void ShowColor(QPushButton* Button, uint32_t Color) {
  // The colour holds red in its lowest byte, then green, then blue: 0x0000FF is red and 0xFF0000
  // is blue.
  const QColor c(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
  QPalette pal = Button->palette();
  pal.setColor(QPalette::Button, c);
  // White text on dark colours, black on light ones: lightness runs from 0 for black to 255 for
  // white.
  pal.setColor(QPalette::ButtonText, c.lightness() < 128 ? Qt::white : Qt::black);
  Button->setPalette(pal);
}
}  // namespace

// Changes the dialog's own copy and the button. The settings themselves are written by
// StoreControls, so Cancel drops the choice.
void TPreferencesForm::ColorClick(int Tag) {
  uint32_t color = colors_[Tag];
  const bool chosen = PreferencesColorProc ? PreferencesColorProc(color, this) : platform::Services().ColorDialog(color);
  if (!chosen) return;
  colors_[Tag] = color;
  ShowColor(colorButtons_[Tag], color);
}

// ---- Loading and storing ------------------------------------------------------

void TPreferencesForm::LoadControls() {
  // Holds back the handlers that ask questions, show notes or fill in dependent fields, as every
  // setter below may raise a change signal.
  loading_ = true;
  // A guard, so the flag also falls when one of the steps throws; left set, it would keep those
  // handlers silent for good.
  TScopeGuard done([this] { loading_ = false; });
  auto check = [this](const char* Name, bool Value) { Control<QCheckBox>(Name)->setChecked(Value); };
  auto text = [this](const char* Name, const std::string& Value) { Control<QLineEdit>(Name)->setText(Q(Value)); };
  auto spin = [this](const char* Name, int Value) { Control<QSpinBox>(Name)->setValue(Value); };
  auto combo = [this](const char* Name, int Index) { Control<QComboBox>(Name)->setCurrentIndex(Index); };
  auto radio = [this](const char* Name, int Id) {
    // An id without a button, as from a setting out of range, leaves the group unchanged.
    if (QAbstractButton* b = findChild<QButtonGroup*>(Name)->button(Id)) b->setChecked(true);
  };
  radio("UserLevelRG", UserLevel);
  check("AdminCB", AdminMode);
  check("BandHeadersCB", AlwaysShowHeaders);
  check("SaveEnvOnlyCB", SaveEnvOnly);
  check("DisplayRulersCB", designer::DisplayRulers);
  spin("PrecisionEdit", FloatPropPrecision);
  auto* language = Control<QComboBox>("LanguageCB");
  language->clear();
  // The first language is shown when LangFile is empty or matches none of the files.
  int chosen = 0;
  const std::string langFile = designer::Library().LangFile;
  for (size_t i = 0; i < LanguageList().size(); ++i) {
    language->addItem(Q(LanguageList()[i].Name), Q(LanguageList()[i].FileName));
    if (!langFile.empty() && SameText(LanguageList()[i].FileName, langFile)) chosen = static_cast<int>(i);
  }
  language->setEnabled(!LanguageList().empty());
  // An index of -1 means no language files were found; StoreControls turns it into an empty
  // LangFile.
  language->setCurrentIndex(LanguageList().empty() ? -1 : chosen);

  spin("ZoomIncEdit", designer::ZoomIncrement);
  check("ShowTapCB", ShowTapButtons);
  check("ShowOrderCB", ShowOrderButtons);
  text("TapEdit", FloatToStr(TapDist));
  // Style 0 is the visible grid. Every other value shows as unticked, and StoreControls writes 3
  // for that.
  check("GridStyleCB", designer::GridStyle == 0);
  check("SnapToGridCB", designer::SnapToGrid);
  check("GridOnTopCB", designer::DrawGridOnTop);
  check("DisplayWasteCB", designer::DisplayWasteArea);
  // Every mode other than 1 shows as the typed values.
  radio("WasteRG", designer::WasteMode == 1 ? 0 : 1);
  text("LeftWasteEdit", FloatToStr(designer::WasteLeft));
  text("RightWasteEdit", FloatToStr(designer::WasteRight));
  text("TopWasteEdit", FloatToStr(designer::WasteTop));
  text("BottomWasteEdit", FloatToStr(designer::WasteBottom));
  // In tag order, the same order in which StoreControls writes them back.
  const TColor colors[5] = {designer::GridColor, PreviewGridColor, designer::BGTopColor, designer::BGMiddleColor,
                            designer::BGBottomColor};
  for (int tag = 0; tag < 5; ++tag) {
    colors_[tag] = static_cast<uint32_t>(colors[tag]);
    ShowColor(colorButtons_[tag], colors_[tag]);
  }

  auto* units = Control<QComboBox>("UnitsCB");
  // Both sides are translated before comparing. A factor with no matching item gives -1 and an
  // empty choice.
  units->setCurrentIndex(units->findText(T(UnitsNameForFactor(ProjectUnitsFactor).c_str())));
  text("FactorEdit", FloatToStr(ProjectUnitsFactor));
  const TPaperSizeName* paper = FindPaperSize(PaperSize);
  // The distance from the start of the table is the combo's row, because the rows were added in
  // table order. An unknown size shows no choice.
  combo("PaperSizeCB", paper ? static_cast<int>(paper - PaperSizeName) : -1);
  text("PageWidthEdit", FloatToStr(PaperWidth));
  text("PageHeightEdit", FloatToStr(PaperHeight));
  text("GridSpacingEdit", FloatToStr(GridSpacing));
  spin("GridLinesEdit", GridLines);

  check("AllowSetupCKB", AllowSetup);
  radio("PrintDestRG", PrintDestination == rdPrinter ? 1 : 0);
  combo("GridPenStyleCB", static_cast<int>(PreviewGridPenStyle));
  text("PreviewGridHorizEdit", Flt2Str(PreviewGridHoriz, 1));
  text("PreviewGridVertEdit", Flt2Str(PreviewGridVert, 1));
  combo("FormStateCB", static_cast<int>(PreviewWindowState));
  text("PreviewZoomFactorEdit", Flt2Str(PreviewZoomFactor, 1));
  spin("PreviewZoomIncEdit", PreviewZoomInc);
  spin("ShadowDepthEdit", PreviewShadowDepth);
  combo("RulerTypeCB", PreviewRulerType);
  check("MonochromeCKB", PreviewMonochrome);

  auto* packages = Control<QListWidget>("PackageLB");
  packages->clear();
  // Kept for StoreControls, which compares it with the packages present at OK to decide on the
  // restart message.
  packagesAtStart_ = PackageFiles();
  for (const auto& reg : designer::PackageRegs()) {
    auto* item = new QListWidgetItem(Q(reg->Description));
    // The item does not own the registration, so it must not be used once the package is
    // unregistered.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(reg.get())));
    packages->addItem(item);
  }
  if (packages->count() > 0) packages->setCurrentRow(0);
  // With no packages no selection signal comes, and the buttons would stay enabled.
  PackageSelected();
}

void TPreferencesForm::StoreControls() {
  auto check = [this](const char* Name) { return Control<QCheckBox>(Name)->isChecked(); };
  // A text that is not a number gives the fallback: an emptied tap distance is stored as 0.01, an
  // emptied page width as 8.5.
  auto real = [this](const char* Name, double Fallback) { return StrToFloatDef(S(Control<QLineEdit>(Name)->text()), Fallback); };
  auto spin = [this](const char* Name) { return Control<QSpinBox>(Name)->value(); };
  auto combo = [this](const char* Name) { return Control<QComboBox>(Name)->currentIndex(); };
  auto radio = [this](const char* Name) { return findChild<QButtonGroup*>(Name)->checkedId(); };
  // checkedId is -1 when no button is checked; the clamp stores that as level 0.
  UserLevel = static_cast<uint8_t>(std::clamp(radio("UserLevelRG"), 0, 2));
  AdminMode = check("AdminCB");
  AlwaysShowHeaders = check("BandHeadersCB");
  SaveEnvOnly = check("SaveEnvOnlyCB");
  designer::DisplayRulers = check("DisplayRulersCB");
  FloatPropPrecision = spin("PrecisionEdit");
  // The row is used as an index into LanguageList, from which LoadControls added the items in
  // order.
  const int language = combo("LanguageCB");
  // Takes effect at the next start; the saver writes it.
  designer::Library().LangFile = language < 0 ? std::string() : LanguageList()[static_cast<size_t>(language)].FileName;

  designer::ZoomIncrement = spin("ZoomIncEdit");
  ShowTapButtons = check("ShowTapCB");
  ShowOrderButtons = check("ShowOrderCB");
  TapDist = real("TapEdit", 0.01);
  designer::GridStyle = check("GridStyleCB") ? 0 : 3;
  designer::SnapToGrid = check("SnapToGridCB");
  designer::DrawGridOnTop = check("GridOnTopCB");
  designer::DisplayWasteArea = check("DisplayWasteCB");
  designer::WasteMode = radio("WasteRG") == 0 ? 1 : 2;
  designer::WasteLeft = real("LeftWasteEdit", 0.5);
  designer::WasteRight = real("RightWasteEdit", 0.5);
  designer::WasteTop = real("TopWasteEdit", 0.5);
  designer::WasteBottom = real("BottomWasteEdit", 0.5);
  // The colours come from colors_, since the buttons only display them.
  designer::GridColor = static_cast<TColor>(colors_[0]);
  PreviewGridColor = static_cast<TColor>(colors_[1]);
  designer::BGTopColor = static_cast<TColor>(colors_[2]);
  designer::BGMiddleColor = static_cast<TColor>(colors_[3]);
  designer::BGBottomColor = static_cast<TColor>(colors_[4]);

  ProjectUnitsFactor = real("FactorEdit", 1);
  // Looked up by the name shown, not by the row; a text that matches no paper is stored as -1.
  const TPaperSizeName* paper = FindPaperSizeByName(S(Control<QComboBox>("PaperSizeCB")->currentText()));
  PaperSize = paper ? paper->PaperSize : -1;
  PaperWidth = real("PageWidthEdit", 8.5);
  PaperHeight = real("PageHeightEdit", 11);
  GridSpacing = real("GridSpacingEdit", 0.1);
  GridLines = spin("GridLinesEdit");

  AllowSetup = check("AllowSetupCKB");
  PrintDestination = radio("PrintDestRG") == 1 ? rdPrinter : rdPreview;
  // A combo without a choice answers -1, which must not reach the enumeration; it is stored as the
  // first style.
  PreviewGridPenStyle = static_cast<TPenStyle>(std::max(0, combo("GridPenStyleCB")));
  PreviewGridHoriz = real("PreviewGridHorizEdit", 0.5);
  PreviewGridVert = real("PreviewGridVertEdit", 0.5);
  PreviewWindowState = static_cast<TWindowState>(std::max(0, combo("FormStateCB")));
  PreviewZoomFactor = real("PreviewZoomFactorEdit", 100);
  PreviewZoomInc = spin("PreviewZoomIncEdit");
  PreviewShadowDepth = spin("ShadowDepthEdit");
  PreviewRulerType = static_cast<uint8_t>(std::max(0, combo("RulerTypeCB")));
  PreviewMonochrome = check("MonochromeCKB");

  // The handler is optional, and its state is saved before the settings are written.
  if (ApplicationEventHandler) ApplicationEventHandler->SaveState();
  // Both lists are sorted, so this sees packages added or removed and not a different order.
  if (PackageFiles() != packagesAtStart_)
    platform::Services().MessageBox(platform::MsgKind::Information,
                                    Trans("Please restart Zefa for the package changes to take effect."), platform::mbOK,
                                    platform::mrOk);
  // Takes no arguments, so every variable above has to be set before this call. The designer's
  // parts are told last, when the new values are in place.
  designer::SaveEnvironmentSettings();
  designer::DesignerParts().SettingsChanged();
}

// Matches by the registration's address. Functions are listed as name and module and have no
// picture; components as class name and group, and one without a class is left out.
std::vector<TPackageItem> PackageItems(const designer::TZefaPackageReg* Package, bool Functions) {
  std::vector<TPackageItem> items;
  if (Functions) {
    for (const designer::TZefaFunctionInfo& f : designer::FunctionRegs())
      if (f.Package == Package) items.push_back({f.Name + " (" + f.Module + ")", QImage()});
  } else {
    for (const auto& c : designer::ComponentRegs())
      if (c->Package == Package && c->ComponentClass)
        items.push_back({c->ComponentClass->Name() + " (" + c->Group + ")", c->Bitmap});
  }
  // Sorted without regard to case; the order among texts that differ in case alone is not fixed.
  std::sort(items.begin(), items.end(),
            [](const TPackageItem& A, const TPackageItem& B) { return LowerCase(A.Text) < LowerCase(B.Text); });
  return items;
}

// The texts alone, in the order the dialog lists them.
std::vector<std::string> PackageItemNames(const designer::TZefaPackageReg* Package, bool Functions) {
  std::vector<std::string> names;
  for (const TPackageItem& item : PackageItems(Package, Functions)) names.push_back(item.Text);
  return names;
}

// Builds one dialog for both lists, differing in name, captions and pictures. When Shown is given
// it gets the finished dialog in place of the modal loop, so a caller can look at it without
// waiting for a user. The dialog ends with this call, so Shown must not keep the reference.
void ShowPackageItems(QWidget* Parent, const designer::TZefaPackageReg* Package, bool Functions,
                      const std::function<void(QDialog&)>& Shown) {
  QDialog dialog(Parent);
  const char* name = Functions ? "TPackageFunctionsDialog" : "TPackageComponentsDialog";
  dialog.setObjectName(name);
  dialog.setWindowTitle(T(Functions ? "Functions" : "Components"));
  dialog.setMinimumSize(240, 240);
  dialog.resize(240, 240);
  auto* layout = new QVBoxLayout(&dialog);
  auto* group = new QGroupBox(T(Functions ? "Installed Functions" : "Installed Components"), &dialog);
  auto* inner = new QVBoxLayout(group);
  auto* list = new QListWidget(group);
  list->setObjectName(Functions ? "FunctionLB" : "ComponentLB");
  // Components show their palette picture in a button face beside the text.
  if (!Functions) list->setIconSize(QSize(24, 24));
  for (const TPackageItem& item : PackageItems(Package, Functions)) {
    auto* row = new QListWidgetItem(Q(item.Text), list);
    if (!Functions) {
      // Leaves a little room above and below the 24 pixel icon, and gives rows without a picture
      // the same height.
      row->setSizeHint(QSize(0, 28));
      if (!item.Picture.isNull()) row->setIcon(QIcon(QPixmap::fromImage(designer::MaskedImage(item.Picture))));
    }
  }
  if (list->count() > 0) list->setCurrentRow(0);
  inner->addWidget(list);
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton(T(Functions ? "OK" : "&OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  // Answers the name of the dialog at hand instead of the preferences form's, so that the three
  // dialogs do not share one stored place.
  struct TPlacement : TDialogPlacement {
    std::string name;
    TPlacement(QWidget& W, std::string N) : TDialogPlacement(W), name(std::move(N)) {}
    std::string Name() const override { return name; }
  } placement(dialog, name);
  PrepareToolWin(placement);
  // Restored here before the dialog opens, as a plain QDialog has no showEvent of ours to do it.
  RestoreToolWin(placement);
  if (Shown)
    Shown(dialog);
  else
    dialog.exec();
  // The dialog is closed by now but still exists, so its geometry can be read.
  SaveToolWin(placement);
}

// The inner block ends the form, and with it its application-wide event filter, before the panel
// and the other parts are refreshed. The click flag is therefore copied out first.
void ShowPreferences(QWidget* Parent) {
  bool levelClicked = false;
  {
    TPreferencesForm form(Parent);
    form.exec();
    levelClicked = form.UserLevelClicked();
  }
  // The new level shows at once, also after Cancel.
  if (levelClicked) PropertyPanel().Modified(true);
  // Runs after Cancel too; after OK it repeats the call StoreControls has made.
  designer::DesignerParts().SettingsChanged();
}

ZF_DEFINE_CLASS(TPreferencesProjectEditor, TZefaMasterProjectEditor, "preferences_form")

void RegisterPreferences() { RegisterZefaProjectEditor(TPreferencesProjectEditor::StaticClass()); }

}  // namespace zefa
