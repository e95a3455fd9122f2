// Data-text expressions over a project with views, parameters and a running
// report; the page-number restart reading a real view through them; the
// security controllers.
#include <gtest/gtest.h>

#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/security.h"
#include "runtime/data/tests/view_fixture.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/output/testing/simple_canvas_report.h"

namespace zefa {
namespace {

struct ProjectTest : ::testing::Test {
  TOwned<TZefaProjectManager> pm{Create<TZefaProjectManager>(nullptr)};
  TZefaMemoryDataView* customer = nullptr;
  void SetUp() override {
    customer = Create<TZefaMemoryDataView>(pm.get());
    customer->SetName("Customer");
    customer->SetTable({{"First Name", dtString}, {"Last", dtString}, {"Id", dtInteger}, {"Pass", dtString}},
                       {{"", "Smith", "7", "s3cret"}, {"Ann", "Lee", "8", "pw"}});
    CreateMemoryFields(customer);
    customer->First();
    pm->SetParam("Title", "Orders");
    pm->SetParam("Empty", "");
  }
  std::string Eval(const std::string& s, TZefaBaseDataView* view = nullptr) {
    return ProcessDataStr(pm.get(), view, s);
  }
};

TEST_F(ProjectTest, ExpressionTable) {
  struct Case {
    const char* Text;
    const char* Result;
  };
  const Case cases[] = {
      {"Customer.<First Name> & Customer.Last", "Smith"},  // empty item: no blank
      {"Customer.<First Name> + Customer.Last", "Smith"},
      {"Customer.Last & Customer.Id", "Smith 7"},
      {"'a' + \"b\"", "ab"},
      {"  'it''s'  +  \"say \"\"hi\"\"\"  ", "it'ssay \"hi\""},
      {"'unclosed", "unclosed"},
      {"Param.Title('none')", "Orders"},
      {"Param.Missing('none')", "none"},
      {"Param.Empty('x' + 'y')", "xy"},
      {"Param.Missing('d') & Customer.Last", "dSmith"},  // "&" after the default's empty item
      {"Param.Missing", ""},
      {"Param.Missing(Param.Other('deep'))", "deep"},
      {"Customer.Last;", "Smith"},
      {"(Customer.Last)", "Smith"},
      {"Customer.Nope", "(invalid)"},
      {"Nobody.Last", "(invalid)"},
      {"Last", "(invalid)"},  // no default view
      {"Report.TotalPages", ""},  // no running report
      {"Report.Bogus", "(invalid)"},
      {"PIVar.Total", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.Text), c.Result) << c.Text;
  EXPECT_EQ(Eval("<First Name> + '|' + Last", customer), "|Smith");
}

// A text is read into items once and kept; the values are looked up on each
// evaluation. A text changed between rows (as a script event changes a data
// text's DataField) is read again, whether new or met before.
TEST_F(ProjectTest, TextsAreReadOnceAndValuesEachTime) {
  auto* text = Create<TZefaDataText>(pm.get());
  text->SetDataView(customer);
  pm->Printing = true;
  TScopeGuard stop([&] { pm->Printing = false; });
  struct Step {
    const char* Text;
    bool NextRow;
    const char* Title;
    const char* Result;
  };
  const Step steps[] = {
      {"Last", false, "Orders", "Smith"},
      {"Last", true, "Orders", "Lee"},  // the same text on the next row
      {"<First Name> & Last", false, "Orders", "Ann Lee"},
      {"Param.Title('none') + Last", false, "Orders", "OrdersLee"},
      {"Param.Title('none') + Last", false, "", "noneLee"},  // the default only when the value is empty
      {"Param.Title('none')+Last", false, "", "noneLee"},    // the same items spelt otherwise
      {"Last", false, "", "Lee"},                          // back to a text met before
      {"Customer.Id + ';'", false, "", "8;"},
      {"Customer.Id + ';';", false, "", "8;"},
  };
  customer->First();
  for (const Step& s : steps) {
    if (s.NextRow) customer->Next();
    pm->SetParam("Title", s.Title);
    text->SetDataField(s.Text);
    EXPECT_EQ(text->GetText(), s.Result) << s.Text;
  }
}

// A field found by name serves the next rows, and is found again once the
// view is bound anew: here its column changed type, so that its field
// component was made again (the old one is gone).
TEST_F(ProjectTest, AFieldIsFoundAgainWhenItsViewIsBoundAnew) {
  for (const bool qualified : {false, true}) {
    SCOPED_TRACE(qualified);
    auto eval = [&] { return qualified ? Eval("Customer.Last") : Eval("Last", customer); };
    customer->Close();
    customer->SetTable({{"Last", dtString}}, {{"Smith"}, {"Lee"}});
    CreateMemoryFields(customer);
    customer->First();
    EXPECT_EQ(eval(), "Smith");
    customer->Next();
    EXPECT_EQ(eval(), "Lee");
    customer->Close();
    customer->SetTable({{"Last", dtInteger}}, {{"42"}});
    CreateMemoryFields(customer);
    customer->First();
    EXPECT_EQ(eval(), "42");
  }
}

// What a query parameter's expression reads decides how the query takes
// its value outside quotes: data (a view's field by its type, a PIVar, a
// parameter set from a row) is a value, what the author or host set is SQL.
TEST_F(ProjectTest, ParameterValuesReadFromDataAreMarked) {
  auto* kinds = Create<TZefaMemoryDataView>(pm.get());
  kinds->SetName("K");
  kinds->SetTable({{"Amount", dtFloat}, {"Flag", dtBoolean}, {"Gone", dtInteger}, {"Big", dtInt64}},
                  {{"1.5", "1", "\x01", "9007199254740993"}});
  CreateMemoryFields(kinds);
  kinds->First();
  using K = TParamKind;
  TZefaProjectManager::TDataParam typed;
  typed.Typed = true;
  typed.Type = dtString;
  pm->SetDataParam("FromRow", "Smith", typed);
  pm->SetDataParam("Untyped", "8", {});
  typed.Type = dtInteger;
  typed.Null = true;
  pm->SetDataParam("NullKey", "", typed);
  struct Case {
    const char* Text;
    const char* Value;
    K Kind;
  } cases[] = {
      {"Customer.Id", "7", K::Number},
      {"Customer.Last", "Smith", K::Text},
      {"K.Amount", "1.5", K::Number},
      {"K.Big", "9007199254740993", K::Number},
      {"K.Flag", "True", K::Boolean},
      {"K.Gone", "", K::Null},
      {"Customer.Nope", "(invalid)", K::Text},
      {"Customer.Last & Customer.Id", "Smith 7", K::Number},  // of no one type: a number if it is one
      {"'x' + Customer.Id", "x7", K::Number},
      {"PIVar.Total", "", K::Number},
      {"Param.FromRow", "Smith", K::Text},
      {"Param.Untyped", "8", K::Number},
      {"Param.NullKey", "", K::Null},
      {"Param.Missing(Customer.Id)", "7", K::Number},
      {"Param.Title(Customer.Id)", "Orders", K::Sql},
      {"Param.NullKey('5')", "5", K::Sql},  // an empty value gives way to the default
      {"Param.Title", "Orders", K::Sql},
      {"'1 or 1=1'", "1 or 1=1", K::Sql},
      {"Report.TotalPages", "", K::Sql},
      {"", "", K::Sql},
  };
  for (const Case& c : cases) {
    const TParamText v = ProcessParamStr(pm.get(), c.Text);
    EXPECT_EQ(v.Text, c.Value) << c.Text;
    EXPECT_EQ(v.Kind, c.Kind) << c.Text;
  }
  // The host setting a parameter makes its value SQL again; a run copy
  // keeps the marks.
  auto copy = MakeOwned<TZefaProjectManager>(nullptr);
  copy->AssignParams(*pm);
  EXPECT_EQ(ProcessParamStr(copy.get(), "Param.FromRow").Kind, K::Text);
  pm->SetParam("FromRow", "Smith");
  EXPECT_EQ(ProcessParamStr(pm.get(), "Param.FromRow").Kind, K::Sql);
  EXPECT_EQ(ProcessParamStr(copy.get(), "Param.FromRow").Kind, K::Text);
}

TEST_F(ProjectTest, ReportItemsNeedTheRunningReport) {
  auto* report = Create<SimpleCanvasReport>(nullptr);
  TScopeGuard freeReport([&] { report->free(); });
  report->TotalPages = 12;
  pm->BaseReport = report;
  EXPECT_EQ(Eval("report.totalpages"), "12");
  EXPECT_EQ(Eval("Report.<TotalPages> & 'pages'"), "12 pages");
  pm->BaseReport = nullptr;
}

TEST_F(ProjectTest, AFailingViewAbortsOnlyAReportThatPrints) {
  auto* report = Create<SimpleCanvasReport>(nullptr);
  TScopeGuard freeReport([&] { report->free(); });
  pm->BaseReport = report;
  TScopeGuard detach([&] { pm->BaseReport = nullptr; });
  customer->FailNext = true;
  EXPECT_NO_THROW(customer->Next());  // a measuring report is not aborted
  EXPECT_FALSE(report->Aborted());
  report->Start();
  customer->First();
  customer->FailNext = true;
  EXPECT_THROW(customer->Next(), EAbort);
  EXPECT_TRUE(report->Aborted());
  EXPECT_TRUE(customer->Eof());
  report->Finish();
}

TEST_F(ProjectTest, DeepDefaultsAreBounded) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "Param.X(";
  deep += "'v'";
  EXPECT_NO_THROW(Eval(deep));
  EXPECT_EQ(Eval("Param.A(Param.B('v'))"), "v");
}

TEST_F(ProjectTest, PageNumberRestartReadsARealView) {
  auto* restart = Create<TZefaPageNumInit>(pm.get());
  restart->SetInitDataView(customer);
  restart->SetInitDataField("Id");
  EXPECT_EQ(restart->StartValue(), 7);
  restart->SetInitDataField("Customer.Last");
  EXPECT_EQ(restart->StartValue(), 1);  // letters only
}

TEST_F(ProjectTest, SimpleSecurity) {
  auto* s = Create<TZefaSimpleSecurity>(pm.get());
  auto users = MakeOwned<TStringList>();
  users->Add("Ann=Secret");
  users->Add("bob=");
  s->SetUserList(users.get());
  EXPECT_TRUE(s->IsValidUser("ANN", "secret"));
  s->SetCaseMatters(true);
  EXPECT_FALSE(s->IsValidUser("ann", "secret"));
  EXPECT_TRUE(s->IsValidUser("ann", "Secret"));
  EXPECT_FALSE(s->IsValidUser("bob", ""));  // an empty password is never valid
  EXPECT_FALSE(s->IsValidUser("nobody", "x"));
}

TEST_F(ProjectTest, LookupSecurity) {
  auto* s = Create<TZefaLookupSecurity>(pm.get());
  EXPECT_FALSE(s->IsValidUser("Lee", "pw"));  // no view
  s->SetDataView(customer);
  s->SetUserField("Last");
  EXPECT_FALSE(s->IsValidUser("Lee", "pw"));  // no password field
  s->SetPasswordField("Pass");
  EXPECT_TRUE(s->IsValidUser("Lee", "pw"));
  EXPECT_FALSE(s->IsValidUser("Lee", "PW"));
  EXPECT_FALSE(s->IsValidUser("Nobody", ""));
  EXPECT_FALSE(s->IsValidUser("Nobody", "pw"));
  // An expression naming something unknown never yields a password.
  s->SetPasswordField("Unknown");
  EXPECT_FALSE(s->IsValidUser("Lee", "(invalid)"));
  s->SetPasswordField("Pass + Nothing.X");
  EXPECT_FALSE(s->IsValidUser("Lee", "pw(invalid)"));
}

}  // namespace
}  // namespace zefa
