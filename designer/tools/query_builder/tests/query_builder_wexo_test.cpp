// The engine on a project database reached through the ODBC driver, on
// SQLite and (when a server runs) PostgreSQL.
#include <gtest/gtest.h>

#include "designer/tools/query_builder/query_builder_form.h"
#include "designer/tools/query_builder/query_builder_wexo.h"
#include "designer/tools/query_builder/tests/query_builder_fixture.h"
#include "runtime/classes/owned.h"
#include "runtime/data/database.h"
#include "runtime/model/project_manager.h"

// The PostgreSQL driver keeps a few blocks of its own (through its copy of
// the driver manager's ini reader) to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:psqlodbca.so\nleak:libodbcinst.so\nleak:libfontconfig.so";
}

namespace zefa::designer {
namespace {

using namespace qbtest;

class QueryBuilderWexo : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    Odbc();
    if (GetParam() && !Pg().Ok()) GTEST_SKIP() << "no PostgreSQL server";
    db = Create<TZefaDatabase>(pm.get());
    db->SetName("DB");
    db->SetLinkType("ODBC");
    db->GetAuthDesign()->SetDatasource(Dsn());
    engine->SetDatabase(db);
  }
  const char* Dsn() const { return GetParam() ? "zf_qb_pg" : "zf_qb_sqlite"; }
  TOwned<TZefaProjectManager> pm{Create<TZefaProjectManager>(nullptr)};
  TZefaDatabase* db = nullptr;
  TOwned<TOQBEngineWexo> engine{Create<TOQBEngineWexo>(nullptr)};
};

INSTANTIATE_TEST_SUITE_P(Odbc, QueryBuilderWexo, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

std::vector<std::string> Lines(const TStrings& l) {
  std::vector<std::string> r;
  for (int i = 0; i < l.Count(); ++i) r.push_back(l[i]);
  return r;
}

TEST_P(QueryBuilderWexo, TablesAsIsqlListsThemOnOneLink) {
  engine->ReadTableList();
  std::vector<std::string> want;
  const std::string out = Shell(std::string("echo help | isql -b -c -d'|' ") + Dsn());
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ls(line);
    for (std::string x; std::getline(ls, x, '|');) f.push_back(x);
    if (f.size() > 3 && (f[3] == "TABLE" || f[3] == "VIEW"))
      want.push_back(f[2].find(' ') == std::string::npos ? f[2] : "\"" + f[2] + "\"");
  }
  EXPECT_EQ(Lines(engine->TableList), want);
  EXPECT_TRUE(db->Active());
  EXPECT_TRUE(engine->OpenedDatabase());
  TILLink* first = engine->Link;
  engine->ReadTableList();
  engine->ReadFieldList("\"Order Details\"");
  EXPECT_EQ(engine->Link, first);
  EXPECT_EQ(db->UseCount(), 1);
  EXPECT_EQ(Lines(engine->FieldList), (std::vector<std::string>{"*", "orderno", "line", "note"}));
  engine->CloseConnection();
  EXPECT_FALSE(db->Active());
  EXPECT_EQ(db->UseCount(), 0);
  EXPECT_EQ(engine->Link, nullptr);
}

TEST_P(QueryBuilderWexo, QueryMadeNotOpenedParametersEvaluated) {
  TStringList params;
  params.SetText("N='11'\r\nGONE=''");
  engine->SetQuerySQL("select orderno from orders where orderno = :N or ':GONE' = 'x'", &params);
  ASSERT_TRUE(engine->ResultDataSet());
  EXPECT_FALSE(engine->ResultDataSet()->Active());
  EXPECT_EQ(params.Count(), 2);  // the caller's lines are left alone
  engine->OpenResultQuery();
  TILDataSet* ds = engine->ResultDataSet();
  ASSERT_TRUE(ds->Active());
  ds->First();
  ASSERT_FALSE(ds->Eof());
  EXPECT_EQ(ds->Field(0)->AsString(), "11");
  ds->Next();
  EXPECT_TRUE(ds->Eof());
  engine->CloseResultQuery();
  EXPECT_FALSE(ds->Active());
  engine->SetQuerySQL("select nonsense", nullptr);
  EXPECT_THROW(engine->OpenResultQuery(), std::exception);
  // The engine keeps its state after a failure.
  EXPECT_TRUE(engine->Link);
}

// A database someone else opened lends its link without being closed here.
TEST_P(QueryBuilderWexo, DatabaseOpenedElsewhereStaysOpen) {
  db->Open();
  TILLink* theirs = db->GetLink();
  engine->ReadTableList();
  EXPECT_FALSE(engine->OpenedDatabase());
  EXPECT_EQ(engine->Link, theirs);
  EXPECT_EQ(db->UseCount(), 2);
  engine->CloseConnection();
  EXPECT_TRUE(db->Active());
  EXPECT_EQ(db->UseCount(), 1);
  db->ReleaseLink(theirs);
  // Freed with a link held: the link goes back and the database closes.
  db->Close();
  engine->ReadTableList();
  engine.reset();
  EXPECT_FALSE(db->Active());
  EXPECT_EQ(db->UseCount(), 0);
}

// The Results page's rows come in blocks as the view asks for them.
TEST_P(QueryBuilderWexo, ResultRowsAreReadAsShown) {
  const char* sql = GetParam() ? "select x from generate_series(1, 1000) x"
                               : "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000) "
                                 "select x from c";
  engine->SetQuerySQL(sql, nullptr);
  engine->OpenResultQuery();
  TOQBResultModel model;
  model.SetDataSet(engine->ResultDataSet());
  EXPECT_EQ(model.rowCount(), TOQBResultModel::kBlock);
  EXPECT_TRUE(model.canFetchMore({}));
  while (model.canFetchMore({})) model.fetchMore({});
  EXPECT_EQ(model.rowCount(), 1000);
  EXPECT_EQ(model.data(model.index(999, 0), Qt::DisplayRole).toString(), "1000");
  model.Reset();
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_P(QueryBuilderWexo, DatabaseFreedFirst) {
  engine->SetQuerySQL("select 1", nullptr);
  db->free();
  EXPECT_EQ(engine->GetDatabase(), nullptr);
  EXPECT_EQ(engine->ResultDataSet(), nullptr);
  EXPECT_THROW(engine->ReadTableList(), std::exception);
}

}  // namespace
}  // namespace zefa::designer
