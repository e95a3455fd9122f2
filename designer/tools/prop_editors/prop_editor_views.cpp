/*
 * Builds the dialogs behind the property editors and the runner functions that show them. A runner
 * makes a dialog, and a model where one is used, calls Run and reports whether the user chose OK;
 * edited values are copied back or applied after that where the runner has such a step. The
 * constructors share one course: create the widgets, fill them, call Prepare to translate and size
 * the form, then refresh what depends on the model. Dialogs with a model keep a reference to it,
 * send user actions to it and redraw from it, so the model has to outlive the dialog.
 */
#include "designer/tools/prop_editors/prop_editor_views.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QTextDocument>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>

#include "designer/tools/prop_editors/prop_editor_band_display.h"
#include "designer/tools/prop_editors/prop_editor_data_text.h"
#include "designer/tools/prop_editors/prop_editor_dialogs.h"
#include "designer/tools/prop_editors/prop_editor_entries.h"
#include "designer/tools/prop_editors/prop_editor_lists.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/translation.h"
#include "platform/painting_canvas.h"
#include "runtime/forms/form_translation.h"
#include "platform/services.h"
#include "runtime/model/bands.h"
#include "runtime/model/data_mirror.h"
#include "runtime/model/memo_component.h"
#include "runtime/model/image_components.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_define.h"
#include "runtime/output/text/shown_text.h"

namespace zefa {

namespace {

// Text crosses between the program and Qt as UTF-8; toStdString is the way back.
QString Q(const std::string& S) { return QString::fromStdString(S); }

// The text of a text box as it holds it: no blank put for a no-break space,
// paragraphs ending in "\n".
std::string PlainText(const QPlainTextEdit* Memo) {
  QString text = Memo->document()->toRawText();
  // Qt separates the blocks of the raw text with U+2029, so two lines "a" and "b" arrive as one
  // string with that sign between them and leave here as "a\nb".
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text.toStdString();
}

}  // namespace

// ---- Common frame -------------------------------------------------------------------

TPropEditorDialog::TPropEditorDialog(const std::string& FormName, const std::string& Caption,
                                     TZefaFormBorderStyle Border)
    : name_(FormName), border_(Border) {
  setObjectName(Q(FormName));
  setWindowTitle(Q(Trans(Caption)));
  // Both tool window borders get the Qt::Tool flag; other borders keep the normal dialog frame.
  if (Border == TZefaFormBorderStyle::bsToolWindow || Border == TZefaFormBorderStyle::bsSizeToolWin)
    setWindowFlag(Qt::Tool, true);
}

// Runs after OK as well as Cancel. The derived part of the dialog is already destroyed here, so
// SaveToolWin can use what the base class and the widget itself hold, but nothing from a subclass.
TPropEditorDialog::~TPropEditorDialog() { SaveToolWin(*this); }

// Has to be called by a subclass constructor once its widgets exist. Translation comes before
// adjustSize because translated captions may need more or less room than the built-in ones.
void TPropEditorDialog::Prepare() {
  TranslateForm(*this);
  adjustSize();
  PrepareToolWin(*this);
}

// Shows the dialog modally and returns true for OK alone; Cancel, Escape or closing the window
// give false. Centring follows RestoreToolWin, so it overrides a restored position: a 400 wide
// dialog on a 1920 wide screen is moved to x = 760.
bool TPropEditorDialog::Run() {
  RestoreToolWin(*this);
  if (position_ == TZefaFormPosition::poScreenCenter)
    move((ScreenWidth() - width()) / 2, (ScreenHeight() - height()) / 2);
  return exec() == QDialog::Accepted;
}

int TPropEditorDialog::ScreenWidth() const {
  QScreen* s = QGuiApplication::primaryScreen();
  // Without a primary screen the centring still needs a size, so 1024 by 768 is assumed, here and
  // in ScreenHeight.
  return s ? s->geometry().width() : 1024;
}

int TPropEditorDialog::ScreenHeight() const {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 768;
}

// Makes the button row for the caller to put in its layout; the dialog owns it from the start. The
// buttons end the exec call in Run through accept and reject, so a subclass needs no handlers of
// its own for them.
QWidget* TPropEditorDialog::OkCancel() {
  auto* row = new QWidget(this);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->addStretch();
  auto* ok = new QPushButton("&OK", row);
  ok->setObjectName("OKBtn");
  // The default button reacts to Enter when the focused widget does not use that key itself, as a
  // multi-line text box does.
  ok->setDefault(true);
  auto* cancel = new QPushButton("&Cancel", row);
  cancel->setObjectName("CancelBtn");
  l->addWidget(ok);
  l->addWidget(cancel);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return row;
}

// ---- Anchor -----------------------------------------------------------------------

namespace {

// A sample of one mode: a container outline (grey) and the control (blue),
// before and after the container grows, drawn once per mode.
QPixmap AnchorSample(bool Vertical, int Mode) {
  QPixmap pm(141, 135);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Small container on the left/top, grown one on the right/bottom.
  const QRect boxes[2] = {QRect(10, 10, 55, 55), Vertical ? QRect(76, 10, 55, 115) : QRect(10, 72, 121, 55)};
  auto place = [&](const QRect& C, bool Big) {
    // Control: a third of the container, placed by the mode.
    const int len = Vertical ? C.height() : C.width();
    // About a third of the small container's 55 pixels. Modes that keep the control's size use it
    // unchanged in both boxes.
    const int base = 18;
    int start = 0, size = base;
    // Sets start and size along the axis shown. With len 55 and then 115, bottom puts the control
    // at 33 and then 93 with size 18, centre at 18 and then 48, and stretch keeps the start at 4
    // while the size goes from 47 to 107.
    switch (Mode) {
      case 0: start = 4; break;                                        // top / left
      case 1: start = len - base - 4; break;                           // bottom / right
      case 2: start = (len - base) / 2; break;                         // centre
      case 3: start = 4, size = len - 8; break;                        // stretch
      case 4: start = 4, size = Big ? base * len / 55 : base; break;   // resize
      // Here both place and size grow with the container: len 55 gives start 4 + 11 = 15 and size
      // 18, len 115 gives start 8 + 26 = 34 and size 37. Integer division drops the fractions.
      default: start = 4 * len / 55 + (len - 8) / 4, size = Big ? base * len / 55 : base; break;  // spread
    }
    // Across the axis shown the control is inset by 10 pixels on both sides, so the eye follows
    // the one direction that changes.
    QRect r = Vertical ? QRect(C.left() + 10, C.top() + start, C.width() - 20, size)
                       : QRect(C.left() + start, C.top() + 10, size, C.height() - 20);
    p.fillRect(r, QColor(60, 110, 200));
  };
  for (int i = 0; i < 2; ++i) {
    p.setPen(QPen(Qt::darkGray, 1));
    p.drawRect(boxes[i]);
    place(boxes[i], i == 1);
  }
  p.setPen(Qt::black);
  // The arrow goes into the space the small container leaves free: below it in the vertical
  // sample, to its right in the horizontal one.
  p.drawText(Vertical ? QPoint(20, 100) : QPoint(80, 40), "->");
  return pm;
}

}  // namespace

// One byte carries both anchors, the vertical mode in the upper four bits and the horizontal mode
// in the lower four. Radio button id, picture index and the Mode of AnchorSample are the same
// number, 0 to 5, so the two caption arrays must keep the order of the cases there.
TAnchorDialog::TAnchorDialog(uint8_t Value)
    : TPropEditorDialog("AnchorEditor", "Anchor Editor", TZefaFormBorderStyle::bsToolWindow) {
  static const char* const kVert[6] = {"&Top", "&Bottom", "&Center", "&Stretch", "Res&ize", "S&pread"};
  static const char* const kHorz[6] = {"&Left", "&Right", "C&enter", "Stretc&h", "Resi&ze", "Sprea&d"};
  auto* top = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  top->addLayout(columns);
  vert_ = new QButtonGroup(this);
  horz_ = new QButtonGroup(this);
  vertSample_ = new QStackedWidget(this);
  horzSample_ = new QStackedWidget(this);
  auto column = [&](const char* Group, const char* Sample, const char* const* Items, QButtonGroup* Buttons,
                    QStackedWidget* Pictures, bool Vertical, const char* Name) {
    auto* col = new QVBoxLayout;
    auto* box = new QGroupBox(Group, this);
    box->setObjectName(Name);
    auto* bl = new QVBoxLayout(box);
    for (int i = 0; i < 6; ++i) {
      auto* rb = new QRadioButton(Items[i], box);
      Buttons->addButton(rb, i);
      bl->addWidget(rb);
      auto* pic = new QLabel(Pictures);
      pic->setPixmap(AnchorSample(Vertical, i));
      // Pages are numbered in the order they are added, so picture i lands at the index of button
      // i.
      Pictures->addWidget(pic);
    }
    auto* sample = new QGroupBox(Sample, this);
    auto* sl = new QVBoxLayout(sample);
    sl->addWidget(Pictures);
    col->addWidget(box);
    col->addWidget(sample);
    columns->addLayout(col);
    // idClicked comes from clicks by the user, not from setChecked, which is why the first
    // pictures are chosen separately below.
    connect(Buttons, &QButtonGroup::idClicked, Pictures, &QStackedWidget::setCurrentIndex);
  };
  column("Vertical Anchor", "Vertical Sample", kVert, vert_, vertSample_, true, "VertRG");
  column("Horizontal Anchor", "Horizontal Sample", kHorz, horz_, horzSample_, false, "HorizRG");
  top->addWidget(OkCancel());
  // Modes above 5 are cut to 5, since the groups have no button with a higher id and button()
  // would return null. 0x23 gives vertical 2 (Center) and horizontal 3 (Stretch); 0x7F gives 5 and
  // 5.
  const int v = std::min(Value >> 4, 5), h = std::min(Value & 15, 5);
  vert_->button(v)->setChecked(true);
  horz_->button(h)->setChecked(true);
  vertSample_->setCurrentIndex(v);
  horzSample_->setCurrentIndex(h);
  Prepare();
  // The size is frozen after Prepare, when the translated captions have settled how much room is
  // needed.
  setFixedSize(sizeHint());
}

// Packs the choice the way the constructor unpacks it: Center and Stretch give 2 * 16 + 3 = 35.
// checkedId is -1 when no button is checked, and max turns that into mode 0.
uint8_t TAnchorDialog::Value() const {
  return static_cast<uint8_t>(std::max(vert_->checkedId(), 0) * 16 + std::max(horz_->checkedId(), 0));
}

// ---- Memo -------------------------------------------------------------------------

namespace {

// Escape in the text box closes the dialog with Cancel.
class TEscapeMemo : public QPlainTextEdit {
 public:
  explicit TEscapeMemo(QDialog* Dialog) : QPlainTextEdit(Dialog), dialog_(Dialog) {}

 protected:
  void keyPressEvent(QKeyEvent* E) override {
    // Handled before the text box sees the key. reject makes Run return false, so the runner
    // leaves the caller's text as it was.
    if (E->key() == Qt::Key_Escape) return dialog_->reject();
    QPlainTextEdit::keyPressEvent(E);
  }

 private:
  // Not owned: the dialog is also the parent of this text box and deletes it.
  QDialog* dialog_;
};

}  // namespace

TMemoDialog::TMemoDialog(const std::string& Text)
    : TPropEditorDialog("MemoEditor", "Memo Editor", TZefaFormBorderStyle::bsSizeToolWin) {
  auto* l = new QVBoxLayout(this);
  memo_ = new TEscapeMemo(this);
  memo_->setObjectName("Memo1");
  // Kept exactly as received, because Text passes it to StoredText next to the edited text. Only
  // the shown form goes into the box.
  stored_ = Text;
  memo_->setPlainText(Q(ShownText(Text)));
  l->addWidget(memo_);
  l->addWidget(OkCancel());
  setMinimumSize(300, 240);
  Prepare();
}

std::string TMemoDialog::Text() const { return StoredText(stored_, PlainText(memo_)); }

// ---- Strings ----------------------------------------------------------------------

TStringsDialog::TStringsDialog(const TStrings& Lines)
    : TPropEditorDialog("StringsDialog", "Strings Editor", TZefaFormBorderStyle::bsSizeToolWin) {
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  auto* l = new QVBoxLayout(this);
  status_ = new QLabel(this);
  status_->setObjectName("StatusLine");
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("Memo1");
  // Without wrapping, one row on screen is one string of the list.
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Line breaks go between the strings, not after the last: "a" and "b" give "a\nb", and a list
  // without strings leaves the text empty.
  for (int i = 0; i < Lines.Count(); ++i) stored_ += (i ? "\n" : "") + Lines.Strings(i);
  memo_->setPlainText(Q(ShownText(stored_)));
  l->addWidget(status_);
  l->addWidget(memo_);
  l->addWidget(OkCancel());
  setMinimumSize(300, 240);
  Prepare();
  // The status is filled after Prepare, so translation and sizing of the form do not work on a
  // finished count. The signal is connected last, so loading the text does not trigger an update.
  UpdateStatus();
  connect(memo_, &QPlainTextEdit::textChanged, this, [this] { UpdateStatus(); });
}

// Serves both the result after OK and the line count in UpdateStatus.
void TStringsDialog::GetLines(TStrings& Lines) const { Lines.SetText(StoredText(stored_, PlainText(memo_))); }

std::string TStringsDialog::Status() const { return status_->text().toStdString(); }

void TStringsDialog::UpdateStatus() {
  // The count comes from a temporary list filled by GetLines, the same route the result takes, so
  // the number shown agrees with what OK would hand back. TOwned frees the list at the end.
  TOwned<TStringList> lines(Create<TStringList>());
  GetLines(*lines);
  std::string text;
  try {
    // If the translated text does not fit the argument, Format raises EConvertError, and the
    // handler shows the built-in English wording instead of letting the error escape from a
    // keystroke.
    text = Format(Trans("%s lines"), {std::to_string(lines->Count())});
  } catch (const EConvertError&) {
    text = Format("%s lines", {std::to_string(lines->Count())});
  }
  status_->setText(Q(text));
}

// ---- Reprint locations ----------------------------------------------------------------

TReprintLocsDialog::TReprintLocsDialog(uint8_t Locs)
    : TPropEditorDialog("ReprintLocsDialog", "Reprint Settings", TZefaFormBorderStyle::bsDialog) {
  static const char* const kBoxes[8] = {"&Body Header (B)", "&Group Header (G)", "&Row Header (R)", "&Master (M)",
                                        "&Detail (D)",      "Ro&w Footer (r)",   "Grou&p Footer (g)",
                                        "Bod&y Footer (b)"};
  auto* l = new QVBoxLayout(this);
  auto* group = new QGroupBox("Reprint For &Locations", this);
  auto* gl = new QVBoxLayout(group);
  for (int i = 0; i < 8; ++i) {
    boxes_[i] = new QCheckBox(kBoxes[i], group);
    // A value of 9, bits 0 and 3, checks Body Header and Master.
    boxes_[i]->setChecked(Locs & (1u << i));
    gl->addWidget(boxes_[i]);
  }
  l->addWidget(group);
  auto* row = new QHBoxLayout;
  auto* all = new QPushButton("&All", this);
  auto* none = new QPushButton("&None", this);
  row->addWidget(all);
  row->addWidget(none);
  l->addLayout(row);
  l->addWidget(OkCancel());
  connect(all, &QPushButton::clicked, this, [this] { SetAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { SetAll(false); });
  Prepare();
}

// Changes the boxes alone; the caller's value is untouched until the runner reads Locs after OK.
// All then gives 255 and None gives 0.
void TReprintLocsDialog::SetAll(bool On) {
  for (QCheckBox* b : boxes_) b->setChecked(On);
}

uint8_t TReprintLocsDialog::Locs() const {
  uint8_t locs = 0;
  for (int i = 0; i < 8; ++i)
    if (boxes_[i]->isChecked()) locs |= static_cast<uint8_t>(1u << i);
  return locs;
}

// ---- Data text ----------------------------------------------------------------------

TDataTextDialog::TDataTextDialog(TDataTextModel& Model)
    : TPropEditorDialog("DataTextEditor", "Data Text Editor", TZefaFormBorderStyle::bsSizeToolWin), model_(Model) {
  auto* l = new QVBoxLayout(this);
  text_ = new QLineEdit(this);
  text_->setObjectName("DataTextMemo");

  auto* fields = new QGroupBox("Data Fields", this);
  auto* fl = new QVBoxLayout(fields);
  auto* viewGroup = new QGroupBox("Data View", fields);
  auto* vl = new QHBoxLayout(viewGroup);
  auto* defaultRB = new QRadioButton(model_.HasDefault() ? Q(model_.DefaultCaption()) : Q(Trans("Default")), viewGroup);
  defaultRB->setObjectName("DefaultRB");
  auto* selectedRB = new QRadioButton("Selected", viewGroup);
  selectedRB->setObjectName("SelectedRB");
  auto* viewCB = new QComboBox(viewGroup);
  viewCB->setObjectName("DataViewCB");
  for (const std::string& n : model_.ViewNames()) viewCB->addItem(Q(n));
  vl->addWidget(defaultRB);
  vl->addWidget(selectedRB);
  vl->addWidget(viewCB);
  fl->addWidget(viewGroup);
  fl->addWidget(new QLabel("Data Field", fields));
  fieldCB_ = new QComboBox(fields);
  fieldCB_->setObjectName("DataFieldCB");
  fl->addWidget(fieldCB_);
  auto* insertField = new QPushButton("Insert &Field", fields);
  fl->addWidget(insertField);
  l->addWidget(fields);
  // With no default view, Selected is the one choice left. The starting choice is set before the
  // toggled signal is connected, so the model does not get it as a user action.
  defaultRB->setEnabled(model_.HasDefault());
  (model_.HasDefault() ? defaultRB : selectedRB)->setChecked(true);

  // Builds one group with a combo box and an insert button. Insertion turns the name chosen into
  // the text to insert; it is captured by value, as the handler runs long after this lambda's
  // arguments are gone.
  auto listGroup = [&](const char* Title, const char* Button, const std::vector<std::string>& Items, bool Sorted,
                       auto Insertion) {
    auto* g = new QGroupBox(Title, this);
    auto* gl = new QHBoxLayout(g);
    auto* cb = new QComboBox(g);
    QStringList items;
    for (const std::string& s : Items) items << Q(s);
    // The report variables are passed with Sorted false and keep their own order; parameters and
    // post initialize variables are sorted without regard to case.
    if (Sorted) items.sort(Qt::CaseInsensitive);
    cb->addItems(items);
    auto* b = new QPushButton(Button, g);
    // An empty list disables the box and the button, so Insertion is not called without a name
    // chosen.
    cb->setEnabled(!items.isEmpty());
    b->setEnabled(!items.isEmpty());
    // Clicking here leaves the focus in the text line, so its cursor stays visible at the place
    // where the insertion will go.
    cb->setFocusPolicy(Qt::NoFocus);
    b->setFocusPolicy(Qt::NoFocus);
    gl->addWidget(cb, 1);
    gl->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, cb, Insertion] { Insert(Insertion(cb->currentText().toStdString())); });
    l->addWidget(g);
  };
  std::vector<std::string> vars(std::begin(kReportVariables), std::end(kReportVariables));
  listGroup("Report Variables", "Insert &Report Var", vars, false, &TDataTextModel::VariableInsertion);
  listGroup("Project Parameters", "Insert &Parameter", model_.Params(), true, &TDataTextModel::ParamInsertion);
  listGroup("Post Initialize Variables", "Insert PI &Var", model_.PIVars(), true, &TDataTextModel::PIVarInsertion);

  auto* textGroup = new QGroupBox("Data Text", this);
  auto* tl = new QHBoxLayout(textGroup);
  text_->setParent(textGroup);
  auto* plus = new QPushButton("+", textGroup);
  // Qt reads a single ampersand in a caption as a shortcut mark; two of them show one sign.
  auto* amper = new QPushButton("&&", textGroup);
  for (QPushButton* b : {plus, amper, insertField}) b->setFocusPolicy(Qt::NoFocus);
  tl->addWidget(text_, 1);
  tl->addWidget(plus);
  tl->addWidget(amper);
  l->addWidget(textGroup);
  l->addWidget(OkCancel());

  connect(plus, &QPushButton::clicked, this, [this] { Insert(" + "); });
  connect(amper, &QPushButton::clicked, this, [this] { Insert(" & "); });
  // The field is passed by its index, so fieldCB_ has to keep the order of FieldEntries and must
  // not be sorted. The index is -1 while the box is empty.
  connect(insertField, &QPushButton::clicked, this, [this] { Insert(model_.FieldInsertion(fieldCB_->currentIndex())); });
  // activated reports picks by the user, not changes made by code. If Default was on, setChecked
  // fires the toggled handler below, which already tells the model; if Selected was on, no signal
  // comes, so ChooseView is called here in either case.
  connect(viewCB, &QComboBox::activated, this, [this, selectedRB](int i) {
    selectedRB->setChecked(true);
    model_.ChooseView(i);
    RefillFields();
  });
  // Listening to one of the two radio buttons is enough, since toggled fires when it goes on and
  // when it goes off.
  connect(defaultRB, &QRadioButton::toggled, this, [this, viewCB](bool On) {
    if (On) model_.ChooseDefault(true);
    else model_.ChooseView(viewCB->currentIndex());
    RefillFields();
  });
  text_->setText(Q(model_.Text()));
  // With the cursor at the end, the first insertion is appended to the existing text.
  text_->setCursorPosition(static_cast<int>(text_->text().size()));
  setMinimumSize(450, 416);
  RefillFields();
  Prepare();
}

// Has to follow every change of view, since the field entries depend on the view the model has
// chosen. Index 0 is selected only if there are entries.
void TDataTextDialog::RefillFields() {
  fieldCB_->clear();
  for (const std::string& e : model_.FieldEntries()) fieldCB_->addItem(Q(e));
  if (fieldCB_->count()) fieldCB_->setCurrentIndex(0);
}

void TDataTextDialog::Insert(const std::string& Text) {
  // QLineEdit puts the text at the cursor and replaces a selection. An empty insertion is skipped,
  // because inserting it would still delete the selected text.
  if (!Text.empty()) text_->insert(Q(Text));
  text_->setFocus();
}

std::string TDataTextDialog::Text() const { return text_->text().toStdString(); }

// ---- Band style ---------------------------------------------------------------------

TBandStyleDialog::TBandStyleDialog(TZefaBand& Band, TZefaBandStyle& Style)
    : TPropEditorDialog("BandStyleDialog", "Band Style Editor", TZefaFormBorderStyle::bsSizeToolWin),
      band_(Band),
      style_(Style) {
  // Index i is bit i of the print location. Bit 3 has no caption and so no box in this dialog, but
  // its place must stay in the array or the later boxes would move to wrong bits.
  static const char* const kLocs[8] = {"&Body Header (B)", "&Group Header (G)", "&Row Header (R)", nullptr,
                                       "&Detail (D)",      "Ro&w Footer (r)",   "Grou&p Footer (g)",
                                       "Bod&y Footer (b)"};
  static const char* const kOccs[3] = {"&First (1)", "&New Page (P)", "N&ew Column (C)"};
  auto* l = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  header_ = new QLabel("Band Display", this);
  header_->setObjectName("Label1");
  image_ = new QLabel;
  image_->setObjectName("Image1");
  image_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* scroll = new QScrollArea(this);
  // The scroll area becomes the owner of the label, which was made without a parent for that
  // reason.
  scroll->setWidget(image_);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet("background: white");
  // The horizontal scroll bar is off, so the area must be at least as wide as the drawing or its
  // right edge could not be reached.
  scroll->setMinimumWidth(kBandDisplayWidth + 24);
  left->addWidget(header_);
  left->addWidget(scroll, 1);
  l->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(OkCancel());
  auto* locGroup = new QGroupBox("Print &Location", this);
  auto* ll = new QVBoxLayout(locGroup);
  // While this is set, BoxesChanged and Redraw return at once. A signal from a half-built set of
  // boxes would otherwise read boxes not made yet and overwrite the style.
  updating_ = true;
  for (int i = 0; i < 8; ++i) {
    if (!kLocs[i]) continue;
    locs_[i] = new QCheckBox(kLocs[i], locGroup);
    locs_[i]->setChecked(style_.GetPrintLoc() & (1u << i));
    ll->addWidget(locs_[i]);
    connect(locs_[i], &QCheckBox::toggled, this, [this] { BoxesChanged(); });
  }
  auto* occGroup = new QGroupBox("Print Occ&urrence", this);
  auto* ol = new QVBoxLayout(occGroup);
  for (int i = 0; i < 3; ++i) {
    occs_[i] = new QCheckBox(kOccs[i], occGroup);
    occs_[i]->setChecked(style_.GetPrintOcc() & (1u << i));
    ol->addWidget(occs_[i]);
    connect(occs_[i], &QCheckBox::toggled, this, [this] { BoxesChanged(); });
  }
  updating_ = false;
  right->addWidget(locGroup);
  right->addWidget(occGroup);
  right->addStretch();
  l->addLayout(right);
  setMinimumSize(320, 320);
  Prepare();
  Redraw();
}

// Collects both bytes from the boxes and writes them to the style at once, before Redraw reads it.
// Body Header and Detail give 1 + 16 = 17. Since there is no box for bit 3, the location written
// has that bit clear.
void TBandStyleDialog::BoxesChanged() {
  if (updating_) return;
  uint8_t loc = 0, occ = 0;
  for (int i = 0; i < 8; ++i)
    if (locs_[i] && locs_[i]->isChecked()) loc |= static_cast<uint8_t>(1u << i);
  for (int i = 0; i < 3; ++i)
    if (occs_[i]->isChecked()) occ |= static_cast<uint8_t>(1u << i);
  // These writes do not wait for OK, and Cancel does not take them back here; the runner just
  // reports how the dialog ended.
  style_.SetPrintLoc(loc);
  style_.SetPrintOcc(occ);
  Redraw();
}

void TBandStyleDialog::Redraw() {
  if (updating_) return;
  // The drawing needs the region that holds the band. Without one the header keeps its first
  // caption and the picture stays empty.
  auto* region = dynamic_cast<TZefaRegion*>(band_.Parent());
  if (!region) return;
  TBandDisplay display(*region, band_, style_);
  // Measured before the image is made, because the number of lines sets its height.
  const int lines = static_cast<int>(display.Measure().size());
  header_->setText(Q(display.Header()));
  QImage image(kBandDisplayWidth, TBandDisplay::ImageHeight(lines), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the canvas before the image is turned into a pixmap, so the painting is
    // finished by then.
    PaintingCanvas canvas(&image, 96, 96);
    display.Draw(canvas);
  }
  image_->setPixmap(QPixmap::fromImage(image));
  // The scroll area does not size its widget by itself, so the label must take the image's size
  // for the scroll range to be right.
  image_->resize(image.size());
}

// ---- Picture selector -----------------------------------------------------------------

TImageSelectorDialog::TImageSelectorDialog(TImageSelectorModel& Model)
    : TPropEditorDialog("ImageEditor", "Image Selector", TZefaFormBorderStyle::bsSizeToolWin), model_(Model) {
  auto* l = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  panel_ = new QLabel(this);
  panel_->setObjectName("BgPanel");
  panel_->setAlignment(Qt::AlignCenter);
  panel_->setMinimumSize(200, 160);
  panel_->setStyleSheet("background: white");
  left->addWidget(panel_, 1);
  auto* row = new QHBoxLayout;
  auto* open = new QPushButton("&Open...", this);
  auto* clear = new QPushButton("&Clear", this);
  saveAs_ = new QPushButton("&Save As...", this);
  row->addWidget(open);
  row->addWidget(clear);
  row->addWidget(saveAs_);
  left->addLayout(row);
  l->addLayout(left, 1);
  l->addWidget(OkCancel(), 0, Qt::AlignTop);
  connect(open, &QPushButton::clicked, this, [this] {
    platform::FileDialogRequest r;
    r.Title = model_.OpenTitle();
    r.Filter = model_.Filter();
    r.DefaultExt = "bmp";
    r.Picture = r.MustExist = true;
    // Cancelling the file dialog leaves the model alone; the Refresh after it then just draws the
    // same picture again.
    if (platform::Services().FileDialog(r)) model_.Open(r.FileName);
    Refresh();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    model_.Clear();
    Refresh();
  });
  // Saving does not change the picture held, so no Refresh follows here, unlike Open and Clear.
  connect(saveAs_, &QPushButton::clicked, this, [this] {
    platform::FileDialogRequest r;
    r.Save = true;
    r.Title = model_.SaveTitle();
    r.Filter = model_.Filter();
    r.OverwritePrompt = true;
    if (platform::Services().FileDialog(r)) model_.SaveAs(r.FileName);
  });
  Prepare();
  // Set after Prepare, so the model's caption replaces the general title and is the one that
  // stays.
  setWindowTitle(Q(model_.Caption()));
  Refresh();
}

// The picture held, centred in the panel at its own size, or made smaller
// to fit with its proportions kept; the panel's text when there is none.
void TImageSelectorDialog::Refresh() {
  saveAs_->setEnabled(model_.HoldsPicture());
  const TGraphic& g = model_.Picture();
  // Takes at least the minimum size, as the panel may not have been laid out yet, and leaves 8
  // pixels off each dimension: 200 by 160 gives 192 by 152.
  const QSize room = panel_->size().expandedTo(panel_->minimumSize()) - QSize(8, 8);
  // Covers a missing or invalid picture and one without a usable size; past this point the
  // dimensions are positive.
  if (!model_.HoldsPicture() || !g.Valid() || g.Width() <= 0 || g.Height() <= 0 || room.isEmpty()) {
    panel_->setPixmap(QPixmap());
    panel_->setText(Q(model_.PanelText()));
    return;
  }
  QSizeF size(g.Width(), g.Height());
  // Shrinks but never enlarges. A 400 by 300 picture in 192 by 152 is limited by its width and
  // becomes 192 by 144, while one of 100 by 50 stays as it is.
  if (size.width() > room.width() || size.height() > room.height()) size.scale(QSizeF(room), Qt::KeepAspectRatio);
  // At least one pixel each way: 1000 by 1 scales to a height of 0.19, which would round to an
  // empty pixmap.
  QPixmap shown(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())));
  shown.fill(Qt::white);
  QPainter painter(&shown);
  const QRectF to(0, 0, shown.width(), shown.height());
  // Vectors are preferred to the bitmap because they are drawn afresh at the size shown.
  if (g.HasVectors())
    g.PaintVectors(painter, to);
  else if (const QImage* image = g.Image())
    painter.drawImage(to, *image);
  // Ends the painting before the label receives the pixmap, which must not be in use by a painter
  // when it is passed on.
  painter.end();
  // A QLabel holds either text or a pixmap, and setting one clears the other. So the text is
  // emptied first here, and the branch above sets its text last.
  panel_->setText(QString());
  panel_->setPixmap(shown);
}

// Scales the picture again for the new panel size. Refresh uses panel_ and saveAs_, so both have
// to exist before the dialog gets such an event.
void TImageSelectorDialog::resizeEvent(QResizeEvent* Event) {
  TPropEditorDialog::resizeEvent(Event);
  Refresh();
}

// ---- Page list -------------------------------------------------------------------------

TPageListDialog::TPageListDialog(TPageListModel& Model)
    : TPropEditorDialog("PageListEditor", "Page List Editor", TZefaFormBorderStyle::bsSizeToolWin), model_(Model) {
  auto* l = new QVBoxLayout(this);
  auto* avail = new QGroupBox("Available Pages", this);
  auto* al = new QGridLayout(avail);
  auto addRow = [&](int Row, const char* Label, const char* Button, const std::vector<TZefaPage*>& Pages) {
    auto* cb = new QComboBox(avail);
    // Sorts a copy, so the order of the list the model returned is not touched.
    std::vector<TZefaPage*> sorted = Pages;
    std::sort(sorted.begin(), sorted.end(), [](TZefaPage* A, TZefaPage* B) { return A->Name() < B->Name(); });
    // The page pointer travels with its entry, so the Add handler needs neither the name nor the
    // position. The pages must stay alive while the dialog is open.
    for (TZefaPage* p : sorted) cb->addItem(Q(p->Name()), QVariant::fromValue(static_cast<void*>(p)));
    auto* b = new QPushButton(Button, avail);
    // With no pages both controls are disabled, so the handler does not run without a current
    // entry.
    cb->setEnabled(!sorted.empty());
    b->setEnabled(!sorted.empty());
    al->addWidget(new QLabel(Label, avail), Row, 0);
    al->addWidget(cb, Row, 1);
    al->addWidget(b, Row, 2);
    connect(b, &QPushButton::clicked, this, [this, cb] {
      model_.Add(static_cast<TZefaPage*>(cb->currentData().value<void*>()));
      Refresh();
    });
  };
  addRow(0, "Report Pages", "&Add Page", model_.ReportPages());
  addRow(1, "Global Pages", "Add &Global", model_.GlobalPages());
  l->addWidget(avail);
  auto* group = new QGroupBox("Page List", this);
  auto* gl = new QHBoxLayout(group);
  list_ = new QListWidget(group);
  list_->setObjectName("PageLB");
  gl->addWidget(list_, 1);
  auto* buttons = new QVBoxLayout;
  auto tool = [&](const char* Hint, Qt::ArrowType Arrow) {
    auto* b = new QToolButton(group);
    b->setToolTip(Hint);
    if (Arrow != Qt::NoArrow) b->setArrowType(Arrow);
    else b->setText("X");
    buttons->addWidget(b);
    return b;
  };
  up_ = tool("Move Page Up", Qt::UpArrow);
  down_ = tool("Move Page Down", Qt::DownArrow);
  delete_ = tool("Delete Page", Qt::NoArrow);
  buttons->addStretch();
  gl->addLayout(buttons);
  l->addWidget(group, 1);
  l->addWidget(OkCancel());
  connect(up_, &QToolButton::clicked, this, [this] { model_.MoveUp(), Refresh(); });
  connect(down_, &QToolButton::clicked, this, [this] { model_.MoveDown(), Refresh(); });
  connect(delete_, &QToolButton::clicked, this, [this] { model_.Delete(), Refresh(); });
  // A row of -1 means no selection and is ignored. Comparing with Selected avoids a rebuild when
  // the row is the one the model already holds.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (Row >= 0 && Row != model_.Selected) {
      model_.Selected = Row;
      Refresh();
    }
  });
  Prepare();
  Refresh();
}

// Rebuilds the list and the button states from the model after each change, so the widgets keep no
// state of their own.
void TPageListDialog::Refresh() {
  // Clearing and filling the list moves its current row, which would otherwise reach the handler
  // above and alter the model's selection in the middle of the rebuild.
  QSignalBlocker block(list_);
  list_->clear();
  for (const std::string& e : model_.Entries()) list_->addItem(Q(e));
  list_->setCurrentRow(model_.Selected);
  up_->setEnabled(model_.MoveUpEnabled());
  down_->setEnabled(model_.MoveDownEnabled());
  delete_->setEnabled(model_.DeleteEnabled());
}

// ---- Mail merge -------------------------------------------------------------------------

namespace {

// A list group with Add and Delete beside a settings group.
QListWidget* ListWithButtons(QDialog* Owner, QBoxLayout* Into, const char* Title, QPushButton*& Add,
                             QPushButton*& Delete) {
  auto* g = new QGroupBox(Title, Owner);
  auto* gl = new QVBoxLayout(g);
  auto* list = new QListWidget(g);
  gl->addWidget(list, 1);
  auto* row = new QHBoxLayout;
  // Both buttons go back through the reference parameters. The callers keep Delete as a member,
  // while Add is needed just for WireList; the group owns both.
  Add = new QPushButton("&Add", g);
  Delete = new QPushButton("&Delete", g);
  row->addWidget(Add);
  row->addWidget(Delete);
  gl->addLayout(row);
  Into->addWidget(g, 1);
  return list;
}

}  // namespace

TMailMergeDialog::TMailMergeDialog(TMailMergeModel& Model)
    : TEntryListDialog("MailMergeEditor", "Mail Merge Editor", Model) {
  auto* l = new QVBoxLayout(this);
  QPushButton* add = nullptr;
  list_ = ListWithButtons(this, l, "Mail Merge Items", add, delete_);
  list_->setObjectName("MailMergeLB");
  auto* g = new QGroupBox("Mail Merge Settings", this);
  g->setObjectName("gboxSettings");
  settings_ = g;
  auto* gl = new QGridLayout(g);
  search_ = new QLineEdit(g);
  search_->setObjectName("SearchEdit");
  replace_ = new QLineEdit(g);
  replace_->setObjectName("ReplaceMemo");
  auto* edit = new QPushButton("&Edit", g);
  case_ = new QCheckBox("Case sensitive", g);
  gl->addWidget(new QLabel("Search Token", g), 0, 0);
  gl->addWidget(search_, 0, 1, 1, 2);
  gl->addWidget(new QLabel("Replacement String", g), 1, 0);
  gl->addWidget(replace_, 1, 1);
  gl->addWidget(edit, 1, 2);
  gl->addWidget(case_, 2, 1);
  l->addWidget(g);
  l->addWidget(OkCancel());
  // Called after list_, delete_ and settings_ have been set.
  WireList(add, search_);
  connect(search_, &QLineEdit::textEdited, this, [this] { Edited(); });
  // textChanged also fires for setText, unlike the textEdited used for the search token. That
  // carries a text coming back from the data text dialog to the model; the updating_ test in
  // Edited is there for texts set by code.
  connect(replace_, &QLineEdit::textChanged, this, [this] { Edited(); });
  connect(case_, &QCheckBox::clicked, this, [this] { Edited(); });
  connect(edit, &QPushButton::clicked, this, [this] {
    // The data text dialog works on this copy, which goes into the box only if that dialog was
    // accepted.
    std::string text = replace_->text().toStdString();
    // No default view: field insertions always name their view.
    if (PropEditorDialogs().DataText && PropEditorDialogs().DataText(&model_.Memo(), nullptr, text))
      replace_->setText(Q(text));
  });
  Prepare();
  Refresh();
}

void TMailMergeDialog::Edited() {
  if (updating_) return;
  // Sends the three settings together as one entry, so a change to one box also writes the current
  // content of the other two.
  model_.Edit({search_->text().toStdString(), replace_->text().toStdString(), case_->isChecked()});
  Refresh();
}

void TMailMergeDialog::ShowEntry() {
  if (model_.Selected >= 0) {
    const TMailMergeEntry& e = model_.Entries()[model_.Selected];
    // An unchanged text is not set again, because setText moves the cursor to the end and would
    // disturb someone typing in the middle.
    if (search_->text().toStdString() != e.SearchToken) search_->setText(Q(e.SearchToken));
    if (replace_->text().toStdString() != e.ReplaceString) replace_->setText(Q(e.ReplaceString));
    case_->setChecked(e.CaseMatters);
  } else {
    search_->clear();
    replace_->clear();
  }
}

// ---- Data mirrors ------------------------------------------------------------------------

TDataMirrorDialog::TDataMirrorDialog(TDataMirrorModel& Model)
    : TEntryListDialog("DataMirrorEditor", "Data Mirror Editor", Model) {
  auto* l = new QVBoxLayout(this);
  QPushButton* add = nullptr;
  list_ = ListWithButtons(this, l, "Data Mirrors", add, delete_);
  list_->setObjectName("DataMirrorLB");
  auto* g = new QGroupBox("Data Mirror Settings", this);
  settings_ = g;
  auto* gl = new QGridLayout(g);
  value_ = new QLineEdit(g);
  value_->setObjectName("ValueEdit");
  section_ = new QComboBox(g);
  section_->setObjectName("SectionCB");
  // Combo index and index into Sections are used as the same number, so these names must stay in
  // the order of that list.
  for (const std::string& n : model_.SectionNames()) section_->addItem(Q(n));
  default_ = new QCheckBox("Default", g);
  default_->setObjectName("DefaultCB");
  gl->addWidget(new QLabel("Field Value", g), 0, 0);
  gl->addWidget(value_, 0, 1);
  gl->addWidget(new QLabel("Mirrored Section", g), 1, 0);
  gl->addWidget(section_, 1, 1);
  gl->addWidget(default_, 2, 1);
  l->addWidget(g);
  l->addWidget(OkCancel());
  WireList(add, value_);
  connect(value_, &QLineEdit::textEdited, this, [this] { Edited(); });
  connect(section_, &QComboBox::activated, this, [this] { Edited(); });
  connect(default_, &QCheckBox::clicked, this, [this] { Edited(); });
  Prepare();
  Refresh();
}

void TDataMirrorDialog::Edited() {
  if (updating_) return;
  const int s = section_->currentIndex();
  model_.Edit({value_->text().toStdString(), default_->isChecked(),
               s > 0 ? model_.Sections()[static_cast<size_t>(s)] : nullptr});
  Refresh();
}

void TDataMirrorDialog::ShowEntry() {
  if (model_.Selected >= 0) {
    const TDataMirrorEntry& e = model_.Entries()[model_.Selected];
    if (value_->text().toStdString() != e.DataValue) value_->setText(Q(e.DataValue));
    const auto& secs = model_.Sections();
    const auto at = std::find(secs.begin(), secs.end(), e.Section);
    // A section that is not in the list is shown as index 0, the entry that Edited reads back as
    // none.
    section_->setCurrentIndex(at != secs.end() ? static_cast<int>(at - secs.begin()) : 0);
    default_->setChecked(e.IsDefault);
  } else {
    value_->clear();
    // With no entry selected the combo box shows no choice at all, which differs from index 0, a
    // chosen entry without a section.
    section_->setCurrentIndex(-1);
    default_->setChecked(false);
  }
}

// ---- Runners -----------------------------------------------------------------------

void InstallPropEditorDialogs() {
  TPropEditorDialogs& d = PropEditorDialogs();
  d.Anchor = [](uint8_t& Value) {
    TAnchorDialog dlg(Value);
    if (!dlg.Run()) return false;
    // Written after OK, so a cancelled dialog leaves the caller's value as it was; the memo,
    // strings, reprint and data text runners keep the same rule.
    Value = dlg.Value();
    return true;
  };
  d.Memo = [](std::string& Text) {
    TMemoDialog dlg(Text);
    if (!dlg.Run()) return false;
    Text = dlg.Text();
    return true;
  };
  d.Strings = [](TStrings& Lines) {
    TStringsDialog dlg(Lines);
    if (!dlg.Run()) return false;
    dlg.GetLines(Lines);
    return true;
  };
  d.ReprintLocs = [](uint8_t& Locs) {
    TReprintLocsDialog dlg(Locs);
    if (!dlg.Run()) return false;
    Locs = dlg.Locs();
    return true;
  };
  d.Picture = [](TZefaComponent* Image, TPersistentGraphic& Picture) {
    auto* image = dynamic_cast<TZefaGraphicImage*>(Image);
    // A component of another class ends in false without a dialog, the same result as Cancel. The
    // mail merge and data mirror runners do likewise.
    if (!image) return false;
    // Declared before the dialog, so it is destroyed after it; the dialog holds a reference to it
    // to the end.
    TImageSelectorModel model(*image, Picture);
    TImageSelectorDialog dlg(model);
    return dlg.Run();
  };
  d.PageList = [](TZefaReport& Report, TZefaComponentList& Pages) {
    TPageListModel model(Report, Pages);
    TPageListDialog dlg(model);
    return dlg.Run();
  };
  d.MailMerge = [](TZefaComponent* Memo) {
    auto* memo = dynamic_cast<TZefaMemo*>(Memo);
    if (!memo) return false;
    TMailMergeModel model(*memo);
    TMailMergeDialog dlg(model);
    if (!dlg.Run()) return false;
    // Edits gather in the model while the dialog is open and reach the memo through this call,
    // which a cancelled dialog never gets to.
    model.Apply();
    return true;
  };
  d.DataMirrors = [](TZefaComponent* Section) {
    auto* section = dynamic_cast<TZefaDataMirrorSection*>(Section);
    if (!section) return false;
    TDataMirrorModel model(*section);
    TDataMirrorDialog dlg(model);
    if (!dlg.Run()) return false;
    model.Apply();
    return true;
  };
  d.BandStyle = [](TZefaBand& Band, TZefaBandStyle& Style) {
    TBandStyleDialog dlg(Band, Style);
    return dlg.Run();
  };
  d.DataText = [](TZefaComponent* Component, TZefaBaseDataView* DefaultView, std::string& Text) {
    TDataTextModel model(Component, DefaultView);
    // Must come before the dialog is made, because its constructor copies the model's text into
    // the line. The result is then read from the dialog, not from the model.
    model.SetText(Text);
    TDataTextDialog dlg(model);
    if (!dlg.Run()) return false;
    Text = dlg.Text();
    return true;
  };
}

}  // namespace zefa
