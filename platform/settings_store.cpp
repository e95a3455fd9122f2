/*
 * Keeps settings as a parsed document in memory plus an ordered list of pending changes. Readers
 * and writers normalise the key, take the mutex and call SyncLocked, which parses the file again
 * when its stamp differs and replays the pending changes on top. A write both records a Change and
 * applies it to the document, so reads see it before it is saved. Save replays the same list onto
 * a fresh read of the file under a file lock, and clears it only once the file has been replaced.
 */
#include "platform/settings_store.h"

#include "platform/file_io.h"
#include "platform/file_replace.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace zefa::platform {

namespace {

// Folds ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters pass
// unchanged.
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The result is as long as the input; SubKeyNames relies on that when it cuts a folded prefix's
// length off an unfolded name.
std::string Fold(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = FoldChar(c);
  return r;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

// A line feed is missing here because Parse has already split the text at it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool HasControl(std::string_view s) {
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
  // characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// "\Software\X\\Y\" -> "Software\X\Y"; nullopt for a path with control
// characters (a section line could not hold it).
std::optional<std::string> NormalizeKey(std::string_view key) {
  if (HasControl(key)) return std::nullopt;
  std::string out;
  std::size_t i = 0;
  while (i < key.size()) {
    std::size_t j = key.find('\\', i);
    if (j == std::string_view::npos) j = key.size();
    // Skips the empty parts that leading, doubled and trailing backslashes make. A path of
    // backslashes alone gives the empty string, which stands for the root.
    if (j > i) {
      if (!out.empty()) out += '\\';
      out.append(key.substr(i, j - i));
    }
    i = j + 1;
  }
  return out;
}

// ---- Quoting ---------------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Other control characters become two hex digits: 0x1B gives 1 and 11, written as \x1B.
        // Bytes from 0x80 up go out unchanged, so UTF-8 text stays readable.
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses a quoted text at the start of s; sets used to the bytes consumed.
// nullopt when s does not start with a well-formed quoted text.
std::optional<std::string> ParseQuoted(std::string_view s, std::size_t& used) {
  if (s.empty() || s[0] != '"') return std::nullopt;
  std::string out;
  std::size_t i = 1;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      // Counts both quotes: for "a"=1 it is 3, the position of the equals sign. It is set on
      // success only.
      used = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return std::nullopt;
    char e = s[i + 1];
    switch (e) {
      case '\\': out += '\\'; i += 2; break;
      case '"': out += '"'; i += 2; break;
      case 'n': out += '\n'; i += 2; break;
      case 'r': out += '\r'; i += 2; break;
      case 't': out += '\t'; i += 2; break;
      case 'x': {
        // Both hex digits must lie inside s, the second one at i + 3.
        if (i + 3 >= s.size()) return std::nullopt;
        int h = HexVal(s[i + 2]), l = HexVal(s[i + 3]);
        if (h < 0 || l < 0) return std::nullopt;
        out += static_cast<char>(h * 16 + l);
        i += 4;
        break;
      }
      // An unknown escape rejects the whole text, and Parse then takes the line or value as plain
      // text.
      default: return std::nullopt;
    }
  }
  // The text ended without a closing quote.
  return std::nullopt;
}

bool NameNeedsQuotes(std::string_view n) {
  // Written bare, an empty name would give "=value", which Parse keeps as raw text because nothing
  // stands before the equals sign.
  if (n.empty() || HasControl(n)) return true;
  if (IsBlank(n.front()) || IsBlank(n.back())) return true;
  char f = n.front();
  // At the start of a line these would be read back as a quoted name, a section or a comment.
  if (f == '"' || f == '[' || f == ';' || f == '#') return true;
  if (n.substr(0, 3) == "\xEF\xBB\xBF") return true;  // a line-start mark is dropped on reading
  // Parse splits a bare line at its first equals sign, so one inside the name would cut the name
  // short.
  return n.find('=') != std::string_view::npos;
}

// An equals sign needs no quotes here, since only the first one on a line splits it. An empty
// value is written bare and reads back as empty.
bool ValueNeedsQuotes(std::string_view v) {
  if (v.empty()) return false;
  if (HasControl(v)) return true;
  return IsBlank(v.front()) || IsBlank(v.back()) || v.front() == '"';
}

}  // namespace

// ---- The document ------------------------------------------------------------

struct SettingsStore::Document {
  struct Line {
    bool isValue = false;
    std::string name;   // value name, or the raw text of a kept line
    std::string value;
  };
  struct Section {
    std::string name;  // normalised key path as first written
    std::vector<Line> lines;
    // Holds positions in lines, so whatever removes or moves a line must call Reindex.
    std::unordered_map<std::string, std::size_t> values;  // folded name -> line
  };
  std::vector<std::string> preamble;  // kept lines before the first section
  std::vector<Section> sections;
  // Positions rather than pointers, so they stay right when sections grows and moves its elements.
  std::unordered_map<std::string, std::size_t> index;  // folded key -> section

  // The pointer is good only until a section is added or removed.
  Section* Find(std::string_view key) {
    auto it = index.find(Fold(key));
    return it == index.end() ? nullptr : &sections[it->second];
  }
  // Expects a normalised key. An existing section keeps its first spelling; a new one is appended,
  // which may move the others and invalidate earlier references.
  Section& Get(const std::string& key) {
    std::string f = Fold(key);
    auto it = index.find(f);
    if (it != index.end()) return sections[it->second];
    // The size before push_back is the position the new section will take.
    index.emplace(std::move(f), sections.size());
    sections.push_back(Section{key, {}, {}});
    return sections.back();
  }
  // An existing value is changed in place and keeps its line and the spelling of its name, so a
  // section has one line per folded name.
  void Set(Section& s, std::string_view name, std::string_view value) {
    std::string f = Fold(name);
    auto it = s.values.find(f);
    if (it != s.values.end()) {
      s.lines[it->second].value.assign(value);
      return;
    }
    s.values.emplace(std::move(f), s.lines.size());
    s.lines.push_back(Line{true, std::string(name), std::string(value)});
  }
  bool Remove(Section& s, std::string_view name) {
    auto it = s.values.find(Fold(name));
    if (it == s.values.end()) return false;
    s.lines.erase(s.lines.begin() + static_cast<std::ptrdiff_t>(it->second));
    // The lines after the erased one moved up by one, so their stored positions are stale.
    Reindex(s);
    return true;
  }
  static void Reindex(Section& s) {
    s.values.clear();
    for (std::size_t i = 0; i < s.lines.size(); ++i)
      if (s.lines[i].isValue) s.values[Fold(s.lines[i].name)] = i;
  }
  void RemoveKeyTree(std::string_view key) {
    std::string f = Fold(key);
    // The trailing backslash keeps the match to whole path parts: deleting A\B drops A\B\C but not
    // A\BC. An empty key drops every section, while the preamble stays.
    std::string prefix = f.empty() ? std::string() : f + '\\';
    std::vector<Section> kept;
    for (auto& s : sections) {
      std::string sf = Fold(s.name);
      bool drop = f.empty() || sf == f || sf.compare(0, prefix.size(), prefix) == 0;
      if (!drop) kept.push_back(std::move(s));
    }
    sections = std::move(kept);
    // Dropping sections shifts the later ones, so the index is rebuilt from scratch.
    index.clear();
    for (std::size_t i = 0; i < sections.size(); ++i) index[Fold(sections[i].name)] = i;
  }

  void Parse(std::string_view text);
  std::string Serialize() const;
};

void SettingsStore::Document::Parse(std::string_view text) {
  preamble.clear();
  sections.clear();
  index.clear();
  Section* cur = nullptr;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    // Without a final line feed this is one past the size, which ends the loop.
    pos = end + 1;
    // Accepts files with CR LF line ends; Serialize writes LF alone.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A byte-order mark is ignored wherever a line starts, so that a kept
    // line written first in the file cannot turn into one.
    std::string_view t = TrimBlanks(line);
    while (t.substr(0, 3) == "\xEF\xBB\xBF") t = TrimBlanks(t.substr(3));
    if (t.empty()) continue;  // blank lines are regenerated between sections
    // Stores a line as raw text in the current section, so a comment stays between the same values
    // when the file is written.
    auto keep = [&](std::string_view raw) {
      if (cur) cur->lines.push_back(Line{false, std::string(raw), {}});
      else preamble.emplace_back(raw);
    };
    if (t.front() == ';' || t.front() == '#') {
      keep(t);
      continue;
    }
    // A bracketed line whose path NormalizeKey refuses falls through and is handled like any other
    // line, with cur left on the section before it.
    if (t.front() == '[' && t.back() == ']' && t.size() >= 2) {
      auto key = NormalizeKey(t.substr(1, t.size() - 2));
      if (key) {
        // A section that appears twice is merged into its first occurrence. Get may move the
        // sections, so cur is taken afresh from its result.
        cur = &Get(*key);
        continue;
      }
    }
    // name=value, the name possibly quoted.
    std::string name;
    std::string_view rest;
    bool ok = false;
    if (t.front() == '"') {
      std::size_t used = 0;
      if (auto q = ParseQuoted(t, used)) {
        std::string_view after = TrimBlanks(t.substr(used));
        if (!after.empty() && after.front() == '=') {
          name = std::move(*q);
          rest = after.substr(1);
          ok = true;
        }
      }
    }
    // Also reached when a leading quote opened no well-formed name. The line is then split at its
    // first equals sign, and the quote is part of the name.
    if (!ok) {
      std::size_t eq = t.find('=');
      if (eq != std::string_view::npos && eq > 0) {
        name.assign(TrimBlanks(t.substr(0, eq)));
        rest = t.substr(eq + 1);
        ok = !name.empty();
      }
    }
    if (!ok || !cur) {
      // Unknown content (or values before any section) is kept verbatim.
      keep(t);
      continue;
    }
    std::string_view v = TrimBlanks(rest);
    std::string value;
    std::size_t used = 0;
    if (!v.empty() && v.front() == '"') {
      auto q = ParseQuoted(v, used);
      // The quoted text must fill the whole value. In "a" b something follows the closing quote,
      // so the value keeps its quotes as ordinary characters, and Serialize escapes them.
      if (q && used == v.size()) value = std::move(*q);
      else value.assign(v);
    } else {
      value.assign(v);
    }
    // When a name is repeated, the later value wins but stays at the place of the first.
    Set(*cur, name, value);
  }
}

std::string SettingsStore::Document::Serialize() const {
  std::string out;
  for (const auto& p : preamble) {
    out += p;
    out += '\n';
  }
  // With a preamble, even the first section gets a blank line before it.
  bool first = preamble.empty();
  for (const auto& s : sections) {
    if (!first) out += '\n';
    first = false;
    out += '[';
    out += s.name;
    out += "]\n";
    for (const auto& l : s.lines) {
      if (!l.isValue) {
        // For a kept line, name holds the raw text.
        out += l.name;
      } else {
        if (NameNeedsQuotes(l.name)) AppendQuoted(out, l.name);
        else out += l.name;
        out += '=';
        if (ValueNeedsQuotes(l.value)) AppendQuoted(out, l.value);
        else out += l.value;
      }
      out += '\n';
    }
  }
  return out;
}

// ---- Changes -------------------------------------------------------------------

struct SettingsStore::Change {
  enum Kind { SetValue, DeleteValue, CreateKey, DeleteKey } kind;
  std::string key, name, value;

  void ApplyTo(Document& d) const {
    switch (kind) {
      case SetValue: d.Set(d.Get(key), name, value); break;
      case DeleteValue:
        // Find rather than Get, so that deleting a value does not create its key.
        if (auto* s = d.Find(key)) d.Remove(*s, name);
        break;
      case CreateKey: d.Get(key); break;
      case DeleteKey: d.RemoveKeyTree(key); break;
    }
  }
};

// ---- File access ---------------------------------------------------------------

namespace {

// Missing counts as an empty file, to be created by Save; Failed makes Save stop, since the
// contents it would replace are unknown.
enum class ReadResult { Ok, Missing, Failed };

// A settings file is a few kilobytes; far more is no settings file.
constexpr std::size_t kMaxSettingsFileSize = std::size_t{64} << 20;

ReadResult ReadWholeFile(const std::string& path, std::string& out, std::string& err) {
  out.clear();
  std::string reason;
  const int fd = FileOpen(path, OpenMode::Read, &reason);
  if (fd < 0) {
    if (errno == ENOENT) {
      struct stat st;
      // A dangling link is a missing file to read, but not to write through.
      if (::lstat(path.c_str(), &st) != 0) return ReadResult::Missing;
    }
    err = path + ": " + reason;
    return ReadResult::Failed;
  }
  char buf[65536];
  for (;;) {
    const int64_t n = FileRead(fd, buf, sizeof buf);
    if (n < 0) {
      // Taken before the close, which could change the last error.
      err = path + ": " + LastErrorText();
      FileClose(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // Checked after each append, so out can pass the limit by at most one buffer before the read
    // is given up.
    if (out.size() > kMaxSettingsFileSize) {
      err = path + ": the file is too large for a settings file";
      FileClose(fd);
      return ReadResult::Failed;
    }
  }
  FileClose(fd);
  return ReadResult::Ok;
}

// Creates the missing parents first: for /a/b/c with only /a present it makes /a/b, then /a/b/c.
// False when the path exists but is no directory.
bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  // EEXIST means that the name appeared after the stat above, for instance made by another
  // process.
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

// ---- The store -------------------------------------------------------------------

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)), doc_(std::make_unique<Document>()) {}
SettingsStore::~SettingsStore() = default;

std::string SettingsStore::DefaultPath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // A missing or relative HOME gives way to the home folder in the password database, and that
    // to /tmp.
    if (!home || home[0] != '/') {
      const struct passwd* pw = ::getpwuid(::getuid());
      home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
    }
    base = std::string(home) + "/.config";
  }
  return base + "/zefa4/settings.ini";
}

// Re-reads the file when it was replaced or changed since the last read, then
// applies the pending changes again.
void SettingsStore::SyncLocked() {
  Stamp now;
  struct stat st;
  // A failed stat leaves the stamp at its defaults, so a file that stays missing is read once and
  // not on each call.
  if (::stat(path_.c_str(), &st) == 0) {
    now.exists = true;
    now.dev = st.st_dev;
    now.ino = st.st_ino;
    now.size = st.st_size;
    now.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    now.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  }
  if (loaded_ && now == stamp_) return;
  std::string text, err;
  ReadResult r = ReadWholeFile(path_, text, err);
  unreadable_ = r == ReadResult::Failed;
  if (unreadable_) lastError_ = err;
  // A missing or unreadable file gives an empty document, on which the pending changes then stand
  // alone.
  doc_->Parse(r == ReadResult::Ok ? std::string_view(text) : std::string_view());
  for (const auto& c : changes_) c.ApplyTo(*doc_);
  // This stamp was taken before the read. If the file changed in between, the next call sees a
  // different stamp and reads again.
  stamp_ = now;
  loaded_ = true;
}

bool SettingsStore::Available() {
  std::lock_guard lock(mutex_);
  SyncLocked();
  return !unreadable_;
}

bool SettingsStore::KeyExists(std::string_view key) {
  auto k = NormalizeKey(key);
  if (!k) return false;
  std::lock_guard lock(mutex_);
  SyncLocked();
  if (unreadable_) return false;
  if (k->empty()) return true;
  if (doc_->Find(*k)) return true;
  // A key may exist without a section of its own: after a write to A\B\C, A\B exists because a
  // section name starts with it.
  std::string prefix = Fold(*k) + '\\';
  for (const auto& s : doc_->sections)
    if (Fold(s.name).compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

bool SettingsStore::CreateKey(std::string_view key) {
  auto k = NormalizeKey(key);
  if (!k) return false;
  std::lock_guard lock(mutex_);
  SyncLocked();
  changes_.push_back(Change{Change::CreateKey, *k, {}, {}});
  changes_.back().ApplyTo(*doc_);
  return true;
}

bool SettingsStore::DeleteKey(std::string_view key) {
  auto k = NormalizeKey(key);
  if (!k) return false;
  std::lock_guard lock(mutex_);
  SyncLocked();
  // Recorded even when the key is absent here, since another process may have added it to the file
  // by the time Save replays the change.
  changes_.push_back(Change{Change::DeleteKey, *k, {}, {}});
  changes_.back().ApplyTo(*doc_);
  return true;
}

bool SettingsStore::ValueExists(std::string_view key, std::string_view name) {
  // Must not lock the mutex itself: ReadString locks it, and a std::mutex cannot be locked twice
  // by one thread.
  return ReadString(key, name).has_value();
}

std::optional<std::string> SettingsStore::ReadString(std::string_view key, std::string_view name) {
  auto k = NormalizeKey(key);
  if (!k) return std::nullopt;
  std::lock_guard lock(mutex_);
  SyncLocked();
  Document::Section* s = doc_->Find(*k);
  if (!s) return std::nullopt;
  auto it = s->values.find(Fold(name));
  if (it == s->values.end()) return std::nullopt;
  return s->lines[it->second].value;
}

bool SettingsStore::WriteString(std::string_view key, std::string_view name, std::string_view value) {
  auto k = NormalizeKey(key);
  if (!k) return false;
  std::lock_guard lock(mutex_);
  SyncLocked();
  changes_.push_back(Change{Change::SetValue, *k, std::string(name), std::string(value)});
  changes_.back().ApplyTo(*doc_);
  return true;
}

bool SettingsStore::DeleteValue(std::string_view key, std::string_view name) {
  auto k = NormalizeKey(key);
  if (!k) return false;
  std::lock_guard lock(mutex_);
  SyncLocked();
  Document::Section* s = doc_->Find(*k);
  // Unlike DeleteKey, a value that is not there gives false and records nothing.
  if (!s || !s->values.count(Fold(name))) return false;
  changes_.push_back(Change{Change::DeleteValue, *k, std::string(name), {}});
  changes_.back().ApplyTo(*doc_);
  return true;
}

std::vector<std::string> SettingsStore::ValueNames(std::string_view key) {
  std::vector<std::string> r;
  auto k = NormalizeKey(key);
  if (!k) return r;
  std::lock_guard lock(mutex_);
  SyncLocked();
  if (Document::Section* s = doc_->Find(*k))
    for (const auto& l : s->lines)
      if (l.isValue) r.push_back(l.name);
  return r;
}

std::vector<std::string> SettingsStore::SubKeyNames(std::string_view key) {
  std::vector<std::string> r;
  auto k = NormalizeKey(key);
  if (!k) return r;
  std::lock_guard lock(mutex_);
  SyncLocked();
  std::string prefix = k->empty() ? std::string() : Fold(*k) + '\\';
  for (const auto& s : doc_->sections) {
    std::string f = Fold(s.name);
    // The length test leaves out the key itself, and at the root, where the prefix is empty, a
    // section with an empty name.
    if (f.size() <= prefix.size() || f.compare(0, prefix.size(), prefix) != 0) continue;
    // For key A and section A\B\C the prefix is two characters long; B\C remains and is cut to B.
    std::string child = s.name.substr(prefix.size());
    child = child.substr(0, child.find('\\'));
    bool seen = false;
    // Several sections can share one child: A\B\C and A\b\D give B once, in the spelling met
    // first.
    for (const auto& c : r) seen = seen || SameName(c, child);
    if (!seen) r.push_back(child);
  }
  return r;
}

bool SettingsStore::Modified() const {
  std::lock_guard lock(mutex_);
  return !changes_.empty();
}

void SettingsStore::Discard() {
  std::lock_guard lock(mutex_);
  changes_.clear();
  // Forces the re-read even when the file is unchanged, because the document still has the dropped
  // changes applied.
  loaded_ = false;
  SyncLocked();
}

std::string SettingsStore::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

bool SettingsStore::Save() {
  std::lock_guard lock(mutex_);
  // With nothing pending, neither the file nor the lock file is touched.
  if (changes_.empty()) return true;
  std::size_t slash = path_.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
  // A path with no slash, or with its only slash at the start, has no folder to create.
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir)) {
    lastError_ = dir + ": " + std::strerror(errno);
    return false;
  }
  // Beside the file itself, so that every name leading to it takes the same lock.
  const std::string lockPath = ReplaceTarget(path_) + ".lock";
  // The lock file is left in place after the save. Were it removed, two processes could hold locks
  // on different files of the same name.
  int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) {
    lastError_ = lockPath + ": " + std::strerror(errno);
    return false;
  }
  while (::flock(lockFd, LOCK_EX) != 0) {
    // A signal only interrupts the wait, so the lock is tried again.
    if (errno != EINTR) {
      lastError_ = lockPath + ": " + std::strerror(errno);
      ::close(lockFd);
      return false;
    }
  }
  bool ok = false;
  std::string text, err;
  // Read again under the lock, since another process may have saved after the last sync.
  ReadResult r = ReadWholeFile(path_, text, err);
  if (r == ReadResult::Failed) {
    lastError_ = err;
  } else {
    // Built apart from doc_, so a failed save leaves the document and the pending changes as they
    // were.
    Document merged;
    merged.Parse(r == ReadResult::Ok ? std::string_view(text) : std::string_view());
    // Order matters: a DeleteKey followed by a SetValue on the same key leaves just the new value.
    for (const auto& c : changes_) c.ApplyTo(merged);
    const std::string data = merged.Serialize();
    // Through a link to the file it names; a new file is private to the user.
    const std::string error = ReplaceFileContent(path_, data.data(), static_cast<int64_t>(data.size()), 0600);
    if (error.empty()) {
      ok = true;
      *doc_ = std::move(merged);
      changes_.clear();
      unreadable_ = false;
      loaded_ = false;  // take the new file's stamp on the next read
    } else {
      lastError_ = error;
    }
  }
  ::flock(lockFd, LOCK_UN);
  ::close(lockFd);
  return ok;
}

// ---- Process-wide store ------------------------------------------------------------

namespace {
std::unique_ptr<SettingsStore>& CurrentStore() {
  static std::unique_ptr<SettingsStore> store;
  return store;
}
}  // namespace

SettingsStore& Settings() {
  auto& s = CurrentStore();
  // Runs on first use, and again after null was installed.
  if (!s) s = std::make_unique<SettingsStore>(SettingsStore::DefaultPath());
  return *s;
}

std::unique_ptr<SettingsStore> InstallSettingsStore(std::unique_ptr<SettingsStore> s) {
  auto& cur = CurrentStore();
  std::unique_ptr<SettingsStore> old = std::move(cur);
  // Null leaves the slot empty until the next Settings call. A reference got from Settings earlier
  // belongs to the old store and lives only as long as the caller keeps the returned pointer.
  cur = std::move(s);
  return old;
}

// Works on the text alone and touches no file. Inside a section, "a = 1" comes back as "a=1";
// before the first section it is kept as it stands.
std::string ReformatSettingsText(std::string_view text) {
  SettingsStore::Document d;
  d.Parse(text);
  return d.Serialize();
}

}  // namespace zefa::platform
