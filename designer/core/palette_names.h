// What the palette, the property panel and the help pages call a component
// class: its name without the leading "T" and the "Zefa" prefix
// (TZefaText is "Text").
#pragma once
#include <string>

namespace zefa::designer {

inline std::string PaletteName(const std::string& ClassName) {
  std::string name = ClassName;
  if (!name.empty() && name[0] == 'T') name.erase(0, 1);
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (name.size() >= 4 && upper(name[0]) == 'Z' && upper(name[1]) == 'E' && upper(name[2]) == 'F' &&
      upper(name[3]) == 'A')
    name.erase(0, 4);
  return name;
}

}  // namespace zefa::designer
