// The named colours of the designer (the colour picker and the colour
// property editor both read this one table) and the eight custom colours the
// colour toolbar keeps in the settings store.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/graphics.h"

namespace zefa::designer {

struct TNamedColor {
  const char* Name;
  TColor Value;  // 0x00BBGGRR
};

inline constexpr std::array<TNamedColor, 47> kNamedColors{{
    {"Black", 0x000000},      {"Maroon", 0x000080},        {"Green", 0x008000},
    {"Olive", 0x008080},      {"Navy", 0x800000},          {"Purple", 0x800080},
    {"Teal", 0x808000},       {"Gray", 0x808080},          {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},        {"Lime", 0x00FF00},          {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},       {"Fuchsia", 0xFF00FF},       {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},      {"Pink", 0x8080FF},          {"RedClay", 0x404080},
    {"NightRed", 0x000040},   {"Lemon", 0x80FFFF},         {"Peach", 0x4080FF},
    {"Orange", 0x0080FF},     {"Brown", 0x004080},         {"MistGreen", 0x80FF80},
    {"YellowGreen", 0x00FF80}, {"NightGreen", 0x004000},   {"Gold", 0x408080},
    {"SeaGreen", 0x80FF00},   {"GreenApple", 0x40FF00},    {"BlueGreen", 0x408000},
    {"ForestGreen", 0x404000}, {"SkyBlue", 0xFFFF80},      {"DeepBlue", 0x804000},
    {"TealGray", 0x808040},   {"GreenBlue", 0xFF8000},     {"TealBlue", 0xC08000},
    {"Lavender", 0xFF8080},   {"RoyalBlue", 0xA00000},     {"NightBlue", 0x400000},
    {"BubbleGum", 0xC080FF},  {"Periwinkle", 0xC08080},    {"Plum", 0x400080},
    {"BlackCherry", 0x400040}, {"PinkCarnation", 0xFF80FF}, {"VioletRed", 0x8000FF},
    {"LightPurple", 0xFF0080}, {"DarkPurple", 0x800040},
}};

// The translated name of the first table entry equal to Color, else "$" and
// eight upper-case hexadecimal digits; " (N%)" follows when Percent < 100.
std::string NamedColorText(TColor Color, int Percent = 100);

// Where the custom colours live: values CustomColor1 .. CustomColor8 in
// decimal.
inline constexpr const char* kEditorKey = "\\Software\\Tolvane Designs\\Zefa4\\Editor";
inline constexpr std::array<TColor, 8> kCustomColorDefaults{12615935, 16512,    4210688,  33023,
                                                            8404992,  16711808, 12615680, 8388863};

// Reads the eight custom colours. A value that is missing, not a decimal
// number or outside 0 .. 0x00FFFFFF takes its default, which is written back
// (and saved) at once.
std::array<TColor, 8> LoadCustomColors();
// Writes the eight colours and saves the store; false when the save failed.
bool SaveCustomColors(const std::array<TColor, 8>& Colors);

}  // namespace zefa::designer
