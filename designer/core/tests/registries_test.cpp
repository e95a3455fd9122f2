// The sorted registries through the runtime's hooks, over a small chain of
// test classes below the base component class.
#include <gtest/gtest.h>

#include <string>

#include "designer/core/registries.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_define.h"

namespace zefa::designer {
namespace {

// Property visibility, property descriptions, data objects and module classes are registered
// through the runtime's hook procs and read back. Each test starts from emptied registries with
// the hooks installed, over the chain shape, box, redBox below the base component class. Entries
// go in per class, and a lookup for a class climbs towards its ancestors until one has an answer.
// The two global level settings are shared with the rest of the program, so the fixture saves them
// and puts them back.
class RegistriesTest : public ::testing::Test {
 protected:
  TZefaHookScope hooks;
  // Each class is given the address of the member above it as its parent. Members are built in
  // declaration order, so keep these three in this order.
  TClassInfo shape{"TRegTestShape", &TZefaComponent::StaticClass(), "regtest"};
  TClassInfo box{"TRegTestBox", &shape, "regtest"};
  TClassInfo redBox{"TRegTestRedBox", &box, "regtest"};
  uint8_t savedLevel = UserLevel;
  bool savedDeveloper = DeveloperLevel;

  void SetUp() override {
    ClearRegistries();
    InstallRegistryHooks();
  }
  void TearDown() override {
    ClearRegistries();
    UserLevel = savedLevel;
    DeveloperLevel = savedDeveloper;
  }
};

TEST_F(RegistriesTest, TheMostDerivedClassThatMentionsAPropertyDecides) {
  // The four lists, as the table below shows: visible from level 0, visible from level 1, visible
  // at level 2 to a developer, and never visible.
  RegisterZefaPropertiesProc(&TZefaComponent::StaticClass(), "Name", "Tag", "", "");
  RegisterZefaPropertiesProc(&shape, "Left;top", "Width", "Secret", "Gone");
  // Only Left is mentioned here, so Top on redBox still resolves to shape's first list.
  RegisterZefaPropertiesProc(&redBox, "", "", "", "Left");  // box registers nothing
  struct Case {
    const TClassInfo* cls;
    const char* prop;
    bool beginner, intermediate, advanced, advancedDeveloper;
  } cases[] = {
      {&box, "left", true, true, true, true},        // from shape, any case
      {&box, "TOP", true, true, true, true},
      {&redBox, "Left", false, false, false, false},  // hidden below shape
      {&redBox, "Top", true, true, true, true},       // through box to shape
      {&box, "Width", false, true, true, true},
      {&box, "Secret", false, false, false, true},    // developer-only: default in the program
      {&box, "Gone", false, false, false, false},
      {&box, "Name", true, true, true, true},         // from the base class
      {&box, "Tag", false, true, true, true},
      {&box, "Color", false, false, true, true},      // mentioned nowhere
      {&box, "Lef", false, false, true, true},        // whole names only
  };
  for (int round = 0; round < 2; ++round)  // the second walk uses the cached links
    for (const Case& c : cases) {
      SCOPED_TRACE(c.cls->Name() + "." + c.prop);
      const bool expected[4] = {c.beginner, c.intermediate, c.advanced, c.advancedDeveloper};
      for (int level = 0; level < 4; ++level) {
        // Index 3 is level 2 again with the developer flag on. Secret on box is therefore hidden
        // at index 2 and visible at index 3.
        UserLevel = static_cast<uint8_t>(level < 3 ? level : 2);
        DeveloperLevel = level == 3;
        EXPECT_EQ(IsPropertyVisible(c.cls, c.prop), expected[level]) << level;
      }
    }
  // A class registered after a walk cached its links is seen.
  UserLevel = 0;
  DeveloperLevel = false;
  EXPECT_FALSE(IsPropertyVisible(&redBox, "Color"));
  // box had no entry during the walks above, so a link kept from then would lead redBox past it to
  // shape.
  RegisterZefaPropertiesProc(&box, "Color", "", "", "");
  EXPECT_TRUE(IsPropertyVisible(&redBox, "Color"));
}

TEST_F(RegistriesTest, DescriptionsComeFromTheClassOrItsNearestAncestor) {
  SetPropDescProc(&shape, "Left", "Distance from the left edge");
  // The lower-case name is found as "Left" on redBox, while box goes on getting shape's text.
  SetPropDescProc(&redBox, "left", "Red distance");
  SetPropDescProc(&TZefaComponent::StaticClass(), "Name", "The component's name");
  SetPropDescProc(TZefaComponent::StaticClass().Parent(), "Tag", "Above the base class");
  std::string text;
  const std::pair<const TClassInfo*, std::pair<const char*, const char*>> cases[] = {
      {&box, {"LEFT", "Distance from the left edge"}},
      {&redBox, {"Left", "Red distance"}},
      {&redBox, {"Name", "The component's name"}},
      {&box, {"Tag", "No description available."}},  // the walk ends at the base class
      {&box, {"Width", "No description available."}},
  };
  for (const auto& [cls, c] : cases) {
    // The same string is reused for every case, so a lookup that finds nothing has to overwrite
    // the text of the one before.
    GetPropDescProc(cls, c.first, text);
    EXPECT_EQ(text, c.second) << cls->Name() << "." << c.first;
  }
  SetPropDescProc(&shape, "Left", "Replaced");
  GetPropDescProc(&box, "Left", text);
  EXPECT_EQ(text, "Replaced");
}

TEST_F(RegistriesTest, DataObjectsAndModuleClasses) {
  RegisterZefaDataObjectProc("Table", &shape);
  RegisterZefaDataObjectProc("query", &box);
  RegisterZefaDataObjectProc("Archive", &shape);  // moves from "Table"
  RegisterZefaDataObjectProc("QUERY", &redBox);   // the caption stays with box
  const auto list = DataObjectRegs();
  // Four calls leave two entries, one per class and one per caption in any case. The assertion
  // stops the test before a shorter list is indexed.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].first, "Archive");
  EXPECT_EQ(list[0].second, &shape);
  EXPECT_EQ(list[1].first, "query");
  EXPECT_EQ(list[1].second, &box);

  // Starting with text shows that a lookup without a result empties the string.
  std::string module = "stale";
  FindZefaClassModuleProc("TRegTestBox", module);
  EXPECT_EQ(module, "");
  RegisterZefaModuleClassesProc("Shapes", {&shape, &box});
  // box is already listed under Shapes and stays there, so only redBox is new to Other.
  RegisterZefaModuleClassesProc("Other", {&box, &redBox});
  const std::pair<const char*, const char*> modules[] = {
      {"tregtestbox", "Shapes"}, {"TRegTestShape", "Shapes"}, {"TRegTestRedBox", "Other"}, {"TUnknown", ""}};
  for (auto [cls, expected] : modules) {
    FindZefaClassModuleProc(cls, module);
    EXPECT_EQ(module, expected) << cls;
  }
  ClearRegistries();
  FindZefaClassModuleProc("TRegTestBox", module);
  EXPECT_EQ(module, "");
  EXPECT_TRUE(DataObjectRegs().empty());
}

}  // namespace
}  // namespace zefa::designer
