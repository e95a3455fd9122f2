/*
 * Converts connection settings between "name=value;..." text and an ordered list of pairs, and
 * reads and builds the data link files that hold such text. Parse fills the list through Set,
 * which keeps names unique, and Text writes it back, quoting values so that Parse can recover
 * them. ReadDataLinkFile passes raw bytes to DataLinkText, which decodes them and returns the
 * connection line unparsed; DataLinkFileBytes builds the UTF-16 form that DataLinkText accepts.
 * Malformed input is reported by throwing EAccessError. OptionValue is separate and searches a
 * comma-separated option list.
 */
#include "drivers/access/connection_string.h"

#include <fstream>

#include "drivers/access/row_data_set.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && Blank(s[b])) ++b;
  while (e > b && Blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

// Empty settings such as ";;" are skipped. A repeated name keeps its first place in the list but
// takes the last value, because every pair goes through Set.
TConnectionString TConnectionString::Parse(const std::string& Text) {
  TConnectionString cs;
  size_t i = 0;
  const size_t n = Text.size();
  while (i < n) {
    while (i < n && (Blank(Text[i]) || Text[i] == ';')) ++i;
    if (i >= n) break;
    const size_t eq = Text.find('=', i);
    const size_t semi = Text.find(';', i);
    // The "=" must come before the next ";". Otherwise "a;b=1" would yield a setting named "a;b".
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq))
      throw EAccessError("Connection string: \"" + TrimBlanks(Text.substr(i, semi == std::string::npos ? n - i : semi - i)) +
                         "\" has no \"=\".");
    const std::string key = TrimBlanks(Text.substr(i, eq - i));
    if (key.empty()) throw EAccessError("Connection string: a setting has no name.");
    i = eq + 1;
    while (i < n && Blank(Text[i])) ++i;
    std::string value;
    if (i < n && (Text[i] == '\'' || Text[i] == '"')) {
      const char q = Text[i++];
      for (;;) {
        if (i >= n) throw EAccessError("Connection string: the value of \"" + key + "\" has no closing quote.");
        // A doubled quote stands for one quote character and a single one ends the value, so
        // 'it''s' gives it's. A ";" inside the quotes is plain text.
        if (Text[i] == q) {
          if (i + 1 < n && Text[i + 1] == q) {
            value += q;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += Text[i++];
      }
      while (i < n && Blank(Text[i])) ++i;
      if (i < n && Text[i] != ';')
        throw EAccessError("Connection string: text after the quoted value of \"" + key + "\".");
    } else {
      const size_t end = Text.find(';', i);
      value = TrimBlanks(Text.substr(i, (end == std::string::npos ? n : end) - i));
      i = end == std::string::npos ? n : end;
    }
    cs.Set(key, value);
  }
  return cs;
}

// Default is returned only when the name is absent; a setting stored with an empty value returns
// the empty string.
std::string TConnectionString::Value(const std::string& Key, const std::string& Default) const {
  for (const auto& [k, v] : items_)
    if (SameText(k, Key)) return v;
  return Default;
}

bool TConnectionString::Has(const std::string& Key) const {
  for (const auto& item : items_)
    if (SameText(item.first, Key)) return true;
  return false;
}

// Replacing a value keeps the setting's place and the spelling of its name. Lookups and Remove
// stop at the first match, which relies on names being unique here.
void TConnectionString::Set(const std::string& Key, const std::string& Value) {
  for (auto& item : items_)
    if (SameText(item.first, Key)) {
      item.second = Value;
      return;
    }
  items_.emplace_back(Key, Value);
}

void TConnectionString::Remove(const std::string& Key) {
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (SameText(it->first, Key)) {
      items_.erase(it);
      return;
    }
}

std::string TConnectionString::Text() const {
  std::string out;
  for (const auto& [k, v] : items_) {
    if (!out.empty()) out += ';';
    out += k + '=';
    // Parse trims unquoted values and ends them at ";", so values with outer blanks, semicolons or
    // quotes need quoting. An empty value is written bare, as "name=".
    const bool quote = v.find_first_of(";'\"") != std::string::npos || v != TrimBlanks(v);
    if (!quote) {
      out += v;
      continue;
    }
    // Double quotes are preferred; a value that contains one gets single quotes, with inner single
    // quotes doubled. For example, a"b'c becomes 'a"b''c'.
    const char q = v.find('"') == std::string::npos ? '"' : '\'';
    out += q;
    for (char c : v) {
      if (c == q) out += q;
      out += c;
    }
    out += q;
  }
  return out;
}

namespace {

constexpr size_t kMaxDataLinkFile = 64 * 1024;

std::string Utf16LeToUtf8(const std::string& b, const std::string& Name) {
  if (b.size() % 2) throw EAccessError("Data link file \"" + Name + "\": broken UTF-16 text.");
  std::string out;
  for (size_t i = 0; i < b.size(); i += 2) {
    uint32_t cp = static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8;
    // A high surrogate needs a complete low one after it: D83D DE00 gives 10000 + (3D << 10) + 200
    // = 1F600, all hex. An unpaired surrogate becomes U+FFFD and uses up only its own two bytes,
    // so the next unit is still decoded.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < b.size()) {
      const uint32_t lo = static_cast<unsigned char>(b[i + 2]) | static_cast<unsigned char>(b[i + 3]) << 8;
      if (lo >= 0xDC00 && lo < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      } else cp = 0xFFFD;
    } else if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace

// The size limit applies to the raw bytes, before decoding. A byte order mark selects the decoding
// and is dropped.
std::string DataLinkText(const std::string& Bytes, const std::string& Name) {
  if (Bytes.size() > kMaxDataLinkFile) throw EAccessError("Data link file \"" + Name + "\" is too large.");
  std::string text;
  if (Bytes.size() >= 2 && Bytes[0] == '\xFF' && Bytes[1] == '\xFE') text = Utf16LeToUtf8(Bytes.substr(2), Name);
  else if (Bytes.size() >= 3 && Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) text = TextAsUtf8(Bytes.substr(3));
  else text = TextAsUtf8(Bytes);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = TrimBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    // Skips blank lines, comments and section headers; the first other line is the result, and
    // anything after it is ignored.
    if (line.empty() || line[0] == ';' || line[0] == '[') continue;
    return line;
  }
  throw EAccessError("Data link file \"" + Name + "\" holds no connection string.");
}

std::string ReadDataLinkFile(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) throw EAccessError("Cannot open data link file \"" + FileName + "\".");
  // One byte beyond the limit is requested so that an oversized file still reaches DataLinkText as
  // too large instead of being silently cut.
  std::string bytes(kMaxDataLinkFile + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets the fail and end-of-file bits, so only bad() signals a
  // read error; gcount() gives the real length.
  if (in.bad()) throw EAccessError("Cannot read data link file \"" + FileName + "\".");
  bytes.resize(static_cast<size_t>(in.gcount()));
  return DataLinkText(bytes, FileName);
}

// Text must be valid UTF-8 on a single line, since DataLinkText reads back only the first line
// after the two header lines.
std::string DataLinkFileBytes(const std::string& Text) {
  const std::string utf8 = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + Text + "\r\n";
  std::string out = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t len = 1;
    if (c >= 0xF0) len = 4, cp = c & 0x07;
    else if (c >= 0xE0) len = 3, cp = c & 0x0F;
    else if (c >= 0xC0) len = 2, cp = c & 0x1F;
    for (size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += len;
    auto put = [&](uint32_t u) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    };
    if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair: 1F600 less 10000 is F600, giving D800 + 3D
      // and DC00 + 200 in hex.
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else put(cp);
  }
  return out;
}

// The first matching entry wins, and entries without "=" are ignored. Names are trimmed but values
// are not: "a=1, b = 2" gives " 2" for b. There is no quoting, so a value cannot contain a comma,
// and a missing name looks the same as an empty value.
std::string OptionValue(const std::string& Options, const std::string& Name) {
  size_t pos = 0;
  while (pos <= Options.size()) {
    size_t end = Options.find(',', pos);
    if (end == std::string::npos) end = Options.size();
    const std::string entry = Options.substr(pos, end - pos);
    pos = end + 1;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && SameText(TrimBlanks(entry.substr(0, eq)), Name)) return entry.substr(eq + 1);
  }
  return std::string();
}

}  // namespace zefa
