// The row protocol of data views on the memory view: walking, saving and
// replaying without fetching a row twice, peeking ahead inside and outside a
// save, the end of the rows, failing sources, and the field components kept
// in step with the columns.
#include <gtest/gtest.h>

#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/tests/view_fixture.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_errors.h"

namespace zefa {
namespace {

using testing::Numbers;

int32_t Cur(TZefaBaseDataView* v) { return v->FieldByName("N")->AsInteger(); }

TEST(DataView, SaveAndReplayFetchEachRowOnce) {
  auto v = Numbers(6);
  v->First();
  v->SaveState();
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    v->Next();
    seen.push_back(Cur(v.get()));
  }
  v->RestoreState();
  EXPECT_EQ(Cur(v.get()), 1);  // back on the row current at the save
  for (int i = 0; i < 3; ++i) {
    v->Next();
    seen.push_back(Cur(v.get()));
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 2, 3, 4}));
  EXPECT_EQ(v->Fetches, 4);
  v->Next();  // past the replay: live again
  EXPECT_EQ(Cur(v.get()), 5);
  EXPECT_EQ(v->Fetches, 5);
}

TEST(DataView, CheckRowsLeftLooksAheadAndLeavesTheRow) {
  auto v = Numbers(5);
  v->First();
  v->Next();
  v->Next();  // third-last
  EXPECT_TRUE(v->CheckRowsLeft(2));
  EXPECT_EQ(Cur(v.get()), 3);
  EXPECT_FALSE(v->Eof());
  v->Next();  // second-last
  EXPECT_FALSE(v->CheckRowsLeft(2));
  EXPECT_EQ(Cur(v.get()), 4);
  EXPECT_FALSE(v->Eof());
  EXPECT_FALSE(v->IsLastRow());
  v->Next();
  EXPECT_TRUE(v->IsLastRow());  // gives up the replay: the row is live again
  EXPECT_EQ(v->ReplayRow, nullptr);
  EXPECT_EQ(v->SavedHead, nullptr);
  EXPECT_EQ(Cur(v.get()), 5);
  v->Next();
  EXPECT_TRUE(v->Eof());
  EXPECT_EQ(Cur(v.get()), 5);
  EXPECT_EQ(v->Fetches, 5);
}

TEST(DataView, PeekInsideASaveReturnsToTheRowBeforeIt) {
  auto v = Numbers(6);
  v->First();
  v->SaveState();
  v->Next();  // 2
  v->Peek(2);
  EXPECT_EQ(Cur(v.get()), 4);
  v->Unpeek();
  EXPECT_EQ(Cur(v.get()), 2);
  EXPECT_FALSE(v->Eof());
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    v->Next();
    seen.push_back(Cur(v.get()));
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 4, 5}));  // no row skipped
  v->RestoreState();
  seen.clear();
  while (!v->Eof()) {
    seen.push_back(Cur(v.get()));
    v->Next();
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(v->Fetches, 6);
}

TEST(DataView, EndOfRows) {
  // An empty First outside a save leaves the fields null, not the last walk.
  auto v = Numbers(2);
  v->First();
  v->Next();
  v->SetFilter([] {
    static TStringList l;
    l.Clear();
    l.Add("N");
    l.Add("=");
    l.Add("99");
    l.Add("");
    return &l;
  }());
  v->First();
  EXPECT_TRUE(v->Eof());
  EXPECT_FALSE(v->Empty);
  EXPECT_TRUE(v->FieldByName("N")->IsNull());
  // Inside a save an empty First marks the view empty.
  v->SaveState();
  v->First();
  EXPECT_TRUE(v->Empty);
  v->RestoreState();

  // A replay that runs off the end keeps the last replayed row readable.
  auto w = Numbers(3);
  w->First();
  w->SaveState();
  w->Next();
  w->Next();
  w->Next();  // end
  EXPECT_TRUE(w->Eof());
  w->RestoreState();
  while (!w->Eof()) w->Next();
  EXPECT_EQ(Cur(w.get()), 3);
  EXPECT_EQ(w->Fetches, 3);
}

TEST(DataView, ProtocolErrorsRaiseTheirTexts) {
  auto v = Numbers(2);
  v->First();
  EXPECT_THROW(v->RestoreState(), EZefaException);
  v->SaveState();
  try {
    v->SaveState();
    FAIL();
  } catch (const EZefaException& e) {
    EXPECT_STREQ(e.what(), "DataView.SaveState called while Saving.");
  }
  try {
    v->RestoreState();
    v->RestoreState();
    FAIL();
  } catch (const EZefaException& e) {
    EXPECT_STREQ(e.what(), "DataView.RestoreState called when not saving.");
  }
}

TEST(DataView, FailingSourceEndsTheRowsAndAbortsOnlyARunningReport) {
  TZefaHookScope hooks;
  auto v = Numbers(3);
  v->First();
  v->FailNext = true;
  v->Next();  // no running report: nothing to abort
  EXPECT_TRUE(v->Eof());
  AbortReportProc = [](TComponent*) { return true; };
  v->First();
  v->FailNext = true;
  EXPECT_THROW(v->Next(), EAbort);
}

TEST(DataView, FieldByNameOpensAndStripsPrefixAndBrackets) {
  auto v = testing::MakeView("Orders", {{"Cust No", dtString}, {"Total", dtCurrency}}, {{"A1", "3"}});
  EXPECT_FALSE(v->Opened);
  TZefaDataField* f = v->FieldByName("orders.<cust no>");
  ASSERT_TRUE(f);
  EXPECT_TRUE(v->Opened);
  EXPECT_EQ(f->AsString(), "A1");
  EXPECT_EQ(v->FieldByName("TOTAL"), v->FieldByName("Orders.Total"));
  EXPECT_EQ(v->FieldByName("Missing"), nullptr);
  // Renaming the view renames the components named after it.
  EXPECT_EQ(f->Name(), "OrdersCust_No");
  v->SetName("Sales");
  EXPECT_EQ(f->Name(), "SalesCust_No");
  EXPECT_EQ(FieldComponentName("V", "<a-b c.d>"), "Vab_cd");
}

TEST(DataView, CreateFieldsReportsAndApplies) {
  auto v = testing::MakeView("V", {{"A", dtString}, {"B", dtInteger}, {"C", dtFloat}}, {});
  // The source now has B as a float, no C and a new D.
  v->Columns = {{"A", dtString}, {"B", dtFloat}, {"D", dtDate}};
  auto deleted = MakeOwned<TStringList>(), changed = MakeOwned<TStringList>();
  CreateFields(v.get(), deleted.get(), changed.get(), false);
  EXPECT_EQ(changed->CommaText(), "VB");
  EXPECT_EQ(deleted->CommaText(), "VB,VC");
  EXPECT_EQ(v->ChildCount(), 3);
  deleted->Clear();
  changed->Clear();
  TZefaDataField* a = v->FieldByName("A");
  CreateFields(v.get(), deleted.get(), changed.get(), true);
  EXPECT_EQ(changed->CommaText(), "VB");
  EXPECT_EQ(deleted->CommaText(), "VC");
  ASSERT_EQ(v->ChildCount(), 3);
  EXPECT_EQ(v->Child(0), a);  // kept
  EXPECT_EQ(dynamic_cast<TZefaDataField*>(v->Child(1))->DataType(), dtFloat);
  EXPECT_EQ(dynamic_cast<TZefaDataField*>(v->Child(2))->DataType(), dtDate);
  EXPECT_EQ(v->Child(2)->Name(), "VD");
}

TEST(DataView, LookupAndMasterDetail) {
  auto customers = testing::MakeView("Cust", {{"Id", dtInteger}, {"Name", dtString}},
                                     {{"1", "Ann"}, {"2", "Bob"}, {"3", "Cy"}});
  std::string r;
  EXPECT_TRUE(customers->Lookup("2", nullptr, "Id", "Name", "?", r));
  EXPECT_EQ(r, "Bob");
  EXPECT_FALSE(customers->Lookup("9", nullptr, "<Id>", "Name", "?", r));
  EXPECT_EQ(r, "?");
  // The filter is gone afterwards.
  customers->First();
  EXPECT_EQ(customers->FieldByName("Name")->AsString(), "Ann");

  auto orders = testing::MakeView("Ord", {{"Cust", dtInteger}, {"No", dtInteger}},
                                  {{"2", "30"}, {"1", "10"}, {"2", "20"}, {"3", "40"}});
  customers->Next();  // Bob
  orders->SetMasterDetail("Ord.Cust", customers.get(), "Id", "No");
  std::vector<int> nos;
  while (!orders->Eof()) {
    nos.push_back(orders->FieldByName("No")->AsInteger());
    orders->Next();
  }
  EXPECT_EQ(nos, (std::vector<int>{20, 30}));
}

}  // namespace
}  // namespace zefa
