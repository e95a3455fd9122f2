// A broken test driver: two link types in one library.
#include "runtime/data/links/link_registration.h"

namespace zefa {

namespace {
const TILLinkClass kNone{"TNone", nullptr};
}

void DriverUnits() {
  TILLinkRegistration::RegisterLink("First", &kNone, nullptr);
  TILLinkRegistration::RegisterLink("Second", &kNone, nullptr);
}

}  // namespace zefa
