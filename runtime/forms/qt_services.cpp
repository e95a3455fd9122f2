/*
 * Carries the platform's user-interface calls over to Qt Widgets: a request is converted to Qt's
 * strings, flags and units, a modal Qt dialog runs, and the answer is converted back into the
 * caller's request or return value. The dialogs run their own event loop until answered, so they
 * have to be called on the application's thread. On Cancel the request or value passed in stays as
 * it was. The cursor number is remembered between calls and has to stay in step with Qt's override
 * cursor stack.
 */
#include "runtime/forms/qt_services.h"

#include <sys/stat.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "runtime/classes/cursor_stack.h"
#include "runtime/classes/translation.h"


namespace zefa {

namespace {
QString Q(const std::string& S) { return QString::fromStdString(S); }

QString Title() { return QCoreApplication::applicationName(); }

// What a title bar takes besides its text: the window's icon, its three
// buttons and the margins between them.
constexpr int kTitleBarAllowance = 120;

// The window the user was working in when the box came up.
std::string ContextTitle() {
  // Asked before the message box is shown, since the box would otherwise be the active modal
  // window itself. With no window at all the empty result makes MessageBoxTitle use the
  // application's name.
  QWidget* w = QApplication::activeModalWidget();
  if (!w) w = QApplication::activeWindow();
  return w ? w->windowTitle().remove(QLatin1Char('&')).toStdString() : std::string();
}
}  // namespace

std::string MessageBoxTitle(platform::MsgKind Kind, const std::string& Context) {
  const char* what = Kind == platform::MsgKind::Error         ? "Error"
                     : Kind == platform::MsgKind::Warning     ? "Warning"
                     : Kind == platform::MsgKind::Confirmation ? "Confirm"
                                                               : "Information";
  return Trans(what) + " - " + (Context.empty() ? Title().toStdString() : Context);
}

QStringList QtNameFilters(const std::string& Filter) {
  // Names and patterns alternate, so the loop steps by two and drops a last name without patterns:
  // "A|*.a|B" has three parts and yields one entry. An empty filter yields an empty list.
  const QStringList parts = Q(Filter).split(QLatin1Char('|'));
  QStringList r;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    // A name that already ends with its patterns ("Files (*.qdr)", also
    // written with semicolons: "Files(*.a;*.b)") keeps them once, written
    // as the dialog reads them.
    const QString written = QStringLiteral("(") + patterns + QLatin1Char(')');
    // Done after written is built, which needs the semicolons. The replacement keeps the length,
    // so tail.size() cuts off either form: "Files(*.a;*.b)" loses 9 characters and becomes
    // "Files(*.a *.b)".
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString tail = QStringLiteral("(") + patterns + QLatin1Char(')');
    if (parts[i].endsWith(written) || parts[i].endsWith(tail))
      r << parts[i].left(parts[i].size() - tail.size()) + tail;
    else
      r << parts[i] + QLatin1Char(' ') + tail;
  }
  return r;
}

// buttons is a bit set indexed by result code: the button with code m is offered when bit m is
// set. The same table turns the clicked Qt button back into its code, so a button needs a row in
// it to be shown and reported.
int QtUiServices::MessageBox(platform::MsgKind kind, const std::string& text, platform::MsgButtons buttons,
                             int defaultButton) {
  using platform::MsgButton;
  static const std::pair<MsgButton, QMessageBox::StandardButton> map[] = {
      {platform::mrOk, QMessageBox::Ok},       {platform::mrCancel, QMessageBox::Cancel},
      {platform::mrAbort, QMessageBox::Abort}, {platform::mrRetry, QMessageBox::Retry},
      {platform::mrIgnore, QMessageBox::Ignore}, {platform::mrYes, QMessageBox::Yes},
      {platform::mrNo, QMessageBox::No}};
  QMessageBox box;
  box.setWindowTitle(Q(MessageBoxTitle(kind, ContextTitle())));
  box.setText(Q(text));
  box.setIcon(kind == platform::MsgKind::Error         ? QMessageBox::Critical
              : kind == platform::MsgKind::Warning     ? QMessageBox::Warning
              : kind == platform::MsgKind::Confirmation ? QMessageBox::Question
                                                        : QMessageBox::Information);
  for (const auto& [m, q] : map)
    if (buttons & (1u << m)) {
      QPushButton* b = box.addButton(q);
      if (m == defaultButton) box.setDefaultButton(b);
    }
  // As wide as its title needs: a window manager cuts a title longer than
  // the frame in the middle ("Error - ... Editor"), and a short message
  // makes a narrow box. The title bar's font is the window manager's; the
  // application's bold font and room for the frame's icon and buttons stand
  // in for it.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    QFont bold = box.font();
    bold.setBold(true);
    const int wanted = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleBarAllowance;
    // An item of no height in a new last row, across all columns, widens the grid without moving
    // text or buttons; the layout owns it. A title 200 pixels wide asks for 320.
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  box.exec();
  for (const auto& [m, q] : map)
    if (box.standardButton(box.clickedButton()) == q) return m;
  return buttons & (1u << platform::mrCancel) ? platform::mrCancel : defaultButton;
}

namespace {
// No write bit in the file's mode: root may write anything, so asking the
// system would never refuse a file in CI or for an administrator.
bool IsReadOnlyFile(const QString& Name) {
  struct stat st {};
  // A name that does not exist yet fails here and counts as writable, so saving to a new file is
  // not refused.
  if (::stat(Name.toLocal8Bit().constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}
}  // namespace

bool QtUiServices::FileDialog(platform::FileDialogRequest& R) {
  QFileDialog d(nullptr, Q(R.Title));
  d.setAcceptMode(R.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(R.Save || !R.MustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (R.Save && !R.OverwritePrompt) d.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = QtNameFilters(R.Filter);
  d.setNameFilters(filters);
  // FilterIndex counts from 1 and the list from 0. An index outside the list leaves the dialog's
  // own choice.
  if (R.FilterIndex >= 1 && R.FilterIndex <= filters.size()) d.selectNameFilter(filters[R.FilterIndex - 1]);
  if (!R.DefaultExt.empty()) d.setDefaultSuffix(Q(R.DefaultExt));
  if (!R.FileName.empty()) d.selectFile(Q(R.FileName));
  // After a read-only refusal the same dialog object runs again, so the user comes back to its
  // folder and filter. R is written once a name has passed.
  for (;;) {
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
    const QString chosen = d.selectedFiles().front();
    if (R.Save && R.RefuseReadOnly && IsReadOnlyFile(chosen)) {
      MessageBox(platform::MsgKind::Warning, chosen.toStdString() + " is read-only.", platform::mbOK, platform::mrOk);
      continue;
    }
    R.FileName = chosen.toStdString();
    break;
  }
  R.FilterIndex = static_cast<int>(filters.indexOf(d.selectedNameFilter())) + 1;
  if (R.FilterIndex < 1) R.FilterIndex = 1;
  return true;
}

bool QtUiServices::ColorDialog(uint32_t& Color) {
  // Red is the lowest byte, then green, then blue: 0x00FF8000 is red 0, green 128, blue 255. The
  // top byte is ignored and comes back as zero.
  const QColor initial(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
  const QColor c = QColorDialog::getColor(initial);
  if (!c.isValid()) return false;
  Color = static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
          (static_cast<uint32_t>(c.blue()) << 16);
  return true;
}

bool QtUiServices::FontDialog(platform::FontDialogRequest& R) {
  QFont f(Q(R.Name));
  f.setPointSize(R.Size > 0 ? R.Size : 10);
  f.setBold(R.Bold);
  f.setItalic(R.Italic);
  f.setUnderline(R.Underline);
  f.setStrikeOut(R.StrikeOut);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, f, nullptr);
  if (!ok) return false;
  R.Name = chosen.family().toStdString();
  // Qt reports -1 for a font sized in pixels; the requested size is then kept.
  R.Size = chosen.pointSize() > 0 ? chosen.pointSize() : R.Size;
  R.Bold = chosen.bold();
  R.Italic = chosen.italic();
  R.Underline = chosen.underline();
  R.StrikeOut = chosen.strikeOut();
  return true;
}

bool QtUiServices::OpenUrl(const std::string& Url) { return QDesktopServices::openUrl(QUrl(Q(Url))); }

bool QtUiServices::InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
  bool ok = false;
  // The ok flag has to decide, since the text is empty both after Cancel and when an empty entry
  // is accepted.
  const QString v = QInputDialog::getText(nullptr, Q(Caption), Q(Prompt), QLineEdit::Normal, Q(Value), &ok);
  if (ok) Value = v.toStdString();
  return ok;
}

// Keeps at most one cursor of its own on Qt's override stack by popping the old one before pushing
// the next: hourglass, arrow, default makes two pushes and two pops. Numbers other than the
// default and the hourglass show the arrow.
void QtUiServices::SetScreenCursor(int16_t cursor) {
  if (cursor == cursor_) return;
  if (cursor_ != crDefault) QApplication::restoreOverrideCursor();
  if (cursor == crHourGlass) QApplication::setOverrideCursor(Qt::WaitCursor);
  else if (cursor != crDefault) QApplication::setOverrideCursor(Qt::ArrowCursor);
  cursor_ = cursor;
}

// Handlers of waiting events run inside this call, so the caller's own code can be entered again
// before it returns.
void QtUiServices::ProcessMessages() { QCoreApplication::processEvents(); }

void QtUiServices::Beep() { QApplication::beep(); }

}  // namespace zefa
