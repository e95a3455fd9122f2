// The settings store: the per-user "registry" of the system, kept in one
// INI-like UTF-8 file, by default $XDG_CONFIG_HOME/zefa4/settings.ini
// (~/.config when XDG_CONFIG_HOME is unset or relative).
//
// A key path ("\Software\Tolvane Designs\Zefa4\Dialogs\") is one section,
// written without the outer backslashes as "[Software\Tolvane Designs\Zefa4\Dialogs]";
// every value is a string ("Name=Value"). Key and value names
// compare without regard to ASCII case and keep the spelling and order in
// which they were first written; empty keys, comments and values the program
// never touches survive a save.
//
// Changes are kept in memory until Save. Save takes an exclusive lock
// (flock on "<file>.lock"), re-reads the file, applies this store's changes
// in the order they were made, writes a temporary file beside it and renames
// it into place, so that two processes saving at the same time lose nothing
// and a reader never sees a half-written file. A symbolic link is saved
// through (the file it names is replaced, the link stays), a read-only file
// is refused, a replaced file keeps its mode and a new one is made 0600. Reads notice when another
// process replaced the file and re-read it (pending changes stay applied).
//
// Values that need it are written in double quotes with C-style escapes
// (\\ \" \n \r \t \xHH): a value with leading or trailing blanks, control
// characters, or a leading quote. Names likewise (also an empty name, one
// holding "=", or one starting with "[", ";" or "#").
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zefa::platform {

class SettingsStore {
 public:
  // Opens the store kept in the file at path (which need not exist yet).
  explicit SettingsStore(std::string path);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  static std::string DefaultPath();
  const std::string& Path() const { return path_; }

  // False when the file exists but cannot be read (keys then cannot be
  // opened, and Save refuses to replace a file it could not read).
  bool Available();

  // A key exists when it was created or holds values, or when a key below it
  // does. "" is the root.
  bool KeyExists(std::string_view key);
  // False for a key path holding control characters.
  bool CreateKey(std::string_view key);
  // Deletes the key, its values and every key below it.
  bool DeleteKey(std::string_view key);
  bool ValueExists(std::string_view key, std::string_view name);
  std::optional<std::string> ReadString(std::string_view key, std::string_view name);
  // Creates the key when needed. False for a key path with control characters.
  bool WriteString(std::string_view key, std::string_view name, std::string_view value);
  bool DeleteValue(std::string_view key, std::string_view name);
  // Value names of a key and names of the keys directly below it, in file order.
  std::vector<std::string> ValueNames(std::string_view key);
  std::vector<std::string> SubKeyNames(std::string_view key);

  // True while changes wait for Save.
  bool Modified() const;
  // Writes the pending changes; false (with LastError) when the file could
  // not be read or written, the changes then stay pending.
  bool Save();
  // Drops the pending changes and re-reads the file.
  void Discard();
  std::string LastError() const;

  struct Document;
  struct Change;

 private:
  void SyncLocked();
  std::string path_;
  mutable std::mutex mutex_;
  std::unique_ptr<Document> doc_;
  std::vector<Change> changes_;
  std::string lastError_;
  bool unreadable_ = false;
  bool loaded_ = false;
  struct Stamp {
    bool exists = false;
    unsigned long long dev = 0, ino = 0;
    long long size = 0, mtimeNs = 0, ctimeNs = 0;
    bool operator==(const Stamp&) const = default;
  } stamp_;
};

// The process-wide store, opened at DefaultPath on first use.
SettingsStore& Settings();
// Installs s (owned) and returns the previous one; null reopens the default.
std::unique_ptr<SettingsStore> InstallSettingsStore(std::unique_ptr<SettingsStore> s);

// Reads a settings text and writes it back as a save would. Malformed lines
// are kept as they stand; the result read again gives the same text.
std::string ReformatSettingsText(std::string_view text);

}  // namespace zefa::platform
