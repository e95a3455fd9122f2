// Names that are no file to load: every loader (project, import, snapshot,
// library module) answers a folder, a device, a FIFO, a broken link, an
// unreadable or empty file and one too large to hold with a clear error of
// the system's own, without blocking, crashing or allocating what the
// name claims.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/module_manager.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_module.h"
#include "runtime/output/snapshot/snapshot_player.h"
#include "runtime/output/tests/printer_fixture.h"

using namespace zefa;
namespace fs = std::filesystem;

namespace {

struct NameCase {
  const char* what;
  // Makes the name at path; false when this case cannot be made here.
  std::function<bool(const std::string& path)> make;
  // What the error must say besides the file's name.
  const char* reason;
  // Refused only where the file would be read whole.
  bool wholeOnly = false;
};

// The first bytes of a project file: signature, version 40005, header code.
const char kProjectHeader[] = "ZEF\x1A\x45\x9C\x00\x00\x00";

// A file of Size bytes that holds Start and zeros after it, without
// taking the room.
bool MakeSparse(const std::string& Path, const std::string& Start, int64_t Size) {
  const int fd = open(Path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool ok = write(fd, Start.data(), Start.size()) == static_cast<ssize_t>(Start.size()) &&
                  ftruncate(fd, Size) == 0;
  close(fd);
  return ok;
}

std::vector<NameCase> Cases() {
  return {
      {"a folder", [](const std::string& p) { return fs::create_directory(p); }, "Is a directory"},
      {"a link to a folder",
       [](const std::string& p) {
         fs::create_directory(p + ".dir");
         fs::create_symlink(p + ".dir", p);
         return true;
       },
       "Is a directory"},
      {"/dev/null", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; }, "device"},
      {"/dev/zero", [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; }, "device"},
      {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "pipe"},
      {"a dangling link", [](const std::string& p) { return symlink((p + ".gone").c_str(), p.c_str()) == 0; },
       "does not exist"},
      {"an unreadable file",
       [](const std::string& p) {
         std::ofstream(p) << "data";
         fs::permissions(p, fs::perms::none);
         // Permissions do not stop the superuser.
         return geteuid() != 0;
       },
       "Permission denied"},
      // It starts as a project file does, so that a project loader reads on.
      {"a sparse file beyond the limit",
       [](const std::string& p) { return MakeSparse(p, std::string(kProjectHeader, 9), kMaxLoadFileSize + 1); },
       "too large", true},
      // Not refused by name: the loader finds nothing in it and says so.
      {"an empty file", [](const std::string& p) { return std::ofstream(p).good(); }, ""},
  };
}

class TempFolder {
 public:
  TempFolder() : path_(fs::temp_directory_path() / ("zf_input_" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  // A folder of its own for each case, named after it.
  std::string Sub(std::string name) const {
    for (char& c : name)
      if (c == '/' || c == ' ') c = '_';
    const fs::path p = path_ / name;
    fs::create_directories(p);
    return p.string();
  }

 private:
  fs::path path_;
};

// Runs a loader on a name; the error it raised, or a failure when it raised
// none or something that is not the system's own.
std::string ErrorOf(const std::function<void()>& load) {
  try {
    load();
  } catch (const Exception& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not the system's own exception: " << e.what();
    return {};
  }
  ADD_FAILURE() << "no error";
  return {};
}

TZefaProjectManager* NewProject() {
  static const bool registered = (CallRegisters("ZFCL"), true);
  (void)registered;
  return Create<TZefaProjectManager>(nullptr);
}

// A module reader that needs the header every module file starts with.
TZefaModule* ReadModuleHeader(TStream* S, TZefaComponent*, TZefaComponent*) {
  (void)S->ReadValue<uint32_t>();
  ADD_FAILURE() << "a module read from nothing";
  return nullptr;
}

void ExpectClearError(const std::string& error, const std::string& path, const NameCase& c) {
  if (*c.reason) {
    EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  } else {
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace

TEST(FileInput, ProjectLoadAndImportRefuseWhatIsNoProjectFile) {
  TempFolder tmp;
  for (const NameCase& c : Cases()) {
    const std::string path = tmp.Sub(c.what) + "/report.zef";
    if (!c.make(path)) {
      std::printf("skipped for %s: cannot be made here\n", c.what);
      continue;
    }
    TOwned<TZefaProjectManager> pm(NewProject());
    pm->FileName = path;
    ExpectClearError(ErrorOf([&] { pm->Load(); }), path, c);

    TOwned<TZefaProjectManager> open(NewProject());
    open->New();
    const std::vector<TZefaReport*> before = open->Reports;
    ExpectClearError(ErrorOf([&] { open->ImportProject(path, false); }), path, c);
    // The open project is as it was.
    EXPECT_EQ(open->Reports, before) << c.what;
  }
}

// A file that is no project says so from its first bytes, however large
// it is: these are larger than any file read whole, so only their first
// bytes can have been read.
TEST(FileInput, ProjectLoadsKnowAFileThatIsNoProjectByItsFirstBytes) {
  TempFolder tmp;
  const struct {
    const char* what;
    std::string start;
    const char* error;
  } cases[] = {
      {"zeros", "", "Invalid Project Format"},
      {"another format", "%PDF-1.4\n", "Invalid Project Format"},
      {"a wrong header code", std::string(kProjectHeader, 8) + "\x07", "Invalid Project Header Code"},
  };
  for (const auto& c : cases) {
    const std::string path = tmp.Sub(c.what) + "/report.zef";
    ASSERT_TRUE(MakeSparse(path, c.start, kMaxLoadFileSize + 1)) << c.what;
    TOwned<TZefaProjectManager> pm(NewProject());
    pm->FileName = path;
    const std::string loaded = ErrorOf([&] { pm->Load(); });
    EXPECT_NE(loaded.find(path), std::string::npos) << c.what << ": " << loaded;
    EXPECT_NE(loaded.find(c.error), std::string::npos) << c.what << ": " << loaded;
    TOwned<TZefaProjectManager> open(NewProject());
    open->New();
    const std::string imported = ErrorOf([&] { open->ImportProject(path, false); });
    EXPECT_NE(imported.find(c.error), std::string::npos) << c.what << ": " << imported;
    EXPECT_EQ(open->Reports.size(), 1u) << c.what;
  }
}

TEST(FileInput, ModuleFilesThatAreNoFilesRaiseClearErrors) {
  TempFolder tmp;
  TZefaHookScope hooks;
  CreateModuleProc = ReadModuleHeader;
  for (const NameCase& c : Cases()) {
    const std::string folder = tmp.Sub(c.what);
    const std::string path = folder + "/Basic.ZFC";
    if (!c.make(path)) continue;
    TZefaModuleManager::ModuleFolder = folder;
    TOwned<TZefaProjectManager> pm(NewProject());
    ExpectClearError(ErrorOf([&] { pm->ModuleManager()->LoadModule("Basic"); }), path, c);
    EXPECT_EQ(pm->ModuleManager()->Count(), 0) << c.what;
  }
  TZefaModuleManager::ModuleFolder.clear();
}

// The player shows its message for a snapshot it cannot open, saying why,
// and starts no document, in every file mode; the player reads as it goes,
// so a large file is no reason to refuse it (the one here holds no snapshot).
TEST(FileInput, SnapshotFilesThatAreNoFilesEndTheJobWithTheMessage) {
  zefa::testing::FakePrinters printers({platform::FakePrintService::StandardPrinter("Alpha")}, "Alpha");
  TempFolder tmp;
  for (const NameCase& c : Cases()) {
    const std::string path = tmp.Sub(c.what) + "/report.qdr";
    if (!c.make(path)) continue;
    for (TStreamMode mode : {smMemory, smFile}) {
      zefa::testing::CapturedMessages messages;
      TOwned<TFilePrinter> p(Create<TFilePrinter>(nullptr));
      p->SetStreamMode(mode);
      p->FileName = path;
      const bool refused = *c.reason && !c.wholeOnly;
      try {
        p->Execute();
      } catch (const Exception& e) {
        // An empty file or one of zeros is read and found to be no snapshot.
        EXPECT_FALSE(refused) << c.what << ": " << e.what();
      }
      if (refused) {
        ASSERT_EQ(messages.Texts().size(), 1u) << c.what;
        EXPECT_NE(messages.Texts()[0].find(path), std::string::npos) << messages.Texts()[0];
        EXPECT_NE(messages.Texts()[0].find(c.reason), std::string::npos) << messages.Texts()[0];
      }
      EXPECT_FALSE(p->Printing()) << c.what;
    }
  }
  EXPECT_TRUE(printers.service->Documents.empty());
}

// The stream layer underneath: the limit holds for a file that is larger
// than it claims, and a file at the limit still loads.
TEST(FileInput, LoadingWholeHoldsToTheLimit) {
  TempFolder tmp;
  const std::string path = tmp.Sub("limit") + "/data.bin";
  std::ofstream(path) << std::string(100, 'x');
  TOwned<TMemoryStream> m(Create<TMemoryStream>());
  m->LoadFromFile(path, 100);
  EXPECT_EQ(m->Size(), 100);
  EXPECT_THROW(m->LoadFromFile(path, 99), EFOpenError);
  // What it held before a refused load stays.
  EXPECT_EQ(m->Size(), 100);
  // /proc files claim 0 bytes and still hold text: the bytes read count.
  EXPECT_THROW(m->LoadFromFile("/proc/self/maps", 1), EFOpenError);
  m->LoadFromFile("/proc/self/maps");
  EXPECT_GT(m->Size(), 0);
}
