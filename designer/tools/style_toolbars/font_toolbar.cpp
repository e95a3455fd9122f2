/*
 * Lets the user change the font name, size, style and justification of the selection, and shows
 * those the property panel reports. User actions go through FontChange or SetJustify, which first
 * commit the pending panel edit and then write to the panel; the display comes back through the
 * model's Update and the form's Refresh. Three flags guard this loop: refreshing_ while the form
 * sets its own widgets, leaving_ while the size box loses focus, and sizeEdited_ while typed text
 * waits to be applied. The model must hold the font list before FillFontList copies it into the
 * box.
 */
#include "designer/tools/style_toolbars/font_toolbar.h"

#include <QtCore/QPointer>
#include <QtGui/QFontDatabase>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtGui/QActionGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolButton>
#include <algorithm>
#include <cstdlib>
#include <set>

#include "designer/core/command_pictures.h"
#include "designer/core/plugin_registries.h"
#include "designer/pages/property_panel.h"
#include "designer/tools/style_toolbars/style_toolbars.h"
#include "designer/tools/toolbars/toolbar_support.h"
#include "platform/graphics.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/form_translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"

namespace zefa::designer {

namespace {

std::string Lower(const std::string& Text) { return QString::fromStdString(Text).toLower().toStdString(); }

// Names that differ only in case are ordered by exact comparison, so the sort has one definite
// order.
bool LessNoCase(const TFontListItem& A, const TFontListItem& B) {
  const int c = QString::fromStdString(A.Name).compare(QString::fromStdString(B.Name), Qt::CaseInsensitive);
  return c != 0 ? c < 0 : A.Name < B.Name;
}

}  // namespace

// Reduces raw family names to one sorted entry per family. Given "Courier [A]", "courier [B]" and
// "Monospace", the second is dropped as a duplicate regardless of case and the third as generic,
// which leaves "Courier" with the flag of its first occurrence, plus the three names added at the
// end.
std::vector<TFontListItem> MakeFontList(const std::vector<std::pair<std::string, bool>>& Families) {
  static const std::set<std::string> generic{"serif", "sans serif", "monospace"};
  std::vector<TFontListItem> list;
  std::set<std::string> seen;
  auto add = [&](std::string Name, bool TrueType) {
    // "Family [Foundry]": the same family from a second foundry.
    if (const size_t bracket = Name.find(" ["); bracket != std::string::npos && Name.back() == ']')
      Name.erase(bracket);
    if (Name.empty() || generic.count(Lower(Name)) || !seen.insert(Lower(Name)).second) return;
    list.push_back({Name, TrueType});
  };
  // Real families go first: if Arial is installed, its own scalable flag is kept and the alias
  // below adds nothing.
  for (const auto& [name, scalable] : Families) add(name, scalable);
  // fontconfig answers these names with metric-compatible faces.
  for (const char* alias : {"Arial", "Times New Roman", "Courier New"}) add(alias, true);
  std::sort(list.begin(), list.end(), LessNoCase);
  return list;
}

std::vector<TFontListItem> ScreenFontList() {
  std::vector<std::pair<std::string, bool>> families;
  for (const QString& f : QFontDatabase::families())
    families.emplace_back(f.toStdString(), QFontDatabase::isSmoothlyScalable(f));
  return MakeFontList(families);
}

int IndexOfFont(const std::vector<TFontListItem>& List, const std::string& Name) {
  const QString name = QString::fromStdString(Name);
  for (size_t i = 0; i < List.size(); ++i)
    if (QString::fromStdString(List[i].Name).compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

// Size is written only on success: "12" gives 12, while "0" and "1639" return false and leave it
// unchanged.
bool ParseFontSize(const std::string& Text, int& Size) {
  int32_t v = 0;
  // Sizes no report needs to leave; larger ones overflow the font height.
  if (!TryStrToIntDec(Text, v) || v < 1 || v > 1638) return false;
  Size = v;
  return true;
}

void TFontToolbarModel::Update() {
  TFont* f = PropertyPanel().GetFont();
  if (!f) {
    // The size text is left as it was, since Refresh does not show it while Enabled is false.
    Enabled = false;
    NameIndex = -1;
    Bold = Italic = Underline = false;
    Justify = -1;
    return;
  }
  Enabled = true;
  // This is -1 when the font is not in the list; the box then shows no name.
  NameIndex = IndexOfFont(Fonts, f->Name());
  SizeText = std::to_string(std::abs(f->Size()));
  Bold = f->Style() & fsBold;
  Italic = f->Style() & fsItalic;
  Underline = f->Style() & fsUnderline;
  const int j = PropertyPanel().GetFontJustify();
  // An answer outside 0 to 2 keeps the last justification.
  if (j >= 0 && j <= 2) Justify = j;
}

// Carries one attribute to the panel in a scratch font, with Tag naming the attribute that counts.
// Text is used for tags 1 and 2 only, Down for tags 3 to 5 only; with Down false the scratch style
// stays unset, which is how switching a style off is passed on.
bool TFontToolbarModel::FontChange(int Tag, const std::string& Text, bool Down) {
  CommitPanelEdit();
  TFont scratch;
  switch (Tag) {
    case 1:
      scratch.SetName(Text);
      break;
    case 2: {
      int size = 0;
      if (!ParseFontSize(Text, size)) {
        // Reading the panel again brings the model back to the selection's size; the false result
        // makes the form show it in place of the bad text.
        Update();
        return false;
      }
      scratch.SetSize(size);
      break;
    }
    case 3:
      if (Down) scratch.SetStyle(fsBold);
      break;
    case 4:
      if (Down) scratch.SetStyle(fsItalic);
      break;
    case 5:
      if (Down) scratch.SetStyle(fsUnderline);
      break;
    default:
      return false;
  }
  PropertyPanel().SetFontAttr(static_cast<uint8_t>(Tag), &scratch);
  return true;
}

void TFontToolbarModel::SetJustify(int Tag) {
  CommitPanelEdit();
  if (Tag < 0 || Tag > 2) return;
  PropertyPanel().SetFontJustify(static_cast<TPrintJustify>(Tag));
  Justify = Tag;
}

// ---- The view ------------------------------------------------------------

namespace {

QPointer<TFontEditorForm> TheForm;

// Set by FillFontList and read by the delegate to choose between the two pictures.
constexpr int kTrueTypeRole = Qt::UserRole + 1;

// Draws a font item: its 11 x 11 picture, then the name.
class TFontItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const bool selected = Option.state & QStyle::State_Selected;
    P->fillRect(Option.rect, Option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    const TBitmap* picture = Index.data(kTrueTypeRole).toBool() ? TrueTypeFontImage : DeviceFontImage;
    if (picture && picture->Image()) {
      // The work is done on a separate image, so the shared picture keeps its olive pixels. After
      // conversion a pixel carries an alpha byte, which the mask below drops before comparing; the
      // 0 written back is fully transparent.
      QImage img = picture->Image()->copy(0, 0, 11, 11).convertToFormat(QImage::Format_ARGB32);
      // Olive is the transparent colour of the pictures.
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
          if ((img.pixel(x, y) & 0xFFFFFF) == 0x808000) img.setPixel(x, y, 0);
      P->drawImage(Option.rect.left() + 2, Option.rect.top() + 2, img);
    }
    P->setPen(Option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    P->drawText(Option.rect.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Index.data().toString());
  }
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // The extra 16 pixels of width match the text offset in paint, and the height of 16 holds the
    // 11 pixel picture at its offset of 2.
    return QSize(QStyledItemDelegate::sizeHint(Option, Index).width() + 16, 16);
  }
};

struct TFontActionRow {
  const char* Name;
  const char* Hint;
  int Tag;
  const char* ShortCut;
};
// Tag has two meanings here: in the first three rows it is FontChange's attribute, in the last
// three the justification value, with left 1 and center 0. The form's constructor, Refresh and the
// toolbar rely on the split at index 3, so the row order must stay.
constexpr std::array<TFontActionRow, 6> kFontActions{{
    {"actnFontBold", "Bold", 3, "Set Font Bold"},
    {"actnFontItalic", "Italic", 4, "Set Font Italic"},
    {"actnFontUnderline", "Underline", 5, "Set Font Underline"},
    {"actnJustifyLeft", "Left Justify", 1, "Set Left Justify"},
    {"actnJustifyCenter", "Center Justify", 0, "Set Center Justify"},
    {"actnJustifyRight", "Right Justify", 2, "Set Right Justify"},
}};

}  // namespace

TFontEditorForm::TFontEditorForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("FontEditorForm");
  hide();
  FontNameCB = new QComboBox(this);
  FontNameCB->setObjectName("FontNameCB");
  FontNameCB->setToolTip("Font Name");
  FontNameCB->setProperty("Tag", 1);
  FontNameCB->setItemDelegate(new TFontItemDelegate(FontNameCB));
  FontNameCB->setMinimumWidth(160);
  FontNameCB->setEnabled(false);
  FontSizeCB = new QComboBox(this);
  FontSizeCB->setObjectName("FontSizeCB");
  FontSizeCB->setToolTip("Font Size");
  FontSizeCB->setProperty("Tag", 2);
  FontSizeCB->setEditable(true);
  FontSizeCB->setInsertPolicy(QComboBox::NoInsert);
  for (const char* s : {"6", "7", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"})
    FontSizeCB->addItem(s);
  FontSizeCB->setEditText("10");
  FontSizeCB->setMinimumWidth(52);
  FontSizeCB->setEnabled(false);
  // The filter has to see Enter and the loss of focus before the line edit does.
  FontSizeCB->lineEdit()->installEventFilter(this);

  auto* justify = new QActionGroup(this);
  justify->setExclusive(true);
  for (size_t i = 0; i < kFontActions.size(); ++i) {
    const TFontActionRow& row = kFontActions[i];
    auto* a = new QAction(CommandIcon(QString::fromUtf8(row.Name)), QString::fromUtf8(row.Hint), this);
    a->setObjectName(row.Name);
    a->setToolTip(QString::fromUtf8(row.Hint));
    a->setProperty("Tag", row.Tag);
    a->setCheckable(true);
    a->setEnabled(false);
    if (i >= 3) a->setActionGroup(justify);
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromUtf8(row.Name).replace("actn", "btn"));
    b->setDefaultAction(a);
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    Actions[i] = a;
    Buttons[i] = b;
    if (i < 3)
      connect(a, &QAction::triggered, this, [this, tag = row.Tag](bool Down) {
        if (refreshing_) return;
        Guarded([&] { Model.FontChange(tag, "", Down); });
      });
    else
      connect(a, &QAction::triggered, this, [this, tag = row.Tag] {
        if (refreshing_) return;
        Guarded([&] { Model.SetJustify(tag); });
      });
  }
  connect(FontNameCB, &QComboBox::activated, this, [this](int) {
    Guarded([&] { Model.FontChange(1, FontNameCB->currentText().toStdString(), false); });
  });
  connect(FontSizeCB, &QComboBox::activated, this, [this](int) {
    // While focus leaves, the box can emit activated for typed text that matches an item; the
    // event filter has dealt with that text already.
    if (!leaving_) SizeEntered();
  });
  // The signal fires for typing but not for setEditText, so Refresh does not mark the text as
  // edited.
  connect(FontSizeCB->lineEdit(), &QLineEdit::textEdited, this, [this] { sizeEdited_ = true; });
  TranslateForm(*this);
  TheForm = this;
}

TFontEditorForm::~TFontEditorForm() {
  if (TheForm == this) TheForm = nullptr;
}

void TFontEditorForm::SizeEntered() {
  // Cleared first, so that losing focus after Enter does not apply the same text a second time.
  sizeEdited_ = false;
  Guarded([&] {
    if (!Model.FontChange(2, FontSizeCB->currentText().toStdString(), false)) Refresh();
  });
}

bool TFontEditorForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FontSizeCB->lineEdit()) {
    if (Event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(Event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        SizeEntered();
        return true;  // swallowed
      }
    } else if (Event->type() == QEvent::FocusOut) {
      // Passing through the box changes nothing: the size it shows is only
      // the first selected control's.
      if (FontSizeCB->isEnabled() && sizeEdited_) SizeEntered();
      TRestoreOnExit keep(leaving_);
      leaving_ = true;
      // Delivered from here instead of after the return, so that leaving_ is still set while the
      // line edit handles the event.
      return static_cast<QObject*>(Watched)->event(Event);
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TFontEditorForm::FillFontList() {
  TRestoreOnExit keep(refreshing_);
  refreshing_ = true;
  FontNameCB->clear();
  for (const TFontListItem& f : Model.Fonts) {
    FontNameCB->addItem(QString::fromStdString(f.Name));
    FontNameCB->setItemData(FontNameCB->count() - 1, f.TrueType, kTrueTypeRole);
  }
  // Adding the first item to an empty box selects it, so the selection is removed again.
  FontNameCB->setCurrentIndex(-1);
}

void TFontEditorForm::Refresh() {
  TRestoreOnExit keep(refreshing_);
  refreshing_ = true;
  // The text is about to be replaced, so an unfinished edit no longer counts.
  sizeEdited_ = false;
  FontNameCB->setEnabled(Model.Enabled);
  FontSizeCB->setEnabled(Model.Enabled);
  FontNameCB->setCurrentIndex(Model.Enabled ? Model.NameIndex : -1);
  if (Model.Enabled)
    FontSizeCB->setEditText(QString::fromStdString(Model.SizeText));
  else
    FontSizeCB->setCurrentIndex(-1);
  const bool styles[3] = {Model.Bold, Model.Italic, Model.Underline};
  for (int i = 0; i < 3; ++i) Actions[i]->setChecked(styles[i]);
  if (!Model.Enabled) {
    // All up: the group lets none be down only while it is not exclusive.
    Actions[3]->actionGroup()->setExclusive(false);
    for (int i = 3; i < 6; ++i) Actions[i]->setChecked(false);
    Actions[3]->actionGroup()->setExclusive(true);
  } else if (Model.Justify >= 0) {
    // Matched by Tag, since the button order differs from the values: a Justify of 0 checks
    // Actions[4]. The exclusive group releases the one that was down.
    for (int i = 3; i < 6; ++i)
      if (Actions[i]->property("Tag").toInt() == Model.Justify) Actions[i]->setChecked(true);
  }
  for (QAction* a : Actions) a->setEnabled(Model.Enabled);
}

TFontEditorForm& FontEditorForm() {
  if (!TheForm) new TFontEditorForm();  // the designer's forms live until the end
  return *TheForm;
}

ZF_DEFINE_CLASS(TFontEditorToolbar, TZefaProjectToolbar, "font_toolbar")
ZF_DEFINE_CLASS(TFontEditorProjectEditor, TZefaMasterProjectEditor, "font_toolbar")

void TFontEditorToolbar::CreateItems() {
  TFontEditorForm& f = FontEditorForm();
  Caption = Trans("Fonts");
  const TBitmap bitmap(StyleToolbarPicture('T'));
  SetBitmap(&bitmap);
  AddItem(f.FontNameCB);
  AddSeparator(false);
  AddItem(f.FontSizeCB);
  AddSeparator(true);
  for (int i = 0; i < 3; ++i) AddItem(f.Buttons[i]);
  AddSeparator(true);
  for (int i = 3; i < 6; ++i) AddItem(f.Buttons[i]);
}

void TFontEditorProjectEditor::Initialize() {
  TFontEditorForm& f = FontEditorForm();
  // The model is set up before the box is filled, because FillFontList reads Model.Fonts.
  f.Model.Initialize();
  f.FillFontList();
}

void TFontEditorProjectEditor::AfterPropertiesModified() {
  // Once the form has gone with the designer's window, a late notice (a
  // value committed while the designer is freed) makes no new one.
  if (!TheForm) return;
  TFontEditorForm& f = FontEditorForm();
  f.Model.Update();
  f.Refresh();
}

void TFontEditorProjectEditor::AddShortCuts() {
  // The heading; the entries follow with no default key.
  ZefaCreateShortCut("Text Actions", nullptr, "", 0, 0);
  // One entry per action, in table order, under the heading made above.
  for (const TFontActionRow& row : kFontActions) ZefaCreateShortCut(row.ShortCut, nullptr, "", 0, 0);
}

void RegisterFontToolbar() {
  RegisterZefaProjectToolbar(TFontEditorToolbar::StaticClass());
  RegisterZefaProjectEditor(TFontEditorProjectEditor::StaticClass());
}

}  // namespace zefa::designer
