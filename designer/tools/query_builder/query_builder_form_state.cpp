// The query builder form's state: its place, the parts shown and the SQL
// chosen, read into the layout and applied from it, and the layout text
// saved and loaded.
#include "designer/tools/query_builder/query_builder_form.h"

#include <QtCore/QMimeData>
#include <QtGui/QActionGroup>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "designer/tools/query_builder/query_builder_dialog.h"
#include "platform/services.h"
#include "runtime/classes/translation.h"
#include "runtime/data/links/link.h"
#include "runtime/forms/guard.h"
#include "runtime/model/zefa_errors.h"

namespace zefa::designer {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

std::vector<std::string> MemoLines(const QPlainTextEdit* Memo) {
  TStringList l;
  l.SetText(S(Memo->toPlainText()));
  std::vector<std::string> r;
  for (int i = 0; i < l.Count(); ++i) r.push_back(l[i]);
  return r;
}

}  // namespace

void TOQBForm::ReadFormState() {
  TOQBFormState& f = Layout.Form;
  f.Maximized = isMaximized();
  if (!f.Maximized) {
    f.Top = geometry().top();
    f.Left = geometry().left();
    f.Height = height();
    f.Width = width();
  }
  // The splitter positions follow the user's moves (splitterMoved): a page
  // never shown has no laid-out sizes to read.
  f.TablesShown = Tables1->isChecked();
  f.PagesShown = Columns1->isChecked();
  f.AutoSQL = rbtnAuto->isChecked();
  f.UserSQL = MemoLines(memoUserSQL);
}

void TOQBForm::ApplyFormState() {
  const TOQBFormState& f = Layout.Form;
  if (f.Maximized) {
    showMaximized();
  } else {
    setGeometry(f.Left, f.Top, f.Width, f.Height);
  }
  Tables1->setChecked(f.TablesShown);
  QBTables->setVisible(f.TablesShown);
  TopSplitter->setSizes({std::max(0, f.Width - f.TopSplitter), f.TopSplitter});
  Columns1->setChecked(f.PagesShown);
  Grid->setVisible(f.PagesShown);
  BottomSplitter->setSizes({std::max(0, f.Height - f.BottomSplitter), f.BottomSplitter});
  SQLSplitter->setSizes({f.SQLSplitter, std::max(0, f.Height - f.SQLSplitter)});
  rbtnAuto->setChecked(f.AutoSQL);
  rbtnUser->setChecked(!f.AutoSQL);
  if (f.AutoSQL)
    rbtnAutoClick();
  else
    rbtnUserClick();
  TStringList lines;
  for (const std::string& l : f.UserSQL) lines.Add(l);
  memoUserSQL->setPlainText(Q(lines.Count() ? lines.Text().substr(0, lines.Text().size() - 2) : ""));
}

std::string TOQBForm::SaveLayout() {
  ReadFormState();
  return Layout.SaveLayout();
}

void TOQBForm::LoadLayout(const std::string& Text) {
  ResDataSource->Reset();
  memoAutoSQL->clear();
  Layout.LoadLayout(Text);
  pageMain->setCurrentWidget(tabsLayout);
  ApplyFormState();
  // A view edited for the first time has no place of its own: the form
  // opens over the window it belongs to.
  if (Text.empty()) setAttribute(Qt::WA_Moved, false);
}

}  // namespace zefa::designer
