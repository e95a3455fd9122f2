// Project images from a host, through the designer's load on read-only
// memory: a damaged image ends in an error and leaves the open project and
// the window caption as they were; the host's bytes are never written.
#include <QtWidgets/QApplication>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "designer/core/designer_library.h"
#include "designer/core/main_form.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/project_manager.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa::designer;
  // The designer needs an application that shows widgets; made before the
  // shared start-up, which then keeps it.
  static int argc = 1;
  static char arg0[] = "fuzz";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = (setenv("QT_QPA_PLATFORM", "offscreen", 0), new QApplication(argc, argv));
  (void)app;
  zefa::testing::FuzzInit();
  static const bool created = [] {
    ZefaCreateImpl(nullptr, 0);
    DesignerCreateImpl(0, nullptr, nullptr);
    return true;
  }();
  (void)created;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t length = (size / page + 1) * page;
  void* host = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (size) std::memcpy(host, data, size);
  mprotect(host, length, PROT_READ);
  Library().MainForm->setWindowTitle("Open");
  try {
    DesignerLoadImpl(host, static_cast<int32_t>(size));
  } catch (const zefa::Exception&) {
    if (Library().MainForm->windowTitle() != "Open") std::abort();
  }
  munmap(host, length);
  return 0;
}
