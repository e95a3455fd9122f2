// The designer's own settings (those the runtime does not keep) and the
// loader and saver of the environment settings in the settings store, under
// "\Software\Tolvane Designs\Zefa4\".
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace zefa::platform {
class SettingsStore;
}

namespace zefa::designer {

inline constexpr const char* kSettingsRoot = "\\Software\\Tolvane Designs\\Zefa4\\";

// Page designer and environment, as loaded (these are their built-in values).
extern bool DisplayRulers;
extern bool DisplayWasteArea;
extern int32_t WasteMode;
extern double WasteLeft, WasteRight, WasteTop, WasteBottom;
extern TColor GridColor;
extern bool DrawGridOnTop;
extern bool SnapToGrid;
extern int32_t GridStyle;
extern int32_t ZoomIncrement;
extern TColor BGTopColor, BGMiddleColor, BGBottomColor;

// The recent projects, most recent first (at most ten).
extern std::vector<std::string> ReopenList;
inline constexpr size_t kReopenMax = 10;

// Set when a shortcut or the package list changed: the saver then rewrites
// the key from scratch and clears the flag.
extern bool ShortCutsChanged;
extern bool PackagesChanged;
// Writes every shortcut that differs from its defaults under the key (set by
// the shortcut table; the key is left empty without it).
extern std::function<void(platform::SettingsStore& Store, const std::string& Key)> SaveShortCutsProc;

// Reads Environment, Designer, Defaults, Printing and DataConnection into the
// settings variables, lets the plug-ins load their state, then the recent
// projects. A value missing takes its default; an integer that is no number
// or out of range takes its default too, and one warning names every value
// so replaced. With Replaced given, the names go there and the caller warns.
void LoadEnvironmentSettings(std::vector<std::string>* Replaced = nullptr);
// Runs at the end of LoadEnvironmentSettings when set: the program loads its
// design-time package list there.
extern std::function<void(platform::SettingsStore& Store)> LoadPackageListProc;
// One warning naming every value that took its default; none for none.
void WarnReplacedSettings(const std::vector<std::string>& Names);
// Writes every value the loader reads but DataConnection, and the shortcuts
// and packages when flagged, then stores the file. Raises EZefaException
// when the file cannot be written; the changes then stay pending.
void SaveEnvironmentSettings();

// The name each package is written under: its description, made distinct
// by " (2)", " (3)", ... when packages share one.
std::vector<std::pair<std::string, std::string>> PackageValues();

}  // namespace zefa::designer
