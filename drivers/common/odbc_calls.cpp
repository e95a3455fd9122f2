/*
 * Wraps ODBC calls so that errors, column attributes and cell values come back as C++ strings, and
 * maps SQL column types to field types. OdbcGetValue hands a failed read to Raise with the text
 * OdbcDiagnostics collects, while OdbcColumnText answers a failure with an empty string.
 * OdbcFieldType leaves the choice between string and memo for long text to LongTextIsString.
 */
#include "drivers/common/odbc_calls.h"

#include "runtime/classes/text_utils.h"

namespace zefa {

std::string OdbcDiagnostics(SQLSMALLINT Type, SQLHANDLE Handle) {
  std::string text;
  SQLCHAR state[6], message[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  // Records count from 1; at most nine are read, and the first call that is not OK ends the list.
  // A message cut to the buffer still counts as OK.
  for (SQLSMALLINT i = 1; i < 10 && OdbcOk(SQLGetDiagRec(Type, Handle, i, state, &native, message, sizeof message, &len));
       ++i) {
    if (!text.empty()) text += '\n';
    text += reinterpret_cast<char*>(message);
  }
  return text.empty() ? std::string("ODBC call failed.") : text;
}

std::string OdbcColumnText(SQLHSTMT Stmt, SQLUSMALLINT Col, SQLUSMALLINT Field) {
  SQLCHAR text[512];
  SQLSMALLINT len = 0;
  if (!OdbcOk(SQLColAttribute(Stmt, Col, Field, text, sizeof text, &len, nullptr))) return {};
  return reinterpret_cast<char*>(text);
}

bool OdbcGetValue(SQLHSTMT Stmt, SQLUSMALLINT Col, SQLSMALLINT CType, std::string& Out, TOdbcRaise Raise) {
  Out.clear();
  char buf[8192];
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(Stmt, Col, CType, buf, sizeof buf, &ind);
    if (rc == SQL_NO_DATA) return true;
    if (!OdbcOk(rc)) Raise(OdbcDiagnostics(SQL_HANDLE_STMT, Stmt));
    if (ind == SQL_NULL_DATA) return false;
    // Text pieces end in a terminator the driver adds.
    const size_t room = CType == SQL_C_CHAR ? sizeof buf - 1 : sizeof buf;
    // The indicator tells how much was left before this call, so more than room means another
    // round: 10000 bytes of text arrive as 8191 and then 1809.
    if (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > room) {
      Out.append(buf, room);
      if (rc == SQL_SUCCESS) return true;
      continue;
    }
    Out.append(buf, static_cast<size_t>(ind));
    return true;
  }
}

bool LongTextIsString(std::string_view TypeName, SQLULEN Size) {
  if (Size == 0 || Size > kLongestStringField) return false;
  // Upper case makes the search ignore case; it matches anywhere, so LONGVARCHAR counts as a memo.
  const std::string t = UpperCase(TypeName);
  for (const char* memo : {"MEMO", "CLOB", "LONG"})
    if (t.find(memo) != std::string::npos) return false;
  return true;
}

TFieldType OdbcFieldType(SQLSMALLINT SqlType, SQLULEN Size, SQLSMALLINT Scale, std::string_view TypeName) {
  switch (SqlType) {
    case SQL_CHAR: return ftFixedChar;
    case SQL_VARCHAR: return ftString;
    case SQL_WCHAR:
    case SQL_WVARCHAR: return ftWideString;
    case SQL_LONGVARCHAR: return LongTextIsString(TypeName, Size) ? ftString : ftMemo;
    case SQL_WLONGVARCHAR: return LongTextIsString(TypeName, Size) ? ftWideString : ftMemo;
    case SQL_TINYINT:
    case SQL_SMALLINT: return ftSmallint;
    case SQL_INTEGER: return ftInteger;
    case SQL_BIGINT: return ftLargeint;
    case SQL_BIT: return ftBoolean;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return ftFloat;
    // Size 18 with Scale 4 leaves 14 integer digits and gives ftBCD; 19 with 4 gives ftString. A
    // Scale above Size wraps the unsigned difference to a huge number, which also ends as
    // ftString.
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      // Exact in ten-thousandths only within 14 integer digits and 4
      // decimals; anything wider keeps its exact text.
      return Scale >= 0 && Scale <= 4 && Size > 0 && Size - static_cast<SQLULEN>(Scale) <= 14 ? ftBCD : ftString;
    case SQL_TYPE_DATE:
    case SQL_DATE: return ftDate;
    case SQL_TYPE_TIME:
    case SQL_TIME: return ftTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return ftDateTime;
    case SQL_BINARY: return ftBytes;
    case SQL_VARBINARY: return ftVarBytes;
    case SQL_LONGVARBINARY: return ftBlob;
    case SQL_GUID: return ftGuid;
    default: return ftString;  // json, arrays and the like: their text
  }
}

}  // namespace zefa
