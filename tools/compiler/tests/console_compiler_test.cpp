// The console compiler as users run it (the program in a folder of files),
// its module manager, and the library modules the build compiles with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "runtime/classes/owned.h"
#include "runtime/model/module_manager.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_event.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "script/cpu_module.h"
#include "script/natives.h"
#include "script/project_compile.h"
#include "tools/compiler/console_compiler.h"

namespace zefa {
namespace {

namespace fs = std::filesystem;

// Runs the built compiler as a child process in a temporary folder and judges it by its exit code,
// its standard output and the files it leaves. The fixture makes and deletes that folder around a
// test, and its helpers take plain file names inside it. One test then goes on to load the
// compiled modules in this process through a module manager. The last two tests use no folder of
// their own: they load the prebuilt library modules and run natives in this process, so they set
// global hooks and folders that must be put back afterwards.
const char* const kDemo =
    "module DEMO;\n"
    "definition\n"
    "implementation\n"
    "var R: integer;\n"
    "function MAIN;\n"
    "begin\n"
    "  R := 1 + 2;\n"
    "end MAIN;\n"
    "end DEMO;\n";

// Line 3 lacks its ";".
const char* const kDemoMissingSemicolon =
    "module DEMO;\n"
    "definition\n"
    "import SYSTEM implementation\n"
    "end DEMO;\n";

// SetUp gives a test an empty folder, Put and PutSystem fill it, Run executes the program there,
// and Read and Files inspect the result.
class ConsoleCompiler : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number and the test's name keep test processes that run at the same time out of
    // each other's folders.
    dir_ = fs::temp_directory_path() / ("zefacc_" + std::to_string(std::random_device()()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // GoogleTest calls this after a failed ASSERT too, so a test that stops early leaves no folder
  // behind.
  void TearDown() override { fs::remove_all(dir_); }

  void Put(const std::string& Name, const std::string& Text) {
    // Binary mode keeps the LF ends as given. The temporary stream closes at the end of the
    // statement, so the file is complete before Run starts the program.
    std::ofstream(dir_ / Name, std::ios::binary) << Text;
  }
  void PutSystem(const std::string& Name = "SYSTEM.ZCU") {
    // Name lets a test store the module under another spelling. copy_file throws when the target
    // exists, so the folder must not hold that name yet.
    fs::copy_file(fs::path(ZF_SCRIPT_MODULES) / "SYSTEM.ZCU", dir_ / Name);
  }
  std::string Read(const std::string& Name) {
    std::ifstream in(dir_ / Name, std::ios::binary);
    // A file that cannot be opened gives an empty string, the same as an empty file; tests that
    // care about the difference use Files or fs::exists.
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the program in the folder; Out receives its standard output.
  int Run(const std::string& Arguments, std::string& Out) {
    // The shell splits Arguments, which is put in without quotes. Both output streams go to files
    // in the test folder, because std::system returns only a status.
    const std::string command =
        "cd '" + dir_.string() + "' && '" + ZEFACC + "' " + Arguments + " > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    Out = Read("out.txt");
    // Removed before returning, so that Files lists only the test's inputs and what the program
    // wrote.
    fs::remove(dir_ / "out.txt");
    fs::remove(dir_ / "err.txt");
    // std::system returns a wait status rather than the exit code; the macros take the code out of
    // it, and -1 stands for an end that was not a normal exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // A directory iterator has no fixed order. Sorting is by byte, so capitals come first:
    // "SYSTEM.ZCU" stands before "demo.MAP".
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(ConsoleCompiler, CompilesAndWritesModuleAndListing) {
  PutSystem();
  Put("demo.ZAM", kDemo);
  std::string out;
  EXPECT_EQ(Run("demo", out), 0);
  EXPECT_EQ(out, "Compile successful.\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"SYSTEM.ZCU", "demo.MAP", "demo.ZAM", "demo.ZCU"}));
  const std::string map = Read("demo.MAP");
  // rfind with position 0 can match only at the start, so a result of 0 means that the listing
  // begins with this text.
  EXPECT_EQ(map.rfind("Import SYSTEM(1)\nCompiling Module DEMO\n\n\n", 0), 0u) << map;
  EXPECT_EQ(map.find('\r'), std::string::npos);

  // The module reads back with its name and plain used-module names.
  const std::string bytes = Read("demo.ZCU");
  EXPECT_NE(bytes.find("SYSTEM"), std::string::npos);
  EXPECT_EQ(bytes.find("+SYSTEM"), std::string::npos);
}

TEST_F(ConsoleCompiler, FindsFilesWithoutRegardToCase) {
  PutSystem("system.zcu");
  Put("Demo.zam", kDemo);
  std::string out;
  EXPECT_EQ(Run("demo", out), 0);
  EXPECT_EQ(out, "Compile successful.\n");
  // The output names follow the argument "demo", not the spelling "Demo.zam" of the source found.
  EXPECT_TRUE(fs::exists(dir_ / "demo.ZCU"));
  EXPECT_TRUE(fs::exists(dir_ / "demo.MAP"));
}

TEST_F(ConsoleCompiler, CompileErrorPrintsOneLineExitsTwoAndWritesNothing) {
  PutSystem();
  Put("demo.ZAM", kDemoMissingSemicolon);
  std::string out;
  EXPECT_EQ(Run("demo", out), 2);
  // The position is that of the token found instead of the ";": in "import SYSTEM implementation"
  // the word after SYSTEM starts at column 15. The message goes to standard output, unlike the
  // failures that exit with 1.
  EXPECT_EQ(out, "Error: Error #2 - [;] expected. (line 3 col 15)\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"SYSTEM.ZCU", "demo.ZAM"}));
}

TEST_F(ConsoleCompiler, MissingFilesFailWithExitOneAndNothingOnStandardOutput) {
  struct TCase {
    const char* Name;
    bool System;
    bool Source;
    const char* Import;
  };
  const TCase cases[] = {
      {"NoSystem", false, true, nullptr},
      {"NoSource", true, false, nullptr},
      {"NoImportedModule", true, true, "OTHER"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // SetUp runs once for the whole test, so each case empties the folder itself; a SYSTEM.ZCU
    // left from the case before would also make PutSystem throw.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (c.System) PutSystem();
    std::string src = kDemo;
    // Replacing 0 characters inserts: "import OTHER;" lands on a line of its own between
    // "definition" and "implementation".
    if (c.Import) src.replace(src.find("implementation"), 0, std::string("import ") + c.Import + ";\n");
    if (c.Source) Put("demo.ZAM", src);
    std::string out;
    EXPECT_EQ(Run("demo", out), 1);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fs::exists(dir_ / "demo.ZCU"));
    EXPECT_FALSE(fs::exists(dir_ / "demo.MAP"));
  }
}

TEST_F(ConsoleCompiler, ImportedModulesAreLoadedOnce) {
  PutSystem();
  Put("LIB1.ZAM", "module LIB1;\ndefinition\nconst K = 7;\nimplementation\nend LIB1;\n");
  Put("LIB2.ZAM", "module LIB2;\ndefinition\nimport LIB1;\nconst L = K + 1;\nimplementation\nend LIB2;\n");
  Put("MAIN.ZAM",
      "module MAIN;\ndefinition\nimport LIB2, LIB1;\nimplementation\nvar R: integer;\nfunction MAIN;\n"
      "begin\n  R := K + L;\nend MAIN;\nend MAIN;\n");
  std::string out;
  // Compiled in the order of their imports, a module after the ones it uses.
  for (const char* m : {"LIB1", "LIB2", "MAIN"}) {
    EXPECT_EQ(Run(m, out), 0) << m;
    EXPECT_EQ(out, "Compile successful.\n") << m;
  }

  const fs::path cwd = fs::current_path();
  // The current folder belongs to the whole process. The guard puts it back when the test body
  // ends, also after a failed ASSERT, and so before TearDown deletes the folder.
  TScopeGuard back([&] { fs::current_path(cwd); });
  fs::current_path(dir_);
  TModuleManager manager;
  // LIB2 is asked for first, so that LIB1 comes in as its import and the next call has to find it
  // already loaded, whatever the case of the name.
  TZCPUModule* lib2 = manager.GetModule("lib2");
  TZCPUModule* lib1 = manager.GetModule("LIB1");
  EXPECT_EQ(manager.Count(), 3);  // SYSTEM, LIB1 through LIB2, LIB2
  EXPECT_EQ(manager.FindModule("Lib1"), manager.FindModule("LIB1"));
  ASSERT_NE(lib1, nullptr);
  // SYSTEM has index 1, as in the listing's "Import SYSTEM(1)", so the first module that LIB2
  // imports itself has 2.
  EXPECT_EQ(lib2->UsedModuleIndex(lib1), 2);
  EXPECT_EQ(manager.GetModule("LIB2"), lib2);
  EXPECT_EQ(manager.Count(), 3);
}

// A small module whose listing shows every kind of line: imports, the
// module, constants, an array, function frames, statement lines, labels
// placed and referenced forward, instructions with each operand form and
// the expression dumps.
TEST_F(ConsoleCompiler, ListingMatchesTheRecordedOne) {
  PutSystem();
  fs::copy_file(fs::path(ZF_TEST_DATA) / "LISTING.ZAM", dir_ / "LISTING.ZAM");
  std::string out;
  // Stops here on a failed compile and shows the program's message, since comparing a listing that
  // was not written would tell nothing.
  ASSERT_EQ(Run("LISTING", out), 0) << out;
  std::ifstream in(fs::path(ZF_TEST_DATA) / "LISTING.MAP", std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(Read("LISTING.MAP"), expected.str());
}

// The library modules the build compiled with ZefaCC, loaded as a program
// loads them: every external of the table declared once and bound.
TEST(LibraryModules, LoadAndBindEveryNative) {
  CallRegisters("ZFCL");
  // ModuleFolder is static and shared with other tests in the process, so its old value returns at
  // the end of this one.
  TRestoreOnExit folder(TZefaModuleManager::ModuleFolder);
  TZefaModuleManager::ModuleFolder = std::string(ZF_SCRIPT_MODULES) + "/";
  TOwned<TZefaProjectManager> project(Create<TZefaProjectManager>(nullptr));
  int externals = 0, unbound = 0;
  for (const char* name :
       {"SYSFUNC", "ZFCLASS", "ZFDATA", "ZFCSSTD", "ZFCSDRAW", "ZFCSDATA", "ZFCSBARS", "ZFCSRPT", "ZFPROJ"}) {
    SCOPED_TRACE(name);
    auto* m = dynamic_cast<TZCPUModule*>(project->ModuleManager()->GetModule(name));
    ASSERT_NE(m, nullptr);
    for (const auto& [external, slot] : m->Externals) {
      ++externals;
      uint32_t value = 0;
      // slot is a byte offset into the code and need not be aligned for a 32-bit read, hence the
      // copy.
      std::memcpy(&value, m->Code.data() + slot, 4);
      // The stored number is the table index plus one, and 0 means unbound: 1 leads to At(0). Zero
      // is tested first because value - 1 would wrap round to the largest unsigned number.
      if (value == 0 || TNativeTable::Instance().At(value - 1) == nullptr) ++unbound;
    }
  }
  EXPECT_EQ(TNativeTable::Instance().Count(), 470);
  EXPECT_EQ(externals, 470);
  EXPECT_EQ(unbound, 0);
}

// A project's events compiled against the library modules ZefaCC built and
// run through their natives on real components.
TEST(LibraryModules, ProjectEventsReachComponentsThroughNatives) {
  CallRegisters("ZFCL");
  TRestoreOnExit folder(TZefaModuleManager::ModuleFolder);
  TRestoreOnExit find(FindZefaClassModuleProc);
  TZefaModuleManager::ModuleFolder = std::string(ZF_SCRIPT_MODULES) + "/";
  // Tells the script compiler which library module declares a component class; classes other than
  // these two get an empty name.
  FindZefaClassModuleProc = [](const std::string& ClassName, std::string& ModuleName) {
    ModuleName = ClassName == "TZefaText" ? "ZFCSSTD" : ClassName == "TZefaPage" ? "ZFCLASS" : "";
  };
  TOwned<TZefaProjectManager> pm = MakeOwned<TZefaProjectManager>(nullptr);
  pm->SetName("ZefaProject");
  TZefaReport* report = pm->NewReport();
  report->SetName("Report1");
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  ASSERT_NE(page, nullptr);
  page->SetName("Page1");
  TZefaText* text = Create<TZefaText>(page);
  text->SetParent(page);
  text->SetName("Text1");
  auto* hide = Create<TZefaSimpleEvent>();  // the text frees it
  hide->Body = "Text1.Hide;";
  text->SetOnBeforePrint(hide);
  auto* getText = Create<TZefaStringEvent>();
  getText->Body = "Value := Value + '!';";
  text->SetOnGetText(getText);
  // Page properties of a string and an integer type through their natives.
  auto* pageProps = Create<TZefaSimpleEvent>();
  pageProps->Body = "Page1.BinCustom := 'Tray 2'; Page1.GridLines := Page1.GridLines + 12;";
  text->SetOnAfterPrint(pageProps);

  // Comes after the names and event bodies are set, because the scripts refer to components by
  // name, as in "Text1.Hide;".
  CompileScriptProject(pm.get());
  // What a run does first: the item's module variables name its components.
  ASSERT_TRUE(InitModuleDataProc);
  InitModuleDataProc(page);
  ASSERT_TRUE(text->Visible());
  hide->Execute();
  EXPECT_FALSE(text->Visible());
  // ParamValue carries the text in and out: the script reads it as Value, appends "!" and leaves
  // the result there.
  getText->ParamValue = "Hello";
  getText->Execute();
  EXPECT_EQ(getText->ParamValue, "Hello!");
  // Read before the event runs, so the check holds for whatever number of grid lines a new page
  // starts with.
  const int32_t lines = page->GetGridLines();
  InitModuleDataProc(report);  // the report's module names its pages
  pageProps->Execute();
  EXPECT_EQ(page->GetBinCustom(), "Tray 2");
  EXPECT_EQ(page->GetGridLines(), lines + 12);
}

}  // namespace
}  // namespace zefa
