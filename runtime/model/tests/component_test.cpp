// The component base: naming, the parent/child tree, locking, the event
// cycle and the reference-changing broadcast.
#include <gtest/gtest.h>

#include "runtime/model/tests/model_fakes.h"

using namespace zefa;
using namespace zefa::fakes;

namespace {

// An event that logs its tag when it runs.
struct LogEvent : TZefaSimpleEvent {
  // Not owned: the vector must outlive each event that may still run.
  std::vector<std::string>* log;
  std::string tag;
  LogEvent(std::vector<std::string>* l, std::string t) : log(l), tag(std::move(t)) {}
  void Execute() override { log->push_back(tag); }
};

// A component that refers to another one and follows Changing.
struct Referrer : TZefaComponent {
  using TZefaComponent::TZefaComponent;
  TZefaComponent* ref = nullptr;
  // Old is tested for nil first because a new component is announced as (nil, component). Without
  // that test, an empty ref would equal Old and be filled with whatever was created next.
  void Changing(TZefaComponent* Old, TZefaComponent* New) override {
    TZefaComponent::Changing(Old, New);
    if (Old && ref == Old) ref = New;
  }
};

struct ModelTest : ::testing::Test {
  void SetUp() override { DefineTestClasses(); }
  TZefaHookScope hooks;
};

}  // namespace

// The global ProjectManager is set for the test and cleared before the project is freed, so it
// does not point at a dead object. The page is created with the project as its owner and is not
// freed separately.
TEST_F(ModelTest, NewNamesComeFromTheClassNameAndTheLowestFreeNumber) {
  auto* project = Create<FakeProject>(nullptr);
  ProjectManager = project;
  auto* page = Create<FakePage>(project);
  page->SetParent(project);
  auto* a = page->CreateChild(TZefaTestBox::StaticClass(), "", 0, 0, 0, 0);
  auto* b = page->CreateChild(TZefaTestBox::StaticClass(), "", 0, 0, 0, 0);
  EXPECT_EQ(a->Name(), "TestBox1");
  EXPECT_EQ(b->Name(), "TestBox2");
  // This gives up TestBox1 while TestBox2 stays in use, so the next unnamed child must fill the
  // gap rather than become TestBox3.
  a->free();
  // The lowest free number is reused; a given name is tried first.
  EXPECT_EQ(page->CreateChild(TZefaTestBox::StaticClass(), "", 0, 0, 0, 0)->Name(), "TestBox1");
  EXPECT_EQ(page->CreateChild(TZefaTestBox::StaticClass(), "Total", 0, 0, 0, 0)->Name(), "Total");
  // Names are compared without regard to case, so "total" clashes with "Total" and the class name
  // is used instead. TestBox1 and TestBox2 are taken, which gives TestBox3.
  EXPECT_EQ(page->CreateChild(TZefaTestBox::StaticClass(), "total", 0, 0, 0, 0)->Name(), "TestBox3");
  // One request per CreateChild call: an empty name asks for the class base alone, while a given
  // name is passed along with that base as the fallback.
  EXPECT_EQ(project->uniqueCalls,
            (std::vector<std::string>{"TestBox", "TestBox", "TestBox", "Total|TestBox first", "total|TestBox first"}));
  // Owner of a child: the page when the creator is a project item.
  EXPECT_EQ(b->Owner(), page);
  EXPECT_EQ(b->PageComponent(), page);
  EXPECT_EQ(b->ProjectComponent(), project);
  // Script names: owner_name inside a project item other than the project.
  b->SetName("Amount");
  page->SetName("Page1");
  EXPECT_EQ(ModuleName(b), "Page1_Amount");
  EXPECT_EQ(ModuleName(page), "Page1");
  // The search starts at the component itself, so b is its own answer for the base class. With no
  // section among its owners the second search gives nullptr.
  EXPECT_EQ(FindOwnerOfClass(b, TZefaComponent::StaticClass()), b);
  EXPECT_EQ(FindOwnerOfClass(b, TZefaTestSection::StaticClass()), nullptr);
  EXPECT_EQ(ZefaBaseName("TZefaSQLDataView"), "SQLDataView");
  // The prefix is matched in any case and removed even when nothing is left after it.
  EXPECT_EQ(ZefaBaseName("Tzefa"), "");
  EXPECT_EQ(ZefaUniqueName("X", nullptr, false), "X1");
  ProjectManager = nullptr;
  project->free();
}

TEST_F(ModelTest, RefusedRenamesLeaveTheNameAndInvalidOnesRaise) {
  auto* page = Create<FakePage>(nullptr);
  auto* box = Create<TZefaTestBox>(page);
  box->SetName("Box");
  std::vector<std::string> renames;
  // Set after the first SetName, so "Box" itself is not recorded and the list holds only later
  // accepted renames.
  ZefaNameChangeProc = [&](TZefaComponent*, const std::string& n) { renames.push_back(n); };
  // An empty name and reserved words, in any case, are refused silently: no exception, no call of
  // the hook, and the old name stays.
  for (const char* word : {"", "end", "Var", "IMPORT", "const", "Type", "function", "Implementation", "creation",
                           "DESTRUCTION"}) {
    box->SetName(word);
    EXPECT_EQ(box->Name(), "Box") << word;
  }
  EXPECT_TRUE(renames.empty());
  auto* other = Create<TZefaTestBox>(page);
  other->SetName("Other");
  // Unlike the words above, a duplicate within the same owner (case ignored) or a malformed
  // identifier raises, and the old name is kept too.
  EXPECT_THROW(other->SetName("BOX"), EComponentError);
  EXPECT_THROW(other->SetName("9lives"), EComponentError);
  EXPECT_EQ(other->Name(), "Other");
  // Reserved words count only as whole names, so one that merely begins with "End" is accepted.
  other->SetName("Ending");
  EXPECT_EQ(renames, (std::vector<std::string>{"Other", "Ending"}));
  EXPECT_EQ(page->FindComponent("ENDING"), other);
  // After a rename the old name must no longer find the component.
  EXPECT_EQ(page->FindComponent("Other"), nullptr);
  page->free();
}

TEST_F(ModelTest, EventCycleOrderAndInvisibleSubtrees) {
  std::vector<std::string> log;
  auto* page = Create<FakePage>(nullptr);
  auto* sec = Create<TZefaTestSection>(page);
  sec->SetName("Sec");
  sec->SetParent(page);
  auto* box = Create<TZefaTestBox>(page);
  box->SetName("Box");
  box->SetParent(sec);
  sec->printLog = &log;
  box->printLog = &log;
  sec->SetOnBeforeReport(Create<LogEvent>(&log, "sec.before"));
  sec->SetOnAfterReport(Create<LogEvent>(&log, "sec.after"));
  box->SetOnBeforeReport(Create<LogEvent>(&log, "box.before"));
  box->SetOnAfterReport(Create<LogEvent>(&log, "box.after"));
  box->SetOnBeforePrint(Create<LogEvent>(&log, "box.bp"));
  box->SetOnAfterPrint(Create<LogEvent>(&log, "box.ap"));
  page->BeforeReport();
  page->AfterReport();
  // Before events run from parent to child and after events from child to parent, so a section's
  // pair encloses those of its children.
  EXPECT_EQ(log, (std::vector<std::string>{"sec.before", "box.before", "box.after", "sec.after"}));
  log.clear();
  page->PrintAll(nullptr);
  // The section logs itself before its child prints, and the child's own print events stand
  // directly around its output.
  EXPECT_EQ(log, (std::vector<std::string>{"Sec", "box.bp", "Box@0,0", "box.ap"}));
  log.clear();
  // The box stays visible itself; hiding its parent alone must silence its printing and both of
  // its print events.
  sec->SetVisible(false);
  page->PrintAll(nullptr);
  EXPECT_TRUE(log.empty());
  EXPECT_THROW(box->AddChild(sec), EZefaClass);
  // Called a second time only to read the message, which names the full class. If nothing were
  // thrown here, the check above would already have failed.
  try {
    box->AddChild(sec);
  } catch (const EZefaClass& e) {
    EXPECT_STREQ(e.what(), "Class cannot accept children classes: \"TZefaTestBox\"");
  }
  // Freeing the page frees every event object (the sanitizer checks for leaks).
  page->free();
}

TEST_F(ModelTest, LockingFollowsTheParentChain) {
  auto* page = Create<FakePage>(nullptr);
  auto* sec = Create<TZefaTestSection>(page);
  sec->SetParent(page);
  auto* inner = Create<TZefaTestSection>(page);
  inner->SetParent(sec);
  auto* box = Create<TZefaTestBox>(page);
  box->SetParent(inner);
  sec->SetLocked(true);
  EXPECT_TRUE(box->IsLocked());
  // Being locked is inherited, being the locker is not: the box is locked only because of sec, two
  // levels up.
  EXPECT_FALSE(box->IsLocker());
  EXPECT_TRUE(sec->IsLocker());
  inner->SetDevLocked(true);
  // The inner section is nearer to the box and now locked as well, yet sec is still reported. Only
  // when sec is unlocked does inner become the locker.
  EXPECT_EQ(box->GetLocker(), sec);
  sec->SetLocked(false);
  EXPECT_EQ(box->GetLocker(), inner);
  EXPECT_TRUE(inner->IsLocker());
  EXPECT_EQ(box->ChildIndex(), 0);
  // A component without a parent also reports 0, so the index alone does not tell a first child
  // from a root.
  EXPECT_EQ(page->ChildIndex(), 0);
  page->free();
}

TEST_F(ModelTest, ChangingBroadcastOnCreateAndFree) {
  auto* project = Create<FakeProject>(nullptr);
  ProjectManager = project;
  auto* page = Create<FakePage>(project);
  page->SetParent(project);
  // The referrer must exist before the target, so that it is already there when the target's
  // creation is announced.
  auto* r = Create<Referrer>(page);
  r->SetParent(page);
  auto* target = Create<TZefaTestBox>(page);
  target->SetParent(page);
  // A new component does not fill a nil reference.
  EXPECT_EQ(r->ref, nullptr);
  r->ref = target;
  // Freeing announces (target, nil), which matches ref and clears it before it could dangle.
  target->free();
  EXPECT_EQ(r->ref, nullptr);
  ProjectManager = nullptr;
  project->free();
}

TEST_F(ModelTest, UnitConversionUsesTheProjectFactor) {
  auto* project = Create<FakeProject>(nullptr);
  project->factor = 25.4;
  // The project is only the page's owner here, not its parent, and that is enough for the factor
  // to be found: 25.4 / 25.4 = 1 and 2 * 25.4 = 50.8.
  auto* page = Create<FakePage>(project);
  EXPECT_DOUBLE_EQ(page->XU2I(25.4), 1.0);
  EXPECT_DOUBLE_EQ(page->YI2U(2.0), 50.8);
  // Without a project the factor is 1, so 3 stays 3.
  auto* loose = Create<FakePage>(nullptr);
  EXPECT_DOUBLE_EQ(loose->XI2U(3.0), 3.0);
  loose->free();
  project->free();
}
