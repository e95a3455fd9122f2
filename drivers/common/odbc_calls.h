// What the links on the ODBC driver manager share: diagnostics, a column's
// whole value and the field type of a column type. Compiled into each
// driver that uses it.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>

#include "runtime/data/links/link.h"

namespace zefa {

inline bool OdbcOk(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The handle's diagnostic messages, one a line; a fixed text when it has none.
std::string OdbcDiagnostics(SQLSMALLINT Type, SQLHANDLE Handle);

// Reads a whole value of the current row as CType (SQL_C_CHAR or
// SQL_C_BINARY); false for null. A failing call reaches Raise with the
// statement's diagnostics (each link raises its own error type).
using TOdbcRaise = void (*)(const std::string& Message);
bool OdbcGetValue(SQLHSTMT Stmt, SQLUSMALLINT Col, SQLSMALLINT CType, std::string& Out, TOdbcRaise Raise);

// A text attribute of a result column (SQL_DESC_LABEL, SQL_DESC_TYPE_NAME);
// empty when the driver has none.
std::string OdbcColumnText(SQLHSTMT Stmt, SQLUSMALLINT Col, SQLUSMALLINT Field);

// The longest column that is still a string field rather than a memo.
constexpr SQLULEN kLongestStringField = 65536;

// Whether a long character column (SQL_LONGVARCHAR) is a plain text column
// of a back end that reports every text column as long (SQLite's TEXT, 65536;
// PostgreSQL's text, 8190): a bounded size and a type name that does not say
// memo, clob or long. An unbounded or larger one stays a memo.
bool LongTextIsString(std::string_view TypeName, SQLULEN Size);

// Column types of the back end -> field types. One table, checked against
// what the SQLite and PostgreSQL drivers report. TypeName is the column's
// declared type name as the driver reports it.
TFieldType OdbcFieldType(SQLSMALLINT SqlType, SQLULEN Size, SQLSMALLINT Scale, std::string_view TypeName = {});

// Fields read as bytes rather than text.
inline bool IsBinaryField(TFieldType t) { return t == ftBytes || t == ftVarBytes || t == ftBlob; }

}  // namespace zefa
