// A reader of dBase III and FoxPro table files (.dbf) with their memo files
// (.dbt, .fpt). Text is read in the header's code page (Windows-1252 when
// it names none). Malformed files give an EAccessError.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace zefa {

struct TDbfField {
  std::string Name;
  char Type = 'C';
  int Length = 0, Decimals = 0, Offset = 0;
};

// One value: null, a whole number, a floating number, text (UTF-8) or
// bytes.
struct TDbfValue {
  enum TKind { Null, Integer, Float, Text, Bytes } Kind = Null;
  int64_t I = 0;
  double F = 0;
  std::string S;
};

class TDbfReader {
 public:
  // Reads the header of Table; Memo (may be null) is the memo file.
  TDbfReader(std::unique_ptr<std::istream> Table, std::unique_ptr<std::istream> Memo, std::string Name);
  // The file and the memo file beside it (same name, .dbt or .fpt in any
  // letter case).
  static std::unique_ptr<TDbfReader> OpenFile(const std::string& FileName);

  const std::vector<TDbfField>& Fields() const { return fields_; }
  uint32_t RecordCount() const { return count_; }
  const std::string& CodePage() const { return codePage_; }
  // Reads record Index (0-based); false when it is marked deleted.
  bool ReadRecord(uint32_t Index);
  TDbfValue Value(size_t Field);
  // The SQL column type of a field ("VARCHAR(10)", "NUMERIC(8,2)", ...).
  static std::string SqlType(const TDbfField& Field);

 private:
  std::string Memo(const std::string& Raw);
  [[noreturn]] void Broken(const std::string& What) const;
  std::unique_ptr<std::istream> table_, memo_;
  std::string name_, codePage_, record_;
  std::vector<TDbfField> fields_;
  uint32_t count_ = 0, headerSize_ = 0, recordSize_ = 0, memoBlock_ = 512;
  bool foxMemo_ = false;
  uint64_t memoSize_ = 0;
};

}  // namespace zefa
