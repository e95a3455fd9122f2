/*
 * Holds the current help service in one static slot, filled with the default on first use and
 * again on a null install, so that Help() can dereference it.
 */
#include "platform/help_service.h"

namespace zefa::platform {

namespace {
std::unique_ptr<HelpService>& Slot() {
  static std::unique_ptr<HelpService> slot = std::make_unique<HelpService>();
  return slot;
}
}  // namespace

HelpService& Help() { return *Slot(); }

std::unique_ptr<HelpService> InstallHelpService(std::unique_ptr<HelpService> s) {
  auto old = std::move(Slot());
  Slot() = s ? std::move(s) : std::make_unique<HelpService>();
  return old;
}

}  // namespace zefa::platform
