/*
 * Holds the decisions of the preferences dialog as free functions that keep no state of their own.
 * A captured shortcut goes through CheckShortCut, which asks IsReservedShortCut first and then
 * compares it with the other table entries; its answer is either empty or the message to show.
 * Unit names and factor texts convert in opposite directions through the same four units. The
 * language list is read from the folder anew on each call.
 */
#include "designer/inspector/preferences_model.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "designer/core/translation_table.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"

namespace zefa {

bool IsReservedShortCut(TShortCut First) {
  const int key = First & 0xFF;
  const int mods = First & (scShift | scCtrl | scAlt);
  if (key == 0x70 && mods == 0) return true;        // F1
  if (key == 0x73 && mods == scAlt) return true;    // Alt+F4
  if (key >= 0x70 && key <= 0x7B) return false;     // function keys
  // 'A' with Shift alone is reserved, since it is plain typing, while Ctrl+A passes. A code
  // outside these ranges, such as an empty stroke (0), is reserved whatever its modifiers.
  const bool typing = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || (key >= 186 && key <= 192) ||
                      (key >= 219 && key <= 222);
  return !typing || (mods & (scCtrl | scAlt)) == 0;
}

std::string CheckShortCut(const TZefaShortCutTable& Table, size_t Index, TShortCut First, TShortCut Second) {
  if (IsReservedShortCut(First)) {
    // The probe exists so that GetText can spell out the two strokes.
    TZefaShortCut probe("", "", {}, 0, 0);
    probe.First = First;
    probe.Second = Second;
    return Format(Trans("Reserved key definition found (%s)."), {probe.GetText()});
  }
  for (size_t i = 0; i < Table.Entries.size(); ++i) {
    const TZefaShortCut& other = *Table.Entries[i];
    // Skipping Index lets an entry be given the keys it already holds.
    if (i == Index || other.IsHeading() || other.First != First) continue;
    if (other.Second == Second) return Format(Trans("Duplicate key definition found (%s)."), {other.DisplayName});
    // With Ctrl+K on one entry and Ctrl+K, C on another, the first stroke alone could not tell
    // which is meant. Two different second strokes may share a first.
    if (other.Second == 0 || Second == 0) return Format(Trans("Ambiguous key definition found (%s)."), {other.DisplayName});
  }
  return {};
}

std::string UnitsNameForFactor(double Factor) {
  const std::pair<double, const char*> units[] = {{1, "Inch"}, {25.4, "mm"}, {2.54, "cm"}, {72, "Point"}};
  for (auto [value, name] : units)
    if (std::fabs(Factor - value) < 0.0001) return name;
  return "User";
}

std::string FactorTextForUnits(const std::string& Units, char Separator) {
  const std::string sep(1, Separator);
  if (Units == "Inch") return "1" + sep + "0";
  if (Units == "mm") return "25" + sep + "4";
  if (Units == "cm") return "2" + sep + "54";
  if (Units == "Point") return "72" + sep + "0";
  return {};
}

bool AcceptFloatKey(const std::string& Text, char Key, char Separator) {
  if ((Key >= '0' && Key <= '9') || Key == 8) return true;
  return Key == Separator && Text.find(Separator) == std::string::npos;
}

std::vector<TLanguageFile> FindLanguageFiles(const std::string& Folder) {
  std::vector<TLanguageFile> out;
  std::error_code ec;
  // If Folder can't be opened, the error code form yields an end iterator instead of throwing, so
  // the result is empty.
  for (const auto& entry : std::filesystem::directory_iterator(Folder, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string upper = UpperCase(name);
    if (!upper.ends_with(".ZLF") || upper == "BASE.ZLF" || upper == "BLANK.ZLF") continue;
    try {
      out.push_back({designer::ReadLanguageName(entry.path().string()), name});
    } catch (const Exception&) {
      // A damaged file is no language on offer.
    }
  }
  if (out.empty()) return out;
  // Directory order is unspecified, so the file name settles equal language names.
  std::stable_sort(out.begin(), out.end(), [](const TLanguageFile& a, const TLanguageFile& b) {
    return std::tie(a.Name, a.FileName) < std::tie(b.Name, b.FileName);
  });
  // Inserted after the sort to stay first; its empty FileName tells it from the entries read from
  // files.
  out.insert(out.begin(), TLanguageFile{"Base (English)", ""});
  return out;
}

}  // namespace zefa
