// Design-time packages built beside the tests: loading, registering under
// the package, a unit that raises, a package without units, a library that
// is no package, a file that is no library, and unregistering without
// unmapping.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "designer/core/editor_registries.h"
#include "designer/core/main_form.h"
#include "designer/core/packages.h"
#include "designer/core/plugin_registries.h"
#include <QtWidgets/QMenu>
#include "runtime/model/tool_menu_events.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/property_editors.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {
namespace {

// The registries and the message service belong to the process, so they are emptied before each
// test as well as after it. The hooks are installed afterwards, since packages register through
// them.
class PackagesTest : public ::testing::Test {
 protected:
  TZefaHookScope hooks;
  std::vector<std::string> messages;
  std::unique_ptr<platform::UiServices> saved;

  struct Recording : platform::UiServices {
    std::vector<std::string>* Out;
    explicit Recording(std::vector<std::string>* o) : Out(o) {}
    // Keeps the text and answers with the default button, so a failing package cannot stop the run
    // at a dialog.
    int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
      Out->push_back(Text);
      return Default;
    }
  };
  void SetUp() override {
    ClearPackages();
    ClearEditorRegistries();
    ClearPluginRegistries();
    InstallEditorRegistryHooks();
    InstallPluginRegistryHooks();
    saved = platform::InstallServices(std::make_unique<Recording>(&messages));
  }
  void TearDown() override {
    ClearPackages();
    ClearEditorRegistries();
    ClearPluginRegistries();
    platform::InstallServices(std::move(saved));
  }
  static const TClassInfo* Class(const char* Name) { return FindClassInfo(Name); }
  // Searches the process's own memory map, which Linux provides as a text file. The path is made
  // canonical first because the map lists resolved names; canonical throws if the file does not
  // exist.
  static bool Mapped(const std::string& File) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream s;
    s << maps.rdbuf();
    return s.str().find(std::filesystem::canonical(File).string()) != std::string::npos;
  }
};

// The unit's first letter is made upper case and the rest lower, whatever the spelling in the
// package's list: mYuNiT becomes Myunit. An exported procedure has to be spelled in just that way
// to be found.
TEST_F(PackagesTest, RegisterProcedureNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Units", "ZefaRegister_Units"}, {"PKGEDITORS", "ZefaRegister_Pkgeditors"}, {"mYuNiT", "ZefaRegister_Myunit"}};
  for (auto [unit, proc] : cases) EXPECT_EQ(RegisterProcName(unit), proc);
}

TEST_F(PackagesTest, AWorkingPackageRegistersUnderItselfAndUnregisters) {
  const TTypeInfo& intType = *TypeInfoInteger();
  TZefaPackageReg* pkg = LoadZefaPackage(ZF_TEST_PACKAGE_WORKING, true);
  ASSERT_NE(pkg, nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(pkg->Description, "Working test package");
  EXPECT_EQ(pkg->ResourcePrefix, ":/libzefa_test_package_working");
  ASSERT_EQ(PackageRegs().size(), 1u);
  // The class is found by name because it lives inside the package. The pointer is used again
  // after unregistering, which works because the library stays mapped.
  const TClassInfo* widget = Class("TPkgWidget");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(FindComponentEditor(widget), Class("TPkgWidgetEditor"));
  // The package's editor replaces the library's default for integers.
  EXPECT_EQ(FindPropertyEditor(&intType, widget, "Left"), Class("TPkgIntegerEditor"));
  ASSERT_NE(FindGroup("PkgGroup"), nullptr);
  EXPECT_EQ(FindGroup("PkgGroup")->Package, pkg);
  EXPECT_EQ(FindComponentClass("TPkgWidget"), widget);
  // The group's and the component's pictures come from the package's own
  // resources (a red and a blue square), not from the library's defaults.
  const QImage group = FindGroup("PkgGroup")->Bitmap.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(group.size(), QSize(24, 24));
  EXPECT_EQ(group.pixel(12, 12), qRgb(200, 30, 30));
  EXPECT_EQ(group.pixel(1, 1), qRgb(255, 255, 255));
  const TZefaComponentReg* widgetReg = nullptr;
  for (const auto& r : ComponentRegs())
    if (r->ComponentClass == widget) widgetReg = r.get();
  ASSERT_NE(widgetReg, nullptr);
  EXPECT_EQ(widgetReg->Bitmap.convertToFormat(QImage::Format_RGB32).pixel(12, 12), qRgb(30, 30, 200));
  ASSERT_EQ(ProjectEditorRegs().size(), 1u);
  EXPECT_EQ(ProjectEditorRegs()[0]->Package, pkg);
  // The package's project editor reaches the Tools menu through this broadcaster, so it must exist
  // and be connected before the window builds the menu.
  ToolMenuEventHandler = dynamic_cast<TZefaToolMenuEventHandler*>(
      RegisterZefaEventHandler(TZefaToolMenuEventHandler::StaticClass()));
  ConnectEventHandlers();
  {
    // The window has a block of its own, so its menu entry for the package's editor is gone before
    // the package is unregistered.
    TMainForm form;
    form.UpdateToolsMenu();
    EXPECT_EQ(form.ToolsMenu()->actions().back()->text(), "Package command");
  }

  // From here on pkg is not used again; the checks go through the registries and the class
  // pointer.
  UnregisterPackage(pkg);
  EXPECT_TRUE(PackageRegs().empty());
  EXPECT_EQ(FindComponentEditor(widget), nullptr);
  EXPECT_EQ(FindGroup("PkgGroup"), nullptr);
  EXPECT_EQ(FindComponentClass("TPkgWidget"), nullptr);
  EXPECT_TRUE(ProjectEditorRegs().empty());
  // The broadcaster was registered outside the package and stays, but it must let go of the
  // package's editor.
  EXPECT_TRUE(ToolMenuEventHandler->Editors.empty());
  // The package's integer editor had only taken precedence over the library's, so the default
  // answers again once it is gone.
  EXPECT_EQ(FindPropertyEditor(&intType, widget, "Left"), &TZefaIntegerPropertyEditor::StaticClass());
  // Never unmapped: objects of its classes may still be alive.
  EXPECT_TRUE(Mapped(ZF_TEST_PACKAGE_WORKING));
}

TEST_F(PackagesTest, AUnitThatRaisesIsToldOnceAndTheOthersStillRegister) {
  // One failing unit makes the whole load return null and keeps the package off the list, yet what
  // the second unit registered stays in force, as the component editor below shows.
  EXPECT_EQ(LoadZefaPackage(ZF_TEST_PACKAGE_RAISING, true), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "\"Class TPkgMissing not found\" occurred while registering package \"" +
                             std::string(ZF_TEST_PACKAGE_RAISING) + "\", unit \"First\"");
  EXPECT_TRUE(PackageRegs().empty());
  EXPECT_EQ(FindComponentEditor(Class("TPkgGadget")), Class("TPkgGadgetEditor"));
  // Must be reset after a raise too; otherwise whatever registers next would be put down to this
  // package.
  EXPECT_EQ(CurrentPackage, nullptr);
}

TEST_F(PackagesTest, APackageWithoutUnitsIsListedUnderItsFileName) {
  TZefaPackageReg* pkg = LoadZefaPackage(ZF_TEST_PACKAGE_BARE, true);
  ASSERT_NE(pkg, nullptr);
  // The package exports no description, so its file name without folder and extension takes the
  // place.
  EXPECT_EQ(pkg->Description, "libzefa_test_package_bare");
  EXPECT_EQ(ComponentEditorRegCount() + PropertyEditorRegCount(), 0);
  EXPECT_TRUE(messages.empty());
}

// Any shared library loads (the system's own included); one that does not
// say it is a package is refused by name and never listed.
TEST_F(PackagesTest, ALibraryWithoutThePackageExportsIsRefused) {
  // The refusal does not depend on whether the load is meant to register. It comes as an exception
  // for the caller to show, so no message box appears.
  for (const bool registering : {true, false}) {
    try {
      LoadZefaPackage(ZF_TEST_PACKAGE_PLAIN, registering);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      // Appended, not "literal" + string: GCC 12 warns falsely on that at -O3.
      EXPECT_EQ(std::string(e.what()),
                std::string("\"").append(ZF_TEST_PACKAGE_PLAIN).append("\" is not a design-time package of Zefa."));
    }
  }
  EXPECT_TRUE(PackageRegs().empty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(PackagesTest, FilesThatAreNoLibraryRaiseTheLoadersMessage) {
  const auto text = std::filesystem::temp_directory_path() / "zefa_pkg_test_x.so";
  std::ofstream(text) << "not a library\n";
  // One file exists but holds plain text, the other does not exist. Both must raise, and the text
  // must name the file so that the user knows which one failed.
  for (const std::string& file : {text.string(), std::string("/nonexistent/libnothing.so")}) {
    try {
      LoadZefaPackage(file, true);
      ADD_FAILURE() << file;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove(text);
  EXPECT_TRUE(PackageRegs().empty());
}

}  // namespace
}  // namespace zefa::designer
