// What the drivers' data sets share: fields that hold the current row's
// values as text (bytes for binary columns), and a data set that walks a
// forward-only result and starts it again for First.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/data/links/link.h"

namespace zefa {

// An error of a back end (its own text) or of one of the readers here.
class EAccessError : public std::runtime_error {
 public:
  explicit EAccessError(const std::string& msg) : std::runtime_error(msg) {}
};

class TTextField : public TILField {
 public:
  std::string Name, Value;
  TFieldType Type = ftString;
  int32_t Size = 0;
  bool Null = true;

  const std::string& FieldName() const override { return Name; }
  TFieldType DataType() const override { return Type; }
  int32_t DataSize() const override { return Size; }
  bool IsNull() const override { return Null; }
  std::string AsString() const override { return Null ? std::string() : Value; }
  int32_t AsInteger() const override;
  bool AsBoolean() const override;
  double AsFloat() const override;
  int64_t AsCurrency() const override;
  double AsDateTime() const override;
  int64_t AsLargeInt() const override;
  std::string AsBytes() const override { return Null ? std::string() : Value; }
  std::string_view StringView() const override { return Null ? std::string_view() : std::string_view(Value); }
  std::string_view BytesView() const override { return StringView(); }
  bool DisplayIsString() const override { return true; }
};

class TRowDataSet : public TILDataSet {
 public:
  void Open() override;
  void Close() override;
  bool Active() const override { return active_; }
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  TILField* Field(int Index) const override { return fields_.at(static_cast<size_t>(Index)).get(); }
  void First() override;
  void Next() override;
  bool Bof() const override { return bof_; }
  bool Eof() const override { return eof_; }

 protected:
  // Runs the query and describes its columns in fields_ (kept across a
  // restart when already there).
  virtual void Start() = 0;
  // Reads the next row into fields_; false after the last.
  virtual bool FetchRow() = 0;
  // Lets go of the running query.
  virtual void Stop() = 0;
  // Closes before the derived parts go.
  void CloseOnDestroy();
  TTextField& AddField(const std::string& Name, TFieldType Type, int32_t Size);

  std::vector<std::unique_ptr<TTextField>> fields_;

 private:
  void Fetch();
  bool active_ = false, bof_ = true, eof_ = true;
};

// Text as UTF-8: valid UTF-8 stays as it is, anything else is read as
// Windows-1252.
std::string TextAsUtf8(const char* Data, size_t Size);
inline std::string TextAsUtf8(const std::string& s) { return TextAsUtf8(s.data(), s.size()); }
// Text of a code page ("CP437", "CP1252", ...) as UTF-8; unknown pages read
// as Windows-1252.
std::string CodePageToUtf8(const std::string& CodePage, const std::string& Text);

}  // namespace zefa
