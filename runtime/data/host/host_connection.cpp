/*
 * Writes column descriptions and row values into a connection's reply and tests each value against
 * its column's filter as it goes. AddColumn appends a descriptor to Fields, and the row writers
 * later walk that list in the same order, so columns must be described before values are added.
 * Apart from AddNull, a row writer claims its directory entry through NextValue, writes the value
 * at Position, then, except for blobs, hands the same bytes to Compare. A failed filter only
 * clears RowMatches; the value stays written.
 */
#include "runtime/data/host/host_connection.h"

#include <cstring>

#include "runtime/classes/extended_float.h"

namespace zefa {

void TZefaTableConnection::AddColumn(const std::string& ColumnName, TPKDataType Type, int32_t Width,
                                     const std::string& FullName, const std::string& Description) {
  WriteString("N");
  WriteString(ColumnName);
  WriteString("T");
  WriteString(DataTypeName(Type));
  WriteString("W");
  WriteString(std::to_string(Width));
  if (!FullName.empty()) {
    WriteString("L");
    WriteString(FullName);
  }
  if (!Description.empty()) {
    WriteString("D");
    WriteString(Description);
  }
  // An empty string where the next tag would stand ends this column's description.
  WriteString("");
  TZefaFieldDescriptor d;
  d.DataType = Type;
  d.Name = ColumnName;
  Fields.push_back(std::move(d));
}

// Has to run before the value is written, because the entry stores Position relative to RowStart
// as the value's start. Entries are 8 bytes apart, so the second value patches RowStart + 8. Past
// the last column it returns null and the caller writes nothing.
const TZefaFieldDescriptor* TZefaTableConnection::NextValue() {
  // Columns left out of the listing have no directory entry: skip them.
  int32_t column = ValueCounter;
  while (column < static_cast<int32_t>(Fields.size()) && !Fields[static_cast<size_t>(column)].Included) ++column;
  ValueCounter = column + 1;
  if (column >= static_cast<int32_t>(Fields.size())) return nullptr;
  PatchInt32(RowStart + ColumnCounter * 8, Position - RowStart);
  ++ColumnCounter;
  return &Fields[static_cast<size_t>(column)];
}

// RowMatches is never set back to true here, so one mismatch rejects the row whatever later
// columns hold. Sizes are compared first, which keeps memcmp within both buffers. A null value
// fails any filter.
void TZefaTableConnection::Compare(const TZefaFieldDescriptor* D, const void* Value, int32_t Size) {
  if (!D || !D->HasFilter) return;
  if (D->DataType == dtString) {
    if (!Value || D->FilterText.size() != static_cast<size_t>(Size) ||
        std::memcmp(D->FilterText.data(), Value, static_cast<size_t>(Size)) != 0)
      RowMatches = false;
  } else if (!Value || D->FilterSize() != Size || std::memcmp(D->FilterValue.data(), Value, static_cast<size_t>(Size)) != 0) {
    RowMatches = false;
  }
}

void TZefaTableConnection::AddNull() {
  // Taken before NextValue advances ColumnCounter; afterwards the same expression would point at
  // the following entry.
  const int32_t at = RowStart + ColumnCounter * 8;
  const TZefaFieldDescriptor* d = NextValue();
  if (!d) return;
  // Replaces the offset NextValue just stored: -1 marks a null, which has no value bytes.
  PatchInt32(at, -1);
  Compare(d, nullptr, 0);
}

void TZefaTableConnection::AddString(const std::string& Value) {
  const TZefaFieldDescriptor* d = NextValue();
  if (!d) return;
  WriteString(Value);
  Compare(d, Value.data(), static_cast<int32_t>(Value.size()));
}

void TZefaTableConnection::AddInteger(int32_t Value) {
  const TZefaFieldDescriptor* d = NextValue();
  if (!d) return;
  WriteInt32(Value);
  Compare(d, &Value, 4);
}

void TZefaTableConnection::AddBoolean(bool Value) {
  const TZefaFieldDescriptor* d = NextValue();
  if (!d) return;
  const uint8_t b = Value ? 1 : 0;
  WriteByte(b);
  Compare(d, &b, 1);
}

void TZefaTableConnection::AddFloat(long double Value) {
  const TZefaFieldDescriptor* d = NextValue();
  if (!d) return;
  uint8_t bytes[kExtendedSize];
  // The filter is matched on this encoded form, not on the long double.
  LongDoubleToExtended(Value, bytes);
  WriteBytes(bytes, kExtendedSize);
  Compare(d, bytes, kExtendedSize);
}

void TZefaTableConnection::AddCurrency(int64_t Value) {
  const TZefaFieldDescriptor* d = NextValue();
  if (!d) return;
  WriteInt64(Value);
  Compare(d, &Value, 8);
}

void TZefaTableConnection::AddDateTime(double Value) {
  const TZefaFieldDescriptor* d = NextValue();
  if (!d) return;
  WriteDouble(Value);
  // Bytes are compared, not numbers, so 0.0 and -0.0 count as different.
  Compare(d, &Value, 8);
}

void TZefaTableConnection::AddInt64(int64_t Value) {
  const TZefaFieldDescriptor* d = NextValue();
  if (!d) return;
  WriteInt64(Value);
  Compare(d, &Value, 8);
}

void TZefaTableConnection::AddBlob(const void* Data, int32_t Length) {
  const TZefaFieldDescriptor* d = NextValue();
  if (!d) return;
  WriteInt32(Length);
  WriteBytes(Data, Length);
  // Blob columns keep no filter value.
}

}  // namespace zefa
