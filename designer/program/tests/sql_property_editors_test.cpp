// The SQL editor with a scripted query builder over a test driver, and the
// link-type list.
#include <gtest/gtest.h>

#include "designer/program/sql_property_editors.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/data_view.h"
#include "runtime/data/database.h"
#include "runtime/data/links/link_registration.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {
namespace {

// Runs the property editors for a query's SQL and a database's link type on components made by a
// real project manager, with a loaded test driver behind the database and lambdas in place of the
// query builder. Each test binds an editor to one component property, calls it as an inspector
// would, and then reads the component to see what arrived. The builder and modification hooks are
// globals shared with the editors, so the fixture clears them after each test.
template <class E>
TOwned<E> Editor(TObject* Instance, const char* Prop) {
  auto e = MakeOwned<E>();
  e->AddInst(Instance, Instance->ClassType().FindProp(Prop));
  return e;
}

class SqlEditorTest : public ::testing::Test {
 protected:
  TOwned<TZefaProjectManager> pm;
  TZefaDatabase* db = nullptr;
  TZefaSQLDataView* view = nullptr;
  int modified = 0;
  void SetUp() override {
    // A function-local static is initialised once per process, so only the first test registers
    // the classes and loads the driver. The comma operator runs the two calls in order and yields
    // true.
    static const bool ready = (CallRegisters("ZFCL"), TILLinkRegistration::LoadLink(ZF_TEST_LINK_A), true);
    (void)ready;
    pm.reset(Create<TZefaProjectManager>(nullptr));
    pm->SetName("ZefaProject");
    db = static_cast<TZefaDatabase*>(pm->NewDataObject(TZefaDatabase::StaticClass()));
    db->SetLinkType("TestA");
    view = static_cast<TZefaSQLDataView*>(pm->NewDataObject(TZefaSQLDataView::StaticClass()));
    view->SetDatabase(db);
    ModifiedProc = [this](bool) { ++modified; };
  }
  void TearDown() override {
    // Both hooks go before the project does. The modification hook holds this fixture, and a
    // builder lambda may refer to locals of a test body that has already returned.
    ModifiedProc = nullptr;
    ExecuteQueryBuilderProc = nullptr;
    pm.reset();
  }
  std::vector<std::string> FieldNames() {
    std::vector<std::string> names;
    for (int i = 0; i < view->ComponentCount(); ++i) names.push_back(view->Components(i)->Name());
    return names;
  }
};

TEST_F(SqlEditorTest, ValueShowsOnlyThatThereIsSql) {
  auto e = Editor<TZefaSQLPropertyEditor>(view, "SQL");
  EXPECT_EQ(e->GetValue(), "");
  view->SetSQL("select 1");
  EXPECT_EQ(e->GetValue(), "(SQL)");
  EXPECT_EQ(e->GetAttributes(), 33);
  EXPECT_EQ(Editor<TZefaLinkTypePropertyEditor>(db, "LinkType")->GetAttributes(), 34);
}

TEST_F(SqlEditorTest, ConfirmedBuilderSetsSqlLayoutParametersAndFields) {
  view->SetSQL("echo old");
  view->SetQueryStruct("old layout");
  view->GetParams()->Add("A=1");
  TQueryBuilderRequest seen;
  ExecuteQueryBuilderProc = [&](TQueryBuilderRequest& R) {
    // The copy has to come before the writes below: R carries the input and, once true is
    // returned, the result.
    seen = R;
    R.SQLText = "select ID, NAME from T";
    R.LayoutText = "new layout";
    R.ParamLines = {"B=2", "C='x'"};
    return true;
  };
  auto e = Editor<TZefaSQLPropertyEditor>(view, "SQL");
  e->Edit();
  EXPECT_EQ(seen.Component, view);
  EXPECT_EQ(seen.Database, db);
  EXPECT_EQ(seen.SQLText, "echo old");
  EXPECT_EQ(seen.LayoutText, "old layout");
  EXPECT_EQ(seen.ParamLines, std::vector<std::string>{"A=1"});
  EXPECT_EQ(view->GetSQL(), "select ID, NAME from T");
  EXPECT_EQ(view->GetQueryStruct(), "new layout");
  ASSERT_EQ(view->GetParams()->Count(), 2);
  EXPECT_EQ(view->GetParams()->Get(1), "C='x'");
  EXPECT_GE(modified, 1);
  // The fields are those of the new query, made through the driver.
  ASSERT_TRUE(view->FieldByName("ID"));
  ASSERT_TRUE(view->FieldByName("NAME"));
  EXPECT_FALSE(view->FieldByName("SQL"));
}

TEST_F(SqlEditorTest, CancelledBuilderChangesNothingAndNoBuilderIsAnError) {
  view->SetSQL("echo old");
  view->SetQueryStruct("old layout");
  // The fields are made before the names are noted, so the comparison at the end is with the
  // fields of "echo old".
  CreateFields(view, nullptr, nullptr, true);
  const auto fields = FieldNames();
  auto e = Editor<TZefaSQLPropertyEditor>(view, "SQL");
  // No builder is installed yet. The checks at the end cover this failed call as well as the
  // cancelled one.
  EXPECT_THROW(e->Edit(), Exception);
  ExecuteQueryBuilderProc = [](TQueryBuilderRequest& R) {
    R.SQLText = "changed";
    R.LayoutText = "changed";
    R.ParamLines = {"X=1"};
    return false;
  };
  e->Edit();
  EXPECT_EQ(view->GetSQL(), "echo old");
  EXPECT_EQ(view->GetQueryStruct(), "old layout");
  EXPECT_EQ(view->GetParams()->Count(), 0);
  EXPECT_EQ(FieldNames(), fields);
  EXPECT_EQ(modified, 0);
}

TEST_F(SqlEditorTest, LinkTypesAreThoseOfTheLoadedDrivers) {
  auto e = Editor<TZefaLinkTypePropertyEditor>(db, "LinkType");
  TOwned<TStringList> values(Create<TStringList>());
  // If GetValues appended instead of replacing, this entry would make the count one too high.
  values->Add("stale");
  e->GetValues(values.get());
  TOwned<TStringList> names(Create<TStringList>());
  GILLinks->GetLinkNames(names.get());
  ASSERT_EQ(values->Count(), names->Count());
  EXPECT_EQ(values->Text(), names->Text());
  EXPECT_NE(values->Text().find("TestA"), std::string::npos);
  e->SetValue("TestA");
  EXPECT_EQ(db->GetLinkType(), "TestA");
}

}  // namespace
}  // namespace zefa::designer
