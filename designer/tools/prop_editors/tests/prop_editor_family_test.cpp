// The report components' property editors on real components: which editor
// serves which property, the attribute bits, texts shown and typed, refusals,
// and the reference filters over projects with loops in their chains.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "designer/core/editor_registries.h"
#include "designer/core/runtime_hooks.h"
#include "designer/pages/tests/page_fixture.h"
#include "designer/tools/prop_editors/prop_editor_dialogs.h"
#include "designer/tools/prop_editors/prop_editor_family.h"
#include "designer/tools/prop_editor_startup.h"
#include "designer/tools/wizards/wizard_menu.h"
#include "platform/recording_canvas.h"
#include "platform/services.h"
#include "runtime/classes/string_list.h"
#include "runtime/model/bands.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/drawing_components.h"
#include "runtime/model/image_components.h"
#include "runtime/model/iterate_band.h"
#include "runtime/model/memo_component.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/zefa_font.h"

namespace zefa {
namespace {

struct ScriptedServices : platform::UiServices {
  std::vector<std::string>* messages;
  std::function<bool(platform::FontDialogRequest&)> font;
  std::function<bool(platform::FileDialogRequest&)> file;
  explicit ScriptedServices(std::vector<std::string>* m) : messages(m) {}
  int MessageBox(platform::MsgKind, const std::string& text, platform::MsgButtons, int def) override {
    messages->push_back(text);
    return def;
  }
  bool FontDialog(platform::FontDialogRequest& r) override { return font && font(r); }
  bool FileDialog(platform::FileDialogRequest& r) override { return file && file(r); }
};

struct PropEditorTest : ::testing::Test {
  TZefaHookScope hooks;
  std::vector<std::string> messages;
  ScriptedServices* services = nullptr;
  std::unique_ptr<platform::UiServices> previous;
  std::unique_ptr<testing::PageFixture> fx;
  uint8_t savedLevel = UserLevel;
  TPropEditorDialogs savedDialogs = PropEditorDialogs();

  void SetUp() override {
    auto s = std::make_unique<ScriptedServices>(&messages);
    services = s.get();
    previous = platform::InstallServices(std::move(s));
    UserLevel = 0;
    designer::ClearEditorRegistries();
    designer::InstallEditorRegistryHooks();
    designer::InstallRuntimeHooks();  // the designer's lists of component names
    fx = std::make_unique<testing::PageFixture>();
  }
  void TearDown() override {
    fx.reset();
    designer::ClearEditorRegistries();
    platform::InstallServices(std::move(previous));
    UserLevel = savedLevel;
    PropEditorDialogs() = savedDialogs;
  }

  template <class E>
  TOwned<E> Editor(const std::string& Prop, std::initializer_list<TObject*> Insts) {
    TOwned<E> e(Create<E>());
    for (TObject* o : Insts) {
      const TPropInfo* p = o->ClassType().FindProp(Prop);
      EXPECT_NE(p, nullptr) << Prop;
      e->AddInst(o, p);
    }
    return e;
  }
  static std::vector<std::string> Values(TZefaPropertyEditor& E) {
    TOwned<TStringList> l(Create<TStringList>());
    E.GetValues(l.get());
    std::vector<std::string> v;
    for (int i = 0; i < l->Count(); ++i) v.push_back(l->Strings(i));
    return v;
  }
  static bool Lists(TZefaPropertyEditor& E, const std::string& Name) {
    const auto v = Values(E);
    return std::find(v.begin(), v.end(), Name) != v.end();
  }
  TZefaPage* Page(const std::string& Name, bool Global = false) {
    TZefaPage* p = Global ? fx->project->NewGlobalPage() : dynamic_cast<TZefaPage*>(fx->report->CreateChild(
                                                                TZefaPage::StaticClass(), "", 0, 0, 0, 0));
    p->SetName(Name);
    return p;
  }
};

// ---- Registration ----------------------------------------------------------------

TEST_F(PropEditorTest, EveryRowFindsItsEditorAndTheFileLinkRowWins) {
  std::vector<std::string> units;
  for (const TPropEditorReg& r : kPropEditorRegs)
    if (units.empty() || units.back() != r.Unit) units.push_back(r.Unit);
  EXPECT_EQ(units.size(), 13u);
  for (const std::string& u : units) RegisterPropEditorUnit(u);
  // Registering again adds nothing (a second designer cycle).
  const int count = designer::PropertyEditorRegCount();
  for (const std::string& u : units) RegisterPropEditorUnit(u);
  EXPECT_EQ(designer::PropertyEditorRegCount(), count);

  for (const TPropEditorReg& r : kPropEditorRegs) {
    // A class of the row, else one that is no image (so the general
    // file-name row is not beaten by the image's own).
    const TClassInfo* cls = r.ComponentClass ? r.ComponentClass() : &TZefaText::StaticClass();
    const std::string name = *r.PropertyName ? r.PropertyName : "Whatever";
    EXPECT_EQ(designer::FindPropertyEditor(r.PropertyType(), cls, name), &r.EditorClass())
        << r.Unit << " " << r.EditorClass().Name() << " " << name;
  }
  // On the real published properties.
  const TPropInfo* link = TZefaBitmap::StaticClass().FindProp("FileLink");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(designer::FindPropertyEditor(link->PropType, &TZefaBitmap::StaticClass(), "FileLink"),
            &TZefaFileLinkPropertyEditor::StaticClass());
  EXPECT_EQ(designer::FindPropertyEditor(link->PropType, &TZefaBitmap::StaticClass(), "OtherFile"),
            &TZefaFileNamePropertyEditor::StaticClass());
  const TPropInfo* params = TZefaReport::StaticClass().FindProp("Parameters");
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(designer::FindPropertyEditor(params->PropType, &TZefaReport::StaticClass(), "Parameters"),
            &TZefaStringsPropertyEditor::StaticClass());
}

TEST_F(PropEditorTest, AttributesOfEveryEditor) {
  UserLevel = 1;
  const std::pair<const TClassInfo*, int> cases[] = {
      {&TZefaAnchorPropertyEditor::StaticClass(), 41},     {&TZefaDatabasePropertyEditor::StaticClass(), 14},
      {&TZefaDataViewPropertyEditor::StaticClass(), 14},   {&TZefaDataFieldPropertyEditor::StaticClass(), 3},
      {&TZefaMemoPropertyEditor::StaticClass(), 41},       {&TZefaPageListPropertyEditor::StaticClass(), 33},
      {&TZefaCursorPropertyEditor::StaticClass(), 10},     {&TZefaColorPropertyEditor::StaticClass(), 14},
      {&TZefaPenStylePropertyEditor::StaticClass(), 10},   {&TZefaFillStylePropertyEditor::StaticClass(), 10},
      {&TZefaNamePropertyEditor::StaticClass(), 64},       {&TZefaFontPropertyEditor::StaticClass(), 41},
      {&TZefaMirrorPropertyEditor::StaticClass(), 70},     {&TZefaGotoPagePropertyEditor::StaticClass(), 6},
      {&TZefaLockedPropertyEditor::StaticClass(), 74},     {&TZefaUnitsPropertyEditor::StaticClass(), 8},
      {&TZefaPasswordPropertyEditor::StaticClass(), 136},  {&TZefaCategoryPropertyEditor::StaticClass(), 2},
      {&TZefaPagePropertyEditor::StaticClass(), 2},        {&TZefaPaperSizePropertyEditor::StaticClass(), 46},
      {&TZefaBinPropertyEditor::StaticClass(), 46},        {&TZefaSecurityPropertyEditor::StaticClass(), 2},
      {&TZefaStringsPropertyEditor::StaticClass(), 41},    {&TZefaTextPropertyEditor::StaticClass(), 24},
      {&TZefaGraphicPropertyEditor::StaticClass(), 41},    {&TZefaFileNamePropertyEditor::StaticClass(), 9},
      {&TZefaFileLinkPropertyEditor::StaticClass(), 9},    {&TZefaMailMergePropertyEditor::StaticClass(), 33},
      {&TZefaBandStylePropertyEditor::StaticClass(), 33},  {&TZefaControllerBandPropertyEditor::StaticClass(), 10},
      {&TZefaReprintLocsPropertyEditor::StaticClass(), 41}, {&TZefaDataMirrorPropertyEditor::StaticClass(), 33},
      {&TZefaControllerPropertyEditor::StaticClass(), 14}, {&TZefaInitializerPropertyEditor::StaticClass(), 14},
      {&TZefaCalcVarPropertyEditor::StaticClass(), 6},     {&TZefaDestParamPropertyEditor::StaticClass(), 10},
      {&TZefaDestPIVarPropertyEditor::StaticClass(), 10},
  };
  for (auto [cls, attrs] : cases) {
    TOwned<TZefaPropertyEditor> e(dynamic_cast<TZefaPropertyEditor*>(cls->CreateBare()));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetAttributes(), attrs) << cls->Name();
  }
  UserLevel = 0;
  EXPECT_EQ(TOwned<TZefaDataFieldPropertyEditor>(Create<TZefaDataFieldPropertyEditor>())->GetAttributes(), 2);
}

// ---- Cursor and colour --------------------------------------------------------------

TEST_F(PropEditorTest, CursorTextsTypedAndListed) {
  auto* line = fx->Add<TZefaLine>(fx->page, 1, 1);
  auto e = Editor<TZefaCursorPropertyEditor>("Cursor", {line});
  const std::vector<std::string> list = Values(*e);
  EXPECT_EQ(list.size(), 21u);
  EXPECT_EQ(list.front(), "crHandPoint");
  EXPECT_FALSE(Lists(*e, "crSize"));
  const struct {
    const char* typed;
    int stored;  // 99: refused
    const char* shown;
  } cases[] = {{"-5", -5, "crSize"}, {"crhourglass", -11, "crHourGlass"}, {"crSize", -5, "crSize"},
               {"0", 0, "crDefault"}, {"-22", 99, ""}, {"1", 99, ""}, {"-5x", 99, ""}, {"", 99, ""}};
  for (const auto& c : cases) {
    line->SetCursor(-3);
    messages.clear();
    e->SetValue(c.typed);
    if (c.stored == 99) {
      EXPECT_EQ(line->GetCursor(), -3) << c.typed;
      ASSERT_EQ(messages.size(), 1u) << c.typed;
      EXPECT_EQ(messages[0], "\"" + std::string(c.typed) + "\" is not a valid entry.");
    } else {
      EXPECT_EQ(line->GetCursor(), c.stored) << c.typed;
      EXPECT_EQ(e->GetValue(), c.shown);
      EXPECT_TRUE(messages.empty());
    }
  }
  line->SetCursor(7);
  EXPECT_EQ(e->GetValue(), "7");
}

TEST_F(PropEditorTest, ColourTextsTypedListedAndPainted) {
  auto* text = fx->Add(fx->page, 1, 1);
  auto e = Editor<TZefaColorPropertyEditor>("Color", {text});
  const struct {
    const char* typed;
    int64_t stored;  // -1: refused
  } cases[] = {
      {"$00FF00 ", 0x00FF00},  {"$ff", 0xFF},          {"255", 255},          {"red", 0x0000FF},
      {"clBtnFace", static_cast<int32_t>(0x8000000F)},   {"  DarkPurple ", 0x800040},
      {"$FFFFFFFF", -1},
      {"$G1", -1000},          {"$123456789", -1000},  {"$", -1000},          {"NoColour", -1000},
      {"1e3", -1000},
  };
  for (const auto& c : cases) {
    text->SetColorProp(0x123456);
    messages.clear();
    e->SetValue(c.typed);
    if (c.stored == -1000) {
      EXPECT_EQ(text->GetColorProp(), 0x123456) << c.typed;
      EXPECT_EQ(messages.size(), 1u) << c.typed;
    } else {
      EXPECT_EQ(text->GetColorProp(), static_cast<int32_t>(c.stored)) << c.typed;
      EXPECT_TRUE(messages.empty()) << c.typed;
    }
  }
  const std::pair<int32_t, const char*> shown[] = {
      {0x0000FF, "Red"}, {0x00030201, "$00030201"}, {static_cast<int32_t>(0x8000000F), "clBtnFace"},
      {0x1FFFFFFF, "clNone"}, {static_cast<int32_t>(0xFF000000), "$FF000000"}};
  for (auto [value, name] : shown) {
    text->SetColorProp(value);
    EXPECT_EQ(e->GetValue(), name);
  }
  EXPECT_EQ(Values(*e).size(), 47u);
  EXPECT_EQ(Values(*e).back(), "DarkPurple");
  UserLevel = 2;
  EXPECT_EQ(Values(*e).size(), 74u);
  EXPECT_EQ(Values(*e).back(), "clInfoBk");

  // Two components of different colours show nothing and paint nothing.
  auto* other = fx->Add(fx->page, 2, 2);
  other->SetColorProp(0xFF);
  text->SetColorProp(0xFF00);
  auto both = Editor<TZefaColorPropertyEditor>("Color", {text, other});
  EXPECT_EQ(both->GetValue(), "");
  RecordingCanvas canvas;
  both->PaintValue(canvas, TRect{0, 0, 100, 16}, both->GetValue());
  EXPECT_TRUE(canvas.Calls.empty());
  e->PaintValue(canvas, TRect{0, 0, 100, 16}, e->GetValue());
  EXPECT_FALSE(canvas.CallsOf(TCanvasOp::Rectangle).empty());
}

// ---- Font -------------------------------------------------------------------------

TEST_F(PropEditorTest, FontTextAndDialog) {
  auto* a = fx->Add(fx->page, 1, 1);
  auto* b = fx->Add(fx->page, 1, 2);
  auto font = [](TZefaText* T) { return T->GetOwnFont(); };
  for (auto* t : {a, b}) {
    font(t)->SetNameValue("Arial");
    font(t)->SetSizeValue(10);
    font(t)->SetStyleValue(fsBold | fsUnderline);
  }
  auto e = Editor<TZefaFontPropertyEditor>("Font", {a, b});
  EXPECT_EQ(e->GetValue(), "Arial,10,Bold,Underline");
  font(b)->SetStyleValue(fsItalic | fsStrikeOut);
  EXPECT_EQ(e->GetValue(), "");

  platform::FontDialogRequest seen;
  services->font = [&](platform::FontDialogRequest& r) {
    seen = r;
    r.Name = "Courier New";
    r.Size = 14;
    r.Bold = false;
    r.Italic = true;
    return true;
  };
  e->Edit();
  EXPECT_EQ(seen.Name, "Arial");
  EXPECT_TRUE(seen.Bold && seen.Underline);
  EXPECT_EQ(e->GetValue(), "Courier New,14,Italic,Underline");
  services->font = [](platform::FontDialogRequest& r) {
    r.Name = "Other";
    return false;
  };
  e->Edit();
  EXPECT_EQ(e->GetValue(), "Courier New,14,Italic,Underline");
}

// ---- Units ------------------------------------------------------------------------

TEST_F(PropEditorTest, UnitsThroughTheProjectFactor) {
  TRestoreOnExit keep(FloatPropPrecision);
  FloatPropPrecision = 3;
  fx->project->SetUnitsFactor(25.4);
  auto* t = fx->Add(fx->page, 1, 1);
  auto e = Editor<TZefaUnitsPropertyEditor>("Left", {t});
  EXPECT_EQ(e->GetValue(), "25.4");
  e->SetValue("50.8");
  EXPECT_NEAR(t->GetLeft(), 2.0, 1e-12);
  for (const char* bad : {"nan", "1e999", "inf", "abc", "", "1,5x"}) {
    messages.clear();
    e->SetValue(bad);
    EXPECT_NEAR(t->GetLeft(), 2.0, 1e-12) << bad;
    ASSERT_EQ(messages.size(), 1u) << bad;
    // Appended, not "literal" + string: GCC 12 warns falsely on that at -O3.
    EXPECT_EQ(messages[0], std::string("\"").append(bad).append("\" is not a valid floating point."));
  }
}

// ---- Locked -----------------------------------------------------------------------

TEST_F(PropEditorTest, LockedTextsNameTheLocker) {
  auto* r = fx->Add<TZefaRegion>(fx->page, 0, 0, 6, 6);
  r->SetName("R");
  auto* s = fx->Add<TZefaRegion>(fx->page, 0, 7, 6, 2);
  s->SetName("S");
  auto* inR1 = fx->Add(r, 1, 1);
  auto* inR2 = fx->Add(r, 1, 2);
  auto* inS = fx->Add(s, 1, 1);
  auto* free1 = fx->Add(fx->page, 7, 1);
  auto* self = fx->Add(fx->page, 7, 2);
  r->SetLocked(true);
  s->SetLocked(true);
  self->SetLocked(true);
  const struct {
    std::vector<TObject*> insts;
    const char* shown;
  } cases[] = {
      {{free1}, "False"},           {{self}, "True"},        {{inR1}, "True (by R)"},
      {{inR1, inR2}, "True (by R)"}, {{inR1, inS}, "True (multiple)"}, {{inR1, free1}, ""},
      {{inR1, self}, "True (multiple)"}, {{self, inR1}, "True (multiple)"},
  };
  for (const auto& c : cases) {
    TOwned<TZefaLockedPropertyEditor> e(Create<TZefaLockedPropertyEditor>());
    for (TObject* o : c.insts) e->AddInst(o, o->ClassType().FindProp("Locked"));
    EXPECT_EQ(e->GetValue(), c.shown) << c.insts.size();
  }
  // Locked only through DevLocked: the edited "Locked" is False.
  self->SetLocked(false);
  self->SetDevLocked(true);
  EXPECT_EQ(Editor<TZefaLockedPropertyEditor>("Locked", {self})->GetValue(), "False");
  EXPECT_EQ(Editor<TZefaLockedPropertyEditor>("DevLocked", {self})->GetValue(), "True");
}

// ---- Reference filters and chain walks ------------------------------------------------

TEST_F(PropEditorTest, GotoPageRefusesChainsBackAndReportPagesForGlobalOnes) {
  TZefaPage* p = fx->page;
  p->SetName("P");
  TZefaPage* q = Page("Q");
  TZefaPage* x = Page("X");
  TZefaPage* y = Page("Y");
  TZefaPage* g = Page("G", true);
  Page("H", true);
  q->SetGotoPage(p);  // Q leads back to P
  x->SetGotoPage(y);  // a loop that does not hold P: X -> Y -> X
  y->SetGotoPage(x);
  auto e = Editor<TZefaGotoPagePropertyEditor>("GotoPage", {p});
  EXPECT_FALSE(Lists(*e, "Q"));
  EXPECT_FALSE(Lists(*e, "P"));
  EXPECT_FALSE(Lists(*e, "X"));
  EXPECT_TRUE(Lists(*e, "G"));
  q->SetGotoMode(gmGotoNotDone);  // Q's goto is never taken
  EXPECT_TRUE(Lists(*e, "Q"));
  messages.clear();
  e->SetValue("X");
  EXPECT_EQ(p->GetGotoPage(), nullptr);
  EXPECT_EQ(messages.size(), 1u);

  auto ge = Editor<TZefaGotoPagePropertyEditor>("GotoPage", {g});
  EXPECT_TRUE(Lists(*ge, "H"));
  for (const char* name : {"P", "Q", "X", "Y", "G"}) EXPECT_FALSE(Lists(*ge, name)) << name;
}

TEST_F(PropEditorTest, MirrorRefusesItselfItsContainersAndChainsBack) {
  auto* r = fx->Add<TZefaRegion>(fx->page, 0, 0, 6, 6);
  r->SetName("R");
  auto* i = fx->Add(r, 1, 1);
  i->SetName("I");
  auto* m = fx->Add(fx->page, 7, 1);
  m->SetName("M");
  m->SetMirror(i);  // M mirrors I
  auto* a = fx->Add(fx->page, 7, 2);
  a->SetName("A");
  auto* b = fx->Add(fx->page, 7, 3);
  b->SetName("B");
  auto* ok = fx->Add(fx->page, 7, 4);
  ok->SetName("Fine");
  a->SetMirror(m);  // A reaches I through M
  b->SetMirror(ok);
  auto e = Editor<TZefaMirrorPropertyEditor>("Mirror", {i});
  EXPECT_TRUE(Lists(*e, "Fine"));
  EXPECT_TRUE(Lists(*e, "B"));
  for (const char* name : {"I", "R", "M", "A"}) {
    EXPECT_FALSE(Lists(*e, name)) << name;
    messages.clear();
    e->SetValue(name);
    EXPECT_EQ(i->GetMirror(), nullptr) << name;
    EXPECT_EQ(messages.size(), 1u) << name;
  }
  e->SetValue("Fine");
  EXPECT_EQ(i->GetMirror(), ok);
}

TEST_F(PropEditorTest, ControllerBandRefusesLoopsAndOtherRegions) {
  auto* r = fx->Add<TZefaRegion>(fx->page, 0, 0, 6, 6);
  auto* other = fx->Add<TZefaRegion>(fx->page, 0, 7, 6, 2);
  auto* band = fx->Add<TZefaBand>(r, 0, 0, 6, 0.5);
  band->SetName("Edited");
  auto* i1 = fx->Add<TZefaIterateBand>(r, 0, 0, 6, 0.5);
  i1->SetName("I1");
  auto* i2 = fx->Add<TZefaIterateBand>(r, 0, 0, 6, 0.5);
  i2->SetName("I2");
  auto* i3 = fx->Add<TZefaIterateBand>(r, 0, 0, 6, 0.5);
  i3->SetName("I3");
  auto* far = fx->Add<TZefaIterateBand>(other, 0, 0, 6, 0.5);
  far->SetName("Far");
  i2->SetControllerBand(i3);  // a loop that does not hold the edited band
  i3->SetControllerBand(i2);
  auto e = Editor<TZefaControllerBandPropertyEditor>("ControllerBand", {band});
  for (const char* name : {"I2", "I3", "Far", "Edited"}) EXPECT_FALSE(Lists(*e, name)) << name;
  EXPECT_TRUE(Lists(*e, "I1"));
  // A band controlled by the edited one is no candidate either.
  auto* ib = fx->Add<TZefaIterateBand>(r, 0, 0, 6, 0.5);
  ib->SetName("Edits");
  i1->SetControllerBand(ib);
  auto ie = Editor<TZefaControllerBandPropertyEditor>("ControllerBand", {ib});
  EXPECT_FALSE(Lists(*ie, "I1"));
}

// ---- Project editors ----------------------------------------------------------------

TEST_F(PropEditorTest, PaperAndBinByName) {
  auto e = Editor<TZefaPaperSizePropertyEditor>("PaperSize", {fx->page});
  EXPECT_EQ(Values(*e).size(), 43u);
  e->SetValue("legal, 8 1/2- by 14-inches");
  EXPECT_EQ(fx->page->GetPaperSize(), 5);
  EXPECT_EQ(e->GetValue(), "Legal, 8 1/2- by 14-inches");
  e->SetValue("No Such Paper");
  EXPECT_EQ(fx->page->GetPaperSize(), 5);
  EXPECT_TRUE(messages.empty());
  fx->page->SetPaperSize(12345);
  EXPECT_EQ(e->GetValue(), "");
  auto bin = Editor<TZefaBinPropertyEditor>("Bin", {fx->page});
  EXPECT_EQ(Values(*bin).size(), 14u);
  bin->SetValue("cassette");
  EXPECT_EQ(bin->GetValue(), "Cassette");
}

TEST_F(PropEditorTest, DestinationListsKeepEveryListWhole) {
  auto set = [](TZefaProjectItem* Item, const char* Text) {
    TOwned<TStringList> l(Create<TStringList>());
    l->SetText(Text);
    Item->SetParameters(l.get());
  };
  TZefaPage* g1 = Page("G1", true);
  TZefaPage* g2 = Page("G2", true);
  set(fx->project.get(), "Proj\nShared\n");
  set(fx->report, "Rep\n");
  set(fx->page, "Pg\nShared\n");
  set(g1, "Glob1\n");
  set(g2, "Glob2\n");
  auto* total = Create<TZefaCalcTotal>(fx->page);
  total->SetParent(fx->page);
  total->SetName("Total");
  auto e = Editor<TZefaDestParamPropertyEditor>("DestParam", {total});
  EXPECT_EQ(Values(*e), (std::vector<std::string>{"Proj", "Shared", "Rep", "Pg", "Shared", "Glob1", "Glob2"}));
  auto* onGlobal = Create<TZefaCalcTotal>(g1);
  onGlobal->SetParent(g1);
  onGlobal->SetName("OnGlobal");
  auto ge = Editor<TZefaDestParamPropertyEditor>("DestParam", {onGlobal});
  EXPECT_EQ(Values(*ge), (std::vector<std::string>{"Proj", "Shared", "Glob1", "Glob2"}));
}

TEST_F(PropEditorTest, FirstPageTakesTheLastNameMatch) {
  TZefaPage* second = Page("Second");
  auto e = Editor<TZefaPagePropertyEditor>("FirstPage", {fx->report});
  EXPECT_EQ(Values(*e).back(), "Second");
  e->SetValue("SECOND");
  EXPECT_EQ(fx->report->GetFirstPage(), second);
  EXPECT_EQ(e->GetValue(), "Second");
  e->SetValue("Nothing");
  EXPECT_EQ(messages.size(), 1u);
  e->SetValue("");
  EXPECT_EQ(fx->report->GetFirstPage(), nullptr);
}

// ---- Panel texts of the dialog editors -------------------------------------------------

TEST_F(PropEditorTest, PanelTextsOfDialogEditors) {
  EXPECT_EQ(AnchorText(0), "(Top / Left)");
  EXPECT_EQ(AnchorText(83), "(V-Spread / H-Stretch)");
  EXPECT_EQ(ReprintLocsText(255), "(All)");
  EXPECT_EQ(ReprintLocsText(0), "(None)");
  EXPECT_EQ(ReprintLocsText((1 << plBodyHeader) | (1 << plDetail)), "(BD)");
  EXPECT_EQ(DataViewPropertyFor("LookupField"), "LookupDataView");
  EXPECT_EQ(DataViewPropertyFor("LookupDisplay"), "LookupDataView");
  EXPECT_EQ(DataViewPropertyFor("MasterKey"), "MasterDataView");
  EXPECT_EQ(DataViewPropertyFor("DataField"), "DataView");
  EXPECT_EQ(DataViewPropertyFor("Formula"), "DataView");

  auto* memo = fx->Add<TZefaMemo>(fx->page, 1, 1);
  auto mail = Editor<TZefaMailMergePropertyEditor>("MailMergeItems", {memo});
  EXPECT_EQ(mail->GetValue(), "");
  auto strings = Editor<TZefaStringsPropertyEditor>("Parameters", {fx->report});
  EXPECT_EQ(strings->GetValue(), "");
  TOwned<TStringList> three(Create<TStringList>());
  three->SetText("a\nb\nc\n");
  fx->report->SetParameters(three.get());
  EXPECT_EQ(strings->GetValue(), "(Strings)");
  auto pages = Editor<TZefaPageListPropertyEditor>("PageList", {fx->report});
  EXPECT_EQ(pages->GetValue(), fx->report->GetPageList() ? "(Page List)" : "");
}

// ---- Dialog editors: OK writes, Cancel does not -----------------------------------------

TEST_F(PropEditorTest, DialogEditorsWriteOnlyOnOk) {
  auto* a = fx->Add(fx->page, 1, 1);
  auto* b = fx->Add(fx->page, 1, 2);
  a->SetAnchor(0);
  b->SetAnchor(17);
  auto anchor = Editor<TZefaAnchorPropertyEditor>("Anchor", {a, b});
  EXPECT_EQ(anchor->GetValue(), "(Top / Left)");
  bool ok = false;
  uint8_t given = 99;
  PropEditorDialogs().Anchor = [&](uint8_t& v) {
    given = v;
    v = 83;
    return ok;
  };
  anchor->Edit();
  EXPECT_EQ(given, 0);
  EXPECT_EQ(a->GetAnchor(), 0);
  EXPECT_EQ(b->GetAnchor(), 17);
  ok = true;
  anchor->Edit();
  EXPECT_EQ(a->GetAnchor(), 83);
  EXPECT_EQ(b->GetAnchor(), 83);

  auto* band = fx->Add<TZefaBand>(fx->page, 0, 0, 6, 0.5);
  auto style = Editor<TZefaBandStylePropertyEditor>("BandStyle", {band});
  EXPECT_EQ(style->GetValue(), "(Band Styles)");
  int shown = 0;
  PropEditorDialogs().BandStyle = [&](TZefaBand&, TZefaBandStyle&) { return ++shown, true; };
  EXPECT_THROW(style->Edit(), EZefaException);  // not in a region: fails before the dialog
  EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace zefa

namespace zefa {
namespace {

TEST_F(PropEditorTest, CalculationReferencesByListenerAndClass) {
  auto* band = fx->Add<TZefaIterateBand>(fx->Add<TZefaRegion>(fx->page, 0, 0, 6, 6), 0, 0, 6, 0.5);
  band->SetName("Rows");
  auto* controller = Create<TZefaCalcController>(fx->page);
  controller->SetParent(fx->page);
  controller->SetName("Ctl");
  auto* total = Create<TZefaCalcTotal>(fx->page);
  total->SetParent(fx->page);
  total->SetName("Total");
  auto* op = Create<TZefaCalcOp>(fx->page);
  op->SetParent(fx->page);
  op->SetName("Op");
  fx->Add(fx->page, 1, 1)->SetName("Plain");
  auto c = Editor<TZefaControllerPropertyEditor>("Controller", {total});
  EXPECT_TRUE(Lists(*c, "Rows"));
  EXPECT_TRUE(Lists(*c, "Ctl"));
  EXPECT_FALSE(Lists(*c, "Plain"));
  auto i = Editor<TZefaInitializerPropertyEditor>("Initializer", {total});
  EXPECT_FALSE(Lists(*i, "Rows"));  // a band only starts new data
  EXPECT_TRUE(Lists(*i, "Ctl"));
  auto v = Editor<TZefaCalcVarPropertyEditor>("Src1CalcVar", {op});
  EXPECT_TRUE(Lists(*v, "Total"));
  EXPECT_FALSE(Lists(*v, "Op"));  // not itself
  EXPECT_FALSE(Lists(*v, "Ctl"));
}

TEST_F(PropEditorTest, CategoriesAndSecurityFromTheProject) {
  TOwned<TStringList> cats(Create<TStringList>());
  cats->SetText("Sales\nStock\n");
  fx->project->SetCategories(cats.get());
  auto category = Editor<TZefaCategoryPropertyEditor>("Category", {fx->report});
  EXPECT_EQ(Values(*category), (std::vector<std::string>{"Sales", "Stock"}));
  category->SetValue("Anything typed");
  EXPECT_EQ(category->GetValue(), "Anything typed");
  auto security = Editor<TZefaSecurityPropertyEditor>("SecurityControl", {fx->project.get()});
  EXPECT_TRUE(Values(*security).empty());
  security->SetValue("Nobody");
  EXPECT_EQ(messages.size(), 1u);
  security->SetValue("");
  EXPECT_EQ(security->GetValue(), "");
}

}  // namespace
}  // namespace zefa

namespace zefa {
namespace {

// The start-up queues the units once however often it runs; running the
// queue registers the 43 rows in table order, and the dialogs are in place.
TEST_F(PropEditorTest, StartUpQueuesTheUnitsOnce) {
  const TPropEditorDialogs dialogs = PropEditorDialogs();
  const TWizardRunners runners = WizardRunners();
  designer::ClearEditorRegistries();
  StartPropEditorsAndWizards();
  StartPropEditorsAndWizards();
  CallRegisters("ZFCL");
  EXPECT_EQ(designer::PropertyEditorRegCount(), 43);
  EXPECT_EQ(designer::FindPropertyEditor(TypeInfoString(), &TZefaCalcTotal::StaticClass(), "DestPIVar"),
            &TZefaDestPIVarPropertyEditor::StaticClass());
  EXPECT_TRUE(PropEditorDialogs().Anchor && PropEditorDialogs().BandStyle && PropEditorDialogs().PageList);
  EXPECT_TRUE(WizardRunners().SimpleTable && WizardRunners().MasterDetail);
  PropEditorDialogs() = dialogs;
  WizardRunners() = runners;
}

}  // namespace
}  // namespace zefa
