// The design-time packages the program loads at start-up: the settings key
// "Packages" (value name: the package's description, data: its file), or,
// on a machine without that key, once the list file "ZEFA.INC" of the
// current folder.
#pragma once
#include <string>
#include <vector>

namespace zefa::platform {
class SettingsStore;
}

namespace zefa::designer {

inline constexpr const char* kPackageListFile = "ZEFA.INC";

// The lines of a list file: package names in order, and whether a line
// "Delete" (any case) asked for the file to go after its use. Blank lines
// and leading blanks and tabs are skipped.
struct TPackageListFile {
  std::vector<std::string> Packages;
  bool Delete = false;
};
TPackageListFile ParsePackageList(const std::string& Text);

// The tail of the program's settings loader: loads the listed packages,
// registers them and writes the list back.
void LoadPackageList(platform::SettingsStore& Store);

// Registers every loaded package in list order, then connects the event
// broadcasters to the editors they registered.
void RegisterLoadedPackages();

}  // namespace zefa::designer
