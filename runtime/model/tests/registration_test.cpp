// The registration queue, the hooks' behaviour while unset, and the register
// procedure of the class unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "runtime/classes/translation.h"
#include "runtime/model/barcode_components.h"
#include "runtime/model/drawing_components.h"
#include "runtime/model/tests/model_fakes.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/report_register.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"

using namespace zefa;

// Group names match in any case, "*" runs every group, and running an entry does not take it off
// the queue: "a" and "c" run in the first pass and run again in the second.
TEST(RegistrationQueue, GroupsOrderCaseAllAndRepeatedPasses) {
  TZefaHookScope scope;
  std::vector<std::string> ran;
  RegisterProc("ZFCL", [&] { ran.push_back("a"); });
  RegisterProc("IDE", [&] { ran.push_back("b"); });
  // Queues another entry each time it runs. The pass must not pick up entries added while it is
  // under way, or "late" would already show in the first result.
  RegisterProc("zfcl", [&] {
    ran.push_back("c");
    // Queued during a pass: waits for the next one.
    RegisterProc("ZFCL", [&] { ran.push_back("late"); });
  });
  // Taken after queueing and before the pass, so the comparison covers only what CallRegisters
  // appends.
  const size_t base = ran.size();
  CallRegisters("Zfcl");
  // The cast gives the iterator arithmetic a signed offset in place of size_t.
  EXPECT_EQ(std::vector<std::string>(ran.begin() + static_cast<long>(base), ran.end()),
            (std::vector<std::string>{"a", "c"}));
  ran.clear();
  // This pass runs the "late" queued by the first one. "c" runs again and queues a second "late",
  // which has to wait in turn, so the expected list holds just one.
  CallRegisters("*");
  // The class unit's own entry (queued at start-up) runs too; ours keep their order.
  std::vector<std::string> ours;
  // No filtering is needed: entries queued elsewhere have no access to ran, so whatever they do
  // leaves no trace here.
  for (auto& s : ran) ours.push_back(s);
  EXPECT_EQ(ours, (std::vector<std::string>{"a", "b", "c", "late"}));
  ran.clear();
  // A group without entries is no error; the call simply runs nothing.
  CallRegisters("nothing-queued-here");
  EXPECT_TRUE(ran.empty());
}

// With the hooks null the calls must still work: classes become findable by name, output strings
// are emptied, lists stay as they were and created modules are null.
TEST(RegistrationQueue, UnsetHooksKeepTheirDefaults) {
  TZefaHookScope scope;
  RegisterZefaComponentsProc = nullptr;
  FindZefaClassModuleProc = nullptr;
  // A local class object, unknown to GetClass until it is registered. Constructing a TClassInfo is
  // not enough for GetClass to find it.
  TClassInfo cls("TZefaRegTestItem", &TZefaComponent::StaticClass(), "test");
  EXPECT_EQ(GetClass("tzefaregtestitem"), nullptr);
  RegisterZefaComponents("Group", {&cls});
  // Registration happens even though the components hook is null, so it belongs to
  // RegisterZefaComponents itself and not to the hook.
  EXPECT_EQ(GetClass("TZEFAREGTESTITEM"), &cls);
  // Filled beforehand so that the empty result proves the call overwrites the string and does not
  // merely leave it alone.
  std::string module = "stale";
  FindZefaClassModule(cls, module);
  EXPECT_EQ(module, "");
  EXPECT_EQ(CreateModule(nullptr, nullptr, nullptr), nullptr);
  TStringList names;
  // One entry is put in first: a count of 1 afterwards shows that the call neither clears the list
  // nor adds to it.
  names.Add("kept");
  GetComponentNames(nullptr, nullptr, &names, nullptr);
  EXPECT_EQ(names.Count(), 1);
  // The registry hands out the address of cls, a local, so the entry must go before the test
  // returns or a later lookup would reach a dead object.
  UnRegisterClass(cls);
}

// Class information is found by name in any case; of two of a name the one
// made first, until it is gone.
TEST(ClassInfoByName, AnyCaseFirstMadeAndNoneOnceGone) {
  EXPECT_EQ(FindClassInfo("tzefacomponent"), &TZefaComponent::StaticClass());
  EXPECT_EQ(FindClassInfo("TZefaLookupTestNone"), nullptr);
  // Held by pointer so it can be destroyed in mid-test while second, whose name differs only in
  // case, lives on.
  auto first = std::make_unique<TClassInfo>("TZefaLookupTestItem", &TZefaComponent::StaticClass(), "test");
  TClassInfo second("TZEFALOOKUPTESTITEM", &TZefaComponent::StaticClass(), "test");
  EXPECT_EQ(FindClassInfo("tZefaLookupTestItem"), first.get());
  // Destroying a class object takes it out of the lookup, and the next oldest of the same name
  // takes its place.
  first.reset();
  EXPECT_EQ(FindClassInfo("TZefaLookupTestItem"), &second);
  {
    // Made after second, so it never wins the lookup. When it goes at the end of the block, second
    // must still be found, which shows that removal goes by object and not by name.
    TClassInfo third("TZefaLookupTestItem", &TZefaComponent::StaticClass(), "test");
    EXPECT_EQ(FindClassInfo("TZefaLookupTestItem"), &second);
  }
  EXPECT_EQ(FindClassInfo("TZefaLookupTestItem"), &second);
}

// ExecutingReport silences both the add and the delete hook. The first half creates and frees
// under the flag, the second repeats the steps without it to show that the hooks do fire.
TEST(RegistrationQueue, NoDesignerAnnouncementsWhileAReportExecutes) {
  TZefaHookScope scope;
  std::vector<std::string> calls;
  AddComponentProc = [&](TZefaComponent* c) { calls.push_back("add " + c->Name()); };
  DeleteComponentProc = [&](TZefaComponent* c) {
    // Components without a name are left out, so the log holds only deletions that can be told
    // apart.
    if (!c->Name().empty()) calls.push_back("delete " + c->Name());
  };
  fakes::DefineTestClasses();
  auto* page = Create<fakes::FakePage>(nullptr);
  auto* sec = Create<fakes::TZefaTestSection>(page);
  sec->SetParent(page);
  // Stays set until the page has been freed, since freeing announces deletions as well as creating
  // announces additions.
  ExecutingReport = true;
  sec->CreateChild(fakes::TZefaTestBox::StaticClass(), "", 0, 0, 1, 1);
  page->free();
  EXPECT_TRUE(calls.empty());
  ExecutingReport = false;
  page = Create<fakes::FakePage>(nullptr);
  // The empty name makes CreateChild choose one: TZefaTestBox yields "TestBox1", the class name
  // without its "TZefa" prefix plus a number.
  auto* box = page->CreateChild(fakes::TZefaTestBox::StaticClass(), "", 0, 0, 0, 0);
  box->free();
  page->free();
  EXPECT_EQ(calls, (std::vector<std::string>{"add TestBox1", "delete TestBox1"}));
}

// The hooks record what ZefaClassRegister announces as flat strings, which makes order and content
// comparable in one step.
TEST(RegistrationQueue, ClassUnitRegistersWhatExistsWithItsTexts) {
  TZefaHookScope scope;
  std::vector<std::string> levels, descs, modules;
  RegisterZefaPropertiesProc = [&](const TClassInfo* c, const std::string& b, const std::string& i,
                                   const std::string& d, const std::string& h) {
    // Joins the four property lists with slashes, and an empty list leaves its slash standing.
    // "TZefaComponent:Name/Locked;Tag/DevLocked/" therefore means Name, then Locked and Tag, then
    // DevLocked, then nothing.
    levels.push_back(c->Name() + ":" + b + "/" + i + "/" + d + "/" + h);
  };
  SetPropDescProc = [&](const TClassInfo* c, const std::string& p, const std::string& t) {
    descs.push_back(c->Name() + "." + p + "=" + t);
  };
  RegisterZefaModuleClassesProc = [&](const std::string& m, const TZefaClassList& cl) {
    for (auto* c : cl) modules.push_back(m + ":" + c->Name());
  };
  // Translation applies to every text but Module's.
  TTransFunc oldTrans = TransHook;
  // Wraps each text visibly, so a description that went through translation can be told from one
  // that did not.
  TransHook = [](const std::string& s) { return "T(" + s + ")"; };
  ZefaClassRegister();
  // Put back before the first ASSERT, which leaves the test on failure and would otherwise keep
  // the wrapper in force for later tests.
  TransHook = oldTrans;
  // ASSERT and not EXPECT, because the next lines index the vector.
  ASSERT_GE(levels.size(), 2u);
  EXPECT_EQ(levels[0], "TZefaComponent:Name/Locked;Tag/DevLocked/");
  EXPECT_EQ(levels[1], "TZefaControl:Height;Left;Top;Width///");
  ASSERT_GE(modules.size(), 2u);
  EXPECT_EQ(modules[0], "ZFClass:TZefaComponent");
  EXPECT_EQ(modules[1], "ZFClass:TZefaControl");
  auto has = [&](const std::string& s) { return std::find(descs.begin(), descs.end(), s) != descs.end(); };
  // The description and the part after the bar are translated as one string: the closing bracket
  // comes after "none".
  EXPECT_TRUE(has("TZefaComponent.OnAfterReport=T(This event is called after the entire report has printed.|none)"));
  EXPECT_TRUE(has("TZefaControl.LineStyle=T(The style (pattern) of the line  or border of the component.)"));
  // Module's text is never translated; rows of classes not defined yet are skipped.
  bool sawModuleRow = false;
  // Searches the whole table by property name. The flag proves that a Module row was met, as the
  // check inside the loop would pass unnoticed if there were none.
  for (int i = 0; i < ZefaClassPropDescCount; ++i)
    if (std::string(ZefaClassPropDescs[i].PropName) == "Module") {
      sawModuleRow = true;
      EXPECT_FALSE(ZefaClassPropDescs[i].Translate);
    }
  EXPECT_TRUE(sawModuleRow);
  // Pins the table's size, so adding or removing a row means changing this number too.
  EXPECT_EQ(ZefaClassPropDescCount, 40);
}

// Samples single entries of the settings and tables by index; inserting a row ahead of a sampled
// one shifts it and fails the test.
TEST(RegistrationQueue, DefineSettingsAndTables) {
  EXPECT_EQ(ZefaTitle, "Zefa Reports 4.0");
  EXPECT_EQ(PaperSize, -1);
  EXPECT_DOUBLE_EQ(PaperHeight, 11.0);
  EXPECT_EQ(EventDelays[13], 600);
  EXPECT_EQ(LargeTimeouts[0], 50);
  EXPECT_EQ(PreviewGridColor, 0x00FFFF00);
  EXPECT_DOUBLE_EQ(LineWidths[6], 2.25);
  EXPECT_EQ(DataProtocolVersion, 30003);
  // Name is a C string, so the contents are compared and not the pointers.
  EXPECT_STREQ(BinNames[0].Name, "Default");
  EXPECT_EQ(BinNames[0].Bin, -1);
  EXPECT_EQ(BinNames[12].Bin, 14);
  EXPECT_STREQ(BinNames[13].Name, "Form Source");
  EXPECT_EQ(TypeInfoZefaFillStyle()->EnumName(fsNone), "fsNone");
}

TEST(MethodList, RemoveTakesTheLaterCopyAndDataOperationsReachEveryEntry) {
  struct Listener {
    std::vector<int>* log;
    int id;
    // Logs who heard and what was passed in one number: listener 1 with parameter 7 gives 1 * 10 +
    // 7 = 17, listener 2 gives 27.
    void Hear(TZefaComponent*, void* p) { log->push_back(id * 10 + *static_cast<int*>(p)); }
    void Other(TZefaComponent*, void*) {}
  };
  std::vector<int> log;
  Listener a{&log, 1}, b{&log, 2};
  TZefaMethodList list;
  auto ma = ListenerMethod(&a, &Listener::Hear);
  // Add returns the index of the new entry.
  EXPECT_EQ(list.Add(ma), 0);
  list.Add(ListenerMethod(&b, &Listener::Hear));
  list.Add(ma);
  list.Add(ListenerMethod(&a, &Listener::Other));
  // The list is a.Hear, b.Hear, a.Hear, a.Other. Removing the later copy leaves a, b, a; removing
  // the first would leave b, a, a and fail the check of entry 0.
  list.Remove(ma);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0).Data, &a);
  EXPECT_EQ(list.Items(1).Data, &b);
  auto* page = Create<fakes::FakePage>(nullptr);
  int param = 7;
  // Calls the entries in list order. Other is called as well but writes nothing, hence two numbers
  // from three entries.
  page->CallListeners(&list, &param);
  EXPECT_EQ(log, (std::vector<int>{17, 27}));
  // Turns the data of both entries of a into b, so all three entries now belong to b and
  // RemoveData empties the list in one call. Either operation stopping at its first match would
  // leave a count above 0.
  list.ReplaceData(&a, &b);
  list.RemoveData(&b);
  EXPECT_EQ(list.Count(), 0);
  // A null list is accepted and calls nobody.
  page->CallListeners(nullptr, &param);
  page->free();
}

TEST(PersistentList, ItemsByClassName) {
  fakes::DefineTestClasses();
  auto* page = Create<fakes::FakePage>(nullptr);
  auto* list = Create<TZefaPersistentList>();
  // CreateItem finds classes by registered name, so this one has to be registered before it is
  // asked for below.
  RegisterClass(TZefaComponentList::StaticClass());
  TPersistent* comp = list->CreateItem("tzefatestbox", page);
  ASSERT_NE(comp, nullptr);
  // The item reports the name as its class declares it, not in the lower case used to ask for it.
  EXPECT_EQ(comp->ClassName(), "TZefaTestBox");
  // CreateItem passes its second argument on as the owner when the class is a component. The cast
  // is valid only because this item is one.
  EXPECT_EQ(static_cast<TComponent*>(comp)->Owner(), page);
  TPersistent* bare = list->CreateItem("TZefaComponentList", page);
  ASSERT_NE(bare, nullptr);
  list->Add(comp);
  list->Add(bare);
  // An unknown name throws and does not return null, so callers need no null check but must expect
  // the exception.
  EXPECT_THROW(list->CreateItem("TMissingItem", page), EClassNotFound);
  // The page frees the component, the list the bare item.
  list->free();
  page->free();
}

TEST(RegistrationQueue, ProjectAndStandardUnitsRegisterTheirClassesInOrder) {
  TZefaHookScope scope;
  std::vector<std::string> groups, components, modules, levels;
  RegisterZefaGroupProc = [&](const std::string& g, const std::string& c) { groups.push_back(g + "=" + c); };
  RegisterZefaComponentsProc = [&](const std::string& g, const TZefaClassList& cl) {
    // The group goes in front of each class name; a class registered with an empty group shows as
    // ":TZefaReport".
    for (auto* c : cl) components.push_back(g + ":" + c->Name());
  };
  RegisterZefaModuleClassesProc = [&](const std::string& m, const TZefaClassList& cl) {
    for (auto* c : cl) modules.push_back(m + ":" + c->Name());
  };
  RegisterZefaPropertiesProc = [&](const TClassInfo* c, const std::string& b, const std::string& i,
                                   const std::string& d, const std::string& h) {
    levels.push_back(c->Name() + ":" + b + "/" + i + "/" + d + "/" + h);
  };
  // The order of these two calls fixes the order of the expected lists below.
  ProjectRegister();
  StandardComponentsRegister();
  // ProjectRegister announces no group of its own: its two classes are registered under the empty
  // name, so only "Standard" appears.
  EXPECT_EQ(groups, std::vector<std::string>{"Standard=Standard"});
  EXPECT_EQ(components, (std::vector<std::string>{":TZefaReport", ":TZefaProjectManager", "Standard:TZefaText",
                                                  "Standard:TZefaMemo", "Standard:TZefaSection",
                                                  "Standard:TZefaBitmap", "Standard:TZefaMetaFile",
                                                  "Standard:TZefaFontMaster", "Standard:TZefaPageNumInit"}));
  EXPECT_EQ(modules, (std::vector<std::string>{"ZFProj:TZefaReport", "ZFProj:TZefaProjectManager",
                                               "ZFCsStd:TZefaText", "ZFCsStd:TZefaMemo", "ZFCsStd:TZefaSection",
                                               "ZFCsStd:TZefaBitmap", "ZFCsStd:TZefaMetaFile",
                                               "ZFCsStd:TZefaFontMaster", "ZFCsStd:TZefaPageNumInit"}));
  // Levels are looked up by content and not by position, so further rows or another order among
  // them do not fail this test.
  auto has = [&](const std::string& s) { return std::find(levels.begin(), levels.end(), s) != levels.end(); };
  EXPECT_TRUE(has("TZefaReport:Copies;FirstPage;PageList;PaperSize/AlwaysGenerate;Parameters;PIVars//"));
  EXPECT_TRUE(has("TZefaProjectManager:Units/Parameters;PIVars;UnitsFactor/AdminPassword;Categories/"));
  EXPECT_TRUE(has("TZefaCustomText:Color;Font;FontJustify;Text/FontMirror//"));
  EXPECT_TRUE(has("TZefaPageNumInit:InitValue/InitDataField;InitDataView//"));
}

TEST(RegistrationQueue, ReportLayoutClassesRegisterInTheReportGroupWithLevelsAndDescriptions) {
  TZefaHookScope scope;
  std::vector<std::string> groups, components, modules, levels;
  std::map<std::string, std::string> descs;
  RegisterZefaGroupProc = [&](const std::string& g, const std::string& c) { groups.push_back(g + "=" + c); };
  RegisterZefaComponentsProc = [&](const std::string& g, const TZefaClassList& cl) {
    for (auto* c : cl) components.push_back(g + ":" + c->Name());
  };
  RegisterZefaModuleClassesProc = [&](const std::string& m, const TZefaClassList& cl) {
    for (auto* c : cl) modules.push_back(m + ":" + c->Name());
  };
  RegisterZefaPropertiesProc = [&](const TClassInfo* c, const std::string& b, const std::string& i,
                                   const std::string& d, const std::string& h) {
    levels.push_back(c->Name() + ":" + b + "/" + i + "/" + d + "/" + h);
  };
  SetPropDescProc = [&](const TClassInfo* c, const std::string& p, const std::string& t) {
    // emplace refuses a key it already has, so a property described twice for the same class fails
    // here, with the key in the message.
    EXPECT_TRUE(descs.emplace(c->Name() + "." + p, t).second) << c->Name() << "." << p;
  };
  // Cleared first, so that finding them set afterwards proves ReportComponentsRegister installed
  // them.
  CreateDataTextControlProc = nullptr;
  CreateDataMemoControlProc = nullptr;
  ReportComponentsRegister();
  EXPECT_EQ(groups, std::vector<std::string>{"Report=Report"});
  EXPECT_TRUE(CreateDataTextControlProc);
  EXPECT_TRUE(CreateDataMemoControlProc);
  EXPECT_EQ(components,
            (std::vector<std::string>{"Report:TZefaDataText", "Report:TZefaDataMemo", "Report:TZefaCalcText", "Report:TZefaDataMirrorSection",
                                      "Report:TZefaRegion", "Report:TZefaBand", "Report:TZefaDataBand",
                                      "Report:TZefaDataCycle", "Report:TZefaCalcOp", "Report:TZefaCalcTotal",
                                      "Report:TZefaCalcController"}));
  // The order differs from the component list: here all ZFCsData classes come before the ZFCsRpt
  // ones, while on the palette the bands stand between the mirror section and the calculation
  // classes.
  EXPECT_EQ(modules, (std::vector<std::string>{"ZFCsData:TZefaDataText", "ZFCsData:TZefaDataMemo",
                                               "ZFCsData:TZefaCalcText",
                                               "ZFCsData:TZefaDataMirrorSection", "ZFCsData:TZefaCalcOp",
                                               "ZFCsData:TZefaCalcTotal", "ZFCsData:TZefaCalcController",
                                               "ZFCsRpt:TZefaRegion", "ZFCsRpt:TZefaBand", "ZFCsRpt:TZefaDataBand",
                                               "ZFCsRpt:TZefaDataCycle"}));
  // The complete list in order, including TZefaCalcVariable and TZefaIterateBand, which have
  // levels but are not registered as components.
  EXPECT_EQ(levels, (std::vector<std::string>{
                        "TZefaDataText:DataField;DataView/LookupDataView;LookupField;LookupDisplay//Text",
                        "TZefaDataMemo:DataField;DataView/ContainsRTF//Text",
                        "TZefaCalcText:CalcType;Controller;DataView;DataField;DisplayFormat/"
                        "CountBlanks;CountValue;DisplayType;Initializer;RunningTotal//Text",
                        "TZefaCalcVariable:DestParam;DisplayFormat/DisplayType;DestPIVar//",
                        "TZefaCalcOp:Operator;Src1CalcVar;Src1DataField;Src1DataView;Src1Value;Src2CalcVar;"
                        "Src2DataField;Src2DataView;Src2Value;/Src1Function;Src2Function//",
                        "TZefaCalcTotal:CalcType;Controller;DataView;DataField;DisplayFormat/"
                        "CountBlanks;CountValue;Initializer;RunningTotal//",
                        "TZefaCalcController:InitValue/InitCalcVar;InitDataField//",
                        "TZefaDataMirrorSection:DataField;DataView;DataMirrors/CompareCase//",
                        "TZefaRegion:Height;Left;Top;Width/Columns;ColumnSpacing//DisplayOn;Mirror",
                        "TZefaBand:BandStyle;ControllerBand;Height/AllowSplit;GroupDataView;GroupKey//"
                        "Anchor;DisplayOn;Mirror",
                        "TZefaIterateBand:/KeepBodyTogether;KeepRowTogether;OrphanRows;WidowRows//",
                        "TZefaDataBand:DataView/DetailKey;MasterDataView;MasterKey;SortKey//",
                        "TZefaDataCycle:DataView/DetailKey;MasterDataView;MasterKey;SortKey//"}));
  // Every described property exists on its class.
  for (const auto& [key, text] : descs) {
    // Splits the key back into class and property: "TZefaBand.OnGetGroup" gives "TZefaBand" and
    // "OnGetGroup".
    const auto dot = key.find('.');
    const TClassInfo* c = FindClassInfo(key.substr(0, dot));
    // Must stop the test on null, since the next line calls through the pointer.
    ASSERT_NE(c, nullptr) << key;
    EXPECT_NE(c->FindProp(key.substr(dot + 1)), nullptr) << key;
    EXPECT_FALSE(text.empty()) << key;
  }
  // Has to stand before the lookups below: operator[] on a map adds an empty entry for a missing
  // key and would change the size.
  EXPECT_EQ(descs.size(), 94u);
  // Compares from the bar onwards, bar included. Without a bar find returns npos and substr
  // throws, which also fails the test.
  EXPECT_EQ(descs["TZefaCalcText.OnCalcValue"].substr(descs["TZefaCalcText.OnCalcValue"].find('|')),
            "|Value: extended - The calculation value.");
  EXPECT_EQ(descs["TZefaIterateBand.WidowRows"], descs["TZefaIterateBand.OrphanRows"]);
  // The event's text and its parameter list, split at the bar.
  const std::string& onGetGroup = descs["TZefaBand.OnGetGroup"];
  EXPECT_EQ(onGetGroup.substr(onGetGroup.find('|')), "|Value: string - The group value.");
  EXPECT_EQ(descs["TZefaRegion.ColumnSpacing"], descs["TZefaIterateBand.ColumnSpacing"]);
  EXPECT_EQ(descs["TZefaDataCycle.DetailKey"], descs["TZefaDataBand.DetailKey"]);
}

// Runs the same checks over two units from a table. The classes must match in full and in order,
// the levels are only sampled.
TEST(RegistrationQueue, DrawingAndBarCodeUnitsRegisterTheirClassesLevelsAndTexts) {
  struct Case {
    void (*Register)();
    const char* group;
    std::vector<std::string> classes;
    std::vector<std::string> someLevels;
  } cases[] = {
      {DrawingComponentsRegister,
       "Graphics=Drawing",
       {"TZefaLine", "TZefaHLine", "TZefaVLine", "TZefaRectangle", "TZefaSquare", "TZefaEllipse", "TZefaCircle"},
       {"TZefaGraphicBase:/Height;Left;Top;Width/Cursor/", "TZefaLine:/Color;LineStyle;LineWidth;LineWidthType//NESW"}},
      {BarCodeComponentsRegister,
       "BarCodes=Bar Code",
       {"TZefaPostNetBarCode", "TZefaI2of5BarCode", "TZefaCode39BarCode", "TZefaCode128BarCode", "TZefaUPCBarCode",
        "TZefaEANBarCode"},
       {"TZefaCode128BarCode:/CodePage//UseChecksum"}},
  };
  for (const Case& c : cases) {
    // Each case starts with its own scope and recorders. The lambdas below hold references to this
    // iteration's locals, so they have to be set anew every time round.
    TZefaHookScope scope;
    std::vector<std::string> groups, components, levels;
    std::map<std::string, std::string> descs;
    RegisterZefaGroupProc = [&](const std::string& g, const std::string& t) { groups.push_back(g + "=" + t); };
    RegisterZefaComponentsProc = [&](const std::string&, const TZefaClassList& cl) {
      for (auto* k : cl) components.push_back(k->Name());
    };
    RegisterZefaPropertiesProc = [&](const TClassInfo* k, const std::string& b, const std::string& i,
                                     const std::string& d, const std::string& h) {
      levels.push_back(k->Name() + ":" + b + "/" + i + "/" + d + "/" + h);
    };
    SetPropDescProc = [&](const TClassInfo* k, const std::string& p, const std::string& t) {
      // Unlike in the report test, a repeated key is ignored here and the first text stays.
      descs.emplace(k->Name() + "." + p, t);
    };
    c.Register();
    EXPECT_EQ(groups, std::vector<std::string>{c.group});
    EXPECT_EQ(components, c.classes);
    // In "TZefaLine:/Color;LineStyle;LineWidth;LineWidthType//NESW" the first and third lists are
    // empty and the fourth holds NESW.
    for (const std::string& l : c.someLevels) EXPECT_NE(std::find(levels.begin(), levels.end(), l), levels.end()) << l;
    // Every described property is published by its class or a descendant
    // listed on the palette.
    for (const auto& [key, text] : descs) {
      const auto dot = key.find('.');
      const TClassInfo* k = FindClassInfo(key.substr(0, dot));
      ASSERT_NE(k, nullptr) << key;
      bool found = k->FindProp(key.substr(dot + 1)) != nullptr;
      // A base class may have a description for a property that only its descendants publish.
      // InheritsFrom limits the search to those, so an unrelated class with a property of the same
      // name does not count.
      for (const std::string& name : c.classes)
        if (const TClassInfo* leaf = FindClassInfo(name); leaf->InheritsFrom(*k))
          found = found || leaf->FindProp(key.substr(dot + 1)) != nullptr;
      EXPECT_TRUE(found) << key;
      EXPECT_FALSE(text.empty()) << key;
    }
  }
}
