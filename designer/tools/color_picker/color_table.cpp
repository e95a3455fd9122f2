/*
 * Turns colours into display names and keeps the eight custom colours as decimal texts in the
 * settings store. Loading repairs bad entries on the way, while saving reports the first failure.
 */
#include "designer/tools/color_picker/color_table.h"

#include <cstdio>

#include "platform/settings_store.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"

namespace zefa::designer {

// The match is exact and system colours are not resolved, so clBtnFace gives "$8000000F".
std::string NamedColorText(TColor Color, int Percent) {
  std::string name;
  for (const TNamedColor& c : kNamedColors)
    if (c.Value == Color) {
      name = Trans(c.Name);
      break;
    }
  if (name.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%08X", static_cast<uint32_t>(Color));
    name = hex;
  }
  if (Percent < 100) name += " (" + std::to_string(Percent) + "%)";
  return name;
}

namespace {

std::string ValueName(size_t Index) { return "CustomColor" + std::to_string(Index + 1); }

}  // namespace

std::array<TColor, 8> LoadCustomColors() {
  platform::SettingsStore& store = platform::Settings();
  std::array<TColor, 8> colors = kCustomColorDefaults;
  // Without the key nothing can be read or repaired, so the defaults are returned as they are.
  if (!store.CreateKey(kEditorKey)) return colors;
  bool wrote = false;
  for (size_t i = 0; i < colors.size(); ++i) {
    const std::optional<std::string> text = store.ReadString(kEditorKey, ValueName(i));
    int32_t value = 0;
    // The upper limit is 16777215; -1 or 16777216 is replaced by the default of the same index.
    if (text && TryStrToIntDec(*text, value) && value >= 0 && value <= 0x00FFFFFF) {
      colors[i] = value;
    } else {
      store.WriteString(kEditorKey, ValueName(i), std::to_string(kCustomColorDefaults[i]));
      wrote = true;
    }
  }
  // A store that cannot be saved still leaves the designer its defaults.
  if (wrote) store.Save();
  return colors;
}

bool SaveCustomColors(const std::array<TColor, 8>& Colors) {
  platform::SettingsStore& store = platform::Settings();
  if (!store.CreateKey(kEditorKey)) return false;
  // Stops at the first failed write; earlier values are then already in the store, but Save is not
  // called.
  for (size_t i = 0; i < Colors.size(); ++i)
    if (!store.WriteString(kEditorKey, ValueName(i), std::to_string(Colors[i]))) return false;
  return store.Save();
}

}  // namespace zefa::designer
