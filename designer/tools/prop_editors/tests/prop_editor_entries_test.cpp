// The mail merge and data mirror dialogs' working copies: listing order,
// edits that re-sort, deleting the last entry, OK and Cancel.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

#include "designer/core/runtime_hooks.h"
#include "designer/pages/tests/page_fixture.h"
#include "designer/tools/prop_editors/prop_editor_dialogs.h"
#include "designer/tools/prop_editors/prop_editor_entries.h"
#include "designer/tools/prop_editors/prop_editor_family.h"
#include "designer/tools/prop_editors/prop_editor_views.h"
#include "runtime/model/data_mirror.h"
#include "runtime/model/memo_component.h"

namespace zefa {
namespace {

using Texts = std::vector<std::string>;

struct EntriesTest : ::testing::Test {
  TZefaHookScope hooks;
  std::unique_ptr<testing::PageFixture> fx;
  TPropEditorDialogs saved = PropEditorDialogs();
  void SetUp() override {
    designer::InstallRuntimeHooks();
    fx = std::make_unique<testing::PageFixture>();
  }
  void TearDown() override {
    PropEditorDialogs() = saved;
    fx.reset();
  }
};

TEST_F(EntriesTest, MailMergeKeepsStoredOrderUntilTheFirstEdit) {
  auto* memo = fx->Add<TZefaMemo>(fx->page, 1, 1);
  TOwned<TZefaPropertyEditor> e(Create<TZefaMailMergePropertyEditor>());
  e->AddInst(memo, memo->ClassType().FindProp("MailMergeItems"));
  EXPECT_EQ(e->GetValue(), "");
  {
    TMailMergeModel m(*memo);
    EXPECT_FALSE(m.SettingsEnabled());
    for (const char* token : {"<B>", "<A>"}) {
      m.Add();
      m.Edit({token, "Cust.Name", false});
    }
    m.Add();  // added at the end, unsorted until edited
    EXPECT_EQ(m.Texts(), (Texts{"<A> (Cust.Name)", "<B> (Cust.Name)", " ()"}));
    m.Apply();
  }
  EXPECT_EQ(e->GetValue(), "(Mail Merge Items)");
  {
    TMailMergeModel m(*memo);
    EXPECT_EQ(m.Texts(), (Texts{"<A> (Cust.Name)", "<B> (Cust.Name)", " ()"}));
    m.Selected = 0;
    m.Edit({"<Z>", "Report.TotalPages", true});
    EXPECT_EQ(m.Texts(), (Texts{" ()", "<B> (Cust.Name)", "<Z> (Report.TotalPages)"}));
    EXPECT_EQ(m.Selected, 2);
    // Cancel: not applied, the memo keeps its three items.
  }
  EXPECT_EQ(memo->GetMailMergeItems()->Count(), 3);
  // Deleting every item and OK leaves no items and an empty panel text.
  PropEditorDialogs().MailMerge = [](TZefaComponent* C) {
    TMailMergeModel m(*dynamic_cast<TZefaMemo*>(C));
    while (m.SettingsEnabled()) m.Delete();
    EXPECT_EQ(m.Selected, -1);
    m.Apply();
    return true;
  };
  e->Edit();
  EXPECT_EQ(memo->GetMailMergeItems()->Count(), 0);
  EXPECT_EQ(e->GetValue(), "");
}

TEST_F(EntriesTest, DataMirrorsSortedAndSectionsFiltered) {
  auto* s = fx->Add<TZefaDataMirrorSection>(fx->page, 0, 0, 3, 1);
  s->SetName("Edited");
  auto* t = fx->Add<TZefaDataMirrorSection>(fx->page, 0, 2, 3, 1);
  t->SetName("Other");
  auto* u = fx->Add<TZefaDataMirrorSection>(fx->page, 0, 4, 3, 1);
  u->SetName("Mirrors");
  u->SetMirror(s);  // shows the edited section: no candidate
  auto* v = fx->Add<TZefaDataMirrorSection>(fx->page, 0, 6, 3, 1);
  v->SetName("Through");
  v->SetMirror(u);  // reaches it through another section
  EXPECT_FALSE(SectionMirrorAllowed(s, s));
  EXPECT_TRUE(SectionMirrorAllowed(t, s));
  EXPECT_FALSE(SectionMirrorAllowed(u, s));
  EXPECT_FALSE(SectionMirrorAllowed(v, s));

  TOwned<TZefaPropertyEditor> e(Create<TZefaDataMirrorPropertyEditor>());
  e->AddInst(s, s->ClassType().FindProp("DataMirrors"));
  EXPECT_EQ(e->GetValue(), "(Data Mirrors)");
  {
    TDataMirrorModel m(*s);
    EXPECT_EQ(m.SectionNames(), (Texts{"(none)", "Other"}));
    m.Add();
    m.Edit({"B", false, t});
    m.Add();
    m.Edit({"A", false, nullptr});
    EXPECT_EQ(m.Texts(), (Texts{"A ((none))", "B (Other)"}));
    m.Selected = 0;
    m.Edit({"C", false, nullptr});
    EXPECT_EQ(m.Texts(), (Texts{"B (Other)", "C ((none))"}));
    EXPECT_EQ(m.Selected, 1);
    m.Add();
    m.Edit({"", true, t});
    EXPECT_EQ(m.Texts().front(), "* Default * (Other)");
    m.Apply();
    TDataMirrorDialog d(m);
    d.show();
    QApplication::processEvents();
    d.grab().save(QDir::current().filePath("prop_editor_data_mirrors.png"));
  }
  ASSERT_EQ(s->GetDataMirrors()->Count(), 3);
  {
    TDataMirrorModel m(*s);
    EXPECT_EQ(m.Texts(), (Texts{"* Default * (Other)", "B (Other)", "C ((none))"}));
    while (m.SettingsEnabled()) m.Delete();
    m.Apply();
  }
  EXPECT_EQ(s->GetDataMirrors()->Count(), 0);
}

}  // namespace
}  // namespace zefa
