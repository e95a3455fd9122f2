/*
 * Connects the default dialog's model to the form in the dialogs library. InstallDefaultForm sets
 * the model's hook, ShowDefaultForm passes through ShowLibraryForm, and that calls the export
 * found here. The library handle is shared by all callers in this driver.
 */
#include "drivers/common/form_library.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <mutex>
#include <string>

#include "platform/dynamic_library.h"
#include "runtime/data/links/link_config.h"

namespace zefa {

const char* LinkDialogsLibraryName() { return ZF_LINK_DIALOGS; }

bool LinkDialogsCanShow() {
  QCoreApplication* app = QCoreApplication::instance();
  // Asking for the class by name spares the driver a link to Qt Widgets.
  return app && app->inherits("QApplication") && QThread::currentThread() == app->thread();
}

void* LinkDialogsExport(const char* Name) {
  static std::mutex lock;
  static platform::TLibraryHandle handle = nullptr;
  // Covers loading and lookup, so two threads cannot both load. If loading throws, handle stays
  // null and the next call tries again.
  std::lock_guard<std::mutex> hold(lock);
  std::string file;
  try {
    if (!handle) {
      // Beside this driver, wherever the driver folder is.
      file = platform::FileBesideLibraryOf(reinterpret_cast<const void*>(&LinkDialogsExport), ZF_LINK_DIALOGS);
      // Never unloaded: a form may be open while the host frees the links.
      handle = platform::LoadLibrary(file);
    }
    return platform::FindExport(handle, Name);
  } catch (const platform::EDynamicLibrary& e) {
    throw Exception(std::string("The connection dialog cannot be shown: ") + e.what());
  }
}

namespace {

bool ShowDefaultForm(TformILConfigDefault& Form) { return ShowLibraryForm("ZefaShowDefaultForm", Form); }

}  // namespace

void InstallDefaultForm() { TformILConfigDefault::ShowModal = ShowDefaultForm; }

}  // namespace zefa
