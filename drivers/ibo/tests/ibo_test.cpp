// The IBO link on Firebird: embedded on files of the test's own and over a
// private server (scripts/start-firebird.sh; its place in ZF_FB_DIR,
// ZF_FB_PORT and ZF_FB_PASSWORD, else those tests skip), compared with what
// isql-fb reads; and its dialog.
#include <gtest/gtest.h>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>
#include <set>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "testing/dialog_testing.h"
#include "drivers/ibo/ibo_link.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "testing/hostile_params.h"
#include "testing/link_testing.h"
#include "testing/shell.h"
#include "testing/unresponsive_server.h"

// The client library keeps blocks of its own to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this hook by its unmangled name, hence the C linkage. Each "leak:" line
  // names a module whose blocks it leaves out of the report.
  return "leak:libfbclient.so\nleak:libEngine12.so\nleak:libSrp.so\n";
}

namespace zefa {
namespace {

using testing::TRows;
using testing::Read;
using testing::Rows;

using zefa::testing::Shell;

// Rows 1 and 2 carry the limits of several types, for example the smallest smallint, both ends of
// bigint and all 18 digits of numeric(18,4), while row 3 has nothing but its key and so reads null
// elsewhere. SECRET is the sentinel table whose single row must survive the hostile values. The
// tests count on exactly these three customers.
const char* kFixture =
    "create table CUSTOMER (CUSTNO integer not null primary key, NAME varchar(30), CITY char(10), "
    "AMOUNT numeric(18,4), JOINED date, SEEN timestamp, AT_TIME time, ACTIVE boolean, PHOTO blob sub_type 0, "
    "NOTES blob sub_type text, RAW varchar(10) character set octets, LEGACY varchar(10) character set none, "
    "SCORE double precision, SMALL smallint, BIG bigint);\n"
    "create table \"Order Details\" (ID integer, QTY integer);\n"
    "create view V_CUST as select CUSTNO, NAME from CUSTOMER;\n"
    "create generator G_CUST;\n"
    "insert into CUSTOMER values (1, 'Alpha', 'Oslo', 99999999999999.9999, '0001-01-01', "
    "'9999-12-31 23:59:59.9999', '10:11:12.5', true, x'00FF', 'Grüße', x'414243', 'plain', 1.5, -32768, "
    "9223372036854775807);\n"
    "insert into CUSTOMER values (2, 'O''Brien', 'Dublin', -99999999999999.9999, '2024-02-29', "
    "'2024-02-29 10:11:12', '00:00:00', false, null, '', null, x'436166E9', -2.25, 1, -9223372036854775808);\n"
    "insert into CUSTOMER (CUSTNO) values (3);\n"
    "create table SECRET (X integer);\n"
    "insert into SECRET values (1);\n"
    "commit;\n";

// One database embedded and, when a server runs, one on the server.
struct TIboFixture {
  std::string dir, embedded, server, password, isqlServer;
  bool hasServer = false;
  // Builds both databases by running the same script through isql-fb. mkdtemp replaces the X's of
  // its argument in place, so the template has to be a writable array. The process id in the
  // server's file name keeps runs side by side apart.
  TIboFixture() {
    char tmpl[] = "/tmp/zf-ibo-XXXXXX";
    dir = mkdtemp(tmpl);
    embedded = dir + "/embedded.fdb";
    Isql("", "create database '" + embedded + "' user SYSDBA default character set UTF8;\n" + kFixture);
    const char* fbDir = getenv("ZF_FB_DIR");
    const char* port = getenv("ZF_FB_PORT");
    const char* pw = getenv("ZF_FB_PASSWORD");
    if (fbDir && port && pw && *fbDir && *port) {
      password = pw;
      server = std::string("127.0.0.1/") + port + ":" + fbDir + "/ibo_" + std::to_string(getpid()) + ".fdb";
      isqlServer = "-user SYSDBA -password " + password;
      Isql("", "create database '" + server + "' user SYSDBA password '" + password +
                   "' default character set UTF8;\n" + kFixture);
      // The variables being set does not prove a server answers, so a count is read back through
      // it; the output must show the 3 customers the script inserted.
      hasServer = Isql(server, "set list on; select count(*) as N from CUSTOMER;").find("3") != std::string::npos;
    }
  }
  // The client library is shut down, with up to 5000 ms to finish, before the folder is removed,
  // because the embedded engine in this process may still hold the file.
  ~TIboFixture() {
    fb_shutdown(5000, fb_shutrsn_app_stopped);
    std::filesystem::remove_all(dir);
    // The server's file goes with the server's folder (start-firebird.sh).
  }
  // The statements travel in a script file, which spares them the shell's quoting. Errors are not
  // raised: stderr is merged into the returned text, and it is the caller's comparison that
  // notices them. The file's name depends on the process id alone, so two calls must not overlap
  // in one process.
  std::string Isql(const std::string& db, const std::string& sql) const {
    const std::string file = "/tmp/zf-ibo-" + std::to_string(getpid()) + ".sql";
    std::ofstream(file) << sql;
    // Without a server the server's name is empty too, so equality alone would take a call that
    // names no database for one on the server.
    const std::string auth = db == server && !db.empty() ? isqlServer : "-user SYSDBA";
    std::string out = Shell("isql-fb -q -ch UTF8 " + auth + " " + (db.empty() ? "" : "'" + db + "'") + " -i '" +
                            file + "' 2>&1");
    std::remove(file.c_str());
    return out;
  }
  // isql-fb's records in list mode: column -> value, trailing blanks gone.
  std::vector<std::map<std::string, std::string>> List(const std::string& db, const std::string& sql) const {
    std::vector<std::map<std::string, std::string>> records;
    const std::string out = Isql(db, "set list on;\n" + sql + ";\n");
    // A blank line only marks that a record ended; the next one is added when its first line
    // arrives. Several blank lines in a row, or one at the end, therefore produce no empty
    // records.
    bool fresh = true;
    size_t pos = 0;
    while (pos < out.size()) {
      size_t end = out.find('\n', pos);
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(pos, end - pos);
      pos = end + 1;
      if (line.empty()) {
        fresh = true;
        continue;
      }
      if (fresh) records.emplace_back();
      fresh = false;
      // The column name runs to the first blank and the value starts at the next non-blank:
      // "CUSTNO      1" becomes CUSTNO -> "1". A value's inner blanks are kept.
      const size_t space = line.find(' ');
      std::string value = space == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', space));
      while (!value.empty() && value.back() == ' ') value.pop_back();
      records.back()[line.substr(0, space)] = value;
    }
    return records;
  }
};

// Built by the first test that asks and destroyed at the end of the process, so all tests share
// the same databases. A test that changes rows has to put them back, or the row counts checked in
// others fail.
TIboFixture& Fixture() {
  static TIboFixture f;
  return f;
}

// The databases to run a test on: embedded always, the server when one runs.
class Databases : public ::testing::TestWithParam<bool> {
 protected:
  // A missing server skips the test on a developer's machine but fails it in CI, where a skip
  // would hide that the server half never ran. In both cases the test body does not run.
  void SetUp() override {
    if (GetParam() && !Fixture().hasServer) {
      if (getenv("CI")) FAIL() << "no Firebird server in CI";
      GTEST_SKIP() << "no Firebird server (scripts/start-firebird.sh)";
    }
  }
  const std::string& Database() const { return GetParam() ? Fixture().server : Fixture().embedded; }
  // Returns an open link that the caller owns. Two calls give two attachments, which is how a test
  // obtains a second client for the embedded file.
  TOwned<TILLink_IBO> Link() const {
    TOwned<TILLink_IBO> link(Create<TILLink_IBO>(nullptr));
    link->Datasource = Database();
    link->Username = "SYSDBA";
    link->Password = GetParam() ? Fixture().password : "";
    link->Open();
    return link;
  }
};

// The parameter is "use the server": false runs a test on the embedded file, true on the server,
// and the lambda turns it into the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Ibo, Databases, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Server" : "Embedded"; });

TEST_P(Databases, ValuesEqualIsqlColumnByColumn) {
  const std::string sql = "select CUSTNO, NAME, CITY, AMOUNT, JOINED, SEEN, AT_TIME, ACTIVE, SCORE, SMALL, BIG "
                          "from CUSTOMER order by CUSTNO";
  // isql-fb first: an embedded file is open in one process at a time.
  const auto want = Fixture().List(Database(), sql);
  auto link = Link();
  TOwned<TILDataSet> ds(link->CreateDataSet(sql, true, nullptr));
  ASSERT_EQ(want.size(), 3u);
  // isql's records and the data set advance together, both ordered by CUSTNO, and columns are
  // matched by name. Eof is checked before each row and once after the last, so a missing or an
  // extra row shows up as well.
  for (const auto& record : want) {
    ASSERT_FALSE(ds->Eof());
    for (int i = 0; i < ds->FieldCount(); ++i) {
      const TILField* f = ds->Field(i);
      std::string isql = record.at(f->FieldName());
      // isql prints booleans as <true> and <false>, the link as TRUE and FALSE, so its text is
      // translated first.
      if (isql == "<true>" || isql == "<false>") isql = isql == "<true>" ? "TRUE" : "FALSE";
      // Floats are compared as numbers because the two sides may print different digits for the
      // same double. A null one takes the text branch, where both sides read "<null>".
      if (f->DataType() == ftFloat && !f->IsNull()) EXPECT_DOUBLE_EQ(f->AsFloat(), std::stod(isql));
      else EXPECT_EQ(f->IsNull() ? "<null>" : f->AsString(), isql) << f->FieldName();
    }
    ds->Next();
  }
  EXPECT_TRUE(ds->Eof());
}

TEST_P(Databases, TypesBlobsAndRawText) {
  auto link = Link();
  TOwned<TILDataSet> ds(link->CreateDataSet("select * from CUSTOMER order by CUSTNO", true, nullptr));
  const std::pair<const char*, TFieldType> types[] = {
      {"CUSTNO", ftInteger}, {"NAME", ftString},     {"CITY", ftFixedChar}, {"AMOUNT", ftBCD},
      {"JOINED", ftDate},    {"SEEN", ftDateTime},   {"AT_TIME", ftTime},   {"ACTIVE", ftBoolean},
      {"PHOTO", ftBlob},     {"NOTES", ftMemo},      {"RAW", ftVarBytes},   {"SCORE", ftFloat},
      {"SMALL", ftSmallint}, {"BIG", ftLargeint}};
  for (const auto& [name, type] : types) EXPECT_EQ(ds->FindField(name)->DataType(), type) << name;
  // The length is given because the value begins with a zero byte; built from the bare literal the
  // string would end there.
  EXPECT_EQ(ds->FindField("PHOTO")->AsBytes(), std::string("\x00\xff", 2));
  // The literal is split before "e" because a hex escape takes every hex digit that follows, and
  // "\x9Fe" would be read as one escape.
  EXPECT_EQ(ds->FindField("NOTES")->AsString(), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(ds->FindField("RAW")->AsBytes(), "ABC");
  // Currency is an integer in units of 1/10000, so 99999999999999.9999 reads as eighteen nines.
  EXPECT_EQ(ds->FindField("AMOUNT")->AsCurrency(), 999999999999999999);
  // Dates count days from 1899-12-30, and 0001-01-01 lies 693593 days before it.
  EXPECT_DOUBLE_EQ(ds->FindField("JOINED")->AsDateTime(), -693593);
  EXPECT_TRUE(ds->FindField("ACTIVE")->AsBoolean());
  EXPECT_EQ(ds->FindField("BIG")->AsLargeInt(), INT64_MAX);
  ds->Next();
  EXPECT_EQ(ds->FindField("LEGACY")->AsString(), "Caf\xC3\xA9");  // raw bytes read as Windows-1252
  EXPECT_EQ(ds->FindField("BIG")->AsLargeInt(), INT64_MIN);
  ds->Next();
  // Starts at column 1: CUSTNO, at 0, is the key and the only value row 3 was given.
  for (int i = 1; i < ds->FieldCount(); ++i) EXPECT_TRUE(ds->Field(i)->IsNull()) << ds->Field(i)->FieldName();
}

TEST_P(Databases, ListsEqualIsqlsShowTablesAndViews) {
  // Both isql runs come before Link() because the embedded file can be open in one process at a
  // time.
  const std::string shown = Fixture().Isql(Database(), "show tables;");
  const std::string views = Fixture().Isql(Database(), "show views;");
  auto link = Link();
  auto list = MakeOwned<TStringList>();
  // An entry from before the call, which would show in the exact comparison below if ListTables
  // added to the list without clearing it.
  list->Add("stale");
  link->ListTables(list.get());
  EXPECT_EQ(list->Text(), "CUSTOMER\r\n\"Order Details\"\r\nSECRET\r\n");
  link->GetTableList(list.get());  // quoted once
  EXPECT_EQ(list->Text(), "CUSTOMER\r\n\"Order Details\"\r\nSECRET\r\n");
  EXPECT_NE(shown.find("CUSTOMER"), std::string::npos);
  EXPECT_NE(shown.find("Order Details"), std::string::npos);
  link->GetViewList(list.get());
  EXPECT_EQ(list->Text(), "V_CUST\r\n");
  EXPECT_NE(views.find("V_CUST"), std::string::npos);
  // The fixture creates no procedures, so the list, which still held the view's name, must come
  // back empty.
  link->GetStoredProcList(list.get());
  EXPECT_EQ(list->Count(), 0);
  // The first column is expected at index 1, not 0.
  link->GetFieldList("CUSTOMER", list.get());
  EXPECT_EQ(list->Get(1), "CUSTNO");
}

TEST_P(Databases, TransactionsShareTheLinksDataSets) {
  auto link = Link();
  const std::string db = Database();
  // What another client sees: isql-fb on the server, another attachment of
  // this process on an embedded file (which one process holds at a time).
  auto other = Link();
  // Each call queries anew from outside the link under test, so it sees committed changes only.
  auto count = [&] {
    const char* sql = "select count(*) as N from CUSTOMER where CUSTNO = 10";
    return GetParam() ? Fixture().List(db, sql).at(0).at("N") : Read(*other, sql).at(0).at(0);
  };
  // Outside a transaction each statement commits at once.
  EXPECT_EQ(link->ExecSQL("insert into CUSTOMER (CUSTNO, NAME) values (10, 'Auto')", 1), 1);
  // The insert ran with no transaction started, yet the other client already sees it.
  EXPECT_EQ(count(), "1");
  // A data set opened before keeps reading across a later commit.
  TOwned<TILDataSet> before(link->CreateDataSet("select CUSTNO from CUSTOMER order by CUSTNO", true, nullptr));
  // The data set above was opened while no transaction was active, so it reads in its own and is
  // not tied to the one started here.
  link->StartTransaction();
  EXPECT_EQ(link->TransactionDepth, 1);
  EXPECT_EQ(link->ExecSQL("delete from CUSTOMER where CUSTNO = 10", 1), 1);
  // Read through the link itself, inside its transaction: its own delete is visible at once,
  // before a commit. The rollback that follows must bring the row back for the other client.
  EXPECT_EQ(Read(*link, "select count(*) from CUSTOMER where CUSTNO = 10"), (TRows{{"0"}}));
  link->Rollback();
  EXPECT_EQ(link->TransactionDepth, 0);
  EXPECT_EQ(count(), "1");
  link->StartTransaction();
  // Row 10 goes for good this time, which also returns the table to its three customers for the
  // other tests.
  link->ExecSQL("delete from CUSTOMER where CUSTNO = 10", -1);
  link->Commit();
  EXPECT_EQ(count(), "0");
  // The rows were 1, 2, 3 and 10 when this data set was opened. One step from the first must give
  // 2, although another transaction has been committed since.
  before->Next();
  EXPECT_EQ(before->Field(0)->AsInteger(), 2);
  try {
    // Setting CITY to itself touches one row without altering the data, so an expected count of 2
    // raises the mismatch and leaves the fixture intact.
    link->ExecSQL("update CUSTOMER set CITY = CITY where CUSTNO = 1", 2);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Row count mismatch.");
  }
  // Opened data sets only read.
  EXPECT_THROW(TOwned<TILDataSet>(link->CreateDataSet("delete from CUSTOMER", true, nullptr)), EFirebirdError);
  // Still three customers: the refused delete took nothing with it.
  EXPECT_EQ(Read(*link, "select count(*) from CUSTOMER"), (TRows{{"3"}}));
  const int32_t first = link->Generator("G_CUST", 5);
  // Only the difference is checked, since the generator's value outlives each call. The second
  // step of 1 must continue from the value the first call returned.
  EXPECT_EQ(link->Generator("G_CUST", 1), first + 1);
}

// Hostile values in every kind of literal, after comments and quoted names
// that hold apostrophes: each is read as the data it is, the text the link
// runs reads the same through isql (on the server), and the sentinel table
// survives.
TEST_P(Databases, ParameterValuesNeverChangeTheStatement) {
  using namespace zefa::testing;
  auto link = Link();
  // isql reaches the server's file; the embedded one is this process's.
  std::function<TRows(const std::string&)> isql;
  // Stays empty for the embedded database, since a separate isql process could not open the file
  // while this link holds it.
  if (GetParam())
    isql = [this](const std::string& text) {
      // Keeps one value per record, the first by column name, which is enough for a query that
      // selects a single column.
      TRows rows;
      for (const auto& record : Fixture().List(Database(), text + "\n")) rows.push_back({record.begin()->second});
      return rows;
    };
  ExpectHostileValuesRead(*link, "CUSTOMER", "NAME", THostileDialect::Firebird, TSqlDialect::Firebird(), isql);
  EXPECT_EQ(Read(*link, "select count(*) from CUSTOMER"), (TRows{{"3"}}));
  EXPECT_EQ(Read(*link, "select count(*) from SECRET"), (TRows{{"1"}}));
}

// A master row's values outside quotes, on the embedded and the server
// database: only the rows each selects as data, every table left.
TEST_P(Databases, MasterRowValuesOutsideQuotesAreValues) {
  auto link = Link();
  zefa::testing::ExpectMasterValuesRead(*link, "CUSTOMER", "CUSTNO", "NAME");
}

TEST(IboServer, WrongPasswordsAndDownServersFailQuickly) {
  if (!Fixture().hasServer) GTEST_SKIP() << "no Firebird server (scripts/start-firebird.sh)";
  // The server holds its file while an attachment lives.
  TOwned<TILLink_IBO> holder(Create<TILLink_IBO>(nullptr));
  holder->Datasource = Fixture().server;
  holder->Username = "SYSDBA";
  holder->Password = Fixture().password;
  holder->Open();
  struct {
    std::string datasource, password;
    const char* error;
  } cases[] = {
      {Fixture().server, "wrong", "Your user name and password are not defined"},
      {"127.0.0.1/1:/tmp/x.fdb", "x", "Unable to complete network request"},
      {"\\\\srv\\d\\x.gdb", "x", ""},
      // The server's own file, opened embedded beside it.
      {Fixture().server.substr(Fixture().server.find(':') + 1), "",
       "Database already opened with engine instance, incompatible with current"},
  };
  for (const auto& c : cases) {
    TOwned<TILLink_IBO> link(Create<TILLink_IBO>(nullptr));
    link->Datasource = c.datasource;
    link->Username = "SYSDBA";
    link->Password = c.password;
    try {
      link->Open();
      ADD_FAILURE() << c.datasource;
    } catch (const EFirebirdError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    // A failed Open must not leave the link marked as active.
    EXPECT_FALSE(link->Active);
  }
}

TEST(IboServer, AnAttachmentEndedMidFetchGivesTheClientsError) {
  if (!Fixture().hasServer) GTEST_SKIP() << "no Firebird server (scripts/start-firebird.sh)";
  TOwned<TILLink_IBO> link(Create<TILLink_IBO>(nullptr));
  link->Datasource = Fixture().server;
  link->Username = "SYSDBA";
  link->Password = Fixture().password;
  link->Open();
  // Crossing the relations table with itself twice gives far more rows than the client can have
  // buffered, so the fetch still needs the server after the attachment is gone.
  TOwned<TILDataSet> ds(link->CreateDataSet(
      "select r.RDB$RELATION_NAME from RDB$RELATIONS r cross join RDB$RELATIONS s cross join RDB$RELATIONS t", true,
      nullptr));
  // Deleting from MON$ATTACHMENTS makes Firebird end those attachments. The condition spares
  // isql's own, which is needed to commit the delete.
  Fixture().Isql(Fixture().server, "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> current_connection "
                                   "and MON$REMOTE_PROCESS not like '%isql%'; commit;");
  try {
    // Rows already received may still be read without an error, so the loop steps on until the
    // client raises; the limit keeps it from running endlessly.
    for (int i = 0; i < 10000000 && !ds->Eof(); ++i) ds->Next();
    ADD_FAILURE() << "read on after the attachment ended";
  } catch (const EFirebirdError& e) {
    // Which of the two the client reports depends on where the fetch stood.
    const std::string text = e.what();
    EXPECT_TRUE(text.find("shutdown") != std::string::npos ||
                text.find("Error reading data from the connection.") != std::string::npos)
        << text;
  }
  // The data set refers to the link's attachment and so is released first. Both must also close
  // quietly on a connection that no longer exists.
  ds.reset();
  link.reset();
}

// A server that stops answering (its process stopped) ends a query and a
// fetch within the time limit with a message naming the database; so does
// an attach to a server that takes the connection and never answers.
TEST(IboServer, AServerThatStopsAnsweringEndsInAnErrorSoon) {
  if (!Fixture().hasServer) GTEST_SKIP() << "no Firebird server (scripts/start-firebird.sh)";
  pid_t server = 0;
  // An unreadable file leaves the number at 0, and the test is skipped, so no signal is sent to a
  // wrong process.
  std::ifstream(std::string(getenv("ZF_FB_DIR")) + "/firebird.pid") >> server;
  if (server <= 0) GTEST_SKIP() << "the server's process is not known";
  // Sets a short request limit of 2 seconds, without which the elapsed times checked below could
  // not be met.
  testing::TShortDatabaseTimeouts limits(2);
  for (const bool fetch : {false, true}) {
    SCOPED_TRACE(fetch ? "fetch" : "query");
    TOwned<TILLink_IBO> link(Create<TILLink_IBO>(nullptr));
    link->Datasource = Fixture().server;
    link->Username = "SYSDBA";
    link->Password = Fixture().password;
    link->Open();
    TOwned<TILDataSet> rows;
    // For the fetch case the data set is opened while the server still answers, so the wait that
    // runs out is one inside Next. In the query case everything from the opening on meets a
    // stopped server.
    if (fetch)
      rows.reset(link->CreateDataSet(
          "select r.RDB$RELATION_NAME from RDB$RELATIONS r cross join RDB$RELATIONS s cross join RDB$RELATIONS t",
          true, nullptr));
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    {
      // The process is stopped for this inner block only, so that the server runs again for the
      // cleanup below and for the next round's Open.
      testing::TStoppedProcess stopped(server);
      try {
        if (rows) {
          for (int i = 0; i < 10000000 && !rows->Eof(); ++i) rows->Next();
        } else {
          TOwned<TILDataSet> q(link->CreateDataSet("select count(*) from CUSTOMER", true, nullptr));
        }
      } catch (const EFirebirdError& e) {
        error = e.what();
      }
    }
    // Five times the limit: room for a slow machine, yet far below an endless wait.
    EXPECT_LT(testing::SecondsSince(start), 10.0);
    EXPECT_NE(error.find("\"" + Fixture().server + "\" did not answer"), std::string::npos) << error;
    rows.reset();
    link.reset();
  }

  // Covers the attach itself, where no session exists yet. The port is taken from the running
  // listener, so the connection is accepted and only the answer is missing.
  testing::TSilentServer silent;
  TOwned<TILLink_IBO> link(Create<TILLink_IBO>(nullptr));
  link->Datasource = "127.0.0.1/" + std::to_string(silent.Port()) + ":/nowhere/x.fdb";
  link->Username = "SYSDBA";
  link->Password = "x";
  const auto start = std::chrono::steady_clock::now();
  try {
    link->Open();
    ADD_FAILURE();
  } catch (const EFirebirdError& e) {
    EXPECT_NE(std::string(e.what()).find("\"" + link->Datasource + "\" did not answer"), std::string::npos)
        << e.what();
  }
  EXPECT_LT(testing::SecondsSince(start), 15.0);
}

TEST(IboEmbedded, AFileTheServerHoldsAndMissingFilesFail) {
  TOwned<TILLink_IBO> link(Create<TILLink_IBO>(nullptr));
  // The folder does not exist either, so the embedded engine has nothing to open. The file held by
  // the server is a case of WrongPasswordsAndDownServersFailQuickly.
  link->Datasource = "/tmp/no/such/file.fdb";
  EXPECT_THROW(link->Open(), EFirebirdError);
  EXPECT_FALSE(link->Active);
}

TEST(IboDialog, ModelSplitsAndJoinsTheDatasource) {
  // protocol, server and file are what Load must make of datasource, ok is the state of the Ok
  // button, and stored is what Store joins again. ":/db/x.gdb" is recognised as TCP/IP with no
  // server, so Ok is off, while "srv:" has nothing after its colon and stays a local path.
  struct {
    const char* datasource;
    int protocol;
    const char* server;
    const char* file;
    bool ok;
    const char* stored;
  } cases[] = {
      {"\\\\srv\\d\\x.gdb", ibNetBios, "srv", "d\\x.gdb", true, "\\\\srv\\d\\x.gdb"},
      {"\\\\srv", ibLocal, "", "\\\\srv", true, "\\\\srv"},
      {"\\\\", ibLocal, "", "\\\\", true, "\\\\"},
      {"C:\\db\\x.gdb", ibLocal, "", "C:\\db\\x.gdb", true, "C:\\db\\x.gdb"},
      {"srv:C:\\db\\x.gdb", ibTCPIP, "srv", "C:\\db\\x.gdb", true, "srv:C:\\db\\x.gdb"},
      {"srv:/db/x.gdb", ibTCPIP, "srv", "/db/x.gdb", true, "srv:/db/x.gdb"},
      {"localhost/3050:/db/x.fdb", ibTCPIP, "localhost/3050", "/db/x.fdb", true, "localhost/3050:/db/x.fdb"},
      {"/db/x.gdb", ibLocal, "", "/db/x.gdb", true, "/db/x.gdb"},
      {":/db/x.gdb", ibTCPIP, "", "/db/x.gdb", false, ":/db/x.gdb"},
      {":", ibLocal, "", ":", true, ":"},
      {"srv:", ibLocal, "", "srv:", true, "srv:"},
      {"", ibLocal, "", "", false, ""},
  };
  for (const auto& c : cases) {
    TformILConfigInterbase f;
    f.FormCreate();
    // The blanks around the user name are deliberate: the check after Store expects them back
    // untouched.
    f.Load(c.datasource, " me ", "pw");
    EXPECT_EQ(f.Protocol(), c.protocol) << c.datasource;
    EXPECT_EQ(f.editServer, c.server) << c.datasource;
    EXPECT_EQ(f.editFile, c.file) << c.datasource;
    EXPECT_EQ(f.actnOkUpdate(), c.ok) << c.datasource;
    EXPECT_EQ(f.ServerEnabled(), c.protocol != ibLocal);
    EXPECT_EQ(f.BrowseEnabled(), c.protocol == ibLocal);
    std::string ds, opt = "x", user, pw;
    f.Store(ds, opt, user, pw);
    EXPECT_EQ(ds, c.stored);
    EXPECT_EQ(opt + "|" + user + "|" + pw, "| me |pw");  // Options always emptied
  }
  TformILConfigInterbase f;
  f.FormCreate();
  std::vector<std::string> shown;
  for (const auto& item : f.cmboProtocolItems) shown.push_back(item.first);
  EXPECT_EQ(shown, (std::vector<std::string>{"Local", "NetBios", "TCP/IP"}));
  EXPECT_EQ(f.Protocol(), ibLocal);
  f.Load("/db/x.gdb", "", "");
  // Changing the protocol alone keeps the file but brings no server with it.
  f.SelectProtocol(ibTCPIP);
  EXPECT_FALSE(f.actnOkUpdate());  // a server is needed
  // Blanks are allowed in the edits and dropped only when Store joins the two parts.
  f.editServer = " srv ";
  f.editFile = " /db/x.gdb ";
  std::string ds, opt, user, pw;
  f.Store(ds, opt, user, pw);
  EXPECT_EQ(ds, "srv:/db/x.gdb");
}

// Stands in for the user at the file dialog: keeps a copy of the request as it arrived, then
// answers with a fixed path.
struct TAnsweringServices : platform::UiServices {
  platform::FileDialogRequest seen;
  bool FileDialog(platform::FileDialogRequest& r) override {
    seen = r;
    r.FileName = "/chosen/x.fdb";
    return true;
  }
};

TEST(IboDialog, BrowseOffersDatabaseFiles) {
  auto services = std::make_unique<TAnsweringServices>();
  // The plain pointer is taken before ownership moves to InstallServices, so the recorded request
  // can still be read afterwards.
  TAnsweringServices* s = services.get();
  auto previous = platform::InstallServices(std::move(services));
  TformILConfigInterbase f;
  f.FormCreate();
  f.editFile = " /db/x.gdb ";
  f.butnBrowseFileClick();
  // Puts the earlier services back and receives the test's own in return. Holding them in a
  // variable keeps s valid for the checks below.
  auto installed = platform::InstallServices(std::move(previous));
  EXPECT_EQ(s->seen.Title, "Select Database File");
  EXPECT_NE(s->seen.Filter.find("Interbase Databases|*.gdb"), std::string::npos);
  EXPECT_NE(s->seen.Filter.find("*.fdb"), std::string::npos);
  EXPECT_TRUE(s->seen.MustExist);
  EXPECT_EQ(s->seen.FileName, "/db/x.gdb");
  EXPECT_EQ(f.editFile, "/chosen/x.fdb");
}

using testing::AnswerDialog;
using testing::ExpectTexts;
using testing::FormTexts;

TEST(IboDialog, FormEnablesByProtocol) {
  InstallInterbaseForm();
  std::string ds = "/db/x.gdb", opt = "o", user = "u", pw = "p";
  // The answer is prepared before Execute because the dialog's exec() blocks until it is closed.
  // The function checks and edits the open form, then the button named last is pressed.
  AnswerDialog(
      [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Database Connection Parameters");
        ExpectTexts(d, {"Connection", "Authentication", "Protocol:", "Server:", "Database File:", "...", "&Username:",
                        "&Password:", "&Ok", "&Cancel"});
        auto* protocol = d->findChild<QComboBox*>("cmboProtocol");
        EXPECT_EQ(protocol->currentText(), "Local");
        EXPECT_FALSE(d->findChild<QLineEdit*>("editServer")->isEnabled());
        EXPECT_TRUE(d->findChild<QPushButton*>("butnBrowseFile")->isEnabled());
        // Looked up by text, since the index depends on how the list is sorted. The change runs
        // the form's update at once, so the states can be checked on the next lines.
        protocol->setCurrentIndex(protocol->findText("TCP/IP"));
        EXPECT_TRUE(d->findChild<QLabel*>("lablServer")->isEnabled());
        // TCP/IP needs a server and the edit is still empty; typing one enables the button again.
        EXPECT_FALSE(d->findChild<QPushButton*>("butnOk")->isEnabled());
        d->findChild<QLineEdit*>("editServer")->setText("db.local");
        EXPECT_TRUE(d->findChild<QPushButton*>("butnOk")->isEnabled());
      },
      "butnOk");
  EXPECT_TRUE(TformILConfigInterbase::Execute(ds, opt, user, pw));
  // The path given at the start is joined with the typed server, and the old options "o" are gone.
  EXPECT_EQ(ds + "|" + opt, "db.local:/db/x.gdb|");
}

}  // namespace
}  // namespace zefa
