// A host that loads the built designer library as an application does and
// runs two whole cycles through the exports in one process.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QTextBrowser>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "designer/core/zefa_dll.h"
#include "platform/help_service.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"

namespace {

struct Library {
  void* handle = nullptr;
  decltype(&::ZefaCreate) ZefaCreate;
  decltype(&::DesignerCreate) DesignerCreate;
  decltype(&::DesignerLoad) DesignerLoad;
  decltype(&::DesignerShow) DesignerShow;
  decltype(&::DesignerSave) DesignerSave;
  decltype(&::DesignerFree) DesignerFree;
  decltype(&::ZefaFree) ZefaFree;

  template <class F>
  void Bind(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(handle, name));
    ASSERT_NE(f, nullptr) << name;
  }
  void Load() {
    handle = dlopen(ZEFADLL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    Bind(ZefaCreate, "ZefaCreate");
    Bind(DesignerCreate, "DesignerCreate");
    Bind(DesignerLoad, "DesignerLoad");
    Bind(DesignerShow, "DesignerShow");
    Bind(DesignerSave, "DesignerSave");
    Bind(DesignerFree, "DesignerFree");
    Bind(ZefaFree, "ZefaFree");
  }
};

std::vector<uint8_t> ProjectImage() {
  using namespace zefa;
  CallRegisters("ZFCL");
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  pm->SetName("ZefaProject");
  pm->NewReport()->SetFullName("Sales");
  TOwned<TMemoryStream> s(Create<TMemoryStream>());
  pm->SaveToStream(*s);
  return s->Bytes();
}

QMainWindow* DesignerWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible()) return m;
  return nullptr;
}

TEST(DesignerHost, TwoCyclesThroughTheExports) {
  Library lib;
  lib.Load();
  if (::testing::Test::HasFatalFailure()) return;
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    lib.ZefaCreate(nullptr, 0);
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    lib.DesignerCreate(7, nullptr, nullptr);

    // The host's image lies in memory the designer may only read.
    std::vector<uint8_t> image = ProjectImage();
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t length = (image.size() / page + 1) * page;
    void* host = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::memcpy(host, image.data(), image.size());
    mprotect(host, length, PROT_READ);
    lib.DesignerLoad(host, static_cast<int32_t>(image.size()));
    munmap(host, length);

    std::string caption;
    QTimer::singleShot(20, [&caption] {
      if (QMainWindow* w = DesignerWindow()) {
        caption = w->windowTitle().toStdString();
        w->close();
      }
    });
    EXPECT_EQ(lib.DesignerShow(), 2);
    EXPECT_EQ(caption, "Zefa Reports 4.0 - ZefaProject");

    void* buf = reinterpret_cast<void*>(1);
    int32_t size = 1;
    EXPECT_FALSE(lib.DesignerSave(&buf, &size));
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(size, 0);
    lib.DesignerFree();
    lib.ZefaFree();
  }
  // The library stays mapped: its units live as long as the process.
  dlclose(lib.handle);
  EXPECT_NE(dlopen(ZEFADLL_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

struct HostHelp : zefa::platform::HelpService {
  std::vector<std::string> Topics;
  void ShowTopic(const std::string&, const std::string& Topic) override { Topics.push_back(Topic); }
};

// F1 pressed on the designer's window while DesignerShow runs; the window
// closed after it.
void PressF1InTheDesigner(Library& lib) {
  lib.ZefaCreate(nullptr, 0);
  lib.DesignerCreate(7, nullptr, nullptr);
  QTimer::singleShot(20, [] {
    if (QMainWindow* w = DesignerWindow()) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
      QApplication::sendEvent(w, &press);
      w->close();
    }
  });
  lib.DesignerShow();
  lib.DesignerFree();
  lib.ZefaFree();
}

TEST(DesignerHost, HelpOpensTheLibrarysPagesUnlessTheHostHasItsOwn) {
  Library lib;
  lib.Load();
  if (::testing::Test::HasFatalFailure()) return;
  // The library makes the application object, which lives on.
  if (!QApplication::instance()) {
    lib.ZefaCreate(nullptr, 0);
    lib.ZefaFree();
  }
  // What the desktop would open: file URLs are handed to a text browser.
  QTextBrowser opened;
  QDesktopServices::setUrlHandler("file", &opened, "setSource");
  std::vector<QString> files;
  QObject::connect(&opened, &QTextBrowser::sourceChanged, [&files](const QUrl& Url) { files.push_back(Url.toLocalFile()); });
  const QString pages = QFileInfo(ZEFADLL_PATH).absoluteDir().filePath("help");

  PressF1InTheDesigner(lib);
  EXPECT_EQ(files, std::vector<QString>{QDir(pages).filePath("Main_Screen.html")});
  const zefa::platform::HelpService& after = zefa::platform::Help();
  EXPECT_TRUE(typeid(after) == typeid(zefa::platform::HelpService)) << "left installed";

  // A host's own help service takes the topics, and stays.
  files.clear();
  auto* own = new HostHelp;
  zefa::platform::InstallHelpService(std::unique_ptr<zefa::platform::HelpService>(own));
  PressF1InTheDesigner(lib);
  EXPECT_EQ(own->Topics, std::vector<std::string>{"Main_Screen"});
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(&zefa::platform::Help(), own);
  zefa::platform::InstallHelpService(nullptr);
  QDesktopServices::unsetUrlHandler("file");
}

}  // namespace

// The application object the library makes lives to the end of the process,
// and with it the font configuration cache: not a leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }
