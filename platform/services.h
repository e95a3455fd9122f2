// Replaceable user-interface services: message boxes, file and input
// dialogs, the screen cursor and the message pump. Programs install Qt-backed ones; tests install recording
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

// A file dialog as the class library's open and save dialogs describe it.
// Filter is "Name|pattern|Name|pattern..."; FilterIndex counts its pairs from 1
// and comes back as the pair the user chose.
struct FileDialogRequest {
  bool Save = false;
  std::string Title;
  std::string Filter;
  int FilterIndex = 1;
  std::string DefaultExt;  // without the dot
  std::string FileName;    // the initial name, and the chosen one
  bool Picture = false;         // the dialog may show a preview of the chosen picture
  bool MustExist = false;       // an open dialog takes only an existing file
  bool OverwritePrompt = false; // a save dialog asks before replacing a file
  bool RefuseReadOnly = false;  // a save dialog refuses a file that cannot be written
};

// A font as the font dialog edits it; Color is a Windows colour (0x00BBGGRR).
struct FontDialogRequest {
  std::string Name;
  int Size = 10;  // points
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  uint32_t Color = 0;
};

class UiServices {
 public:
  virtual ~UiServices() = default;
  // Shows a message and answers the button chosen.
  virtual int MessageBox(MsgKind kind, const std::string& text, MsgButtons buttons, int defaultButton);
  // Runs a file dialog; false when the user cancels.
  virtual bool FileDialog(FileDialogRequest& Request);
  // Asks for one line of text (Value holds the default); false on cancel.
  virtual bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value);
  // Asks for a colour (a Windows colour, 0x00BBGGRR, in and out); false on cancel.
  virtual bool ColorDialog(uint32_t& Color);
  // Asks for a font; false on cancel.
  virtual bool FontDialog(FontDialogRequest& Request);
  // Opens an address (web page, mail) in the desktop's program for it; false when none took it.
  virtual bool OpenUrl(const std::string& Url);
  virtual int16_t GetScreenCursor();
  virtual void SetScreenCursor(int16_t cursor);
  // Lets the user interface process pending events (rate-limited by callers).
  virtual void ProcessMessages();
  // The system's default beep (the default services make no sound).
  virtual void Beep();

 protected:
  int16_t cursor_ = 0;
};

// The installed services (the non-blocking defaults until one is installed).
UiServices& Services();
// Installs s (owned) and returns the previous one; null puts the defaults back.
std::unique_ptr<UiServices> InstallServices(std::unique_ptr<UiServices> s);

}  // namespace zefa::platform
