// What the main window decides without widgets: the data connection light,
// the time-out texts, the window settings and the data-link driver scan.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace zefa::designer {

// The indicator follows open connections, commands waited for and commands
// past their warning threshold: 0 off, 1 on, 2 waiting, 3 time-out.
struct TDataLightModel {
  int ConnectionCount = 0;
  int WaitCount = 0;
  int TimeoutCount = 0;
  int DataLight = 0;

  // Each answers whether the light changed.
  // Tick -1 (failed) and 0 (done) end a wait; First starts one.
  bool WaitStatus(int Tick, bool First);
  bool TimeoutStatus(int Tick, bool First);
  // Change 0 opens a connection, 1 closes one.
  bool ConnectionChange(int Change);
  bool Update();
};

// The time-out dialog's text for a command (1 .. 11; another shows its
// number) on a connection, translated.
std::string TimeoutMessage(int Command, const std::string& ConnectionName);
// Ticks of 100 ms left, as whole seconds rounded up: "3 seconds".
std::string RemainingLabel(int Remaining);

// The help topic: the property whose value is being edited, else
// "Main_Screen" with nothing selected, else "Class_" + the first selected
// component's class.
std::string HelpTopic(const std::string& EditedProperty, const std::string& FirstSelectedClass);

// The main window's own values under "Editor".
struct TEditorSettings {
  // Left and Top are the frame's corner, Width and Height the client's size.
  int Left = 0, Top = 0, Width = 600, Height = 440;
  bool Maximized = false;
  // Whether the place was stored (Left and Top found): without one the
  // window takes a first start's place, not the defaults above, which would
  // put its title bar off-screen.
  bool Placed = false;
  int PropertyWidth = 75;
  int PropertyDescHeight = 89;
  bool ShowPropertyDesc = true, ShowChangedProps = true, ExcludeNSPProps = true;
};
// A missing value takes its default and is written back with it; a value
// that is no number takes its default too, and one warning names them (or
// their names go to Replaced, for the caller to warn).
TEditorSettings LoadEditorSettings(std::vector<std::string>* Replaced = nullptr);
void WriteEditorSettings(const TEditorSettings& Settings);

// Every "*.ZFD" file (extension in any case) of Folder in file-name order,
// each handed to Load; a file whose load raises is reported ("Could not
// load Wexo Link:" + its name) and the next one follows.
void LoadDataLinks(const std::string& Folder, const std::function<void(const std::string& FileName)>& Load);
// The data-link framework's driver loader; unset, drivers are listed but
// nothing is loaded.
extern std::function<void(const std::string& FileName)> LoadLinkProc;

}  // namespace zefa::designer
