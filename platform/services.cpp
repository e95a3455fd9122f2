/*
 * Answers for the user interface that show nothing and return at once, and the one process-wide
 * slot that Services reads. The slot starts with a default object, and InstallServices swaps in
 * another, handing the old one to the caller.
 */
#include "platform/services.h"

namespace zefa::platform {

int UiServices::MessageBox(MsgKind, const std::string&, MsgButtons, int defaultButton) { return defaultButton; }
bool UiServices::FileDialog(FileDialogRequest&) { return false; }
bool UiServices::InputQuery(const std::string&, const std::string&, std::string&) { return false; }
bool UiServices::ColorDialog(uint32_t&) { return false; }
bool UiServices::FontDialog(FontDialogRequest&) { return false; }
bool UiServices::OpenUrl(const std::string&) { return false; }
int16_t UiServices::GetScreenCursor() { return cursor_; }
void UiServices::SetScreenCursor(int16_t cursor) { cursor_ = cursor; }
void UiServices::ProcessMessages() {}
void UiServices::Beep() {}

namespace {
std::unique_ptr<UiServices>& Slot() {
  static std::unique_ptr<UiServices> s = std::make_unique<UiServices>();
  return s;
}
}  // namespace

UiServices& Services() { return *Slot(); }

std::unique_ptr<UiServices> InstallServices(std::unique_ptr<UiServices> s) {
  auto old = std::move(Slot());
  // Null becomes a fresh default object, so Services can dereference the slot without a check.
  Slot() = s ? std::move(s) : std::make_unique<UiServices>();
  return old;
}

}  // namespace zefa::platform
