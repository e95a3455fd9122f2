// Calculations over real data views: the functions and operators with their
// failure rules, what each calc type accumulates, initialisers, running
// totals across group footers, calc ops built from other variables
// (themselves included), and data texts with their lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/data/tests/view_fixture.h"
#include "runtime/classes/streams.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/data_band.h"
#include "runtime/model/data_mirror.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/property_stream.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa {
namespace {

using zefa::testing::MakeView;

// Squaring or doubling this passes the range of long double, which drives the overflow cases
// below.
constexpr long double kHuge = std::numeric_limits<long double>::max();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// A function whose step fails hands back its argument unchanged: the square root of -4 stays -4,
// and the square of kHuge stays kHuge instead of becoming infinite.
TEST(CalcCore, FunctionsKeepTheirArgumentWhenTheStepFails) {
  struct Case {
    TZefaCalcFunction f;
    long double x, want;
  };
  // The rounding functions take halves to the even neighbour: 2.5 gives 2 but 3.5 gives 4, and
  // 2.125 gives 2.12 because 212.5 hundredths go to 212.
  const Case cases[] = {
      {cfTrunc, -2.7L, -2},       {cfFrac, -2.75L, -0.75L},  {cfRound, 2.5L, 2},         {cfRound, 3.5L, 4},
      {cfRound, -2.5L, -2},       {cfRound2, 2.125L, 2.12L}, {cfRound2, 2.135L, 2.14L},  {cfRound5, 1e-6L, 0},
      {cfNeg, 3, -3},             {cfAbs, -3, 3},            {cfSqr, 3, 9},              {cfSqrt, 9, 3},
      {cfSqrt, -4, -4},           {cfSqr, kHuge, kHuge},     {cfInc, 1, 2},              {cfDec, 1, 0},
      {cfSecsToTime, 43200, 0.5}, {cfHoursToTime, 6, 0.25},  {cfTimeToMins, 0.5L, 720},  {cfPercent, 0.25L, 25},
      {cfTimeToSecs, kHuge, kHuge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.f));
    EXPECT_EQ(ApplyCalcFunction(c.f, c.x), c.want);
  }
  // NaN stands outside the table because it compares unequal to itself, so EXPECT_EQ could not
  // confirm that it came back.
  EXPECT_TRUE(std::isnan(ApplyCalcFunction(cfSqrt, kNaN)));
  // The decimal rounding of the display keeps rounding halves away from zero.
  EXPECT_EQ(FormatFloat("0.00", 2.125), "2.13");

  // The same seed must give the same draw again. With an argument of 10 the draw lies from 0 up
  // to, but not including, 10.
  SeedCalcRandom(7);
  const long double first = ApplyCalcFunction(cfRandom, 10);
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 10);
  SeedCalcRandom(7);
  EXPECT_EQ(ApplyCalcFunction(cfRandom, 10), first);
}

// Unlike the functions, a failing operator gives 0 and neither operand: division or remainder by
// zero, overflow and NaN all end there.
TEST(CalcCore, OperatorsGiveZeroWhenTheStepFails) {
  struct Case {
    TZefaCalcOperator op;
    long double a, b, want;
  };
  // The least 64-bit integer. Its quotient by -1 is one more than the type can hold, so that
  // remainder needs its own rule and gives 0.
  const long double int64Min = -9223372036854775808.0L;
  // coMod drops the fractions first: 7.9 and 3.2 become 7 and 3, which leaves 1, and a divisor of
  // 0.5 becomes 0 and fails. The sign follows the left operand, so -7 and 3 give -1. Operands
  // outside the 64-bit range, such as 1e30, fail too. coExp gives 0 for a base of 0 or below, even
  // where the power exists, as with -2 and 2.
  const Case cases[] = {
      {coAdd, 2, 3, 5},     {coSub, 2, 3, -1},        {coMul, 2, 3, 6},          {coDiv, 3, 2, 1.5L},
      {coDiv, 3, 0, 0},     {coMod, 7.9L, 3.2L, 1},   {coMod, -7, 3, -1},        {coMod, 7, 0, 0},
      {coMod, 7, 0.5L, 0},  {coMod, 1e30L, 7, 0},     {coMod, 7, -1e30L, 0},     {coMod, int64Min, -1, 0},
      {coMod, kNaN, 3, 0},  {coExp, 2, 10, 1024},     {coExp, 0, 2, 0},          {coExp, -2, 2, 0},
      {coGreater, 2, 5, 5}, {coLesser, 2, 5, 2},      {coAverage, 2, 5, 3.5L},   {coMul, kHuge, 2, 0},
      {coAdd, kNaN, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    // EXPECT_NEAR works on doubles, hence the casts; the tolerance is far below any difference
    // between the wanted values.
    EXPECT_NEAR(static_cast<double>(ApplyCalcOperator(c.op, c.a, c.b)), static_cast<double>(c.want), 1e-12);
  }
}

TEST(CalcCore, InitialCountsStayWithinTheCount) {
  struct Case {
    long double v;
    uint32_t count;
  };
  // A starting count loses its fraction (10.9 gives 10) and is held to the range of uint32_t: -5
  // gives 0 and 1e30 the largest count. NaN gives 0.
  const Case cases[] = {{10.9L, 10}, {-5, 0}, {1e30L, std::numeric_limits<uint32_t>::max()}, {kNaN, 0}};
  for (const Case& c : cases) {
    TZefaAccumulator acc;
    acc.Initialise(ctCount, c.v);
    EXPECT_EQ(acc.Count, c.count) << static_cast<double>(c.v);
    // For ctCount the value goes to the count alone; the total must not take it as well.
    EXPECT_EQ(acc.Total, 0);
  }
  TZefaAccumulator sum;
  sum.Initialise(ctSum, 10);
  // For ctSum the same call puts the value into the result, before any row has been added.
  EXPECT_EQ(sum.Result(ctSum), 10);
}

// A project that prints, with a view of amounts and flags.
struct CalcTest : ::testing::Test {
  // The fixture holds the project in a TOwned, while the view and the controller are plain
  // pointers to components created with it.
  TOwned<TZefaProjectManager> pm{Create<TZefaProjectManager>(nullptr)};
  TZefaMemoryDataView* view = nullptr;
  TZefaCalcController* controller = nullptr;

  // Texts give their values only while the project prints. Tests that want the design text set
  // this to false themselves.
  void SetUp() override { pm->Printing = true; }
  // Must run before Calc, which hands the current view and controller to the new text. Each call
  // makes a new pair, so texts from an earlier call stay with the old one and do not hear later
  // rows.
  void Table(const std::vector<std::vector<std::string>>& rows) {
    view = Create<TZefaMemoryDataView>(pm.get());
    view->SetTable({{"N", dtFloat}, {"Flag", dtString}}, rows);
    CreateMemoryFields(view);
    controller = Create<TZefaCalcController>(pm.get());
  }
  // Announces every row of the view through the controller.
  void RunRows() {
    // First rewinds the view, so a second call feeds the same rows again and accumulated values go
    // on growing unless something restarts them.
    for (view->First(); !view->Eof(); view->Next()) controller->Print(nullptr);
  }
  // BeforeReport comes after the controller is set and before any row is announced. Options that
  // only matter when a row is taken in, such as the count value, may still be set on the returned
  // text.
  TZefaCalcText* Calc(TZefaCalcType type, const std::string& field = "N") {
    auto* c = Create<TZefaCalcText>(pm.get());
    c->SetCalcType(type);
    c->SetDataView(view);
    c->SetDataField(field);
    c->SetController(controller);
    c->BeforeReport();
    return c;
  }
};

TEST_F(CalcTest, EachCalcTypeOverTheRows) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> rows;
    TZefaCalcType type;
    // Whether a row of value 0 takes part in a count or an average. Nulls are left out of both
    // even when this is true.
    bool countBlanks;
    const char* countValue;
    const char* field;
    const char* text;
  };
  // The cell text that the memory view reads as null, as distinct from an empty text or a 0.
  const char* null = "\x01";
  // Three rows hold an exact "Y"; the small "y" must not match. Two rows have N at 0, so a count
  // without blanks over N finds three.
  const std::vector<std::vector<std::string>> flags = {{"1", "Y"}, {"0", "Y"}, {"2", "N"}, {"0", "y"}, {"3", "Y"}};
  // The rows 2, 0, 4 average 6 / 3 = 2 with blanks and 6 / 2 = 3 without. With no rows a minimum
  // shows 0 but an average shows "undefined". The maximum of negative amounts must be -3, which a
  // calculation starting from 0 would miss.
  const Case cases[] = {
      {"min", {{"5", ""}, {"3", ""}, {"8", ""}}, ctMin, true, "", "N", "3"},
      {"max", {{"-5", ""}, {"-3", ""}, {"-8", ""}}, ctMax, true, "", "N", "-3"},
      {"min of nothing", {}, ctMin, true, "", "N", "0"},
      {"sum", {{"1.25", ""}, {"2.5", ""}}, ctSum, true, "", "N", "3.75"},
      {"average with blanks", {{"2", ""}, {"0", ""}, {"4", ""}}, ctAverage, true, "", "N", "2"},
      {"average without blanks", {{"2", ""}, {"0", ""}, {"4", ""}}, ctAverage, false, "", "N", "3"},
      {"average of nothing", {}, ctAverage, true, "", "N", "undefined"},
      {"average skips nulls", {{"2", ""}, {null, ""}, {"4", ""}}, ctAverage, true, "", "N", "3"},
      {"count skips nulls", {{"2", ""}, {null, ""}, {"4", ""}}, ctCount, true, "", "N", "2"},
      {"sum of a null adds 0", {{"2", ""}, {null, ""}}, ctSum, true, "", "N", "2"},
      {"count of a value", flags, ctCount, true, "Y", "Flag", "3"},
      // Rows of value 0 count only when their text is the count value.
      {"count without blanks", flags, ctCount, false, "", "N", "3"},
      {"count of a value without blanks", flags, ctCount, false, "Y", "N", "0"},
      {"a text field counts by its text", flags, ctCount, false, "N", "Flag", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new table for each case brings a new controller, so the texts of earlier cases take no
    // part in this one.
    Table(c.rows);
    auto* calc = Calc(c.type, c.field);
    calc->SetCountBlanks(c.countBlanks);
    calc->SetCountValue(c.countValue);
    RunRows();
    EXPECT_EQ(calc->GetText(), c.text);
  }
}

// The first pass brings the sum to 3 and the count to 2. The initializer then sets both to 10, and
// the second pass adds 3 and 2, giving 13 and 12; without the restart they would be 6 and 4.
TEST_F(CalcTest, AnInitializerRestartsTheCalculationWithItsValue) {
  Table({{"1", ""}, {"2", ""}});
  auto* init = Create<TZefaCalcController>(pm.get());
  init->SetInitValue(10);
  auto* sum = Calc(ctSum);
  auto* count = Calc(ctCount);
  // Wired by hand, since Calc makes only calc texts; the steps and their order are the same.
  auto* total = Create<TZefaCalcTotal>(pm.get());
  total->SetDataView(view);
  total->SetDataField("N");
  total->SetController(controller);
  total->BeforeReport();
  sum->SetInitializer(init);
  count->SetInitializer(init);
  total->SetInitializer(init);
  RunRows();
  init->Print(nullptr);
  RunRows();
  EXPECT_EQ(sum->GetText(), "13");
  EXPECT_EQ(count->GetText(), "12");
  EXPECT_EQ(total->GetValue(), 13);
  // The initializer's value can come from another variable.
  init->SetInitCalcVar(total);
  // The total stands at 13, so the sum restarts at 13. Had the fixed value still been used, it
  // would be 10.
  init->Print(nullptr);
  EXPECT_EQ(sum->GetValue(), 13);
}

// A calc text that logs what it prints.
struct TZefaLogCalcText : TZefaCalcText {
  ZF_CLASS(TZefaLogCalcText)
 public:
  using TZefaCalcText::TZefaCalcText;
  // Borrowed from the test and shared by several texts, so the entries show the order in which
  // they print. It must be set before printing, as Print does not check it.
  std::vector<std::string>* log = nullptr;
  void Print(TBaseReport* Report) override {
    // Read before the inherited Print runs, so the entry is the value with which the text entered
    // its printing.
    log->push_back(GetText());
    TZefaCalcText::Print(Report);
  }
};
ZF_DEFINE_CLASS(TZefaLogCalcText, TZefaCalcText, "calc_components_test")

TEST_F(CalcTest, GroupFootersShowEachGroupAndTheRunningTotal) {
  // Flag forms three runs, a, b and c, with sums 3, 3 and 4.5; the running totals after them are
  // 3, 6 and 10.5.
  Table({{"1", "a"}, {"2", "a"}, {"3", "b"}, {"4.5", "c"}});
  auto* region = Create<TZefaRegion>(pm.get());
  // Tall enough for all three footers, because the test calls PrintAll once and expects the region
  // to be finished.
  region->SetHeight(10);
  auto* band = Create<TZefaDataBand>(region);
  band->SetParent(region);
  band->SetDataView(view);
  auto* footer = Create<TZefaBand>(region);
  footer->SetParent(region);
  footer->SetHeight(0.5);
  footer->SetControllerBand(band);
  footer->GetBandStyle()->SetPrintLoc(SetBit(plGroupFooter));
  footer->SetGroupDataView(view);
  footer->SetGroupKey("Flag");
  std::vector<std::string> log;
  // The plain text is created before the running one, and the expected log depends on it: each
  // footer gives its group sum first, then the running total.
  for (bool running : {false, true}) {
    auto* t = Create<TZefaLogCalcText>(pm.get());
    t->SetParent(footer);
    t->log = &log;
    t->SetDataView(view);
    t->SetDataField("N");
    // The data band itself is the controller here, so each row it prints is taken into both texts.
    t->SetController(band);
    t->SetRunningTotal(running);
    t->SetDisplayFormat("0.00");
  }
  // The designed state is saved before the report starts and restored before the page prints;
  // PrintAll comes last.
  region->SaveDesigned();
  region->BeforeReport();
  region->RestoreDesigned();
  region->SavePrinted();
  region->PrintAll(nullptr);
  EXPECT_TRUE(region->IsFinished());
  EXPECT_EQ(log, (std::vector<std::string>{"3.00", "3.00", "3.00", "6.00", "4.50", "10.50"}));
}

TEST_F(CalcTest, OpsCombineSourcesAndPublishTheirValue) {
  Table({{"3", ""}});
  // The operation reads the current row of the view, so the view has to stand on one before
  // GetValue is asked.
  view->First();
  auto* op = Create<TZefaCalcOp>(pm.get());
  op->SetSrc1DataView(view);
  op->SetSrc1DataField("N");
  op->SetSrc2Value(2.5L);
  op->SetOperator(coMul);
  op->SetResultFunction(cfNeg);
  op->SetDestParam("Result");
  op->SetDisplayFormat("0.00");
  // 3 * 2.5 = 7.5, and the result function then negates it.
  EXPECT_EQ(op->GetValue(), -7.5L);
  // Printing is what stores the value in the project parameter, as text in the display format,
  // hence "-7.50".
  op->Print(nullptr);
  EXPECT_EQ(pm->GetParam("Result"), "-7.50");

  // A field that is no column of the view is an expression reduced to its number.
  auto* text = Create<TZefaCalcOp>(pm.get());
  text->SetSrc1DataField("'about -12.5 units'");
  text->SetSrc2CalcVar(op);
  text->SetSrc2Function(cfAbs);
  // The quoted text is reduced to -12.5 and the second source is the absolute value of -7.5. No
  // operator was set, and the default adds: -12.5 + 7.5 = -5.
  EXPECT_EQ(text->GetValue(), -5);
  // A failing result function fails the operation.
  text->SetResultFunction(cfSqrt);
  // ApplyCalcFunction alone would return -5 for this square root; the operation turns the failure
  // into 0.
  EXPECT_EQ(text->GetValue(), 0);
}

TEST_F(CalcTest, AnOpThatReachesItselfGivesZeroAndIsNotNull) {
  Table({});
  auto* self = Create<TZefaCalcOp>(pm.get());
  self->SetSrc1CalcVar(self);
  self->SetSrc2Value(5);
  // The whole operation gives 0, not 0 + 5: meeting itself fails the calculation instead of
  // counting as an empty source.
  EXPECT_EQ(self->GetValue(), 0);
  // IsNull also follows the sources, so it too has to come to an end on a loop.
  EXPECT_FALSE(self->IsNull());

  auto* a = Create<TZefaCalcOp>(pm.get());
  auto* b = Create<TZefaCalcOp>(pm.get());
  a->SetSrc1CalcVar(b);
  a->SetSrc2Value(1);
  b->SetSrc1CalcVar(a);
  b->SetSrc2Value(2);
  // The loop is found whichever end is asked first, and the constants 1 and 2 do not show through.
  EXPECT_EQ(a->GetValue(), 0);
  EXPECT_EQ(b->GetValue(), 0);
  EXPECT_FALSE(a->IsNull());
  // Once the loop is broken both compute again.
  b->SetSrc1CalcVar(nullptr);
  // b is now 0 + 2 = 2, so a is 2 + 1 = 3. Nothing of the earlier failure may stick to either
  // operation.
  EXPECT_EQ(a->GetValue(), 3);
}

TEST_F(CalcTest, ReplacedAndFreedReferencesAreForgotten) {
  Table({{"1", ""}});
  // A replaced listener hears nothing more; its replacement listens as before.
  auto* replaced = Calc(ctCount);
  auto* other = Calc(ctCount);
  // Both texts already listen to the controller. The replacement must end up registered once, or
  // the single row below would be counted twice.
  controller->Changing(replaced, other);
  RunRows();
  EXPECT_EQ(replaced->Accumulator().Count, 0u);
  EXPECT_EQ(other->Accumulator().Count, 1u);

  auto* total = Create<TZefaCalcTotal>(pm.get());
  auto* op = Create<TZefaCalcOp>(pm.get());
  total->SetController(controller);
  op->SetSrc1CalcVar(total);
  // The controller goes first, while the total still refers to it, and then the total goes while
  // the operation refers to it. Each must be dropped by its user, or the next step would touch
  // freed memory.
  controller->free();
  total->free();
  EXPECT_EQ(op->GetSrc1CalcVar(), nullptr);
  EXPECT_EQ(op->GetValue(), 0);
  // The fixture's pointer is not among the references that are cleared, so it is reset by hand.
  controller = nullptr;
}

struct DataTextTest : CalcTest {
  TZefaMemoryDataView* countries = nullptr;
  TZefaDataText* text = nullptr;
  void SetUp() override {
    // Comes first because it switches printing on. Table is not called, so the controller stays
    // null in these tests.
    CalcTest::SetUp();
    // Ann's NL has a match among the countries and Bob's XX has none, which gives the lookup one
    // hit and one miss.
    view = MakeTable("Customers", {{"Name", dtString}, {"Country", dtString}}, {{"Ann", "NL"}, {"Bob", "XX"}});
    // NL is the second row, so a lookup that only read the current or first row would give
    // Germany.
    countries = MakeTable("Countries", {{"Code", dtString}, {"Title", dtString}}, {{"DE", "Germany"}, {"NL", "Netherlands"}});
    text = Create<TZefaDataText>(pm.get());
    text->SetName("Txt");
    text->SetDataView(view);
  }
  // The name matters: the design text of a lookup shows it in front of the display field.
  TZefaMemoryDataView* MakeTable(const std::string& name, std::vector<TZefaMemoryDataView::TColumn> cols,
                                 const std::vector<std::vector<std::string>>& rows) {
    auto* v = Create<TZefaMemoryDataView>(pm.get());
    v->SetName(name);
    v->SetTable(std::move(cols), rows);
    CreateMemoryFields(v);
    return v;
  }
};

TEST_F(DataTextTest, PrintsItsExpressionOrTheRowItLooksUp) {
  text->SetDataField("Name & '(' + Country + ')'");
  view->First();
  // Both & and + join texts in an expression.
  EXPECT_EQ(text->GetText(), "Ann (NL)");
  text->SetText("ignored");
  // While a data field is set, its value takes precedence over a text assigned directly.
  EXPECT_EQ(text->GetText(), "Ann (NL)");

  text->SetDataField("Country");
  text->SetLookupDataView(countries);
  text->SetLookupField("Code");
  text->SetLookupDisplay("Title");
  text->SetLookupInvalid("?");
  EXPECT_EQ(text->GetText(), "Netherlands");
  view->Next();
  // Bob's XX is not found, so the text for invalid lookups appears instead of an empty one.
  EXPECT_EQ(text->GetText(), "?");
  // The same view: the display of the current row, no search.
  text->SetLookupDataView(view);
  text->SetLookupDisplay("Name");
  // The lookup field is still "Code", which Customers does not have, so a search could not have
  // found this row.
  EXPECT_EQ(text->GetText(), "Bob");

  pm->Printing = false;
  // The two bytes are the UTF-8 form of a right-pointing double angle quotation mark. The literal
  // is split after them because the C of Customers is a hex digit and would be read as part of the
  // escape.
  EXPECT_EQ(text->GetText(), "Country\xC2\xBB" "Customers.Name");
  text->SetDataField("");
  // With no data field, the component's own name is what the designer sees.
  EXPECT_EQ(text->GetText(), "Txt");
  EXPECT_TRUE(text->GetTruncate());
  EXPECT_TRUE(text->Placeholder());
}

TEST_F(DataTextTest, DataMemoPrintsItsExpressionAndIsMadeForADroppedField) {
  auto* memo = static_cast<TZefaDataMemo*>(CreateDataMemoControl(pm.get(), view->FieldByName("Country")));
  ASSERT_NE(dynamic_cast<TZefaDataMemo*>(memo), nullptr);
  EXPECT_EQ(memo->GetDataView(), view);
  EXPECT_EQ(memo->GetDataField(), "Country");
  memo->SetName("Notes");
  memo->SetDataField("Name & '(' + Country + ')'");
  view->First();
  EXPECT_EQ(memo->GetText(), "Ann (NL)");
  view->Next();
  EXPECT_EQ(memo->GetText(), "Bob (XX)");

  pm->Printing = false;
  // Outside printing the memo shows the expression itself in brackets, and its name when there is
  // none.
  EXPECT_EQ(memo->GetText(), "[Name & '(' + Country + ')']");
  memo->SetDataField("");
  EXPECT_EQ(memo->GetText(), "[Notes]");
  // A view that goes away is forgotten.
  memo->Changing(view, nullptr);
  EXPECT_EQ(memo->GetDataView(), nullptr);
}

TEST_F(DataTextTest, DesignTextsOfCalculations) {
  pm->Printing = false;
  auto* calc = Create<TZefaCalcText>(pm.get());
  calc->SetName("Calc");
  const std::pair<TZefaCalcType, const char*> cases[] = {
      {ctCount, "Count(Calc)"}, {ctSum, "Sum(Calc)"}, {ctMin, "Min(Calc)"}, {ctMax, "Max(Calc)"}, {ctAverage, "Avg(Calc)"}};
  // No data field is set yet, so the component's name stands in the brackets. The last pass leaves
  // ctAverage in place, which the check after the loop relies on.
  for (auto [type, want] : cases) {
    calc->SetCalcType(type);
    EXPECT_EQ(calc->GetText(), want);
  }
  calc->SetDataField("Amount");
  EXPECT_EQ(calc->GetText(), "Avg(Amount)");
}

TEST(CalcFile, ReferencesAndMirrorListsSurviveAProjectFile) {
  CallRegisters("ZFCL");
  // Makes both the project to be saved and the one that loads it, so the two start out alike.
  auto make = [] {
    TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
    pm->SetName("ZefaProject");
    return pm;
  };
  auto pm = make();
  TZefaReport* report = pm->NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  auto* controller = Create<TZefaCalcController>(page);
  controller->SetParent(page);
  controller->SetName("Ctl");
  controller->SetInitValue(2.5L);
  auto* calc = Create<TZefaCalcText>(page);
  calc->SetParent(page);
  calc->SetName("Calc");
  calc->SetController(controller);
  calc->SetCalcType(ctAverage);
  auto* target = Create<TZefaSection>(page);
  target->SetParent(page);
  target->SetName("Target");
  auto* dm = Create<TZefaDataMirrorSection>(page);
  dm->SetParent(page);
  dm->SetName("Chooser");
  // Created without an owner and filled in before it joins the list of the section.
  auto* item = Create<TZefaDataMirror>();
  item->SetDataValue("x");
  item->SetSectionMirror(target);
  item->SetIsDefault(true);
  dm->GetDataMirrors()->Add(item);

  TOwned<TMemoryStream> stream(Create<TMemoryStream>());
  {
    // The helper lives in its own block so that it is gone before the stream is rewound and read.
    TOwned<TStreamHelper> h(Create<TStreamHelper>(stream.get()));
    pm->SaveToStreamHelper(h.get());
  }
  // Writing leaves the position at the end; loading has to start from the first byte.
  stream->SetPosition(0);
  auto copy = make();
  copy->LoadFromStream(*stream);
  TComponent* copyPage = copy->Reports.at(0)->Child(0);
  auto* calc2 = dynamic_cast<TZefaCalcText*>(copy->FindZefaComponent("Calc", copyPage));
  auto* ctl2 = dynamic_cast<TZefaCalcController*>(copy->FindZefaComponent("Ctl", copyPage));
  auto* dm2 = dynamic_cast<TZefaDataMirrorSection*>(copy->FindZefaComponent("Chooser", copyPage));
  ASSERT_TRUE(calc2 && ctl2 && dm2);
  EXPECT_EQ(calc2->GetController(), ctl2);
  EXPECT_EQ(calc2->GetCalcType(), ctAverage);
  EXPECT_EQ(ctl2->GetInitValue(), 2.5L);
  // An ASSERT, since the checks that follow take the first mirror without testing that it exists.
  ASSERT_EQ(dm2->GetDataMirrors()->Count(), 1);
  EXPECT_EQ(dm2->GetDataMirrors()->Mirror(0)->GetDataValue(), "x");
  EXPECT_TRUE(dm2->GetDataMirrors()->Mirror(0)->GetIsDefault());
  // The reference must lead to the Target of the loaded project, not to the section of the one
  // that was saved.
  EXPECT_EQ(dm2->GetDataMirrors()->Mirror(0)->GetSectionMirror(), copy->FindZefaComponent("Target", copyPage));
  // The loaded calc text listens to its loaded controller.
  calc2->BeforeReport();
  // One announcement without any view must raise the count to 1, which shows that the restored
  // reference also works as a listener.
  ctl2->Print(nullptr);
  EXPECT_EQ(calc2->Accumulator().Count, 1u);
}

TEST(CalcFile, AnOlderFilesControllerBandIsReadAsTheController) {
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  pm->SetName("ZefaProject");
  TZefaReport* report = pm->NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  auto* controller = Create<TZefaCalcController>(page);
  controller->SetParent(page);
  controller->SetName("Ctl");
  auto* calc = Create<TZefaCalcText>(page);
  calc->SetParent(page);
  calc->SetName("Calc");
  calc->SetController(controller);

  TOwned<TMemoryStream> out(Create<TMemoryStream>());
  {
    TStreamHelper h(out.get());
    TZefaWriter w(&h);
    w.WriteComponent(calc, false);
  }
  std::vector<uint8_t> bytes = out->Bytes();
  // A property name is stored behind its length: 10 for Controller, 14 for ControllerBand. The
  // length byte is a string of its own because the C that follows would be read as another hex
  // digit.
  const std::string now = std::string(1, '\x0A') + "Controller";
  const std::string old = std::string(1, '\x0E') + "ControllerBand";
  auto at = std::search(bytes.begin(), bytes.end(), now.begin(), now.end());
  // If the name were not found, the erase below would run past the end of the bytes.
  ASSERT_NE(at, bytes.end());
  // erase returns the place where the name stood, and the longer name goes in there. The length
  // byte is exchanged along with it, so the reader stays in step with the data.
  at = bytes.erase(at, at + static_cast<std::ptrdiff_t>(now.size()));
  bytes.insert(at, old.begin(), old.end());
  // Freed before the reading, so that the page does not hold two components named Calc.
  calc->free();

  TOwned<TMemoryStream> in(Create<TMemoryStream>());
  in->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  in->SetPosition(0);
  TStreamHelper h(in.get());
  TZefaReader r(&h);
  // Read into the same page, where Ctl still exists, so the stored reference has something to
  // resolve to.
  auto* read = dynamic_cast<TZefaCalcText*>(r.ReadComponent(page, page));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetController(), controller);
}

}  // namespace
}  // namespace zefa
