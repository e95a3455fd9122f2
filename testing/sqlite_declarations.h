// SQLite column declarations and the value kind each is served as, for the
// links that reach SQLite (through its ODBC driver, which reports every TEXT
// column as a long character column, or through the SQLite access layer).
// A text column is a string unless it is declared a memo or longer than any
// string field.
#pragma once
#include <string>
#include <vector>

#include "runtime/data/database.h"

namespace zefa::testing {

struct TSqliteDeclaration {
  const char* Declared;
  TPKDataType Type;  // of the column's field type (MapFieldType)
};

inline const std::vector<TSqliteDeclaration>& SqliteDeclarations() {
  static const std::vector<TSqliteDeclaration> table = {
      {"TEXT", dtString},        {"text", dtString},          {"TEXT(30)", dtString},
      {"VARCHAR(20)", dtString}, {"VARCHAR(5000)", dtString}, {"NVARCHAR(40)", dtString},
      {"CHAR(3)", dtString},     {"CLOB", dtString},          {"MEMO", dtMemo},
      {"LONGVARCHAR", dtMemo},   {"TEXT(70000)", dtMemo},     {"INTEGER", dtInteger},
      {"REAL", dtFloat},         {"BLOB", dtBlob},
  };
  return table;
}

// A script making the table "decls" with one column per declaration (c0,
// c1, ...) and one row.
inline std::string SqliteDeclarationsScript() {
  std::string columns, values;
  const auto& t = SqliteDeclarations();
  for (size_t i = 0; i < t.size(); ++i) {
    columns += (i ? ", c" : "c") + std::to_string(i) + " " + t[i].Declared;
    values += i ? ", '1'" : "'1'";
  }
  return "drop table if exists decls; create table decls (" + columns + "); insert into decls values (" + values +
         ");";
}

}  // namespace zefa::testing
