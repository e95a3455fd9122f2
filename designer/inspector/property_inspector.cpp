/*
 * Shows the property rows in two columns and lets the current row be edited in place. The widget
 * paints names and values itself, while one line edit, two buttons and a value list are moved onto
 * the current row by PlaceEditor. Typed text, list choices and key commands go to rows_, which
 * holds the properties and calls back through OnRowsChanged and OnEditTextChanged when the widget
 * must follow. The rows are borrowed by reference and must outlive the widget. Calls that reach
 * property code mostly run inside Guarded.
 */
#include "designer/inspector/property_inspector.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QToolButton>

#include "platform/painting_canvas.h"
#include "runtime/forms/guard.h"

namespace zefa {

namespace {

constexpr int kEditHeight = 14;
constexpr int kButton = 14;
const QColor kMaroon(128, 0, 0);

// Password rows show "*", whatever the platform style would use.
class TStarStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                QStyleHintReturn* Return) const override {
    if (Hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(Hint, Option, Widget, Return);
  }
};

QString Q(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }
std::string S(const QString& Q) { return Q.toUtf8().toStdString(); }

// Red goes into the lowest byte: QColor(128, 0, 0) becomes 128, and pure blue 255 << 16. Alpha is
// dropped.
TColor ToColor(const QColor& C) { return static_cast<TColor>(C.red() | (C.green() << 8) | (C.blue() << 16)); }

}  // namespace

// Builds the child widgets once, hidden, and takes over both callbacks of Rows. Code that wants
// OnRowsChanged as well must chain to the handler set here, or the widget stops following the
// rows.
TZefaPropertyInspector::TZefaPropertyInspector(TZefaPropertyRows& Rows, QWidget* Parent)
    : QWidget(Parent), rows_(Rows) {
  resize(150, 200);
  // Without tracking, moves arrive only with a button down and the split cursor would not show on
  // hovering.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  edit_ = new QLineEdit(this);
  edit_->setFrame(false);
  edit_->setFixedHeight(kEditHeight);
  edit_->hide();
  auto* star = new TStarStyle;
  // setStyle does not take ownership, so the style is parented to the edit to be deleted with it.
  star->setParent(edit_);
  edit_->setStyle(star);
  edit_->installEventFilter(this);
  editButton_ = new QToolButton(this);
  editButton_->setText("...");
  editButton_->setFixedSize(kButton, kButton);
  editButton_->hide();
  dropButton_ = new QToolButton(this);
  dropButton_->setArrowType(Qt::DownArrow);
  dropButton_->setFixedSize(kButton, kButton);
  dropButton_->hide();
  list_ = new QListWidget(this);
  list_->setFrameShape(QFrame::Box);
  list_->hide();
  list_->installEventFilter(this);

  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& Text) {
    if (settingText_) return;
    Guarded([&] { rows_.SetShownEditText(S(Text)); });
  });
  connect(editButton_, &QToolButton::clicked, this, [this] {
    Guarded([&] {
      // Commits typed text first, so that the property's dialog opens on the value the user sees.
      rows_.CommitEdit();
      if (TZefaPropertyEditor* e = rows_.Editor(rows_.CurrentRow())) e->Edit();
    });
    RefocusAfterDialog();
  });
  connect(dropButton_, &QToolButton::clicked, this, [this] { ToggleValueList(); });
  connect(list_, &QListWidget::itemClicked, this, [this] { ApplyListItem(); });

  // Both handlers capture this, which is why the destructor has to remove them.
  rows_.OnRowsChanged = [this] { RowsChanged(); };
  rows_.OnEditTextChanged = [this] {
    // Restores the former value instead of plain false, so a nested call does not end the outer
    // one's protection early.
    TRestoreOnExit<bool> keep(settingText_);
    settingText_ = true;
    edit_->setText(Q(rows_.ShownEditText()));
    edit_->selectAll();
    update();
  };
  RowsChanged();
}

// The rows live on after the widget; a callback left in place would call into a destroyed object.
TZefaPropertyInspector::~TZefaPropertyInspector() {
  rows_.OnRowsChanged = nullptr;
  rows_.OnEditTextChanged = nullptr;
}

// Clamped on each call and not stored, so a narrow width does not lose the wanted position.
int TZefaPropertyInspector::SplitPos() const { return ClampSplitPos(wantedSplit_, width()); }

void TZefaPropertyInspector::SetSplitPos(int Value) {
  wantedSplit_ = Value;
  PlaceEditor();
  update();
}

void TZefaPropertyInspector::RowsChanged() {
  // The widget is as tall as its rows together and leaves scrolling to its container; the minimum
  // of 1 covers an empty list.
  setFixedHeight(std::max(kRowHeight * rows_.RowCount(), 1));
  setVisible(rows_.RowCount() > 0 || !parentWidget());
  PlaceEditor();
  update();
}

// Moves the edit and the buttons over the current row's value. It must run after whatever changes
// the row, the split or the width. With width 150, split 75 and both buttons, the edit gets 150 -
// 75 - 4 - 28 = 43 pixels from x 79, the drop button sits at 122 and the dialog button at 136,
// ending at the right edge.
void TZefaPropertyInspector::PlaceEditor() {
  // An open list belongs to the row and position it was opened for.
  list_->hide();
  if (!rows_.EditorShown()) {
    edit_->hide();
    editButton_->hide();
    dropButton_->hide();
    return;
  }
  const uint8_t attrs = rows_.CurrentAttributes();
  const bool dialog = attrs & paDialog, values = attrs & paValueList;
  const int top = kRowHeight * rows_.CurrentRow();
  const int buttons = (dialog ? kButton : 0) + (values ? kButton : 0);
  const int w = width() - SplitPos() - 4 - buttons;
  {
    TRestoreOnExit<bool> keep(settingText_);
    settingText_ = true;
    edit_->setText(Q(rows_.ShownEditText()));
  }
  edit_->setReadOnly(attrs & paReadOnly);
  edit_->setEchoMode(attrs & paPassword ? QLineEdit::Password : QLineEdit::Normal);
  // In a very narrow panel w goes negative; the edit then shrinks to nothing and the buttons
  // follow directly.
  edit_->setGeometry(SplitPos() + 4, top + 1, std::max(w, 0), kEditHeight);
  int x = SplitPos() + 4 + std::max(w, 0);
  dropButton_->setVisible(values);
  if (values) {
    dropButton_->move(x, top + 1);
    x += kButton;
  }
  editButton_->setVisible(dialog);
  if (dialog) editButton_->move(x, top + 1);
  edit_->show();
  // With the whole value selected, the first typed character replaces it.
  edit_->selectAll();
}

// A property's dialog has closed: the window manager gives the focus to
// some window of the program, and the panel may have been rebuilt under the
// dialog. Typing goes on in the value edit that shows, as it did before.
void TZefaPropertyInspector::RefocusAfterDialog() {
  // The dialog may have left no editable row, and then there is nothing to focus.
  if (!edit_->isVisible()) return;
  edit_->window()->activateWindow();
  edit_->setFocus(Qt::OtherFocusReason);
}

void TZefaPropertyInspector::HideValueList() {
  Guarded([&] { rows_.CommitEdit(); });
  list_->hide();
}

// Opens the list for the current row, or closes it without applying anything.
void TZefaPropertyInspector::ToggleValueList() {
  if (list_->isVisible()) {
    list_->hide();
    edit_->setFocus();
    return;
  }
  list_->clear();
  std::vector<std::string> items;
  Guarded([&] { items = rows_.ValueListItems(); });
  int widest = 0;
  const QFontMetrics fm(list_->font());
  for (const std::string& item : items) {
    list_->addItem(Q(item));
    widest = std::max(widest, fm.horizontalAdvance(Q(item)));
  }
  // The list is a child of this widget, but has to fit the part the parent shows, so it is placed
  // in the parent's coordinates.
  const QWidget* area = parentWidget() ? parentWidget() : this;
  const TListRect r = ValueListGeometry(static_cast<int32_t>(items.size()), widest, width(), SplitPos(),
                                        edit_->x(), edit_->y() + mapTo(area, QPoint(0, 0)).y(), area->width(),
                                        area->height());
  // Back to own coordinates. Scrolled down by 100 pixels, the widget lies at y -100 in the parent,
  // so an edit at 241 counts as 141 above, and a resulting Top of 155 becomes 255 here.
  list_->setGeometry(r.Left, r.Top - mapTo(area, QPoint(0, 0)).y(), r.Width, r.Height);
  const QString current = edit_->text();
  // The present value starts out selected; a value not in the list selects nothing here.
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->text() == current) list_->setCurrentRow(i);
  list_->show();
  list_->raise();
  list_->setFocus();
}

// Used for both a click and Enter. The text is applied while the item still exists, and the focus
// then returns to the edit.
void TZefaPropertyInspector::ApplyListItem() {
  if (QListWidgetItem* item = list_->currentItem()) Guarded([&] { rows_.ApplyListValue(S(item->text())); });
  list_->hide();
  edit_->setFocus();
}

void TZefaPropertyInspector::StepRows(int Delta) {
  // Stops at the first and last row instead of wrapping. With no rows the upper bound is 0, not
  // -1, which keeps the clamp range valid.
  const int target = std::clamp(rows_.CurrentRow() + Delta, 0, std::max(rows_.RowCount() - 1, 0));
  Guarded([&] { rows_.SelectRow(target); });
  edit_->setFocus();
}

// Handles the keys that mean more than text. True consumes the key; false lets the line edit have
// it too, as after PageUp, PageDown and F4.
bool TZefaPropertyInspector::EditKey(QKeyEvent* Key) {
  const bool alt = Key->modifiers() & Qt::AltModifier;
  const bool hasList = rows_.CurrentAttributes() & paValueList;
  switch (Key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Guarded([&] {
        if (Key->modifiers() & Qt::ControlModifier)
          rows_.DoubleClickAction();
        else
          rows_.CommitEdit();
      });
      // The double click action may have opened a dialog, as the dialog button does.
      if (Key->modifiers() & Qt::ControlModifier) RefocusAfterDialog();
      return true;
    case Qt::Key_Escape:
      rows_.CancelEdit();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const bool down = Key->key() == Qt::Key_Down;
      // Alt+Up and Alt+Down open the list where there is one; otherwise the arrows change rows, or
      // switch between the lock rows while the rows are locked.
      if (alt && hasList)
        ToggleValueList();
      else if (rows_.Locked())
        Guarded([&] { rows_.SelectOtherLockRow(down); });
      else
        StepRows(down ? 1 : -1);
      return true;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const bool down = Key->key() == Qt::Key_PageDown;
      if (rows_.Locked()) {
        Guarded([&] { rows_.SelectOtherLockRow(down); });
      } else {
        const QWidget* area = parentWidget() ? parentWidget() : this;
        // At least one row, so that paging still moves in a very low area.
        const int page = std::max(area->height() / kEditHeight - 1, 1);
        StepRows(down ? page : -page);
      }
      return false;
    }
    case Qt::Key_F4:
      if (hasList) ToggleValueList();
      return false;
    default:
      return false;
  }
}

bool TZefaPropertyInspector::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == edit_) {
    if (Event->type() == QEvent::KeyPress) return EditKey(static_cast<QKeyEvent*>(Event));
    // The first click of a double click may hit the painted cell, which puts the edit under the
    // pointer. The second then reaches the edit as a plain press, so its time is compared with the
    // press noted in mousePressEvent.
    if (Event->type() == QEvent::MouseButtonDblClick ||
        (Event->type() == QEvent::MouseButtonPress &&
         QDateTime::currentMSecsSinceEpoch() - lastPress_ < QApplication::doubleClickInterval())) {
      Guarded([&] { rows_.DoubleClickAction(); });
      RefocusAfterDialog();
      // A plain press still goes to the edit, which places its cursor; a true double click is
      // consumed.
      return Event->type() == QEvent::MouseButtonDblClick;
    }
  } else if (Watched == list_ && Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ApplyListItem();
      return true;
    }
    // Closes the list without applying the highlighted item.
    if (key == Qt::Key_F4 || key == Qt::Key_Escape) {
      list_->hide();
      edit_->setFocus();
      return true;
    }
  } else if (Watched == list_ && Event->type() == QEvent::FocusOut && list_->isVisible() &&
             !list_->isAncestorOf(QApplication::focusWidget())) {
    // The focus went outside the list; moving to one of its own child widgets keeps it open.
    HideValueList();
  }
  return QWidget::eventFilter(Watched, Event);
}

void TZefaPropertyInspector::mousePressEvent(QMouseEvent* Event) {
  const int x = static_cast<int>(Event->position().x());
  // Two pixels on either side of the split grab it: with the split at 75, x from 73 to 77 starts a
  // drag and other positions select the row under the pointer.
  if (std::abs(x - SplitPos()) > 2) {
    lastPress_ = QDateTime::currentMSecsSinceEpoch();
    Guarded([&] {
      if (rows_.SelectRow(static_cast<int>(Event->position().y()) / kRowHeight)) PlaceEditor();
    });
    if (edit_->isVisible()) edit_->setFocus();
  } else {
    dragging_ = true;
    // Starts at the split itself, so a press and release without a move changes nothing visible.
    dragX_ = SplitPos();
    update();
  }
}

void TZefaPropertyInspector::mouseMoveEvent(QMouseEvent* Event) {
  const int x = static_cast<int>(Event->position().x());
  if (!dragging_) {
    setCursor(std::abs(x - SplitPos()) <= 2 ? Qt::SplitHCursor : Qt::ArrowCursor);
    return;
  }
  // The columns stay put during a drag; dragX_ moves just the line that paintEvent draws, and the
  // release applies it.
  dragX_ = ClampSplitPos(x, width());
  update();
}

void TZefaPropertyInspector::mouseReleaseEvent(QMouseEvent*) {
  if (!dragging_) return;
  dragging_ = false;
  SetSplitPos(dragX_);
}

// The edit's width and the clamped split both depend on the widget's width.
void TZefaPropertyInspector::resizeEvent(QResizeEvent*) { PlaceEditor(); }

// The editor paints the value (a colour swatch, a pen or fill sample, or the
// text) on a canvas of the cell's size, at the screen's pixel ratio.
void TZefaPropertyInspector::PaintValueCell(QPainter& P, TZefaPropertyEditor& Editor, const QRect& Cell,
                                            const std::string& Text) {
  // An image without area can't be painted on.
  if (Cell.width() <= 0 || Cell.height() <= 0) return;
  const qreal ratio = devicePixelRatioF();
  // A 72 by 15 cell at ratio 2 gets a 144 by 30 image; with the ratio set on it, the image is
  // still drawn 72 by 15 in size, but sharp.
  QImage image(Cell.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  const QPalette& pal = palette();
  image.fill(pal.color(QPalette::Button));
  Guarded([&] {
    // The canvas lives inside the lambda, so painting on the image has ended before drawImage
    // reads it.
    PaintingCanvas canvas(&image, logicalDpiX(), logicalDpiY());
    const QFontInfo info(font());
    canvas.Font().SetPixelsPerInch(logicalDpiY());
    canvas.Font().SetName(S(info.family()));
    canvas.Font().SetHeight(-info.pixelSize());
    canvas.Font().SetColor(ToColor(pal.color(QPalette::Highlight)));
    canvas.SetTextColor(canvas.Font().Color());
    canvas.Brush().SetColor(ToColor(pal.color(QPalette::Button)));
    Editor.PaintValue(canvas, TRect{0, 0, Cell.width(), Cell.height()}, Text);
  });
  P.drawImage(Cell.topLeft(), image);
}

// Paints in layers: background, names and values row by row, the split, the frame of the current
// row, and last the drag line, so that it lies on top.
void TZefaPropertyInspector::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.color(QPalette::Button));
  // Stays empty without highlighting; the size test in the loop then leaves each name in normal
  // weight.
  std::vector<bool> changed;
  if (HighlightChanges) Guarded([&] { changed = rows_.ChangedRows(ExcludeNameSizePos); });
  const int w = width();
  const QColor shadow = pal.color(QPalette::Dark);
  for (int i = 0; i < rows_.RowCount(); ++i) {
    const int top = kRowHeight * i;
    TZefaPropertyEditor* e = rows_.Editor(i);
    QFont f = font();
    f.setBold(i < static_cast<int>(changed.size()) && changed[static_cast<size_t>(i)]);
    p.setFont(f);
    p.setPen(rows_.Locked() ? kMaroon : pal.color(QPalette::ButtonText));
    p.save();
    // Cuts a long name off at the split, so it does not run into the value column.
    p.setClipRect(0, top, SplitPos(), kRowHeight);
    p.drawText(QRect(6, top + 1, SplitPos() - 6, kRowHeight - 1), Qt::AlignLeft | Qt::AlignVCenter,
               Q(e->GetName()));
    p.restore();
    p.setFont(font());
    // While the edit shows, it covers the current row's value, so that value is not painted
    // beneath it.
    if (i != rows_.CurrentRow() || !rows_.EditorShown()) {
      p.setPen(shadow);
      p.drawLine(0, top + 15, w + 1, top + 15);
      std::string text;
      Guarded([&] { text = rows_.PaintedValue(i); });
      PaintValueCell(p, *e, QRect(SplitPos() + 3, top, w - SplitPos() - 3, kRowHeight - 1), text);
    }
  }
  const int bottom = kRowHeight * rows_.RowCount();
  p.setPen(shadow);
  p.drawLine(SplitPos(), 0, SplitPos(), bottom);
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(SplitPos() + 1, 0, SplitPos() + 1, bottom);
  if (rows_.RowCount() > 0) {
    const int top = kRowHeight * rows_.CurrentRow();
    if (rows_.CurrentRow() > 0) {
      p.setPen(shadow);
      p.drawLine(0, top - 2, w, top - 2);
      p.setPen(pal.color(QPalette::Shadow));
      p.drawLine(0, top - 1, w, top - 1);
    }
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(0, top + 15, w, top + 15);
    if (!rows_.Locked()) p.fillRect(QRect(SplitPos() + 2, top, w - SplitPos() - 2, 15), pal.color(QPalette::Base));
  }
  if (dragging_) {
    p.setPen(pal.color(QPalette::Text));
    p.drawLine(dragX_, 0, dragX_, height());
  }
}

}  // namespace zefa
