/*
 * Converts layout records to and from text values in the settings store. Loading starts from a
 * record's defaults and replaces them with what can be read, so a missing key or an unreadable
 * number gives a usable layout instead of an error. Lists of names are stored as comma text and,
 * on loading, checked against the names the caller knows, which drops strangers and repeats.
 * Saving writes the record's values again, whether or not they changed. Loading a toolbar is the
 * one read that also writes, filling in values absent from an existing key.
 */
#include "designer/core/toolbar_layout.h"

#include <charconv>

#include "platform/settings_store.h"
#include "runtime/classes/text_utils.h"

namespace zefa::designer {

namespace {

std::optional<std::string> Read(const std::string& Key, const char* Name) {
  return platform::Settings().ReadString(Key, Name);
}

void Write(const std::string& Key, const char* Name, const std::string& Value) {
  platform::Settings().WriteString(Key, Name, Value);
}

// Written back only where the stored value is missing.
void Default(const std::string& Key, const char* Name, const std::string& Value) {
  // Tests for existence, not for a readable value: a stored "abc" is read as the default but stays
  // in the settings.
  if (!platform::Settings().ValueExists(Key, Name)) Write(Key, Name, Value);
}

// The first of Known equal to Name without case, or empty.
std::string Match(const std::vector<std::string>& Known, const std::string& Name) {
  for (const std::string& k : Known)
    if (SameText(k, Name)) return k;
  return {};
}

// Turns comma text into names in Known's spelling, keeping the order of the text. Placed collects
// what has been accepted and may be shared between calls, so a name taken by one list is refused
// by the next.
std::vector<std::string> Matched(const std::vector<std::string>& Known, const std::string& Text,
                                 std::vector<std::string>& Placed) {
  std::vector<std::string> out;
  for (const std::string& name : SplitCommaText(Text)) {
    const std::string k = Match(Known, name);
    if (k.empty() || !Match(Placed, k).empty()) continue;
    Placed.push_back(k);
    out.push_back(k);
  }
  return out;
}

}  // namespace

// The whole text must be a number: "12px" stops before the end and gives Default, as do "40000",
// which is out of range, and a lone "+".
int StoredInt(const std::optional<std::string>& Text, int Default) {
  if (!Text || Text->empty()) return Default;
  int value = 0;
  const char* first = Text->data();
  const char* last = first + Text->size();
  // std::from_chars accepts a minus sign but not a plus sign, so the plus is stepped over first.
  if (*first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || value < -32768 || value > 32767) return Default;
  return value;
}

std::vector<std::string> SplitCommaText(const std::string& Text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The bound includes Text.size() so that the part after the last comma is visited too. For
  // "a,,b," the parts are "a", "", "b" and "", of which "a" and "b" are kept.
  while (start <= Text.size()) {
    size_t comma = Text.find(',', start);
    if (comma == std::string::npos) comma = Text.size();
    std::string part = Text.substr(start, comma - start);
    if (!part.empty()) out.push_back(part);
    start = comma + 1;
  }
  return out;
}

// Nothing is quoted, so a name containing a comma would be read back as two names.
std::string JoinCommaText(const std::vector<std::string>& Names) {
  std::string out;
  for (const std::string& n : Names) {
    if (!out.empty()) out += ',';
    out += n;
  }
  return out;
}

bool TToolbarLayout::InPalette() const { return !HasKey || SameText(DockedTo, "DockPalette"); }

TToolbarLayout LoadToolbarLayout(const std::string& Name) {
  TToolbarLayout l;
  const std::string key = kToolbarsKey + Name + "\\";
  if (!platform::Settings().KeyExists(key)) return l;
  l.HasKey = true;
  // Any stored text other than "1" means hidden; a missing value means visible.
  l.Visible = Read(key, "Visible").value_or("1") == "1";
  l.DockedTo = Read(key, "DockedTo").value_or("+");
  l.LastDock = Read(key, "LastDock").value_or("");
  l.DockPos = StoredInt(Read(key, "DockPos"), 0);
  l.DockRow = StoredInt(Read(key, "DockRow"), 0);
  l.FloatLeft = StoredInt(Read(key, "FloatLeft"), 0);
  l.FloatTop = StoredInt(Read(key, "FloatTop"), 0);
  l.FloatRightX = StoredInt(Read(key, "FloatRightX"), 0);
  // Done after the reads and only for an existing key, so a bar that was never saved stays without
  // a key and keeps going into the palette.
  Default(key, "Rev", "3");
  Default(key, "Visible", "1");
  Default(key, "DockedTo", "+");
  Default(key, "LastDock", "");
  for (const char* n : {"DockPos", "DockRow", "FloatLeft", "FloatTop", "FloatRightX"}) Default(key, n, "0");
  return l;
}

void SaveToolbarLayout(const std::string& Name, const TToolbarLayout& l) {
  const std::string key = kToolbarsKey + Name + "\\";
  platform::Settings().CreateKey(key);
  Write(key, "Rev", "3");
  // Loading accepts the palette's name in any case; saving settles on one spelling, so
  // "dockpalette" is written back as "DockPalette".
  Write(key, "DockedTo", l.InPalette() && l.HasKey ? "DockPalette" : l.DockedTo);
  Write(key, "LastDock", l.LastDock);
  // A palette bar is restored by the palette, not by its own flag.
  Write(key, "Visible", !l.InPalette() && l.Visible ? "1" : "0");
  Write(key, "DockRow", std::to_string(l.DockRow));
  Write(key, "DockPos", std::to_string(l.DockPos));
  Write(key, "FloatLeft", std::to_string(l.FloatLeft));
  Write(key, "FloatTop", std::to_string(l.FloatTop));
  Write(key, "FloatRightX", std::to_string(l.FloatRightX));
}

// The default for Visible depends on the key: without a key the window is hidden, but a key that
// lacks the value counts as visible. Nothing is written back here.
TToolWindowLayout LoadToolWindowLayout(const std::string& Name) {
  TToolWindowLayout l;
  const std::string key = kToolWindowsKey + Name + "\\";
  l.HasKey = platform::Settings().KeyExists(key);
  if (l.HasKey) {
    l.Visible = Read(key, "Visible").value_or("1") == "1";
    l.Width = StoredInt(Read(key, "Width"), 200);
    l.Height = StoredInt(Read(key, "Height"), 400);
    l.Left = StoredInt(Read(key, "Left"), 0);
    l.Top = StoredInt(Read(key, "Top"), 0);
  }
  return l;
}

void SaveToolWindowLayout(const std::string& Name, const TToolWindowLayout& l) {
  const std::string key = kToolWindowsKey + Name + "\\";
  platform::Settings().CreateKey(key);
  Write(key, "Visible", l.Visible ? "1" : "0");
  Write(key, "Left", std::to_string(l.Left));
  Write(key, "Top", std::to_string(l.Top));
  Write(key, "Width", std::to_string(l.Width));
  Write(key, "Height", std::to_string(l.Height));
}

TSidePanelsLayout LoadSidePanels(const std::vector<std::string>& Known) {
  TSidePanelsLayout l;
  const std::string key = kToolWindowsKey;
  l.HasKey = platform::Settings().KeyExists(key);
  if (!l.HasKey) return l;
  // Shared by both sides, and the left is read first. With "Tree,Log" on the left and "log,Props"
  // on the right, Log stays left and the right gets only Props.
  std::vector<std::string> placed;
  l.Left = Matched(Known, Read(key, "LeftPanels").value_or(""), placed);
  l.Right = Matched(Known, Read(key, "RightPanels").value_or(""), placed);
  l.LeftPos = StoredInt(Read(key, "LeftPos"), 120);
  l.RightPos = StoredInt(Read(key, "RightPos"), 120);
  return l;
}

void SaveSidePanels(const TSidePanelsLayout& l) {
  const std::string key = kToolWindowsKey;
  platform::Settings().CreateKey(key);
  Write(key, "LeftPanels", JoinCommaText(l.Left));
  Write(key, "RightPanels", JoinCommaText(l.Right));
  Write(key, "LeftPos", std::to_string(l.LeftPos));
  Write(key, "RightPos", std::to_string(l.RightPos));
}

TPaletteLayout LoadPaletteLayout(const std::vector<std::string>& Known) {
  TPaletteLayout l;
  const std::string key = kPaletteKey;
  l.Position = StoredInt(Read(key, "Position"), 232);
  std::vector<std::string> placed;
  l.Docked = Matched(Known, Read(key, "Docked").value_or(""), placed);
  // Matched against the docked bars rather than Known, so a stored active bar that is no longer
  // docked gives an empty name.
  l.Active = Match(l.Docked, Read(key, "Active").value_or(""));
  return l;
}

void SavePaletteLayout(const std::vector<std::string>& Docked, const std::string& Active, int Position) {
  const std::string key = kPaletteKey;
  platform::Settings().CreateKey(key);
  Write(key, "Active", Active);
  Write(key, "Docked", JoinCommaText(Docked));
  Write(key, "Position", std::to_string(Position));
}

}  // namespace zefa::designer
