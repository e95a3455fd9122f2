// The builder's form over a project database on ODBC-SQLite: a two-table
// query built on the layout page, its rows, the OK check, and the layout
// read back on reopening.
#include <gtest/gtest.h>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include "designer/tools/query_builder/query_builder_dialog.h"
#include "designer/tools/query_builder/query_builder_form.h"
#include "designer/tools/query_builder/query_builder_wexo.h"
#include "designer/tools/query_builder/tests/query_builder_fixture.h"
#include "runtime/classes/owned.h"
#include "runtime/data/database.h"
#include "runtime/model/project_manager.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/zefa_errors.h"

namespace zefa::designer {
namespace {

using namespace qbtest;

// Runs Act on the builder's form once Execute shows it.
void OnForm(std::function<void(TOQBForm*)> Act) {
  // Execute blocks in the form's modal loop, so the steps have to be queued before it is called;
  // the timer fires from inside that loop.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, Act] {
    auto* form = dynamic_cast<TOQBForm*>(QApplication::activeModalWidget());
    // No form of this type is the active modal widget yet: the timer keeps running and looks again
    // at the next tick.
    if (!form) return;
    // Stopped before Act, since Act may itself process events and a running timer would then start
    // it a second time.
    timer->stop();
    // Not a plain delete: the timer is still emitting the signal whose lambda, with its copy of
    // Act, is running.
    timer->deleteLater();
    Act(form);
  });
  timer->start(10);
}

// Members are destroyed in reverse order: the dialog before the engine it was given by plain
// pointer, and the engine before the project manager that db was created on.
struct QueryBuilderForm : ::testing::Test {
  TServicesScope Services;
  TOwned<TZefaProjectManager> pm{Create<TZefaProjectManager>(nullptr)};
  TZefaDatabase* db = nullptr;
  TOwned<TOQBEngineWexo> engine{Create<TOQBEngineWexo>(nullptr)};
  TOwned<TOQBuilderDialog> dialog{Create<TOQBuilderDialog>(nullptr)};
  void SetUp() override {
    Odbc();
    db = Create<TZefaDatabase>(pm.get());
    db->SetName("DB");
    db->SetLinkType("ODBC");
    db->GetAuthDesign()->SetDatasource("zf_qb_sqlite");
    engine->SetDatabase(db);
    dialog->SetOQBEngine(engine.get());
  }
  // Finds the box by its object name and then the list inside it. Neither lookup is checked, so
  // the table must already be on the layout. Row 0 is the star; the fields follow.
  static QListWidget* FieldList(TOQBForm* f, const char* Table) {
    return f->AreaScroll->findChild<QWidget*>(QString("Box_") + Table)->findChild<QListWidget*>("TOQBLbx");
  }
};

TEST_F(QueryBuilderForm, TwoTablesLinkedRowsOkAndReopen) {
  // Filled through references by the steps and compared after Execute, which returns only once the
  // form has closed.
  std::string generated;
  int shownRows = -1;
  OnForm([&](TOQBForm* f) {
    EXPECT_EQ(f->windowTitle(), "SQL Property Editor");
    EXPECT_GT(f->QBTables->count(), 4);
    EXPECT_TRUE(f->rbtnAuto->isChecked());
    TOQBBox* c = f->Layout.InsertTable("customer", 10, 10);
    TOQBBox* o = f->Layout.InsertTable("orders", 250, 40);
    ASSERT_TRUE(c && o);
    // The drop height picks the row: at 16 pixels a row, 34 / 16 gives row 2 of orders, after "*"
    // and the order number.
    f->Layout.DropField(c, 1, o, 2 * 16 + 2);  // custno onto custno
    auto* close = f->AreaScroll->findChild<QWidget*>("Box_customer")->findChild<QToolButton*>("CloseButton");
    EXPECT_FALSE(close->icon().isNull());  // the CLOSEBMP resource
    EXPECT_EQ(close->toolTip(), "Close");
    // Unchecking the stars and checking name through the boxes' lists.
    FieldList(f, "customer")->item(0)->setCheckState(Qt::Unchecked);
    FieldList(f, "orders")->item(0)->setCheckState(Qt::Unchecked);
    FieldList(f, "customer")->item(2)->setCheckState(Qt::Checked);
    // Each inserted table brought a checked star with a column of its own; with both unchecked,
    // only the column for name is left.
    EXPECT_EQ(f->Grid->columnCount(), 1);
    EXPECT_EQ(f->Grid->item(0, 0)->text(), "name");
    f->pageMain->setCurrentWidget(f->tabsResults);
    shownRows = f->ResDBGrid->model()->rowCount();
    f->pageMain->setCurrentWidget(f->tabsSQL);
    generated = f->AutoSQLText;
    f->Button1->click();
  });
  ASSERT_TRUE(dialog->Execute());
  // The link with its default options becomes an equality in WHERE; each line, the last included,
  // ends in CR LF.
  EXPECT_EQ(generated, "SELECT  c.name\r\nFROM  customer c, orders o\r\nWHERE  c.custno=o.custno\r\n");
  EXPECT_EQ(dialog->SQLText, generated);
  EXPECT_EQ(shownRows, 4);  // the orders of known customers
  EXPECT_TRUE(Services.Messages.empty());

  // Copied now, because the next Execute starts from this text and the OK there writes it again.
  const std::string layout = dialog->LayoutText;
  std::string again;
  OnForm([&](TOQBForm* f) {
    EXPECT_EQ(f->Layout.Query.Boxes.size(), 2u);
    EXPECT_EQ(f->Layout.Query.Links.size(), 1u);
    EXPECT_EQ(f->Grid->item(0, 0)->text(), "name");
    EXPECT_TRUE(FieldList(f, "customer")->item(2)->checkState() == Qt::Checked);
    // Called directly, as no page is changed in this run.
    f->BuildAutoSQL();
    again = f->AutoSQLText;
    f->Button1->click();
  });
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(again, generated);
  EXPECT_EQ(dialog->LayoutText, layout);
}

TEST_F(QueryBuilderForm, InvalidSqlKeepsTheDialogOpen) {
  bool stillOpen = false;
  OnForm([&](TOQBForm* f) {
    f->Button3->click();  // Copy Auto-SQL: the user SQL is chosen
    EXPECT_TRUE(f->rbtnUser->isChecked());
    f->memoUserSQL->setPlainText("select nonsense");
    f->Button1->click();
    // Read here, as the form is no longer there to ask once Execute has returned.
    stillOpen = f->isVisible();
    f->pageMain->setCurrentWidget(f->tabsResults);  // the same refusal there
    f->memoUserSQL->setPlainText("select name from customer\nwhere custno = :N");
    f->memoParams->setPlainText("N='2'");
    f->pageMain->setCurrentWidget(f->tabsLayout);
    f->Button1->click();
  });
  ASSERT_TRUE(dialog->Execute());
  EXPECT_TRUE(stillOpen);
  // An ASSERT, so that a shorter list ends the test before the indexing below.
  ASSERT_EQ(Services.Messages.size(), 2u);
  EXPECT_EQ(Services.Messages[0], "Invalid SQL statement");
  EXPECT_NE(Services.Messages[1].find("no such column: nonsense"), std::string::npos);
  // The memo's single "\n" is stored as CR LF, and the last line gains an ending too.
  EXPECT_EQ(dialog->SQLText, "select name from customer\r\nwhere custno = :N\r\n");
  EXPECT_EQ(dialog->ParamLines.Text(), "N='2'\r\n");
  // The three end markers close the empty table, link and column lists; the user SQL follows them
  // line by line, each line quoted.
  EXPECT_NE(dialog->LayoutText.find(",0;\",%end%,%end%,%end%,\"select name from customer\""), std::string::npos);
}

// The link options dialog stores the chosen operator and join type; a
// grid column moved in the header moves the model's column.
TEST_F(QueryBuilderForm, LinkOptionsAndColumnMoves) {
  OnForm([&](TOQBForm* f) {
    TOQBBox* c = f->Layout.InsertTable("customer", 0, 0);
    TOQBBox* o = f->Layout.InsertTable("orders", 300, 0);
    TOQBLink* l = f->Layout.InsertLink(c, o, 1, 2);
    // ShowLinkOptions blocks in a modal dialog of its own, so a second timer has to be waiting
    // before it is called.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer] {
      auto* d = dynamic_cast<TOQBLinkForm*>(QApplication::activeModalWidget());
      if (!d) return;
      timer->stop();
      timer->deleteLater();
      EXPECT_EQ(d->windowTitle(), "QBuilder Link Options");
      EXPECT_EQ(d->findChild<QLabel*>("txtTable2")->text(), "orders");
      // A button's position in its group is the stored value: position 3 gives the "<=" and,
      // below, position 2 the RIGHT OUTER JOIN seen in the SQL.
      d->findChild<QGroupBox*>("RadioOpt")->findChildren<QRadioButton*>()[3]->setChecked(true);
      d->findChild<QGroupBox*>("RadioType")->findChildren<QRadioButton*>()[2]->setChecked(true);
      d->findChild<QPushButton*>("BtnOk")->click();
    });
    timer->start(10);
    f->ShowLinkOptions(l);
    EXPECT_EQ(l->Operator, 3);
    EXPECT_EQ(l->JoinType, 2);
    // Column 0 is the star of customer and column 1 that of orders; the move puts orders first.
    f->Grid->horizontalHeader()->moveSection(1, 0);
    QApplication::processEvents();
    EXPECT_EQ(f->Layout.Columns()[0].Table, "orders");
    EXPECT_EQ(f->Grid->item(1, 0)->text(), "orders");
    // The header is back in its natural order: the new order lives in the model and the refilled
    // cells, and a header still moved would show the columns swapped back.
    EXPECT_EQ(f->Grid->horizontalHeader()->logicalIndex(0), 0);
    f->BuildAutoSQL();
    EXPECT_NE(f->AutoSQLText.find("customer c RIGHT OUTER JOIN orders o ON c.custno<=o.custno"), std::string::npos);
    f->Button2->click();
  });
  EXPECT_FALSE(dialog->Execute());
}

TEST_F(QueryBuilderForm, CancelAndRefusals) {
  OnForm([&](TOQBForm* f) {
    // A box needs the layout area as its parent.
    QWidget other;
    TOQBBox* c = f->Layout.InsertTable("customer", 0, 0);
    EXPECT_THROW(f->CreateTableBox(c, &other), EZefaException);
    f->Button2->click();
  });
  EXPECT_FALSE(dialog->Execute());
  EXPECT_EQ(dialog->LayoutText, "");
  EXPECT_EQ(dialog->Form, nullptr);
  // A stored window item that is no number: the error reaches the caller
  // and the form is gone.
  dialog->LayoutText = "1,\"top,2,3,4;\",\"1,263,1,193,174,1;\"";
  // No steps are queued for this call or the last one: a form that did open would leave Execute
  // waiting.
  EXPECT_THROW(dialog->Execute(), EConvertError);
  EXPECT_EQ(dialog->Form, nullptr);
  // A form already open or no engine: no form at all.
  dialog->SetOQBEngine(nullptr);
  EXPECT_FALSE(dialog->Execute());
}

}  // namespace
}  // namespace zefa::designer
