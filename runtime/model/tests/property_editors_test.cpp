// Property editors on real model objects: shared values over a selection,
// one Modified per change, typed text that does not convert (refused with one
// message and nothing changed), mirrors kept in step, SameValue leaving the
// pairs alone, and the component editor's names across pages.
#include <gtest/gtest.h>

#include <memory>

#include "platform/recording_canvas.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/property_editors.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "runtime/classes/translation.h"

using namespace zefa;

namespace {

// A plain object with a byte and a variant property.
class TEditorTestObject : public TPersistent {
  ZF_CLASS(TEditorTestObject)
 public:
  uint8_t count = 0;
  TVariant value;
  uint8_t GetCount() const { return count; }
  void SetCount(uint8_t v) { count = v; }
  TVariant GetValue() const { return value; }
  void SetValue(const TVariant& v) { value = v; }
};
ZF_DEFINE_CLASS(TEditorTestObject, TPersistent, "property_editors_test")

const TClassInfo& TestObjectClass() {
  // StaticClass hands out a const table, so it is cast here to be filled in. More than one test
  // calls this function, and the check for empty own properties keeps Count and Value from being
  // added twice. It must run before Editor looks one of these properties up by name.
  auto& ci = const_cast<TClassInfo&>(TEditorTestObject::StaticClass());
  if (ci.OwnProps().empty()) {
    ci.AddProp(MakeProp<&TEditorTestObject::GetCount, &TEditorTestObject::SetCount>("Count", TypeInfoByte()));
    ci.AddProp(MakeProp<&TEditorTestObject::GetValue, &TEditorTestObject::SetValue>("Value", TypeInfoVariant()));
  }
  return ci;
}

// Stands in for the message box: it notes the text and answers with the default button, so no test
// waits for a user. The log belongs to the fixture, and TearDown takes the recorder out of service
// before that vector goes away.
struct MessageRecorder : platform::UiServices {
  std::vector<std::string>* log;
  explicit MessageRecorder(std::vector<std::string>* l) : log(l) {}
  int MessageBox(platform::MsgKind kind, const std::string& text, platform::MsgButtons buttons, int def) override {
    EXPECT_EQ(kind, platform::MsgKind::Error);
    EXPECT_EQ(buttons, platform::mbOK);
    log->push_back(text);
    return def;
  }
};

std::string BrokenTrans(const std::string& Text) {
  // A translation whose specifier does not fit the argument.
  return Text.find("%s") != std::string::npos ? "%d ist falsch" : Text;
}

// Builds an editor over a selection, one pair per entry. The property is looked up in the runtime
// class of its own object, so the name must already be registered there.
template <class E>
TOwned<E> Editor(std::initializer_list<std::pair<TObject*, const char*>> pairs) {
  auto e = MakeOwned<E>();
  for (auto [obj, prop] : pairs) e->AddInst(obj, obj->ClassType().FindProp(prop));
  return e;
}

struct PropertyEditorTest : ::testing::Test {
  TZefaHookScope hooks;
  std::vector<std::string> messages;
  // One entry per call of ModifiedProc, holding its rebuild flag. The size therefore counts
  // reported changes, and the values tell whether a rebuild was asked for.
  std::vector<bool> modified;
  std::unique_ptr<platform::UiServices> previous;
  TOwned<TZefaProjectManager> pm;
  TZefaPage* page1 = nullptr;
  TZefaPage* global1 = nullptr;

  void SetUp() override {
    // The static makes the registration run once per process although SetUp runs before each test.
    // The comma expression drops the result of the call and yields true.
    static const bool registered = (CallRegisters("ZFCL"), true);
    (void)registered;
    // InstallServices gives back the services that were active before; they are kept so that
    // TearDown can reinstall them.
    previous = platform::InstallServices(std::make_unique<MessageRecorder>(&messages));
    ModifiedProc = [this](bool rebuild) { modified.push_back(rebuild); };
    pm = MakeOwned<TZefaProjectManager>(nullptr);
    pm->SetName("ZefaProject");
    page1 = dynamic_cast<TZefaPage*>(pm->NewReport()->Child(0));
    global1 = pm->NewGlobalPage();
    global1->SetName("Global1");
  }
  void TearDown() override {
    // The project manager goes first, while the recorder is still installed, so a message raised
    // during its destruction would land in the log and not in a real dialog. The page pointers are
    // dead after this.
    pm.reset();
    platform::InstallServices(std::move(previous));
  }
  // The page is both owner and parent of the new component, so tests keep plain pointers and do
  // not free them.
  template <class T = TZefaText>
  T* Add(TZefaPage* page, const std::string& name) {
    auto* c = Create<T>(page);
    c->SetParent(page);
    c->SetName(name);
    return c;
  }
};

TEST_F(PropertyEditorTest, IntegerEditorSharesSetsOnceAndRefusesWhatDoesNotConvert) {
  auto* a = Add(page1, "Text1");
  auto* b = Add(page1, "Text2");
  a->SetRotation(3);
  b->SetRotation(4);
  auto e = Editor<TZefaIntegerPropertyEditor>({{a, "Rotation"}, {b, "Rotation"}});
  EXPECT_EQ(e->GetName(), "Rotation");
  // The two objects hold 3 and 4; a selection without a common value shows as empty text.
  EXPECT_EQ(e->GetValue(), "");
  e->SetValue("5");
  EXPECT_EQ(a->GetRotation(), 5);
  EXPECT_EQ(b->GetRotation(), 5);
  EXPECT_EQ(e->GetValue(), "5");
  // Two objects were changed but there is one entry: the change is reported per SetValue, not per
  // object. False means that no rebuild was asked for.
  EXPECT_EQ(modified, std::vector<bool>{false});
  // The dollar sign marks hexadecimal as in Pascal, so $10 is stored as 16.
  e->SetValue("$10");
  EXPECT_EQ(b->GetRotation(), 16);

  // 4294967296 is 2^32 and -2147483649 is one below the smallest 32-bit integer. Cutting either to
  // 32 bits would store a wrong number without a message.
  for (const char* text : {"x", "12abc", "", "4294967296", "-2147483649", "1.5"}) {
    SCOPED_TRACE(text);
    messages.clear();
    modified.clear();
    e->SetValue(text);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "\"" + std::string(text) + "\" is not a valid integer.");
    EXPECT_EQ(a->GetRotation(), 16);
    EXPECT_EQ(b->GetRotation(), 16);
    EXPECT_TRUE(modified.empty());
  }
}

TEST_F(PropertyEditorTest, IntegerEditorRefusesAValueBeyondANarrowType) {
  TOwned<TEditorTestObject> o(Create<TEditorTestObject>());
  // The properties have to be registered before the next line, where Editor searches for Count.
  TestObjectClass();
  auto e = Editor<TZefaIntegerPropertyEditor>({{o.get(), "Count"}});
  e->SetValue("255");
  EXPECT_EQ(o->count, 255);
  // Cut to a byte, 256 would become 0 and -1 would become 255. The latter equals the value already
  // stored, so for -1 it is the message count that shows the refusal.
  for (const char* text : {"256", "-1"}) {
    messages.clear();
    e->SetValue(text);
    EXPECT_EQ(messages.size(), 1u) << text;
    EXPECT_EQ(o->count, 255) << text;
  }
}

TEST_F(PropertyEditorTest, ABrokenTranslationStillGivesTheMessage) {
  auto* a = Add(page1, "Text1");
  auto e = Editor<TZefaIntegerPropertyEditor>({{a, "Rotation"}});
  // The guard is made before the assignment so that it holds the earlier hook and puts it back
  // even when an assertion leaves the test early.
  TRestoreOnExit keep(TransHook);
  TransHook = BrokenTrans;
  e->SetValue("x");
  ASSERT_EQ(messages.size(), 1u);
  // The translated format asks for a number where text is supplied, so the message falls back to
  // the untranslated wording.
  EXPECT_EQ(messages[0], "\"x\" is not a valid integer.");
}

TEST_F(PropertyEditorTest, FloatEditorShowsOnlyExactlyEqualValuesAndRefusesNonFiniteText) {
  TRestoreOnExit keepPrecision(FloatPropPrecision);
  FloatPropPrecision = 3;
  auto* a = Add(page1, "Text1");
  auto* b = Add(page1, "Text2");
  // 1.5, 1.75 and 2.25 are exact in binary, which allows plain equality checks on the doubles
  // below.
  a->SetLeft(1.5);
  b->SetLeft(1.5);
  auto e = Editor<TZefaFloatPropertyEditor>({{a, "Left"}, {b, "Left"}});
  EXPECT_EQ(e->GetValue(), "1.5");
  b->SetLeft(1.75);
  EXPECT_EQ(e->GetValue(), "");
  e->SetValue("2.25");
  EXPECT_EQ(a->GetLeft(), 2.25);
  EXPECT_EQ(b->GetLeft(), 2.25);
  EXPECT_EQ(modified.size(), 1u);
  // A common text-to-double conversion accepts nan and inf, and turns 1e999 into infinity as it
  // exceeds the range of a double. The editor has to refuse these just like text that is no
  // number.
  for (const char* text : {"nan", "inf", "-inf", "1e999", "1.5x", ""}) {
    SCOPED_TRACE(text);
    messages.clear();
    e->SetValue(text);
    ASSERT_EQ(messages.size(), 1u);
    // Appended, not "literal" + string: GCC 12 warns falsely on that at -O3.
    EXPECT_EQ(messages[0], std::string("\"").append(text).append("\" is not a valid floating point."));
    EXPECT_EQ(a->GetLeft(), 2.25);
  }
  // The list is not cleared inside the loop, so a size still at 1 covers all the refused texts at
  // once.
  EXPECT_EQ(modified.size(), 1u);
}

TEST_F(PropertyEditorTest, StringEditorComparesWithCase) {
  auto* a = Add(page1, "Text1");
  auto* b = Add(page1, "Text2");
  a->SetText("Abc");
  b->SetText("abc");
  auto e = Editor<TZefaStringPropertyEditor>({{a, "Text"}, {b, "Text"}});
  // The texts differ in case alone; a comparison that ignored case would show one of them as if it
  // were shared.
  EXPECT_EQ(e->GetValue(), "");
  e->SetValue("Xyz");
  EXPECT_EQ(a->GetTextProp(), "Xyz");
  EXPECT_EQ(b->GetTextProp(), "Xyz");
  EXPECT_EQ(e->GetValue(), "Xyz");
}

TEST_F(PropertyEditorTest, VariantEditorComparesAsVariantsAndSetsAString) {
  TestObjectClass();
  TOwned<TEditorTestObject> a(Create<TEditorTestObject>());
  TOwned<TEditorTestObject> b(Create<TEditorTestObject>());
  auto e = Editor<TZefaVariantPropertyEditor>({{a.get(), "Value"}, {b.get(), "Value"}});
  // The fields are set directly, past the editor, to give the two objects different variant types.
  // Integer 5, text "5" and float 5.0 count as equal, so a shared value is shown; integer 6 breaks
  // that.
  a->value = int64_t{5};
  b->value = std::string("5");
  EXPECT_EQ(e->GetValue(), "5");
  b->value = 5.0;
  EXPECT_EQ(e->GetValue(), "5");
  b->value = int64_t{6};
  EXPECT_EQ(e->GetValue(), "");
  e->SetValue("12");
  // The typed 12 is kept as a string and is not turned into a number.
  EXPECT_EQ(a->value, TVariant(std::string("12")));
  EXPECT_EQ(b->value, TVariant(std::string("12")));
}

TEST_F(PropertyEditorTest, EnumEditorListsNamesInOrderAndRefusesUnknownOnes) {
  auto e = Editor<TZefaEnumPropertyEditor>({{page1, "Orientation"}});
  EXPECT_EQ(e->GetAttributes(), 10);
  TOwned<TStringList> names(Create<TStringList>());
  // An entry left from earlier use: the count of 3 below holds only if GetValues empties the list
  // before filling it.
  names->Add("stale");
  e->GetValues(names.get());
  ASSERT_EQ(names->Count(), 3);
  // The names come in this order and not sorted; an alphabetical list would start with poDefault.
  EXPECT_EQ(names->Strings(0), "poPortrait");
  EXPECT_EQ(names->Strings(1), "poLandScape");
  EXPECT_EQ(names->Strings(2), "poDefault");
  // Lookup ignores case, and GetValue then answers with the declared spelling.
  e->SetValue("polandscape");
  EXPECT_EQ(page1->GetOrientation(), poLandScape);
  EXPECT_EQ(e->GetValue(), "poLandScape");
  e->SetValue("poSideways");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "\"poSideways\" is not a valid entry.");
  EXPECT_EQ(page1->GetOrientation(), poLandScape);
}

TEST_F(PropertyEditorTest, ComponentEditorNamesAcrossPagesAndLooksUpByPath) {
  auto* local = Add(page1, "Text1");
  auto* self = Add(page1, "Text2");
  // Has the same name as the component on page1, so the name alone cannot tell the two apart.
  auto* global = Add(global1, "Text1");
  auto* master = Add<TZefaFontMaster>(page1, "FontMaster1");
  auto e = Editor<TZefaComponentPropertyEditor>({{self, "Mirror"}});
  EXPECT_EQ(e->GetAttributes(), 14);
  EXPECT_EQ(e->GetValue(), "");

  self->SetMirror(global);
  EXPECT_EQ(e->GetValue(), "Global1.Text1");
  // A bare name is looked up on the page of the edited component, so this picks the local Text1;
  // the global one needs its page in front.
  e->SetValue("Text1");
  EXPECT_EQ(self->GetMirror(), local);
  EXPECT_EQ(e->GetValue(), "Text1");
  e->SetValue("Global1.Text1");
  EXPECT_EQ(self->GetMirror(), global);
  EXPECT_TRUE(messages.empty());

  // Unknown names and paths, and a component of a class the property does
  // not take, are refused and change nothing.
  for (const char* text : {"Nope", "Global9.Text1", "FontMaster1"}) {
    messages.clear();
    e->SetValue(text);
    ASSERT_EQ(messages.size(), 1u) << text;
    EXPECT_EQ(messages[0], "\"" + std::string(text) + "\" is not a valid entry.");
    EXPECT_EQ(self->GetMirror(), global) << text;
  }
  modified.clear();
  // Empty text is a valid entry for a reference: it clears the property and counts as one change.
  e->SetValue("");
  EXPECT_EQ(self->GetMirror(), nullptr);
  EXPECT_EQ(modified.size(), 1u);

  auto fonts = Editor<TZefaComponentPropertyEditor>({{self, "FontMirror"}});
  // Text1 exists, but it is a text and FontMirror wants a font master, so the reference stays
  // null.
  fonts->SetValue("Text1");
  EXPECT_EQ(self->GetFontMirror(), nullptr);
  fonts->SetValue("FontMaster1");
  EXPECT_EQ(self->GetFontMirror(), master);

  // An object that is no component.
  EXPECT_EQ(Editor<TZefaComponentPropertyEditor>({{self, "Font"}})->GetValue(), "(unknown)");
}

TEST_F(PropertyEditorTest, ComponentEditorListsWhatIncludeComponentAccepts) {
  Add(page1, "Text1");
  Add<TZefaFontMaster>(page1, "FontMaster1");
  auto* self = Add(page1, "Text2");
  // The editor leaves finding the candidates to this hook and supplies the filter. The hook walks
  // the page and lists what the filter accepts for the property's class, which drops both texts.
  GetComponentNamesProc = [&](TZefaComponent* from, const TClassInfo* cls, TStrings* list,
                              const TZefaComponentFilter& filter) {
    EXPECT_EQ(from, self);
    for (int i = 0; i < page1->ComponentCount(); ++i)
      if (auto* c = dynamic_cast<TZefaComponent*>(page1->Components(i)); c && filter(c, cls)) list->Add(c->Name());
  };
  TOwned<TStringList> names(Create<TStringList>());
  Editor<TZefaComponentPropertyEditor>({{self, "FontMirror"}})->GetValues(names.get());
  ASSERT_EQ(names->Count(), 1);
  EXPECT_EQ(names->Strings(0), "FontMaster1");
}

TEST_F(PropertyEditorTest, ValuesSetThroughAnEditorReachTheMirrors) {
  auto* original = Add(page1, "Text1");
  auto* copy = Add(page1, "Text2");
  copy->SetMirror(original);
  // The editor holds the original alone; the copy changes because the property setter passes the
  // new value on to its mirrors.
  Editor<TZefaStringPropertyEditor>({{original, "Text"}})->SetValue("hello");
  EXPECT_EQ(copy->GetTextProp(), "hello");
  Editor<TZefaIntegerPropertyEditor>({{original, "Rotation"}})->SetValue("90");
  EXPECT_EQ(copy->GetRotation(), 90);
}

// Makes SameValue fail midway, at the moment it reads the value of the object put in for
// comparison.
struct ThrowingEditor : TZefaIntegerPropertyEditor {
  std::string GetValue() override { throw EConvertError("no value"); }
};
struct RebuildingEditor : TZefaIntegerPropertyEditor {
  uint8_t GetAttributes() override { return paMultiSelect | paRebuild; }
};

TEST_F(PropertyEditorTest, SameValueLeavesThePairsAsTheyWere) {
  auto* a = Add(page1, "Text1");
  auto* fresh = Add(page1, "Text2");
  a->SetRotation(45);
  auto e = Editor<TZefaIntegerPropertyEditor>({{a, "Rotation"}});
  // SameValue reads the property from the object given, not from the selected one: fresh has
  // rotation 0 while the selected text has 45.
  EXPECT_TRUE(e->SameValue(fresh, "0"));
  EXPECT_FALSE(e->SameValue(fresh, "45"));
  EXPECT_EQ(e->GetInstance(0), a);
  EXPECT_EQ(e->GetValue(), "45");

  auto t = Editor<ThrowingEditor>({{a, "Rotation"}});
  EXPECT_THROW(t->SameValue(fresh, "0"), EConvertError);
  // The selected object is back in its place even though GetValue threw.
  EXPECT_EQ(t->GetInstance(0), a);
}

TEST_F(PropertyEditorTest, BaseSlotsAndTheRebuildBit) {
  auto* a = Add(page1, "Text1");
  auto base = Editor<TZefaPropertyEditor>({{a, "Rotation"}});
  EXPECT_EQ(base->GetValue(), "(unknown)");
  EXPECT_EQ(base->GetAttributes(), 8);
  RecordingCanvas canvas(96, 96);
  base->PaintValue(canvas, TRect{10, 20, 110, 40}, "shown");
  auto calls = canvas.CallsOf(TCanvasOp::TextRect);
  ASSERT_EQ(calls.size(), 1u);
  // The first four numbers are the rectangle, the last two the text position: one unit in from the
  // left and top edges, 10 + 1 and 20 + 1.
  EXPECT_EQ(calls[0].Args, (std::vector<int32_t>{10, 20, 110, 40, 11, 21}));
  EXPECT_EQ(calls[0].Text, "shown");

  Editor<RebuildingEditor>({{a, "Rotation"}})->SetValue("1");
  EXPECT_EQ(modified, std::vector<bool>{true});
}

}  // namespace
