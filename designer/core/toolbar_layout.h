// The stored layout of the designer's toolbars, tool windows, side panels
// and component palette, read into plain records (defaults for what is
// missing or unreadable) and written back. The main window applies the
// records as closely as Qt docking allows: docks become tool bar areas, the
// row and position inside a dock become order, a floating bar a tool window.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace zefa::designer {

inline constexpr const char* kToolbarsKey = "\\Software\\Tolvane Designs\\Zefa4\\Toolbars\\";
inline constexpr const char* kToolWindowsKey = "\\Software\\Tolvane Designs\\Zefa4\\ToolWindows\\";
inline constexpr const char* kPaletteKey = "\\Software\\Tolvane Designs\\Zefa4\\Palette\\";

// A stored integer: decimal digits with an optional sign, within the 16-bit
// range; anything else is Default.
int StoredInt(const std::optional<std::string>& Text, int Default);

struct TToolbarLayout {
  // Without a key the bar goes into the palette.
  bool HasKey = false;
  bool Visible = true;
  // A dock's name, "+" floating, "DockPalette" (any case) the palette.
  std::string DockedTo = "+";
  std::string LastDock;
  int DockPos = 0, DockRow = 0, FloatLeft = 0, FloatTop = 0, FloatRightX = 0;
  bool InPalette() const;
  bool Floating() const { return !InPalette() && DockedTo != "DockTop" && DockedTo != "DockBottom" &&
                                 DockedTo != "DockLeft" && DockedTo != "DockRight"; }
};
// Reads "Toolbars\" + Name; when the key exists, its missing values are
// written back with their defaults.
TToolbarLayout LoadToolbarLayout(const std::string& Name);
void SaveToolbarLayout(const std::string& Name, const TToolbarLayout& Layout);

struct TToolWindowLayout {
  bool HasKey = false;
  // Without a key the window is hidden.
  bool Visible = false;
  int Left = 0, Top = 0, Width = 200, Height = 400;
};
TToolWindowLayout LoadToolWindowLayout(const std::string& Name);
void SaveToolWindowLayout(const std::string& Name, const TToolWindowLayout& Layout);

struct TSidePanelsLayout {
  bool HasKey = false;
  // Tool-window names as Known spells them, top to bottom.
  std::vector<std::string> Left, Right;
  int LeftPos = 120, RightPos = 120;
};
// Names are matched against Known without case; names that match none, and
// a name already placed, are skipped.
TSidePanelsLayout LoadSidePanels(const std::vector<std::string>& Known);
void SaveSidePanels(const TSidePanelsLayout& Layout);

struct TPaletteLayout {
  // Bar names as Known spells them, in tab order; empty: the palette keeps
  // what the toolbar states put into it.
  std::vector<std::string> Docked;
  std::string Active;
  int Position = 232;
};
TPaletteLayout LoadPaletteLayout(const std::vector<std::string>& Known);
void SavePaletteLayout(const std::vector<std::string>& Docked, const std::string& Active, int Position);

// "a,b,c" into its parts (empty parts dropped), and back.
std::vector<std::string> SplitCommaText(const std::string& Text);
std::string JoinCommaText(const std::vector<std::string>& Names);

}  // namespace zefa::designer
