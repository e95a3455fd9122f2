// Palette groups and components, broadcasters, project editors and designers,
// plug-in toolbars and tool windows through the runtime's hooks: duplicates,
// the settings that move or hide a component, images, package purges.
#include <gtest/gtest.h>

#include <QtWidgets/QTabWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "designer/core/editor_registries.h"
#include "designer/core/package_reg.h"
#include "designer/core/plugin_registries.h"
#include "platform/settings_store.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_component.h"

namespace zefa::designer {

namespace {
// Null between tests, so a plug-in freed at such a time notes nothing. The fixture points it at
// its notes list.
std::vector<std::string>* journal = nullptr;
void Note(const std::string& Text) {
  if (journal) journal->push_back(Text);
}
}  // namespace

// Records what it is told; its destructor says when it is freed.
class TPlugTestEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TPlugTestEditor)
 public:
  TPlugTestEditor() = default;
  ~TPlugTestEditor() override { Note("TPlugTestEditor freed"); }
  // Uses the run-time class name, so a derived editor reports itself under its own name through
  // this one method.
  void AfterProjectOpen() override { Note(ClassType().Name() + " opened"); }
};
ZF_DEFINE_CLASS(TPlugTestEditor, TZefaMasterProjectEditor, "plugtest")

class TPlugTestOtherEditor : public TPlugTestEditor {
  ZF_CLASS(TPlugTestOtherEditor)
 public:
  TPlugTestOtherEditor() = default;
  // The base destructor runs after this one, so freeing a TPlugTestOtherEditor leaves two notes:
  // its own and then "TPlugTestEditor freed".
  ~TPlugTestOtherEditor() override { Note("TPlugTestOtherEditor freed"); }
};
ZF_DEFINE_CLASS(TPlugTestOtherEditor, TPlugTestEditor, "plugtest")

// Takes no events at all.
class TPlugTestDeafEditor : public TZefaProjectEditor {
  ZF_CLASS(TPlugTestDeafEditor)
 public:
  TPlugTestDeafEditor() = default;
};
ZF_DEFINE_CLASS(TPlugTestDeafEditor, TZefaProjectEditor, "plugtest")

class TPlugTestDesigner : public TZefaProjectDesigner {
  ZF_CLASS(TPlugTestDesigner)
 public:
  TPlugTestDesigner() = default;
  // Cuts off the nine letters of "TPlugTest", so TPlugTestSecondDesigner gets the title
  // SecondDesigner.
  void GetTitle(std::string& Title) override { Title = ClassType().Name().substr(9); }
  void Dock(TZefaWidget Sheet) override {
    // Noting the sheet's name shows that the page was already named when the designer was docked.
    Note("dock " + static_cast<QWidget*>(Sheet)->objectName().toStdString());
  }
  void Undock() override { Note("undock " + ClassType().Name()); }
};
ZF_DEFINE_CLASS(TPlugTestDesigner, TZefaProjectDesigner, "plugtest")

class TPlugTestSecondDesigner : public TPlugTestDesigner {
  ZF_CLASS(TPlugTestSecondDesigner)
 public:
  TPlugTestSecondDesigner() = default;
};
ZF_DEFINE_CLASS(TPlugTestSecondDesigner, TPlugTestDesigner, "plugtest")

class TPlugTestToolbar : public TZefaProjectToolbar {
  ZF_CLASS(TPlugTestToolbar)
 public:
  TPlugTestToolbar() = default;
  void CreateItems() override { Note("items"); }
};
ZF_DEFINE_CLASS(TPlugTestToolbar, TZefaProjectToolbar, "plugtest")

class TPlugTestToolWindow : public TZefaProjectToolWindow {
  ZF_CLASS(TPlugTestToolWindow)
 public:
  TPlugTestToolWindow() = default;
};
ZF_DEFINE_CLASS(TPlugTestToolWindow, TZefaProjectToolWindow, "plugtest")

namespace {

// Each test starts with empty registries, the hooks installed and a settings file of its own. The
// package is a bare record without a library behind it, enough to mark who owns a registration.
class PluginRegistriesTest : public ::testing::Test {
 protected:
  TZefaHookScope hooks;
  std::vector<std::string> notes;
  std::string dir;
  std::unique_ptr<platform::SettingsStore> previous;
  TZefaPackageReg package;

  void SetUp() override {
    journal = &notes;
    ClearPluginRegistries();
    InstallPluginRegistryHooks();
    // The process number in the name keeps test processes that run side by side out of each
    // other's settings.
    dir = ::testing::TempDir() + "plugreg_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    previous = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir + "/settings.ini"));
    package.FileName = "pkg.so";
  }
  void TearDown() override {
    // Frees the editors, whose destructors still write notes, so the journal is dropped last.
    // CurrentPackage is reset because it may point at this fixture's own record, which is about to
    // go.
    ClearPluginRegistries();
    CurrentPackage = nullptr;
    platform::InstallSettingsStore(std::move(previous));
    std::filesystem::remove_all(dir);
    journal = nullptr;
  }
  // Returns the file's raw text, so a comparison shows any change on disk, even one that would
  // read back as the same values.
  std::string SettingsText() {
    std::ifstream in(dir + "/settings.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(PluginRegistriesTest, GroupsKeepTheFirstRegistrationAndFallBackToTheDefaultBitmap) {
  RegisterZefaGroup("Standard", "Standard components");
  // Names are compared without regard to case, so this is the same group again. The first caption
  // stays and no second record is made.
  RegisterZefaGroup("STANDARD", "Again");
  // A group named like one of the library's images takes it.
  RegisterZefaGroup("DataConOn", "Lit");
  ASSERT_EQ(GroupRegs().size(), 2u);
  EXPECT_EQ(FindGroup("standard")->Caption, "Standard components");
  EXPECT_EQ(FindGroup("nothing"), nullptr);
  // Needed for the comparisons below to mean anything: two null images would be equal as well.
  ASSERT_FALSE(DefaultBitmap().isNull());
  EXPECT_EQ(GroupRegs()[0]->Bitmap, DefaultBitmap());
  EXPECT_EQ(GroupRegs()[1]->Bitmap, DataLightBitmap(1));
  EXPECT_NE(GroupRegs()[1]->Bitmap, DefaultBitmap());
}

TEST_F(PluginRegistriesTest, ComponentsKeepTheirFirstRecordAndReadTheirSettingsWithoutCreatingKeys) {
  TClassInfo plain{"TPlugTestPlain", &TZefaComponent::StaticClass(), "plugtest"};
  TClassInfo moved{"TPlugTestMoved", &TZefaComponent::StaticClass(), "plugtest"};
  TClassInfo hidden{"TPlugTestHidden", &TZefaComponent::StaticClass(), "plugtest"};
  TClassInfo notHidden{"TPlugTestNotHidden", &TZefaComponent::StaticClass(), "plugtest"};
  // Named like the library's 16-pixel data view image.
  TClassInfo withImage{"DataViews", &TZefaComponent::StaticClass(), "plugtest"};
  auto& settings = platform::Settings();
  settings.WriteString(std::string(kComponentsKey) + "TPlugTestMoved", "Group", "Other");
  // Stored in lower case on purpose: the class name must find its key in any spelling.
  settings.WriteString(std::string(kComponentsKey) + "tplugtesthidden", "Hidden", "1");
  // A value of 2 does not hide the component, unlike the 1 above.
  settings.WriteString(std::string(kComponentsKey) + "TPlugTestNotHidden", "Hidden", "2");
  ASSERT_TRUE(settings.Save());
  // Taken after the save and before anything registers, as the state the file must still have at
  // the end.
  const std::string before = SettingsText();

  RegisterZefaComponents("Standard", {&plain, &moved, &hidden, &notHidden, &withImage});
  // The second registration of plain is ignored as a whole: the count stays 5 and its group stays
  // Standard.
  RegisterZefaComponents("Late", {&plain});

  ASSERT_EQ(ComponentRegs().size(), 5u);
  struct Case {
    const TClassInfo* Class;
    const char* Group;
    bool Hidden;
  } cases[] = {{&plain, "Standard", false},
               {&moved, "Other", false},
               {&hidden, "Standard", true},
               {&notHidden, "Standard", false},
               {&withImage, "Standard", false}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Class->Name());
    EXPECT_EQ(ComponentRegs()[i]->ComponentClass, cases[i].Class);
    // For moved the group in the settings wins over the one it was registered with; the others
    // keep Standard.
    EXPECT_EQ(ComponentRegs()[i]->Group, cases[i].Group);
    EXPECT_EQ(ComponentRegs()[i]->Hidden, cases[i].Hidden);
  }
  EXPECT_EQ(FindComponentClass("tplugtestplain"), &plain);
  EXPECT_EQ(GetClass("TPlugTestPlain"), &plain);  // streamable now

  const TProjectImages* images = ProjectImages();
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(images->ProjectManagerImage, 0);
  EXPECT_EQ(images->GlobalPageImage, 5);
  EXPECT_EQ(images->DefaultImage, 4);
  // Without a picture of its own a component shares the default image and adds none to the list.
  // Here withImage alone adds one: the fixed images take 0 to 5, it gets 6, and the list ends at
  // seven.
  EXPECT_EQ(ComponentImageIndex(&plain), images->DefaultImage);
  EXPECT_EQ(ComponentImageIndex(&withImage), 6);
  ASSERT_EQ(images->Images.size(), 7u);
  // The corner colour is the transparent one.
  EXPECT_EQ(qAlpha(images->Images[6].pixel(0, 0)), 0);
  // A class that was not registered as a component has no image index, not even the default's.
  EXPECT_EQ(ComponentImageIndex(&TZefaComponent::StaticClass()), -1);

  // Registering may read the settings but not write them. The store is unchanged, the file has the
  // same text, and looking up a component without settings has not left an empty key behind.
  EXPECT_FALSE(platform::Settings().Modified());
  EXPECT_EQ(SettingsText(), before);
  EXPECT_FALSE(platform::Settings().KeyExists(std::string(kComponentsKey) + "TPlugTestPlain"));
}

TEST_F(PluginRegistriesTest, BroadcastersReachTheEditorsThatTakeTheirEventsInRegistrationOrder) {
  TZefaEventHandler* handler = RegisterZefaEventHandler(TZefaProjectEventHandler::StaticClass());
  ASSERT_NE(handler, nullptr);
  // There is one broadcaster for each class, so a second request returns the first object.
  EXPECT_EQ(RegisterZefaEventHandler(TZefaProjectEventHandler::StaticClass()), handler);
  EXPECT_EQ(RegisterZefaEventHandler(TZefaProjectEditor::StaticClass()), nullptr);  // no broadcaster
  RegisterZefaProjectEditor(TPlugTestOtherEditor::StaticClass());
  RegisterZefaProjectEditor(TPlugTestDeafEditor::StaticClass());
  RegisterZefaProjectEditor(TPlugTestEditor::StaticClass());
  RegisterZefaProjectEditor(TPlugTestOtherEditor::StaticClass());
  // Four calls make three records, since TPlugTestOtherEditor is there twice. The deaf editor is
  // among the three but does not get connected below, which leaves two in the broadcaster.
  EXPECT_EQ(ProjectEditorRegs().size(), 3u);

  ConnectEventHandlers();
  ConnectEventHandlers();  // nothing twice
  ASSERT_EQ(handler->Editors.size(), 2u);
  static_cast<TZefaProjectEventHandler*>(handler)->AfterProjectOpen();
  // The order is that of registration. The base class was registered last, so it is told last.
  EXPECT_EQ(notes, (std::vector<std::string>{"TPlugTestOtherEditor opened", "TPlugTestEditor opened"}));
}

TEST_F(PluginRegistriesTest, UnregisteringAPackageFreesItsEditorsAndTakesThemOutOfTheLibrarysBroadcasters) {
  auto* handler =
      static_cast<TZefaProjectEventHandler*>(RegisterZefaEventHandler(TZefaProjectEventHandler::StaticClass()));
  RegisterZefaProjectEditor(TPlugTestEditor::StaticClass());
  // Everything registered until this is set back to null is recorded as the package's. The
  // broadcaster and the first editor were registered before it and stay with the library.
  CurrentPackage = &package;
  RegisterZefaProjectEditor(TPlugTestOtherEditor::StaticClass());
  RegisterZefaProjectToolbar(TPlugTestToolbar::StaticClass());
  RegisterZefaProjectToolWindow(TPlugTestToolWindow::StaticClass());
  RegisterZefaGroup("PkgGroup", "From the package");
  CurrentPackage = nullptr;
  ConnectEventHandlers();

  UnregisterPluginItems(&package);
  EXPECT_EQ(ProjectEditorRegs().size(), 1u);
  EXPECT_TRUE(ProjectToolbarRegs().empty());
  EXPECT_TRUE(ProjectToolWindowRegs().empty());
  EXPECT_EQ(FindGroup("PkgGroup"), nullptr);
  // Searched for instead of comparing the whole list, because the base destructor and the toolbar
  // leave notes of their own.
  EXPECT_NE(std::find(notes.begin(), notes.end(), "TPlugTestOtherEditor freed"), notes.end());
  notes.clear();
  handler->AfterProjectOpen();  // the freed editor is not reached
  EXPECT_EQ(notes, std::vector<std::string>{"TPlugTestEditor opened"});
}

TEST_F(PluginRegistriesTest, ClearingForgetsTheBroadcasterGlobalsAndFreesEveryEditor) {
  // The global holds a plain pointer to a broadcaster that the registries free. Clearing must set
  // it to null, or later events would go to a freed object.
  ProjectEventHandler =
      static_cast<TZefaProjectEventHandler*>(RegisterZefaEventHandler(TZefaProjectEventHandler::StaticClass()));
  RegisterZefaProjectEditor(TPlugTestEditor::StaticClass());
  ClearPluginRegistries();
  EXPECT_EQ(ProjectEventHandler, nullptr);
  EXPECT_EQ(notes, std::vector<std::string>{"TPlugTestEditor freed"});
  // A second run builds the same.
  InstallPluginRegistryHooks();
  RegisterZefaProjectEditor(TPlugTestEditor::StaticClass());
  EXPECT_EQ(ProjectEditorRegs().size(), 1u);
}

TEST_F(PluginRegistriesTest, DesignersGetPagesInRegistrationOrderAndAreUndockedBeforeNewOnes) {
  RegisterZefaProjectDesigner(TPlugTestDesigner::StaticClass());
  RegisterZefaProjectDesigner(TPlugTestSecondDesigner::StaticClass());
  RegisterZefaProjectDesigner(TPlugTestDesigner::StaticClass());
  // The third call repeats the first class and is ignored, so two pages are made below.
  ASSERT_EQ(ProjectDesignerRegs().size(), 2u);
  // A designer is a project editor too, listed once.
  EXPECT_EQ(ProjectEditorRegs().size(), 2u);

  QTabWidget tabs;
  CreateDesignerTabs(&tabs);
  ASSERT_EQ(tabs.count(), 2);
  EXPECT_EQ(tabs.widget(0)->objectName(), "ToolTabSheet_0");
  EXPECT_EQ(tabs.tabText(0), "Designer");
  EXPECT_EQ(tabs.tabText(1), "SecondDesigner");
  EXPECT_EQ(notes, (std::vector<std::string>{"dock ToolTabSheet_0", "dock ToolTabSheet_1"}));

  notes.clear();
  // Building again first undocks every old designer and then docks them all, with the page numbers
  // starting at 0 again. The count stays 2, so the old pages are replaced and not added to.
  CreateDesignerTabs(&tabs);
  EXPECT_EQ(tabs.count(), 2);
  EXPECT_EQ(notes, (std::vector<std::string>{"undock TPlugTestDesigner", "undock TPlugTestSecondDesigner",
                                             "dock ToolTabSheet_0", "dock ToolTabSheet_1"}));
  // Called while the tab control is still alive, since undocking also removes its pages.
  UndockDesigners();
  EXPECT_EQ(tabs.count(), 0);
}

TEST_F(PluginRegistriesTest, ToolbarsAndToolWindowsHaveOneRecordPerClass) {
  RegisterZefaProjectToolbar(TPlugTestToolbar::StaticClass());
  RegisterZefaProjectToolbar(TPlugTestToolbar::StaticClass());
  RegisterZefaProjectToolWindow(TPlugTestToolWindow::StaticClass());
  RegisterZefaProjectToolWindow(TPlugTestToolWindow::StaticClass());
  EXPECT_EQ(ProjectToolbarRegs().size(), 1u);
  EXPECT_EQ(ProjectToolWindowRegs().size(), 1u);
  // The toolbar makes its items when its record is made. The repeated call adds no record, so the
  // items are not made twice.
  EXPECT_EQ(notes, std::vector<std::string>{"items"});
}

}  // namespace
}  // namespace zefa::designer
