// The query builder under a real X server, driven by the pointer: tables
// dragged from the list onto the area, a field dragged onto another box's
// field, a check mark clicked; the rows on the Results page, OK, and the
// same layout on reopening. With ZF_SCREENSHOT_DIR set, the pages are saved
// there as pictures for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>

#include "designer/tools/data_connection/data_connection_form.h"
#include "designer/tools/query_builder/query_builder_dialog.h"
#include "designer/tools/query_builder/query_builder_form.h"
#include "designer/tools/query_builder/query_builder_wexo.h"
#include "designer/tools/query_builder/tests/query_builder_fixture.h"
#include "runtime/classes/owned.h"
#include "runtime/data/database.h"
#include "runtime/model/project_manager.h"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:psqlodbca.so\nleak:libodbcinst.so\nleak:libfontconfig.so";
}

namespace zefa::designer {
namespace {

using namespace qbtest;

void Spin(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Spins until Done, with a bound only against a hang; whether Done came true.
bool WaitFor(const std::function<bool()>& Done, int BoundMs = 60000) {
  QElapsedTimer t;
  t.start();
  while (!Done() && t.elapsed() < BoundMs) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return Done();
}

// One pointer gesture as a single xdotool run, not waited for: a drag runs
// its own event loop, which must keep spinning while the pointer moves.
void Gesture(const QPoint& From, const QPoint& To) {
  auto* p = new QProcess;
  const QString a = QString::number(From.x()) + " " + QString::number(From.y());
  const QString b = QString::number(To.x()) + " " + QString::number(To.y());
  const QString mid = QString::number((From.x() + To.x()) / 2) + " " + QString::number((From.y() + To.y()) / 2);
  p->start("sh", {"-c", "xdotool mousemove " + a + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
                            QString::number(From.x() + 12) + " " + QString::number(From.y() + 6) +
                            " sleep 0.2 mousemove " + mid + " sleep 0.2 mousemove " + b + " sleep 0.3 mouseup 1"});
  QElapsedTimer t;
  t.start();
  while (p->state() != QProcess::NotRunning && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  p->deleteLater();
}

// The gesture made until what it does is done: the pointer's pace is a
// hand's, and a drag the program did not see start (it was busy) drops
// nothing, so it is made again rather than waited for longer.
// Where it starts and ends is asked again for each attempt: the form may
// have been laid out anew in between.
bool GestureUntil(const std::function<QPoint()>& From, const std::function<QPoint()>& To,
                  const std::function<bool()>& Done) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const QPoint from = From(), to = To();
    Gesture(from, to);
    if (WaitFor(Done, 15000)) return true;
    std::fprintf(stderr, "gesture %d from %d,%d to %d,%d dropped nothing\n", attempt + 1, from.x(), from.y(), to.x(),
                 to.y());
  }
  return Done();
}

void Click(const QPoint& At) {
  QProcess p;
  p.start("xdotool", {"mousemove", QString::number(At.x()), QString::number(At.y()), "click", "1"});
  QElapsedTimer t;
  t.start();
  while (!p.waitForFinished(5) && t.elapsed() < 60000) QApplication::processEvents();
}

void Shot(QWidget* W, const char* Name) {
  const char* dir = getenv("ZF_SCREENSHOT_DIR");
  if (!dir) return;
  Spin(200);
  W->grab().save(QString(dir) + "/" + Name + ".png");
}

void OnForm(std::function<void(TOQBForm*)> Act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, Act] {
    auto* form = dynamic_cast<TOQBForm*>(QApplication::activeModalWidget());
    if (!form) return;
    timer->stop();
    timer->deleteLater();
    QPointer<TOQBForm> open(form);
    Act(form);
    // A step that failed returned before closing the form: close it, so the
    // test ends with that failure instead of waiting on the dialog.
    if (open && open->isVisible()) open->reject();
  });
  timer->start(50);
}

QListWidget* FieldList(TOQBForm* f, const char* Table) {
  QWidget* box = f->AreaScroll->findChild<QWidget*>(QString("Box_") + Table);
  return box ? box->findChild<QListWidget*>("TOQBLbx") : nullptr;
}

QPoint ItemCenter(QListWidget* l, int Row) { return l->viewport()->mapToGlobal(l->visualItemRect(l->item(Row)).center()); }

TEST(QueryBuilderX11, ATwoTableQueryBuiltByThePointer) {
  TServicesScope services;
  Odbc();
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  auto* db = Create<TZefaDatabase>(pm.get());
  db->SetLinkType("ODBC");
  db->GetAuthDesign()->SetDatasource("zf_qb_sqlite");
  auto engine = MakeOwned<TOQBEngineWexo>(nullptr);
  engine->SetDatabase(db);
  auto dialog = MakeOwned<TOQBuilderDialog>(nullptr);
  dialog->SetOQBEngine(engine.get());

  int rows = -1;
  std::string sql;
  OnForm([&](TOQBForm* f) {
    f->move(20, 20);
    f->resize(900, 640);
    f->raise();
    f->activateWindow();
    // The gestures aim at places on the screen: the form must be shown there.
    ASSERT_TRUE(WaitFor([&] {
      return f->windowHandle() && f->windowHandle()->isExposed() && f->AreaScroll->viewport()->isVisible();
    }));
    auto table = [&](const char* Name) {
      for (int i = 0; i < f->QBTables->count(); ++i)
        if (f->QBTables->item(i)->text() == Name) return i;
      return -1;
    };
    const auto area = [&](int X, int Y) {
      return [f, X, Y] { return f->AreaScroll->viewport()->mapToGlobal(QPoint(X, Y)); };
    };
    const auto item = [&](const std::function<QListWidget*()>& List, const std::function<int()>& Row) {
      return [List, Row] { return ItemCenter(List(), Row()); };
    };
    const auto tables = [f] { return static_cast<QListWidget*>(f->QBTables); };
    // Each gesture's drop is waited for (the program may take its time
    // with it), never a pause.
    ASSERT_TRUE(GestureUntil(item(tables, [&] { return table("customer"); }), area(30, 30),
                             [&] { return FieldList(f, "customer") != nullptr; }));
    ASSERT_TRUE(GestureUntil(item(tables, [&] { return table("orders"); }), area(300, 60),
                             [&] { return FieldList(f, "orders") != nullptr; }));
    EXPECT_TRUE(GestureUntil(item([&] { return FieldList(f, "customer"); }, [] { return 1; }),
                             item([&] { return FieldList(f, "orders"); }, [] { return 2; }),
                             [&] { return !f->Layout.Query.Links.empty(); }));
    EXPECT_EQ(f->Layout.Query.Links.size(), 1u);
    QListWidget* names = FieldList(f, "customer");
    const QRect r = names->visualItemRect(names->item(2));
    Click(names->viewport()->mapToGlobal(QPoint(r.left() + 8, r.center().y())));  // the check box of "name"
    ASSERT_FALSE(f->Layout.Query.Boxes.empty());
    EXPECT_TRUE(WaitFor([&] { return f->Layout.Query.Boxes[0]->Checked.size() > 2 && f->Layout.Query.Boxes[0]->Checked[2]; }));
    EXPECT_EQ(f->Layout.Columns().back().Field, "name");
    Shot(f, "query_builder_layout");
    f->pageMain->setCurrentWidget(f->tabsSQL);
    sql = f->AutoSQLText;
    Shot(f, "query_builder_sql");
    f->pageMain->setCurrentWidget(f->pageParams);
    Shot(f, "query_builder_parameters");
    f->pageMain->setCurrentWidget(f->tabsResults);
    WaitFor([&] { return f->ResDBGrid->model() && f->ResDBGrid->model()->rowCount() >= 4; });
    rows = f->ResDBGrid->model()->rowCount();
    Shot(f, "query_builder_results");
    f->pageMain->setCurrentWidget(f->tabsLayout);
    TOQBLinkForm options(*f->Layout.Link(0), f);
    options.show();
    Shot(&options, "query_builder_link_options");
    options.hide();
    f->Button1->click();
  });
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(sql,
            "SELECT  c.*, o.*\r\nFROM  customer c, orders o\r\nWHERE  c.custno=o.custno\r\n");
  EXPECT_EQ(dialog->SQLText, sql);
  EXPECT_EQ(rows, 4);
  EXPECT_TRUE(services.Messages.empty());

  const std::string layout = dialog->LayoutText;
  size_t boxes = 0, links = 0;
  OnForm([&](TOQBForm* f) {
    boxes = f->Layout.Query.Boxes.size();
    links = f->Layout.Query.Links.size();
    Shot(f, "query_builder_reopened");
    f->Button1->click();
  });
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(boxes, 2u);
  EXPECT_EQ(links, 1u);
  EXPECT_EQ(dialog->LayoutText, layout);
}

TEST(QueryBuilderX11, DataConnectionsPages) {
  if (!getenv("ZF_SCREENSHOT_DIR")) GTEST_SKIP() << "pictures only";
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  TGetDataConnectionForm form(pm.get(), false);
  form.Model.ObjectTypes = {{"Database", &TZefaDatabase::StaticClass()},
                            {"SQL Data View", &TZefaSQLDataView::StaticClass()}};
  form.Model.LinkTypes = {"ODBC"};
  form.Model.LinkTypeIndex = 0;
  const char* names[] = {"data_connections_type", "data_connections_database", "data_connections_direct",
                         "data_connections_sql_database"};
  const TDataConnectionPage pages[] = {TDataConnectionPage::ObjectType, TDataConnectionPage::Database,
                                       TDataConnectionPage::DirectDV, TDataConnectionPage::SQLDVGetDatabase};
  form.show();
  for (int i = 0; i < 4; ++i) {
    form.Model.Page = pages[i];
    form.Sync();
    Shot(&form, names[i]);
  }
}

}  // namespace
}  // namespace zefa::designer
