/*
 * Moves the designer's environment settings between global variables and the settings store,
 * driven by one table. Each row ties a store key and value name to a variable through small
 * accessor functions, with a default text and a kind that picks the conversion. Loading parses the
 * rows, then runs the plug-in, recent project and package steps in that order. Saving formats the
 * same rows, rewrites the shortcut and package keys only when their flags are set, and stores the
 * file last.
 */
#include "designer/core/designer_settings.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>
#include <type_traits>

#include "designer/core/designer_library.h"
#include "designer/core/packages.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/text_conversions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_errors.h"

namespace zefa::designer {

// The initial values repeat the default texts of the table below, so a change belongs in both:
// 0xD0F0F0 for BGBottomColor is the table's "13693168".
bool DisplayRulers = true;
bool DisplayWasteArea = true;
int32_t WasteMode = 1;
double WasteLeft = 0.5, WasteRight = 0.5, WasteTop = 0.5, WasteBottom = 0.5;
TColor GridColor = 0xFFFF00;
bool DrawGridOnTop = false;
bool SnapToGrid = true;
int32_t GridStyle = 0;
int32_t ZoomIncrement = 25;
TColor BGTopColor = 0, BGMiddleColor = 0xFF0000, BGBottomColor = 0xD0F0F0;
std::vector<std::string> ReopenList;
bool ShortCutsChanged = false;
bool PackagesChanged = false;
std::function<void(platform::SettingsStore& Store)> LoadPackageListProc;
std::function<void(platform::SettingsStore&, const std::string&)> SaveShortCutsProc;

namespace {

enum class TSettingKind {
  Integer,     // decimal; read with the integer conversion
  IntBool,     // written "0"/"1"; read as an integer whose low byte is the flag
  OneBool,     // written "0"/"1"; True exactly when "1"
  Float,       // shortest form with the locale's separator
  OneDecimal,  // one decimal at most, trailing zeros dropped
};

// Each row fills in one accessor pair: the integer pair for Integer, IntBool and OneBool, the
// floating pair for Float and OneDecimal. The other pair stays null, so Kind must be looked at
// before a call.
struct TSettingRow {
  const char* Key;
  const char* Name;
  // Floats with "." (read as the locale's separator would be).
  const char* Default;
  TSettingKind Kind;
  // Inclusive bounds, checked for Integer rows alone; the other kinds leave them at 0.
  int64_t Min = 0, Max = 0;
  int64_t (*GetInt)() = nullptr;
  void (*SetInt)(int64_t) = nullptr;
  double (*GetFloat)() = nullptr;
  void (*SetFloat)(double) = nullptr;
};

// numeric_limits has no specialisation for an enumeration and would give a zero value for both
// ends, so the limits come from the underlying type.
template <class T>
constexpr int64_t MinOf() {
  if constexpr (std::is_enum_v<T>)
    return std::numeric_limits<std::underlying_type_t<T>>::min();
  else
    return std::numeric_limits<T>::min();
}
template <class T>
constexpr int64_t MaxOf() {
  if constexpr (std::is_enum_v<T>)
    return std::numeric_limits<std::underlying_type_t<T>>::max();
  else
    return std::numeric_limits<T>::max();
}

// An integer (or colour) variable over its whole type, or over the values
// its meaning allows.
#define ZF_INT(key, name, def, var) ZF_RANGE(key, name, def, var, MinOf<std::remove_reference_t<decltype(var)>>(), MaxOf<std::remove_reference_t<decltype(var)>>())
#define ZF_RANGE(key, name, def, var, lo, hi)                                                                  \
  TSettingRow {                                                                                                \
    key, name, def, TSettingKind::Integer, lo, hi, [] { return static_cast<int64_t>(var); },                   \
        [](int64_t v) { var = static_cast<std::remove_reference_t<decltype(var)>>(v); }                        \
  }
#define ZF_BOOL(key, name, def, var, kind)                                                                     \
  TSettingRow {                                                                                                \
    key, name, def, kind, 0, 0, [] { return static_cast<int64_t>(var); }, [](int64_t v) { var = v != 0; }     \
  }
#define ZF_FLOAT(key, name, def, var, kind) \
  TSettingRow { key, name, def, kind, 0, 0, nullptr, nullptr, [] { return double(var); }, [](double v) { var = v; } }
// Gives two rows per command. The adjacent literals join, so ZF_TIMEOUTS(1, "First") ties
// TimeoutFirst to EventDelays[1] and WarnFirst to LargeTimeouts[1].
#define ZF_TIMEOUTS(n, command)                                                \
  ZF_INT("DataConnection", "Timeout" command, "600", EventDelays[n]),          \
      ZF_INT("DataConnection", "Warn" command, "50", LargeTimeouts[n])

using TK = TSettingKind;

// Every value the loader reads, key by key, in the order they are read and
// written. LangFile is the language start-up's to read; the saver writes it
// after WasteBottom.
const TSettingRow kSettingRows[] = {
    ZF_RANGE("Environment", "UserLevel", "2", UserLevel, 0, 2),
    ZF_BOOL("Environment", "AdminMode", "0", AdminMode, TK::IntBool),
    ZF_BOOL("Environment", "AlwaysShowHeaders", "1", AlwaysShowHeaders, TK::IntBool),
    ZF_BOOL("Environment", "SaveEnvironmentOnly", "1", SaveEnvOnly, TK::IntBool),
    ZF_BOOL("Environment", "DisplayRulers", "1", DisplayRulers, TK::IntBool),
    ZF_BOOL("Environment", "DisplayWasteArea", "1", DisplayWasteArea, TK::IntBool),
    ZF_INT("Environment", "WasteMode", "1", WasteMode),
    ZF_FLOAT("Environment", "WasteLeft", "0.5", WasteLeft, TK::Float),
    ZF_FLOAT("Environment", "WasteRight", "0.5", WasteRight, TK::Float),
    ZF_FLOAT("Environment", "WasteTop", "0.5", WasteTop, TK::Float),
    ZF_FLOAT("Environment", "WasteBottom", "0.5", WasteBottom, TK::Float),

    ZF_INT("Designer", "GridColor", "16776960", GridColor),
    ZF_BOOL("Designer", "DrawGridOnTop", "0", DrawGridOnTop, TK::OneBool),
    ZF_BOOL("Designer", "SnapToGrid", "1", SnapToGrid, TK::OneBool),
    ZF_INT("Designer", "GridStyle", "0", GridStyle),
    ZF_INT("Designer", "FloatPropPrecision", "3", FloatPropPrecision),
    ZF_INT("Designer", "ZoomIncrement", "25", ZoomIncrement),
    ZF_FLOAT("Designer", "TapDist", "0.01", TapDist, TK::Float),
    ZF_BOOL("Designer", "ShowTapButtons", "1", ShowTapButtons, TK::OneBool),
    ZF_BOOL("Designer", "ShowOrderButtons", "1", ShowOrderButtons, TK::OneBool),
    ZF_INT("Designer", "BGTopColor", "0", BGTopColor),
    ZF_INT("Designer", "BGMiddleColor", "16711680", BGMiddleColor),
    ZF_INT("Designer", "BGBottomColor", "13693168", BGBottomColor),

    ZF_FLOAT("Defaults", "GridSpacing", "0.1", GridSpacing, TK::Float),
    ZF_INT("Defaults", "GridLine", "5", GridLines),
    ZF_FLOAT("Defaults", "ProjectUnitsFactor", "1", ProjectUnitsFactor, TK::Float),
    ZF_INT("Defaults", "PaperSize", "-1", PaperSize),
    ZF_FLOAT("Defaults", "PaperWidth", "8.5", PaperWidth, TK::Float),
    ZF_FLOAT("Defaults", "PaperHeight", "11", PaperHeight, TK::Float),

    ZF_RANGE("Printing", "PrintDestination", "0", PrintDestination, 0, 1),
    ZF_BOOL("Printing", "AllowSetup", "1", AllowSetup, TK::OneBool),
    ZF_INT("Printing", "PreviewShadowDepth", "5", PreviewShadowDepth),
    ZF_RANGE("Printing", "PreviewWindowState", "0", PreviewWindowState, 0, 2),
    ZF_FLOAT("Printing", "PreviewGridHoriz", "0", PreviewGridHoriz, TK::OneDecimal),
    ZF_FLOAT("Printing", "PreviewGridVert", "0", PreviewGridVert, TK::OneDecimal),
    ZF_INT("Printing", "PreviewZoomInc", "10", PreviewZoomInc),
    ZF_FLOAT("Printing", "PreviewZoomFactor", "100", PreviewZoomFactor, TK::OneDecimal),
    ZF_BOOL("Printing", "PreviewMonochrome", "0", PreviewMonochrome, TK::OneBool),
    ZF_INT("Printing", "PreviewGridColor", "16776960", PreviewGridColor),
    ZF_RANGE("Printing", "PreviewGridPenStyle", "0", PreviewGridPenStyle, 0, 6),
    ZF_RANGE("Printing", "PreviewRulerType", "0", PreviewRulerType, 0, 6),

    ZF_TIMEOUTS(1, "First"),
    ZF_TIMEOUTS(2, "Next"),
    ZF_TIMEOUTS(3, "EOF"),
    ZF_TIMEOUTS(4, "GetCols"),
    ZF_TIMEOUTS(5, "GetRow"),
    ZF_TIMEOUTS(6, "SetFilter"),
    ZF_TIMEOUTS(7, "GetSorts"),
    ZF_TIMEOUTS(8, "SetSort"),
    ZF_TIMEOUTS(9, "Open"),
    ZF_TIMEOUTS(10, "Restore"),
    ZF_TIMEOUTS(11, "Acknowledge"),
};

#undef ZF_INT
#undef ZF_RANGE
#undef ZF_BOOL
#undef ZF_FLOAT
#undef ZF_TIMEOUTS

std::string KeyOf(const char* Name) { return std::string(kSettingsRoot) + Name + "\\"; }

// False when the text is no integer within the row's range.
bool ReadRow(const TSettingRow& Row, const std::string& Text) {
  // Text that is no number falls back to the row's default here and still counts as read, so a bad
  // float never shows up among the replaced settings.
  if (Row.Kind == TK::Float || Row.Kind == TK::OneDecimal) {
    Row.SetFloat(StrToFloatDef(Text, StrToFloatDef(Row.Default, 0)));
    return true;
  }
  // The text is compared untrimmed and cannot fail: "1" is true, while " 1", "01" and an empty
  // text are false.
  if (Row.Kind == TK::OneBool) {
    Row.SetInt(Text == "1");
    return true;
  }
  int32_t value = 0;
  if (!TryStrToInt(Trim(Text), value)) return false;
  // Only the low byte decides: 256 gives 0 and is false, 257 gives 1 and -1 gives 255, both true.
  if (Row.Kind == TK::IntBool) {
    Row.SetInt(value & 0xFF);
    return true;
  }
  // Checked before the setter narrows the value to the variable's type. A UserLevel of 3 fails
  // against 0 to 2 and leaves the variable untouched, so the caller has to apply the default.
  if (value < Row.Min || value > Row.Max) return false;
  Row.SetInt(value);
  return true;
}

std::string WrittenRow(const TSettingRow& Row) {
  switch (Row.Kind) {
    case TK::Float:
      return FloatToStr(Row.GetFloat());
    case TK::OneDecimal:
      return Flt2Str(Row.GetFloat(), 1);
    case TK::IntBool:
    case TK::OneBool:
      return Row.GetInt() ? "1" : "0";
    case TK::Integer:
      break;
  }
  return std::to_string(Row.GetInt());
}

void LoadRecentProjects(platform::SettingsStore& Store) {
  const std::string key = KeyOf("History\\Projects");
  // When the key cannot be opened, the list in memory stays as it is.
  if (!Store.CreateKey(key)) return;
  ReopenList.clear();
  for (size_t i = 0; i < kReopenMax; ++i) {
    const std::string name = Store.ReadString(key, "Project" + std::to_string(i)).value_or("");
    // The saver leaves unused slots empty. Of two equal names the first, more recent one stays;
    // the comparison is exact, so names differing in case both remain.
    if (name.empty() || std::find(ReopenList.begin(), ReopenList.end(), name) != ReopenList.end()) continue;
    // The error_code overload returns false for a path that cannot be examined instead of throwing
    // out of the load. Skipped entries leave no gap: with Project0 gone from disk, Project1
    // becomes ReopenList[0].
    std::error_code error;
    if (std::filesystem::is_regular_file(name, error)) ReopenList.push_back(name);
  }
}

}  // namespace

void WarnReplacedSettings(const std::vector<std::string>& Names) {
  if (Names.empty()) return;
  std::string names;
  for (const std::string& n : Names) {
    if (!names.empty()) names += ", ";
    names += n;
  }
  platform::Services().MessageBox(
      platform::MsgKind::Warning,
      Format(Trans("These settings are no numbers in their range and take their defaults: %s"), {names}),
      platform::mbOK, platform::mrOk);
}

void LoadEnvironmentSettings(std::vector<std::string>* Replaced) {
  platform::SettingsStore& store = platform::Settings();
  std::vector<std::string> replaced;
  std::string openKey;
  bool keyOpen = false;
  for (const TSettingRow& row : kSettingRows) {
    const std::string key = KeyOf(row.Key);
    // CreateKey runs once for each run of rows sharing a key, which is why the table keeps such
    // rows together.
    if (key != openKey) {
      openKey = key;
      keyOpen = store.CreateKey(key);
    }
    // The variables of a key that cannot be opened keep their present values, and none of them is
    // reported as replaced.
    if (!keyOpen) continue;
    // A missing value is parsed from the default text like a stored one, so it is not reported as
    // long as that text passes ReadRow.
    const std::string text = store.ReadString(key, row.Name).value_or(row.Default);
    // A failed ReadRow has set nothing, so the default is read in a second call. The name is noted
    // relative to the settings root, for example Printing\PrintDestination.
    if (!ReadRow(row, text)) {
      ReadRow(row, row.Default);
      replaced.push_back(std::string(row.Key) + "\\" + row.Name);
    }
  }
  if (Replaced)
    Replaced->insert(Replaced->end(), replaced.begin(), replaced.end());
  else
    WarnReplacedSettings(replaced);
  if (ApplicationEventHandler) ApplicationEventHandler->LoadState();
  LoadRecentProjects(store);
  if (LoadPackageListProc) LoadPackageListProc(store);
}

std::vector<std::pair<std::string, std::string>> PackageValues() {
  std::vector<std::pair<std::string, std::string>> out;
  std::set<std::string> taken;  // upper-cased: value names ignore case
  for (const auto& p : PackageRegs()) {
    std::string name = p->Description;
    // Counts up until the name is free. Three packages called Charts give Charts, Charts (2) and
    // Charts (3); a fourth whose own description is Charts (2) then becomes Charts (2) (2).
    for (int n = 2; taken.count(UpperCase(name)); ++n) name = p->Description + " (" + std::to_string(n) + ")";
    taken.insert(UpperCase(name));
    out.emplace_back(name, p->FileName);
  }
  return out;
}

void SaveEnvironmentSettings() {
  platform::SettingsStore& store = platform::Settings();
  // The first value that cannot be written ends the save by exception, before the rest is written
  // and before Save is reached.
  auto write = [&store](const std::string& Key, const std::string& Name, const std::string& Value) {
    if (!store.WriteString(Key, Name, Value))
      throw EZefaException(Format(Trans("Could not write the setting %s"), {Key + Name}));
  };
  for (const TSettingRow& row : kSettingRows) {
    // string_view makes this compare the characters; == on two const char pointers would compare
    // addresses.
    if (std::string_view(row.Key) == "DataConnection") continue;
    write(KeyOf(row.Key), row.Name, WrittenRow(row));
    if (std::string_view(row.Name) == "WasteBottom") write(KeyOf("Environment"), "LangFile", Library().LangFile);
  }
  if (ShortCutsChanged) {
    ShortCutsChanged = false;
    const std::string key = KeyOf("ShortCuts");
    // SaveShortCutsProc writes only shortcuts that differ from their defaults, so the old key has
    // to go first; otherwise one set back to its default would keep its former stored value.
    store.DeleteKey(key);
    store.CreateKey(key);
    if (SaveShortCutsProc) SaveShortCutsProc(store, key);
  }
  const std::string history = KeyOf("History\\Projects");
  // All ten slots are written, the unused ones as empty text, so that a shorter list leaves no
  // older entries behind. With three projects, Project3 to Project9 become empty and the loader
  // skips them.
  for (size_t i = 0; i < kReopenMax; ++i)
    write(history, "Project" + std::to_string(i), i < ReopenList.size() ? ReopenList[i] : std::string());
  if (PackagesChanged) {
    PackagesChanged = false;
    const std::string key = KeyOf("Packages");
    store.CreateKey(key);
    // Old values are removed one by one before the present list goes in, or a package since
    // dropped or renamed would keep its former entry.
    for (const std::string& name : store.ValueNames(key)) store.DeleteValue(key, name);
    for (const auto& [name, file] : PackageValues()) write(key, name, file);
  }
  if (!store.Save())
    throw EZefaException(Format(Trans("The settings could not be saved: %s"), {store.LastError()}));
}

}  // namespace zefa::designer
