// DBF files as read-only SQLite virtual tables: module "dbf", created with
// the file's path as its one argument.
#pragma once
#include <string>

struct sqlite3;

namespace zefa {

void RegisterDbfModule(sqlite3* Db);
// "create virtual table temp."Table" using dbf('Path')", quoted.
std::string DbfTableSql(const std::string& Table, const std::string& Path);

}  // namespace zefa
