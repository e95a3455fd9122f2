// The query builder's Results page: the rows of the result query as a table
// model, fetched as the view scrolls.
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

}  // namespace

// ---- Results ----------------------------------------------------------------

void TOQBResultModel::SetDataSet(TILDataSet* DataSet) {
  // fetchMore later reads on from the data set's current row, so the data set has to stay open and
  // its cursor untouched until the next SetDataSet or Reset.
  beginResetModel();
  dataSet_ = DataSet;
  headers_.clear();
  rows_.clear();
  // Stays true without an open data set, so canFetchMore answers false and fetchMore returns at
  // once.
  atEnd_ = true;
  if (dataSet_ && dataSet_->Active()) {
    for (int i = 0; i < dataSet_->FieldCount(); ++i) headers_.push_back(dataSet_->Field(i)->FieldName());
    dataSet_->First();
    atEnd_ = dataSet_->Eof();
  }
  endResetModel();
  // Called after endResetModel because it announces its rows with its own begin and end pair,
  // which must not fall inside a reset. The view thus gets a first block at once.
  fetchMore({});
}

void TOQBResultModel::Reset() { SetDataSet(nullptr); }

int TOQBResultModel::rowCount(const QModelIndex& Parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return Parent.isValid() ? 0 : static_cast<int>(rows_.size());
}
int TOQBResultModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant TOQBResultModel::data(const QModelIndex& Index, int Role) const {
  if (Role != Qt::DisplayRole || !Index.isValid()) return {};
  return Q(rows_[Index.row()][Index.column()]);
}

QVariant TOQBResultModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole) return {};
  if (Orientation == Qt::Horizontal && Section < static_cast<int>(headers_.size())) return Q(headers_[Section]);
  // Rows are labelled from 1, so row 0 reads 1.
  return Section + 1;
}

bool TOQBResultModel::canFetchMore(const QModelIndex& Parent) const { return !Parent.isValid() && !atEnd_; }

// Rows are read forward in blocks as the view asks for them; a query of a
// million rows shows its first rows without reading the rest.
void TOQBResultModel::fetchMore(const QModelIndex& Parent) {
  if (Parent.isValid() || atEnd_ || !dataSet_) return;
  std::vector<std::vector<std::string>> block;
  // Rows gather in block first, so no data set call runs between beginInsertRows and
  // endInsertRows.
  Guarded([&] {
    while (!dataSet_->Eof() && static_cast<int>(block.size()) < kBlock) {
      std::vector<std::string> row;
      for (int i = 0; i < dataSet_->FieldCount(); ++i) row.push_back(dataSet_->Field(i)->DisplayText());
      block.push_back(std::move(row));
      dataSet_->Next();
    }
  });
  // An empty block counts as the end too, so the view does not go on asking when nothing could be
  // read.
  atEnd_ = dataSet_->Eof() || block.empty();
  if (block.empty()) return;
  // Qt wants the range announced before the rows go in, with the last row included: 100 rows and a
  // block of 50 give 100 to 149.
  beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(rows_.size() + block.size()) - 1);
  for (auto& r : block) rows_.push_back(std::move(r));
  endInsertRows();
}

}  // namespace zefa::designer
