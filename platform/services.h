// Replaceable user-interface services: message boxes, the screen cursor and
// the message pump. Programs install Qt-backed ones; tests install recording
// fakes; the defaults never block (a message box answers its default button).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace zefa::platform {

enum class MsgKind { Information, Warning, Error, Confirmation };
// Button values of the class library's message dialogs.
enum MsgButton : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };
// Button sets as bits: 1 << MsgButton.
using MsgButtons = uint32_t;
constexpr MsgButtons mbOK = 1u << mrOk, mbOKCancel = (1u << mrOk) | (1u << mrCancel),
                     mbYesNo = (1u << mrYes) | (1u << mrNo),
                     mbYesNoCancel = (1u << mrYes) | (1u << mrNo) | (1u << mrCancel);

class UiServices {
 public:
  virtual ~UiServices() = default;
  // Shows a message and answers the button chosen.
  virtual int MessageBox(MsgKind kind, const std::string& text, MsgButtons buttons, int defaultButton);
  virtual int16_t GetScreenCursor();
  virtual void SetScreenCursor(int16_t cursor);
  // Lets the user interface process pending events (rate-limited by callers).
  virtual void ProcessMessages();

 protected:
  int16_t cursor_ = 0;
};

// The installed services (the non-blocking defaults until one is installed).
UiServices& Services();
// Installs s (owned) and returns the previous one; null puts the defaults back.
std::unique_ptr<UiServices> InstallServices(std::unique_ptr<UiServices> s);

}  // namespace zefa::platform
