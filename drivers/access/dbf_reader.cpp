/*
 * Decodes dBase and FoxPro tables from streams, one fixed-length record at a time. The constructor
 * checks the header, turns the field descriptors into names, types and offsets, and works out the
 * memo file's block size; OpenFile finds the streams on disk and hands them over. ReadRecord then
 * fills the single record buffer, and Value cuts a field out of that buffer and converts it, going
 * through Memo for fields that hold a block number. Value therefore speaks of the record last
 * read, so ReadRecord has to come first. Structural damage ends in Broken, while a field with odd
 * characters becomes null or text.
 */
#include "drivers/access/dbf_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "drivers/access/row_data_set.h"

namespace zefa {

namespace {

uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t Be32(const unsigned char* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Leaves the stream at its start. The flags are cleared first because seeking fails on a stream in
// a failed state; a size that cannot be told counts as 0, so no offset lies inside it.
uint64_t StreamSize(std::istream& s) {
  s.clear();
  s.seekg(0, std::ios::end);
  const auto size = s.tellg();
  s.seekg(0);
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// An id outside the list falls back on CP1252, so the table is still read rather than refused.
const char* CodePageOf(unsigned char ldid) {
  switch (ldid) {
    case 0x01: return "CP437";
    case 0x02: return "CP850";
    case 0x64: return "CP852";
    case 0x65: return "CP866";
    case 0x66: return "CP865";
    case 0x67: return "CP861";
    case 0x6A: return "CP737";
    case 0x6B: return "CP857";
    case 0x7D: return "CP1255";
    case 0x7E: return "CP1256";
    case 0xC8: return "CP1250";
    case 0xC9: return "CP1251";
    case 0xCA: return "CP1254";
    case 0xCB: return "CP1253";
    default: return "CP1252";
  }
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Numbers, dates and block numbers may be padded on either side; a field of padding alone comes
// out empty, which the callers take as no value.
std::string TrimBoth(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
  return s.substr(b, e - b);
}

// Days from 1 January 4713 BC (the Julian day number) to a civil date.
void CivilFromJulian(int64_t jd, int& y, int& m, int& d) {
  // Years are counted from March, so the leap day falls at a year's end; 146097 days make 400
  // years and 1461 make four. For day 2451545: a = 2483589, b = 67, c = 36465, dd = 99, e = 306
  // and mm = 10, which gives 2000-01-01.
  int64_t a = jd + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4, dd = (4 * c + 3) / 1461,
          e = c - 1461 * dd / 4, mm = (5 * e + 2) / 153;
  d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
  m = static_cast<int>(mm + 3 - 12 * (mm / 10));
  y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

}  // namespace

void TDbfReader::Broken(const std::string& What) const {
  throw EAccessError("DBF file \"" + name_ + "\": " + What);
}

TDbfReader::TDbfReader(std::unique_ptr<std::istream> Table, std::unique_ptr<std::istream> Memo, std::string Name)
    : table_(std::move(Table)), memo_(std::move(Memo)), name_(std::move(Name)) {
  const uint64_t size = StreamSize(*table_);
  unsigned char head[32];
  if (!table_->read(reinterpret_cast<char*>(head), 32)) Broken("no header.");
  const unsigned char version = head[0];
  if ((version & 0x07) != 3 && version != 0x30 && version != 0x31 && version != 0x32 && version != 0xF5 &&
      version != 0xFB)
    Broken("not a dBase or FoxPro table.");
  headerSize_ = head[8] | head[9] << 8;
  recordSize_ = head[10] | head[11] << 8;
  codePage_ = CodePageOf(head[29]);
  // The header must hold its 32 fixed bytes and at least one more, or the subtraction below would
  // wrap; a record size of 0 would later be a divisor.
  if (headerSize_ < 33 || headerSize_ > size || recordSize_ < 1) Broken("bad header.");
  std::string descriptors(headerSize_ - 32, '\0');
  if (!table_->read(descriptors.data(), static_cast<std::streamsize>(descriptors.size()))) Broken("bad header.");
  // Byte 0 of a record is its deletion mark, so the first field starts at 1.
  int offset = 1;
  // The list ends at a 0x0D byte or where no whole descriptor of 32 bytes is left.
  for (size_t p = 0; p + 32 <= descriptors.size() && descriptors[p] != '\x0D'; p += 32) {
    const auto* d = reinterpret_cast<const unsigned char*>(descriptors.data() + p);
    TDbfField f;
    // A name may fill all 11 bytes without a closing zero, hence the bounded length.
    f.Name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
    f.Name = TextAsUtf8(f.Name);
    f.Type = static_cast<char>(d[11] >= 'a' && d[11] <= 'z' ? d[11] - 32 : d[11]);
    // A character field with 44 here and 1 in the decimals byte is 1 * 256 + 44 = 300 bytes long.
    f.Length = d[16];
    f.Decimals = d[17];
    // Long text fields keep the high byte of the length in the decimals.
    if (f.Type == 'C') f.Length |= f.Decimals << 8, f.Decimals = 0;
    if (f.Name.empty() || f.Length == 0) Broken("a field without name or length.");
    // strchr also finds the string's closing zero, so a type of 0 needs its own test.
    if (std::strchr("CNFDLMIBYTGPV0", f.Type) == nullptr || f.Type == 0) Broken("field type '" + std::string(1, f.Type) + "'.");
    f.Offset = offset;
    // Counted for the hidden field too, or the fields after it would be read from the wrong place.
    offset += f.Length;
    // Visual FoxPro's hidden null-flags field is not a column.
    if (f.Type != '0') fields_.push_back(f);
  }
  if (fields_.empty()) Broken("no fields.");
  // This check keeps each field inside record_, which Value relies on when it cuts one out.
  if (static_cast<uint32_t>(offset) > recordSize_) Broken("fields longer than the record.");
  count_ = Le32(head + 4);
  // A record count past the file's end keeps only the records there.
  const uint64_t room = (size - headerSize_) / recordSize_;
  // With a file of 1000 bytes, a header of 97 and records of 50, at most 903 / 50 = 18 records are
  // kept.
  if (count_ > room) count_ = static_cast<uint32_t>(room);
  record_.resize(recordSize_);
  if (memo_) {
    memoSize_ = StreamSize(*memo_);
    unsigned char mh[8] = {};
    if (memo_->read(reinterpret_cast<char*>(mh), 8)) {
      // FoxPro memo files keep the block size high byte first in bytes 6 and 7, dBase IV low byte
      // first in bytes 4 and 5. Other tables keep the default of 512, and a stored size of 0 is
      // replaced so that blocks never all start at offset 0.
      foxMemo_ = version == 0xF5 || version == 0x30 || version == 0x31 || version == 0x32 || version == 0xFB;
      if (foxMemo_) memoBlock_ = static_cast<uint32_t>(mh[6]) << 8 | mh[7];
      else if ((version & 0x08) != 0) memoBlock_ = mh[4] | mh[5] << 8 ? mh[4] | mh[5] << 8 : 512;
      if (memoBlock_ == 0) memoBlock_ = foxMemo_ ? 64 : 512;
    }
  }
}

std::unique_ptr<TDbfReader> TDbfReader::OpenFile(const std::string& FileName) {
  auto table = std::make_unique<std::ifstream>(FileName, std::ios::binary);
  if (!*table) throw EAccessError("Cannot open \"" + FileName + "\".");
  std::unique_ptr<std::istream> memo;
  namespace fs = std::filesystem;
  const fs::path path(FileName);
  std::error_code ec;
  // A bare file name has no parent path, so the current directory is searched. If the directory
  // cannot be opened, the error code leaves the loop empty and the table opens without a memo.
  for (const auto& entry : fs::directory_iterator(path.parent_path().empty() ? "." : path.parent_path(), ec)) {
    const fs::path p = entry.path();
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (p.stem() == path.stem() && (ext == ".dbt" || ext == ".fpt")) {
      memo = std::make_unique<std::ifstream>(p, std::ios::binary);
      break;
    }
  }
  return std::make_unique<TDbfReader>(std::move(table), std::move(memo), FileName);
}

bool TDbfReader::ReadRecord(uint32_t Index) {
  if (Index >= count_) Broken("no record " + std::to_string(Index + 1) + ".");
  table_->clear();
  // The product is taken in 64 bits: record 100000000 of 50 bytes starts past 4 GiB. The flags are
  // cleared before it because an earlier failed read would block the seek.
  table_->seekg(static_cast<std::streamoff>(headerSize_ + static_cast<uint64_t>(Index) * recordSize_));
  if (!table_->read(record_.data(), recordSize_)) Broken("cannot read record " + std::to_string(Index + 1) + ".");
  return record_[0] != '*';
}

std::string TDbfReader::Memo(const std::string& Raw) {
  uint64_t block = 0;
  // A field of four bytes holds the block number in binary; wider ones hold it as decimal digits.
  if (Raw.size() == 4) block = Le32(reinterpret_cast<const unsigned char*>(Raw.data()));
  else {
    const std::string t = TrimBoth(Raw);
    if (t.empty()) return std::string();
    for (char c : t) {
      if (c < '0' || c > '9') return std::string();
      block = block * 10 + static_cast<uint64_t>(c - '0');
      // Tested after each digit, so neither block nor its product with the block size can overflow
      // 64 bits.
      if (block > 0xffffffffu) return std::string();
    }
  }
  if (block == 0 || !memo_) return std::string();
  const uint64_t start = block * memoBlock_;
  if (start >= memoSize_) Broken("a memo past the end of its file.");
  memo_->clear();
  memo_->seekg(static_cast<std::streamoff>(start));
  const uint64_t left = memoSize_ - start;
  if (foxMemo_) {
    unsigned char h[8];
    if (!memo_->read(reinterpret_cast<char*>(h), 8)) Broken("a broken memo.");
    const uint64_t len = Be32(h + 4);
    // Checked before the string is allocated, so a damaged length cannot ask for gigabytes. The 8
    // bytes just read prove that left is at least 8.
    if (len > left - 8) Broken("a memo past the end of its file.");
    std::string out(len, '\0');
    memo_->read(out.data(), static_cast<std::streamsize>(len));
    return out;
  }
  // dBase IV memos carry their length; dBase III's end at 0x1A.
  unsigned char h[8];
  if (left >= 8 && memo_->read(reinterpret_cast<char*>(h), 8) && h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 &&
      h[3] == 0x00) {
    // This length includes the 8 header bytes: 20 means 12 bytes of text.
    const uint64_t len = Le32(h + 4);
    if (len < 8 || len > left) Broken("a broken memo.");
    std::string out(len - 8, '\0');
    memo_->read(out.data(), static_cast<std::streamsize>(len - 8));
    return out;
  }
  // The probe above has moved the position and may have hit the end, so the text is read again
  // from the block's start. Without a 0x1A it runs to the end of the file.
  memo_->clear();
  memo_->seekg(static_cast<std::streamoff>(start));
  std::string out;
  char buf[4096];
  for (uint64_t read = 0; read < left;) {
    memo_->read(buf, static_cast<std::streamsize>(std::min<uint64_t>(sizeof buf, left - read)));
    const auto n = static_cast<size_t>(memo_->gcount());
    if (n == 0) break;
    const void* end = std::memchr(buf, 0x1A, n);
    if (end) {
      out.append(buf, static_cast<const char*>(end) - buf);
      return out;
    }
    out.append(buf, n);
    read += n;
  }
  return out;
}

TDbfValue TDbfReader::Value(size_t Field) {
  const TDbfField& f = fields_.at(Field);
  const std::string raw = record_.substr(static_cast<size_t>(f.Offset), static_cast<size_t>(f.Length));
  const auto* u = reinterpret_cast<const unsigned char*>(raw.data());
  // Starts as null, so each early return below that sets no kind yields null.
  TDbfValue v;
  switch (f.Type) {
    case 'C':
    case 'V': {
      v.Kind = TDbfValue::Text;
      v.S = CodePageToUtf8(codePage_, TrimRight(raw));
      return v;
    }
    case 'N':
    case 'F': {
      const std::string t = TrimBoth(raw);
      // A field filled with asterisks holds no number and is null, like a blank one.
      if (t.empty() || t.find_first_not_of("*") == std::string::npos) return v;
      char* end = nullptr;
      if (f.Decimals == 0 && t.find_first_of(".eE") == std::string::npos) {
        errno = 0;
        const long long i = std::strtoll(t.c_str(), &end, 10);
        // A whole number too big for 64 bits sets errno and goes on to the floating conversion;
        // something like "12 3" stops both conversions early and is kept as text.
        if (*end == 0 && errno == 0) {
          v.Kind = TDbfValue::Integer;
          v.I = i;
          return v;
        }
      }
      const double d = std::strtod(t.c_str(), &end);
      if (*end != 0 || !std::isfinite(d)) {
        v.Kind = TDbfValue::Text;
        v.S = TextAsUtf8(t);
        return v;
      }
      v.Kind = TDbfValue::Float;
      v.F = d;
      return v;
    }
    case 'D': {
      const std::string t = TrimBoth(raw);
      if (t.size() != 8 || t.find_first_not_of("0123456789") != std::string::npos || t == "00000000") {
        if (!t.empty()) v.Kind = TDbfValue::Text, v.S = TextAsUtf8(t);
        return v;
      }
      v.Kind = TDbfValue::Text;
      v.S = t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
      return v;
    }
    case 'L': {
      const char c = raw.empty() ? ' ' : raw[0];
      // strchr would match a zero byte as well, hence the test of c. Other marks, such as "?" or a
      // blank, stay null.
      if (std::strchr("TtYy", c) && c) v.Kind = TDbfValue::Integer, v.I = 1;
      else if (std::strchr("FfNn", c) && c) v.Kind = TDbfValue::Integer, v.I = 0;
      return v;
    }
    case 'I':
      if (raw.size() != 4) return v;
      v.Kind = TDbfValue::Integer;
      v.I = static_cast<int32_t>(Le32(u));
      return v;
    case 'Y':
    case 'B':
      if (raw.size() != 8) return v;
      if (f.Type == 'Y') {
        int64_t c;
        std::memcpy(&c, raw.data(), 8);
        v.Kind = TDbfValue::Float;
        // The field is a whole number of ten-thousandths: 123456 becomes 12.3456.
        v.F = static_cast<double>(c) / 10000;
      } else {
        double d;
        std::memcpy(&d, raw.data(), 8);
        if (!std::isfinite(d)) return v;
        v.Kind = TDbfValue::Float;
        v.F = d;
      }
      return v;
    case 'T': {
      if (raw.size() != 8) return v;
      const uint32_t day = Le32(u), ms = Le32(u + 4);
      // The time is in milliseconds since midnight, so it must be below one day's 86400000. For
      // example 45296000 gives 12:34:56; fractions of a second are dropped.
      if (day == 0 || ms >= 86400000u) return v;
      int y, m, d;
      CivilFromJulian(day, y, m, d);
      char buf[40];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02u:%02u:%02u", y, m, d, ms / 3600000, ms / 60000 % 60,
                    ms / 1000 % 60);
      v.Kind = TDbfValue::Text;
      v.S = buf;
      return v;
    }
    case 'M':
    case 'G':
    case 'P': {
      std::string memo = Memo(raw);
      // Only M is text in the table's code page; G and P are passed on as raw bytes. A field
      // without a memo gives an empty value here, not null.
      if (f.Type == 'M') {
        v.Kind = TDbfValue::Text;
        v.S = CodePageToUtf8(codePage_, memo);
      } else {
        v.Kind = TDbfValue::Bytes;
        v.S = std::move(memo);
      }
      return v;
    }
    default: return v;
  }
}

std::string TDbfReader::SqlType(const TDbfField& f) {
  switch (f.Type) {
    case 'C':
    case 'V': return "VARCHAR(" + std::to_string(f.Length) + ")";
    case 'N':
    case 'F':
      // Up to nine characters always fit 32 bits (999999999 is below 2147483647); ten might not.
      if (f.Decimals == 0) return f.Length < 10 ? "INTEGER" : "BIGINT";
      return "NUMERIC(" + std::to_string(f.Length) + "," + std::to_string(f.Decimals) + ")";
    case 'D': return "DATE";
    case 'L': return "BOOLEAN";
    case 'I': return "INTEGER";
    case 'B': return "DOUBLE";
    case 'Y': return "NUMERIC(18,4)";
    case 'T': return "DATETIME";
    case 'M': return "MEMO";
    default: return "BLOB";
  }
}

}  // namespace zefa
