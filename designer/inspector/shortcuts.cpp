/*
 * Translates shortcuts between a number, readable text and Qt keys, and runs the handlers bound to
 * them. The number holds a key code in its low byte, combined with modifier flags. An entry takes
 * its one or two strokes from the settings store, or from its defaults when nothing is stored. The
 * table then compares incoming keys with its entries and remembers a first stroke between calls,
 * so key presses have to reach it in order.
 */
#include "designer/inspector/shortcuts.h"

#include <QAction>
#include <QKeySequence>
#include <Qt>
#include <cstdlib>

#include "platform/settings_store.h"
#include "runtime/classes/translation.h"

namespace zefa {

namespace {

// Searched by code for names and Qt keys, and by Qt key for codes, so a new key needs just one
// line in the table.
struct TKeyPair {
  uint8_t Vk;
  int Qt;
  const char* Name;
};

// Keys other than letters, digits and function keys.
const TKeyPair kKeys[] = {
    {8, Qt::Key_Backspace, "BkSp"}, {9, Qt::Key_Tab, "Tab"},        {13, Qt::Key_Return, "Enter"},
    {27, Qt::Key_Escape, "Esc"},    {32, Qt::Key_Space, "Space"},   {33, Qt::Key_PageUp, "PgUp"},
    {34, Qt::Key_PageDown, "PgDn"}, {35, Qt::Key_End, "End"},       {36, Qt::Key_Home, "Home"},
    {37, Qt::Key_Left, "Left"},     {38, Qt::Key_Up, "Up"},         {39, Qt::Key_Right, "Right"},
    {40, Qt::Key_Down, "Down"},     {45, Qt::Key_Insert, "Ins"},    {46, Qt::Key_Delete, "Del"},
    {186, Qt::Key_Semicolon, ";"},  {187, Qt::Key_Equal, "="},      {188, Qt::Key_Comma, ","},
    {189, Qt::Key_Minus, "-"},      {190, Qt::Key_Period, "."},     {191, Qt::Key_Slash, "/"},
    {192, Qt::Key_QuoteLeft, "`"},  {219, Qt::Key_BracketLeft, "["}, {220, Qt::Key_Backslash, "\\"},
    {221, Qt::Key_BracketRight, "]"}, {222, Qt::Key_Apostrophe, "'"},
};

// Shifted characters of a US layout arrive as their own Qt keys.
const std::pair<int, int> kShifted[] = {
    {Qt::Key_Colon, Qt::Key_Semicolon}, {Qt::Key_Plus, Qt::Key_Equal},       {Qt::Key_Less, Qt::Key_Comma},
    {Qt::Key_Underscore, Qt::Key_Minus}, {Qt::Key_Greater, Qt::Key_Period},  {Qt::Key_Question, Qt::Key_Slash},
    {Qt::Key_AsciiTilde, Qt::Key_QuoteLeft}, {Qt::Key_BraceLeft, Qt::Key_BracketLeft},
    {Qt::Key_Bar, Qt::Key_Backslash},   {Qt::Key_BraceRight, Qt::Key_BracketRight},
    {Qt::Key_QuoteDbl, Qt::Key_Apostrophe}, {Qt::Key_Backtab, Qt::Key_Tab},
};

// Accepts only a complete decimal number from 0 to 65535: "", "12x" and "70000" all give nothing.
std::optional<TShortCut> Number(const std::string& Text) {
  if (Text.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(Text.c_str(), &end, 10);
  if (*end != '\0' || v < 0 || v > 0xFFFF) return std::nullopt;
  return static_cast<TShortCut>(v);
}

}  // namespace

std::string KeyName(uint8_t Key) {
  if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9')) return std::string(1, static_cast<char>(Key));
  // Codes 112 to 135 are F1 to F24, so 112 gives 112 - 111 = 1.
  if (Key >= 112 && Key <= 135) {
    // Appended, not "F" + string: GCC 12 at -O3 follows that insert into a
    // branch it cannot rule out and warns of a copy of impossible length.
    std::string name = "F";
    name += std::to_string(Key - 111);
    return name;
  }
  if (Key >= 96 && Key <= 105) return "Num " + std::to_string(Key - 96);
  for (const TKeyPair& k : kKeys)
    if (k.Vk == Key) return k.Name;
  return {};
}

// The modifiers come in a fixed order, so scCtrl and scShift with 'S' give "Shift+Ctrl+S". A key
// without a name gives an empty text, even when modifiers are set.
std::string ShortCutToText(TShortCut Value) {
  const std::string name = KeyName(static_cast<uint8_t>(Value & 0xFF));
  if (Value == 0 || name.empty()) return {};
  std::string out;
  if (Value & scShift) out += "Shift+";
  if (Value & scCtrl) out += "Ctrl+";
  if (Value & scAlt) out += "Alt+";
  return out + name;
}

TShortCut ShortCutFromQt(int QtKey, int QtModifiers) {
  int key = QtKey;
  // Shift and the semicolon key arrive as Key_Colon; this turns them back into Key_Semicolon, and
  // the result is 186 with scShift. No replacement is itself a shifted key, so the loop cannot
  // replace twice.
  for (auto [shifted, plain] : kShifted)
    if (key == shifted) key = plain;
  uint8_t vk = 0;
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    vk = static_cast<uint8_t>(key);
  else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
    vk = static_cast<uint8_t>(112 + key - Qt::Key_F1);
  else if (key == Qt::Key_Enter)
    vk = 13;
  else
    for (const TKeyPair& k : kKeys)
      if (k.Qt == key) vk = k.Vk;
  // Modifiers alone, or a key without a code, make no shortcut; 0 stands for none throughout.
  if (vk == 0) return 0;
  TShortCut out = vk;
  if (QtModifiers & Qt::ShiftModifier) out |= scShift;
  if (QtModifiers & Qt::ControlModifier) out |= scCtrl;
  if (QtModifiers & Qt::AltModifier) out |= scAlt;
  return out;
}

// False when the code has no Qt key. That includes the number pad codes 96 to 105, which KeyName
// can name but this function does not map.
bool ShortCutToQt(TShortCut Value, int& QtKey, int& QtModifiers) {
  const uint8_t vk = static_cast<uint8_t>(Value & 0xFF);
  QtKey = 0;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
    QtKey = vk;
  else if (vk >= 112 && vk <= 135)
    QtKey = Qt::Key_F1 + (vk - 112);
  else
    for (const TKeyPair& k : kKeys)
      if (k.Vk == vk) QtKey = k.Qt;
  QtModifiers = 0;
  if (Value & scShift) QtModifiers |= Qt::ShiftModifier;
  if (Value & scCtrl) QtModifiers |= Qt::ControlModifier;
  if (Value & scAlt) QtModifiers |= Qt::AltModifier;
  return QtKey != 0;
}

void ParseStoredShortCut(const std::string& Text, TShortCut& First, TShortCut& Second) {
  const size_t semi = Text.find(';');
  if (semi == std::string::npos) {
    First = Number(Text).value_or(0);
    Second = 0;
    return;
  }
  First = Number(Text.substr(0, semi)).value_or(0);
  // A second stroke counts only after a valid first one: "x;75" gives 0 and 0. The second part
  // must be one number too, so in "65;66;67" the first stroke is 65 and the second is 0.
  Second = First == 0 ? 0 : Number(Text.substr(semi + 1)).value_or(0);
}

// The settings name is built from the untranslated Name, so a stored shortcut is found again in
// another language.
TZefaShortCut::TZefaShortCut(const std::string& AValueName, const std::string& Name, std::function<void()> AHandler,
                             TShortCut ADefaultFirst, TShortCut ADefaultSecond)
    : ValueName(AValueName.empty() ? "Zefa@" + Name : AValueName),
      DisplayName(Trans(Name)),
      DefaultFirst(ADefaultFirst),
      DefaultSecond(ADefaultSecond),
      Handler(std::move(AHandler)) {
  // A stored text wins even when it parses to 0, so a shortcut stored as "0" stays empty instead
  // of returning to its default.
  if (std::optional<std::string> stored = platform::Settings().ReadString(kShortCutsKey, ValueName)) {
    ParseStoredShortCut(*stored, First, Second);
  } else {
    First = DefaultFirst;
    Second = DefaultSecond;
  }
}

std::string TZefaShortCut::GetText() const {
  std::string out = ShortCutToText(First);
  if ((First & 0xFF) == vkTab && out.size() >= 3) out.erase(out.size() - 3);
  if (Second != 0) {
    out += "+";
    if (Second != vkTab) out += ShortCutToText(Second);
  }
  return out;
}

// Writes the form that ParseStoredShortCut reads: the first number alone, or both joined by a
// semicolon.
std::string TZefaShortCut::StoredText() const {
  std::string out = std::to_string(First);
  if (Second != 0) {
    out += ';';
    out += std::to_string(Second);
  }
  return out;
}

void TZefaShortCut::Save() const {
  if (First == DefaultFirst && Second == DefaultSecond) return;
  platform::Settings().CreateKey(kShortCutsKey);
  platform::Settings().WriteString(kShortCutsKey, ValueName, StoredText());
}

void ApplyShortCut(const TZefaShortCut& Entry, QAction* Action) {
  if (!Action) return;
  int key = 0, mods = 0;
  // With this context Qt triggers the action only while its own widget has the focus, not from the
  // whole window.
  Action->setShortcutContext(Qt::WidgetShortcut);
  if (Entry.MenuShortCut() != 0 && ShortCutToQt(Entry.MenuShortCut(), key, mods))
    Action->setShortcut(QKeySequence(key | mods));
  else
    Action->setShortcut(QKeySequence());
}

// True means the key was used, also when it only began a two-stroke shortcut. For Ctrl+K then B,
// Ctrl+K sets PendingStroke and returns true, and B runs the handler. Entries are tried in table
// order and the first match wins.
bool TZefaShortCutTable::MatchShortCut(TShortCut Key) {
  for (const auto& e : Entries) {
    if (e->First == 0) continue;
    // PendingStroke holds the stroke and not the entry, so several entries may share a first
    // stroke and differ in the second. Only the low byte is compared, so modifiers still held down
    // do not matter.
    if (PendingStroke != 0 && PendingStroke == e->First && (Key & 0xFF) == e->Second) {
      // Cleared before the handler runs, so a handler that leads back here finds no half-finished
      // shortcut.
      PendingStroke = 0;
      e->Execute();
      return true;
    }
    if (Key == e->First) {
      if (e->Second == 0) {
        PendingStroke = 0;
        e->Execute();
      } else {
        PendingStroke = e->First;
      }
      return true;
    }
  }
  // A key that matches nothing also cancels a first stroke already given.
  PendingStroke = 0;
  return false;
}

// Made on the first call and kept until the program ends, so all callers share the entries and the
// pending stroke.
TZefaShortCutTable& DesignerShortCuts() {
  static TZefaShortCutTable table;
  return table;
}

}  // namespace zefa
