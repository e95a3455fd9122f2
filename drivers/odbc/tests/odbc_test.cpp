// The ODBC driver against SQLite (libsqliteodbc) and a private PostgreSQL
// server (odbc-postgresql; started by scripts/start-postgres.sh, its place
// in ZF_PG_HOST and ZF_PG_PORT, else those tests skip), with the driver
// manager pointed at ini files of the test's own; and SQL data views over
// it, compared with what the command-line clients read.
#include <gtest/gtest.h>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "drivers/odbc/odbc_link.h"
#include "drivers/odbc/odbc_values.h"
#include "platform/wait_interrupt.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_view.h"
#include "runtime/data/database.h"
#include "runtime/data/links/link_config.h"
#include "runtime/data/links/link_registration.h"
#include "runtime/data/testing/memory_data_view.h"
#include "runtime/model/bands.h"
#include "runtime/model/data_band.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "testing/hostile_params.h"
#include "testing/link_testing.h"
#include "testing/shell.h"
#include "testing/sqlite_declarations.h"
#include "testing/unresponsive_server.h"

// The PostgreSQL driver keeps a few blocks of its own (through its copy of
// the driver manager's ini reader) to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:psqlodbca.so\nleak:libodbcinst.so\nleak:libfontconfig.so";
}

namespace zefa {
namespace {

using zefa::testing::Shell;

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == sep) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// The test's ODBC set-up, made once: the ini files, the SQLite fixture and,
// when a server runs, a PostgreSQL database with the same fixture; the
// driver library loaded as a host loads it.
struct TOdbcFixture {
  std::string dir, sqliteDb, pgHost, pgPort, pgDb;
  bool pg = false;

  TOdbcFixture() {
    char tmpl[] = "/tmp/zf-odbc-XXXXXX";
    dir = mkdtemp(tmpl);
    sqliteDb = dir + "/fixture.db";
    const std::string fixture = std::string(ZF_TEST_DATA) + "/fixture.sql";
    Shell("sqlite3 '" + sqliteDb + "' < '" + fixture + "'");
    Shell("sqlite3 '" + sqliteDb +
        "' \"create table odd (d date, n numeric, b blob, i integer); insert into odd values ('not a date', "
        "123456789012345678901234567890, x'fffe41', 5000000000); insert into odd values ('2024-02-30', 1.5, null, "
        "null);\"");
    const char* host = getenv("ZF_PG_HOST");
    const char* port = getenv("ZF_PG_PORT");
    if (host && port && *host && *port) {
      pgHost = host;
      pgPort = port;
      pgDb = "zf_links_" + std::to_string(getpid());
      Shell(Psql("postgres") + " -c 'create database " + pgDb + "' 2>&1");
      Shell(Psql(pgDb) + " -f '" + fixture + "' 2>&1");
      pg = Shell(Psql(pgDb) + " -c 'select count(*) from orders'") == "6\n";
    }
    std::ofstream(dir + "/odbcinst.ini") << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                         << "[PostgreSQL]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so\n";
    std::ofstream ini(dir + "/odbc.ini");
    ini << "[zf_sqlite]\nDriver=SQLite3\nDatabase=" << sqliteDb << "\n"
        << "[zf_sqlite_big]\nDriver=SQLite3\nBigInt=1\nDatabase=" << sqliteDb << "\n";
    if (pg)
      ini << "[zf_pg]\nDriver=PostgreSQL\nServername=" << pgHost << "\nPort=" << pgPort << "\nDatabase=" << pgDb
          << "\nUsername=postgres\nUseDeclareFetch=1\n";
    ini.close();
    std::ofstream(dir + "/sys_odbc.ini").close();
    // The driver manager unloads a driver with its last connection; kept
    // mapped, the leak checker can still name the driver's blocks.
    for (const char* lib : {"psqlodbca.so", "libsqlite3odbc.so"})
      dlopen((std::string("/usr/lib/x86_64-linux-gnu/odbc/") + lib).c_str(), RTLD_NOW | RTLD_NODELETE);
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    TILLinkRegistration::LoadLink(ZF_ODBC_DRIVER);
  }
  std::string Psql(const std::string& db) const {
    return "psql -X -q -v ON_ERROR_STOP=1 -h '" + pgHost + "' -p " + pgPort + " -U postgres -d " + db + " -At";
  }
  // Rows of fields as the command-line client prints them; "<null>" for null.
  std::vector<std::vector<std::string>> Query(bool postgres, const std::string& sql) const {
    // From a file: the text reaches the client as it stands, whatever it
    // holds.
    const std::string file = dir + "/query.sql";
    std::ofstream(file) << sql << "\n;";
    const std::string out =
        postgres ? Shell(Psql(pgDb) + " -F \"$(printf '\\037')\" -R \"$(printf '\\036')\" -P null='<null>' -f '" + file + "'")
                 : Shell("sqlite3 -batch -noheader -list -separator \"$(printf '\\037')\" -newline \"$(printf '\\036')\" -nullvalue '<null>' '" +
                       sqliteDb + "' < '" + file + "'");
    std::vector<std::vector<std::string>> rows;
    const std::string text = !out.empty() && out.back() == '\n' ? out.substr(0, out.size() - 1) : out;
    for (const std::string& r : Split(text, '\x1e'))
      if (!r.empty() && r != "\n") rows.push_back(Split(r, '\x1f'));
    return rows;
  }
};

TOdbcFixture& Fixture() {
  static TOdbcFixture f;
  return f;
}

// The back ends to run a test on: SQLite always, PostgreSQL when a server
// runs.
class Backends : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    Fixture();
    if (GetParam() && !Fixture().pg) GTEST_SKIP() << "no PostgreSQL server (scripts/start-postgres.sh)";
  }
  bool Pg() const { return GetParam(); }
  const char* Dsn() const { return Pg() ? "zf_pg" : "zf_sqlite"; }
  TOwned<TILLink> Connected() {
    TOwned<TILLink> link(TILLink::CreateLink("odbc", nullptr));
    link->Datasource = Dsn();
    link->Open();
    return link;
  }
};

INSTANTIATE_TEST_SUITE_P(Odbc, Backends, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

// The SQLite driver reports every TEXT column as a long character column; a
// text column is still a string field, and a computed column is named by
// its text, not by what follows its last dot.
TEST(OdbcLink, SqliteDeclarationsAndComputedColumns) {
  Fixture();
  std::ofstream(Fixture().dir + "/decls.sql") << testing::SqliteDeclarationsScript();
  Shell("sqlite3 '" + Fixture().sqliteDb + "' < '" + Fixture().dir + "/decls.sql'");
  TOwned<TILLink> link(TILLink::CreateLink("odbc", nullptr));
  link->Datasource = "zf_sqlite";
  link->Open();
  TOwned<TILDataSet> ds(link->CreateDataSet("select * from decls", true, nullptr));
  const auto& table = testing::SqliteDeclarations();
  ASSERT_EQ(ds->FieldCount(), static_cast<int>(table.size()));
  for (size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(MapFieldType(ds->Field(static_cast<int>(i))->DataType()), table[i].Type) << table[i].Declared;
  TOwned<TILDataSet> computed(
      link->CreateDataSet("select upper(d.c0), sum(d.c11) as total, d.c3 from decls d", true, nullptr));
  ASSERT_EQ(computed->FieldCount(), 3);
  EXPECT_EQ(computed->Field(0)->FieldName(), "upper(d.c0)");
  EXPECT_EQ(computed->Field(1)->FieldName(), "total");
  EXPECT_EQ(computed->Field(2)->FieldName(), "c3");
  EXPECT_EQ(MapFieldType(computed->Field(0)->DataType()), dtString);
}

// A whole number as a driver hands it over reads as the C library reads it,
// whichever way it is read: plain digits, signs, blanks, overflow, rubbish.
TEST(OdbcValues, WholeNumbersReadAsTheCLibraryReadsThem) {
  const struct {
    std::string text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"-17", true, -17},
      {"007", true, 7},
      {"+5", true, 5},
      {" 12", true, 12},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    int64_t v = -1;
    EXPECT_EQ(ParseInt64(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(OdbcDriver, LoadsAsTheOneLinkTypeAndExportsOnlyInit) {
  Fixture();
  auto names = MakeOwned<TStringList>();
  GILLinks->GetLinkNames(names.get());
  EXPECT_EQ(names->CommaText(), "ODBC");
  EXPECT_STREQ(GILLinks->FindLink("odbc", true)->ConfigClass->Name, "TformILConfigODBC");
  EXPECT_EQ(Shell("nm -D --defined-only '" ZF_ODBC_DRIVER "' | awk '{print $3}'"), "Init\n");
}

TEST(OdbcDriver, DialogListsTheDriverManagersSources) {
  Fixture();
  std::vector<std::string> want;
  for (const std::string& line : Split(Shell("odbcinst -q -s"), '\n'))
    if (line.size() > 2) want.push_back(line.substr(1, line.size() - 2));
  TformILConfigODBC form;
  form.FormCreate();
  EXPECT_EQ(form.cbDataSourceItems, want);
  EXPECT_EQ(form.cbDataSourceIndex, 0);
  form.Load("unknown", "a=1", " me ", "pw");  // not listed: nothing selected, the name empty
  EXPECT_EQ(form.cbDataSourceIndex, -1);
  EXPECT_EQ(form.cbDataSourceText, "");
  form.Load("ZF_SQLITE", "a=1", " me ", "pw");
  EXPECT_EQ(form.cbDataSourceText, "zf_sqlite");
  form.memoParams = "x=1\ny=2";
  std::string ds, opt, user, pw;
  form.Store(ds, opt, user, pw);
  EXPECT_EQ(ds + "|" + opt + "|" + user + "|" + pw, "zf_sqlite|x=1\ny=2| me |pw");
}

// Answers the next modal dialog: fills what Fill sets, then presses the
// button named Button.
void AnswerDialog(std::function<void(QWidget*)> Fill, const char* Button) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, Fill, Button] {
    QWidget* d = QApplication::activeModalWidget();
    if (!d) return;
    timer->stop();
    timer->deleteLater();
    Fill(d);
    d->findChild<QPushButton*>(Button)->click();
  });
  timer->start(10);
}

TEST(OdbcDriver, DialogFormThroughTheLoadedDriver) {
  Fixture();
  std::string ds = "zf_sqlite", opt = "a=1", user = "me", pw = "pw";
  AnswerDialog([](QWidget* d) { d->findChild<QLineEdit*>("editUsername")->setText(" other "); }, "butnCancel");
  EXPECT_FALSE(TILConfig::Edit("ODBC", ds, opt, user, pw));
  EXPECT_EQ(ds + "|" + opt + "|" + user + "|" + pw, "zf_sqlite|a=1|me|pw");
  AnswerDialog(
      [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "ODBC Connection Parameters");
        EXPECT_EQ(d->findChild<QComboBox*>("cbDataSource")->currentText(), "zf_sqlite");
        EXPECT_EQ(d->findChild<QLineEdit*>("editPassword")->echoMode(), QLineEdit::Password);
        d->findChild<QPlainTextEdit*>("memoParams")->setPlainText("x=1\ny=2");
        d->findChild<QLineEdit*>("editUsername")->setText(" other ");
      },
      "butnOk");
  EXPECT_TRUE(TILConfig::Edit("odbc", ds, opt, user, pw));
  EXPECT_EQ(ds + "|" + opt + "|" + user + "|" + pw, "zf_sqlite|x=1\ny=2| other |pw");
}

// The form every driver carries for a link type without a dialog of its
// own: Cancel changes nothing; OK gives the texts untrimmed, the options as
// lines each ended by a line break.
TEST(DefaultDialog, OkGivesTheTextsAndCancelChangesNothing) {
  InstallDefaultForm();
  std::string ds = " src ", opt = "a=1", user = "me", pw = "pw";
  AnswerDialog([](QWidget* d) { d->findChild<QLineEdit*>("editDatasource")->setText("other"); }, "butnCancel");
  EXPECT_FALSE(TformILConfigDefault::Execute(ds, opt, user, pw));
  EXPECT_EQ(ds + "|" + opt + "|" + user + "|" + pw, " src |a=1|me|pw");
  AnswerDialog(
      [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Database Connection Parameters");
        EXPECT_EQ(d->findChild<QLineEdit*>("editDatasource")->text(), " src ");
        EXPECT_EQ(d->findChild<QPlainTextEdit*>("memoOptions")->toPlainText(), "a=1");
        EXPECT_EQ(d->findChild<QLineEdit*>("editPassword")->echoMode(), QLineEdit::Password);
        d->findChild<QPlainTextEdit*>("memoOptions")->setPlainText("x=1");
        d->findChild<QLineEdit*>("editUsername")->setText(" other ");
      },
      "butnOk");
  EXPECT_TRUE(TformILConfigDefault::Execute(ds, opt, user, pw));
  EXPECT_EQ(ds + "|" + opt + "|" + user + "|" + pw, " src |x=1\r\n| other |pw");
  AnswerDialog([](QWidget* d) { d->findChild<QPlainTextEdit*>("memoOptions")->setPlainText(""); }, "butnOk");
  EXPECT_TRUE(TformILConfigDefault::Execute(ds, opt, user, pw));
  EXPECT_EQ(opt, "");
}

TEST_P(Backends, TableListEqualsIsqlAndRefusals) {
  auto link = Connected();
  auto tables = MakeOwned<TStringList>();
  link->ListTables(tables.get());
  std::vector<std::string> got, want;
  for (int i = 0; i < tables->Count(); ++i) got.push_back(tables->Get(i));
  const std::vector<std::string> lines = Split(Shell(std::string("echo help | isql -b -c -d'|' ") + Dsn()), '\n');
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto f = Split(lines[i], '|');
    if (f.size() > 3 && (f[3] == "TABLE" || f[3] == "VIEW")) want.push_back(f[2]);
  }
  EXPECT_EQ(got, want);
  EXPECT_NE(std::find(got.begin(), got.end(), "big_orders"), got.end());  // views too
  link->GetTableList(tables.get());
  EXPECT_NE(tables->IndexOf("\"Order Details\""), -1);

  struct Refusal {
    std::function<void()> call;
    const char* message;
  } refusals[] = {
      {[&] { link->ExecSQL("delete from orders", -1); }, "EXECSQL: Not implemented"},
      {[&] { link->GetViewList(tables.get()); }, "GETVIEWLIST: Not implemented"},
      {[&] { link->GetStoredProcList(tables.get()); }, "GETSTOREDPROCLIST: Not implemented"},
      {[&] { link->Generator("g", 1); }, "GENERATOR: Not implemented"},
  };
  for (const auto& r : refusals) {
    try {
      r.call();
      ADD_FAILURE() << r.message;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
}

TEST_P(Backends, RollbackLeavesTheRowsAndReturnsToAutomaticCommit) {
  auto link = Connected();
  link->StartTransaction();
  TOwned<TILDataSet>(link->CreateDataSet("update customers set name = 'Changed' where custno = :c", true,
                                         [] {
                                           static TStringList p;
                                           p.SetText("c=1");
                                           return &p;
                                         }()));
  link->Rollback();
  EXPECT_EQ(link->TransactionDepth, 0);
  EXPECT_EQ(Fixture().Query(Pg(), "select name from customers where custno = 1"),
            (std::vector<std::vector<std::string>>{{"Alpha"}}));
  // Automatic commit again: a change is seen at once, and put back.
  TOwned<TILDataSet>(link->CreateDataSet("update customers set city = 'Bergen' where custno = 1", true, nullptr));
  EXPECT_EQ(Fixture().Query(Pg(), "select city from customers where custno = 1")[0][0], "Bergen");
  TOwned<TILDataSet>(link->CreateDataSet("update customers set city = 'Oslo' where custno = 1", true, nullptr));
  EXPECT_THROW(TOwned<TILDataSet>(link->CreateDataSet("select * from no_such_table", true, nullptr)), std::exception);
}

using testing::TRows;
using testing::Read;
using testing::Rows;

TOwned<TStringList> ParamLines(const std::string& text) {
  auto lines = MakeOwned<TStringList>();
  lines->SetText(text);
  return lines;
}

// A query asked for again with other parameter values (a detail query per
// master row) reads what the text with the values written in reads, however
// the driver runs it.
TEST_P(Backends, RepeatedQueriesReadWhatTheirTextReads) {
  auto link = Connected();
  struct Case {
    const char* sql;
    std::vector<const char*> values;  // for :k, one query each, in turn
  } cases[] = {
      {"select orderno, custno from orders where custno = :k order by orderno", {"2", "1", "99", "2", "3"}},
      // Compared with an expression or a number instead of a column.
      {"select count(*) as n from orders where custno + 0 = :k", {"1", "2"}},
      {"select count(*) as n from orders where 2 = :k", {"2", "3"}},
      {"select orderno from orders where orderno >= :kx and custno<>:k order by orderno", {"13", "2", "0"}},
      {"select orderno from orders where big = :k", {"9223372036854775807", "42", "9007199254740993"}},
      // Values and places where a number and a bound value differ.
      {"select orderno from orders where custno = :k order by orderno", {"-1", "01", "1.0", "2 ", "(1)"}},
      {"select orderno from orders order by :k", {"1"}},
      {"select orderno from orders where note = ':k' or custno = :k", {"1", "3"}},
      {"select orderno from orders where custno = :k -- = :k\n order by 1", {"2", "1"}},
  };
  for (const auto& c : cases)
    for (const char* v : c.values) {
      auto params = ParamLines(std::string("k=") + v);
      const std::string text = TILLink::ApplyParams(c.sql, params.get());
      TOwned<TILDataSet> ds(link->CreateDataSet(c.sql, true, params.get()));
      EXPECT_EQ(Rows(ds.get()), Fixture().Query(Pg(), text)) << text;
      // Read again from the start: the same rows.
      ds->First();
      EXPECT_EQ(Rows(ds.get()), Fixture().Query(Pg(), text)) << text;
    }

  // Two data sets of one query open at once, each with its own value.
  const char* sql = "select orderno from orders where custno = :k order by orderno";
  auto one = ParamLines("k=1"), two = ParamLines("k=2");
  TOwned<TILDataSet> a(link->CreateDataSet(sql, true, one.get()));
  TOwned<TILDataSet> b(link->CreateDataSet(sql, true, two.get()));
  EXPECT_EQ(a->Field(0)->AsString(), "10");
  EXPECT_EQ(b->Field(0)->AsString(), "12");
  a->Next();
  b->Next();
  EXPECT_EQ(a->Field(0)->AsString(), "11");
  EXPECT_EQ(b->Field(0)->AsString(), "14");
  EXPECT_EQ(Rows(b.get()), (TRows{{"14"}, {"15"}}));
  b.reset();

  // A query kept for its next use holds nothing open: another connection
  // writes at once.
  if (!Pg()) {
    a.reset();
    TOwned<TILDataSet>(link->CreateDataSet(sql, true, one.get()));
    EXPECT_EQ(Shell("sqlite3 -cmd '.timeout 0' '" + Fixture().sqliteDb +
                    "' \"update customers set city = city where custno = 1\" 2>&1"),
              "");
  }

  // A data set left open over a reconnect reads nothing more and goes
  // quietly; the link runs the query as before.
  b.reset(link->CreateDataSet(sql, true, two.get()));
  link->SetActive(false);
  link->SetActive(true);
  b.reset();
  TOwned<TILDataSet> c(link->CreateDataSet(sql, true, two.get()));
  EXPECT_EQ(Rows(c.get()), (TRows{{"12"}, {"14"}, {"15"}}));
}

// Hostile values in every kind of literal, after comments and quoted names
// that hold apostrophes: each is read as the data it is, the text the link
// would run with it written in reads the same through the command-line
// client, and the sentinel table survives.
TEST_P(Backends, ParameterValuesNeverChangeTheStatement) {
  using namespace zefa::testing;
  auto link = Connected();
  const TSqlDialect dialect = Pg() ? TSqlDialect::PostgreSql() : TSqlDialect::Sqlite();
  ExpectHostileValuesRead(
      *link, "customers", "name", Pg() ? THostileDialect::PostgreSql : THostileDialect::Sqlite, dialect,
      [this](const std::string& text) { return Fixture().Query(Pg(), text); },
      [this](const std::string& value, const std::string& error) {
        // The SQLite driver scans the text itself and takes an apostrophe in
        // a comment or a quoted name for a quote: it then cannot find the
        // placeholder, and refuses the text with the value written in
        // because of the ";" it sees outside a literal. An error, never
        // another statement.
        return !Pg() && value.find(';') != std::string::npos &&
               error.find("only one SQL statement allowed") != std::string::npos;
      });
  EXPECT_EQ(Fixture().Query(Pg(), "select count(*) from secret"), (TRows{{"1"}}));
  // Bound and pasted alike read a value compared with a number as the
  // literal would be.
  auto one = ParamLines("k=1");
  EXPECT_EQ(Read(*link, "select name from customers where custno = ':k'", one.get()), (TRows{{"Alpha"}}));
}

// A master row's values outside quotes: only the rows each selects as data,
// every table left.
TEST_P(Backends, MasterRowValuesOutsideQuotesAreValues) {
  auto link = Connected();
  zefa::testing::ExpectMasterValuesRead(*link, "customers", "custno", "name");
}

// An error of one execution (a value the back end cannot compute) leaves
// the query usable with the next value, and says what the text would say.
TEST_P(Backends, ErrorOfOneValueLeavesTheQueryUsable) {
  auto link = Connected();
  // Order 11's big minus one is the smallest 64-bit integer, whose absolute
  // value does not fit.
  const char* sql = "select abs(big - 1) as a from orders where orderno = :o";
  auto error = [&](const char* value) {
    auto params = ParamLines(std::string("o=") + value);
    try {
      TOwned<TILDataSet>(link->CreateDataSet(sql, true, params.get()));
    } catch (const EODBCError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  auto first = [&](const char* value) {
    auto params = ParamLines(std::string("o=") + value);
    TOwned<TILDataSet> ds(link->CreateDataSet(sql, true, params.get()));
    return ds->Eof() ? std::string("<none>") : ds->Field(0)->AsString();
  };
  EXPECT_EQ(first("10"), "9007199254740992");
  const std::string bound = error("11");
  EXPECT_FALSE(bound.empty());
  EXPECT_EQ(bound, error("011"));  // the same query as written-out text
  EXPECT_EQ(first("10"), "9007199254740992");
  EXPECT_EQ(first("13"), "1");
  EXPECT_EQ(first("99"), "<none>");
  EXPECT_FALSE(error("11").empty());
  EXPECT_EQ(first("15"), "41");
}

// Rows are fetched into bound columns, in blocks where the driver allows:
// values of every length (none, at the edges of a column's place in the
// block, far longer than it, longer than the column's declared size), nulls
// and bytes come whole from every row of a block, read again from the start
// and through a query prepared once for several values; a row that fails
// ends the reading after the rows before it.
TEST_P(Backends, RowsOfEveryLengthAcrossFetchBlocks) {
  const size_t lengths[] = {0, 1, 30, 31, 32, 33, 254, 255, 256, 257, 5000, 70000};
  TRows expected;
  std::string sql = "create table lengths (n integer, t varchar(40), b " + std::string(Pg() ? "bytea" : "blob") +
                    ", m text);\n";
  for (int n = 1; n <= 150; ++n) {
    const size_t len = lengths[static_cast<size_t>(n * 7) % std::size(lengths)];
    std::string t;
    for (size_t i = 0; i < len; ++i) t += static_cast<char>('a' + (i * 31 + static_cast<size_t>(n)) % 26);
    std::string bytes, hex;
    for (size_t i = 0; i < (n % 5 == 0 ? 1000 : 3); ++i) {
      bytes += static_cast<char>((i * 13 + static_cast<size_t>(n)) % 256);
      hex += "0123456789abcdef"[(bytes.back() & 0xf0) >> 4];
      hex += "0123456789abcdef"[bytes.back() & 0x0f];
    }
    const bool nulls = n % 11 == 0;
    sql += "insert into lengths values (" + std::to_string(n) + ", '" + t.substr(0, 40) + "', " +
           (nulls ? "null" : Pg() ? "'\\x" + hex + "'::bytea" : "x'" + hex + "'") + ", " +
           (nulls ? "null" : "'" + t + "'") + ");\n";
    expected.push_back({std::to_string(n), t.substr(0, 40), nulls ? "<null>" : bytes, nulls ? "<null>" : t});
  }
  const std::string file = Fixture().dir + "/lengths.sql";
  std::ofstream(file) << sql;
  if (Pg())
    Shell(Fixture().Psql(Fixture().pgDb) + " -c 'drop table if exists lengths' -f '" + file + "' 2>&1");
  else
    Shell("sqlite3 '" + Fixture().sqliteDb + "' 'drop table if exists lengths' '.read " + file + "' 2>&1");

  auto link = Connected();
  TOwned<TILDataSet> ds(link->CreateDataSet("select n, t, b, m from lengths order by n", true, nullptr));
  EXPECT_EQ(Rows(ds.get()), expected);
  ds->First();
  EXPECT_EQ(Rows(ds.get()), expected);
  // Prepared once, run for each value: the bound columns stay right.
  for (const char* k : {"40", "3", "149", "3"}) {
    auto params = ParamLines(std::string("k=") + k);
    const size_t from = static_cast<size_t>(std::atoi(k)) - 1;
    EXPECT_EQ(Read(*link, "select n, t, b, m from lengths where n >= :k order by n", params.get()),
              TRows(expected.begin() + static_cast<long>(from), expected.end()))
        << k;
  }

  // Row 100 cannot be computed: the rows before it come as they are (those
  // the back end hands over before its error), then the error, and the link
  // goes on.
  const std::string failing =
      Pg() ? "select n, m from lengths order by n, 1 / (n - 100)"
           : "select n, m, abs(case when n = 100 then -9223372036854775807 - 1 else n end) from lengths order by n";
  TRows before;
  ds.reset(link->CreateDataSet(failing, false, nullptr));
  EXPECT_THROW(
      {
        for (ds->Open(); !ds->Eof(); ds->Next())
          before.push_back({ds->Field(0)->AsString(), ds->Field(1)->IsNull() ? "<null>" : ds->Field(1)->AsString()});
      },
      EODBCError);
  ASSERT_LT(before.size(), 100u);
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(before[i], (std::vector<std::string>{expected[i][0], expected[i][3]}));
  ds.reset();
  EXPECT_EQ(Read(*link, "select count(*) from lengths"), (TRows{{"150"}}));
}

// A project with an ODBC database on the back end and an SQL data view.
struct TProject {
  TOwned<TZefaProjectManager> pm{Create<TZefaProjectManager>(nullptr)};
  TZefaDatabase* db = nullptr;
  explicit TProject(const char* dsn) {
    db = Create<TZefaDatabase>(pm.get());
    db->SetName("DB");
    db->SetLinkType("ODBC");
    db->GetAuthDesign()->SetDatasource(dsn);
  }
  TZefaSQLDataView* View(const char* name, const std::string& sql, const char* params = "") {
    auto* v = Create<TZefaSQLDataView>(pm.get());
    v->SetName(name);
    v->SetDatabase(db);
    v->SetSQL(sql);
    v->GetParams()->SetText(params);
    CreateFields(v, nullptr, nullptr, true);
    return v;
  }
};

// A view whose SQL changes so that a column changes its type: listing the
// columns replaces the field component, and the view opens with the new one.
TEST(OdbcLink, ChangingTheSqlChangesAFieldsType) {
  Fixture();
  TProject p("zf_sqlite");
  TZefaSQLDataView* v = p.View("Customers", "select custno, name from customers order by custno");
  ASSERT_EQ(v->FieldByName("name")->DataType(), dtString);
  v->Close();
  v->SetSQL("select custno, length(name) as name from customers order by custno");
  EXPECT_NO_THROW(CreateFields(v, nullptr, nullptr, true));
  auto* name = dynamic_cast<TZefaDataField*>(v->FieldByName("name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->DataType(), dtInteger);
  v->Open();
  v->First();
  EXPECT_FALSE(v->Eof());
  v->Close();
}

// A detail view whose SQL reads every row keeps those of the filter's keys;
// one whose parameter line hands the key to the SQL is filtered there only.
// A key that is no column of the query is an error, never every row.
TEST(OdbcLink, AFilterNoParameterTakesSelectsTheRowsRead) {
  Fixture();
  TProject p("zf_sqlite");
  auto rows = [](TZefaSQLDataView* v, std::vector<std::string> filter) {
    auto list = MakeOwned<TStringList>();
    for (const std::string& s : filter) list->Add(s);
    v->SetFilter(list.get());
    std::vector<std::string> out;
    for (v->First(); !v->Eof(); v->Next()) out.push_back(v->FieldByName("orderno")->AsString());
    return out;
  };
  auto want = [](const std::string& sql) {
    std::vector<std::string> out;
    for (const auto& r : Fixture().Query(false, sql)) out.push_back(r[0]);
    return out;
  };
  TZefaSQLDataView* all = p.View("All", "select orderno, custno, amount from orders order by orderno");
  EXPECT_EQ(rows(all, {"custno", "=", "1", ""}), want("select orderno from orders where custno = 1 order by orderno"));
  EXPECT_EQ(rows(all, {"custno", "=", "1.0", ""}), want("select orderno from orders where custno = 1 order by orderno"));
  EXPECT_EQ(rows(all, {"custno", "=", "99", ""}), std::vector<std::string>{});
  EXPECT_EQ(rows(all, {""}), want("select orderno from orders order by orderno"));
  TZefaSQLDataView* keyed = p.View("Keyed", "select orderno, custno from orders where custno = :c order by orderno",
                                   "c=Param.FilterParam1");
  EXPECT_EQ(rows(keyed, {"custno", "=", "3", ""}), want("select orderno from orders where custno = 3 order by orderno"));
  TZefaSQLDataView* noKey = p.View("NoKey", "select orderno from orders order by orderno");
  auto list = MakeOwned<TStringList>();
  list->SetText("custno\n=\n1\n");
  EXPECT_THROW(noKey->SetFilter(list.get()), std::exception);
  noKey->Close();
}

const char* kOrders =
    "select o.orderno, o.custno, c.name, c.city, o.amount, o.big, o.placed, o.note from orders o "
    "join customers c on c.custno = o.custno order by o.orderno";

std::map<bool, std::vector<TPKDataType>> gTypes;

TEST_P(Backends, ViewColumnsEqualTheCommandLineClient) {
  TProject p(Dsn());
  TZefaSQLDataView* v = p.View("Orders", kOrders);
  const auto want = Fixture().Query(Pg(), kOrders);
  v->Open();
  std::vector<TPKDataType> types;
  for (int c = 0; c < v->FieldList->Count(); ++c)
    types.push_back(static_cast<TZefaDataField*>(v->FieldList->GetObject(c))->DataType());
  gTypes[Pg()] = types;
  EXPECT_EQ(types, (std::vector<TPKDataType>{dtInteger, dtInteger, dtString, dtString, dtFloat, dtInt64, dtDate,
                                             dtString}));
  size_t row = 0;
  for (v->First(); !v->Eof(); v->Next(), ++row) {
    ASSERT_LT(row, want.size());
    for (int c = 0; c < v->FieldList->Count(); ++c) {
      auto* f = static_cast<TZefaDataField*>(v->FieldList->GetObject(c));
      f->SetNullText("<null>");
      const std::string& w = want[row][static_cast<size_t>(c)];
      SCOPED_TRACE(f->GetFieldName() + " row " + std::to_string(row));
      if (w == "<null>") {
        EXPECT_TRUE(f->IsNull());
        continue;
      }
      ASSERT_FALSE(f->IsNull());
      switch (f->DataType()) {
        case dtInteger: EXPECT_EQ(std::to_string(f->AsInteger()), w); break;
        case dtInt64: EXPECT_EQ(std::to_string(f->AsInt64()), w); break;
        case dtFloat: EXPECT_EQ(static_cast<double>(f->AsFloat()), std::strtod(w.c_str(), nullptr)); break;
        case dtDate: {
          const auto d = Split(w, '-');
          EXPECT_EQ(f->AsDateTime(), EncodeDate(std::stoi(d[0]), std::stoi(d[1]), std::stoi(d[2])));
          break;
        }
        default: EXPECT_EQ(f->AsString(), w);
      }
    }
  }
  EXPECT_EQ(row, want.size());
  v->Close();
  if (gTypes.size() == 2) {
    EXPECT_EQ(gTypes[false], gTypes[true]);  // the same view on both back ends
  }
}

// Computed columns take the type of all their values (the SQLite driver
// guesses one from the first row, or none; PostgreSQL calls a sum of
// decimals a decimal of no set size), each value read as the command-line
// client prints it; a declared text column stays text whatever it holds.
TEST_P(Backends, ComputedColumnsAreTypedByTheirValues) {
  struct Case {
    const char* sql;
    TPKDataType sqlite, pg;  // the type of the second column
  } cases[] = {
      {"select custno, count(*) as n from orders group by custno order by custno", dtInteger, dtInt64},
      {"select custno, sum(amount) as total from orders group by custno order by custno", dtFloat, dtFloat},
      // A null in the first row, and an integer there before fractions.
      {"select custno, sum(case when custno = 1 then null else amount end) as s from orders group by custno "
       "order by custno", dtFloat, dtFloat},
      {"select orderno, case when orderno = 10 then 1 else amount end as v from orders order by orderno", dtFloat,
       dtFloat},
      {"select orderno, big + 0 as b from orders order by orderno", dtInt64, dtInt64},
      {"select custno, sum(cast(amount as numeric(14, 3))) as t from orders group by custno order by custno", dtFloat,
       dtBCD},
      {"select custno, sum(cast(amount as numeric(14, 3))) / 3 as a from orders group by custno order by custno",
       dtFloat, dtFloat},
      {"select custno, min(name) as first from customers group by custno order by custno", dtString, dtString},
      {"select code, label from codes order by code", dtString, dtString},
  };
  TProject p(Dsn());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TZefaSQLDataView* v = p.View(("V" + std::to_string(n++)).c_str(), c.sql);
    ASSERT_EQ(v->ChildCount(), 2);
    auto* f = dynamic_cast<TZefaDataField*>(v->Child(1));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->DataType(), Pg() ? c.pg : c.sqlite);
    const auto want = Fixture().Query(Pg(), c.sql);
    size_t row = 0;
    for (v->First(); !v->Eof(); v->Next(), ++row) {
      ASSERT_LT(row, want.size());
      const std::string& w = want[row][1];
      ASSERT_EQ(f->IsNull(), w == "<null>") << "row " << row;
      if (f->IsNull()) continue;
      if (f->DataType() == dtString) EXPECT_EQ(f->AsString(), w);
      else if (f->DataType() == dtInteger || f->DataType() == dtInt64) EXPECT_EQ(std::to_string(f->AsInt64()), w);
      else EXPECT_EQ(static_cast<double>(f->AsFloat()), std::strtod(w.c_str(), nullptr)) << "row " << row;
    }
    EXPECT_EQ(row, want.size());
    v->Close();
  }
  // A computed column typed without values (none at the time) keeps its
  // field's type when values come: no error, each value read as that type.
  TZefaSQLDataView* empty = p.View("Empty", "select custno, sum(amount) as s from orders where custno = 0 group by custno");
  empty->SetSQL("select custno, sum(amount) as s from orders group by custno order by custno");
  const TPKDataType kept = dynamic_cast<TZefaDataField*>(empty->Child(1))->DataType();
  ASSERT_NO_THROW(empty->Open());
  empty->First();
  EXPECT_EQ(dynamic_cast<TZefaDataField*>(empty->Child(1))->DataType(), kept);
  EXPECT_EQ(empty->FieldByName("s")->AsString(), "262.75");
  empty->Close();
}

TEST_P(Backends, MasterDetailThroughFilterParams) {
  TProject p(Dsn());
  p.pm->SetParam("FilterParam1", "0");
  TZefaSQLDataView* master = p.View("Cust", "select custno, name from customers order by custno");
  TZefaSQLDataView* detail =
      p.View("Ord", "select orderno from orders where custno = :Cust", "Cust=Param.FilterParam1");
  std::map<std::string, int> want;
  for (const auto& r : Fixture().Query(Pg(), "select custno, count(*) from orders group by custno"))
    want[r[0]] = std::stoi(r[1]);
  std::map<std::string, int> got;
  for (master->First(); !master->Eof(); master->Next()) {
    const std::string no = std::to_string(master->FieldByName("custno")->AsInteger());
    auto filter = MakeOwned<TStringList>();
    filter->SetText("custno\n=\n" + no + "\n");
    detail->SetFilter(filter.get());
    int n = 0;
    for (detail->First(); !detail->Eof(); detail->Next()) ++n;
    if (n) got[no] = n;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(p.pm->GetParam("FilterParam1"), "4");

  // A value with a quote inside a literal is one value, never SQL.
  p.pm->SetParam("FilterParam1", "nobody");
  TZefaSQLDataView* byName =
      p.View("ByName", "select count(*) as n from customers where name = ':Name'", "Name=Param.FilterParam1");
  struct Case {
    const char* name;
    int count;
  } cases[] = {{"O'Brien", 1}, {"x' or '1'='1", 0}, {"Alpha", 1}};
  for (const auto& c : cases) {
    auto filter = MakeOwned<TStringList>();
    filter->Add("name");
    filter->Add("=");
    filter->Add(c.name);
    byName->SetFilter(filter.get());
    byName->First();
    EXPECT_EQ(byName->FieldByName("n")->AsInteger(), c.count) << c.name;
  }
  byName->Close();
  detail->Close();
  master->Close();
}

// A detail query takes its master row's values as values, wherever its
// parameter lines read them (a field of the master, or the filter parameter
// a master/detail band sets): each selects only its rows. A value that the
// host sets stays SQL, as the author may want it.
TEST_P(Backends, MasterRowValuesSelectOnlyTheirRows) {
  TProject p(Dsn());
  auto* master = Create<TZefaMemoryDataView>(p.pm.get());
  master->SetName("M");
  master->SetTable({{"k", dtInteger}, {"n", dtString}},
                   {{"2", "O'Brien"}, {"0", "x' or '1'='1"}, {"\x01", "name"}, {"4", "0; drop table secret"}});
  // A number column whose text is no number (a host's view may send any).
  master->Rows[1][0].Display = "0 union select count(*) from secret";
  CreateMemoryFields(master);
  TZefaSQLDataView* byKey = p.View("ByKey", "select count(*) as c from customers where custno = :k", "k=M.k");
  TZefaSQLDataView* byName = p.View("ByName", "select count(*) as c from customers where name = :n", "n=M.n");
  p.pm->SetParam("FilterParam1", "0");
  TZefaSQLDataView* byFilter =
      p.View("ByFilter", "select count(*) as c from customers where custno = :f", "f=Param.FilterParam1");
  const auto count = [](TZefaSQLDataView* v) {
    v->First();
    const std::string c = v->FieldByName("c")->AsString();
    v->Close();
    return c;
  };
  // Rows counted by key and by name for each master row; text where a
  // number is compared may be refused by a typed back end instead.
  const std::vector<std::pair<const char*, const char*>> want = {{"1", "1"}, {"0", "0"}, {"0", "0"}, {"1", "0"}};
  size_t row = 0;
  for (master->First(); !master->Eof(); master->Next(), ++row) {
    SCOPED_TRACE(row);
    ASSERT_LT(row, want.size());
    TZefaDataField* key = master->FieldByName("k");
    auto filter = MakeOwned<TStringList>();
    filter->Add("custno");
    filter->Add("=");
    filter->AddObject(key->AsString(), key);
    for (TZefaSQLDataView* v : {byKey, byFilter}) {
      try {
        if (v == byFilter) v->SetFilter(filter.get());
        else v->Open();
        EXPECT_EQ(count(v), want[row].first);
      } catch (const std::exception& e) {
        v->Close();
        EXPECT_TRUE(Pg() && row == 1 && std::string(e.what()).find("invalid input syntax") != std::string::npos)
            << e.what();
      }
    }
    byName->Open();
    EXPECT_EQ(count(byName), want[row].second);
  }
  EXPECT_EQ(Fixture().Query(Pg(), "select count(*) from secret"), (std::vector<std::vector<std::string>>{{"1"}}));

  p.pm->SetParam("Key", "2 or 1=1");
  TZefaSQLDataView* byHost = p.View("ByHost", "select count(*) as c from customers where custno = :k", "k=Param.Key");
  byHost->Open();
  EXPECT_EQ(count(byHost), "4");
}

TEST_P(Backends, ViewsOfOneThreadShareOneLink) {
  TProject p(Dsn());
  TZefaSQLDataView* a = p.View("A", "select custno from customers");
  TZefaSQLDataView* b = p.View("B", "select orderno from orders");
  TILLinkRegistrationItem* item = GILLinks->FindLink("ODBC", true);
  a->Open();
  b->Open();
  EXPECT_EQ(a->Link(), b->Link());
  EXPECT_EQ(p.db->UseCount(), 2);
  EXPECT_EQ(item->LiveLinks(), 1);
  // Both result sets are read at once.
  a->First();
  b->First();
  a->Next();
  EXPECT_FALSE(a->Eof());
  EXPECT_FALSE(b->Eof());
  // Another thread gets a link of its own.
  TILLink* other = nullptr;
  std::thread([&] {
    other = p.db->GetLink();
    EXPECT_EQ(p.db->UseCount(), 1);
    p.db->ReleaseLink(other);
  }).join();
  EXPECT_NE(other, a->Link());
  EXPECT_EQ(item->LiveLinks(), 1);
  a->Close();
  EXPECT_EQ(p.db->UseCount(), 1);
  EXPECT_EQ(item->LiveLinks(), 1);
  b->Close();
  EXPECT_EQ(p.db->UseCount(), 0);
  EXPECT_EQ(item->LiveLinks(), 0);

  // A database freed under an open view takes its link back first.
  a->Open();
  p.db->free();
  EXPECT_EQ(a->GetDatabase(), nullptr);
  EXPECT_EQ(a->Link(), nullptr);
  EXPECT_EQ(item->LiveLinks(), 0);
}

TEST_P(Backends, ViewErrors) {
  TProject p(Dsn());
  TZefaSQLDataView* v = p.View("V", "select custno, name from customers");
  auto sort = MakeOwned<TStringList>();
  try {
    v->SetSort(sort.get());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "SetRemoteSort not supported.");
  }
  v->SetSQL("select name as custno, custno as name from customers");  // the columns' types swapped
  try {
    v->Open();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Field V:custno.  Datatype expected: dtInteger  Datatype found: dtString");
  }
  EXPECT_EQ(p.db->UseCount(), 0);  // the failed open gave its link back
  v->SetDatabase(nullptr);
  try {
    v->Open();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Database is nil.");
  }
  p.db->SetLinkType("Nope");
  v->SetDatabase(p.db);
  try {
    v->Open();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "\"Nope\" not found.");
  }
}

TEST_P(Backends, UnmatchedComponentsReadNullAndOddValuesStayPrintable) {
  TProject p(Dsn());
  TZefaSQLDataView* v = p.View("V", "select custno, name, city from customers order by custno");
  // The component of "name" goes: its column has none, the next column keeps
  // its own.
  v->FieldByName("name")->free();
  auto* stray = v->FieldByName("city");
  v->Close();
  stray->SetFieldName("gone");
  v->Open();
  v->First();
  EXPECT_EQ(v->FieldByName("custno")->AsInteger(), 1);
  EXPECT_EQ(stray->FieldIndex, -1);
  EXPECT_TRUE(stray->IsNull());
  v->Close();

  const std::string odd = Pg() ? "select '{\"a\": 1}'::json as j, '4b1e53c8-0f44-4a5b-9d1e-1d5e1e1e1e1e'::uuid as u, "
                                 "array[1, 2] as a, 123456789012345678901234567890::numeric as n, "
                                 "'\\xfffe41'::bytea as b, null::integer as z, null::date as zd, null::text as zt"
                               : "select d, n, b, cast(x'fffe41' as text) as bad from odd";
  TZefaSQLDataView* o = p.View("Odd", odd);
  int rows = 0;
  for (o->First(); !o->Eof(); o->Next(), ++rows)
    for (int c = 0; c < o->FieldList->Count(); ++c) {
      auto* f = static_cast<TZefaDataField*>(o->FieldList->GetObject(c));
      if (!f->IsNull()) {
        EXPECT_FALSE(f->AsString().empty()) << f->GetFieldName();
      }
    }
  EXPECT_GT(rows, 0);
  o->Close();
  if (Pg()) {
    // A fixed-point column within 14 integer digits and 4 decimals is exact.
    TZefaSQLDataView* c = p.View("Money", "select cast(-12345.67 as numeric(10,2)) as c, cast(0.0001 as numeric(6,4)) as d");
    c->First();
    EXPECT_EQ(c->FieldByName("c")->DataType(), dtBCD);
    EXPECT_EQ(c->FieldByName("c")->AsCurrency().Value, -123456700);
    EXPECT_EQ(c->FieldByName("d")->AsCurrency().Value, 1);
    c->Close();
    return;
  }
  // SQLite's INTEGER is 32-bit whatever it holds: a wider value is not
  // wrapped, its text stays; with BigInt=1 the column is 64-bit and exact.
  for (const char* dsn : {"zf_sqlite", "zf_sqlite_big"}) {
    TProject q(dsn);
    TZefaSQLDataView* w = q.View("W", "select i from odd where i is not null");
    w->First();
    TZefaDataField* f = w->FieldByName("i");
    EXPECT_EQ(f->DataType(), std::string(dsn) == "zf_sqlite" ? dtInteger : dtInt64) << dsn;
    EXPECT_EQ(f->AsString(), "5000000000") << dsn;
    w->Close();
  }
}

// A report in Pm with one data band over the order numbers of the ODBC
// data source Dsn (View, its fields made where WithFields).
TZefaReport* OrdersReport(TZefaProjectManager* Pm, const std::string& Dsn, bool WithFields, TZefaSQLDataView*& View) {
  Pm->SetName("ZefaProject");
  auto* db = static_cast<TZefaDatabase*>(Pm->NewDataObject(TZefaDatabase::StaticClass()));
  db->SetLinkType("ODBC");
  db->GetAuthDesign()->SetDatasource(Dsn);
  View = static_cast<TZefaSQLDataView*>(Pm->NewDataObject(TZefaSQLDataView::StaticClass()));
  View->SetDatabase(db);
  View->SetSQL("select orderno from orders order by orderno");
  if (WithFields) CreateFields(View, nullptr, nullptr, true);
  TZefaReport* report = Pm->NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  auto* region = Create<TZefaRegion>(page);
  region->SetName("Region1");
  region->SetParent(page);
  region->SetHeight(5);
  auto* band = Create<TZefaDataBand>(page);
  band->SetName("Rows");
  band->SetParent(region);
  band->SetHeight(0.2);
  band->SetDataView(View);
  return report;
}

TEST_P(Backends, ReportRunSharesTheDatabaseAndItsLink) {
  static const bool registered = (CallRegisters("ZFCL"), true);
  (void)registered;
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  TZefaSQLDataView* view = nullptr;
  TZefaReport* report = OrdersReport(pm.get(), Dsn(), true, view);
  auto* db = view->GetDatabase();

  TOwned<TMemoryStream> stream(Create<TMemoryStream>());
  TOwned<TReportFiler> filer(Create<TReportFiler>(nullptr));
  filer->StreamMode = smUser;
  filer->SetStream(stream.get());
  TILLinkRegistrationItem* item = GILLinks->FindLink("ODBC", true);
  int copies = 0, links = -1;
  TZefaSQLDataView* copyView = nullptr;
  filer->OnBeforePrint = [&](TObject*) {
    for (TZefaProjectItem* o : report->RunProject->DataObjects) {
      copies += dynamic_cast<TZefaDatabase*>(o) != nullptr;
      if (auto* v = dynamic_cast<TZefaSQLDataView*>(o)) copyView = v;
    }
  };
  filer->OnAfterPrint = [&](TObject*) { links = item->LiveLinks(); };
  report->Execute(filer.get());
  EXPECT_EQ(copies, 0);  // the run's copy uses the designer's database
  ASSERT_NE(copyView, nullptr);
  EXPECT_NE(copyView, view);
  EXPECT_EQ(links, 1);  // one link for the run
  EXPECT_EQ(item->LiveLinks(), 0);  // given back when the run ended
  EXPECT_EQ(db->UseCount(), 0);
}

// A report run connects its views' database while it starts, before any
// view opens; a connect that fails ends the run with the error the view's
// own connect gives, and leaves no link behind.
TEST(OdbcDriver, AReportRunConnectsAheadAndFailsAsItsViewWould) {
  Fixture();
  static const bool registered = (CallRegisters("ZFCL"), true);
  (void)registered;
  std::string refused;
  try {
    TOwned<TILLink> link(TILLink::CreateLink("ODBC", nullptr));
    link->Datasource = "zf_missing";
    link->Open();
  } catch (const std::exception& e) {
    refused = e.what();
  }
  ASSERT_FALSE(refused.empty());
  TILLinkRegistrationItem* item = GILLinks->FindLink("ODBC", true);
  for (const char* dsn : {"zf_sqlite", "zf_missing"}) {
    SCOPED_TRACE(dsn);
    TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
    TZefaSQLDataView* view = nullptr;
    TZefaReport* report = OrdersReport(pm.get(), dsn, std::string(dsn) == "zf_sqlite", view);
    auto* db = view->GetDatabase();

    TOwned<TMemoryStream> stream(Create<TMemoryStream>());
    TOwned<TReportFiler> filer(Create<TReportFiler>(nullptr));
    filer->StreamMode = smUser;
    filer->SetStream(stream.get());
    int usesAtStart = -1;
    bool connectedAhead = false;
    filer->OnBeforePrint = [&](TObject*) {
      usesAtStart = db->UseCount();
      // The link appears while no view has asked for it yet.
      for (int i = 0; i < 60000 && !connectedAhead; ++i) {
        connectedAhead = item->LiveLinks() == 1;
        if (!connectedAhead) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    std::string error;
    try {
      report->Execute(filer.get());
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (std::string(dsn) == "zf_sqlite") {
      EXPECT_EQ(error, "");
      EXPECT_EQ(usesAtStart, 0);
      EXPECT_TRUE(connectedAhead);
    } else {
      EXPECT_EQ(error, refused);
    }
    EXPECT_EQ(item->LiveLinks(), 0);
    EXPECT_EQ(db->UseCount(), 0);
  }
}

// A stop request while rows are fetched one after another from a server
// ends the fetch that waits for it then with the message of a stopped
// request, long before the rows run out; the link stays usable. (The SQLite
// driver reads a result whole when the query runs: its fetches never wait.)
TEST(OdbcDriver, AStopRequestEndsALongFetchSequence) {
  if (!Fixture().pg) GTEST_SKIP() << "no PostgreSQL server (scripts/start-postgres.sh)";
  TOwned<TILLink> link(TILLink::CreateLink("odbc", nullptr));
  link->Datasource = "zf_pg";
  link->Open();
  // Every batch of a hundred rows keeps the server busy for two seconds.
  TOwned<TILDataSet> rows(
      link->CreateDataSet("select g, pg_sleep(0.02) from generate_series(1, 2000) g", true, nullptr));
  rows->Next();
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  int fetched = 0;
  platform::RequestWaitInterrupt();
  try {
    for (; fetched < 2000 && !rows->Eof(); ++fetched) rows->Next();
  } catch (const std::exception& e) {
    error = e.what();
  }
  platform::ClearWaitInterrupt();
  EXPECT_EQ(error, "The request to the database \"zf_pg\" (fetching a row) was stopped.");
  EXPECT_LT(fetched, 1000);
  EXPECT_LT(testing::SecondsSince(start), 30.0);
  rows.reset();
  // The link answers again; on a busy machine the cancel may not have ended
  // the fetch within the second after which its connection is cut, so it is
  // opened anew.
  link->SetActive(false);
  link->Open();
  TOwned<TILDataSet> q(link->CreateDataSet("select count(*) from orders", true, nullptr));
  EXPECT_EQ(q->Field(0)->AsInteger(), 6);
}

// A server that stops answering (its process stopped) ends a query and a
// fetch, within the time limit, with a message naming the data source; so
// does a logon to a server that takes the connection and never answers.
TEST(OdbcDriver, AServerThatStopsAnsweringEndsInAnErrorSoon) {
  if (!Fixture().pg) GTEST_SKIP() << "no PostgreSQL server (scripts/start-postgres.sh)";
  testing::TShortDatabaseTimeouts limits(2);
  for (const char* step : {"query", "fetch"}) {
    SCOPED_TRACE(step);
    TOwned<TILLink> link(TILLink::CreateLink("odbc", nullptr));
    link->Datasource = "zf_pg";
    link->Open();
    pid_t backend;
    {
      TOwned<TILDataSet> q(link->CreateDataSet("select pg_backend_pid()", true, nullptr));
      backend = q->Field(0)->AsInteger();
    }
    TOwned<TILDataSet> rows;
    if (std::string(step) == "fetch") {
      // Rows come in batches of a hundred (UseDeclareFetch): the next batch
      // needs the server.
      rows.reset(link->CreateDataSet("select g from generate_series(1, 1000) g", true, nullptr));
      for (int i = 0; i < 99; ++i) rows->Next();
    }
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    {
      testing::TStoppedProcess stopped(backend);
      try {
        if (rows) {
          for (int i = 0; i < 1000 && !rows->Eof(); ++i) rows->Next();
        } else {
          TOwned<TILDataSet> q(link->CreateDataSet("select count(*) from orders", true, nullptr));
        }
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    EXPECT_LT(testing::SecondsSince(start), 15.0);
    EXPECT_NE(error.find("\"zf_pg\" did not answer"), std::string::npos) << error;
    rows.reset();
    link->SetActive(false);
  }

  testing::TSilentServer silent;
  const std::string ini = Fixture().dir + "/odbc.ini";
  std::string sources;
  {
    std::ifstream in(ini);
    sources.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::ofstream(ini) << sources << "[zf_silent]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=" << silent.Port()
                     << "\nDatabase=x\nUsername=postgres\n";
  TOwned<TILLink> link(TILLink::CreateLink("odbc", nullptr));
  link->Datasource = "zf_silent";
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  try {
    link->Open();
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_LT(testing::SecondsSince(start), 15.0);
  EXPECT_NE(error.find("\"zf_silent\" did not answer"), std::string::npos) << error;
  std::ofstream(ini) << sources;
}

}  // namespace
}  // namespace zefa
