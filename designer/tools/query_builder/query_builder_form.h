// The query builder's form: the layout page (area of table boxes and
// links, the table list, the column grid), the SQL page, the parameters and
// the results. A thin view over TOQBLayoutModel and the engine.
#pragma once
#include <QtCore/QAbstractTableModel>
#include <QtWidgets/QDialog>
#include <map>
#include <string>
#include <vector>

#include "designer/tools/query_builder/query_builder_model.h"

class QAction;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace zefa {
class TILDataSet;
}

namespace zefa::designer {

class TOQBuilderDialog;
class TOQBAreaWidget;
class TOQBTableWidget;

// The rows of a data set as a table, fetched as they are shown.
class TOQBResultModel : public QAbstractTableModel {
 public:
  explicit TOQBResultModel(QObject* Parent = nullptr) : QAbstractTableModel(Parent) {}
  void SetDataSet(TILDataSet* DataSet);
  // Takes the rows read so far away (the query closes).
  void Reset();
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  bool canFetchMore(const QModelIndex& Parent) const override;
  void fetchMore(const QModelIndex& Parent) override;
  static constexpr int kBlock = 100;

 private:
  TILDataSet* dataSet_ = nullptr;
  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> rows_;
  bool atEnd_ = true;
};

// "QBuilder Link Options": operator and join type of a link.
class TOQBLinkForm : public QDialog {
 public:
  explicit TOQBLinkForm(const TOQBLink& Link, QWidget* Parent = nullptr);
  int Operator() const;
  int JoinType() const;

 private:
  std::vector<QRadioButton*> ops_, types_;
};

class TOQBForm : public QDialog {
 public:
  explicit TOQBForm(TOQBuilderDialog* Dialog, QWidget* Parent = nullptr);
  ~TOQBForm() override;

  TOQBuilderDialog* Dialog;
  TOQBLayoutModel Layout;

  QTabWidget* pageMain;
  QWidget *tabsLayout, *tabsSQL, *pageParams, *tabsResults;
  QSplitter *BottomSplitter, *TopSplitter, *SQLSplitter;
  QScrollArea* AreaScroll;
  TOQBAreaWidget* Area;
  QListWidget* QBTables;
  QTableWidget* Grid;
  QRadioButton *rbtnAuto, *rbtnUser;
  QPlainTextEdit *memoAutoSQL, *memoUserSQL, *memoParams;
  QPushButton *Button1, *Button2, *Button3;
  QTableView* ResDBGrid;
  TOQBResultModel* ResDataSource;
  QMenu *mnuMain, *mnuTbl, *mnuShow, *mnuSort, *mnuFunc, *mnuGroup;
  QAction *Tables1, *Columns1, *Clear1;
  int MenuColumn = 0;  // the grid column the menus act on
  // The generated statement as generated (CR LF line ends); the memo shows it.
  std::string AutoSQLText;
  // A memo's lines, each ended by CR LF.
  static std::string MemoText(const QPlainTextEdit* Memo);
  // A table box's widget; the parent must be the layout area.
  QWidget* CreateTableBox(TOQBBox* Box, QWidget* Parent);

  void ReadTables();
  void ClearLayout();
  std::string SaveLayout();
  void LoadLayout(const std::string& Text);
  bool BuildAutoSQL();

  void Button1Click();
  void pageMainChanging(int Leaving);
  void pageMainChange();
  void rbtnAutoClick();
  void rbtnUserClick();
  void Button3Click();
  void Tables1Click();
  void Columns1Click();
  void Clear1Click();
  void mnuRemoveClick();
  void mnuShowClick();
  void mnuSortClick(int Tag);
  void mnuFunctionClick(int Tag);
  void mnuGroupClick();

  // The views follow the model.
  void SyncGrid();
  void GridMenu(int Row, int Column, const QPoint& Global);
  // Shown for a link pressed inside its polygon.
  void LinkMenu(TOQBLink* Link, const QPoint& Global);
  void ShowLinkOptions(TOQBLink* Link);

 private:
  void ApplyFormState();
  void ReadFormState();
  void ShowInvalidSQL();
  void SetMemoEnabled(QPlainTextEdit* Memo, bool On);
  int lastPage_ = 0;
  bool syncing_ = false;
};

}  // namespace zefa::designer
