// The entry unit of a driver library: runs the driver's units when the
// library is loaded, frees its registry when it is unloaded, and exports
// Init, through which the host takes over the one link type registered.
#include <cstring>
#include <exception>

#include "runtime/classes/exceptions.h"
#include "runtime/data/links/link_config.h"
#include "runtime/data/links/link_registration.h"

namespace zefa {
// Each driver defines it: registers its link type.
void DriverUnits();
}  // namespace zefa

namespace {

__attribute__((constructor)) void StartDriver() {
  zefa::InstallDefaultForm();
  zefa::DriverUnits();
}
__attribute__((destructor)) void StopDriver() { zefa::TILLinkRegistration::FreeLinks(); }

void CopyError(const char* text, char* Error, size_t ErrorSize) {
  if (!Error || ErrorSize == 0) return;
  std::strncpy(Error, text, ErrorSize - 1);
  Error[ErrorSize - 1] = 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Init(void* AppHandle, zefa::TILLinkRegistrationItem* Item,
                                                           char* Error, size_t ErrorSize) {
  using namespace zefa;
  try {
    GILAppHandle = AppHandle;
    TILLinkRegistration* links = TILLinkRegistration::EnsureLinks();
    if (links->Count() == 0) throw Exception("Library contains no links.");
    if (links->Count() > 1) throw Exception("Library contains more than one link.");
    links->Item(0)->AssignItemTo(Item);
    return 0;
  } catch (const std::exception& e) {
    CopyError(e.what(), Error, ErrorSize);
  } catch (...) {
    CopyError("Init failed.", Error, ErrorSize);
  }
  return 1;
}
