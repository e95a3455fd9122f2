// The Oracle link on its stand-in session layer over a private PostgreSQL
// server (scripts/start-postgres.sh; its place in ZF_PG_HOST and
// ZF_PG_PORT, else the server tests skip), compared with what psql reads;
// and its dialog.
#include <gtest/gtest.h>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>
#include <set>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/services.h"
#include "testing/dialog_testing.h"
#include "drivers/oracle/oracle_link.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "testing/hostile_params.h"
#include "testing/link_testing.h"
#include "testing/shell.h"
#include "testing/unresponsive_server.h"

namespace zefa {
namespace {

using testing::TRows;
using testing::Read;
using testing::Rows;

using zefa::testing::Shell;

// The loop runs one step past the end so that the last piece is stored too. Empty pieces are kept:
// "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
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

// A database of the test's own on the server: tables of the role scott
// (password "tiger"), one of another owner and a view; the alias ORCL.
struct TOracleFixture {
  std::string host, port, db;
  // Stays false until the test rows have been counted on the server; the OracleServer tests skip
  // on it.
  bool server = false;
  TOracleFixture() {
    StartOracleUnit();
    const char* h = getenv("ZF_PG_HOST");
    const char* p = getenv("ZF_PG_PORT");
    const std::string aliasFile = OracleAliasFile();
    // An output stream makes a file but no directories, so the parent must exist before either
    // branch writes the aliases.
    std::filesystem::create_directories(std::filesystem::path(aliasFile).parent_path());
    if (!h || !p || !*h || !*p) {
      // Both names exist without a server as well, so the dialog tests and the failing logons
      // still run. A host that begins with a slash is a socket directory to libpq, and this one
      // does not exist.
      std::ofstream(aliasFile) << "# no server\nORCL = host=/nonexistent port=1\nOTHER=host=/nonexistent port=1\n";
      return;
    }
    host = h;
    port = p;
    // The process id keeps test programs that run at the same time in databases of their own.
    db = "zf_ora_" + std::to_string(getpid());
    Psql("postgres", "create database " + db);
    // Roles belong to the whole server and can be left from an earlier run. PostgreSQL has no
    // "create role if not exists", hence the block that looks first.
    Psql("postgres", "do $$ begin if not exists (select from pg_roles where rolname = 'scott') then "
                     "create role scott login password 'tiger'; end if; "
                     "if not exists (select from pg_roles where rolname = 'blake') then "
                     "create role blake; end if; end $$");
    // A setting of blake's that no longer holds: the server warns at every
    // logon, during the handshake.
    Psql("postgres", "alter role blake login password 'lake'; alter role blake reset all; "
                     "alter role blake in database " + db + " set default_tablespace = 'zf_missing'");
    // Row 1 holds edge values (18 digits, year 1, a zero byte, UTF-8), row 2 an apostrophe,
    // infinity and empty texts, row 3 nulls beside its key. The literal is split before the "e",
    // which would otherwise be read as part of the hex escape. The 5000 rows of big are there for
    // reading in batches.
    Psql(db, "create table emp (empno integer primary key, ename varchar(20), sal numeric(18,4), hired date, "
             "stamp timestamp, flag boolean, photo bytea, notes text, ratio double precision);"
             "insert into emp values (1, 'KING', 99999999999999.9999, '0001-01-01', '2024-02-29 10:11:12.5', true, "
             "'\\x00ff', 'Gr\xC3\xBC\xC3\x9F" "e', 0.5);"
             "insert into emp values (2, 'O''Brien', -99999999999999.9999, 'infinity', '9999-12-31 23:59:59', false, "
             "'', '', -1e300);"
             "insert into emp values (3, null, null, null, null, null, null, null, null);"
             "create table \"Dept Names\" (id integer);"
             "create view emp_view as select * from emp;"
             "create table big as select g as n, md5(g::text) as h from generate_series(1, 5000) g;"
             "alter table emp owner to scott; alter table \"Dept Names\" owner to scott; alter table big owner to scott;"
             "alter view emp_view owner to scott;"
             "create table not_scotts (x integer); grant select on not_scotts to scott;"
             "create table secret (x integer); insert into secret values (1); grant select on secret to scott;"
             "create function zf_say(level text, t text) returns integer language plpgsql as $f$ begin "
             "if level = 'warning' then raise warning '%', t; else raise notice '%', t; end if; return 1; end $f$;");
    // Error texts come back in the same output as results, so only a clean count of three rows
    // turns the server tests on.
    server = Psql(db, "select count(*) from emp") == "3\n";
    // The comment, the blank line, the line without "=" and the two spacings around "=" exercise
    // the alias reader, which must come out with ORCL and OTHER alone.
    std::ofstream(aliasFile) << "# aliases of the tests\n\nbroken line\nORCL = host=" << host << " port=" << port
                             << " dbname=" << db << "\nOTHER=host=/nonexistent port=1\n";
  }
  // Runs sql as postgres and returns output and errors together. The statement goes through a
  // file, so its quotes and dollar signs need no shell escaping. Fields end in byte 0x1f and
  // records in 0x1e, which leaves commas and line breaks in values intact, and null prints as
  // <null> to differ from an empty text. The file name is the same for the whole process, so calls
  // must not overlap.
  std::string Psql(const std::string& database, const std::string& sql) const {
    const std::string file = "/tmp/zf-ora-" + std::to_string(getpid()) + ".sql";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // psql starts.
    std::ofstream(file) << sql;
    std::string out = Shell("psql -X -q -v ON_ERROR_STOP=1 -h '" + host + "' -p " + port + " -U postgres -d " +
                            database + " -At -F \"$(printf '\\037')\" -R \"$(printf '\\036')\" -P null='<null>' -f '" +
                            file + "' 2>&1");
    std::remove(file.c_str());
    return out;
  }
  TRows Query(const std::string& sql) const {
    TRows rows;
    // Records are cut first, then fields, with the separators that Psql asks for.
    for (const std::string& r : Split(Psql(db, sql), '\x1e'))
      if (!r.empty() && r != "\n") rows.push_back(Split(r, '\x1f'));
    // psql ends the last record with a line break instead of the record separator. It would stick
    // to the last field, "3\n" for "3", so one is taken off.
    if (!rows.empty() && !rows.back().empty() && !rows.back().back().empty() && rows.back().back().back() == '\n')
      rows.back().back().pop_back();
    return rows;
  }
};

TOracleFixture& Fixture() {
  // Built at the first call and shared by the tests of this process, so a test that changes the
  // rows or the alias file must put them back.
  static TOracleFixture f;
  return f;
}

class OracleServer : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the bodies can rely on the database and
  // its aliases.
  void SetUp() override {
    if (!Fixture().server) GTEST_SKIP() << "no PostgreSQL server (scripts/start-postgres.sh)";
  }
};

// Returns an open link or lets the logon's exception through. The default alias is in lower case
// while the file says ORCL, so the lookup without case is used by nearly every server test.
TOwned<TILLink_Oracle> Link(const std::string& User = "scott", const std::string& Password = "tiger",
                            const std::string& Alias = "orcl") {
  TOwned<TILLink_Oracle> link(Create<TILLink_Oracle>(nullptr));
  link->Datasource = Alias;
  link->Username = User;
  link->Password = Password;
  link->Open();
  return link;
}

TEST_F(OracleServer, ValuesEqualPsqlColumnByColumn) {
  auto link = Link();
  // photo is left out here and checked as bytes below.
  const char* sql = "select empno, ename, sal, hired, stamp, flag, notes, ratio from emp order by empno";
  EXPECT_EQ(Read(*link, sql), Fixture().Query(sql));
  TOwned<TILDataSet> ds(link->CreateDataSet("select * from emp order by empno", true, nullptr));
  EXPECT_EQ(ds->FindField("sal")->DataType(), ftBCD);
  // The currency value counts ten-thousandths: 99999999999999.9999 times 10000 is this 18-digit
  // integer, more digits than a double can hold exactly.
  EXPECT_EQ(ds->FindField("sal")->AsCurrency(), 999999999999999999);
  // The length is given because the first byte is zero and would end a plain C string.
  EXPECT_EQ(ds->FindField("photo")->AsBytes(), std::string("\x00\xff", 2));
  EXPECT_EQ(ds->FindField("hired")->DataType(), ftDate);
  // Days are counted from 1899-12-30, and 0001-01-01 lies 693593 days before it.
  EXPECT_DOUBLE_EQ(ds->FindField("hired")->AsDateTime(), -693593);
  ds->Next();
  EXPECT_EQ(ds->FindField("hired")->AsString(), "infinity");  // printable, no date
  EXPECT_EQ(ds->FindField("hired")->AsDateTime(), 0);
  ds->Next();
  // Row 3 is null in every column but empno, the primary key, so the check starts at column 1.
  for (int i = 1; i < ds->FieldCount(); ++i) EXPECT_TRUE(ds->Field(i)->IsNull()) << ds->Field(i)->FieldName();
}

TEST_F(OracleServer, TablesOfTheLogonUserAppendToTheList) {
  auto link = Link();
  auto list = MakeOwned<TStringList>();
  list->Add("kept");
  link->ListTables(list.get());
  std::vector<std::string> got;
  // Item 0 is the entry that was there before the call. The rest is sorted because the test sets
  // no order for the names.
  for (int i = 1; i < list->Count(); ++i) got.push_back(list->Get(i));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Dept Names", "big", "emp"}));  // no view, no other owner's table
  EXPECT_EQ(list->Get(0), "kept");
  list->Clear();
  link->GetTableList(list.get());
  // GetTableList gives the name with a space in quotes, while ListTables above gave it bare.
  EXPECT_NE(list->IndexOf("\"Dept Names\""), -1);
}

TEST_F(OracleServer, TwoDataSetsReadInBatchesSideBySide) {
  auto link = Link();
  TOwned<TILDataSet> a(link->CreateDataSet("select n, h from big order by n", true, nullptr));
  TOwned<TILDataSet> b(link->CreateDataSet("select n from big order by n desc", true, nullptr));
  int count = 0;
  for (; !a->Eof(); a->Next(), b->Next()) {
    ++count;
    // Row k holds k in one set and 5001 - k in the other, so the sum stays 5001 only while neither
    // set loses, repeats or borrows a row at a batch boundary.
    ASSERT_EQ(a->Field(0)->AsInteger() + b->Field(0)->AsInteger(), 5001);
  }
  EXPECT_EQ(count, 5000);
  // a has been read to its end, so this must bring back row 1; after the failed query below, Next
  // must go on to row 2 from there.
  a->First();
  EXPECT_EQ(a->Field(0)->AsInteger(), 1);
  // A failing query leaves the other data set reading.
  EXPECT_THROW(TOwned<TILDataSet>(link->CreateDataSet("select * from no_such_table", true, nullptr)), EAccessError);
  a->Next();
  EXPECT_EQ(a->Field(0)->AsInteger(), 2);
}

TEST_F(OracleServer, AServerGoneMidFetchGivesItsErrorAndFreesCleanly) {
  auto link = Link();
  TOwned<TILDataSet> ds(link->CreateDataSet("select n from big order by n", true, nullptr));
  // Ends the sessions of scott in this database from a separate postgres session, so the link
  // finds out only when it next needs the server.
  Fixture().Psql(Fixture().db, "select pg_terminate_backend(pid) from pg_stat_activity where usename = 'scott' and "
                               "datname = current_database()");
  try {
    // Rows already fetched can still be read, so the error may come many steps later. The count
    // keeps the loop finite.
    for (int i = 0; i < 5000 && !ds->Eof(); ++i) ds->Next();
    ADD_FAILURE() << "read on after the server went";
  } catch (const EAccessError& e) {
    // The part word fits both "terminating connection" and "terminated abnormally", since either
    // text can reach the client.
    EXPECT_NE(std::string(e.what()).find("terminat"), std::string::npos) << e.what();
  }
  // The data set goes before the link it reads through, and neither may throw although the
  // connection is dead.
  ds.reset();
  link.reset();
}

// A server that stops answering (the session's process stopped) ends a
// query and a fetch within the time limit with a message naming the alias;
// so does a logon to a server that never answers.
TEST_F(OracleServer, AServerThatStopsAnsweringEndsInAnErrorSoon) {
  testing::TShortDatabaseTimeouts limits(2);
  for (const bool fetch : {false, true}) {
    SCOPED_TRACE(fetch ? "fetch" : "query");
    auto link = Link();
    pid_t backend;
    {
      TOwned<TILDataSet> q(link->CreateDataSet("select pg_backend_pid()", true, nullptr));
      // Asked through the link itself, so this is the very server process that serves it. The
      // block frees the data set before the process is stopped.
      backend = q->Field(0)->AsInteger();
    }
    TOwned<TILDataSet> rows;
    // Opened while the server still answers, so that in the fetch case the stall hits a later
    // batch and not the query.
    if (fetch) rows.reset(link->CreateDataSet("select n from big order by n", true, nullptr));
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    {
      testing::TStoppedProcess stopped(backend);
      try {
        if (rows) {
          for (int i = 0; i < 5000 && !rows->Eof(); ++i) rows->Next();
        } else {
          TOwned<TILDataSet> q(link->CreateDataSet("select count(*) from emp", true, nullptr));
        }
      } catch (const EAccessError& e) {
        error = e.what();
      }
    }
    EXPECT_LT(testing::SecondsSince(start), 10.0);
    // This also catches a read that ended without an exception, because error is then empty. The
    // alias is expected as the test wrote it, in lower case.
    EXPECT_NE(error.find("\"orcl\" did not answer"), std::string::npos) << error;
    rows.reset();
    link.reset();
  }

  testing::TSilentServer silent;
  std::string aliases;
  {
    std::ifstream in(OracleAliasFile());
    aliases.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The new alias is added after the fixture has long been built, so the link has to read the file
  // at logon rather than keep an earlier list.
  std::ofstream(OracleAliasFile()) << aliases << "SILENT = host=127.0.0.1 port=" << silent.Port() << " dbname=x\n";
  const auto start = std::chrono::steady_clock::now();
  try {
    Link("scott", "tiger", "silent");
    ADD_FAILURE();
  } catch (const EAccessError& e) {
    EXPECT_NE(std::string(e.what()).find("\"silent\" did not answer"), std::string::npos) << e.what();
  }
  EXPECT_LT(testing::SecondsSince(start), 10.0);
  // The dialog test expects exactly ORCL and OTHER, so the added alias must go again.
  std::ofstream(OracleAliasFile()) << aliases;
}

TEST_F(OracleServer, EverythingButReadingIsRefused) {
  auto link = Link();
  auto list = MakeOwned<TStringList>();
  const std::function<void()> refused[] = {
      [&] { link->ExecSQL("delete from emp", -1); }, [&] { link->GetViewList(list.get()); },
      [&] { link->GetStoredProcList(list.get()); }, [&] { link->Generator("g", 1); },
      [&] { link->StartTransaction(); },            [&] { link->Commit(); },
      [&] { link->Rollback(); },
  };
  for (const auto& call : refused) {
    try {
      call();
      ADD_FAILURE();
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "undefined");
    }
    // A refused StartTransaction must not count as an open one, nor may a refused Commit or
    // Rollback take the depth below zero.
    EXPECT_EQ(link->TransactionDepth, 0);
  }
  // Data sets read in a read-only transaction.
  EXPECT_THROW(TOwned<TILDataSet>(link->CreateDataSet("delete from emp", true, nullptr)), EAccessError);
  // Counted in a session other than the link's, so a delete that had been committed would show.
  EXPECT_EQ(Fixture().Query("select count(*) from emp"), (TRows{{"3"}}));
}

// Hostile values in every kind of literal, after comments and quoted names
// that hold apostrophes: each is read as the data it is, the text with the
// values written in reads the same through psql, and nothing else is read
// or changed.
TEST_F(OracleServer, ParameterValuesNeverChangeTheStatement) {
  using namespace zefa::testing;
  auto link = Link();
  ExpectHostileValuesRead(*link, "emp", "ename", THostileDialect::PostgreSql, TSqlDialect::PostgreSql(),
                          [](const std::string& text) { return Fixture().Query(text); });
  EXPECT_EQ(Fixture().Query("select count(*) from emp"), (TRows{{"3"}}));
  EXPECT_EQ(Fixture().Query("select count(*) from secret"), (TRows{{"1"}}));
  // A bound value compared with a number or a date is read as the literal
  // would be; "$1" of the text's own keeps every value in the text.
  auto one = HostileParams("1");
  // The quotes belong to the literal that the value fills, yet the comparison is with an integer
  // column.
  EXPECT_EQ(Read(*link, "select ename from emp where empno = ':n'", one.get()), (TRows{{"KING"}}));
  auto day = HostileParams("0001-01-01");
  EXPECT_EQ(Read(*link, "select ename from emp where hired = ':n'", day.get()), (TRows{{"KING"}}));
  // With the value written into the text, nothing is bound to $1 and the server refuses the
  // statement.
  EXPECT_THROW(Read(*link, "select ename from emp where empno = $1 and ename = ':n'", one.get()), EAccessError);
}

// A master row's values outside quotes: only the rows each selects as data,
// every table left.
TEST_F(OracleServer, MasterRowValuesOutsideQuotesAreValues) {
  auto link = Link();
  zefa::testing::ExpectMasterValuesRead(*link, "emp", "empno", "ename");
}

// The server's warnings reach the user through the message services, each
// text once per request and never on the error output, those of the logon
// handshake too; its notices are no warnings.
TEST_F(OracleServer, ServerWarningsGoThroughTheMessageServices) {
  struct TRecording : platform::UiServices {
    std::vector<std::pair<platform::MsgKind, std::string>> shown;
    // Answers at once, so no message box waits for a user during the test.
    int MessageBox(platform::MsgKind Kind, const std::string& Text, platform::MsgButtons, int) override {
      shown.emplace_back(Kind, Text);
      return platform::mrOk;
    }
  };
  auto services = std::make_unique<TRecording>();
  // Ownership moves to the installed services on the next line; this pointer serves to read the
  // record while they stay installed.
  TRecording* recording = services.get();
  auto previous = platform::InstallServices(std::move(services));
  TScopeGuard restore([&] { platform::InstallServices(std::move(previous)); });
  // Text buffered so far must go to the real error output, not into the file that is to stay
  // empty.
  std::fflush(stderr);
  FILE* errors = std::tmpfile();
  // Descriptor 2 itself is redirected, so text that libpq writes to stderr by its own default is
  // caught too. The copy is what brings the old output back.
  const int savedErrors = dup(2);
  dup2(fileno(errors), 2);
  bool restored = false;
  const auto restoreErrors = [&] {
    // The function runs once by hand and again from the guard. A second pass would use a
    // descriptor that is already closed.
    if (restored) return;
    restored = true;
    std::fflush(stderr);
    dup2(savedErrors, 2);
    close(savedErrors);
  };
  TScopeGuard restoreAtEnd(restoreErrors);
  auto link = Link();
  // Three rows raise the same warning in one request, and only one entry may come of it; with the
  // one from blake's logon that makes the two counted below.
  EXPECT_EQ(Read(*link, "select zf_say('warning', 'disk nearly full') from big where n <= 3"),
            (TRows{{"1"}, {"1"}, {"1"}}));
  EXPECT_EQ(Read(*link, "select zf_say('notice', 'just saying')"), (TRows{{"1"}}));
  EXPECT_TRUE(Link("blake", "lake")->Active);
  // Flushes what is still buffered into the file before its size is taken.
  restoreErrors();
  // An assertion that ends the test, because the entries are indexed next.
  ASSERT_EQ(recording->shown.size(), 2u);
  EXPECT_EQ(recording->shown[0].first, platform::MsgKind::Warning);
  EXPECT_EQ(recording->shown[0].second, "orcl: disk nearly full");
  EXPECT_EQ(recording->shown[1].first, platform::MsgKind::Warning);
  EXPECT_EQ(recording->shown[1].second,
            "orcl: invalid value for parameter \"default_tablespace\": \"zf_missing\"\n"
            "Tablespace \"zf_missing\" does not exist.");
  struct stat written {};
  fstat(fileno(errors), &written);
  EXPECT_EQ(written.st_size, 0) << "written to the error output";
  std::fclose(errors);
}

TEST_F(OracleServer, FailedLogonsGiveTheServersTextAndReleaseTheLock) {
  // A password file is taken as the sign that the server asks for passwords; otherwise the wrong
  // one below would be accepted.
  if (!getenv("PGPASSFILE")) GTEST_SKIP() << "the server trusts every local user";
  TOwned<TILLink_Oracle> link(Create<TILLink_Oracle>(nullptr));
  link->Datasource = "ORCL";
  link->Username = "scott";
  link->Password = "wrong";
  try {
    link->Open();
    ADD_FAILURE();
  } catch (const EAccessError& e) {
    EXPECT_NE(std::string(e.what()).find("password authentication failed"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(link->Active);
  // Another thread logs on after the failure.
  bool ok = false;
  // A lock kept by the failed logon would make this one wait. It runs in another thread because a
  // lock that its owner may take again would hide the mistake in this one.
  std::thread([&ok] { ok = Link()->Active; }).join();
  EXPECT_TRUE(ok);
}

TEST(OracleLink, UnknownAliasesAndDownServersFailAtOnce) {
  // Called for the alias file, which it writes with or without a server. That is why this is a
  // plain TEST and does not skip.
  Fixture();
  struct {
    const char* alias;
    const char* error;
  } cases[] = {{"NOPE", "is not defined"}, {"other", "/nonexistent"}};
  for (const auto& c : cases) {
    TOwned<TILLink_Oracle> link(Create<TILLink_Oracle>(nullptr));
    link->Datasource = c.alias;
    try {
      link->Open();
      ADD_FAILURE();
    } catch (const EAccessError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_FALSE(link->Active);
  }
}

TEST(OracleDialog, ModelSelectsKnownAliasesOnly) {
  Fixture();
  TformILConfigOracle f;
  f.FormCreate();
  EXPECT_EQ(f.cboxDatabaseItems, (std::vector<std::string>{"ORCL", "OTHER"}));
  f.Load("orcl", "u", "p");
  // The list's own spelling replaces the one passed in.
  EXPECT_EQ(f.cboxDatabaseText, "ORCL");
  EXPECT_TRUE(f.actnOkUpdate());
  f.Load("unknown", "u", "p");
  EXPECT_EQ(f.cboxDatabaseIndex, -1);
  EXPECT_EQ(f.cboxDatabaseText, "");
  EXPECT_FALSE(f.actnOkUpdate());
  f.cboxDatabaseText = "  typed  ";  // a name not in the list is taken
  EXPECT_TRUE(f.actnOkUpdate());
  std::string ds, opt = "x", user, pw;
  f.editUsername = " me ";
  f.Store(ds, opt, user, pw);
  // Store trims the database name, keeps the spaces of the user name and empties the options; the
  // password is still the one from the last Load.
  EXPECT_EQ(ds + "|" + opt + "|" + user + "|" + pw, "typed|| me |p");
}

using testing::AnswerDialog;
using testing::ExpectTexts;
using testing::FormTexts;

TEST(OracleDialog, FormShowsTheModel) {
  Fixture();
  InstallOracleForm();
  std::string ds = "nowhere", opt = "o", user = "u", pw = "p";
  // The answer is set up first, because Execute returns only after the dialog has been closed.
  AnswerDialog(
      [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Database Connection Parameters");
        ExpectTexts(d, {"Connection", "Authentication", "Database Name", "&Username:", "&Password:", "&Ok", "&Cancel"});
        auto* combo = d->findChild<QComboBox*>("cboxDatabase");
        // "nowhere" is no alias, so the box starts empty and Ok stays off until a name is typed.
        EXPECT_EQ(combo->currentText(), "");
        EXPECT_FALSE(d->findChild<QPushButton*>("butnOk")->isEnabled());
        combo->setEditText(" OTHER ");
        EXPECT_TRUE(d->findChild<QPushButton*>("butnOk")->isEnabled());
      },
      "butnOk");
  EXPECT_TRUE(TformILConfigOracle::Execute(ds, opt, user, pw));
  EXPECT_EQ(ds + "|" + opt + "|" + user + "|" + pw, "OTHER||u|p");
}

}  // namespace
}  // namespace zefa
