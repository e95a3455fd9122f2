#include "platform/forms_library.h"

#include <dlfcn.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <mutex>

#include "platform/dynamic_library.h"

namespace zefa::platform {

bool WidgetApplicationRuns() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && app->inherits("QApplication");
}

bool WidgetApplicationOnThisThread() {
  return WidgetApplicationRuns() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

const char* FormsLibraryName() { return ZF_FORMS_LIBRARY; }

void* FormsLibraryExport(const char* Name) {
  static std::mutex lock;
  static void* handle = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock);
    // A program linked with the forms library has it loaded already.
    if (!handle) handle = dlopen(ZF_FORMS_LIBRARY, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // Else beside this library; kept for the life of the process: its forms
    // and paint devices may live until the end.
    if (!handle) handle = LoadKeptLibraryBeside(reinterpret_cast<const void*>(&FormsLibraryExport), ZF_FORMS_LIBRARY);
  }
  return FindExport(handle, Name);
}

}  // namespace zefa::platform
