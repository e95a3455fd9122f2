// What the preferences dialog decides without widgets: whether a captured
// shortcut may be used, the units a factor stands for and back, which keys
// the number edits take, and the language files offered.
#pragma once
#include <string>
#include <vector>

#include "designer/inspector/shortcuts.h"

namespace zefa {

// Keys the user may not take: F1 and Alt+F4, every key that is not a
// function key, letter, digit or punctuation key, and a typing key without
// Ctrl or Alt.
bool IsReservedShortCut(TShortCut First);

// Empty when the entry at Index may take First and Second; otherwise the
// message to show (reserved, or the first other entry with the same first
// stroke: a duplicate when the second strokes match too, ambiguous when one
// of the two has no second stroke).
std::string CheckShortCut(const TZefaShortCutTable& Table, size_t Index, TShortCut First, TShortCut Second);

// "Inch", "mm", "cm", "Point" for 1, 25.4, 2.54, 72 (within 0.0001), else "User".
std::string UnitsNameForFactor(double Factor);
// "1.0", "25.4", "2.54", "72.0" with Separator; empty for "User".
std::string FactorTextForUnits(const std::string& Units, char Separator);
// A key typed into a float edit holding Text: digits, Backspace (8) and
// one decimal separator.
bool AcceptFloatKey(const std::string& Text, char Key, char Separator);

struct TLanguageFile {
  std::string Name, FileName;
};
// The "*.zlf" files of Folder (extension in any case) but BASE.ZLF and
// BLANK.ZLF, sorted by language name, "Base (English)" first; empty when
// there is none.
std::vector<TLanguageFile> FindLanguageFiles(const std::string& Folder);

}  // namespace zefa
