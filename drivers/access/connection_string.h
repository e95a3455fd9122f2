// Readers of connection settings from outside: OLE DB style connection
// strings, data link (.udl) files and comma-separated name=value options.
// Malformed input gives an EAccessError, never a crash.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace zefa {

// "key=value;..." (keys without case; a value in '...' or "..." may hold
// ';' and its own quote doubled; blanks round keys and unquoted values are
// dropped). A key given twice keeps the last value.
class TConnectionString {
 public:
  static TConnectionString Parse(const std::string& Text);
  // The value of Key (without case), or Default when absent.
  std::string Value(const std::string& Key, const std::string& Default = std::string()) const;
  bool Has(const std::string& Key) const;
  void Set(const std::string& Key, const std::string& Value);
  void Remove(const std::string& Key);
  // Back to text; values that need it quoted.
  std::string Text() const;
  const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// The connection string that a data link file holds: UTF-16LE with its
// byte-order mark or UTF-8, "[oledb]", a comment line, then the string.
// At most 64 KiB.
std::string ReadDataLinkFile(const std::string& FileName);
// The same from the file's bytes (Name only for messages).
std::string DataLinkText(const std::string& Bytes, const std::string& Name);
// A data link file's content for Text (UTF-16LE with its mark).
std::string DataLinkFileBytes(const std::string& Text);

// "name=value,name=value": the value of the first entry named Name (without
// case); entries without "=" name nothing.
std::string OptionValue(const std::string& Options, const std::string& Name);

}  // namespace zefa
