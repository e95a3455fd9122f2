/*
 * Loads the design-time packages at start-up and keeps their list in the settings. If the settings
 * key exists, LoadPackageList loads the files it names; if not, it creates the key and takes the
 * names once from the list file through ParsePackageList. Either way the packages are registered
 * after the loading loop, and one that throws while loading is reported without stopping the
 * others.
 */
#include "designer/program/package_list.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "designer/core/designer_settings.h"
#include "designer/core/packages.h"
#include "designer/core/plugin_registries.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/format.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"

namespace zefa::designer {

TPackageListFile ParsePackageList(const std::string& Text) {
  TPackageListFile list;
  std::istringstream in(Text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    line.erase(0, start);
    // The carriage return and leading blanks are gone by now, so "  delete\r" also counts as the
    // command.
    if (UpperCase(line) == "DELETE")
      list.Delete = true;
    else
      list.Packages.push_back(line);
  }
  return list;
}

void RegisterLoadedPackages() {
  // Without packages the event handlers are not connected either.
  if (PackageRegs().empty()) return;
  for (const auto& p : PackageRegs()) RegisterZefaPackage(*p);
  ConnectEventHandlers();
}

void LoadPackageList(platform::SettingsStore& Store) {
  const std::string key = std::string(kSettingsRoot) + "Packages";
  if (Store.KeyExists(key)) {
    for (const std::string& name : Store.ValueNames(key)) {
      const std::string file = Store.ReadString(key, name).value_or("");
      // Only a Yes removes the entry; after any other answer it stays and is tried again at the
      // next start.
      try {
        LoadZefaPackage(file, false);
      } catch (const std::exception&) {
        const std::string question = Trans(Format(
            "Error loading package \"%s\".  Do you want to permanently remove this package from the package list?",
            {file}));
        if (platform::Services().MessageBox(platform::MsgKind::Error, question, platform::mbYesNo, platform::mrNo) ==
            platform::mrYes)
          Store.DeleteValue(key, name);
      }
    }
    RegisterLoadedPackages();
    Store.Save();
    return;
  }
  // The key is made even without a list file: later starts read only it.
  Store.CreateKey(key);
  std::error_code error;
  if (!std::filesystem::is_regular_file(kPackageListFile, error)) {
    Store.Save();
    return;
  }
  std::ifstream in(kPackageListFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  const TPackageListFile list = ParsePackageList(text.str());
  for (const std::string& line : list.Packages) {
    // A relative line is resolved against the current folder: started in /work, "lib/../a.so"
    // becomes /work/a.so. If that fails, the line is used as written.
    const std::string file = std::filesystem::absolute(line, error).lexically_normal().string();
    try {
      LoadZefaPackage(error ? line : file, false);
    } catch (const std::exception& e) {
      // The other lines still load; this one is told once.
      platform::Services().MessageBox(
          platform::MsgKind::Error,
          Format(Trans("Error loading package \"%s\": %s"), {error ? line : file, std::string(e.what())}),
          platform::mbOK, platform::mrOk);
    }
  }
  PackagesChanged = true;
  RegisterLoadedPackages();
  // Written from the registered values, not from the lines of the file, so this has to follow the
  // loading.
  for (const auto& [name, file] : PackageValues()) Store.WriteString(key, name, file);
  Store.Save();
  // Comes after Save, so the list file goes only once the settings have been written. A failed
  // removal is ignored; later starts find the key and do not read the file.
  if (list.Delete) std::filesystem::remove(kPackageListFile, error);
}

}  // namespace zefa::designer
