// The query builder: aliases for a schema whose tables share one initial,
// the generated text of a wide query, opening the builder's form on a
// 5,000-table SQLite schema, and the Results page's first rows of a
// million-row query (on PostgreSQL through the driver's declared cursor).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QTableView>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench/process_memory.h"
#include "designer/tools/query_builder/query_builder_dialog.h"
#include "designer/tools/query_builder/query_builder_form.h"
#include "designer/tools/query_builder/query_builder_wexo.h"
#include "runtime/classes/owned.h"
#include "runtime/data/database.h"
#include "runtime/data/links/link_registration.h"
#include "runtime/model/project_manager.h"
#include "runtime/units.h"

namespace {

using namespace zefa;
using namespace zefa::designer;

// Set by Setup when a PostgreSQL host and port are given; ResultsFirstRows skips its PostgreSQL
// case without it.
bool gPg = false;

// A failing command is reported on stderr and the run goes on; callers get no result to test.
void Shell(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
}

// A stand-in engine: the lists are filled by the benchmark.
class TListEngine : public TOQBEngine {
 public:
  using TOQBEngine::TOQBEngine;
  void SetQuerySQL(const std::string&, TStrings*) override {}
  void ReadTableList() override {}
  void ReadFieldList(const std::string&) override {}
  void CloseConnection() override {}
  TILDataSet* ResultDataSet() override { return nullptr; }
  void OpenResultQuery() override {}
  void CloseResultQuery() override {}
};

// All 10,000 names begin with T, so initials alone cannot tell the aliases apart and numbers are
// needed. The check comes after the last pass over the same list, so it also fails if numbering
// went on from an earlier pass instead of starting again.
void MakeTableAliases(benchmark::State& state) {
  TListEngine e(nullptr);
  // Appended, not "literal" + string: GCC 12 warns falsely on that at -O3.
  for (int i = 0; i < 10000; ++i) e.TableList.Add(std::string("T").append(std::to_string(i)));
  for (auto _ : state) e.MakeTableAliases();
  if (e.AliasList[9999] != "T10000") state.SkipWithError("unexpected alias");
}
BENCHMARK(MakeTableAliases)->Unit(benchmark::kMillisecond);

// Columns and Functions run in parallel: entry i of one belongs to entry i of the other, so both
// get an entry in each step, an empty one where there is no function. Every fifth column is
// summed, 200 in all. The text is never run, which is why the prefixes t0 to t6 need not match the
// alias c.
void GenerateSQL1000Columns(benchmark::State& state) {
  TListEngine e(nullptr);
  for (int i = 0; i < 1000; ++i) {
    e.Columns.Add(std::string("t").append(std::to_string(i % 7)).append(".column_").append(std::to_string(i)));
    e.Functions.Add(i % 5 ? "" : "SUM");
  }
  e.FromItems.Add("customer c");
  std::string text;
  for (auto _ : state) {
    e.GenerateSQL(text);
    benchmark::DoNotOptimize(text);
  }
  state.counters["lines"] = e.SQLLines.Count();
}
BENCHMARK(GenerateSQL1000Columns)->Unit(benchmark::kMicrosecond);

// Temporary directory for the databases and the ODBC configuration; made by Setup, removed at the
// end of main.
std::string gDir;

// The dsn is a section name in the odbc.ini that Setup writes. The database is created with pm as
// its owner, so callers do not free it.
TZefaDatabase* Database(TZefaProjectManager* pm, const char* dsn) {
  auto* db = Create<TZefaDatabase>(pm);
  db->SetLinkType("ODBC");
  db->GetAuthDesign()->SetDatasource(dsn);
  return db;
}

// The form made and its table list read, as Execute does before showing.
void OpenFormOn5000Tables(benchmark::State& state) {
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  TZefaDatabase* db = Database(pm.get(), "bench_qb_tables");
  // Engine and dialog are declared after the project and so go before it, while the database the
  // engine points to still exists.
  auto engine = MakeOwned<TOQBEngineWexo>(nullptr);
  engine->SetDatabase(db);
  auto dialog = MakeOwned<TOQBuilderDialog>(nullptr);
  dialog->SetOQBEngine(engine.get());
  int tables = 0;
  for (auto _ : state) {
    // Made and destroyed in each iteration, so closing the form is timed as well.
    TOQBForm form(dialog.get());
    form.ReadTables();
    form.LoadLayout("");
    tables = engine->TableList.Count();
  }
  state.counters["tables"] = tables;
}
BENCHMARK(OpenFormOn5000Tables)->Unit(benchmark::kMillisecond);

// The Results page: the query opened and its first block of rows read.
void ResultsFirstRows(benchmark::State& state, const char* dsn) {
  // Benchmarks are registered before main runs, when nothing is known of a server yet; the case
  // can therefore only be dropped here, at run time.
  if (std::string(dsn) == "bench_qb_pg" && !gPg) {
    state.SkipWithError("no PostgreSQL server");
    return;
  }
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  TZefaDatabase* db = Database(pm.get(), dsn);
  auto engine = MakeOwned<TOQBEngineWexo>(nullptr);
  engine->SetDatabase(db);
  TOQBResultModel model;
  long peak = 0;
  // The peak is reset just before the resident size is read, so peak minus before is the growth
  // during the loop. Memory used by earlier benchmarks then does not raise the peak.
  zefa::bench::ResetPeak();
  const long before = zefa::bench::StatusKiB("VmRSS");
  for (auto _ : state) {
    engine->SetQuerySQL("select i, s, d from big", nullptr);
    engine->OpenResultQuery();
    model.SetDataSet(engine->ResultDataSet());
    benchmark::DoNotOptimize(model.rowCount());
    // The model lets go of the data set before the engine closes the query behind it.
    model.Reset();
    engine->CloseResultQuery();
  }
  peak = zefa::bench::PeakKiB();
  state.counters["rows"] = TOQBResultModel::kBlock;
  state.counters["peak_growth_KiB"] = static_cast<double>(peak - before);
}
BENCHMARK_CAPTURE(ResultsFirstRows, sqlite, "bench_qb_sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ResultsFirstRows, postgresql, "bench_qb_pg")->Unit(benchmark::kMillisecond);

void Setup() {
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char tmpl[] = "/tmp/zf-bench-qb-XXXXXX";
  gDir = mkdtemp(tmpl);
  const std::string tables = gDir + "/tables.db", rows = gDir + "/rows.db";
  {
    // The stream lives in a block of its own so that the script is flushed and closed before
    // sqlite3 reads it. One transaction around the 5,000 statements spares a commit for each
    // table.
    std::ofstream sql(gDir + "/tables.sql");
    sql << "begin;\n";
    for (int i = 0; i < 5000; ++i) sql << "create table t" << i << " (id integer, name text);\n";
    sql << "commit;\n";
  }
  Shell("sqlite3 " + tables + " < " + gDir + "/tables.sql");
  // The recursive select counts x from 1 to 1,000,000; x = 3 gives the row 3, 'name3', 1.0. The
  // PostgreSQL table below gets the same rows from generate_series.
  Shell("sqlite3 " + rows +
        " \"create table big (i integer, s text, d double precision); insert into big with recursive c(x) as "
        "(select 1 union all select x + 1 from c where x < 1000000) select x, 'name' || x, x / 3.0 from c;\"");
  std::ofstream(gDir + "/odbcinst.ini") << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                        << "[PostgreSQL]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so\n";
  // Stays open until the PostgreSQL section may have been added; it has to be closed before the
  // driver manager reads it.
  std::ofstream ini(gDir + "/odbc.ini");
  ini << "[bench_qb_tables]\nDriver=SQLite3\nDatabase=" << tables << "\n"
      << "[bench_qb_sqlite]\nDriver=SQLite3\nStepAPI=1\nDatabase=" << rows << "\n";
  const char* host = getenv("ZF_PG_HOST");
  const char* port = getenv("ZF_PG_PORT");
  if (host && port) {
    // The process id in the name keeps runs at the same time on one server apart.
    const std::string name = "zf_bench_qb_" + std::to_string(getpid());
    const std::string psql = std::string("psql -X -q -h ") + host + " -p " + port + " -U postgres ";
    Shell(psql + "-d postgres -c 'create database " + name + "'");
    Shell(psql + "-d " + name +
          " -c \"create table big (i integer, s text, d double precision); insert into big select x, 'name' || x, "
          "x / 3.0 from generate_series(1, 1000000) x;\"");
    // With UseDeclareFetch the driver reads through a cursor, 1,000 rows at a time, instead of
    // taking the whole million into memory when the query opens.
    ini << "[bench_qb_pg]\nDriver=PostgreSQL\nServername=" << host << "\nPort=" << port << "\nDatabase=" << name
        << "\nUsername=postgres\nUseDeclareFetch=1\nFetch=1000\n";
    gPg = true;
  }
  ini.close();
  // unixODBC looks for odbcinst.ini in the directory ODBCSYSINI and takes ODBCINI as the path of
  // the data source file. Both replace values already set, and come before the link is loaded.
  setenv("ODBCSYSINI", gDir.c_str(), 1);
  setenv("ODBCINI", (gDir + "/odbc.ini").c_str(), 1);
  TILLinkRegistration::LoadLink(ZF_ODBC_DRIVER);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  InitializeUnits();
  // Runs after the units are initialized, as it loads a link, and before the benchmarks, which
  // need its data sources. The databases are built whichever benchmarks the command line selects.
  Setup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Shell("rm -rf " + gDir);
  FinalizeUnits();
  return 0;
}
