// Component records: the bytes of each value kind, write/read/write
// identity, and how the reader treats unknown classes, refused children,
// imports, shared references, forward references and damaged values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/owned.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/tests/model_fakes.h"
#include "runtime/model/tests/stream_fakes.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/render/html_render.h"

using namespace zefa;
using namespace zefa::fakes;

namespace {

// Writes one component into a fresh memory stream and returns the bytes, so that tests can compare
// records or patch them before reading.
std::vector<uint8_t> Write(TZefaComponent* C, bool WithChildren = true) {
  auto ms = MakeOwned<TMemoryStream>();
  TStreamHelper h(ms.get());
  TZefaWriter w(&h);
  w.WriteComponent(C, WithChildren);
  return ms->Bytes();
}

// A short string as the records hold it: one length byte, then the characters. "Tag" becomes 03 54
// 61 67. The length is cast to a byte, so this serves texts of up to 255 bytes.
std::vector<uint8_t> Str(const std::string& s) {
  // Sized once: inserting after a one-element initialiser list makes GCC 12
  // at -O3 see a copy past that first buffer (-Warray-bounds).
  std::vector<uint8_t> v(s.size() + 1);
  v[0] = static_cast<uint8_t>(s.size());
  std::copy(s.begin(), s.end(), v.begin() + 1);
  return v;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// Reads Bytes with Reader set up by Setup; answers what ReadComponent made.
struct ReadResult {
  TZefaComponent* component;
};

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefineTestClasses();
    DefineStreamTestClasses();
    project = Create<RefProject>(nullptr);
    project->SetName("Project");
  }
  void TearDown() override {
    if (project) project->free();
  }

  // Reads a single record from its first byte. Setup runs before reading, as it sets options on
  // the reader. The check for the end of the stream catches a reader that stops early, so each
  // test using this helper also checks that the reader stays in step.
  TZefaComponent* Read(const std::vector<uint8_t>& Bytes, TComponent* Root, TZefaComponent* Parent,
                       const std::function<void(TZefaReader&)>& Setup = nullptr) {
    auto ms = MakeOwned<TMemoryStream>();
    ms->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    ms->SetPosition(0);
    TStreamHelper h(ms.get());
    TZefaReader r(&h);
    if (Setup) Setup(r);
    TZefaComponent* c = r.ReadComponent(Root, Parent);
    EXPECT_TRUE(h.AtEnd()) << "record not read to its end";
    return c;
  }

  TZefaPage* NewPage(const std::string& Name) {
    auto* p = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(project));
    p->SetParent(project);
    p->SetName(Name);
    return p;
  }

  // Chooses the owner from the parent: a project or a page directly below it owns the new
  // component itself, while for a deeper parent its owner is used. A control placed inside another
  // control is therefore owned by the page, with the other control as its parent.
  template <class T>
  T* NewOn(TZefaComponent* Parent, const std::string& Name) {
    auto* c = static_cast<T*>(T::StaticClass().Create(Parent->Owner() == project || Parent == project
                                                          ? static_cast<TComponent*>(Parent)
                                                          : Parent->Owner()));
    c->SetParent(Parent);
    c->SetName(Name);
    return c;
  }

  RefProject* project = nullptr;
};

TEST_F(StreamTest, TagAndLockedRecordBytes) {
  TZefaPage* page = NewPage("Page1");
  auto* c = NewOn<TZefaComponent>(page, "Comp");
  c->SetLocked(true);
  c->Tag = 5;
  // After the class and component names, 8 opens the property list. Tag is integer tag 1 with
  // value 5, and Locked is tag 0 with the name of its enumeration value. The last two zeros are
  // the empty name that ends the list and the number of children.
  const auto want = Cat({{0}, Str("TZefaComponent"), Str("Comp"), {8}, Str("Tag"), {1, 5}, Str("Locked"), {0},
                         Str("True"), {0}, {0}});
  EXPECT_EQ(Hex(Write(c)), Hex(want));
}

// Tag 1 holds a non-negative number and tag 2 the magnitude of a negative one, both with a length
// that grows with the value: 127 fits in one byte, while 128 takes two, marked by the high bit of
// the first. From 0x10000000 on, the magnitude no longer fits the four-byte form, whose first byte
// gives its top bits to the length, so tag 3 stores four plain bytes, lowest first.
TEST_F(StreamTest, IntegersTakeTheShortestTag) {
  struct Row {
    int32_t value;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {1, {1, 0x01}},
      {127, {1, 0x7F}},
      {128, {1, 0x80, 0x80}},
      {0x0FFFFFFF, {1, 0xEF, 0xFF, 0xFF, 0xFF}},
      {0x10000000, {3, 0x00, 0x00, 0x00, 0x10}},
      {-1, {2, 0x01}},
      {-0x0FFFFFFF, {2, 0xEF, 0xFF, 0xFF, 0xFF}},
      {-0x10000000, {3, 0x00, 0x00, 0x00, 0xF0}},
      {INT32_MIN, {3, 0x00, 0x00, 0x00, 0x80}},
  };
  TZefaPage* page = NewPage("Page1");
  for (const Row& r : rows) {
    auto* c = NewOn<TZefaComponent>(page, "C");
    c->Tag = r.value;
    const auto want = Cat({{0}, Str("TZefaComponent"), Str("C"), {8}, Str("Tag"), r.bytes, {0}, {0}});
    EXPECT_EQ(Hex(Write(c)), Hex(want)) << r.value;
    // And back.
    const auto bytes = Write(c);
    // Freed before the record is read back, so that the name C is free again on the page.
    c->free();
    auto* back = Read(bytes, page, page);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Tag, r.value);
    back->free();
  }
}

TEST_F(StreamTest, DefaultsEmptyStringsAndNilObjectsAreNotWrittenFloatsAlwaysAre) {
  TZefaPage* page = NewPage("Page1");
  auto* a = NewOn<TZefaTestAll>(page, "All");
  const auto bytes = Write(a);
  // Height, Left, Ratio, Top, Width (floats, all 0) and the three owned
  // objects; nothing else.
  std::vector<uint8_t> zero(kExtendedSize, 0);
  // Objects the component owns are written even when empty: Lines opens with 8 and ends at once,
  // and the lists Friends and Items consist of their tag and a closing 0. Big appears with the
  // value 0, while Count, also 0, is left out as equal to its default.
  const auto want = Cat({{0}, Str("TZefaTestAll"), Str("All"), {8}, Str("Big"), {1, 0}, Str("Font"), {8},
                         Str("Charset"), {1, 1}, Str("Color"), {1, 0}, Str("Name"), {6}, Str("Arial"), Str("Size"),
                         {1, 10}, Str("Style"), {7, 0}, {0},
                         Str("Friends"), {9, 0}, Str("Height"), {5}, zero, Str("Items"), {10, 0}, Str("Left"), {5},
                         zero, Str("Lines"), {8, 0}, Str("Ratio"), {5}, zero, Str("Top"), {5}, zero, Str("Width"),
                         {5}, zero, {0}, {0}});
  EXPECT_EQ(Hex(bytes), Hex(want));
}

TEST_F(StreamTest, EveryKindSurvivesWriteReadWrite) {
  TZefaPage* page = NewPage("Page1");
  TZefaPage* other = NewPage("Page2");
  auto* far = NewOn<TZefaControl>(other, "Far");
  auto* a = NewOn<TZefaTestAll>(page, "All");
  // Inner is a child of All, and children follow the properties in a record. The Buddy reference
  // set below is therefore read before its target exists.
  auto* b = NewOn<TZefaTestAll>(a, "Inner");
  a->count = -77;
  a->big = 0x12345678;
  a->card = 0xFFFFFFF0u;
  a->letter = 'z';
  a->mode = gmCallEach;
  a->ratio = 1.0 / 3;
  a->SetLeft(0.25);
  a->SetWidth(2.5);
  // The literal is split because a hex escape takes in as many hex digits as follow, and the
  // letter e would be read as part of \x9F.
  a->caption = "Gr\xC3\xBC\xC3\x9F" "e";
  // This value and the next are set on purpose although they are not streamed; the copy is
  // expected to come back with an empty text and 0.
  a->wide = "never";
  a->huge = 1;
  a->styles = fsBold | fsStrikeOut;
  a->buddy = b;
  a->font->SetName("Courier New");
  a->font->SetStyle(fsItalic);
  a->lines->Add("");
  // 255 and 256 characters lie on either side of what a one-byte length can express.
  a->lines->Add(std::string(255, 'x'));
  a->lines->Add(std::string(256, 'y'));
  // The null entry is not written, so the copy gets two friends and still produces the same bytes.
  a->friends->Items = {b, far, nullptr};
  auto* item = Create<TZefaFont>();
  item->SetSize(14);
  a->items->Add(item);
  a->onCalc = Create<TZefaStringEvent>();
  a->onCalc->Body = "begin end;";
  a->onCalc->Position = 12;
  a->onCalc->Sender = a;
  // The length is given explicitly because the text starts with a zero byte, which would otherwise
  // end it.
  a->blob = std::string("\0\1\2", 3);
  a->SetLocked(true);
  const auto first = Write(a);

  // The copy is read into a second project with the same project and page names, since references
  // are stored as names. Far has to exist there before reading, so that the friend on the other
  // page can be found.
  RefProject* copy = Create<RefProject>(nullptr);
  copy->SetName("Project");
  auto* page2 = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(copy));
  page2->SetParent(copy);
  page2->SetName("Page1");
  auto* otherCopy = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(copy));
  otherCopy->SetParent(copy);
  otherCopy->SetName("Page2");
  auto* farCopy = static_cast<TZefaControl*>(TZefaControl::StaticClass().Create(otherCopy));
  farCopy->SetParent(otherCopy);
  farCopy->SetName("Far");
  auto* back = dynamic_cast<TZefaTestAll*>(Read(first, page2, page2));
  ASSERT_TRUE(back);
  // Settles the references still waiting before the copy is written again; one left open would be
  // written as null and the bytes would differ.
  copy->FreeForwardRefs();
  EXPECT_EQ(Hex(Write(back)), Hex(first));
  EXPECT_EQ(back->count, -77);
  EXPECT_EQ(back->card, 0xFFFFFFF0u);
  EXPECT_EQ(back->ratio, 1.0 / 3);
  EXPECT_EQ(back->lines->Count(), 3);
  EXPECT_EQ(back->lines->Get(2), std::string(256, 'y'));
  ASSERT_EQ(back->ChildCount(), 1);
  EXPECT_EQ(back->buddy, back->Child(0));  // read before its target: filled in later
  ASSERT_EQ(back->friends->Items.size(), 2u);
  EXPECT_EQ(back->friends->Items[0], back->Child(0));
  EXPECT_EQ(back->friends->Items[1], farCopy);
  ASSERT_TRUE(back->onCalc);
  EXPECT_EQ(back->onCalc->Sender, back);
  EXPECT_EQ(back->wide, "");
  EXPECT_EQ(back->huge, 0);
  EXPECT_EQ(back->blob, std::string("\0\1\2", 3));
  copy->free();
}

TEST_F(StreamTest, ProjectClassesSurviveWriteReadWrite) {
  TZefaPage* page = NewPage("Page1");
  page->SetPaperSize(9);
  page->SetOrientation(poLandScape);
  page->SetBinCustom("Tray");
  page->SetWasteFit(true);
  page->SetGotoMode(gmGotoNotDone);
  // The page refers to itself, so the target of the reference is the very component being read.
  page->SetGotoPage(page);
  page->SetFullName("First page");
  page->SetDescription("Line 1\r\nLine 2");
  page->Parameters()->Add("A=1");
  page->PIVars()->Add("X");
  NewOn<TZefaContainerComponent>(page, "Box");
  NewOn<TZefaContainerControl>(page, "Panel");
  auto* data = static_cast<TZefaDataObject*>(TZefaDataObject::StaticClass().Create(project));
  data->SetParent(project);
  data->SetName("Data1");
  // The casts give the list one element type; page and data object are different classes.
  for (TZefaComponent* c : {static_cast<TZefaComponent*>(page), static_cast<TZefaComponent*>(data)}) {
    const auto first = Write(c);
    // A new project for each component, named like the first, so that stored names resolve there
    // and do not clash with the originals.
    RefProject* copy = Create<RefProject>(nullptr);
    copy->SetName("Project");
    TZefaComponent* back = Read(first, copy, copy);
    ASSERT_TRUE(back);
    copy->FreeForwardRefs();
    EXPECT_EQ(Hex(Write(back)), Hex(first)) << c->ClassName();
    copy->free();
  }
  // PageWidth and PageHeight only for custom and default paper.
  const auto bytes = Write(page);
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("PageWidth") , std::end("PageWidth") - 1),
            bytes.end());
  // Setting a width makes the paper a custom one, and from then on the size is part of the record.
  page->SetPageWidth(5);
  const auto custom = Write(page);
  EXPECT_NE(std::search(custom.begin(), custom.end(), std::begin("PageWidth"), std::end("PageWidth") - 1),
            custom.end());
}

TEST_F(StreamTest, UnknownClassIsReportedOnceAndSkippedWithItsChildren) {
  MessageLog messages;
  TZefaPage* page = NewPage("Page1");
  auto* known = NewOn<TZefaComponent>(page, "Known");
  known->Tag = 3;
  auto knownBytes = Write(known);
  known->free();
  // An unknown record holding a defined property, a nested object and a child.
  const auto unknown = Cat({{0}, Str("TZefaMystery"), Str("M1"), {8}, Str("Module"), {2, 0xAA, 0xBB}, Str("Font"),
                            {8}, Str("Size"), {1, 9}, {0}, Str("Tag"), {1, 4}, {0}, {1}, knownBytes});
  // The same unknown record twice and then a known one. One reader takes all three, which shows
  // that the class is reported once and that skipping ends exactly at the next record.
  const auto stream = Cat({unknown, unknown, knownBytes});
  auto ms = MakeOwned<TMemoryStream>();
  ms->WriteBuffer(stream.data(), static_cast<int64_t>(stream.size()));
  ms->SetPosition(0);
  TStreamHelper h(ms.get());
  TZefaReader r(&h);
  EXPECT_EQ(r.ReadComponent(page, page), nullptr);
  EXPECT_EQ(r.ReadComponent(page, page), nullptr);
  TZefaComponent* c = r.ReadComponent(page, page);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Tag, 3);
  EXPECT_TRUE(h.AtEnd());
  // The reader returned null for both unknown records, and Known is the only child the page has
  // gained.
  EXPECT_EQ(page->ChildCount(), 1);  // the unknown records' child was never made
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0],
            "Unknown component \"TZefaMystery\" found.  You will need to add the package containing this "
            "component before you can load this report project.");
}

// A registered class that is no persistent object at all.
struct TLoneItem : TObject {
  ZF_CLASS(TLoneItem)
};
ZF_DEFINE_CLASS(TLoneItem, TObject, "property_stream_test")

// Registers classes for one test, letting go only of those it registered.
struct Registered {
  // Holds just the classes this object registered itself. A class that was registered already is
  // left out, so the destructor does not take it away from other tests.
  std::vector<const TClassInfo*> added;
  explicit Registered(std::initializer_list<const TClassInfo*> classes) {
    for (const TClassInfo* c : classes)
      if (!GetClass(c->Name())) RegisterClass(*c), added.push_back(c);
  }
  ~Registered() {
    for (const TClassInfo* c : added) UnRegisterClass(*c);
  }
};

TEST_F(StreamTest, ClassesOfTheWrongBaseAreSkippedWithoutCreatingAnything) {
  const Registered reg{&TZefaFont::StaticClass(), &TStringList::StaticClass(), &TPKRenderHTML::StaticClass(),
                       &TLoneItem::StaticClass()};
  MessageLog messages;
  TZefaPage* page = NewPage("Page1");

  // Component records naming a registered class that is no report component
  // (a persistent object, a string list, a component of another family, a
  // plain object): nothing is made, the record and its child are passed over.
  auto* known = NewOn<TZefaComponent>(page, "Known");
  known->Tag = 3;
  const auto knownBytes = Write(known);
  known->free();
  std::vector<uint8_t> stream;
  const char* records[] = {"TZefaFont", "TStringList", "TPKRenderHTML", "TLoneItem"};
  for (const char* cls : records) {
    const auto r = Cat({{0}, Str(cls), Str("M1"), {8}, Str("Module"), {2, 0xAA, 0xBB}, Str("Font"), {8}, Str("Size"),
                        {1, 9}, {0}, Str("Tag"), {1, 4}, {0}, {1}, knownBytes});
    stream.insert(stream.end(), r.begin(), r.end());
  }
  stream.insert(stream.end(), knownBytes.begin(), knownBytes.end());
  // Taken after the sample component was freed. Growth by exactly one at the end shows that no
  // object was created for the four skipped records and left on the page.
  const int before = page->ComponentCount();
  auto ms = MakeOwned<TMemoryStream>();
  ms->WriteBuffer(stream.data(), static_cast<int64_t>(stream.size()));
  ms->SetPosition(0);
  TStreamHelper h(ms.get());
  TZefaReader r(&h);
  for (const char* cls : records) EXPECT_EQ(r.ReadComponent(page, page), nullptr) << cls;
  TZefaComponent* c = r.ReadComponent(page, page);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Tag, 3);
  EXPECT_TRUE(h.AtEnd());
  EXPECT_EQ(page->ComponentCount(), before + 1);
  EXPECT_EQ(page->ChildCount(), 1);

  // A persistent-list item naming a class that is not persistent is passed
  // over with its entries; the items around it are read.
  auto* a = NewOn<TZefaTestAll>(page, "All");
  for (int size : {14, 15, 16}) {
    auto* item = Create<TZefaFont>();
    item->SetSize(size);
    a->items->Add(item);
  }
  auto bytes = Write(a);
  a->free();
  // Equal length lets the name be overwritten in place: its length byte stays right and the rest
  // of the record does not move.
  const std::string font = "TZefaFont", lone = "TLoneItem";  // the same length
  auto at = std::search(bytes.begin(), bytes.end(), font.begin(), font.end());
  // The search resumes one byte past the first hit to reach the item of size 15. The Font property
  // is written without a class name, so the hits are list items.
  at = std::search(at + 1, bytes.end(), font.begin(), font.end());  // the second item
  ASSERT_NE(at, bytes.end());
  std::copy(lone.begin(), lone.end(), at);
  auto* back = dynamic_cast<TZefaTestAll*>(Read(bytes, page, page));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->items->Count(), 2);
  EXPECT_EQ(dynamic_cast<TZefaFont*>(back->items->Items(0))->GetSize(), 14);
  EXPECT_EQ(dynamic_cast<TZefaFont*>(back->items->Items(1))->GetSize(), 16);
  // Skipping a registered class of the wrong base raises no message, unlike a class name that is
  // not known at all.
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(StreamTest, RefusedChildIsReadAndFreed) {
  TZefaPage* page = NewPage("Page1");
  auto* a = NewOn<TZefaTestAll>(page, "All");
  auto* picky = static_cast<TZefaTestPicky*>(TZefaTestPicky::StaticClass().Create(page));
  picky->SetName("Picky");
  picky->Tag = 9;
  picky->SetParent(page);  // accepted there; written as a child of All below
  const auto pickyBytes = Write(picky);
  picky->free();
  a->count = 4;
  auto bytes = Write(a);
  // Child count 0 -> 1, the picky record appended.
  bytes.back() = 1;
  bytes.insert(bytes.end(), pickyBytes.begin(), pickyBytes.end());
  a->free();
  // Counted once both originals are gone, so the expected growth of one is All alone; the refused
  // child must not stay behind among the page's components.
  const int before = page->ComponentCount();
  auto* back = dynamic_cast<TZefaTestAll*>(Read(bytes, page, page));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->count, 4);
  EXPECT_EQ(back->ChildCount(), 0);
  EXPECT_EQ(page->ComponentCount(), before + 1);
  EXPECT_EQ(page->FindComponent("Picky"), nullptr);
}

TEST_F(StreamTest, ImportRenamesAndReferencesFollowTheNewName) {
  TZefaPage* page = NewPage("Page1");
  auto* a = NewOn<TZefaTestAll>(page, "All");
  auto* b = NewOn<TZefaTestAll>(page, "Other");
  a->buddy = b;
  const auto aBytes = Write(a);
  const auto bBytes = Write(b);
  // Import both again into the same page: the names are taken.
  std::vector<std::string> announced;
  TZefaHookScope hooks;
  AddComponentProc = [&](TZefaComponent* c) { announced.push_back(c->Name()); };
  auto setup = [](TZefaReader& r) {
    r.CheckNames = true;
    r.AddComponents = true;
  };
  auto* a2 = dynamic_cast<TZefaTestAll*>(Read(aBytes, page, page, setup));
  auto* b2 = dynamic_cast<TZefaTestAll*>(Read(bBytes, page, page, setup));
  ASSERT_TRUE(a2 && b2);
  EXPECT_EQ(a2->Name(), "TestAll1");
  EXPECT_EQ(b2->Name(), "TestAll2");
  // Other still exists on the page under its old name, yet the reference is not tied to it. It
  // stays open until FreeForwardRefs, when the record named Other has come in as TestAll2.
  EXPECT_EQ(a2->buddy, nullptr);
  project->FreeForwardRefs();
  EXPECT_EQ(a2->buddy, b2);
  // The components are announced in reading order and already carry their new names.
  EXPECT_EQ(announced, (std::vector<std::string>{"TestAll1", "TestAll2"}));
}

TEST_F(StreamTest, SharedReferencesResolveInTheMasterProject) {
  auto* db = static_cast<TZefaTestShared*>(TZefaTestShared::StaticClass().Create(project));
  db->SetParent(project);
  db->SetName("Db");
  TZefaPage* page = NewPage("Page1");
  auto* a = NewOn<TZefaTestAll>(page, "All");
  a->friends->Items = {db};
  const auto bytes = Write(a);
  // Tag 9 starts a list of reference paths, and an empty string ends it. The asterisk in front of
  // Db marks a shared component, to be looked up in the master project.
  const auto path = Cat({Str("Friends"), {9}, Str("*Db"), {0}});
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), path.begin(), path.end()), bytes.end());

  RefProject* runCopy = Create<RefProject>(nullptr);
  runCopy->SetName("Copy");
  // The copy has no Db of its own, so the reference can be met by the master project alone. The
  // expected result is the very same object, not a duplicate.
  runCopy->master = project;
  auto* page2 = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(runCopy));
  page2->SetParent(runCopy);
  page2->SetName("Page1");
  auto* back = dynamic_cast<TZefaTestAll*>(Read(bytes, page2, page2, [&](TZefaReader& r) { r.MasterProject = project; }));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->friends->Items.size(), 1u);
  EXPECT_EQ(back->friends->Items[0], db);
  runCopy->free();
}

TEST_F(StreamTest, ForwardReferenceIsFilledWhenItsTargetIsRead) {
  TZefaPage* page = NewPage("Page1");
  auto* a = NewOn<TZefaTestAll>(page, "All");
  auto* later = NewOn<TZefaControl>(page, "Later");
  a->buddy = later;
  // The same target is referred to by a plain property and by a list entry, since the two are
  // filled in by different routes.
  a->friends->Items = {later};
  const auto aBytes = Write(a);
  const auto laterBytes = Write(later);
  RefProject* copy = Create<RefProject>(nullptr);
  copy->SetName("Project");
  auto* page2 = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(copy));
  page2->SetParent(copy);
  page2->SetName("Page1");
  auto* back = dynamic_cast<TZefaTestAll*>(Read(aBytes, page2, page2));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->buddy, nullptr);
  ASSERT_EQ(back->friends->Items.size(), 1u);
  // The list keeps an empty place for the missing friend, so the entry can be filled later without
  // moving its neighbours.
  EXPECT_EQ(back->friends->Items[0], nullptr);
  TZefaComponent* l = Read(laterBytes, page2, page2);
  EXPECT_EQ(back->buddy, l);
  EXPECT_EQ(back->friends->Items[0], l);  // in the list the property keeps
  // Reading the target settled both references, with no call of FreeForwardRefs.
  EXPECT_TRUE(copy->refs.empty());
  copy->free();
}

TEST_F(StreamTest, ReadIntoComponentChecksTheClassAndReadsChildren) {
  TZefaPage* page = NewPage("Page1");
  auto* c = NewOn<TZefaControl>(page, "Ctl");
  auto* a = NewOn<TZefaTestAll>(page, "All");
  a->buddy = c;
  page->SetGridLines(7);
  const auto bytes = Write(page);
  // Both children are freed from the old page, so the buddy reference checked below cannot have
  // been met by them.
  a->free();
  c->free();
  auto* target = static_cast<TZefaPage*>(TZefaPage::StaticClass().Create(project));
  target->SetParent(project);
  auto ms = MakeOwned<TMemoryStream>();
  ms->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  {
    // Another class: nothing beyond the names is read, no error.
    auto* data = static_cast<TZefaDataObject*>(TZefaDataObject::StaticClass().Create(project));
    ms->SetPosition(0);
    TStreamHelper h(ms.get());
    TZefaReader r(&h);
    r.ReadIntoComponent(data);
    // The name in the record is not taken over when the class does not match, and the reading flag
    // must not be left set either.
    EXPECT_EQ(data->Name(), "");
    EXPECT_FALSE(data->BeingRead());
    data->free();
  }
  // Gives up the name Page1, which the target in the same project takes over from the record.
  page->SetName("Old");
  ms->SetPosition(0);
  TStreamHelper h(ms.get());
  TZefaReader r(&h);
  r.ReadIntoComponent(target);
  EXPECT_TRUE(h.AtEnd());
  EXPECT_EQ(target->Name(), "Page1");
  EXPECT_EQ(target->GetGridLines(), 7);
  ASSERT_EQ(target->ChildCount(), 2);
  EXPECT_EQ(target->Child(0)->Name(), "Ctl");
  // A sibling reference resolves among the item's own components.
  EXPECT_EQ(dynamic_cast<TZefaTestAll*>(target->Child(1))->buddy, target->Child(0));
  EXPECT_FALSE(target->BeingRead());
}

TEST_F(StreamTest, LeftAndTopNeverReachDefinePropertiesAndOverridesMapOldNames) {
  TZefaPage* page = NewPage("Page1");
  auto* a = NewOn<TZefaTestAll>(page, "All");
  const auto bytes = Write(a);
  a->free();
  // Append an old-name entry: replace the closing empty name by Amount 02 05, 0.
  auto withOld = bytes;
  // The last two bytes are the empty name that ends the properties and the child count. Both are
  // cut off and put back after the added entry.
  ASSERT_GE(withOld.size(), 2u);
  withOld.erase(withOld.end() - 2, withOld.end());
  const auto extra = Cat({Str("Amount"), {2, 5}, {0}, {0}});
  withOld.insert(withOld.end(), extra.begin(), extra.end());
  auto* back = dynamic_cast<TZefaTestAll*>(Read(withOld, page, page));
  ASSERT_TRUE(back);
  // Tag 2 holds a negative number by its magnitude, so 02 05 is -5. The old name Amount leads to
  // Count.
  EXPECT_EQ(back->count, -5);
  for (const std::string& n : back->definedSeen) EXPECT_TRUE(n != "Left" && n != "Top") << n;
  // Width is expected in the log so that the check above does not pass merely because nothing was
  // recorded.
  EXPECT_NE(std::find(back->definedSeen.begin(), back->definedSeen.end(), "Width"), back->definedSeen.end());
}

TEST_F(StreamTest, TextThatIsNotUtf8IsTakenAsWindows1252) {
  TZefaPage* page = NewPage("Page1");
  // In Windows-1252, E4 is an a with diaeresis and 80 the euro sign; in UTF-8 they become C3 A4
  // and E2 82 AC. The entry for Strings starts with its size, 6 bytes, in which 6, 2 are the tag
  // and length of the two-character line.
  const auto bytes = Cat({{0}, Str("TZefaTestAll"), Str("All"), {8}, Str("Caption"), {6}, Str("Gr\xE4\x80"),
                          Str("Lines"), {8}, Str("Strings"), {6, 1, 6, 2, 'a', 0xE9, 0}, {0}, {0}, {0}});
  auto* back = dynamic_cast<TZefaTestAll*>(Read(bytes, page, page));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->caption, "Gr\xC3\xA4\xE2\x82\xAC");
  ASSERT_EQ(back->lines->Count(), 1);
  EXPECT_EQ(back->lines->Get(0), "a\xC3\xA9");
}

// Values that do not fit their property are read over by their tag and the
// rest of the record stays in step; numbers never become references and
// components are never made as nested objects.
TEST_F(StreamTest, DamagedValuesAreSkippedAndTheRestStaysInStep) {
  TZefaPage* page = NewPage("Page1");
  auto* victim = NewOn<TZefaControl>(page, "Victim");
  (void)victim;
  const auto bytes = Cat({{0}, Str("TZefaTestAll"), Str("All"), {8},
                          Str("Count"), {6}, Str("text"),             // string into an integer
                          Str("Mode"), {1, 2},                        // integer into an enumeration
                          Str("Letter"), {7}, Str("fsBold"), {0},     // set into a character
                          Str("Buddy"), {1, 0x7F},                    // a number as a reference
                          Str("Mirror"), {8}, Str("Tag"), {1, 3}, {0},  // nested object into a component
                          Str("Huge"), {3, 1, 2, 3, 4},               // never read into 64-bit integers
                          Str("Nothing"), {10}, Str("TZefaFont"), {8}, Str("Size"), {1, 3}, {0}, {0},
                          Str("Mode"), {0}, Str("gmNoSuchMode"),
                          Str("Caption"), {6}, Str("kept"), {0}, {0}});
  // Read also checks that the record was used up. Together with Caption, which comes last, this
  // shows that each unfit value was skipped by its full length.
  auto* back = dynamic_cast<TZefaTestAll*>(Read(bytes, page, page));
  ASSERT_TRUE(back);
  // The fields whose values were refused keep what a new object starts with: 0, gmGotoDone, the
  // letter A and null references.
  EXPECT_EQ(back->count, 0);
  EXPECT_EQ(back->mode, gmGotoDone);
  EXPECT_EQ(back->letter, 'A');
  EXPECT_EQ(back->buddy, nullptr);
  EXPECT_EQ(back->GetMirror(), nullptr);
  EXPECT_EQ(back->huge, 0);
  EXPECT_EQ(back->caption, "kept");
}

TEST_F(StreamTest, MalformedStreamsEndWithAnError) {
  TZefaPage* page = NewPage("Page1");
  uint8_t nan[kExtendedSize];
  // Ratio is stored in the ten-byte extended format, so the double is converted to get the bytes
  // of a NaN.
  DoubleToExtended(std::numeric_limits<double>::quiet_NaN(), nan);
  uint8_t huge[kExtendedSize] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x43};  // 2^1025
  // The exponent is that of 1.0, but the top bit of the mantissa, which this format stores
  // explicitly, is clear. Such a pattern is not a valid number.
  uint8_t unnormal[kExtendedSize] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F};
  auto rec = [](std::vector<uint8_t> props) {
    return Cat({{0}, Str("TZefaTestAll"), Str("All"), {8}, props, {0}, {0}});
  };
  std::vector<uint8_t> deep;
  // Opens 200 nested objects and closes none of them, so reading must end in an exception and not
  // in endless recursion.
  for (int i = 0; i < 200; ++i) deep = Cat({deep, Str("Font"), {8}});
  const std::vector<std::vector<uint8_t>> cases = {
      rec(Cat({Str("Ratio"), {5}, std::vector<uint8_t>(nan, nan + 10)})),
      rec(Cat({Str("Ratio"), {5}, std::vector<uint8_t>(huge, huge + 10)})),
      rec(Cat({Str("Ratio"), {5}, std::vector<uint8_t>(unnormal, unnormal + 10)})),
      rec(Cat({Str("Caption"), {6, 0xDF, 0xFF, 0xFF, 0xFF}})),  // a string longer than the stream
      rec(Cat({Str("Blob"), {0xDF, 0xFF, 0xFF, 0xFF}})),        // a defined payload likewise
      rec(Cat({Str("Caption"), {11, 0}})),                     // no such tag
      rec(deep),
      Cat({{0}, Str("TZefaTestAll")}),
  };
  // Each case gets its own stream and reader, so the state left by one failure cannot influence
  // the next.
  for (size_t i = 0; i < cases.size(); ++i) {
    auto ms = MakeOwned<TMemoryStream>();
    ms->WriteBuffer(cases[i].data(), static_cast<int64_t>(cases[i].size()));
    ms->SetPosition(0);
    TStreamHelper h(ms.get());
    TZefaReader r(&h);
    EXPECT_THROW(r.ReadComponent(page, page), Exception) << "case " << i;
  }
}

TEST_F(StreamTest, WritingAnObjectOfAnotherClassFails) {
  struct Plain : TObject {};
  TClassInfo holder("TZefaTestHolder", &TZefaComponent::StaticClass(), "model_fakes");
  // Static, so the getter below can return its address without capturing it and the object
  // outlives the call.
  static Plain plain;
  TPropInfo p;
  p.Name = "Thing";
  // The property claims to hold a component while its getter returns a plain object; the writer
  // has to check the real object, not the declared type.
  p.PropType = TZefaComponent::StaticClass().TypeInfo();
  p.GetObj = [](const TObject*) -> TObject* { return &plain; };
  p.SetObj = [](TObject*, TObject*) {};
  TZefaPage* page = NewPage("Page1");
  auto ms = MakeOwned<TMemoryStream>();
  TStreamHelper h(ms.get());
  TZefaWriter w(&h);
  try {
    w.WriteProperty(page, p, "Thing");
    FAIL();
  } catch (const EZefaException& e) {
    EXPECT_STREQ(e.what(), "Attempt to write invalid class type.");
  }
}

}  // namespace
