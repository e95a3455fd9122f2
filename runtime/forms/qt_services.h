// The user-interface services over Qt Widgets: message boxes, file and input
// dialogs, the busy cursor and the message pump. Programs with windows
// install them; tests install scripted ones.
#pragma once
#include <QtCore/QStringList>

#include "platform/services.h"

namespace zefa {

class QtUiServices : public platform::UiServices {
 public:
  int MessageBox(platform::MsgKind kind, const std::string& text, platform::MsgButtons buttons,
                 int defaultButton) override;
  bool FileDialog(platform::FileDialogRequest& Request) override;
  bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) override;
  bool ColorDialog(uint32_t& Color) override;
  bool FontDialog(platform::FontDialogRequest& Request) override;
  bool OpenUrl(const std::string& Url) override;
  void SetScreenCursor(int16_t cursor) override;
  void ProcessMessages() override;
  void Beep() override;
};

// A message box's title: what kind of message, and the window it is about
// (Context; the program's name when empty): "Confirm - Preferences".
std::string MessageBoxTitle(platform::MsgKind Kind, const std::string& Context);

// "Name|*.a;*.b|Other|*.c" as Qt's name filters ("Name (*.a *.b)", ...).
QStringList QtNameFilters(const std::string& Filter);

}  // namespace zefa
