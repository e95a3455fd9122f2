// What the ODBC driver alone costs: a program that runs a query through the
// driver manager and fetches every row as the SQL view's driver does (blocks
// of rows bound as text where the driver allows, else a value at a time),
// doing nothing with the values but adding up their lengths.
//   odbc_fetch DSN QUERY
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <vector>

namespace {

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

int Fail(SQLSMALLINT Type, SQLHANDLE Handle, const char* What) {
  SQLCHAR state[6], message[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  if (!Ok(SQLGetDiagRec(Type, Handle, 1, state, &native, message, sizeof message, &len))) message[0] = 0;
  std::fprintf(stderr, "odbc_fetch: %s failed: %s\n", What, reinterpret_cast<char*>(message));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: odbc_fetch DSN QUERY\n");
    return 2;
  }
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!Ok(SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(argv[1]), SQL_NTS, nullptr, 0, nullptr, 0)))
    return Fail(SQL_HANDLE_DBC, dbc, "connect");
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  if (!Ok(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(argv[2]), SQL_NTS))) return Fail(SQL_HANDLE_STMT, st, "query");
  SQLSMALLINT cols = 0;
  SQLNumResultCols(st, &cols);
  // Each column a place of 256 bytes after its length, rows side by side.
  constexpr SQLULEN kRows = 64;
  constexpr SQLLEN kWidth = 256;
  const size_t stride = (sizeof(SQLLEN) + kWidth) * static_cast<size_t>(cols);
  std::vector<SQLLEN> block(stride / sizeof(SQLLEN) * kRows);
  SQLULEN fetched = 0;
  bool bound = Ok(SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(stride), 0)) &&
               Ok(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0)) &&
               Ok(SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
  char* base = reinterpret_cast<char*>(block.data());
  for (SQLSMALLINT c = 0; bound && c < cols; ++c) {
    char* at = base + static_cast<size_t>(c) * (sizeof(SQLLEN) + kWidth);
    bound = Ok(SQLBindCol(st, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, at + sizeof(SQLLEN), kWidth,
                          reinterpret_cast<SQLLEN*>(at)));
  }
  long long rows = 0, bytes = 0;
  if (bound) {
    for (SQLRETURN rc; Ok(rc = SQLFetch(st)) && fetched > 0;) {
      for (SQLULEN r = 0; r < fetched; ++r)
        for (SQLSMALLINT c = 0; c < cols; ++c) {
          const SQLLEN ind = *reinterpret_cast<const SQLLEN*>(base + r * stride + static_cast<size_t>(c) * (sizeof(SQLLEN) + kWidth));
          if (ind > 0) bytes += ind;
        }
      rows += static_cast<long long>(fetched);
    }
  } else {
    SQLFreeStmt(st, SQL_UNBIND);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    char buf[4096];
    while (Ok(SQLFetch(st))) {
      for (SQLSMALLINT c = 1; c <= cols; ++c) {
        SQLLEN ind = 0;
        SQLGetData(st, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buf, sizeof buf, &ind);
        if (ind > 0) bytes += ind;
      }
      ++rows;
    }
  }
  std::printf("%lld rows, %lld bytes (%s)\n", rows, bytes, bound ? "blocks of bound columns" : "value by value");
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
