/*
 * Keeps the main window's state and texts free of widgets, so the window code only shows the
 * results. The light model turns three counters into one state and reports whether it changed,
 * which tells a caller when to repaint. Editor settings pass in both directions through one table
 * of names, defaults and member pointers, so reading and writing stay in step. The driver scan
 * hands each file to a caller's function and turns a failed load into a message instead of
 * stopping.
 */
#include "designer/core/main_form_model.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "designer/core/designer_settings.h"
#include "platform/dynamic_library.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"

namespace zefa::designer {

std::function<void(const std::string&)> LoadLinkProc;

// The end test comes first, so a Tick of 0 or -1 lowers the count even when First is set. Ticks in
// between with First false leave the count alone, so one wait counts once however often it is
// reported. The floor at 0 keeps an end without a start from cancelling a later wait.
bool TDataLightModel::WaitStatus(int Tick, bool First) {
  if (Tick == -1 || Tick == 0)
    WaitCount = std::max(0, WaitCount - 1);
  else if (First)
    ++WaitCount;
  return Update();
}

bool TDataLightModel::TimeoutStatus(int Tick, bool First) {
  if (Tick == -1 || Tick == 0)
    TimeoutCount = std::max(0, TimeoutCount - 1);
  else if (First)
    ++TimeoutCount;
  return Update();
}

bool TDataLightModel::ConnectionChange(int Change) {
  if (Change == 0)
    ++ConnectionCount;
  else if (Change == 1)
    ConnectionCount = std::max(0, ConnectionCount - 1);
  return Update();
}

// The most urgent condition wins: with TimeoutCount 0, WaitCount 2 and ConnectionCount 1 the state
// is 2, and it falls back to 1 once both waits end. False means the stored state already matched.
bool TDataLightModel::Update() {
  const int state = TimeoutCount > 0 ? 3 : WaitCount > 0 ? 2 : ConnectionCount > 0 ? 1 : 0;
  if (state == DataLight) return false;
  DataLight = state;
  return true;
}

std::string TimeoutMessage(int Command, const std::string& ConnectionName) {
  static const char* const operations[11] = {"First",      "Next",      "EOF",      "Get Columns",
                                             "Get Row",    "Set Filter", "Get Sorts", "Set Sort",
                                             "Open",       "Restore",   "Acknowledge"};
  // A command the table does not know is shown by its number, never read
  // past the table.
  const std::string operation =
      Command >= 1 && Command <= 11 ? Trans(operations[Command - 1]) : std::to_string(Command);
  return Format(Trans("Timeout error while attempting to perform %0:s operation on data connection \"%1:s\"."),
                {operation, ConnectionName});
}

std::string RemainingLabel(int Remaining) {
  // Adding 9 before the integer division rounds up: 25 ticks give 34 / 10 = 3, 30 still give 3,
  // and 31 give 4.
  std::string label = std::to_string((Remaining + 9) / 10);
  label += ' ';
  label += Trans("seconds");
  return label;
}

std::string HelpTopic(const std::string& EditedProperty, const std::string& FirstSelectedClass) {
  if (!EditedProperty.empty()) return EditedProperty;
  if (FirstSelectedClass.empty()) return "Main_Screen";
  return "Class_" + FirstSelectedClass;
}

namespace {

const std::string& EditorKey() {
  static const std::string key = std::string(kSettingsRoot) + "Editor\\";
  return key;
}

// One stored value and the member it fills. Exactly one of Int and Flag is set, and both loader
// and writer choose the type by testing Int.
struct TEditorValue {
  const char* Name;
  const char* Default;
  int TEditorSettings::*Int;
  bool TEditorSettings::*Flag;
};

// In the order they are written back.
const TEditorValue kEditorValues[] = {
    {"Left", "0", &TEditorSettings::Left, nullptr},
    {"Top", "0", &TEditorSettings::Top, nullptr},
    {"Width", "600", &TEditorSettings::Width, nullptr},
    {"Height", "440", &TEditorSettings::Height, nullptr},
    {"PropertyWidth", "75", &TEditorSettings::PropertyWidth, nullptr},
    {"PropertyDescHeight", "89", &TEditorSettings::PropertyDescHeight, nullptr},
    {"ShowPropertyDesc", "1", nullptr, &TEditorSettings::ShowPropertyDesc},
    {"ShowChangedProps", "1", nullptr, &TEditorSettings::ShowChangedProps},
    {"ExcludeNSPProps", "1", nullptr, &TEditorSettings::ExcludeNSPProps},
};

}  // namespace

namespace {

bool IsPlaceValue(const char* Name) {
  for (const char* place : {"Left", "Top", "Width", "Height"})
    if (std::string_view(Name) == place) return true;
  return false;
}

}  // namespace

TEditorSettings LoadEditorSettings(std::vector<std::string>* Replaced) {
  TEditorSettings out;
  platform::SettingsStore& store = platform::Settings();
  const std::string& key = EditorKey();
  // Without the key nothing can be read or written back, so the struct's own defaults are returned
  // with Placed false and no warning.
  if (!store.CreateKey(key)) return out;
  auto read = [&](const char* Name, const char* Default) {
    std::optional<std::string> value = store.ReadString(key, Name);
    if (!value) {
      // The window's place is written by the window itself: a place written
      // back here would pass for one the user left it at.
      if (!IsPlaceValue(Name)) store.WriteString(key, Name, Default);
      return std::string(Default);
    }
    return *value;
  };
  // All four place values must be stored; a single missing one makes the whole place count as
  // absent.
  out.Placed = true;
  for (const char* name : {"Left", "Top", "Width", "Height"})
    if (!store.ReadString(key, name)) out.Placed = false;
  std::vector<std::string> replaced;
  for (const TEditorValue& v : kEditorValues) {
    int32_t number = 0;
    // A stored text that is no number is replaced only in memory; the store keeps it until the
    // settings are next written.
    if (!TryStrToInt(Trim(read(v.Name, v.Default)), number)) {
      TryStrToInt(v.Default, number);
      replaced.push_back(std::string("Editor\\") + v.Name);
    }
    if (v.Int)
      out.*v.Int = number;
    else
      out.*v.Flag = number == 1;
  }
  out.Maximized = read("State", "0") == "1";
  if (Replaced)
    Replaced->insert(Replaced->end(), replaced.begin(), replaced.end());
  else
    WarnReplacedSettings(replaced);
  return out;
}

// Placed is not stored itself: writing the four place values is what makes the next load report a
// stored place.
void WriteEditorSettings(const TEditorSettings& Settings) {
  platform::SettingsStore& store = platform::Settings();
  const std::string& key = EditorKey();
  store.WriteString(key, "State", Settings.Maximized ? "1" : "0");
  for (const TEditorValue& v : kEditorValues)
    store.WriteString(key, v.Name, v.Int ? std::to_string(Settings.*v.Int) : (Settings.*v.Flag ? "1" : "0"));
}

void LoadDataLinks(const std::string& Folder, const std::function<void(const std::string& FileName)>& Load) {
  // The full paths are collected before the first load, so a driver that changes the folder while
  // loading does not disturb the scan.
  std::vector<std::string> files;
  for (const std::string& name : platform::FilesWithExtension(Folder, ".ZFD"))
    files.push_back((std::filesystem::path(Folder) / name).string());
  for (const auto& file : files) {
    try {
      // With an empty Load the files are passed over silently.
      if (Load) Load(file);
    } catch (const std::exception&) {
      std::string text = Trans("Could not load Wexo Link:");
      text += file;
      platform::Services().MessageBox(platform::MsgKind::Warning, text, platform::mbOK, platform::mrOk);
    }
  }
}

}  // namespace zefa::designer
