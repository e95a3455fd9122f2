// The effective published-property list of every report-component class is
// pinned against a reviewed listing: declaration order fixes the order in
// which properties are streamed, so it fixes the bytes of project files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "runtime/model/tests/model_fakes.h"
#include "runtime/model/zefa_control.h"

using namespace zefa;

namespace {

// Enumeration defaults are written by name and a null object default as nil, which keeps the
// listing readable. A property without a default gives "none", which differs from a default of 0.
std::string DefaultText(const TPropInfo& p) {
  if (!p.Default) return "none";
  if (p.Kind() == tkEnumeration) return p.PropType->EnumName(*p.Default);
  if (p.Kind() == tkClass) return *p.Default == 0 ? "nil" : std::to_string(*p.Default);
  return std::to_string(*p.Default);
}

// The class name starts at column zero and property lines are indented by two spaces; the blocks
// lambda below splits the text by that indent. Props includes inherited properties, so a change in
// an ancestor shows up in its descendants as well.
std::string Listing(const TClassInfo& c) {
  std::ostringstream out;
  out << c.Name() << "\n";
  for (const TPropInfo* p : c.Props()) {
    out << "  " << p->Name << " Kind=" << TypeKindName(p->Kind()) << " Type=" << p->PropType->Name
        << " Default=" << DefaultText(*p) << " Stored="
        << (p->StoredKind == TStoredKind::Always ? "yes" : p->StoredKind == TStoredKind::Never ? "never" : "func")
        << "\n";
  }
  return out.str();
}

}  // namespace

TEST(PropertyListing, EveryComponentClassMatchesTheReviewedListing) {
  std::ifstream in(std::string(ZF_TEST_DATA) + "/published_properties.txt");
  ASSERT_TRUE(in) << "golden listing missing";
  // Blank lines and lines starting with # are dropped, so the golden file can carry remarks
  // without affecting the comparison.
  std::string expected, line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') expected += line + "\n";

  // TComponent, then every report-component class of the library (test
  // classes excluded) by name.
  std::vector<const TClassInfo*> classes;
  for (const TClassInfo* c : AllClasses())
    if (c->InheritsFrom(TZefaComponent::StaticClass()) && c->UnitName() != "model_fakes") classes.push_back(c);
  // Sorts by depth in the class tree and then by name. An ancestor thus comes before its
  // descendants, and the result does not depend on the order in which classes were registered.
  std::sort(classes.begin(), classes.end(), [](auto* a, auto* b) {
    int da = 0, db = 0;
    for (auto* x = a; x; x = x->Parent()) ++da;
    for (auto* x = b; x; x = x->Parent()) ++db;
    return da != db ? da < db : a->Name() < b->Name();
  });
  // TComponent lies above TZefaComponent, so the filter leaves it out and it is put in front by
  // hand.
  std::string actual = Listing(TComponent::StaticClass());
  for (const TClassInfo* c : classes) actual += Listing(*c);
  // Name the classes that differ, so that a new class is easy to review in.
  auto blocks = [](const std::string& text) {
    std::map<std::string, std::string> m;
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
      // A line without the two-space indent starts a new class. The header is stored in its own
      // block too, so the failure text can be pasted into the golden file as it stands.
      if (line.rfind("  ", 0) != 0) current = line;
      m[current] += line + "\n";
    }
    return m;
  };
  const auto want = blocks(expected), got = blocks(actual);
  for (const auto& [name, listing] : got) {
    auto it = want.find(name);
    if (it == want.end())
      ADD_FAILURE() << name << " is not in published_properties.txt; check it against the tables and add:\n"
                    << listing;
    else
      EXPECT_EQ(listing, it->second) << name;
  }
  for (const auto& [name, listing] : want)
    EXPECT_TRUE(got.count(name)) << name << " is listed but no longer defined";
  // The maps compare class by class and lose the order of the blocks; comparing the whole text
  // catches a class that has moved.
  EXPECT_EQ(actual, expected) << "class order";
}

TEST(PropertyListing, RedeclarationKeepsTheAncestorsPlaceAndLookupIgnoresCase) {
  // These class records live on the stack and are chained below TZefaControl, so the inherited
  // properties take part in the test.
  TClassInfo base("TListBase", &TZefaControl::StaticClass(), "test");
  TClassInfo derived("TListDerived", &base, "test");
  base.AddProp(MakeProp<&TZefaControl::GetHeight, &TZefaControl::SetHeight>("Height", TypeInfoZefaUnits()));
  base.AddProp(MakeProp<&TZefaControl::GetWidth, &TZefaControl::SetWidth>("Width", TypeInfoZefaUnits()));
  // A redeclared Height that is not stored stays where the ancestor put it.
  derived.AddProp(MakeProp<&TZefaControl::GetCursor, &TZefaControl::SetCursor>("Cursor", TypeInfoCursor()));
  // Spelled in capitals to show that a redeclaration is matched without regard to case. It takes
  // over the slot of Height, with its own spelling, no setter and no storage.
  derived.AddProp(MakeProp<&TZefaControl::GetHeight>("HEIGHT", TypeInfoZefaUnits())).StoredKind = TStoredKind::Never;
  std::vector<std::string> names;
  for (const TPropInfo* p : derived.Props()) names.push_back(p->Name);
  const std::vector<std::string> want = {"Name",          "Tag",       "Locked", "DevLocked", "OnBeforeReport",
                                         "OnAfterReport", "OnBeforePrint", "OnAfterPrint", "Anchor", "Mirror",
                                         "DisplayOn",     "HEIGHT",    "Width",  "Cursor"};
  EXPECT_EQ(names, want);
  const TPropInfo* h = derived.FindProp("height");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->StoredKind, TStoredKind::Never);
  EXPECT_FALSE(h->HasSetter());
  // Indexes count from zero: the eleven inherited names from Name to DisplayOn take 0 to 10, so
  // HEIGHT has 11, Width 12 and Cursor 13.
  EXPECT_EQ(h->NameIndex, 11);
  // The redeclaration belongs to the derived class; the base keeps its stored Height.
  EXPECT_EQ(base.FindProp("Height")->StoredKind, TStoredKind::Always);
  // Named types keep their identity; kind numbers are the stored ones.
  EXPECT_NE(TypeInfoZefaUnits(), TypeInfoDouble());
  EXPECT_EQ(TypeInfoZefaUnits()->Kind, 4);
  EXPECT_EQ(TypeInfoDisplayOn()->Kind, 3);
  EXPECT_EQ(TypeInfoZefaFieldName()->Kind, 10);
  EXPECT_EQ(TZefaControl::StaticClass().TypeInfo()->Kind, 7);
  EXPECT_EQ(TypeInfoVariant()->Kind, 12);
  EXPECT_EQ(TypeInfoInteger()->Kind, 1);
  EXPECT_EQ(FindTypeInfo("tzefaunits"), TypeInfoZefaUnits());
  EXPECT_EQ(TypeInfoDisplayOn()->EnumValue("DOPREVIEWONLY"), doPreviewOnly);
}

TEST(PropertyListing, ValuesByKindThroughTheRegistry) {
  // Must come first, as FindClass throws for a name that is not registered.
  fakes::DefineTestClasses();
  auto* page = Create<fakes::FakePage>(nullptr);
  auto* box = static_cast<fakes::TZefaTestBox*>(FindClass("tzefatestbox").Create(page));
  const TClassInfo& c = box->ClassType();
  SetOrdProp(box, *c.FindProp("Locked"), 1);
  SetOrdProp(box, *c.FindProp("DisplayOn"), doPrinterOnly);
  SetFloatProp(box, *c.FindProp("Width"), 2.5);
  SetStrProp(box, *c.FindProp("Name"), "Box1");
  EXPECT_TRUE(box->GetLocked());
  EXPECT_EQ(box->GetDisplayOn(), doPrinterOnly);
  EXPECT_DOUBLE_EQ(box->Width(), 2.5);
  EXPECT_EQ(box->Name(), "Box1");
  // Tag is an integer property, and reading it through the float accessor is an error, not a
  // conversion.
  EXPECT_THROW(GetFloatProp(box, *c.FindProp("Tag")), EInvalidCast);
  EXPECT_THROW(FindClass("TNoSuchClass"), EClassNotFound);
  // The box was created with the page as its owner, so it is not freed separately.
  page->free();
}
