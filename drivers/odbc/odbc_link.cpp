#include "drivers/odbc/odbc_link.h"
#include "drivers/odbc/odbc_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include <cstring>

#include "runtime/classes/format.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/links/link_registration.h"

namespace zefa {

namespace {

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string text;
  SQLCHAR state[6], message[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  for (SQLSMALLINT i = 1;
       Ok(SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &len)) && i < 10; ++i) {
    if (!text.empty()) text += '\n';
    text += reinterpret_cast<char*>(message);
  }
  return text.empty() ? std::string("ODBC call failed.") : text;
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
  if (!Ok(rc)) throw EODBCError(Diagnostics(type, handle));
}

// A statement handle freed with its scope.
struct TStatement {
  SQLHSTMT h = SQL_NULL_HSTMT;
  explicit TStatement(SQLHDBC dbc) { Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h), SQL_HANDLE_DBC, dbc); }
  ~TStatement() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
};

// Reads a whole value of the current row; false for null.
bool GetValue(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT ctype, std::string& out) {
  out.clear();
  char buf[4096];
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(stmt, col, ctype, buf, sizeof buf, &ind);
    if (rc == SQL_NO_DATA) return true;
    Check(rc, SQL_HANDLE_STMT, stmt);
    if (ind == SQL_NULL_DATA) return false;
    const size_t room = ctype == SQL_C_CHAR ? sizeof buf - 1 : sizeof buf;
    if (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > room) {
      out.append(buf, room);
      if (rc == SQL_SUCCESS) return true;
      continue;
    }
    out.append(buf, static_cast<size_t>(ind));
    return true;
  }
}

// Column types of the back end -> field types. One table, checked against
// what the SQLite and PostgreSQL drivers report.
TFieldType MapType(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT scale) {
  switch (sqlType) {
    case SQL_CHAR: return ftFixedChar;
    case SQL_VARCHAR: return ftString;
    case SQL_WCHAR:
    case SQL_WVARCHAR: return ftWideString;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return ftMemo;
    case SQL_TINYINT:
    case SQL_SMALLINT: return ftSmallint;
    case SQL_INTEGER: return ftInteger;
    case SQL_BIGINT: return ftLargeint;
    case SQL_BIT: return ftBoolean;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return ftFloat;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      // Exact in ten-thousandths only within 14 integer digits and 4
      // decimals; anything wider keeps its exact text.
      return scale >= 0 && scale <= 4 && size > 0 && size - static_cast<SQLULEN>(scale) <= 14 ? ftBCD : ftString;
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

bool IsBinary(TFieldType t) { return t == ftBytes || t == ftVarBytes || t == ftBlob; }

class TODBCField : public TILField {
 public:
  std::string Name, Label, Value;
  TFieldType Type = ftString;
  int32_t Size = 0;
  bool Null = true;

  const std::string& FieldName() const override { return Name; }
  std::string DisplayName() const override { return Label.empty() ? Name : Label; }
  TFieldType DataType() const override { return Type; }
  int32_t DataSize() const override { return Size; }
  bool IsNull() const override { return Null; }
  std::string DisplayText() const override { return Null ? std::string() : Value; }
  std::string AsString() const override { return Null ? std::string() : Value; }
  int32_t AsInteger() const override {
    const int64_t v = AsLargeInt();
    return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
  }
  bool AsBoolean() const override { return !Null && (Value == "1" || Value == "t" || Value == "true"); }
  double AsFloat() const override {
    if (Null) return 0;
    char* end = nullptr;
    const double v = std::strtod(Value.c_str(), &end);
    return std::isfinite(v) ? v : 0;
  }
  int64_t AsCurrency() const override {
    int64_t v = 0;
    return !Null && ParseFixed(Value, v) ? v : 0;
  }
  double AsDateTime() const override {
    double v = 0;
    return !Null && ParseDateTime(Value, Type == ftTime, v) ? v : 0;
  }
  int64_t AsLargeInt() const override {
    int64_t v = 0;
    return !Null && ParseInt64(Value, v) ? v : 0;
  }
  std::string AsBytes() const override { return Null ? std::string() : Value; }
};

class TODBCDataSet : public TILDataSet {
 public:
  TODBCDataSet(SQLHDBC dbc, std::string sql) : dbc_(dbc), sql_(std::move(sql)) {}
  ~TODBCDataSet() override { Release(); }

  void Open() override {
    if (stmt_) return;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_), SQL_HANDLE_DBC, dbc_);
    Execute();
    SQLSMALLINT n = 0;
    Check(SQLNumResultCols(stmt_, &n), SQL_HANDLE_STMT, stmt_);
    fields_.clear();
    for (SQLSMALLINT c = 1; c <= n; ++c) {
      SQLCHAR name[512];
      SQLSMALLINT nameLen = 0, type = 0, scale = 0, nullable = 0;
      SQLULEN size = 0;
      Check(SQLDescribeCol(stmt_, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLen, &type, &size, &scale,
                           &nullable),
            SQL_HANDLE_STMT, stmt_);
      auto f = std::make_unique<TODBCField>();
      f->Name = reinterpret_cast<char*>(name);
      SQLCHAR label[512];
      SQLSMALLINT labelLen = 0;
      if (Ok(SQLColAttribute(stmt_, static_cast<SQLUSMALLINT>(c), SQL_DESC_LABEL, label, sizeof label, &labelLen,
                             nullptr)))
        f->Label = reinterpret_cast<char*>(label);
      f->Type = MapType(type, size, scale);
      f->Size = size > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(size);
      fields_.push_back(std::move(f));
    }
    // A statement without a result (an update) has no rows to fetch.
    if (fields_.empty()) eof_ = true;
    else Fetch();
    bof_ = true;
  }

  void Close() override { Release(); }
  bool Active() const override { return stmt_ != SQL_NULL_HSTMT; }
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  TILField* Field(int Index) const override { return fields_.at(static_cast<size_t>(Index)).get(); }

  void First() override {
    if (!stmt_) Open();
    if (bof_) return;
    // A forward-only cursor: run the query again.
    SQLCloseCursor(stmt_);
    Execute();
    if (!fields_.empty()) Fetch();
    bof_ = true;
  }
  void Next() override {
    if (!stmt_ || eof_) return;
    Fetch();
    bof_ = false;
  }
  bool Bof() const override { return bof_; }
  bool Eof() const override { return eof_; }

 private:
  void Execute() {
    const SQLRETURN rc = SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(sql_.data()),
                                       static_cast<SQLINTEGER>(sql_.size()));
    if (rc != SQL_NO_DATA) Check(rc, SQL_HANDLE_STMT, stmt_);
    eof_ = false;
  }
  void Fetch() {
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA || fields_.empty()) {
      eof_ = true;
      for (auto& f : fields_) f->Null = true;
      return;
    }
    Check(rc, SQL_HANDLE_STMT, stmt_);
    for (size_t i = 0; i < fields_.size(); ++i) {
      TODBCField& f = *fields_[i];
      f.Null = !GetValue(stmt_, static_cast<SQLUSMALLINT>(i + 1), IsBinary(f.Type) ? SQL_C_BINARY : SQL_C_CHAR,
                         f.Value);
    }
  }
  void Release() {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    stmt_ = SQL_NULL_HSTMT;
    eof_ = true;
  }

  SQLHDBC dbc_;
  std::string sql_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::vector<std::unique_ptr<TODBCField>> fields_;
  bool bof_ = true, eof_ = true;
};

}  // namespace

void TILLink_ODBC::beforeDestruction() {
  // Disconnects while the link's own operations still exist.
  SetActive(false);
  TILLink::beforeDestruction();
}

void TILLink_ODBC::Connect() {
  Disconnect();
  Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env_, &hdbc_))) {
    const std::string e = Diagnostics(SQL_HANDLE_ENV, env_);
    Disconnect();
    throw EODBCError(e);
  }
  const SQLRETURN rc =
      SQLConnect(hdbc_, reinterpret_cast<SQLCHAR*>(Datasource.data()), static_cast<SQLSMALLINT>(Datasource.size()),
                 reinterpret_cast<SQLCHAR*>(Username.data()), static_cast<SQLSMALLINT>(Username.size()),
                 reinterpret_cast<SQLCHAR*>(Password.data()), static_cast<SQLSMALLINT>(Password.size()));
  if (!Ok(rc)) {
    const std::string e = Diagnostics(SQL_HANDLE_DBC, hdbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, hdbc_);
    hdbc_ = SQL_NULL_HDBC;
    Disconnect();
    throw EODBCError(e);
  }
}

void TILLink_ODBC::Disconnect() {
  if (hdbc_) {
    SQLDisconnect(hdbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, hdbc_);
    hdbc_ = SQL_NULL_HDBC;
  }
  if (env_) {
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    env_ = SQL_NULL_HENV;
  }
}

SQLHDBC TILLink_ODBC::ConnectionHandle() {
  if (!hdbc_) throw EODBCError("The link is not connected.");
  return hdbc_;
}

int32_t TILLink_ODBC::ExecSQL(const std::string&, int32_t) { throw EODBCError("EXECSQL: Not implemented"); }
void TILLink_ODBC::GetViewList(TStrings*) { throw EODBCError("GETVIEWLIST: Not implemented"); }
void TILLink_ODBC::GetStoredProcList(TStrings*) { throw EODBCError("GETSTOREDPROCLIST: Not implemented"); }
int32_t TILLink_ODBC::Generator(const std::string&, int32_t) { throw EODBCError("GENERATOR: Not implemented"); }

void TILLink_ODBC::ListTables(TStrings* List) {
  TStatement st(ConnectionHandle());
  char pattern[] = "%", types[] = "TABLE,VIEW";
  Check(SQLTables(st.h, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(pattern), SQL_NTS,
                  reinterpret_cast<SQLCHAR*>(types), SQL_NTS),
        SQL_HANDLE_STMT, st.h);
  List->Clear();
  std::string name;
  for (SQLRETURN rc = SQLFetch(st.h); rc != SQL_NO_DATA; rc = SQLFetch(st.h)) {
    Check(rc, SQL_HANDLE_STMT, st.h);
    if (GetValue(st.h, 3, SQL_C_CHAR, name)) List->Add(name);
  }
}

void TILLink_ODBC::GetTableList(TStrings* List) {
  ListTables(List);
  QuoteNames(List);
}

TILDataSet* TILLink_ODBC::CreateDataSet(const std::string& SQL, bool DoOpen, TStrings* Params) {
  TOwned<TODBCDataSet> ds(new TODBCDataSet(ConnectionHandle(), ApplyParams(SQL, Params)));
  if (DoOpen) ds->Open();
  return ds.release();
}

void TILLink_ODBC::StartTransaction() {
  Check(SQLSetConnectAttr(ConnectionHandle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, hdbc_);
  TILLink::StartTransaction();
}

void TILLink_ODBC::EndTransaction(SQLSMALLINT How) {
  Check(SQLEndTran(SQL_HANDLE_DBC, ConnectionHandle(), How), SQL_HANDLE_DBC, hdbc_);
  Check(SQLSetConnectAttr(hdbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
        SQL_HANDLE_DBC, hdbc_);
}

void TILLink_ODBC::Commit() {
  EndTransaction(SQL_COMMIT);
  TILLink::Commit();
}

void TILLink_ODBC::Rollback() {
  EndTransaction(SQL_ROLLBACK);
  TILLink::Rollback();
}

const TILLinkClass& TILLink_ODBC::Class() {
  static const TILLinkClass c{"TILLink_ODBC", [](TComponent* Owner) -> TILLink* {
                                return Create<TILLink_ODBC>(Owner);
                              }};
  return c;
}

std::vector<std::string> OdbcDataSourceNames() {
  std::vector<std::string> names;
  SQLHENV env = SQL_NULL_HENV;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLCHAR name[SQL_MAX_DSN_LENGTH + 1], desc[1024];
  SQLSMALLINT nameLen = 0, descLen = 0;
  for (SQLUSMALLINT dir = SQL_FETCH_FIRST;
       Ok(SQLDataSources(env, dir, name, sizeof name, &nameLen, desc, sizeof desc, &descLen)); dir = SQL_FETCH_NEXT)
    names.emplace_back(reinterpret_cast<char*>(name));
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return names;
}

bool (*TformILConfigODBC::ShowModal)(TformILConfigODBC& Form) = nullptr;

void TformILConfigODBC::FormCreate() {
  cbDataSourceItems = OdbcDataSourceNames();
  cbDataSourceIndex = cbDataSourceItems.empty() ? -1 : 0;
  cbDataSourceText = cbDataSourceItems.empty() ? std::string() : cbDataSourceItems[0];
}

void TformILConfigODBC::Load(const std::string& Datasource, const std::string& Options, const std::string& Username,
                             const std::string& Password) {
  cbDataSourceIndex = -1;
  cbDataSourceText.clear();
  for (size_t i = 0; i < cbDataSourceItems.size(); ++i)
    if (strcasecmp(cbDataSourceItems[i].c_str(), Datasource.c_str()) == 0) {
      cbDataSourceIndex = static_cast<int>(i);
      cbDataSourceText = cbDataSourceItems[i];
      break;
    }
  memoParams = Options;
  editUsername = Username;
  editPassword = Password;
}

void TformILConfigODBC::Store(std::string& Datasource, std::string& Options, std::string& Username,
                              std::string& Password) const {
  Datasource = cbDataSourceText;
  Options = memoParams;
  Username = editUsername;
  Password = editPassword;
}

bool TformILConfigODBC::Execute(std::string& Datasource, std::string& Options, std::string& Username,
                                std::string& Password) {
  TformILConfigODBC form;
  form.FormCreate();
  form.Load(Datasource, Options, Username, Password);
  if (!ShowModal || !ShowModal(form)) return false;
  form.Store(Datasource, Options, Username, Password);
  return true;
}

const TILConfigClass& TformILConfigODBC::Class() {
  static const TILConfigClass c{"TformILConfigODBC", &TformILConfigODBC::Execute};
  return c;
}

void DriverUnits() {
  InstallOdbcForm();
  TILLinkRegistration::RegisterLink("ODBC", &TILLink_ODBC::Class(), &TformILConfigODBC::Class());
}

}  // namespace zefa
