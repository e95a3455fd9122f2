// "Data Connections": the library's start on the direct views, the runtime
// connection list and its duplicates, the check boxes, and the program's
// type page leading to a new database through the ODBC driver's dialog and
// to a new SQL view through the query builder.
#include <gtest/gtest.h>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QPushButton>

#include "designer/tools/data_connection/data_connection_form.h"
#include "designer/tools/query_builder/query_builder_form.h"
#include "designer/tools/query_builder/tests/query_builder_fixture.h"
#include "runtime/classes/owned.h"
#include "runtime/data/data_system.h"
#include "runtime/data/database.h"
#include "platform/named_objects.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {
namespace {

using namespace qbtest;

// Acts on the next modal dialog that When accepts.
void OnModal(std::function<bool(QWidget*)> When, std::function<void(QWidget*)> Act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, When, Act] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !When(w)) return;
    timer->stop();
    timer->deleteLater();
    Act(w);
  });
  timer->start(10);
}

struct DataConnections : ::testing::Test {
  TServicesScope Services;
  TOwned<TZefaProjectManager> pm{Create<TZefaProjectManager>(nullptr)};
  TStringList runtime;
  std::vector<TOwned<TZefaDataConnection>> records;

  DataConnections() {
    runtime.Duplicates = dupAccept;
    runtime.SetSorted(true);
  }
  void Add(const std::string& Name) {
    records.push_back(MakeOwned<TZefaDataConnection>());
    records.back()->Name = Name;
    records.back()->Runtime = true;
    runtime.AddObject(Name, records.back().get());
  }
  void Source(TGetDataConnectionModel& m) {
    m.RuntimeConnections = [this] { return &runtime; };
  }
  std::vector<std::string> Names(const TGetDataConnectionModel& m) {
    std::vector<std::string> r;
    for (const auto& l : m.Connections) r.push_back(l.Name);
    return r;
  }
};

TEST_F(DataConnections, LibraryStartWithoutConnections) {
  TGetDataConnectionForm form(pm.get(), true);
  EXPECT_EQ(form.windowTitle(), "Data Connections");
  EXPECT_EQ(form.Pages->currentWidget(), form.tabsDirectDV);
  EXPECT_EQ(form.ConnectionLB->count(), 0);
  EXPECT_EQ(form.butnNext->text(), "&Finish");
  EXPECT_FALSE(form.butnNext->isEnabled());
  EXPECT_FALSE(form.ConnectionGB->isVisibleTo(&form));
  EXPECT_TRUE(form.butnPrev->isHidden());
}

TEST_F(DataConnections, DuplicatesListedOnceWithTheWarning) {
  TGetDataConnectionModel m(pm.get(), false);
  Source(m);
  for (const char* n : {"Orders", "(empty)", "Customers", "Orders", "Orders"}) Add(n);
  m.FillConnectionList(true);
  EXPECT_EQ(Names(m), (std::vector<std::string>{"Customers", "Orders"}));
  EXPECT_EQ(m.SelectedConnections, std::vector<int>{0});
  // "(empty)" is the list's starting name, so it counts as a duplicate too.
  const std::string w = "Warning!  Duplicate Runtime Data Connections found with name ";
  EXPECT_EQ(Services.Messages, (std::vector<std::string>{w + "\"(empty)\"", w + "\"Orders\"", w + "\"Orders\""}));
  Services.Messages.clear();
  m.FillConnectionList(false);
  EXPECT_TRUE(Services.Messages.empty());
}

// The program lists its connections itself; the boxes and the warning
// choice reach it, and its lines are the dialog's.
TEST_F(DataConnections, TheProgramsListFillsTheDialog) {
  std::vector<std::string> asked;
  ConnectionListProc = [&](TStringList& List, bool Runtime, bool Design, bool Warn) {
    asked.push_back(std::to_string(Runtime) + std::to_string(Design) + std::to_string(Warn));
    if (Runtime) List.Add("Orders");
    if (Design) List.Add("Stock (DT)");
  };
  TGetDataConnectionModel m(pm.get(), false);
  m.FillConnectionList(true);
  EXPECT_EQ(Names(m), (std::vector<std::string>{"Orders", "Stock (DT)"}));
  m.CheckBoxClick(true, false);
  EXPECT_EQ(Names(m), std::vector<std::string>{"Stock (DT)"});
  EXPECT_EQ(asked, (std::vector<std::string>{"111", "010"}));
  ConnectionListProc = nullptr;
}

TEST_F(DataConnections, CheckBoxesNeverBothOff) {
  TGetDataConnectionModel m(pm.get(), false);
  Source(m);
  Add("Orders");
  m.CheckBoxClick(true, false);  // Runtime off: the list empties
  EXPECT_TRUE(m.Connections.empty());
  EXPECT_TRUE(m.DTime);
  m.CheckBoxClick(false, false);  // Design-time off too: Runtime comes back
  EXPECT_TRUE(m.RTime);
  EXPECT_FALSE(m.DTime);
  EXPECT_EQ(Names(m), std::vector<std::string>{"Orders"});
  m.CheckBoxClick(true, false);
  EXPECT_TRUE(m.DTime);
  EXPECT_FALSE(m.RTime);
}

TEST_F(DataConnections, ListClicksFollowTheSelection) {
  TGetDataConnectionModel m(pm.get(), true);
  Source(m);
  Add("Orders");
  m.FillConnectionList(false);
  m.ListClick();
  EXPECT_TRUE(m.NextEnabled);
  m.SelectedConnections.clear();
  m.ListClick();
  EXPECT_FALSE(m.NextEnabled);
  EXPECT_FALSE(m.Next());
}

// The type page's database: the driver's dialog cancelled leaves the
// database without settings; accepted, both settings get its four texts.
TEST_F(DataConnections, NewDatabaseThroughTheLinkTypesDialog) {
  Odbc();
  for (bool accept : {false, true}) {
    TGetDataConnectionModel m(pm.get(), false);
    m.ObjectTypes = {{"Database", &TZefaDatabase::StaticClass()}};
    m.ObjectTypeIndex = 0;
    EXPECT_FALSE(m.Next());
    EXPECT_EQ(m.Page, TDataConnectionPage::Database);
    EXPECT_EQ(m.LinkTypes, std::vector<std::string>{"ODBC"});
    EXPECT_TRUE(m.NextEnabled);
    EXPECT_EQ(m.NextCaption, "&Finish");
    OnModal([](QWidget* w) { return w->findChild<QComboBox*>("cbDataSource") != nullptr; },
            [accept](QWidget* w) {
              w->findChild<QComboBox*>("cbDataSource")->setCurrentText("zf_qb_sqlite");
              w->findChild<QPushButton*>(accept ? "butnOk" : "butnCancel")->click();
            });
    bool hidden = false;
    EXPECT_TRUE(m.Next([&] { hidden = true; }));
    EXPECT_TRUE(hidden);
    auto* db = dynamic_cast<TZefaDatabase*>(m.Result);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->GetLinkType(), "ODBC");
    EXPECT_EQ(db->GetAuthDesign()->GetDatasource(), accept ? "zf_qb_sqlite" : "");
    EXPECT_EQ(db->GetAuthRun()->GetDatasource(), accept ? "zf_qb_sqlite" : "");
  }
  EXPECT_EQ(pm->DataObjects.size(), 2u);
}

// The SQL view: cancelling the builder leaves the view with no SQL; OK
// gives it the statement, the layout, the parameters and its fields.
TEST_F(DataConnections, NewSqlViewThroughTheBuilder) {
  Odbc();
  auto* db = static_cast<TZefaDatabase*>(pm->NewDataObject(TZefaDatabase::StaticClass()));
  db->SetLinkType("ODBC");
  db->GetAuthDesign()->SetDatasource("zf_qb_sqlite");
  for (bool accept : {false, true}) {
    TGetDataConnectionModel m(pm.get(), false);
    m.ObjectTypes = {{"SQL Data View", &TZefaSQLDataView::StaticClass()}};
    m.ObjectTypeIndex = 0;
    EXPECT_FALSE(m.Next());
    EXPECT_EQ(m.Page, TDataConnectionPage::SQLDVGetDatabase);
    ASSERT_EQ(m.Databases.size(), 1u);
    OnModal([](QWidget* w) { return dynamic_cast<TOQBForm*>(w) != nullptr; },
            [accept](QWidget* w) {
              auto* f = static_cast<TOQBForm*>(w);
              if (!accept) {
                f->Button2->click();
                return;
              }
              f->Layout.InsertTable("orders", 10, 10);
              f->memoParams->setPlainText("N=1");
              f->Button1->click();
            });
    EXPECT_TRUE(m.Next());
    auto* view = dynamic_cast<TZefaSQLDataView*>(m.Result);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetDatabase(), db);
    EXPECT_EQ(view->GetSQL(), accept ? "SELECT  o.*\r\nFROM  orders o\r\n" : "");
    EXPECT_EQ(view->GetQueryStruct().empty(), !accept);
    EXPECT_EQ(view->GetParams()->Text(), accept ? "N=1\r\n" : "");
    EXPECT_EQ(view->ComponentCount(), accept ? 3 : 0);  // a field per column
  }
  EXPECT_FALSE(db->Active());
}

}  // namespace
}  // namespace zefa::designer

namespace zefa::designer {
namespace {

// The library's dialog over real host processes: their runtime connections,
// one name served twice; three chosen connections
// give three direct views, the last chosen one the result.
TEST(DataConnectionsHost, DirectViewsFromARunningHost) {
  qbtest::Odbc();
  qbtest::TServicesScope services;
  platform::SetNamedObjectPrefix("zqb" + std::to_string(getpid()) + "_");
  CallRegisters("ZFCL");
  ZefaDataSystem = Create<TZefaDataSystem>();
  const std::string db = qbtest::Odbc().SqliteDb;
  // Two host processes: the second serves a name the first serves too.
  auto conn = [&](const char* Name, const char* Table) {
    return QStringList{"--conn", QString::fromStdString(std::string(Name) + "=" + db + ":SELECT * FROM " + Table)};
  };
  QProcess host, second;
  const QStringList prefix = {"--prefix", QString::fromStdString(platform::NamedObjectPrefix())};
  host.start(ZF_TESTHOST, prefix + conn("Orders", "orders") + conn("Customers", "customer") + conn("Items", "items"));
  second.start(ZF_TESTHOST, prefix + conn("Orders", "orders"));
  for (QProcess* p : {&host, &second}) {
    ASSERT_TRUE(p->waitForStarted(10000));
    QByteArray out;
    while (!out.contains("READY") && p->waitForReadyRead(20000)) out += p->readAllStandardOutput();
    ASSERT_TRUE(out.contains("READY"));
  }
  {
    TOwned<TZefaProjectManager> pm{Create<TZefaProjectManager>(nullptr)};
    TGetDataConnectionForm form(pm.get(), true);
    std::vector<std::string> names;
    for (const auto& l : form.Model.Connections) names.push_back(l.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Customers", "Items", "Orders"}));
    const std::string w = "Warning!  Duplicate Runtime Data Connections found with name ";
    EXPECT_EQ(services.Messages, (std::vector<std::string>{w + "\"Orders\""}));
    EXPECT_FALSE(form.butnNext->isEnabled());  // until the user picks
    for (int i : {2, 0, 1}) form.ConnectionLB->item(i)->setSelected(true);
    EXPECT_TRUE(form.butnNext->isEnabled());
    form.butnNextClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_EQ(pm->DataObjects.size(), 3u);
    auto* last = dynamic_cast<TZefaDataView*>(form.Model.Result);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->GetConnectionName(), "Orders");  // the list's order: the last line chosen
    EXPECT_EQ(LastConnection()->Name, "Orders");
    EXPECT_EQ(last->ChildCount(), 3);
  }
  for (QProcess* p : {&host, &second}) {
    p->terminate();
    p->waitForFinished(5000);
  }
  ZefaDataSystem->free();
  ZefaDataSystem = nullptr;
  platform::RemoveNamedObjects();
  platform::SetNamedObjectPrefix("");
}

}  // namespace
}  // namespace zefa::designer
