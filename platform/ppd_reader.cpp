// The PPD reader of the direct scheduler questions: a queue's page sizes,
// input slots, duplex, custom size range and resolution, read as the print
// library's reader reads them, or refused where that cannot be certain.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "platform/print_scheduler.h"
#include "platform/print_text.h"

namespace zefa::platform {

namespace {

using namespace print_text;

// "custom" and "custom.*" choices, which the library renames or reads as
// custom values.
bool CustomName(std::string_view s) { return SameNoCase(s, "custom") || StartsNoCase(s, "custom."); }

std::vector<std::string_view> Tokens(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    const size_t b = i;
    while (i < s.size() && !IsSpace(s[i])) ++i;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

// A plain decimal number (sign, digits, a fraction): what the library's
// scanner reads whole. Anything else (exponents, units, text) is not taken.
bool PlainNumber(std::string_view t, double& v) {
  size_t i = 0, digits = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (i != t.size() || digits == 0 || digits > 30) return false;
  const char* b = t.data() + (t[0] == '+' ? 1 : 0);
  return std::from_chars(b, t.data() + t.size(), v).ec == std::errc{};
}

// Exactly Count plain numbers separated by blanks, each as the library
// stores it (a float).
bool Numbers(std::string_view s, size_t Count, float* out) {
  const auto t = Tokens(s);
  if (t.size() != Count) return false;
  for (size_t i = 0; i < Count; ++i) {
    double v = 0;
    if (!PlainNumber(t[i], v)) return false;
    out[i] = static_cast<float>(v);
  }
  return true;
}

// ---- The PPD reader ------------------------------------------------------------------

// One entry of a PPD: "*Keyword Option/Text: Value".
struct PpdEntry {
  std::string keyword, option, text, value;
  bool hasOption = false, hasValue = false;
};

constexpr size_t kMaxLine = 255;  // the library's longest line (without quotes' line breaks)
constexpr size_t kMaxName = 40;   // longest keyword, option or default choice
constexpr size_t kMaxText = 78;   // the longest text the library keeps whole

enum class Got { Entry, End, Unsure };

class PpdEntries {
 public:
  explicit PpdEntries(std::string_view Text) : t_(Text) {}

  // The next entry; blank lines, comments and "*End" are passed over (not
  // for the first line, which must be the header itself).
  Got Next(PpdEntry& e) {
    for (;;) {
      std::string line;
      bool eof = false;
      if (!ReadLine(line, eof)) return Got::Unsure;
      if (eof && line.empty()) return Got::End;
      const bool first = first_;
      first_ = false;
      if (line == "*%APLWORKSET START") return Got::Unsure;
      if (first && line.rfind("*PPD-Adobe", 0) != 0) return Got::Unsure;
      if (line.empty() || line.rfind("*%", 0) == 0 || line == "*End" || line == "*") continue;
      if (line[0] != '*') {
        if (std::all_of(line.begin(), line.end(), IsSpace)) continue;
        return Got::Unsure;  // refused by the library
      }
      e = PpdEntry{};
      size_t p = 1;
      while (p < line.size() && line[p] != ':' && !IsSpace(line[p])) {
        const unsigned char c = static_cast<unsigned char>(line[p]);
        if (c <= ' ' || c > 126 || c == '/' || e.keyword.size() >= kMaxName) return Got::Unsure;
        e.keyword += line[p++];
      }
      if (e.keyword == "End") continue;
      if (p < line.size() && IsSpace(line[p])) {
        while (p < line.size() && IsSpace(line[p])) ++p;
        while (p < line.size() && !IsSpace(line[p]) && line[p] != ':' && line[p] != '/') {
          const unsigned char c = static_cast<unsigned char>(line[p]);
          if (c <= ' ' || c > 126 || e.option.size() >= kMaxName) return Got::Unsure;
          e.option += line[p++];
        }
        e.hasOption = true;
        while (p < line.size() && IsSpace(line[p])) ++p;
        if (p < line.size() && line[p] == '/') {
          ++p;
          while (p < line.size() && line[p] != '\n' && line[p] != ':') {
            const unsigned char c = static_cast<unsigned char>(line[p]);
            if ((c < ' ' && c != '\t') || e.text.size() >= kMaxLine - 1) return Got::Unsure;
            e.text += line[p++];
          }
          // Hexadecimal escapes in texts are not followed here.
          if (e.text.find('<') != std::string::npos) return Got::Unsure;
        }
      }
      while (p < line.size() && IsSpace(line[p])) ++p;
      if (p < line.size() && line[p] == ':') {
        ++p;
        while (p < line.size() && IsSpace(line[p])) ++p;
        size_t end = line.size();
        while (end > p && IsSpace(line[end - 1])) --end;
        std::string_view v(line.data() + p, end - p);
        if (!v.empty() && v.back() == '"') {
          if (v.size() < 2 || v.front() != '"') return Got::Unsure;
          v = v.substr(1, v.size() - 2);
        }
        e.value.assign(v);
        e.hasValue = true;
      }
      return Got::Entry;
    }
  }

 private:
  // One line as the library reads it: a quoted value after a colon runs on
  // over line breaks. False for what the library refuses or treats in ways
  // not followed here (control characters, over-long or unfinished lines).
  bool ReadLine(std::string& line, bool& eof) {
    bool endquote = false, colon = false;
    size_t col = 0;
    for (;;) {
      if (pos_ >= t_.size()) {
        eof = true;
        break;
      }
      const char ch = t_[pos_++];
      if (ch == '\r' || ch == '\n') {
        col = 0;
        if (ch == '\r' && pos_ < t_.size() && t_[pos_] == '\n') ++pos_;
        if (line.empty() && !first_) continue;
        if (!endquote) break;
        line += '\n';
      } else if (static_cast<unsigned char>(ch) < ' ' && ch != '\t') {
        return false;
      } else {
        line += ch;
        if (++col > kMaxLine) return false;
        if (ch == ':' && line.compare(0, 2, "*%") != 0) colon = true;
        if (ch == '"' && colon) endquote = !endquote;
      }
    }
    if (endquote) return false;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return true;
  }

  std::string_view t_;
  size_t pos_ = 0;
  bool first_ = true;
};

// The library's conversion of a text into UTF-8, where it is certain.
enum class Encoding { Latin1, Utf8, Other };

bool ConvertText(const std::string& in, Encoding enc, std::string& out) {
  out.clear();
  for (char c : in) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 || enc == Encoding::Utf8) {
      out += c;
    } else if (enc == Encoding::Latin1) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      return false;
    }
  }
  return out.size() <= kMaxText;
}

// The page-size, input-slot and duplex options, whose reading must be the
// library's exactly; the others only need to be passed over as it does.
bool Watched(std::string_view name) {
  return SameNoCase(name, "PageSize") || SameNoCase(name, "InputSlot") || SameNoCase(name, "Duplex");
}

// The keywords the library takes for an option even outside OpenUI/CloseUI.
bool UiKeyword(std::string_view k) {
  static const std::set<std::string_view> keywords = {
      "BlackSubstitution", "Booklet", "Collate", "ManualFeed", "MirrorPrint", "NegativePrint", "Sorter",
      "TraySwitch", "AdvanceMedia", "BindColor", "BindEdge", "BindType", "BindWhen", "BitsPerPixel",
      "ColorModel", "CutMedia", "Duplex", "FoldType", "FoldWhen", "InputSlot", "JCLFrameBufferSize",
      "JCLResolution", "Jog", "MediaColor", "MediaType", "MediaWeight", "OutputBin", "OutputMode",
      "OutputOrder", "PageRegion", "PageSize", "Resolution", "Separations", "Signature", "Slipsheet",
      "Smoothing", "StapleLocation", "StapleOrientation", "StapleWhen", "StapleX", "StapleY"};
  return keywords.count(k) > 0;
}

// A translation keyword ("de.Foo", "pt_BR.Foo"): never one of the entries
// read here, whatever the language.
bool Translation(std::string_view k) {
  const size_t dot = k.find('.');
  if (dot != 2 && dot != 5) return false;
  if (!IsAlpha(k[0]) || !IsAlpha(k[1])) return false;
  return k[2] == '.' || (k[2] == '_' && IsAlpha(k[3]) && IsAlpha(k[4]) && k[5] == '.');
}

// A filter entry ("cupsFilter2") the library takes: "super/type super/type
// cost program" (it refuses the whole PPD otherwise). Only the plain form is
// taken here.
bool FilterEntry(std::string_view v) {
  if (v.find('\n') != std::string_view::npos) return false;
  size_t p = 0;
  const auto blanks = [&] {
    const size_t b = p;
    while (p < v.size() && (v[p] == ' ' || v[p] == '\t')) ++p;
    return p > b;
  };
  const auto type = [&] {
    const size_t slash = v.find('/', p);
    if (slash == std::string_view::npos || slash == p || slash - p > 15) return false;
    for (size_t i = p; i < slash; ++i)
      if (IsSpace(v[i])) return false;
    p = slash + 1;
    const size_t b = p;
    while (p < v.size() && !IsSpace(v[p])) ++p;
    return p > b && p - b <= 255;
  };
  if (!type() || !blanks() || !type() || !blanks()) return false;
  if (p < v.size() && (v[p] == '+' || v[p] == '-')) ++p;
  const size_t digits = p;
  while (p < v.size() && IsDigit(v[p])) ++p;
  if (p == digits || p - digits > 9 || !blanks()) return false;
  return p < v.size();
}

struct PpdOption {
  std::string keyword, defchoice;
  std::vector<std::pair<std::string, std::string>> choices;  // name, text
};

struct PpdSize {
  std::string name;
  float width = 0, length = 0, left = 0, bottom = 0, right = 0, top = 0;
};

}  // namespace

bool ReadPpdFacts(std::string_view Text, QueueInfo& Info) {
  PpdEntries entries(Text);
  PpdEntry e;
  if (entries.Next(e) != Got::Entry || e.keyword != "PPD-Adobe" || !e.hasValue || e.value.empty() ||
      e.value[0] != '4')
    return false;

  Encoding encoding = Encoding::Latin1;
  std::vector<PpdOption> options;
  int open = -1;  // the option between OpenUI and CloseUI
  bool groupOpen = false;
  std::vector<PpdSize> sizes;
  std::map<std::string, std::string> firstDefault;  // "Default<name>" entries, the first of each
  std::optional<std::string> resolution;            // the first "DefaultResolution" (any case)
  std::set<std::string> customParams;
  bool variableSizes = false;
  float customMin[2] = {0, 0}, customMax[2] = {0, 0};

  // The first option and size of each name, found without regard to case
  // as the library finds them (by name, not by walking every entry: a PPD
  // may hold very many).
  std::map<std::string, size_t> optionIndex, sizeIndex;
  const auto key = [](std::string_view name) {
    std::string k(name);
    for (char& c : k) c = Lower(c);
    return k;
  };
  const auto findOption = [&](std::string_view name) -> int {
    const auto it = optionIndex.find(key(name));
    return it == optionIndex.end() ? -1 : static_cast<int>(it->second);
  };
  const auto findSize = [&](std::string_view name) -> PpdSize* {
    const auto it = sizeIndex.find(key(name));
    return it == sizeIndex.end() ? nullptr : &sizes[it->second];
  };
  const auto addSize = [&](const std::string& name) -> PpdSize* {
    sizeIndex.emplace(key(name), sizes.size());
    sizes.push_back({name});
    return &sizes.back();
  };
  std::set<std::string> watchedChoices;  // option and choice, of the watched options

  for (;;) {
    const Got got = entries.Next(e);
    if (got == Got::Unsure) return false;
    if (got == Got::End) break;
    if (!e.hasValue) continue;  // passed over by the library
    const std::string& k = e.keyword;
    if (Translation(k)) continue;
    if (open < 0 && e.hasOption && UiKeyword(k) && Watched(k)) return false;
    // What the library refuses, or reads in ways not followed here.
    if (SameNoCase(k, "cupsFilter2") && !FilterEntry(e.value)) return false;
    if (k == "JobPatchFile" || k == "OpenSubGroup" || k == "CloseSubGroup" ||
        SameNoCase(k, "CustomInputSlot") || SameNoCase(k, "CustomDuplex"))
      return false;

    if (k == "LanguageEncoding") {
      encoding = SameNoCase(e.value, "ISOLatin1")                                            ? Encoding::Latin1
                 : SameNoCase(e.value, "ISOLatin2") || SameNoCase(e.value, "ISOLatin5") ||
                         SameNoCase(e.value, "JIS83-RKSJ") || SameNoCase(e.value, "MacStandard") ||
                         SameNoCase(e.value, "WindowsANSI")
                     ? Encoding::Other
                     : Encoding::Utf8;
    } else if (k.rfind("ParamCustom", 0) == 0) {
      const auto t = Tokens(e.value);
      if (t.size() < 4 || t[1].size() > 32 || t[2].size() > 64 || t[3].size() > 64) return false;
      double order = 0;
      if (!PlainNumber(t[0], order) || t[0].find('.') != std::string_view::npos) return false;
      static const std::set<std::string_view> types = {"curve",    "int",    "invcurve", "passcode",
                                                        "password", "points", "real",     "string"};
      if (!types.count(t[1])) return false;
      std::string key;
      for (char c : k.substr(11) + "\n" + e.option) key += Lower(c);
      if (!customParams.insert(key).second) return false;
      if (SameNoCase(k.substr(11), "PageSize") && k.substr(11) != "PageSize") return false;
      if (k == "ParamCustomPageSize" && (e.option == "Width" || e.option == "Height")) {
        double lo = 0, hi = 0;
        if (t[1] != "points" || !PlainNumber(t[2], lo) || !PlainNumber(t[3], hi)) return false;
        const int i = e.option == "Width" ? 0 : 1;
        customMin[i] = static_cast<float>(lo);
        customMax[i] = static_cast<float>(hi);
      }
    } else if (k.rfind("Custom", 0) == 0 && e.option == "True" && open < 0) {
      if (k == "CustomPageSize") {
        variableSizes = true;
        addSize("Custom");
      }
    } else if (k == "OpenUI" || k == "JCLOpenUI") {
      std::string name = e.option;
      if (!name.empty() && name[0] == '*') name.erase(0, 1);
      if (Watched(name) && findOption(name) >= 0) return false;
      if (k == "JCLOpenUI") {
        // Refused by the library unless the kind is named; the option goes
        // into a group of its own, which leaves no group open.
        if (e.value != "PickOne" && e.value != "PickMany" && e.value != "Boolean") return false;
        groupOpen = false;
      }
      PpdOption o;
      o.keyword = name;
      if (auto it = firstDefault.find(name); it != firstDefault.end()) o.defchoice = it->second;
      optionIndex.emplace(key(name), options.size());
      options.push_back(std::move(o));
      open = static_cast<int>(options.size()) - 1;
    } else if (k == "CloseUI" || k == "JCLCloseUI") {
      if (open >= 0 && Watched(options[open].keyword) && CustomName(options[open].defchoice)) return false;
      open = -1;
    } else if (k == "OpenGroup") {
      if (groupOpen) return false;  // refused by the library
      groupOpen = true;
    } else if (k == "CloseGroup") {
      groupOpen = false;
    } else if (k == "OrderDependency") {
      const auto t = Tokens(e.value);
      double order = 0;
      if (t.size() < 3 || !PlainNumber(t[0], order) || t[1].size() > kMaxName || t[2].size() > kMaxName)
        return false;
    } else if (k.rfind("Default", 0) == 0) {
      std::string v = e.value.substr(0, e.value.find('/'));
      const std::string name = k.substr(7);
      if (Watched(name) && v.size() > kMaxName) return false;
      if (k == "DefaultColorSpace") {
      } else if (open >= 0 && name == options[open].keyword) {
        options[open].defchoice = v;
      } else if (const int o = findOption(name); o >= 0) {
        if (CustomName(v) && Watched(name)) return false;
        options[o].defchoice = v;
      }
      e.value = v;
    } else if (k == "UIConstraints" || k == "NonUIConstraints") {
      const auto t = Tokens(e.value);
      if (t.size() < 2) return false;  // refused by the library
      for (size_t i = 0; i < t.size() && i < 4; ++i)
        if (t[i].size() > kMaxName) return false;
    } else if (k == "PaperDimension" || k == "ImageableArea") {
      if (CustomName(e.option)) return false;
      PpdSize* s = findSize(e.option);
      if (!s) s = addSize(e.option);
      if (k == "PaperDimension") {
        float v[2];
        if (!Numbers(e.value, 2, v)) return false;
        s->width = v[0];
        s->length = v[1];
      } else {
        float v[4];
        if (!Numbers(e.value, 4, v)) return false;
        s->left = v[0];
        s->bottom = v[1];
        s->right = v[2];
        s->top = v[3];
      }
    } else if (open >= 0 && e.hasOption && k == options[open].keyword) {
      PpdOption& o = options[open];
      if (CustomName(e.option) && Watched(o.keyword)) return false;
      if (k == "PageSize" && !findSize(e.option)) addSize(e.option);
      std::string text;
      if (!e.text.empty()) {
        if (!ConvertText(e.text, encoding, text)) {
          if (Watched(o.keyword)) return false;
        }
      } else {
        text = e.option == "True" ? "Yes" : e.option == "False" ? "No" : e.option;
      }
      if (Watched(o.keyword) && !watchedChoices.insert(key(o.keyword) + "\n" + key(e.option)).second) return false;
      o.choices.emplace_back(e.option, text);
      continue;  // the entry is the choice, not also an attribute
    }
    // Every other entry with a value is kept as an attribute.
    if (k.rfind("Default", 0) == 0) firstDefault.emplace(k.substr(7), e.value);
    if (SameNoCase(k, "DefaultResolution") && !resolution) resolution = e.value;
  }

  // The options the facts come from, each found without regard to case.
  const auto only = [&](std::string_view name, int& index) {
    index = -1;
    for (size_t i = 0; i < options.size(); ++i)
      if (SameNoCase(options[i].keyword, name)) {
        if (index >= 0) return false;
        index = static_cast<int>(i);
      }
    return true;
  };
  int pageSize = -1, inputSlot = -1, duplex = -1;
  if (!only("PageSize", pageSize) || !only("InputSlot", inputSlot) || !only("Duplex", duplex)) return false;

  Info = QueueInfo{};
  Info.ok = true;
  if (resolution) {
    // As atoi reads it.
    const std::string& r = *resolution;
    size_t i = 0;
    while (i < r.size() && IsSpace(r[i])) ++i;
    bool negative = false;
    if (i < r.size() && (r[i] == '+' || r[i] == '-')) negative = r[i++] == '-';
    long v = 0;
    size_t digits = 0;
    while (i < r.size() && IsDigit(r[i]) && digits < 9) v = v * 10 + (r[i++] - '0'), ++digits;
    if (i < r.size() && IsDigit(r[i])) return false;
    if (negative) v = -v;
    if (v >= 72 && v <= 1200) Info.dpi = static_cast<int32_t>(v);
  }
  // The page size marked by default: every size named like the default
  // choice, when the option has that choice.
  std::string marked;
  bool marking = false;
  if (pageSize >= 0) {
    const std::string& d = options[pageSize].defchoice;
    if (StartsNoCase(d, "custom") || (!d.empty() && d[0] == '{')) return false;
    for (const auto& c : options[pageSize].choices)
      if (SameNoCase(c.first, d)) marking = true;
    marked = d;
  }
  // The first page-size choice of each name, without regard to case.
  std::map<std::string, std::string> choiceText;
  if (pageSize >= 0)
    for (const auto& c : options[pageSize].choices) choiceText.emplace(key(c.first), c.second);
  for (const PpdSize& s : sizes) {
    if (s.name.rfind("Custom", 0) == 0 || !(s.width > 0) || !(s.length > 0)) continue;
    QueueInfo::Size z;
    z.key = s.name;
    z.width = s.width;
    z.length = s.length;
    z.left = s.left;
    z.bottom = s.bottom;
    z.right = s.right;
    z.top = s.top;
    z.text = z.key;
    if (const auto it = choiceText.find(key(s.name)); it != choiceText.end()) z.text = it->second;
    if (marking && SameNoCase(s.name, marked)) Info.defaultSize = z.key;
    Info.sizes.push_back(std::move(z));
  }
  if (inputSlot >= 0) {
    Info.inputSlots = options[inputSlot].choices;
    Info.defaultSlot = options[inputSlot].defchoice;
  }
  Info.duplex = duplex >= 0;
  Info.customSizes = variableSizes;
  Info.customMin[0] = customMin[0];
  Info.customMin[1] = customMin[1];
  Info.customMax[0] = customMax[0];
  Info.customMax[1] = customMax[1];
  return true;
}

}  // namespace zefa::platform
