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
    if (!handle) {
      // Beside this library, in the build tree as where it is installed.
      std::string file = LibraryFileOf(reinterpret_cast<const void*>(&FormsLibraryExport));
      const size_t slash = file.rfind('/');
      file = (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + ZF_FORMS_LIBRARY;
      dlerror();
      // Kept for the life of the process: its forms and paint devices may
      // live until the end.
      handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NODELETE);
      if (!handle) {
        const char* e = dlerror();
        throw EDynamicLibrary(e ? std::string(e) : file + ": cannot be loaded");
      }
    }
  }
  return FindExport(handle, Name);
}

}  // namespace zefa::platform
