#include "platform/print_scheduler.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "platform/print_service.h"
#include "platform/wait_interrupt.h"

namespace zefa::platform {

namespace {

// ---- Text helpers, as the print library compares and scans -----------------------

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameNoCase(s.substr(0, prefix.size()), prefix);
}

// The library's ordering of names: ASCII letters without regard to case,
// other bytes as unsigned values.
int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = static_cast<unsigned char>(Lower(a[i])), y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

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

// ---- The scheduler's local socket -------------------------------------------------------

namespace {

constexpr size_t kMaxBody = 16u << 20;  // a PPD or an answer larger than this is not taken here
constexpr int kSliceMs = 250;

// Set when a wait for the scheduler ran out of time or was stopped: the
// library would have given up too (with no printers, or a queue it cannot
// open), and asking it again would only wait as long once more.
thread_local bool gGaveUp = false;

bool PathExists(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 || errno != ENOENT;
}

// One HTTP exchange with the scheduler on a connection of its own; every
// wait is bounded by the request time-out and cut short by a stop request.
class LocalExchange {
 public:
  explicit LocalExchange(const std::string& Socket) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (Socket.size() >= sizeof a.sun_path) {
      Close();
      return;
    }
    std::memcpy(a.sun_path, Socket.c_str(), Socket.size() + 1);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) Close();
  }
  ~LocalExchange() { Close(); }
  LocalExchange(const LocalExchange&) = delete;
  LocalExchange& operator=(const LocalExchange&) = delete;

  // The status and body of the answer to a request; false on any failure.
  bool Run(const std::string& Method, const std::string& Resource, const std::string& Body, int& Status,
           std::string& Answer) {
    if (fd_ < 0) return false;
    std::string request = Method + " " + Resource + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
    if (Method == "POST")
      request += "Content-Type: application/ipp\r\nContent-Length: " + std::to_string(Body.size()) + "\r\n";
    request += "\r\n" + Body;
    if (!Send(request)) return false;
    std::string in;
    for (;;) {
      size_t headEnd = in.find("\r\n\r\n");
      while (headEnd == std::string::npos) {
        if (!Receive(in)) return false;
        headEnd = in.find("\r\n\r\n");
      }
      const std::string head = in.substr(0, headEnd);
      in.erase(0, headEnd + 4);
      if (head.compare(0, 7, "HTTP/1.") != 0 || head.size() < 12) return false;
      Status = std::atoi(head.c_str() + 9);
      if (Status == 100) continue;
      long length = -1;
      bool chunked = false;
      size_t p = head.find("\r\n");
      while (p != std::string::npos) {
        const size_t next = head.find("\r\n", p + 2);
        const std::string field = head.substr(p + 2, next == std::string::npos ? std::string::npos : next - p - 2);
        const size_t colon = field.find(':');
        if (colon != std::string::npos) {
          std::string value = field.substr(colon + 1);
          value.erase(0, value.find_first_not_of(" \t"));
          if (SameNoCase(field.substr(0, colon), "Content-Length")) {
            char* end = nullptr;
            length = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || length < 0) return false;
          } else if (SameNoCase(field.substr(0, colon), "Transfer-Encoding")) {
            if (!SameNoCase(value, "chunked")) return false;
            chunked = true;
          } else if (SameNoCase(field.substr(0, colon), "Content-Encoding")) {
            if (!SameNoCase(value, "identity")) return false;
          }
        }
        p = next;
      }
      if (chunked) return Chunks(in, Answer);
      if (length >= 0) {
        if (static_cast<size_t>(length) > kMaxBody) return false;
        while (in.size() < static_cast<size_t>(length))
          if (!Receive(in)) return false;
        Answer = in.substr(0, static_cast<size_t>(length));
        return true;
      }
      // Neither: the body runs to the end of the connection.
      while (Receive(in)) {
      }
      if (!closed_) return false;
      Answer = in;
      return true;
    }
  }

 private:
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Waits for Events; false on time-out, a stop request or an error.
  bool Wait(short Events) {
    const int limit = PrintRequestTimeout() * 1000;
    for (int waited = 0; waited < limit; waited += kSliceMs) {
      if (WaitInterruptRequested()) {
        gGaveUp = true;
        return false;
      }
      pollfd p{fd_, Events, 0};
      const int r = poll(&p, 1, kSliceMs);
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
    gGaveUp = true;
    return false;
  }
  bool Send(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        if (!Wait(POLLOUT)) return false;
      } else {
        return false;
      }
    }
    return true;
  }
  // Appends what arrives; false at the end of the connection or on failure.
  bool Receive(std::string& in) {
    char buffer[16384];
    for (;;) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0) {
        if (in.size() + static_cast<size_t>(n) > kMaxBody + 65536) return false;
        in.append(buffer, static_cast<size_t>(n));
        return true;
      }
      if (n == 0) {
        closed_ = true;
        return false;
      }
      if (errno != EAGAIN && errno != EINTR) return false;
      if (!Wait(POLLIN)) return false;
    }
  }
  bool Chunks(std::string& in, std::string& Answer) {
    Answer.clear();
    for (;;) {
      size_t eol = in.find("\r\n");
      while (eol == std::string::npos) {
        if (!Receive(in)) return false;
        eol = in.find("\r\n");
      }
      char* end = nullptr;
      const std::string sizeText = in.substr(0, eol);
      const unsigned long size = std::strtoul(sizeText.c_str(), &end, 16);
      if (end == sizeText.c_str() || size > kMaxBody || Answer.size() + size > kMaxBody) return false;
      in.erase(0, eol + 2);
      if (size == 0) return true;
      while (in.size() < size + 2)
        if (!Receive(in)) return false;
      if (in.compare(size, 2, "\r\n") != 0) return false;
      Answer.append(in, 0, size);
      in.erase(0, size + 2);
    }
  }
  int fd_ = -1;
  bool closed_ = false;
};

// ---- IPP messages --------------------------------------------------------------------------

enum : uint8_t {
  kOperationGroup = 0x01, kEndTag = 0x03, kPrinterGroup = 0x04,
  kRange = 0x33, kUri = 0x45, kName = 0x42, kKeyword = 0x44, kCharset = 0x47, kLanguage = 0x48
};

struct IppAttribute {
  uint8_t Group = 0, Tag = 0;
  int GroupIndex = 0;  // counts the groups of the message
  std::string Name;
  std::vector<std::string> Values;
};

struct IppAnswer {
  int Status = 0;
  std::vector<IppAttribute> Attributes;
  // The first attribute of that name and value tag, as the library finds it.
  const IppAttribute* Find(std::string_view Name, uint8_t Tag) const {
    for (const auto& a : Attributes)
      if (a.Name == Name && a.Tag == Tag) return &a;
    return nullptr;
  }
};

class IppRequest {
 public:
  explicit IppRequest(uint16_t Operation) {
    bytes_ = {2, 0, static_cast<char>(Operation >> 8), static_cast<char>(Operation & 0xFF), 0, 0, 0, 1,
              static_cast<char>(kOperationGroup)};
    Add(kCharset, "attributes-charset", {"utf-8"});
    Add(kLanguage, "attributes-natural-language", {"en"});
  }
  void Add(uint8_t Tag, const std::string& Name, const std::vector<std::string>& Values) {
    for (size_t i = 0; i < Values.size(); ++i) {
      bytes_ += static_cast<char>(Tag);
      Short(i == 0 ? Name.size() : 0);
      if (i == 0) bytes_ += Name;
      Short(Values[i].size());
      bytes_ += Values[i];
    }
  }
  std::string Bytes() const { return bytes_ + static_cast<char>(kEndTag); }

 private:
  void Short(size_t v) {
    bytes_ += static_cast<char>((v >> 8) & 0xFF);
    bytes_ += static_cast<char>(v & 0xFF);
  }
  std::string bytes_;
};

bool ParseIpp(std::string_view b, IppAnswer& out) {
  if (b.size() < 9) return false;
  const auto u8 = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
  out.Status = (u8(2) << 8) | u8(3);
  size_t p = 8;
  uint8_t group = 0;
  int index = 0;
  while (p < b.size()) {
    const uint8_t tag = u8(p++);
    if (tag == kEndTag) return true;
    if (tag < 0x10) {
      group = tag;
      ++index;
      continue;
    }
    if (tag == 0x7F || p + 2 > b.size()) return false;
    const size_t nameLength = (u8(p) << 8) | u8(p + 1);
    p += 2;
    if (p + nameLength + 2 > b.size()) return false;
    std::string name(b.substr(p, nameLength));
    p += nameLength;
    const size_t valueLength = (u8(p) << 8) | u8(p + 1);
    p += 2;
    if (p + valueLength > b.size()) return false;
    std::string value(b.substr(p, valueLength));
    p += valueLength;
    if (nameLength == 0) {
      if (out.Attributes.empty() || out.Attributes.back().GroupIndex != index) return false;
      out.Attributes.back().Values.push_back(std::move(value));
    } else {
      out.Attributes.push_back({group, tag, index, std::move(name), {std::move(value)}});
    }
  }
  return false;  // no end tag
}

// One IPP request to Resource; false on any failure of the exchange or an
// HTTP status the library would not take as an answer.
bool Ask(const SchedulerPlace& Place, const IppRequest& Request, const std::string& Resource, IppAnswer& Answer) {
  LocalExchange x(Place.LocalSocket);
  int status = 0;
  std::string body;
  return x.Run("POST", Resource, Request.Bytes(), status, body) && status == 200 && ParseIpp(body, Answer);
}

// The user name the library sends.
std::string LibraryUser() {
  const uid_t uid = getuid();
  if (const char* env = std::getenv("USER"))
    if (passwd* pw = getpwnam(env); pw && pw->pw_uid == uid) return pw->pw_name;
  if (passwd* pw = getpwuid(uid)) return pw->pw_name;
  return "unknown";
}

// Queue names whose URIs need no escaping.
bool PlainQueueName(const std::string& name) {
  if (name.empty() || name.size() > 127) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return IsAlpha(c) || IsDigit(c) || c == '_' || c == '-' || c == '.' || c == '~';
  });
}

// The PPD the library would read for a queue: the scheduler's own file when
// this user may read it, else the one the scheduler hands out for the
// queue's URI on this machine.
bool FetchPpd(const SchedulerPlace& Place, const std::string& name, std::string& text) {
  const std::string file = Place.PpdFolder + "/" + name + ".ppd";
  struct stat st {};
  if (stat(file.c_str(), &st) == 0 && access(file.c_str(), R_OK) == 0) {
    if (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxBody) return false;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buffer[16384];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxBody) text.append(buffer, n);
    close(fd);
    // A compressed file the library would unpack.
    return n == 0 && !(text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0x1F && static_cast<uint8_t>(text[1]) == 0x8B);
  }
  IppRequest r(0x000B);  // Get-Printer-Attributes
  r.Add(kUri, "printer-uri", {"ipp://localhost/printers/" + name});
  r.Add(kKeyword, "requested-attributes", {"member-uris", "printer-uri-supported"});
  IppAnswer a;
  if (!Ask(Place, r, "/printers/" + name, a)) return false;
  // A class, or a queue on another host: the library's own way.
  if (a.Find("member-uris", kUri)) return false;
  const IppAttribute* uri = a.Find("printer-uri-supported", kUri);
  if (!uri) return false;
  const std::string& u = uri->Values[0];
  size_t rest;
  if (u.rfind("ipp://", 0) == 0) rest = 6;
  else if (u.rfind("ipps://", 0) == 0) rest = 7;
  else return false;
  const size_t slash = u.find('/', rest);
  if (slash == std::string::npos) return false;
  const std::string host = u.substr(rest, slash - rest);
  if (!SameNoCase(host, "localhost") && !SameNoCase(host, "localhost:631")) return false;
  if (u.substr(slash) != "/printers/" + name) return false;
  LocalExchange x(Place.LocalSocket);
  int status = 0;
  return x.Run("GET", "/printers/" + name + ".ppd", {}, status, text) && status == 200;
}

}  // namespace

bool ReadSchedulerAnswer(std::string_view Bytes, int& Status, size_t& Attributes) {
  IppAnswer a;
  if (!ParseIpp(Bytes, a)) return false;
  Status = a.Status;
  Attributes = a.Attributes.size();
  return true;
}

namespace {
std::optional<SchedulerDestinations> Destinations(const SchedulerPlace& Place);
std::optional<QueueInfo> Queue(const SchedulerPlace& Place, const std::string& Name);
}  // namespace

bool DirectSchedulerQuestions(const SchedulerPlace& Place) {
  if (Place.ServerVariable || Place.PortVariable || Place.ConfigFiles.empty() || Place.LocalSocket.empty() ||
      Place.OptionFiles.empty() || Place.PpdFolder.empty() || Place.Discovery)
    return false;
  for (const std::string& f : Place.ConfigFiles)
    if (PathExists(f)) return false;
  for (const std::string& f : Place.OptionFiles)
    if (PathExists(f)) return false;
  for (const char* v : {"CUPS_USER", "CUPS_ENCRYPTION", "LPDEST"})
    if (std::getenv(v)) return false;
  if (const char* p = std::getenv("PRINTER"); p && std::strcmp(p, "lp") != 0) return false;
  return access(Place.LocalSocket.c_str(), R_OK) == 0;
}

std::optional<SchedulerDestinations> AskDestinations(const SchedulerPlace& Place) {
  if (!DirectSchedulerQuestions(Place)) return std::nullopt;
  gGaveUp = false;
  std::optional<SchedulerDestinations> d = Destinations(Place);
  if (!d && gGaveUp) return SchedulerDestinations{};
  return d;
}

std::optional<QueueInfo> AskQueue(const SchedulerPlace& Place, const std::string& Name) {
  if (!DirectSchedulerQuestions(Place) || !PlainQueueName(Name)) return std::nullopt;
  gGaveUp = false;
  std::optional<QueueInfo> q = Queue(Place, Name);
  if (!q && gGaveUp) return QueueInfo{};
  return q;
}

namespace {

std::optional<SchedulerDestinations> Destinations(const SchedulerPlace& Place) {
  // The server's default (CUPS-Get-Default), then its printers and classes
  // (CUPS-Get-Printers), as the library asks.
  IppAnswer def;
  if (!Ask(Place, IppRequest(0x4001), "/", def)) return std::nullopt;
  std::string defaultName;
  if (const IppAttribute* a = def.Find("printer-name", kName)) defaultName = a->Values[0];
  else if (def.Find("printer-name", 0x36)) return std::nullopt;
  IppRequest r(0x4002);
  r.Add(kKeyword, "requested-attributes", {"printer-name"});
  r.Add(kName, "requesting-user-name", {LibraryUser()});
  IppAnswer list;
  if (!Ask(Place, r, "/", list)) return std::nullopt;
  SchedulerDestinations d;
  const auto add = [&](const std::string& name) {
    // The library keeps its list sorted by name without regard to case, a
    // name only once.
    auto it = std::lower_bound(d.Names.begin(), d.Names.end(), name,
                               [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    if (it == d.Names.end() || CompareNoCase(*it, name) != 0) d.Names.insert(it, name);
  };
  // Per printer group, its last name (as the library reads it).
  int group = -1;
  std::optional<std::string> name;
  for (const IppAttribute& a : list.Attributes) {
    if (a.GroupIndex != group) {
      if (name) add(*name);
      name.reset();
      group = a.GroupIndex;
    }
    if (a.Group != kPrinterGroup || a.Name != "printer-name") continue;
    if (a.Tag != kName) return std::nullopt;
    name = a.Values[0];
  }
  if (name) add(*name);
  for (const std::string& n : d.Names)
    if (!defaultName.empty() && CompareNoCase(n, defaultName) == 0) d.Default = n;
  return d;
}

std::optional<QueueInfo> Queue(const SchedulerPlace& Place, const std::string& Name) {
  std::string ppd;
  if (!FetchPpd(Place, Name, ppd)) return std::nullopt;
  QueueInfo q;
  if (!ReadPpdFacts(ppd, q)) return std::nullopt;
  // The most copies one job may ask for.
  IppRequest r(0x000B);
  r.Add(kUri, "printer-uri", {"ipp://localhost/printers/" + Name});
  r.Add(kKeyword, "requested-attributes", {"copies-supported"});
  IppAnswer a;
  if (!Ask(Place, r, "/", a)) return std::nullopt;
  if (a.Status <= 0x0002)
    if (const IppAttribute* c = a.Find("copies-supported", kRange); c && c->Values[0].size() == 8) {
      const auto& v = c->Values[0];
      const int32_t upper = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(v[4])) << 24) |
                                                 (static_cast<uint32_t>(static_cast<uint8_t>(v[5])) << 16) |
                                                 (static_cast<uint32_t>(static_cast<uint8_t>(v[6])) << 8) |
                                                 static_cast<uint32_t>(static_cast<uint8_t>(v[7])));
      if (upper >= 1) q.maxCopies = std::min(upper, 9999);
    }
  return q;
}

}  // namespace

}  // namespace zefa::platform
