// The generated SELECT text, byte for byte, and run on real back ends: each
// statement returns the rows of a hand-written query on SQLite and, when a
// server runs, on PostgreSQL; random models over the fixture all prepare.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "designer/tools/query_builder/query_builder_dialog.h"
#include "designer/tools/query_builder/tests/query_builder_fixture.h"
#include "designer/tools/query_builder/query_builder_model.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/model/project_manager.h"

namespace zefa::designer {
namespace {

using namespace qbtest;

// A query model written out: boxes of the fixture's tables, links and
// columns, built through the layout model (which reads the fields from the
// engine) but with the columns set directly.
struct TModelBuilder {
  // Declared before Model: members are built in this order and destroyed in reverse, so the engine
  // exists for as long as the model that was given its pointer.
  TOwned<TFakeEngine> Engine = MakeOwned<TFakeEngine>(nullptr);
  TOQBLayoutModel Model{Engine.get()};

  // The aliases are made from the table list, so the list must be read first. With Aliases false
  // the statements name the tables in full, as in customer.name instead of c.name.
  explicit TModelBuilder(bool Aliases = true) {
    Engine->UseTableAliases = Aliases;
    Engine->ReadTableList();
    Engine->MakeTableAliases();
  }
  TModelBuilder& Box(const std::string& Table) {
    Model.Activate(Table, 0, 0);
    return *this;
  }
  // The engine puts "*" in front of a table's fields, so index 0 is the star and NAME of CUSTOMER
  // gives 2. A misspelled field throws instead of linking the wrong one.
  int FieldIndex(const TOQBBox* b, const std::string& f) {
    for (std::size_t i = 0; i < b->Fields.size(); ++i)
      if (b->Fields[i] == f) return static_cast<int>(i);
    throw std::runtime_error("no field " + f);
  }
  // Join 0 is an inner link, 1 LEFT, 2 RIGHT and 3 FULL, with T1 as the left side; Op 0 is "=" and
  // 3 is "<=". A refused link throws, so a case cannot go on without the link it is meant to test.
  TModelBuilder& Link(const std::string& T1, const std::string& F1, const std::string& T2, const std::string& F2,
                      int Join = 0, int Op = 0) {
    TOQBBox* b1 = Model.FindTable(T1);
    TOQBBox* b2 = Model.FindTable(T2);
    TOQBLink* l = Model.InsertLink(b1, b2, FieldIndex(b1, F1), FieldIndex(b2, F2));
    if (!l) throw std::runtime_error("link refused");
    l->JoinType = Join;
    l->Operator = Op;
    return *this;
  }
  // An empty Show hides the column, yet its Sort and Group still count. The column is appended
  // unchecked, so the order of the Col calls is the grid order.
  TModelBuilder& Col(const std::string& Field, const std::string& Table, const std::string& Show = "Show",
                     const std::string& Sort = "", const std::string& Func = "", const std::string& Group = "") {
    Model.Query.Columns.push_back({Field, Table, Show, Sort, Func, Group});
    return *this;
  }
  std::string Sql() { return Model.BuildAutoSQL(); }
};

// Ordered is set where the sort key alone is meant to fix the row order. Where rows can tie, it
// stays false and both sides are sorted before they are compared.
struct TGenCase {
  const char* Name;
  std::function<void(TModelBuilder&)> Build;
  bool Aliases;
  const char* Expected;
  const char* Reference;  // the same rows by hand; null: not run
  bool Ordered;           // rows compared in order
};

std::vector<TGenCase> GenerationCases() {
  return {
      {"TheExample",
       [](TModelBuilder& b) {
         // An inner link becomes a WHERE condition, not a JOIN. SUM is the second item shown, so
         // the descending sort is written as ORDER BY 2 DESC.
         b.Box("CUSTOMER").Box("ORDERS").Link("CUSTOMER", "CUSTNO", "ORDERS", "CUSTNO");
         b.Col("NAME", "CUSTOMER", "Show", "", "", "Group").Col("TOTAL", "ORDERS", "Show", "Desc", "Sum");
       },
       true,
       "SELECT  c.name, SUM(o.total)\r\nFROM  customer c, orders o\r\nWHERE  c.custno=o.custno\r\n"
       "GROUP BY  c.name\r\nORDER BY  2 DESC\r\n",
       "select c.name, sum(o.total) from customer c join orders o on o.custno = c.custno group by c.name "
       "order by sum(o.total) desc",
       true},
      {"EmptyGridNoSelectLine", [](TModelBuilder& b) { b.Box("CUSTOMER"); }, true, "FROM  customer c\r\n", nullptr,
       false},
      {"EmptyModel", [](TModelBuilder&) {}, true, "", nullptr, false},
      {"StarsFirstThenThirdTablesColumn",
       [](TModelBuilder& b) {
         // QTY comes first in the grid but last in the SELECT list: stars move to the front and
         // keep their own order, here c.* and then o.*.
         b.Box("CUSTOMER").Box("ORDERS").Box("ITEMS");
         b.Link("CUSTOMER", "CUSTNO", "ORDERS", "CUSTNO").Link("ORDERS", "ORDERNO", "ITEMS", "ORDERNO");
         b.Col("QTY", "ITEMS").Col("*", "CUSTOMER").Col("*", "ORDERS");
       },
       true,
       "SELECT  c.*, o.*, i.qty\r\nFROM  customer c, orders o, items i\r\n"
       "WHERE  c.custno=o.custno AND o.orderno=i.orderno\r\n",
       "select customer.*, orders.*, items.qty from customer, orders, items "
       "where orders.custno = customer.custno and items.orderno = orders.orderno",
       false},
      {"PlainColumnBehindItsStarWhateverTheCase",
       [](TModelBuilder& b) { b.Box("CUSTOMER").Col("NAME", "CUSTOMER").Col("*", "Customer").Col("NAME", "customer"); },
       false, "SELECT  customer.*\r\nFROM  customer\r\n", "select * from customer", false},
      {"GroupingOnAHiddenColumn",
       [](TModelBuilder& b) {
         // COUNTRY is hidden but grouped, so it appears in GROUP BY and not in the SELECT list.
         // The inner link drops customers without orders, which is why the reference needs its
         // EXISTS test.
         b.Box("CUSTOMER").Box("ORDERS").Link("CUSTOMER", "CUSTNO", "ORDERS", "CUSTNO");
         b.Col("NAME", "CUSTOMER", "Show", "", "", "Group").Col("COUNTRY", "CUSTOMER", "", "", "", "Group");
         b.Col("ORDERNO", "ORDERS", "Show", "", "Count");
       },
       true,
       "SELECT  c.name, COUNT(o.orderno)\r\nFROM  customer c, orders o\r\nWHERE  c.custno=o.custno\r\n"
       "GROUP BY  c.name, c.country\r\n",
       "select name, (select count(*) from orders where orders.custno = customer.custno) from customer "
       "where exists (select 1 from orders where orders.custno = customer.custno)",
       false},
      {"LeftJoinTablesOnlyInTheJoinItem",
       [](TModelBuilder& b) {
         // An outer link takes both tables into one join item, so neither is listed again in FROM
         // and no WHERE remains. The reference builds the same rows from unmatched customers with
         // a null order number plus the matched pairs.
         b.Box("CUSTOMER").Box("ORDERS").Link("CUSTOMER", "CUSTNO", "ORDERS", "CUSTNO", 1);
         b.Col("NAME", "CUSTOMER").Col("ORDERNO", "ORDERS");
       },
       true,
       "SELECT  c.name, o.orderno\r\nFROM  customer c LEFT OUTER JOIN orders o ON c.custno=o.custno\r\n",
       "select name, null from customer where custno not in (select custno from orders) union all "
       "select customer.name, orders.orderno from customer, orders where customer.custno = orders.custno",
       false},
      {"SeventyCharacterBreakWithoutAliases",
       [](TModelBuilder& b) {
         // After three columns the line has 58 characters; orders.orderno with its comma and blank
         // takes it to 74, past seventy, so orders.total starts a new line indented by two blanks.
         // Full table names are what make the list this long.
         b.Box("CUSTOMER").Box("ORDERS").Link("CUSTOMER", "CUSTNO", "ORDERS", "CUSTNO");
         b.Col("CUSTNO", "CUSTOMER").Col("NAME", "CUSTOMER").Col("COUNTRY", "CUSTOMER");
         b.Col("ORDERNO", "ORDERS").Col("TOTAL", "ORDERS").Col("CUSTNO", "ORDERS");
       },
       false,
       "SELECT  customer.custno, customer.name, customer.country, orders.orderno, \r\n"
       "  orders.total, orders.custno\r\nFROM  customer, orders\r\nWHERE  customer.custno=orders.custno\r\n",
       "select c.custno, c.name, c.country, o.orderno, o.total, o.custno from customer c inner join orders o "
       "using (custno)",
       false},
      {"QuotedTableKeepsItsCase",
       [](TModelBuilder& b) {
         // The alias comes from the first letter inside the quotes. ORDERS already holds O, so
         // this table gets o2, while its quoted name keeps case and blank in FROM.
         b.Box("ORDERS").Box("\"Order Details\"").Link("ORDERS", "ORDERNO", "\"Order Details\"", "ORDERNO");
         b.Col("*", "\"Order Details\"").Col("TOTAL", "ORDERS");
       },
       true,
       "SELECT  o2.*, o.total\r\nFROM  orders o, \"Order Details\" o2\r\nWHERE  o.orderno=o2.orderno\r\n",
       "select d.orderno, d.line, d.note, o.total from \"Order Details\" d join orders o on o.orderno = d.orderno",
       false},
      {"QuotedTableWithoutAliases",
       [](TModelBuilder& b) {
         // Join 2 keeps every order, so the reference says the same as a left join starting from
         // orders. The statement sorts by order number alone and leaves the lines of one order in
         // no fixed sequence, so this case is not compared in order.
         b.Box("ORDERS").Box("\"Order Details\"").Link("\"Order Details\"", "ORDERNO", "ORDERS", "ORDERNO", 2);
         b.Col("NOTE", "\"Order Details\"").Col("ORDERNO", "ORDERS", "Show", "Asc");
       },
       false,
       "SELECT  \"Order Details\".note, orders.orderno\r\n"
       "FROM  \"Order Details\" RIGHT OUTER JOIN orders ON \"Order Details\".orderno=orders.orderno\r\n"
       "ORDER BY  orders.orderno\r\n",
       "select d.note, o.orderno from orders o left join \"Order Details\" d on d.orderno = o.orderno "
       "order by o.orderno, d.note",
       false},
      // A function column sorted behind a hidden column: its place in the
      // SELECT list, not its grid number.
      {"SortedFunctionBehindAHiddenColumn",
       [](TModelBuilder& b) {
         // MAX is the third grid column but the second item shown, because COUNTRY is hidden, so
         // the text says ORDER BY 2. Ascending order adds no word after the number.
         b.Box("CUSTOMER").Box("ORDERS").Link("CUSTOMER", "CUSTNO", "ORDERS", "CUSTNO");
         b.Col("COUNTRY", "CUSTOMER", "").Col("NAME", "CUSTOMER", "Show", "", "", "Group");
         b.Col("TOTAL", "ORDERS", "Show", "Asc", "Max");
       },
       true,
       "SELECT  c.name, MAX(o.total)\r\nFROM  customer c, orders o\r\nWHERE  c.custno=o.custno\r\n"
       "GROUP BY  c.name\r\nORDER BY  2\r\n",
       "select name, m from (select c.name, max(o.total) m from customer c join orders o on o.custno = c.custno "
       "group by c.name) x order by m",
       true},
      // With a star in the list, or the column hidden, the expression.
      {"SortedFunctionBehindAStar",
       [](TModelBuilder& b) {
         // c.* stands for three columns, so position 2 would sort by the customer's name instead
         // of the sum; the expression is repeated for that reason. The hidden CUSTNO joins the
         // GROUP BY because PostgreSQL accepts ungrouped columns such as country only when the
         // table's primary key is grouped.
         b.Box("CUSTOMER").Box("ORDERS").Link("CUSTOMER", "CUSTNO", "ORDERS", "CUSTNO");
         b.Col("NAME", "CUSTOMER", "Show", "", "", "Group").Col("TOTAL", "ORDERS", "Show", "Desc", "Sum");
         b.Col("*", "CUSTOMER").Col("CUSTNO", "CUSTOMER", "", "", "", "Group");
       },
       true,
       "SELECT  c.*, SUM(o.total)\r\nFROM  customer c, orders o\r\nWHERE  c.custno=o.custno\r\n"
       "GROUP BY  c.name, c.custno\r\nORDER BY  SUM(o.total) DESC\r\n",
       "select c.custno, c.name, c.country, sum(o.total) from customer c join orders o on o.custno = c.custno "
       "group by c.custno, c.name, c.country order by sum(o.total) desc",
       true},
      {"SortedHiddenFunction",
       [](TModelBuilder& b) {
         // A hidden function has no position in the SELECT list to refer to, so ORDER BY has to
         // spell out SUM(o.total).
         b.Box("CUSTOMER").Box("ORDERS").Link("CUSTOMER", "CUSTNO", "ORDERS", "CUSTNO");
         b.Col("NAME", "CUSTOMER", "Show", "", "", "Group").Col("TOTAL", "ORDERS", "", "Desc", "Sum");
       },
       true,
       "SELECT  c.name\r\nFROM  customer c, orders o\r\nWHERE  c.custno=o.custno\r\n"
       "GROUP BY  c.name\r\nORDER BY  SUM(o.total) DESC\r\n",
       "select c.name from customer c join orders o on o.custno = c.custno group by c.name "
       "order by sum(o.total) desc",
       true},
      // Two outer links through one table make one chain of joins.
      {"OuterJoinChain",
       [](TModelBuilder& b) {
         // The second link is drawn from ITEMS as a RIGHT join, but ORDERS is already in the
         // chain. ITEMS is therefore added on the right and the join turns into LEFT, while the ON
         // condition keeps the order in which the link was drawn.
         b.Box("CUSTOMER").Box("ORDERS").Box("ITEMS");
         b.Link("CUSTOMER", "CUSTNO", "ORDERS", "CUSTNO", 1).Link("ITEMS", "ORDERNO", "ORDERS", "ORDERNO", 2);
         b.Col("NAME", "CUSTOMER").Col("ORDERNO", "ORDERS").Col("QTY", "ITEMS");
       },
       true,
       "SELECT  c.name, o.orderno, i.qty\r\nFROM  customer c LEFT OUTER JOIN orders o ON c.custno=o.custno"
       " LEFT OUTER JOIN items i ON i.orderno=o.orderno\r\n",
       "select c.name, o.orderno, i.qty from customer c left join orders o on o.custno = c.custno "
       "left join items i on i.orderno = o.orderno",
       false},
      // A second link inside one join item joins the later table's ON; one
      // between separate items goes to WHERE.
      {"OuterLinksInsideAndBetweenItems",
       [](TModelBuilder& b) {
         // The link from ORDERS to ITEMS asks for a LEFT join, but each table already sits in a
         // join item of its own, so it ends as a plain WHERE condition. That condition removes
         // orders without items, hence the reference's inner joins. The reference omits the "<="
         // link, so the fixture's orders that have items must satisfy custno<=orderno for the rows
         // to agree.
         b.Box("CUSTOMER").Box("ORDERS").Box("ITEMS").Box("\"Order Details\"");
         b.Link("CUSTOMER", "CUSTNO", "ORDERS", "CUSTNO", 1).Link("CUSTOMER", "CUSTNO", "ORDERS", "ORDERNO", 1, 3);
         b.Link("ITEMS", "ORDERNO", "\"Order Details\"", "ORDERNO", 3).Link("ORDERS", "ORDERNO", "ITEMS", "ORDERNO", 1);
         b.Col("NAME", "CUSTOMER").Col("ORDERNO", "ORDERS");
       },
       true,
       "SELECT  c.name, o.orderno\r\nFROM  customer c LEFT OUTER JOIN orders o ON c.custno=o.custno AND "
       "c.custno<=o.orderno, \r\n  items i FULL OUTER JOIN \"Order Details\" o2 ON i.orderno=o2.orderno\r\n"
       "WHERE  o.orderno=i.orderno\r\n",
       "select c.name, o.orderno from customer c join orders o on o.custno = c.custno join items i "
       "on i.orderno = o.orderno left join \"Order Details\" d on d.orderno = i.orderno",
       false},
  };
}

// Takes the rows by value, so the caller's stay as they were. Sorting keeps duplicates, so a row
// returned once too often still makes a comparison fail.
TRows Sorted(TRows r) {
  std::sort(r.begin(), r.end());
  return r;
}

// Each CR and each LF becomes one blank, so words on neighbouring lines stay apart.
std::string Flat(const std::string& Sql) {
  std::string s = Sql;
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

TEST(QueryBuilderGeneration, ExactTextAndTheReferenceRows) {
  // A configured server must take the fixture, or the comparisons there
  // would pass by not running.
  if (getenv("ZF_PG_HOST")) {
    // The fixture needs ZF_PG_PORT as well: with the host set and the port missing or empty, Ok()
    // stays false and the test fails here.
    EXPECT_TRUE(Pg().Ok());
  }
  for (const TGenCase& tc : GenerationCases()) {
    // The checks in this loop are mostly EXPECTs, so several cases can fail in one run; the trace
    // tells which case a message belongs to.
    SCOPED_TRACE(tc.Name);
    TModelBuilder b(tc.Aliases);
    tc.Build(b);
    const std::string sql = b.Sql();
    EXPECT_EQ(sql, tc.Expected);
    if (!tc.Reference) continue;
    const TRows got = Sqlite().Rows(Flat(sql)), want = Sqlite().Rows(tc.Reference);
    // Two empty results would compare equal and prove nothing, so the fixture must hold rows for
    // every reference query.
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(tc.Ordered ? got : Sorted(got), tc.Ordered ? want : Sorted(want)) << "SQLite";
    if (Pg().Ok()) {
      const TRows pgGot = Pg().Rows(Flat(sql)), pgWant = Pg().Rows(tc.Reference);
      EXPECT_EQ(tc.Ordered ? pgGot : Sorted(pgGot), tc.Ordered ? pgWant : Sorted(pgWant)) << "PostgreSQL";
    }
  }
}

// Random models over the fixture: columns, functions, sorts, hidden
// columns, groups, inner and outer links in chains and stars, the quoted
// table. Every statement prepares on SQLite; those that PostgreSQL's
// grouping rules allow run there too.
TEST(QueryBuilderGeneration, RandomModelsPrepare) {
  // The fixed seed repeats the same models on each run with the same standard library. An added or
  // removed draw shifts all later ones, so the models change from that point on.
  std::mt19937 rng(20261212);
  // Gives 0 to n-1. n must be above zero, as the remainder by zero is undefined.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Tells text fields from numeric ones by name. A text field added to the fixture belongs here
  // too, or it would be linked to numbers and given functions meant for numbers.
  auto isText = [](const std::string& f) { return f == "NAME" || f == "COUNTRY" || f == "CODE" || f == "NOTE"; };
  int pgRuns = 0, prepared = 0;
  for (int round = 0; round < 3000; ++round) {
    TModelBuilder b(pick(4) != 0);
    std::vector<std::string> tables;
    for (const auto& t : FixtureTables())
      if (pick(2)) tables.push_back(t.first);
    // Each of the five tables is drawn with a chance of one half, so about one round in 32 draws
    // none and falls back to the quoted table.
    if (tables.empty()) tables.push_back("\"Order Details\"");
    std::shuffle(tables.begin(), tables.end(), rng);
    for (const auto& t : tables) b.Box(t);
    auto& boxes = b.Model.Query.Boxes;
    // Links between fields of one type; a FULL join only with "=".
    for (int k = pick(4); k > 0 && boxes.size() > 1; --k) {
      TOQBBox* b1 = boxes[pick(static_cast<int>(boxes.size()))].get();
      TOQBBox* b2 = boxes[pick(static_cast<int>(boxes.size()))].get();
      // A skipped attempt is not made up for, so a model can end with fewer links than were drawn.
      if (b1 == b2) continue;
      // Index 0 is the star, which cannot be linked. CUSTOMER has four entries, so this gives 1 to
      // 3.
      const int i1 = 1 + pick(static_cast<int>(b1->Fields.size()) - 1);
      std::vector<int> same;
      for (int i = 1; i < static_cast<int>(b2->Fields.size()); ++i)
        if (isText(b2->Fields[i]) == isText(b1->Fields[i1])) same.push_back(i);
      if (same.empty()) continue;
      // Message boxes raised while the link is inserted are recorded and answered with OK for this
      // one attempt, so none can stop the run; the previous services return at the end of the
      // pass.
      TServicesScope quiet;
      TOQBLink* l = b.Model.InsertLink(b1, b2, i1, same[pick(static_cast<int>(same.size()))]);
      if (!l) continue;
      // Join 3 is FULL, which PostgreSQL runs only on conditions it can merge or hash, such as
      // equality, so its operator is held at 0.
      l->JoinType = pick(4);
      l->Operator = l->JoinType == 3 ? 0 : pick(6);
    }
    for (int k = 1 + pick(5); k > 0; --k) {
      const TOQBBox* box = boxes[pick(static_cast<int>(boxes.size()))].get();
      const int f = pick(static_cast<int>(box->Fields.size()));
      TOQBColumn c{box->Fields[f], box->TableName, pick(4) ? "Show" : "", "", "", ""};
      // A star stays without sort, function and group; just a real field gets these.
      if (f != 0) {
        c.Sort = OQBSorts[1 + pick(3)].Word;
        const int fn = 1 + pick(6);
        // Numeric fields take whichever of the six functions is drawn. A text field takes only 3,
        // 4 or 5 and otherwise stays without a function.
        if (!isText(c.Field) || fn == 3 || fn == 4 || fn == 5) c.Function = OQBFunctions[fn].Word;
        if (pick(3) == 0) c.Group = "Group";
      }
      b.Model.Query.Columns.push_back(c);
    }
    // The text must be built before the checks below, since they read the lists that building it
    // leaves in the engine.
    const std::string sql = b.Sql();
    // With all drawn columns hidden there is no SELECT list and so nothing to prepare.
    if (b.Engine->Columns.Count() == 0) continue;
    // Ordering by an aggregate needs an aggregate query: a user's model
    // without one is refused by the OK check.
    const auto& all = b.Model.Query.Columns;
    bool aggregateQuery = b.Engine->GroupItems.Count() > 0;
    for (int i = 0; i < b.Engine->Functions.Count(); ++i) aggregateQuery |= !b.Engine->Functions[i].empty();
    // Looks at the model's columns, hidden ones included, because a hidden function can still
    // reach ORDER BY, as in the SortedHiddenFunction case.
    const bool sortsByAggregate = std::any_of(all.begin(), all.end(), [](const TOQBColumn& c) {
      return !c.Sort.empty() && !c.Function.empty();
    });
    if (sortsByAggregate && !aggregateQuery) continue;
    const std::string flat = Flat(sql);
    // Prepare returns an empty string on success. The ASSERT ends the test at the first statement
    // that fails and prints it, so the model can be traced from its text.
    ASSERT_EQ(Sqlite().Prepare(flat), "") << flat;
    ++prepared;

    // PostgreSQL: no grouping and no function, or every shown or sorted
    // column without a function grouped and no star column shown.
    if (!Pg().Ok() || pgRuns >= 60) continue;
    const auto& cols = b.Model.Query.Columns;
    const bool aggregate = std::any_of(cols.begin(), cols.end(),
                                       [](const TOQBColumn& c) { return !c.Group.empty() || !c.Function.empty(); });
    // A shown NAME without a group beside SUM(TOTAL) fails this test and the round is skipped. A
    // hidden, unsorted column passes, as it does not reach the statement; a hidden star passes for
    // the same reason.
    const bool grouped = std::all_of(cols.begin(), cols.end(), [](const TOQBColumn& c) {
      if (c.Field == "*") return c.Show.empty();
      return !c.Function.empty() || !c.Group.empty() || (c.Show.empty() && c.Sort.empty());
    });
    if (aggregate && !grouped) continue;
    ++pgRuns;
    const TRows rows = Pg().Rows(flat);
    // Rows reports a failure as one row that starts with "ERROR". A query may rightly return no
    // rows, so emptiness is tested before the first row is read; the message is built only on
    // failure, when that row exists.
    ASSERT_TRUE(rows.empty() || rows[0][0] != "ERROR") << flat << "\n" << rows[0].back();
  }
  // The rounds skipped above must not eat up the test: more than 2000 of the 3000 have to reach
  // SQLite.
  EXPECT_GT(prepared, 2000);
  if (Pg().Ok()) {
    // The loop stops at 60 runs on the server, so this asks for the full quota.
    EXPECT_GE(pgRuns, 60);
  }
}

TEST(QueryBuilderEngine, AliasesByInitialWithoutCase) {
  TFakeEngine e(nullptr);
  // C and c share one counter, while the alias keeps the letter as written: CUSTOMER, COUNTRY, c2
  // and cab give C, C2, c3 and c4. É and é count as different initials, each taken as a whole
  // character, and an empty name gives an empty alias.
  for (const char* t : {"CUSTOMER", "COUNTRY", "ORDERS", "c2", "\"Order Details\"", "cab", "", "Élan", "élan"})
    e.TableList.Add(t);
  e.MakeTableAliases();
  std::vector<std::string> got;
  for (int i = 0; i < e.AliasList.Count(); ++i) got.push_back(e.AliasList[i]);
  // "c2" takes the alias a counter would have given next, which then moves on.
  const std::vector<std::string> want = {"C", "C2", "O", "c3", "O2", "c4", "", "É", "é"};
  EXPECT_EQ(got, want);
  // The lookup ignores case, and a table that is not in the list is returned under its own name.
  EXPECT_EQ(e.AliasOf("orders"), "O");
  EXPECT_EQ(e.AliasOf("missing"), "missing");
}

TEST(QueryBuilderEngine, EvaluateParamsDropsEmptyResultsOnce) {
  TFakeEngine e(nullptr);
  TStringList lines;
  // Each value is an expression: 'a'+'b' becomes ab, and B, which evaluates to nothing, loses its
  // line. Both A lines survive in their order, and the first one supplies :A.
  lines.SetText("A='x'\r\nB=''\r\nC='a'+'b'\r\nA='y'");
  e.EvaluateParams(&lines);
  EXPECT_EQ(lines.Text(), "A=x\r\nC=ab\r\nA=y\r\n");
  // The dropped line's reference stays in the statement.
  EXPECT_EQ(TILLink::ApplyParams("select :A, :B", &lines), "select x, :B");
}

// A value read from data (here a master row's key) goes to the link as a
// value; the author's stays SQL.
TEST(QueryBuilderEngine, EvaluatedValuesReadFromDataStayValues) {
  TFakeEngine e(nullptr);
  auto pm = MakeOwned<TZefaProjectManager>(nullptr);
  // SetDataParam marks the value as data, so it arrives as one quoted literal and its "or" cannot
  // become part of the condition. SetParam below holds the author's own text, which goes in
  // unquoted and can serve as a sort order.
  pm->SetDataParam("FilterParam1", "1 or 1=1", {});
  pm->SetParam("Sort", "name desc");
  auto dialog = MakeOwned<TOQBuilderDialog>(nullptr);
  dialog->SetOQBEngine(&e);
  // The engine finds Param names through its dialog's Component, so both links must be set before
  // EvaluateParams runs.
  dialog->Component = pm.get();
  TStringList lines;
  lines.SetText("K=Param.FilterParam1\r\nS=Param.Sort");
  e.EvaluateParams(&lines);
  EXPECT_EQ(TILLink::ApplyParams("where id = :K order by :S", &lines), "where id = '1 or 1=1' order by name desc");
}

TEST(QueryBuilderEngine, DialogAndEngineForgetEachOtherWhenFreed) {
  auto engine = MakeOwned<TFakeEngine>(nullptr);
  auto dialog = MakeOwned<TOQBuilderDialog>(nullptr);
  dialog->SetOQBEngine(engine.get());
  EXPECT_EQ(engine->Dialog, dialog.get());
  // First the dialog goes before the engine, then, with a second dialog on the same engine, the
  // engine goes first. In both orders the survivor's pointer must become null.
  dialog.reset();
  EXPECT_EQ(engine->Dialog, nullptr);
  auto other = MakeOwned<TOQBuilderDialog>(nullptr);
  other->SetOQBEngine(engine.get());
  engine.reset();
  EXPECT_EQ(other->GetOQBEngine(), nullptr);
}

}  // namespace
}  // namespace zefa::designer
