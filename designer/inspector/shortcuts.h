// Keyboard shortcut entries: values in the virtual-key encoding (key code in
// the low byte, 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt; 0 none), one or two
// strokes, their texts, and the stored form under ShortCuts. Key codes are
// those of a US keyboard layout.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;

namespace zefa {

using TShortCut = uint16_t;

constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
constexpr uint8_t vkTab = 9;

inline constexpr const char* kShortCutsKey = "\\Software\\Tolvane Designs\\Zefa4\\ShortCuts\\";

// "Ctrl+K", "Shift+F1", "Ctrl+;"; empty for 0.
std::string ShortCutToText(TShortCut Value);
// The key name of a virtual key code ("A", "F4", "PgDn", "["); empty when
// the code has none.
std::string KeyName(uint8_t Key);

// A Qt key and modifiers as a shortcut value, and back; 0 / false for a key
// with no virtual key code.
TShortCut ShortCutFromQt(int QtKey, int QtModifiers);
bool ShortCutToQt(TShortCut Value, int& QtKey, int& QtModifiers);

// A stored text: "First" or "First;Second". A part that is not a number in
// 0 .. 65535 is 0; a Second after a First of 0 is 0.
void ParseStoredShortCut(const std::string& Text, TShortCut& First, TShortCut& Second);

class TZefaShortCut {
 public:
  // Reads the stored value named ValueName (default "Zefa@" + Name) from the
  // shortcut key; without one the defaults hold.
  TZefaShortCut(const std::string& ValueName, const std::string& Name, std::function<void()> Handler,
                TShortCut DefaultFirst, TShortCut DefaultSecond = 0);

  std::string ValueName, DisplayName;
  TShortCut First = 0, Second = 0;
  TShortCut DefaultFirst = 0, DefaultSecond = 0;
  // Null makes the entry a heading.
  std::function<void()> Handler;
  // The menu item or action that shows a single stroke; may be null.
  QAction* Action = nullptr;

  bool IsHeading() const { return !Handler; }
  // What a menu shows: First for a single stroke, none for two strokes.
  TShortCut MenuShortCut() const { return Second == 0 ? First : 0; }
  // "Ctrl+K+B"; a first stroke on Tab loses its key name ("Ctrl+"), a
  // second stroke of plain Tab adds only "+".
  std::string GetText() const;
  void Clear() { First = Second = 0; }
  // Runs the handler whatever the enabled state of what it is bound to.
  void Execute() const {
    if (Handler) Handler();
  }
  // Writes the value when it differs from the defaults, else nothing.
  void Save() const;
  // The stored text: "First" or "First;Second".
  std::string StoredText() const;
};

// Shows Entry's single stroke on Action (none for two strokes). The action
// only displays it: its context is the widget, so the key still reaches the
// table's matching.
void ApplyShortCut(const TZefaShortCut& Entry, QAction* Action);

// The designer's shortcut table in its order, and the stroke that started a
// two-stroke entry.
class TZefaShortCutTable {
 public:
  std::vector<std::unique_ptr<TZefaShortCut>> Entries;
  TShortCut PendingStroke = 0;

  TZefaShortCut& Add(std::unique_ptr<TZefaShortCut> Entry) {
    Entries.push_back(std::move(Entry));
    return *Entries.back();
  }
  // Key with its modifiers. The first entry that matches wins: a key that
  // starts a two-stroke entry waits for the second (compared without
  // modifiers) even when a later entry has it as a single stroke. False
  // when nothing matched; the pending stroke is then dropped.
  bool MatchShortCut(TShortCut Key);
};

// The designer's table, rebuilt by the main window's start-up.
TZefaShortCutTable& DesignerShortCuts();

}  // namespace zefa
