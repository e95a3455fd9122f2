// Data mirror sections: which section a value selects, that the section's
// own settings come back after each print, and chains of mirror sections,
// including chains that lead back to a section already chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/classes/owned.h"
#include "runtime/data/testing/memory_data_view.h"
#include "runtime/model/data_mirror.h"
#include "runtime/model/project_manager.h"

namespace zefa {
namespace {

// A text that logs its own text when it prints.
struct TZefaLogText : TZefaText {
  ZF_CLASS(TZefaLogText)
 public:
  using TZefaText::TZefaText;
  // Must be set before the text prints, since Print uses it unchecked. Label does this for each
  // text it makes.
  std::vector<std::string>* log = nullptr;
  // The report is ignored, which lets the fixture print with a null report.
  void Print(TBaseReport*) override { log->push_back(GetText()); }
};
ZF_DEFINE_CLASS(TZefaLogText, TZefaText, "data_mirror_test")

struct MirrorTest : ::testing::Test {
  // The view, sections and texts are created with this manager as owner, so the tests keep plain
  // pointers and free nothing.
  TOwned<TZefaProjectManager> pm{Create<TZefaProjectManager>(nullptr)};
  TZefaMemoryDataView* view = nullptr;
  std::vector<std::string> log;

  void SetUp() override {
    view = Create<TZefaMemoryDataView>(pm.get());
    view->SetTable({{"Kind", dtString}}, {{"b"}});
    CreateMemoryFields(view);
    view->First();
  }
  // The section carries one text with its own name, so the log shows which section was printed.
  TZefaSection* Section(const std::string& name) {
    auto* s = Create<TZefaSection>(pm.get());
    s->SetName(name);
    Label(s, name);
    return s;
  }
  void Label(TZefaSection* s, const std::string& text) {
    auto* t = Create<TZefaLogText>(pm.get());
    t->log = &log;
    t->SetText(text);
    t->SetParent(s);
  }
  // The field is a data expression: Kind follows the row, while a quoted literal such as 'go'
  // gives the same value on every row.
  TZefaDataMirrorSection* MirrorSection(const std::string& name, const std::string& field = "Kind") {
    auto* s = Create<TZefaDataMirrorSection>(pm.get());
    s->SetName(name);
    s->SetDataView(view);
    s->SetDataField(field);
    return s;
  }
  // Entries are tried in the order they are added, so the order of these calls is part of each
  // test.
  static void Add(TZefaDataMirrorSection* s, const std::string& value, TZefaSection* target, bool isDefault = false) {
    auto* m = Create<TZefaDataMirror>();
    m->SetDataValue(value);
    m->SetSectionMirror(target);
    m->SetIsDefault(isDefault);
    s->GetDataMirrors()->Add(m);
  }
  // One print of S as a run does it; answers what printed.
  std::vector<std::string> Print(TZefaDataMirrorSection* s) {
    log.clear();
    std::vector<TZefaControl*> controls;
    for (TComponent* c : pm->ComponentList())
      if (auto* control = dynamic_cast<TZefaControl*>(c)) controls.push_back(control);
    // Printing may change a control's settings, so all are saved before the run and restored after
    // it. What the tests check after Print is therefore the restored state.
    for (TZefaControl* c : controls) c->SaveDesigned();
    // The flag marks a run: outside one, assigning a mirror list copies it, as the last test
    // shows.
    pm->Printing = true;
    s->PrintAll(nullptr);
    pm->Printing = false;
    for (TZefaControl* c : controls) c->RestoreDesigned();
    return log;
  }
  // The column keeps its name and type and only the value changes, so the fields are not created
  // again.
  void SetKind(const std::string& kind) {
    view->SetTable({{"Kind", dtString}}, {{kind}});
    view->First();
  }
};

TEST_F(MirrorTest, TheFirstMatchWinsElseTheFirstDefaultElseItsOwnChildren) {
  auto* s1 = Section("s1");
  auto* s2 = Section("s2");
  auto* s3 = Section("s3");
  auto* s4 = Section("s4");
  struct Case {
    const char* kind;
    bool compareCase;
    const char* printed;
  };
  // b matches the entry B when case is ignored, although the default s2 stands before it, so a
  // default never ends the search. With case compared, b matches nothing and falls back to s2.
  const Case cases[] = {{"b", false, "s3"}, {"C", false, "s2"}, {"b", true, "s2"}, {"A", true, "s1"}};
  auto* dm = MirrorSection("DM");
  Label(dm, "own");
  Add(dm, "A", s1);
  Add(dm, "", s2, true);
  Add(dm, "B", s3);
  Add(dm, "", s4, true);  // a second default is never used
  Add(dm, "B", s4);       // nor a later match
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.compareCase ? " with case" : ""));
    SetKind(c.kind);
    dm->SetCompareCase(c.compareCase);
    const auto printed = Print(dm);
    // The chosen section's children print first, then the mirror section's own.
    EXPECT_EQ(printed, (std::vector<std::string>{c.printed, "own"}));
    EXPECT_EQ(dm->GetMirror(), nullptr);
    EXPECT_EQ(dm->GetCompareCase(), c.compareCase);
  }

  auto* alone = MirrorSection("Alone");
  Label(alone, "alone");
  // Neither x nor a default applies to the current row, so only the section's own text prints.
  Add(alone, "x", s1);
  EXPECT_EQ(Print(alone), (std::vector<std::string>{"alone"}));
}

TEST_F(MirrorTest, AChainChoosesByEachSectionAndEverySettingComesBack) {
  auto* leaf = Section("leaf");
  auto* other = Section("other");
  // The constant go differs from the row's b. Reaching leaf thus proves that the inner section
  // chose by its own field, not by the outer one's.
  auto* inner = MirrorSection("Inner", "'go'");
  Add(inner, "go", leaf);
  auto* outer = MirrorSection("Outer");
  Add(outer, "b", inner);
  Add(outer, "", other, true);
  outer->SetWidth(5);
  // Kept to compare addresses after the run: the section must have its own list object back, not a
  // copy or the list of a section in the chain.
  const auto* ownList = outer->GetDataMirrors();
  EXPECT_EQ(Print(outer), (std::vector<std::string>{"leaf"}));
  EXPECT_EQ(outer->GetMirror(), nullptr);
  EXPECT_EQ(inner->GetMirror(), nullptr);
  EXPECT_EQ(outer->GetDataField(), "Kind");
  EXPECT_EQ(outer->GetDataMirrors(), ownList);
  EXPECT_FALSE(outer->Borrowed());
  EXPECT_EQ(outer->GetWidth(), 5);
  EXPECT_EQ(inner->GetDataField(), "'go'");
  EXPECT_EQ(outer->GetDataMirrors()->Count(), 2);
}

TEST_F(MirrorTest, AChainBackToAVisitedSectionEnds) {
  auto* a = MirrorSection("A", "'x'");
  auto* b = MirrorSection("B", "'x'");
  Label(a, "a");
  Label(b, "b");
  Add(a, "x", b);
  Add(b, "x", a);
  auto* self = MirrorSection("Self", "'x'");
  Label(self, "self");
  Add(self, "x", self);
  // A leads to B, and B's match leads back to A, where the chain stops. B's text prints as the
  // mirror's, then A's own, each once.
  EXPECT_EQ(Print(a), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(a->GetMirror(), nullptr);
  EXPECT_EQ(b->GetMirror(), nullptr);
  // A section that selects itself prints its children once, not twice.
  EXPECT_EQ(Print(self), (std::vector<std::string>{"self"}));
}

TEST_F(MirrorTest, OutsideARunTheListIsCopiedAndReferencesFollowReplacement) {
  auto* s1 = Section("s1");
  auto* s2 = Section("s2");
  auto* from = MirrorSection("From");
  Add(from, "v", s1, true);
  auto* to = MirrorSection("To");
  to->SetDataMirrors(from->GetDataMirrors());
  ASSERT_EQ(to->GetDataMirrors()->Count(), 1);
  // The list and its entries are new, but each entry still points to the same target section.
  EXPECT_NE(to->GetDataMirrors(), from->GetDataMirrors());
  EXPECT_EQ(to->GetDataMirrors()->Mirror(0)->GetSectionMirror(), s1);
  EXPECT_TRUE(to->GetDataMirrors()->Mirror(0)->GetIsDefault());
  // Changing swaps a reference to the first component for the second. The replacement must be a
  // section, so passing the view below throws.
  to->Changing(s1, s2);
  EXPECT_EQ(to->GetDataMirrors()->Mirror(0)->GetSectionMirror(), s2);
  EXPECT_THROW(to->Changing(s2, view), EInvalidCast);
}

}  // namespace
}  // namespace zefa
