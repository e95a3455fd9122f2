// The "MSDASQL" provider: the connection string's entries as an ODBC
// connection string for the unixODBC driver manager.
#include <sql.h>
#include <sqlext.h>

#include "drivers/ado/ado_link.h"
#include "drivers/common/odbc_calls.h"
#include "drivers/common/odbc_dialect.h"
#include "drivers/common/request_timer.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

namespace {

// Statements give up after the request time limit where the back end can.
void LimitQueryTime(SQLHSTMT h) {
  SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(RequestTimeoutSeconds())),
                 0);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
  if (!OdbcOk(rc) && rc != SQL_NO_DATA) throw EAccessError(OdbcDiagnostics(type, handle));
}

[[noreturn]] void RaiseAccess(const std::string& Message) { throw EAccessError(Message); }

// Reads a whole value of the current row as text or bytes; false for null.
bool GetValue(SQLHSTMT stmt, SQLUSMALLINT col, bool binary, std::string& out) {
  return OdbcGetValue(stmt, col, binary ? SQL_C_BINARY : SQL_C_CHAR, out, RaiseAccess);
}

class TOdbcDataSet : public TRowDataSet {
 public:
  TOdbcDataSet(SQLHDBC dbc, std::string sql) : dbc_(dbc), sql_(std::move(sql)) {}
  ~TOdbcDataSet() override {
    CloseOnDestroy();
    Free();
  }
  // Runs the statement; the rows it changed.
  int64_t Run() {
    Alloc();
    Exec();
    SQLLEN n = 0;
    SQLRowCount(stmt_, &n);
    Free();
    return n < 0 ? 0 : n;
  }

 protected:
  void Start() override {
    Alloc();
    Exec();
    if (!fields_.empty()) return;
    SQLSMALLINT n = 0;
    Check(SQLNumResultCols(stmt_, &n), SQL_HANDLE_STMT, stmt_);
    for (SQLSMALLINT c = 1; c <= n; ++c) {
      SQLCHAR name[512];
      SQLSMALLINT nameLen = 0, type = 0, scale = 0, nullable = 0;
      SQLULEN size = 0;
      Check(SQLDescribeCol(stmt_, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLen, &type, &size, &scale,
                           &nullable),
            SQL_HANDLE_STMT, stmt_);
      // A computed column is named by its text, as in the ODBC link.
      std::string label = OdbcColumnText(stmt_, static_cast<SQLUSMALLINT>(c), SQL_DESC_LABEL);
      if (label.empty()) label = reinterpret_cast<char*>(name);
      const std::string typeName = OdbcColumnText(stmt_, static_cast<SQLUSMALLINT>(c), SQL_DESC_TYPE_NAME);
      AddField(label, OdbcFieldType(type, size, scale, typeName),
               size > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(size));
    }
  }
  bool FetchRow() override {
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) return false;
    Check(rc, SQL_HANDLE_STMT, stmt_);
    for (size_t i = 0; i < fields_.size(); ++i) {
      TTextField& f = *fields_[i];
      f.Null = !GetValue(stmt_, static_cast<SQLUSMALLINT>(i + 1), IsBinaryField(f.Type), f.Value);
      if (!IsBinaryField(f.Type)) f.Value = TextAsUtf8(f.Value);
    }
    return true;
  }
  void Stop() override { Free(); }

 private:
  void Alloc() {
    Free();
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_), SQL_HANDLE_DBC, dbc_);
    LimitQueryTime(stmt_);
  }
  void Exec() {
    Check(SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(sql_.data()), static_cast<SQLINTEGER>(sql_.size())),
          SQL_HANDLE_STMT, stmt_);
  }
  void Free() {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    stmt_ = SQL_NULL_HSTMT;
  }
  SQLHDBC dbc_;
  std::string sql_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

// An ODBC value: braced when it holds what would end it.
std::string OdbcValue(const std::string& v) {
  if (v.find_first_of(";{}") == std::string::npos && Trim(v) == v) return v;
  std::string out = "{";
  for (char c : v) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

class TOdbcProvider : public TAdoProvider {
 public:
  explicit TOdbcProvider(const TConnectionString& cs) {
    std::string odbc;
    for (const auto& [k, v] : cs.Items()) {
      std::string key = k;
      if (SameText(k, "Provider") || SameText(k, "Persist Security Info")) continue;
      if (SameText(k, "Extended Properties")) {
        odbc += v + (v.empty() || v.back() == ';' ? "" : ";");
        continue;
      }
      if (SameText(k, "User ID")) key = "UID";
      else if (SameText(k, "Password")) key = "PWD";
      else if (SameText(k, "Data Source")) key = "DSN";
      else if (SameText(k, "Initial Catalog")) key = "DATABASE";
      odbc += key + "=" + OdbcValue(v) + ";";
    }
    Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!OdbcOk(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
      const std::string e = OdbcDiagnostics(SQL_HANDLE_ENV, env_);
      Free();
      throw EAccessError(e);
    }
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(LoginTimeoutSeconds())), 0);
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(odbc.data()),
                                          static_cast<SQLSMALLINT>(odbc.size()), nullptr, 0, &outLen,
                                          SQL_DRIVER_NOPROMPT);
    if (!OdbcOk(rc)) {
      const std::string e = OdbcDiagnostics(SQL_HANDLE_DBC, dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
      dbc_ = SQL_NULL_HDBC;
      Free();
      throw EAccessError(e);
    }
    connected_ = true;
    dialect_ = OdbcDialect(dbc_);
  }
  ~TOdbcProvider() override { Free(); }

  TILDataSet* Query(const std::string& SQL, TStrings* Params) override {
    return new TOdbcDataSet(dbc_, TILLink::ApplyParams(SQL, Params, dialect_));
  }
  int64_t Execute(const std::string& SQL) override { return TOdbcDataSet(dbc_, SQL).Run(); }
  std::vector<std::pair<std::string, std::string>> Tables() override {
    std::vector<std::pair<std::string, std::string>> out;
    Catalog("TABLE,VIEW", [&](SQLHSTMT st) {
      std::string name, type;
      if (GetValue(st, 3, false, name) && GetValue(st, 4, false, type)) out.emplace_back(name, type);
    });
    return out;
  }
  std::vector<std::string> Views() override {
    std::vector<std::string> out;
    Catalog("VIEW", [&](SQLHSTMT st) {
      std::string name;
      if (GetValue(st, 3, false, name)) out.push_back(name);
    });
    return out;
  }
  std::vector<std::string> Procedures() override {
    std::vector<std::string> out;
    SQLHSTMT st = Statement();
    const SQLRETURN rc = SQLProcedures(st, nullptr, 0, nullptr, 0, nullptr, 0);
    Walk(st, rc, [&](SQLHSTMT s) {
      std::string name;
      if (GetValue(s, 3, false, name)) out.push_back(name);
    });
    return out;
  }
  void StartTransaction() override {
    Check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc_);
  }
  void Commit() override { End(SQL_COMMIT); }
  void Rollback() override { End(SQL_ROLLBACK); }

 private:
  SQLHSTMT Statement() {
    SQLHSTMT st = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st), SQL_HANDLE_DBC, dbc_);
    LimitQueryTime(st);
    return st;
  }
  template <class F>
  void Walk(SQLHSTMT st, SQLRETURN rc, F row) {
    TScopeGuard free([st] { SQLFreeHandle(SQL_HANDLE_STMT, st); });
    Check(rc, SQL_HANDLE_STMT, st);
    for (SQLRETURN f = SQLFetch(st); f != SQL_NO_DATA; f = SQLFetch(st)) {
      Check(f, SQL_HANDLE_STMT, st);
      row(st);
    }
  }
  template <class F>
  void Catalog(const char* Types, F row) {
    SQLHSTMT st = Statement();
    std::string pattern = "%", types = Types;
    const SQLRETURN rc = SQLTables(st, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(pattern.data()), SQL_NTS,
                                   reinterpret_cast<SQLCHAR*>(types.data()), SQL_NTS);
    Walk(st, rc, row);
  }
  void End(SQLSMALLINT How) {
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, How), SQL_HANDLE_DBC, dbc_);
    Check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
          SQL_HANDLE_DBC, dbc_);
  }
  void Free() {
    if (dbc_) {
      if (connected_) SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
      dbc_ = SQL_NULL_HDBC;
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    env_ = SQL_NULL_HENV;
  }
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  TSqlDialect dialect_;
  bool connected_ = false;
};

}  // namespace

std::unique_ptr<TAdoProvider> OdbcProvider(const TConnectionString& Settings) {
  return std::make_unique<TOdbcProvider>(Settings);
}

}  // namespace zefa
