// The data layer's side of data views: the builder of row blocks, the names
// of field components, keeping a view's field components in step with its
// columns, the evaluator of data-text expressions, and the procedures the
// designer calls to drop a data field or data object on a page.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/model/data_objects.h"
#include "runtime/classes/text_conversions.h"
#include "runtime/data/links/sql_params.h"

namespace zefa {

class TZefaComponent;
class TStrings;

// Builds one row block at a time; call BeginRow, then one writer per column
// in column order.
class TZefaDataBuffer {
 public:
  TZefaDataBuffer();
  static constexpr int32_t GrowStep = 4096;

  void BeginRow(int32_t ColumnCount);
  void AddNull();
  // A display text is written only where it says something the value does
  // not: for strings and integers when it differs from the value's text.
  void AddString(std::string_view Text, std::string_view Value);
  void AddInteger(std::string_view Text, int32_t Value);
  void AddBoolean(std::string_view Text, bool Value);
  void AddFloat(std::string_view Text, long double Value);
  void AddCurrency(std::string_view Text, Currency Value);
  void AddBCD(std::string_view Text, Currency Value);
  void AddDateTime(std::string_view Text, TDateTime Value);
  void AddInt64(std::string_view Text, int64_t Value);
  void AddBlob(const void* Data, int32_t Length);
  int32_t RowSize() const { return static_cast<int32_t>(writePos_); }
  const uint8_t* RowData() const { return block_.data(); }
  int32_t BlockSize() const { return static_cast<int32_t>(block_.size()); }

 private:
  // Room for Bytes more at the write position; a row larger than an offset
  // can address is an error.
  void MakeRoom(size_t Bytes) {
    const size_t needed = writePos_ + Bytes;
    if (needed > block_.size() || needed > static_cast<size_t>(INT32_MAX)) Grow(needed);
  }
  void Grow(size_t Needed);
  void SetEntry(int Slot, int32_t Offset);
  // Writers into room already made.
  void RawInt32(int32_t V);
  void RawBytes(const void* Data, size_t Length);
  void PutText(std::string_view Text);
  void NextColumn() { ++columnIndex_; }
  std::vector<uint8_t> block_;
  size_t writePos_ = 0;
  int32_t columnIndex_ = 0;
  int32_t columnCount_ = 0;
};

// FieldName without brackets, blanks as "_", other characters that are no
// letter, digit or "_" dropped, ViewName in front.
std::string FieldComponentName(const std::string& ViewName, const std::string& FieldName);

// Keeps the view's field components in step with the columns GetFields
// reports; reports deleted and changed components (either list may be
// null). With DoCreate false it only reports.
void CreateFields(TZefaBaseDataView* DataView, TStrings* DeletedFields, TStrings* ChangedFields, bool DoCreate);

// Evaluates a data-text expression. Component supplies the project (named
// views, parameters, the running report); DataView is the default view for
// plain field names and may be null.
std::string ProcessDataStr(TZefaComponent* Component, TZefaBaseDataView* DataView, const std::string& Text);

// A data-text expression's value as a query parameter: its text and how a
// query takes it outside quotes. Anything that reads data (a view's field, a
// PIVar, a parameter set from a row) makes the value data, typed by its one
// column when it is one column's value; literals, report variables and
// parameters that the host or the author set keep it SQL.
struct TParamText {
  std::string Text;
  TParamKind Kind = TParamKind::Sql;
};
TParamText ProcessParamStr(TZefaComponent* Component, const std::string& Text);

// The report variables a REPORT item names; index k is macro number k.
extern const char* const kReportVarNames[16];

}  // namespace zefa
