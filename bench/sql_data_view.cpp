// Fetching 1,000,000 rows of 10 mixed columns through an SQL data view over
// the ODBC driver (SQLite, and PostgreSQL when scripts/start-postgres.sh
// runs one: ZF_PG_HOST, ZF_PG_PORT), against a plain ODBC loop reading the
// same query as text; and parameter substitution in 1 MB of SQL with 2,000
// references.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/bench_main.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/data_view.h"
#include "runtime/data/database.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/link_registration.h"
#include "runtime/model/project_manager.h"

namespace {

using namespace zefa;

constexpr int kRows = 1000000;
const char* kQuery = "select i, b, d, s, m, dt, i2, s2, d2, n from t";
// Turned on by Setup once the PostgreSQL source is written; without it the bench_pg cases skip
// themselves.
bool gPg = false;

void Shell(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
}

void Setup() {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/zf-bench-odbc-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string db = dir + "/rows.db";
  const std::string create =
      "create table t (i integer, b bigint, d double precision, s varchar(20), m text, dt date, i2 integer, "
      "s2 varchar(20), d2 double precision, n integer);";
  // The recursion counts x from 1 up to kRows. Row x = 150 gets b = 150000450, d = 50, s =
  // 'name150', i2 = 50, s2 = 'city0' and d2 = 225; n is null in every row.
  Shell("sqlite3 " + db + " \"" + create +
        " insert into t with recursive c(x) as (select 1 union all select x + 1 from c where x < " +
        std::to_string(kRows) +
        ") select x, x * 1000003, x / 3.0, 'name' || x, 'memo ' || x, '2024-01-01', x % 100, 'city' || (x % 50), "
        "x * 1.5, null from c;\"");
  // The section names given here are what the Driver= entries in odbc.ini refer to. The temporary
  // stream closes at the end of the statement, so the file is complete by then.
  std::ofstream(dir + "/odbcinst.ini") << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                       << "[PostgreSQL]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so\n";
  std::ofstream ini(dir + "/odbc.ini");
  ini << "[bench_sqlite]\nDriver=SQLite3\nDatabase=" << db << "\n";
  const char* host = getenv("ZF_PG_HOST");
  const char* port = getenv("ZF_PG_PORT");
  if (host && port) {
    // The process id keeps the database names of runs side by side apart. The first command
    // connects to the postgres database because the new one does not exist yet.
    const std::string name = "zf_bench_" + std::to_string(getpid());
    const std::string psql = std::string("psql -X -q -h ") + host + " -p " + port + " -U postgres ";
    Shell(psql + "-d postgres -c 'create database " + name + "'");
    // The cast to bigint is needed here: at x = 1,000,000 the product is about 10^12, beyond
    // PostgreSQL's 32-bit integer. SQLite computes in 64 bits and needs none.
    Shell(psql + "-d " + name + " -c \"" + create +
          " insert into t select x, x::bigint * 1000003, x / 3.0, 'name' || x, 'memo ' || x, '2024-01-01', x % 100, "
          "'city' || (x % 50), x * 1.5, null from generate_series(1, " +
          std::to_string(kRows) + ") x;\"");
    // With UseDeclareFetch the driver reads through a cursor, 1,000 rows at a time, instead of
    // taking the whole million-row result into memory at once.
    ini << "[bench_pg]\nDriver=PostgreSQL\nServername=" << host << "\nPort=" << port << "\nDatabase=" << name
        << "\nUsername=postgres\nUseDeclareFetch=1\nFetch=1000\n";
    gPg = true;
  }
  // Closed by hand so that the text is on disk before the ODBC driver manager looks for it; the
  // destructor would run only after LoadLink.
  ini.close();
  // ODBCSYSINI names the directory that holds odbcinst.ini, ODBCINI the data source file itself.
  // Both are set before the link is loaded, so the sources written above are the ones found.
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
  TILLinkRegistration::LoadLink(ZF_ODBC_DRIVER);
}

void ViewFetch(benchmark::State& state, const char* dsn) {
  if (std::string(dsn) == "bench_pg" && !gPg) {
    state.SkipWithError("no PostgreSQL server");
    return;
  }
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  auto* db = Create<TZefaDatabase>(pm.get());
  db->SetLinkType("ODBC");
  db->GetAuthDesign()->SetDatasource(dsn);
  auto* view = Create<TZefaSQLDataView>(pm.get());
  view->SetName("T");
  view->SetDatabase(db);
  view->SetSQL(kQuery);
  // The fields are made once, after the database and the query are set, and stay out of the
  // measured time.
  CreateFields(view, nullptr, nullptr, true);
  int64_t rows = 0;
  for (auto _ : state) {
    // Opening and closing the view count towards the time, as running the query and freeing the
    // statement do in PlainOdbc.
    view->Open();
    for (view->First(); !view->Eof(); view->Next()) ++rows;
    view->Close();
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void PlainOdbc(benchmark::State& state, const char* dsn) {
  if (std::string(dsn) == "bench_pg" && !gPg) {
    state.SkipWithError("no PostgreSQL server");
    return;
  }
  SQLHENV env;
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  // ODBC requires the version to be set on the environment before a connection handle is allocated
  // from it.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLConnect(dbc, (SQLCHAR*)dsn, SQL_NTS, nullptr, 0, nullptr, 0);
  int64_t rows = 0;
  std::string value;
  for (auto _ : state) {
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    SQLExecDirect(st, (SQLCHAR*)kQuery, SQL_NTS);
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st, &cols);
    char buf[4096];
    while (SQLFetch(st) == SQL_SUCCESS) {
      for (SQLUSMALLINT c = 1; c <= cols; ++c) {
        SQLLEN ind = 0;
        // ODBC numbers columns from 1. The longest text in the table, 'memo 1000000', has 12
        // characters, so one call with this buffer fetches a value whole.
        SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &ind);
        // ind is the length in bytes without the closing zero, or SQL_NULL_DATA, which is
        // negative. The null column n therefore leaves the previous value in place.
        if (ind >= 0) value.assign(buf, static_cast<size_t>(ind));
        benchmark::DoNotOptimize(value);
      }
      ++rows;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
  }
  // Handles go in the reverse order of their making: statement, connection, environment. A
  // connection must be closed before its handle can be freed.
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void ApplyParams(benchmark::State& state) {
  // 20 parameters, each referenced 100 times, in about 1 MB of SQL.
  auto params = MakeOwned<TStringList>();
  for (int p = 0; p < 20; ++p) params->Add("Param" + std::to_string(p) + " = value" + std::to_string(p));
  std::string sql;
  const std::string filler(500, 'x');
  // r % 20 uses each name 100 times. A line is 534 bytes, or 535 with a two-digit number, which
  // makes 1,069,000 bytes in all.
  for (int r = 0; r < 2000; ++r) sql += "select " + filler + " from t where c = :Param" + std::to_string(r % 20) + ";\n";
  for (auto _ : state) benchmark::DoNotOptimize(TILLink::ApplyParams(sql, params.get()));
  state.counters["bytes"] = static_cast<double>(sql.size());
}

// One pass already reads a million rows, so the repeat count is fixed at one.
BENCHMARK_CAPTURE(ViewFetch, sqlite, "bench_sqlite")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(PlainOdbc, sqlite, "bench_sqlite")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(ViewFetch, postgresql, "bench_pg")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(PlainOdbc, postgresql, "bench_pg")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ApplyParams)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::None, Setup); }
