// The ADO link on its SQLite provider and, through the unixODBC driver
// manager, its MSDASQL provider, compared with what the sqlite3 client
// reads; and its dialogs.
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
#include <QtWidgets/QRadioButton>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "testing/dialog_testing.h"
#include "drivers/ado/ado_link.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "testing/hostile_params.h"
#include "testing/link_testing.h"
#include "testing/shell.h"
#include "testing/sqlite_declarations.h"

// The SQLite ODBC driver keeps a few blocks of its own (through the driver
// manager's ini reader) to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsqlite3odbc.so\nleak:libodbcinst.so\nleak:psqlodbca.so"; }

namespace zefa {
namespace {

using zefa::testing::Shell;

using testing::TRows;
using testing::Read;
using testing::Rows;

// Keeps empty parts: the loop runs one step past the last character so that the end of the text
// closes the last part. "a,,b" gives "a", "" and "b", and an empty text gives one empty part
// rather than none, which Query below has to allow for.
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

// A SQLite fixture database and the driver manager pointed at ini files of
// the test's own.
struct TAdoFixture {
  std::string dir, db;
  // True when both ZF_PG_HOST and ZF_PG_PORT are set and not empty. The PostgreSQL test skips
  // itself otherwise, as its data source is then not in odbc.ini.
  bool pg = false;
  TAdoFixture() {
    // mkdtemp writes the final name over the six X's, so the template has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/zf-ado-XXXXXX";
    dir = mkdtemp(tmpl);
    db = dir + "/fixture.db";
    // Row 1 is plain, row 2 has an apostrophe, the extreme dates and a negative score, and row 3
    // is null but for its key. Row 4 has a name that is not valid UTF-8 and an empty blob, which
    // is not the same as a null one. Other tests count on these four rows and on the single row of
    // secret, so a row added here changes their expected results.
    Sql("create table customers (custno integer primary key, name varchar(30), city text, amount numeric(10,2), "
        "joined date, seen datetime, active boolean, photo blob, score real);"
        "create table \"Order Details\" (id integer, qty integer);"
        "create view big_customers as select * from customers where amount > 100;"
        "insert into customers values (1, 'Alpha', 'Oslo', 12.5, '2020-01-31', '2020-01-31 10:11:12', 1, x'00ff10', 1.5);"
        "insert into customers values (2, 'O''Brien', 'Dublin', 1234.25, '0001-01-01', '9999-12-31 23:59:59', 0, "
        "null, -2.25);"
        "insert into customers values (3, null, null, null, null, null, null, null, null);"
        "insert into customers values (4, cast(x'4361666ee9' as text), 'K' || char(246) || 'ln', 0, null, null, null, "
        "x'', 0);"
        "create table secret (x integer); insert into secret values (1);");
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the file
    // is complete before a driver manager reads it.
    std::ofstream(dir + "/odbcinst.ini") << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                         << "[PostgreSQL]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so\n";
    std::ofstream ini(dir + "/odbc.ini");
    ini << "[zf_ado_sqlite]\nDriver=SQLite3\nDatabase=" << db << "\n";
    const char* host = getenv("ZF_PG_HOST");
    const char* port = getenv("ZF_PG_PORT");
    if (host && port && *host && *port) {
      pg = true;
      ini << "[zf_ado_pg]\nDriver=PostgreSQL\nServername=" << host << "\nPort=" << port << "\nDatabase=postgres\n";
    }
    ini.close();
    // The result is not looked at: where this driver is not installed, dlopen returns null and the
    // rest of the fixture goes on.
    dlopen("/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so", RTLD_NOW | RTLD_NODELETE);
    // The driver manager unloads a driver with its last connection; kept
    // mapped, the leak checker can still name the driver's blocks.
    dlopen("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", RTLD_NOW | RTLD_NODELETE);
    // unixODBC looks for odbcinst.ini in the folder ODBCSYSINI and reads ODBCINI as the full path
    // of the data source file, hence a folder in one and a file in the other. The last argument
    // replaces values already set, so a developer's own data sources do not get in.
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
  }
  // The one instance is a static, so this runs at process exit and takes the database, the ini
  // files and the scripts with it.
  ~TAdoFixture() { std::filesystem::remove_all(dir); }
  // The script goes through a file, so the shell never sees the quotes in the SQL. Each call
  // overwrites the file before, and what Shell returns is dropped. The client is a process of its
  // own: it sees what a link has committed, and a link sees what it wrote.
  void Sql(const std::string& sql) const {
    std::ofstream(dir + "/script.sql") << sql;
    Shell("sqlite3 '" + db + "' < '" + dir + "/script.sql'");
  }
  // The line break before the closing semicolon ends a "--" comment on the last line of sql, which
  // would otherwise take the semicolon with it.
  TRows Query(const std::string& sql) const {
    // From a file: the text reaches the client as it stands.
    std::ofstream(dir + "/query.sql") << sql << "\n;";
    // Octal 037 and 036 are the bytes 1F and 1E that the Split calls below look for. With these
    // between columns and rows, a comma, bar or line break inside a value does not break the row
    // apart. Nulls are printed as <null>, which keeps them apart from empty text.
    const std::string out =
        Shell("sqlite3 -batch -noheader -list -separator \"$(printf '\\037')\" -newline \"$(printf '\\036')\" "
              "-nullvalue '<null>' '" +
              db + "' < '" + dir + "/query.sql'");
    // The output closes each row with the separator, so Split gives an empty last part, dropped
    // here: "a", 1F, "b", 1E becomes the one row {a, b}. A row made of a single empty text is
    // dropped by the same check, so a query should not rely on one.
    TRows rows;
    for (const std::string& r : Split(out, '\x1e'))
      if (!r.empty() && r != "\n") rows.push_back(Split(r, '\x1f'));
    return rows;
  }
  std::string SqliteString() const { return "Provider=SQLite;Data Source=" + db; }
};

// Built at the first call and shared by the tests from then on. Rows and tables that one test
// leaves behind are seen by those that run after it.
TAdoFixture& Fixture() {
  static TAdoFixture f;
  return f;
}

// The link is created without an owner component, so the returned TOwned is what frees it, also
// when Open throws. Tests that expect Open to fail create the link themselves, since here it would
// be gone before they could look at it.
TOwned<TILLink_ADO> Link(const std::string& Datasource) {
  TOwned<TILLink_ADO> link(Create<TILLink_ADO>(nullptr));
  link->Datasource = Datasource;
  link->Open();
  return link;
}

// The providers to run a test on.
class Providers : public ::testing::TestWithParam<const char*> {
 protected:
  // Both strings lead to the same database file: the first names it directly, the second through
  // the section zf_ado_sqlite of the fixture's odbc.ini.
  std::string Datasource() const {
    return std::string(GetParam()) == "SQLite" ? Fixture().SqliteString() : "Provider=MSDASQL;DSN=zf_ado_sqlite";
  }
};

// The lambda puts the provider's name in place of an index at the end of each test name.
// GoogleTest accepts letters, digits and underscores there, so a new parameter with other
// characters needs a mapping.
INSTANTIATE_TEST_SUITE_P(Ado, Providers, ::testing::Values("SQLite", "MSDASQL"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(Providers, ValuesEqualTheSqliteClient) {
  auto link = Link(Datasource());
  // Row 4 is left out because the client prints its name as the raw bytes while the link converts
  // them, so the two would differ.
  const char* sql = "select custno, name, city, joined, seen, active from customers where custno < 4 order by custno";
  EXPECT_EQ(Read(*link, sql), Fixture().Query(sql));
  // Text that is no UTF-8 reads as Windows-1252.
  EXPECT_EQ(Read(*link, "select name from customers where custno = 4")[0][0], "Cafn\xC3\xA9");
}

TEST_P(Providers, ListsTablesViewsAndProcedures) {
  auto link = Link(Datasource());
  auto list = MakeOwned<TStringList>();
  // Must be gone afterwards: ListTables replaces what the list holds, unlike GetStoredProcList
  // below.
  list->Add("stale");
  link->ListTables(list.get());
  list->Sort();
  // This is the full list, views included, so a test that leaves another table in the shared
  // database has to run after this one. Sorting ignores case: "Order Details" stands between
  // customers and secret.
  EXPECT_EQ(list->Text(), "big_customers\r\ncustomers\r\nOrder Details\r\nsecret\r\n");
  link->GetTableList(list.get());
  EXPECT_NE(list->IndexOf("\"Order Details\""), -1);
  link->GetViewList(list.get());
  EXPECT_EQ(list->CommaText(), "big_customers");
  // Procedures are appended to what the list holds.
  list->SetText("kept\n");
  // SQLite has no stored procedures, so nothing is added and the earlier entry stays alone.
  link->GetStoredProcList(list.get());
  EXPECT_EQ(list->CommaText(), "kept");
}

// Both ways to SQLite give a text column as a string field, and a computed
// column its text as name.
TEST_P(Providers, SqliteDeclarationsAndComputedColumns) {
  // The sqlite3 client creates the table before the link opens, so both providers read
  // declarations that neither of them wrote.
  Fixture().Sql(testing::SqliteDeclarationsScript());
  auto link = Link(Datasource());
  TOwned<TILDataSet> ds(link->CreateDataSet("select * from decls", true, nullptr));
  // Entry i describes column i of decls, so the script and this table must keep the same order.
  // The count is asserted first, as the loop would otherwise ask for fields that are not there.
  const auto& table = testing::SqliteDeclarations();
  ASSERT_EQ(ds->FieldCount(), static_cast<int>(table.size()));
  for (size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(MapFieldType(ds->Field(static_cast<int>(i))->DataType()), table[i].Type) << table[i].Declared;
  TOwned<TILDataSet> computed(link->CreateDataSet("select upper(d.c0), sum(d.c11) from decls d", true, nullptr));
  ASSERT_EQ(computed->FieldCount(), 2);
  EXPECT_EQ(computed->Field(0)->FieldName(), "upper(d.c0)");
  EXPECT_EQ(computed->Field(1)->FieldName(), "sum(d.c11)");
}

TEST(AdoLink, NullsTypesAndBlobs) {
  auto link = Link(Fixture().SqliteString());
  // The lambda is called on the spot and returns a static list, so the pointer stays valid after
  // the call. "n=3" picks the row that is null but for its key.
  TOwned<TILDataSet> ds(link->CreateDataSet("select * from customers where custno = :n", true, [] {
    static TStringList p;
    p.SetText("n=3");
    return &p;
  }()));
  ASSERT_FALSE(ds->Eof());
  // Starts at 1 because field 0 is custno, which holds 3.
  for (int i = 1; i < ds->FieldCount(); ++i) EXPECT_TRUE(ds->Field(i)->IsNull()) << ds->Field(i)->FieldName();
  // Apart from custno the row holds nulls, so these types cannot come from the values:
  // numeric(10,2) has to give ftBCD and real ftFloat by declaration.
  const std::pair<const char*, TFieldType> types[] = {{"name", ftString},     {"amount", ftBCD},
                                                       {"joined", ftDate},     {"seen", ftDateTime},
                                                       {"active", ftBoolean},  {"photo", ftBlob},
                                                       {"score", ftFloat},     {"custno", ftInteger}};
  for (const auto& [name, type] : types) EXPECT_EQ(ds->FindField(name)->DataType(), type) << name;
  TOwned<TILDataSet> first(link->CreateDataSet("select amount, photo, joined from customers where custno = 1", true,
                                               nullptr));
  // The declared scale of 2 shows in the text: the stored 12.5 reads as "12.50".
  EXPECT_EQ(first->Field(0)->AsString(), "12.50");
  // A currency value is a whole number of ten-thousandths: 12.5 * 10000 = 125000.
  EXPECT_EQ(first->Field(0)->AsCurrency(), 125000);
  // The length is given because the first byte is zero, where a plain C string would end.
  EXPECT_EQ(first->Field(1)->AsBytes(), std::string("\x00\xff\x10", 3));
  // Dates count days from 1899-12-30: 2020-01-01 is day 43831, and 30 days later is 43861.
  EXPECT_DOUBLE_EQ(first->Field(2)->AsDateTime(), 43861);
}

TEST_P(Providers, TransactionsExecSqlAndRowCounts) {
  auto link = Link(Datasource());
  link->StartTransaction();
  EXPECT_EQ(link->TransactionDepth, 1);
  // The second argument is the number of rows the statement has to affect. It matches here, so the
  // call returns that number.
  EXPECT_EQ(link->ExecSQL("insert into customers (custno, name) values (10, 'Tx')", 1), 1);
  EXPECT_EQ(Read(*link, "select name from customers where custno = 10"), (TRows{{"Tx"}}));
  link->Rollback();
  EXPECT_EQ(link->TransactionDepth, 0);
  // Asked through the client, a separate process, so the answer comes from the file and not from
  // the link's own view of it.
  EXPECT_TRUE(Fixture().Query("select name from customers where custno = 10").empty());
  link->StartTransaction();
  // With -1 the number of affected rows is not checked.
  link->ExecSQL("insert into customers (custno, name) values (10, 'Tx')", -1);
  link->Commit();
  EXPECT_EQ(Fixture().Query("select name from customers where custno = 10"), (TRows{{"Tx"}}));
  try {
    // One row matches and five are expected, so the call has to throw.
    link->ExecSQL("delete from customers where custno >= 10", 5);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Row count mismatch.");
  }
  // The row is gone in spite of the error: the count is compared after the statement has run, and
  // no transaction is open to undo it. This also brings the shared table back to its four rows,
  // which later tests count.
  EXPECT_TRUE(Fixture().Query("select name from customers where custno = 10").empty());
}

// Hostile values in every kind of literal, after comments and quoted names
// that hold apostrophes: each is read as the data it is, the text with the
// values written in reads the same through the sqlite3 client, and the
// sentinel table survives.
TEST_P(Providers, ParameterValuesNeverChangeTheStatement) {
  using namespace zefa::testing;
  auto link = Link(Datasource());
  // The first lambda reads the written-out text through the client. The second returns true for an
  // error that is acceptable, and it takes three things together: the MSDASQL provider, a
  // semicolon in the value and the driver's own message. Loosening one of them would let real
  // failures pass.
  ExpectHostileValuesRead(
      *link, "customers", "name", THostileDialect::Sqlite, TSqlDialect::Sqlite(),
      [](const std::string& text) { return Fixture().Query(text); },
      [this](const std::string& value, const std::string& error) {
        // The SQLite ODBC driver scans the text itself, takes an apostrophe
        // in a comment or a quoted name for a quote and refuses the ";" it
        // then sees outside a literal: an error, never another statement.
        return std::string(GetParam()) == "MSDASQL" && value.find(';') != std::string::npos &&
               error.find("only one SQL statement allowed") != std::string::npos;
      });
  // A value that ran as SQL could add or delete rows, so the counts are taken through the client
  // once the values have been through.
  EXPECT_EQ(Fixture().Query("select count(*) from customers where custno < 10"), (TRows{{"4"}}));
  EXPECT_EQ(Fixture().Query("select count(*) from secret"), (TRows{{"1"}}));
  // A parameter of the text's own leaves the values in the text.
  auto two = HostileParams("O'Brien");
  // The value is written inside the quotes with its apostrophe intact and matches row 2. :other
  // has no value, and SQLite reads an unbound parameter as null, so the second condition holds.
  if (std::string(GetParam()) == "SQLite") {
    EXPECT_EQ(Read(*link, "select custno from customers where name = ':n' and :other is null", two.get()),
              (TRows{{"2"}}));
  }
}

// A master row's values outside quotes, through both providers: only the
// rows each selects as data, every table left.
TEST_P(Providers, MasterRowValuesOutsideQuotesAreValues) {
  auto link = Link(Datasource());
  zefa::testing::ExpectMasterValuesRead(*link, "customers", "custno", "name");
}

TEST(AdoLink, DataLinkFilesAndBadStrings) {
  const std::string folder = DataLinkFolder();
  std::filesystem::create_directories(folder);
  // DataLinkFileBytes returns the exact bytes of the file, so the stream must not translate line
  // ends.
  std::ofstream(folder + "/fixture.udl", std::ios::binary) << DataLinkFileBytes(Fixture().SqliteString());
  auto link = Link("FILE NAME=" + folder + "/fixture.udl");
  EXPECT_EQ(Read(*link, "select count(*) from customers"), (TRows{{"4"}}));

  // Each entry pairs a connection string with a part of its message. Only a part is compared, as
  // the drivers put words of their own around it.
  struct {
    std::string datasource;
    const char* error;
  } bad[] = {
      {"Provider=Oracle;Data Source=x", "Provider cannot be found. It may not be properly installed."},
      {"Provider=SQLite;Data Source='unterminated", "has no closing quote"},
      {"FILE NAME=" + folder + "/missing.udl", "Cannot open data link file"},
      {"Provider=SQLite;Data Source=/no/such/dir/x.db", "unable to open"},
      {"Provider=MSDASQL;DSN=no_such_dsn", "Data source name not found"},
  };
  for (const auto& b : bad) {
    // Made by hand and not with Link, so that the object outlives the failed Open and Active can
    // be checked after it.
    TOwned<TILLink_ADO> l(Create<TILLink_ADO>(nullptr));
    l->Datasource = b.datasource;
    try {
      l->Open();
      ADD_FAILURE() << b.datasource;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(b.error), std::string::npos) << e.what();
    }
    EXPECT_FALSE(l->Active);
  }
  // The generator's statement reaches the back end as it stands.
  try {
    // SQLite has no table called Dual, so the error has to name it, which shows that the statement
    // was not rewritten on the way.
    link->Generator("g", 1);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Dual"), std::string::npos) << e.what();
  }
}

TEST(AdoLink, MsdasqlOnPostgreSqlChecksThePassword) {
  if (!Fixture().pg) GTEST_SKIP() << "no PostgreSQL server (scripts/start-postgres.sh)";
  // The right password comes from the server's password file.
  auto link = Link("Provider=MSDASQL;DSN=zf_ado_pg;User ID=postgres");
  // The "::date" cast is PostgreSQL's own syntax, so the row also shows that the server, not
  // SQLite, ran the statement.
  EXPECT_EQ(Read(*link, "select 1 + 1, null::date, 'O''Brien'"), (TRows{{"2", "<null>", "O'Brien"}}));
  // Without a password file the server is taken to let local users in with whatever password they
  // give, and the wrong one below would not be refused.
  if (!getenv("PGPASSFILE")) GTEST_SKIP() << "the server trusts every local user";
  TOwned<TILLink_ADO> wrong(Create<TILLink_ADO>(nullptr));
  wrong->Datasource = "Provider=MSDASQL;DSN=zf_ado_pg;User ID=postgres;Password=wrong";
  // Only EAccessError is caught: an exception of another type fails the test.
  try {
    wrong->Open();
    ADD_FAILURE();
  } catch (const EAccessError& e) {
    EXPECT_NE(std::string(e.what()).find("password authentication failed"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(wrong->Active);
}

// A file dialog that answers with a given file.
struct TAnsweringServices : platform::UiServices {
  // answer is the path to hand back, and an empty one acts as Cancel. startedIn keeps the name the
  // dialog was opened with.
  std::string answer, startedIn;
  // FileName serves both ways: it holds the starting point on entry and the chosen file on return.
  bool FileDialog(platform::FileDialogRequest& r) override {
    startedIn = r.FileName;
    if (answer.empty()) return false;
    r.FileName = answer;
    return true;
  }
};

TEST(AdoDialog, ModelLoadsStoresAndBrowses) {
  const std::string folder = DataLinkFolder();
  std::filesystem::create_directories(folder + "/sub.udl");  // a folder: not listed
  std::ofstream(folder + "/b.udl") << "x";
  // The extension is in capitals to show that it is matched without regard to case.
  std::ofstream(folder + "/a.UDL") << "x";
  std::ofstream(folder + "/c.txt") << "x";
  TformILConfigADO form;
  form.FormCreate();
  EXPECT_NE(std::find(form.cmboDataLinkFileItems.begin(), form.cmboDataLinkFileItems.end(), "a.UDL"),
            form.cmboDataLinkFileItems.end());
  EXPECT_EQ(std::find(form.cmboDataLinkFileItems.begin(), form.cmboDataLinkFileItems.end(), "sub.udl"),
            form.cmboDataLinkFileItems.end());
  EXPECT_TRUE(std::is_sorted(form.cmboDataLinkFileItems.begin(), form.cmboDataLinkFileItems.end()));

  // combo and edit are what the form shows after Load, stored is what Store gives back. A file in
  // the data link folder is shown by its bare name and stored with its full path, a lower-case
  // keyword comes back in capitals, and blanks around a connection string stay in the edit but are
  // trimmed on storing.
  struct {
    std::string datasource;
    bool fileRadio;
    std::string combo, edit, stored;
  } cases[] = {
      {"FILE NAME=" + folder + "/b.udl", true, "b.udl", "", "FILE NAME=" + folder + "/b.udl"},
      {"file name=" + folder + "/b.udl", true, "b.udl", "", "FILE NAME=" + folder + "/b.udl"},
      {"FILE NAME=/elsewhere/x.udl", true, "/elsewhere/x.udl", "", "FILE NAME=/elsewhere/x.udl"},
      {" Provider=SQLite;Data Source=x ", false, "", " Provider=SQLite;Data Source=x ",
       "Provider=SQLite;Data Source=x"},
  };
  for (const auto& c : cases) {
    // FormCreate is not called here: Load has to work without the list of files.
    TformILConfigADO f;
    f.Load(c.datasource);
    EXPECT_EQ(f.radoDataLinkFile, c.fileRadio) << c.datasource;
    EXPECT_EQ(f.cmboDataLinkFileText, c.combo);
    EXPECT_EQ(f.editConnectionString, c.edit);
    EXPECT_EQ(f.ComboEnabled(), c.fileRadio);
    EXPECT_EQ(f.ConnectionStringEnabled(), !c.fileRadio);
    EXPECT_TRUE(f.actnOkUpdate());
    // Filled beforehand, so that the check below would notice a value Store left alone.
    std::string ds, opt = "o", user = "u", pw = "p";
    f.Store(ds, opt, user, pw);
    EXPECT_EQ(ds, c.stored);
    EXPECT_EQ(opt + user + pw, "");  // OK always empties them
  }
  TformILConfigADO blank;
  // A data source with the keyword but no file. Blanks alone must not enable OK, in the file mode
  // here or in the string mode below.
  blank.Load("FILE NAME=");
  blank.cmboDataLinkFileText = "   ";
  EXPECT_FALSE(blank.actnOkUpdate());
  blank.radoDataLinkFile = false;
  blank.editConnectionString = " ";
  EXPECT_FALSE(blank.actnOkUpdate());

  // Browse: starts in the data-link folder; a file there comes back bare,
  // one elsewhere with its path; cancelling keeps the text.
  auto services = std::make_unique<TAnsweringServices>();
  // The pointer is taken before the object is moved away. It is good until the previous services
  // are put back at the end of the test, and must not be used after that.
  TAnsweringServices* s = services.get();
  auto previous = platform::InstallServices(std::move(services));
  TformILConfigADO b;
  b.cmboDataLinkFileText = "a.UDL";
  s->answer = folder + "/b.udl";
  b.butnBrowseDataLinkFileClick();
  EXPECT_EQ(s->startedIn, folder + "/a.UDL");
  EXPECT_EQ(b.cmboDataLinkFileText, "b.udl");
  s->answer = "/tmp/other.udl";
  b.butnBrowseDataLinkFileClick();
  EXPECT_EQ(b.cmboDataLinkFileText, "/tmp/other.udl");
  // An empty answer makes FileDialog return false, as Cancel does.
  s->answer.clear();
  b.butnBrowseDataLinkFileClick();
  EXPECT_EQ(b.cmboDataLinkFileText, "/tmp/other.udl");
  // The services are shared by the whole process, so the earlier ones go back in for the tests
  // that follow.
  platform::InstallServices(std::move(previous));
}

using testing::AnswerDialog;
using testing::ExpectTexts;
using testing::FormTexts;

TEST(AdoDialog, FormAndThePropertiesDialogBuildTheString) {
  InstallAdoForms();
  // The semicolon inside the quotes belongs to the path; a parser that split there would lose
  // "b.db".
  std::string ds = "Provider=SQLite;Data Source='/tmp/a;b.db'", opt = "o", user = "u", pw = "p";
  // The answer is arranged before Execute is called, because Execute does not return until the
  // dialog has closed. The inner dialog follows the same order: its answer first, then the click
  // that opens it.
  AnswerDialog(
      [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Database Connection Parameters");
        ExpectTexts(d, {"Connection", "Use Data &Link File", "Use &Connection String", "...", "&Ok", "&Cancel"});
        EXPECT_TRUE(d->findChild<QRadioButton*>("radoConnectionString")->isChecked());
        EXPECT_FALSE(d->findChild<QComboBox*>("cmboDataLinkFile")->isEnabled());
        // The properties dialog opens filled from the string.
        AnswerDialog(
            [](QWidget* p) {
              EXPECT_EQ(p->findChild<QLineEdit*>("editProvider")->text(), "SQLite");
              p->findChild<QLineEdit*>("editProvider")->setText("MSDASQL");
            },
            "butnOk");
        d->findChild<QPushButton*>("butnBuildConnectionString")->click();
      },
      "butnOk");
  EXPECT_TRUE(TformILConfigADO::Execute(ds, opt, user, pw));
  // The string is rebuilt from its parts: the new provider is in, and the path is still quoted
  // because of its semicolon, now with double quotes.
  EXPECT_EQ(ds, "Provider=MSDASQL;Data Source=\"/tmp/a;b.db\"");
  EXPECT_EQ(opt + user + pw, "");
  // The radio button is changed before Cancel to show that the edit does not reach ds.
  AnswerDialog([](QWidget* d) { d->findChild<QRadioButton*>("radoDataLinkFile")->setChecked(true); }, "butnCancel");
  EXPECT_FALSE(TformILConfigADO::Execute(ds, opt, user, pw));
  EXPECT_EQ(ds, "Provider=MSDASQL;Data Source=\"/tmp/a;b.db\"");
}

}  // namespace
}  // namespace zefa
