// The Advantage link on its stand-in: DBF tables (compared with what
// dbfdump reads) and ADT tables kept as SQLite files (compared with the
// sqlite3 client); connection names across threads; the dialog.
#include <gtest/gtest.h>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>
#include <set>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "testing/dialog_testing.h"
#include "drivers/access/row_data_set.h"
#include "drivers/advantage/advantage_link.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "testing/hostile_params.h"
#include "testing/link_testing.h"
#include "testing/shell.h"

namespace zefa {
namespace {

namespace fs = std::filesystem;
using testing::TRows;
using testing::Read;
using testing::Rows;

using zefa::testing::Shell;

// Strips spaces only, so tabs and line ends stay. A string of blanks gives npos for b and must
// return before the substr. For "  ab " b is 2 and e is 3, so two characters are taken.
std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A folder with the DBF fixtures and ADT tables made by the sqlite3 client.
struct TAdsFixture {
  std::string dir;
  TAdsFixture() {
    // Must run before the first link opens, because connections get their numbered names under the
    // lock made here.
    StartAdvantageUnit();
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zf-ads-XXXXXX";
    dir = mkdtemp(tmpl);
    // Each table travels with its memo file, .dbt or .fpt, since the note fields keep their text
    // there.
    for (const char* f : {"customers.dbf", "customers.dbt", "parts.dbf", "parts.fpt"})
      fs::copy_file(std::string(ZF_TEST_DATA) + "/" + f, dir + "/" + f);
    // The second order leaves amount, placed and note null, so that reading it back shows nulls
    // apart from empty text.
    Sql("orders", "create table orders (orderno integer primary key, custno integer, amount numeric(10,2), "
                  "placed date, note text); insert into orders values (1, 1, 99.5, '2024-01-02', 'first'); "
                  "insert into orders values (2, 3, null, null, null);");
  }
  ~TAdsFixture() { fs::remove_all(dir); }
  // The statement sits in double quotes on the command line: it may hold apostrophes, but a double
  // quote, a dollar sign or a backquote would be taken by the shell.
  void Sql(const std::string& table, const std::string& sql) const {
    Shell("sqlite3 '" + dir + "/" + table + ".adt' \"" + sql + "\"");
  }
  // Asks a separate sqlite3 process, which sees only what the link has committed. That is what
  // makes it a fair witness for commit and rollback. Nulls come back as "<null>" and the closing
  // newline is cut off.
  std::string Scalar(const std::string& table, const std::string& sql) const {
    std::string out = Shell("sqlite3 -nullvalue '<null>' '" + dir + "/" + table + ".adt' \"" + sql + "\"");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // dbfdump's records: field name -> raw value (in the file's code page).
  std::vector<std::map<std::string, std::string>> Dump(const std::string& file) const {
    std::vector<std::map<std::string, std::string>> records;
    std::string text = Shell("dbfdump -m '" + dir + "/" + file + "'");
    size_t pos = 0;
    // A "Record:" line opens a new map and the "field: value" lines after it fill that map; lines
    // before the first record are dropped. The split is at the first ": ", so a value may itself
    // hold one. Values keep their padding, which is why callers trim them.
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      if (line.rfind("Record:", 0) == 0) records.emplace_back();
      else if (const size_t colon = line.find(": "); colon != std::string::npos && !records.empty())
        records.back()[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return records;
  }
};

// Built on first use and shared by all callers until the process ends, so rows a test changes stay
// changed for later ones. The language makes this initialisation thread-safe, which the test with
// eight threads relies on.
TAdsFixture& Fixture() {
  static TAdsFixture f;
  return f;
}

// Path and options are set before Open, which connects with them. An empty Path means the fixture
// folder.
TOwned<TILLink_Advantage> Link(const std::string& Options, const std::string& Path = "") {
  TOwned<TILLink_Advantage> link(Create<TILLink_Advantage>(nullptr));
  link->Datasource = Path.empty() ? Fixture().dir : Path;
  link->Options = Options;
  link->Open();
  return link;
}

// Passes when the message contains the text anywhere. ADD_FAILURE records the failure without
// throwing, so the handler below does not swallow it. Something thrown that is not a
// std::exception goes on to the caller.
void ExpectError(const std::function<void()>& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no error; wanted " << text;
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
  }
}

TEST(AdvantageDbf, ValuesEqualDbfdumpAndMemosAndCodePagesRead) {
  auto link = Link("ServerTypes=R,DatabaseType=DBF");
  EXPECT_EQ(link->Connection()->ServerTypes, stADS_REMOTE);
  EXPECT_EQ(link->TableType(), ttAdsCDX);
  // There is no "order by": the rows are compared by position with dbfdump's records, so the
  // virtual table has to deliver them in file order.
  const TRows rows = Read(*link, "select custno, name, city, amount from customers");
  const auto dump = Fixture().Dump("customers.dbf");
  // An assertion that ends the test, because the loop indexes the dump by the row number and would
  // run past its end if it were shorter.
  ASSERT_EQ(rows.size(), dump.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    // dbfdump shows a blank field as "(NULL)": blank text is empty text, a
    // blank number null.
    auto text = [&](const char* f) {
      const std::string v = Trimmed(dump[r].at(f));
      return v == "(NULL)" ? std::string() : CodePageToUtf8("CP850", v);
    };
    EXPECT_EQ(rows[r][0], text("CUSTNO"));
    EXPECT_EQ(rows[r][1], text("NAME"));
    EXPECT_EQ(rows[r][2], text("CITY"));
    EXPECT_EQ(rows[r][3], text("AMOUNT").empty() ? "<null>" : text("AMOUNT"));
  }
  // The literal is split after \xA4 because the following "c" is a hex digit and would be read as
  // part of the escape.
  EXPECT_EQ(rows[1][1], "B\xC3\xA4" "ckerei M\xC3\xBCller");
  // The last customer has blank fields: a blank date and a blank logical read as null, a blank
  // memo as empty text. The line break inside the second memo is kept as CR LF.
  EXPECT_EQ(Read(*link, "select joined, active, note from customers order by custno"),
            (TRows{{"2020-01-31", "1", "first customer"},
                   {"1999-12-31", "0", "Gr\xC3\xBC\xC3\x9F" "e\r\nzweite Zeile"},
                   {"2024-02-29", "1", ""},
                   {"<null>", "<null>", ""}}));
  // The statement says PARTS while the file is parts.dbf, so finding a table must not depend on
  // case.
  TOwned<TILDataSet> parts(link->CreateDataSet("select * from PARTS order by partno", true, nullptr));
  EXPECT_EQ(parts->FindField("descr")->AsString(), "Widget \xE2\x82\xAC");
  EXPECT_EQ(parts->FindField("price")->DataType(), ftBCD);
  EXPECT_EQ(parts->FindField("price")->AsCurrency(), 99999);
  EXPECT_EQ(parts->FindField("notes")->AsString().size(), 1000u);
  EXPECT_EQ(parts->FindField("notes")->DataType(), ftMemo);
  parts->Next();
  EXPECT_EQ(parts->FindField("notes")->AsString(), "caf\xC3\xA9");
}

TEST(AdvantageDbf, WritesAreRefusedAndBadStatementsFail) {
  auto link = Link("ServerTypes=L,DatabaseType=DBF");
  ExpectError([&] { link->ExecSQL("delete from customers", -1); }, "may not be modified");
  ExpectError([&] { Read(*link, "select * from nothing_here"); }, "no such table: nothing_here");
  // The generator's statement reaches the back end as it stands.
  ExpectError([&] { link->Generator("g", 1); }, "Dual");
  for (const char* name : {"O'Brien", "x'; drop table customers; --"}) {
    TStringList p;
    p.SetText(std::string("n=") + name + "\n");
    // The parameter stands inside the quotes, so its value has to be escaped for a literal.
    // O'Brien then matches his one row, and the other value is merely a name that nobody has,
    // giving 0.
    EXPECT_EQ(Read(*link, "select count(*) from customers where name = ':n'", &p),
              (TRows{{std::string(name) == "O'Brien" ? "1" : "0"}}));
  }
}

TEST(AdvantageAdt, TransactionsOnTheStandInFiles) {
  auto link = Link("ServerTypes=LRA,DatabaseType=ADT");
  EXPECT_EQ(link->Connection()->ServerTypes, stADS_LOCAL | stADS_REMOTE | stADS_AIS);
  // 99.5 was stored, but the column is declared numeric(10,2), so it reads with two decimals as
  // "99.50".
  EXPECT_EQ(Read(*link, "select orderno, amount, placed, note from orders order by orderno"),
            (TRows{{"1", "99.50", "2024-01-02", "first"}, {"2", "<null>", "<null>", "<null>"}}));
  link->StartTransaction();
  EXPECT_EQ(link->TransactionDepth, 1);
  EXPECT_EQ(link->ExecSQL("insert into orders (orderno, custno) values (7, 1)", 1), 1);
  // The link sees its own row before the commit; after the rollback the separate client counts
  // none.
  EXPECT_EQ(Read(*link, "select custno from orders where orderno = 7"), (TRows{{"1"}}));
  link->Rollback();
  EXPECT_EQ(link->TransactionDepth, 0);
  EXPECT_EQ(Fixture().Scalar("orders", "select count(*) from orders where orderno = 7"), "0");
  link->StartTransaction();
  // With -1 the row count is not checked: one row is inserted and no error follows.
  link->ExecSQL("insert into orders (orderno, custno) values (7, 1)", -1);
  link->Commit();
  EXPECT_EQ(Fixture().Scalar("orders", "select custno from orders where orderno = 7"), "1");
  // One row is deleted where three were expected. The count is known only after the statement has
  // run, and no transaction is open here, so the row is gone in spite of the error.
  ExpectError([&] { link->ExecSQL("delete from orders where orderno = 7", 3); }, "Row count mismatch.");
  EXPECT_EQ(Fixture().Scalar("orders", "select count(*) from orders where orderno = 7"), "0");
}

// Hostile values in every kind of literal, after comments and quoted names
// that hold apostrophes, on ADT and DBF tables: each is read as the data it
// is, and the sentinel table survives.
TEST(AdvantageLink, ParameterValuesNeverChangeTheStatement) {
  using namespace zefa::testing;
  // A folder of its own keeps the sentinel next to the table under attack, where a statement that
  // broke out of its literal could reach it.
  const std::string dir = Fixture().dir + "/hostile";
  fs::create_directories(dir);
  Shell("sqlite3 '" + dir + "/people.adt' \"create table people (name varchar(30)); insert into people values "
        "('Alpha'); insert into people values ('O''Brien');\"");
  Shell("sqlite3 '" + dir + "/secret.adt' \"create table secret (x integer); insert into secret values (1);\"");
  auto adt = Link("ServerTypes=L,DatabaseType=ADT", dir);
  auto dbf = Link("ServerTypes=L,DatabaseType=DBF");
  for (const auto& [link, table] : {std::pair{adt.get(), "people"}, std::pair{dbf.get(), "customers"}})
    ExpectHostileValuesRead(*link, table, "name", THostileDialect::Sqlite, TSqlDialect::Sqlite());
  // The link lets go of its files before the sqlite3 client counts the rows in them.
  adt.reset();
  EXPECT_EQ(Shell("sqlite3 '" + dir + "/secret.adt' 'select count(*) from secret'"), "1\n");
  EXPECT_EQ(Shell("sqlite3 '" + dir + "/people.adt' 'select count(*) from people'"), "2\n");
}

TEST(AdvantageAdt, AnEleventhFileDetachesTheLeastRecentlyUsedFreeOne) {
  const std::string dir = Fixture().dir + "/many";
  fs::create_directories(dir);
  // Table tN lives in its own file and holds the single value N, so a read also proves that the
  // right file was attached.
  for (int i = 1; i <= 12; ++i)
    Shell("sqlite3 '" + dir + "/t" + std::to_string(i) + ".adt' 'create table t" + std::to_string(i) +
          " (v integer); insert into t" + std::to_string(i) + " values (" + std::to_string(i) + ")'");
  auto link = Link("ServerTypes=L,DatabaseType=ADT", dir);
  // This open data set keeps t1 in use; with t2 to t10 read below, ten files are attached, which
  // is SQLite's default limit.
  TOwned<TILDataSet> held(link->CreateDataSet("select v from t1", true, nullptr));
  for (int i = 2; i <= 10; ++i)
    EXPECT_EQ(Read(*link, "select v from t" + std::to_string(i)), (TRows{{std::to_string(i)}}));
  // While a data set reads, SQLite detaches nothing: a clear error, and the
  // open data set reads on.
  ExpectError([&] { Read(*link, "select v from t11"); }, "ADT tables are in use at once");
  EXPECT_EQ(held->Field(0)->AsString(), "1");
  // Closing moves t1 to the recent end, giving t2, t3 ... t10, t1. Reading t2 moves it behind t1,
  // so t11 pushes out t3 and t12 pushes out t4.
  held.reset();
  // Closing counts as a use: t3 and t4 are now the least recently used.
  EXPECT_EQ(Read(*link, "select v from t2"), (TRows{{"2"}}));
  EXPECT_EQ(Read(*link, "select v from t11"), (TRows{{"11"}}));
  EXPECT_EQ(Read(*link, "select v from t12"), (TRows{{"12"}}));
  auto attached = link->Connection()->Attached();
  EXPECT_EQ(attached.size(), 10u);
  for (const char* gone : {"t3", "t4"}) EXPECT_EQ(std::find(attached.begin(), attached.end(), gone), attached.end());
  EXPECT_NE(std::find(attached.begin(), attached.end(), "t1"), attached.end());
  EXPECT_EQ(Read(*link, "select v from t3"), (TRows{{"3"}}));  // attached again
}

TEST(AdvantageLink, TransactionsNeedAConnectionAndBadPathsFail) {
  TOwned<TILLink_Advantage> link(Create<TILLink_Advantage>(nullptr));
  // The calls go through pointers to the base class's members and still reach the Advantage
  // overrides, as these are virtual. A refused call must leave the depth at 0.
  for (auto op : {&TILLink::StartTransaction, &TILLink::Commit, &TILLink::Rollback}) {
    ExpectError([&] { (link.get()->*op)(); }, "No connection to Advantage server.");
    EXPECT_EQ(link->TransactionDepth, 0);
  }
  link->Datasource = Fixture().dir + "/customers.dbf";
  ExpectError([&] { link->Open(); }, "is not a folder");
  EXPECT_FALSE(link->Active);
  // The list starts with an entry to show that both calls empty it, unlike ListTables, which adds
  // to what is there.
  auto views = MakeOwned<TStringList>();
  views->Add("x");
  link->GetViewList(views.get());
  EXPECT_EQ(views->Count(), 0);
  views->Add("x");
  link->GetStoredProcList(views.get());
  EXPECT_EQ(views->Count(), 0);
}

TEST(AdvantageLink, TableListsScanTheFolder) {
  const std::string dir = Fixture().dir + "/scan";
  // A folder whose name ends in .dbf must not be listed as a table.
  fs::create_directories(dir + "/folder.dbf");
  for (const char* f : {"b.dbf", "A.DBF", "c.adt", "noext", "d.dbf.bak", "e.Dbf"}) std::ofstream(dir + "/" + f) << "x";
  // The extension is matched without regard to case, and d.dbf.bak does not count as DBF. Without
  // a DatabaseType the files with no extension are listed. A star or a path in the type is no
  // pattern and finds nothing.
  struct {
    const char* options;
    const char* want;
  } cases[] = {
      {"DatabaseType=DBF", "kept,A,b,e"},
      {"DatabaseType=adt", "kept,c"},
      {"ServerTypes=L", "kept,noext"},
      {"DatabaseType=D*F", "kept"},
      {"DatabaseType=../x", "kept"},
  };
  for (const auto& c : cases) {
    TOwned<TILLink_Advantage> link(Create<TILLink_Advantage>(nullptr));
    link->Datasource = dir;
    link->Options = c.options;
    auto list = MakeOwned<TStringList>();
    list->Add("kept");
    // Called without Open: listing needs only the folder and the options.
    link->ListTables(list.get());
    EXPECT_EQ(list->CommaText(), c.want) << c.options;
  }
}

TEST(AdvantageLink, ConnectionNamesAreUniqueAcrossThreads) {
  const int before = TAdsConnection::LastNumber();
  // Sized in advance, so each thread writes an element of its own and needs no lock; the names are
  // read only after the joins.
  std::vector<std::string> names(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&names, i] {
      auto link = Link("DatabaseType=ADT");
      names[static_cast<size_t>(i)] = link->Connection()->Name();
    });
  for (auto& t : threads) t.join();
  // "AdsConnection" has 13 characters, so the number starts at index 13. Sorted as text,
  // AdsConnection10 would come before AdsConnection9.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(13)) < std::stoi(b.substr(13));
  });
  for (int i = 0; i < 8; ++i) EXPECT_EQ(names[static_cast<size_t>(i)], "AdsConnection" + std::to_string(before + i + 1));
  // Disconnected names are not used again.
  auto link = Link("DatabaseType=ADT");
  EXPECT_EQ(link->Connection()->Name(), "AdsConnection" + std::to_string(before + 9));
  EXPECT_EQ(TAdsConnection::Find(link->Connection()->Name()), link->Connection());
}

TEST(AdvantageDialog, ModelReadsAndWritesTheOptions) {
  // Missing options tick all servers and select ADT, while an option present without a value ticks
  // or selects nothing. Server letters count only in upper case, but the type ignores case.
  // Storing writes the letters in the order L, R, A, so "AL" comes back as "LA".
  struct {
    const char* options;
    bool local, remote, ais;
    const char* type;  // selected, "" for none
    const char* stored;
  } cases[] = {
      {"ServerTypes=R,DatabaseType=DBF", false, true, false, "DBF", "ServerTypes=R,DatabaseType=DBF"},
      {"", true, true, true, "ADT", "ServerTypes=LRA,DatabaseType=ADT"},
      {"ServerTypes=lr,DatabaseType=adt", false, false, false, "ADT", "ServerTypes=,DatabaseType=ADT"},
      {"ServerTypes=AL,DatabaseType=XYZ", true, false, true, "", "ServerTypes=LA,DatabaseType="},
      {"ServerTypes,DatabaseType", false, false, false, "", "ServerTypes=,DatabaseType="},
  };
  for (const auto& c : cases) {
    TformILConfigAdvantage f;
    f.FormCreate();
    EXPECT_EQ(f.cmboTypeItems, (std::vector<std::string>{"ADT", "DBF"}));
    f.Load(" /data ", c.options, "me", "pw");
    EXPECT_EQ(f.ckbxLocalServer, c.local) << c.options;
    EXPECT_EQ(f.ckbxRemoteServer, c.remote) << c.options;
    EXPECT_EQ(f.ckbxAISServer, c.ais) << c.options;
    // An unknown type leaves the index at -1, which must be tested before it is used as a
    // subscript.
    EXPECT_EQ(f.cmboTypeIndex < 0 ? "" : f.cmboTypeItems[static_cast<size_t>(f.cmboTypeIndex)], std::string(c.type));
    // OK waits for a path and a type.
    EXPECT_EQ(f.actnOkUpdate(), *c.type != 0) << c.options;
    std::string ds, opt, user, pw;
    f.Store(ds, opt, user, pw);
    EXPECT_EQ(ds, "/data");
    EXPECT_EQ(opt, c.stored);
    EXPECT_EQ(user + "|" + pw, "me|pw");
    // A path of blanks counts as no path.
    f.editPath = "  ";
    EXPECT_FALSE(f.actnOkUpdate());
  }
}

using testing::AnswerDialog;
using testing::ExpectTexts;
using testing::FormTexts;

TEST(AdvantageDialog, FormShowsTheModel) {
  InstallAdvantageForm();
  std::string ds = "/data", opt = "ServerTypes=R,DatabaseType=DBF", user = "u", pw = "p";
  // Set up before Execute, which blocks while the form is open: the function runs on the open
  // form, and then butnOk is pressed.
  AnswerDialog(
      [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Database Connection Parameters");
        ExpectTexts(d, {"Database", "Authentication", "Connection Path", "Database Type", "Server Types", "Local",
                        "Remote", "AIS", "...", "&Username:", "&Password:", "&Ok", "&Cancel",
                        "Authentication credentials are used for Advantage 6.0 only."});
        EXPECT_FALSE(d->findChild<QCheckBox*>("ckbxLocalServer")->isChecked());
        EXPECT_TRUE(d->findChild<QCheckBox*>("ckbxRemoteServer")->isChecked());
        EXPECT_EQ(d->findChild<QComboBox*>("cmboType")->currentText(), "DBF");
        bool note = false;
        for (QLabel* l : d->findChildren<QLabel*>())
          note = note || l->text() == "Authentication credentials are used for Advantage 6.0 only.";
        EXPECT_TRUE(note);
        d->findChild<QLineEdit*>("editPath")->setText("");
        EXPECT_FALSE(d->findChild<QPushButton*>("butnOk")->isEnabled());
        // A path has to be filled in again, or Ok would stay disabled and the dialog could not be
        // accepted. Its blanks are gone in the stored result.
        d->findChild<QLineEdit*>("editPath")->setText(" /other ");
        d->findChild<QCheckBox*>("ckbxAISServer")->setChecked(true);
      },
      "butnOk");
  EXPECT_TRUE(TformILConfigAdvantage::Execute(ds, opt, user, pw));
  EXPECT_EQ(ds + "|" + opt, "/other|ServerTypes=RA,DatabaseType=DBF");
}

}  // namespace
}  // namespace zefa
