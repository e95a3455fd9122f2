// The layout page without widgets: boxes, links and their geometry, the
// grid and its menus, and the layout text that stores them.
#include <gtest/gtest.h>

#include "designer/tools/query_builder/query_builder_model.h"
#include "designer/tools/query_builder/tests/query_builder_fixture.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"

namespace zefa::designer {
namespace {

using namespace qbtest;

struct TLayoutFixture : ::testing::Test {
  TServicesScope Services;
  TOwned<TFakeEngine> Engine = MakeOwned<TFakeEngine>(nullptr);
  TOQBLayoutModel Model{Engine.get()};
  TLayoutFixture() {
    Engine->ReadTableList();
    Engine->MakeTableAliases();
  }
  std::vector<std::string> Cells(int Row) const {
    std::vector<std::string> r;
    for (const TOQBColumn& c : Model.Columns()) {
      const std::string* cells[] = {&c.Field, &c.Table, &c.Show, &c.Sort, &c.Function, &c.Group};
      r.push_back(*cells[Row]);
    }
    return r;
  }
  std::vector<std::string> Fields() const { return Cells(0); }
};

using QueryBuilderLayout = TLayoutFixture;

TEST_F(QueryBuilderLayout, TheExampleLayoutTextAndItsRoundTrip) {
  Engine->Tables = {{"CUSTOMER", {"CUSTNO", "NAME"}}};
  Engine->ReadTableList();
  Engine->SetDatabaseName("MAIN");
  Model.LoadLayout("");
  Engine->ReadTableList();
  Engine->MakeTableAliases();
  TOQBBox* box = Model.InsertTable("CUSTOMER", 8, 8);
  ASSERT_TRUE(box);
  Model.MenuRemove(1);  // the star column
  Model.SetChecked(box, 2, true);
  const std::string want =
      "1,\"12,40,480,640;\",\"1,263,1,193,174,1;\",\"MAIN,0;\",\"CUSTOMER,8,8,0,0,1;\",%end%,%end%,"
      "\"1,NAME,CUSTOMER,Show,,,;\",%end%,%end%";
  EXPECT_EQ(Model.SaveLayout(), want);
  Model.LoadLayout(want);
  EXPECT_EQ(Model.SaveLayout(), want);
  EXPECT_EQ(Model.Query.Boxes.size(), 1u);
  EXPECT_EQ(Fields(), std::vector<std::string>{"NAME"});
}

// Write, read, write gives the same text: layouts with links, grids,
// user SQL with awkward lines and both window forms.
TEST_F(QueryBuilderLayout, WriteReadWriteIsStable) {
  const char* corpus[] = {
      "1,\"12,40,480,640;\",\"1,263,1,193,174,1;\",\"MAIN,0;\",\"CUSTOMER,8,8,1,0,1,0;\",\"ORDERS,30,200,0,1,1,1;\","
      "%end%,\"CUSTOMER,1,ORDERS,2,3,1;\",%end%,\"1,*,CUSTOMER,Show,,,;\",\"2,CUSTNO,ORDERS,,Desc,Sum,Group;\","
      "\"3,TOTAL,ORDERS,Show,Asc,,;\",%end%,\"select 1\",\"a, b\",\"\"\"q\"\"\",,\"%END% \",%end%",
      "0,+,\"0,100,0,50,20,0;\",\"db,1;\",\"\"\"Order Details\"\",0,0,1,1,0,1;\",%end%,%end%,%end%,%end%",
  };
  for (const char* text : corpus) {
    SCOPED_TRACE(text);
    Model.LoadLayout(text);
    const std::string once = Model.SaveLayout();
    Model.LoadLayout(once);
    EXPECT_EQ(Model.SaveLayout(), once);
  }
  Model.LoadLayout(corpus[0]);
  EXPECT_EQ(Model.Query.Links.size(), 1u);
  EXPECT_EQ(Model.Link(0)->Operator, 3);
  EXPECT_EQ(Model.Link(0)->JoinType, 1);
  EXPECT_EQ(Cells(4), (std::vector<std::string>{"", "Sum", ""}));
  EXPECT_EQ(Model.Form.UserSQL, (std::vector<std::string>{"select 1", "a, b", "\"q\"", "", "%END% "}));
  EXPECT_EQ(Model.Query.Boxes[1]->Checked, (std::vector<bool>{false, true, true, true}));
}

// A user line reading like the end marker is written with a blank after
// it, so the lines behind it survive.
TEST_F(QueryBuilderLayout, UserSqlLineLikeTheEndMarkerKeepsTheRest) {
  Model.Form.UserSQL = {"select *", "%END%", "from orders"};
  const std::string text = Model.SaveLayout();
  Model.LoadLayout(text);
  EXPECT_EQ(Model.Form.UserSQL, (std::vector<std::string>{"select *", "%END% ", "from orders"}));
}

TEST_F(QueryBuilderLayout, ReadingRules) {
  // A ".DB" ending is dropped; item 1 chose the user SQL and a short panes
  // item keeps the SQL splitter and that choice.
  Model.Form.SQLSplitter = 99;
  Model.LoadLayout("1,\"1,2,300,400;\",\"0,100,1,150;\",\"MAIN,0;\",\"ORDERS.DB,5,6;\",%end%,%end%,%end%,%end%");
  ASSERT_EQ(Model.Query.Boxes.size(), 1u);
  EXPECT_EQ(Model.Query.Boxes[0]->TableName, "ORDERS");
  EXPECT_EQ(Model.Query.Boxes[0]->Top, 5);
  EXPECT_EQ(Model.Query.Boxes[0]->Left, 6);
  EXPECT_EQ(Model.Form.SQLSplitter, 99);
  EXPECT_FALSE(Model.Form.AutoSQL);
  EXPECT_FALSE(Model.Form.TablesShown);
  // Check marks set by a stored layout make no columns.
  EXPECT_TRUE(Model.Columns().empty());

  // Bounds are clamped to the screen.
  Model.LoadLayout("0,\"-50,99999,100000,-3;\",\"1,99999,1,-5,7,1;\",\"MAIN,0;\",%end%,%end%,%end%,%end%");
  EXPECT_EQ(Model.Form.Left, 1920 - 100);
  EXPECT_EQ(Model.Form.Top, 0);
  EXPECT_EQ(Model.Form.Width, 100);
  EXPECT_EQ(Model.Form.Height, 1080);
  EXPECT_EQ(Model.Form.TopSplitter, 1920);
  EXPECT_EQ(Model.Form.BottomSplitter, 0);
}

// Items that are not numbers where numbers belong: the window, pane and
// database items raise the conversion error; a table, link or column item
// is skipped, as is a link whose field index is outside its box.
TEST_F(QueryBuilderLayout, BadItems) {
  for (const char* text : {"1,\"a,2,3,4;\",\"1,2,1,3,4,1;\",\"M,0;\"", "1,\"1,2,3,4;\",\"1,x,1,3,4,1;\",\"M,0;\"",
                           "1,\"1,2,3,4;\",\"1,2,1,3,4,1;\",\"M,yes;\"", "1,+"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Model.LoadLayout(text), EConvertError);
  }
  Model.LoadLayout(
      "1,+,\"1,2,1,3,4,1;\",\"M,0;\",\"CUSTOMER,x,1;\",\"ORDERS,1,1,0,zz;\",\"ITEMS,1,1;\",\"ORDERS,0;\","
      "\"NOPE,1,1;\",\"COUNTRY,0,0;\",%end%,"
      "\"ITEMS,1,COUNTRY,9,0,0;\",\"ITEMS,-1,COUNTRY,1,0,0;\",\"ITEMS,1,COUNTRY,1,6,0;\",\"ITEMS,1,COUNTRY,q,0,0;\","
      "\"ITEMS,2,COUNTRY,1,1,2;\",%end%,"
      "\"x,QTY,ITEMS,Show,,,;\",\"0,CODE,COUNTRY,Show,,,;\",\"-7,NAME,COUNTRY,Show,Sideways,,;\","
      "\"-1,ITEMNO,ITEMS,Show,,Drop Table,;\",\"1,PRICE,ITEMS,Show,Asc,,;\",\"99,NAME,COUNTRY,,,,Group;\",%end%,%end%");
  std::vector<std::string> boxes;
  for (const auto& b : Model.Query.Boxes) boxes.push_back(b->TableName);
  EXPECT_EQ(boxes, (std::vector<std::string>{"ITEMS", "COUNTRY"}));
  ASSERT_EQ(Model.Query.Links.size(), 1u);
  EXPECT_EQ(Model.Link(0)->FieldName1, "ORDERNO");
  EXPECT_EQ(Model.Link(0)->JoinType, 2);
  EXPECT_EQ(Fields(), (std::vector<std::string>{"PRICE", "CODE", "NAME"}));
  EXPECT_EQ(Cells(5), (std::vector<std::string>{"", "", "Group"}));
}

TEST_F(QueryBuilderLayout, ClearAllThenSaveWritesThreeEndsAfterTheDatabase) {
  Model.InsertTable("CUSTOMER", 0, 0);
  Model.Form.UserSQL = {"select 1"};
  Model.ClearLayout();
  EXPECT_EQ(Engine->CloseCount, 1);
  EXPECT_EQ(Model.SaveLayout(),
            "1,\"12,40,480,640;\",\"1,263,1,193,174,1;\",\",0;\",%end%,%end%,%end%,\"select 1\",%end%");
}

TEST_F(QueryBuilderLayout, TablesAndTheirMessages) {
  TOQBBox* c = Model.InsertTable("CUSTOMER", 10, 10);
  ASSERT_TRUE(c);
  EXPECT_EQ(Model.InsertTable("CUSTOMER", 50, 50), nullptr);
  EXPECT_EQ(Model.InsertTable("MISSING", 50, 50), nullptr);  // its fields cannot be read
  EXPECT_EQ(Services.Messages,
            (std::vector<std::string>{"This table is already inserted.", "no such table: MISSING"}));
  EXPECT_EQ(Model.Query.Boxes.size(), 1u);
  EXPECT_EQ(Fields(), std::vector<std::string>{"*"});
  // 4 entries of 16 + 4, and the caption; "*" checked.
  EXPECT_EQ(c->Height, 4 * 16 + 4 + 22);
  EXPECT_EQ(c->Width, 13 + 110 + 20);
  EXPECT_EQ(c->Checked, (std::vector<bool>{true, false, false, false}));
  Model.Metrics.TextWidth = [](const std::string& s) { return 20 * static_cast<int>(s.size()); };
  TOQBBox* o = Model.InsertTable("ORDERS", 300, 10);
  EXPECT_EQ(o->Width, 20 * 10 + 34);  // "ORDERS : O" is wider than the fields
}

TEST_F(QueryBuilderLayout, LinkRulesAndMessages) {
  TOQBBox* c = Model.InsertTable("CUSTOMER", 0, 0);
  TOQBBox* o = Model.InsertTable("ORDERS", 300, 0);
  Services.Messages.clear();
  EXPECT_EQ(Model.DropField(c, 1, o, 0), nullptr);       // onto "*"
  EXPECT_EQ(Model.DropField(c, 0, o, 2 * 16), nullptr);  // from "*"
  EXPECT_EQ(Model.DropField(c, 1, c, 16), nullptr);      // onto itself
  EXPECT_TRUE(Services.Messages.empty());
  EXPECT_EQ(Model.DropField(c, 1, c, 2 * 16), nullptr);
  TOQBLink* l = Model.DropField(c, 1, o, 2 * 16 + 3);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->FieldName1 + "|" + l->FieldName2, "CUSTNO|CUSTNO");
  EXPECT_EQ(l->MenuCaption, "CUSTOMER :: ORDERS");
  EXPECT_EQ(Model.InsertLink(o, c, 2, 1), nullptr);
  TOQBLink* last = Model.DropField(c, 1, o, 2000);  // below the list: its last entry
  ASSERT_TRUE(last);
  EXPECT_EQ(last->FieldName2, "TOTAL");
  EXPECT_EQ(Services.Messages, (std::vector<std::string>{"A link can only be made between two tables",
                                                        "These tables are already linked."}));
  Model.CloseTable(c);
  EXPECT_TRUE(Model.Query.Links.empty());
  EXPECT_EQ(Model.Query.Boxes.size(), 1u);
}

// The six rows of the span table, and two boxes 10 pixels apart.
TEST_F(QueryBuilderLayout, LinkSpanCases) {
  TOQBBox* a = Model.InsertTable("CUSTOMER", 0, 0);  // width 143
  TOQBBox* b = Model.InsertTable("ORDERS", 0, 0);
  struct Case {
    int L1, W1, L2, W2, From, To, HCase;
  } cases[] = {
      {0, 100, 200, 100, 100, 200, 1}, {0, 200, 110, 50, 160, 215, 3}, {0, 100, 110, 100, 100, 225, 2},
      {100, 50, 50, 200, 150, 265, 2}, {100, 200, 50, 100, 150, 315, 3}, {300, 50, 0, 100, 100, 300, 4},
  };
  for (const Case& k : cases) {
    a->Left = k.L1, a->Width = k.W1, b->Left = k.L2, b->Width = k.W2;
    TOQBLink* l = Model.InsertLink(a, b, 1, 2);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Geometry.Left, k.From);
    EXPECT_EQ(l->Geometry.Left + l->Geometry.Width, k.To);
    EXPECT_EQ(l->Geometry.HCase, k.HCase);
    Model.Unlink(l);
  }
  // Side by side, 10 pixels apart: past the right edge of the rightmost by 15.
  a->Left = 0, a->Width = 143, b->Left = 153, b->Width = 143;
  TOQBLink* l = Model.InsertLink(a, b, 1, 2);
  EXPECT_TRUE(l->Geometry.HCase == 2 || l->Geometry.HCase == 3);
  EXPECT_EQ(l->Geometry.Left + l->Geometry.Width, 153 + 143 + 15);
  // Rows: y1 = 0 + 20 + 16 + 9 = 45, y2 = 100 + 20 + 32 + 9 = 161.
  b->Top = 100;
  Model.RepositionLinks(b);
  EXPECT_EQ(l->Geometry.Top, 45 - 7);
  EXPECT_EQ(l->Geometry.Height, 161 - 45 + 14);
  EXPECT_EQ(l->Geometry.VCase, 1);
}

TEST(QueryBuilderLinkGeometry, PolylineAndHitPolygonTable) {
  using P = std::array<TOQBPoint, 4>;
  const int W = 100, H = 60;
  struct Case {
    int HCase, VCase, W;
    P Line, Hit;
  } cases[] = {
      {1, 1, W, {{{0, 7}, {15, 7}, {W - 15, H - 7}, {W, H - 7}}}, {{{20, 2}, {10, 12}, {W - 20, H - 2}, {W - 10, H - 12}}}},
      {4, 2, W, {{{0, 7}, {15, 7}, {W - 15, H - 7}, {W, H - 7}}}, {{{20, 2}, {10, 12}, {W - 20, H - 2}, {W - 10, H - 12}}}},
      {4, 1, W, {{{W, 7}, {W - 15, 7}, {15, H - 7}, {0, H - 7}}}, {{{W - 20, 2}, {W - 10, 12}, {20, H - 2}, {10, H - 12}}}},
      {1, 2, W, {{{W, 7}, {W - 15, 7}, {15, H - 7}, {0, H - 7}}}, {{{W - 20, 2}, {W - 10, 12}, {20, H - 2}, {10, H - 12}}}},
      {2, 1, W, {{{0, 7}, {15, 7}, {W - 5, H - 7}, {W - 15, H - 7}}}, {{{20, 2}, {10, 12}, {W - 10, H - 2}, {W, H - 12}}}},
      {3, 2, W, {{{0, 7}, {15, 7}, {W - 5, H - 7}, {W - 15, H - 7}}}, {{{20, 2}, {10, 12}, {W - 10, H - 2}, {W, H - 12}}}},
      {3, 1, W, {{{W - 15, 7}, {W - 5, 7}, {15, H - 7}, {0, H - 7}}}, {{{W - 10, 2}, {W, 12}, {20, H - 2}, {10, H - 12}}}},
      {2, 2, W, {{{W - 15, 7}, {W - 5, 7}, {15, H - 7}, {0, H - 7}}}, {{{W - 10, 2}, {W, 12}, {20, H - 2}, {10, H - 12}}}},
      {2, 1, 20, {{{0, 7}, {8, 7}, {8, H - 7}, {0, H - 7}}}, {{{3, 2}, {13, 12}, {13, H - 2}, {3, H - 12}}}},
      {3, 2, 20, {{{0, 7}, {8, 7}, {8, H - 7}, {0, H - 7}}}, {{{3, 2}, {13, 12}, {13, H - 2}, {3, H - 12}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.HCase) + "," + std::to_string(k.VCase) + " W " + std::to_string(k.W));
    TOQBLinkGeometry g{0, 0, k.W, H, k.HCase, k.VCase};
    EXPECT_EQ(g.Polyline(), k.Line);
    EXPECT_EQ(g.HitPolygon(), k.Hit);
  }
  // Hits only inside the polygon: on the sloping band, not in the corners.
  TOQBLinkGeometry g{0, 0, W, H, 1, 1};
  EXPECT_TRUE(g.Hit(W / 2, H / 2));
  EXPECT_FALSE(g.Hit(W - 3, 3));
  EXPECT_FALSE(g.Hit(3, H - 3));
  // A new link: 105 x 105 with a 15 x 15 region.
  TOQBLinkGeometry fresh;
  EXPECT_EQ(fresh.Width, 105);
  EXPECT_TRUE(fresh.Hit(7, 7));
  EXPECT_FALSE(fresh.Hit(50, 50));
}

TEST_F(QueryBuilderLayout, GridColumnsAndMenus) {
  TOQBBox* c = Model.InsertTable("CUSTOMER", 0, 0);
  TOQBBox* o = Model.InsertTable("ORDERS", 300, 0);
  Model.SetChecked(c, 1, true);  // CUSTNO
  Model.SetChecked(o, 2, true);  // CUSTNO of ORDERS
  EXPECT_EQ(Fields(), (std::vector<std::string>{"*", "*", "CUSTNO", "CUSTNO"}));
  // An uncheck removes its own table's column only; the other keeps its mark.
  Model.SetChecked(c, 1, false);
  EXPECT_EQ(Cells(1), (std::vector<std::string>{"CUSTOMER", "ORDERS", "ORDERS"}));
  // Select All appends a second column for a field already checked.
  Model.SelectAll(o);
  EXPECT_EQ(Fields(), (std::vector<std::string>{"*", "*", "CUSTNO", "ORDERNO", "CUSTNO", "TOTAL"}));
  // Remove on a doubled field keeps the check mark; on the last one clears it.
  Model.MenuRemove(3);
  EXPECT_TRUE(o->Checked[2]);
  Model.MenuRemove(4);
  EXPECT_FALSE(o->Checked[2]);
  Model.MenuShow(1);
  Model.MenuSort(1, 3);
  Model.MenuFunction(1, 6);
  Model.MenuGroup(1);
  EXPECT_EQ(Model.Columns()[0].Show + Model.Columns()[0].Sort + Model.Columns()[0].Function + Model.Columns()[0].Group,
            "DescSumGroup");
  // Moving a column moves the model's column.
  Model.MoveColumn(4, 1);
  EXPECT_EQ(Fields(), (std::vector<std::string>{"TOTAL", "*", "*", "ORDERNO"}));
  // Dropping a field on the grid checks it and inserts at the column.
  Model.DropFieldOnGrid(c, 2, 2);
  EXPECT_EQ(Fields(), (std::vector<std::string>{"TOTAL", "NAME", "*", "*", "ORDERNO"}));
  EXPECT_TRUE(c->Checked[2]);
  // Unselect All drops the table's columns, its star column too.
  Model.UnselectAll(o);
  EXPECT_EQ(Fields(), (std::vector<std::string>{"NAME", "*"}));
  // The last column removed leaves an Empty grid; the next insert fills it.
  Model.CloseTable(c);
  EXPECT_TRUE(Model.Query.GridEmpty());
  Model.SelectAll(o);
  EXPECT_EQ(Fields(), (std::vector<std::string>{"ORDERNO", "CUSTNO", "TOTAL"}));
  // Remove of a column whose box is gone only removes the column.
  Model.InsertColumn(-1, "X", "GONE");
  Model.MenuRemove(4);
  EXPECT_EQ(Model.Columns().size(), 3u);
}

}  // namespace
}  // namespace zefa::designer
