// The settings store's read, merge and save over any file: a value written
// and saved reads back from the file, and every value under the other names
// and keys reads as it did before.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "platform/settings_store.h"
#include "testing/fuzz_support.h"

namespace {

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// Walks the store depth first from key, where an empty key is the root, and records what each name
// reads under its full path, joined with backslashes. Names that give no string are left out. The
// depth limit bounds the recursion: levels 0 to 64 are collected and anything deeper is not
// compared.
void Collect(zefa::platform::SettingsStore& s, const std::string& key, Values& out, int depth) {
  if (depth > 64) return;
  for (const std::string& name : s.ValueNames(key))
    if (auto v = s.ReadString(key, name)) out[{key, name}] = *v;
  for (const std::string& sub : s.SubKeyNames(key)) Collect(s, key.empty() ? sub : key + "\\" + sub, out, depth + 1);
}

// Equal apart from letter case. The cast to unsigned char is needed because std::tolower is
// undefined for negative char values.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  static const std::string& folder = zefa::testing::FuzzTempFolder("zf-settings-fuzz");
  const std::string path = folder + "/settings.ini";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the store opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                               static_cast<std::streamsize>(size));
  const std::string key = "Software\\Fuzz", name = "Written";
  // Up to 40 bytes of the input serve as the value too, so it can hold line breaks, zero bytes or
  // quotes.
  const std::string value(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
  Values before;  // what each stored name reads, before the save
  {
    zefa::platform::SettingsStore s(path);
    // Must run before WriteString, or the new value would be counted among the old ones.
    Collect(s, "", before, 0);
    if (!s.WriteString(key, name, value)) zefa::testing::FuzzFail("a plain key refused");
    if (!s.Save()) zefa::testing::FuzzFail("a save into a private folder failed");
  }
  zefa::platform::SettingsStore again(path);
  if (again.ReadString(key, name) != value) zefa::testing::FuzzFail("the saved value does not read back");
  for (const auto& [where, v] : before) {
    // An old entry that differs from the written one only in case is the one just replaced, so its
    // value may change.
    if (SameText(where.first, key) && SameText(where.second, name)) continue;
    if (again.ReadString(where.first, where.second) != v) zefa::testing::FuzzFail("a value under another name changed");
  }
  return 0;
}
