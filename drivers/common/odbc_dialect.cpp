/*
 * Picks the SQL dialect from the product name the driver reports, falling back to the standard one
 * when the name cannot be read. PostgreSQL costs one extra query on the connection.
 */
#include "drivers/common/odbc_dialect.h"

#include <sqlext.h>

#include "drivers/common/odbc_calls.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

TSqlDialect OdbcDialect(SQLHDBC Connection) {
  SQLCHAR name[256] = {};
  SQLSMALLINT len = 0;
  if (!OdbcOk(SQLGetInfo(Connection, SQL_DBMS_NAME, name, sizeof name, &len))) return TSqlDialect::Standard();
  const std::string product = reinterpret_cast<char*>(name);
  if (LowerCase(product).find("postgres") == std::string::npos) return TSqlDialect::ForProduct(product);
  std::string value;
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (OdbcOk(SQLAllocHandle(SQL_HANDLE_STMT, Connection, &st))) {
    SQLCHAR sql[] = "show standard_conforming_strings";
    SQLCHAR buf[16] = {};
    SQLLEN ind = 0;
    // A failure at any step leaves value empty, which compares unlike "on" and so selects the same
    // dialect as "off".
    if (OdbcOk(SQLExecDirect(st, sql, SQL_NTS)) && OdbcOk(SQLFetch(st)) &&
        OdbcOk(SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &ind)) && ind != SQL_NULL_DATA)
      value = reinterpret_cast<char*>(buf);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
  }
  return TSqlDialect::PostgreSql(SameText(value, "on"));
}

}  // namespace zefa
