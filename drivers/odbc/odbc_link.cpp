// The ODBC link: its connections and the time limits of their requests, the
// statement cache, the data set over a result and the link's own members,
// and the configuration form's model.
#include "drivers/odbc/odbc_link.h"
#include "drivers/odbc/odbc_params.h"
#include "drivers/odbc/odbc_values.h"
#include "drivers/common/odbc_calls.h"
#include "drivers/common/odbc_dialect.h"
#include "drivers/common/request_timer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "runtime/classes/format.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/data/links/link_registration.h"

namespace zefa {

namespace {

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
  if (!OdbcOk(rc)) throw EODBCError(OdbcDiagnostics(type, handle));
}

[[noreturn]] void RaiseODBC(const std::string& Message) { throw EODBCError(Message); }

// Rows one fetch hands over into bound columns: a block where the driver can
// also position on one row of a block and read a value of it whole, one row
// where it can read a bound column whole, 0 where values are to be read one
// by one.
SQLULEN FetchRows(SQLHDBC dbc) {
  constexpr SQLULEN kBlockRows = 64;
  SQLUINTEGER ext = 0;
  if (!OdbcOk(SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &ext, sizeof ext, nullptr)) || !(ext & SQL_GD_BOUND)) return 0;
  SQLUSMALLINT setPos = SQL_FALSE;
  if ((ext & SQL_GD_BLOCK) && OdbcOk(SQLGetFunctions(dbc, SQL_API_SQLSETPOS, &setPos)) && setPos == SQL_TRUE)
    return kBlockRows;
  return 1;
}

// What the time limits of a connection's requests need: its sockets and its
// name. Found by handle, which is all that data sets and statements hold.
struct TOdbcConnection {
  TConnectionSockets Sockets;
  std::string Name;
};
std::mutex gConnectionsLock;
std::map<SQLHDBC, std::shared_ptr<TOdbcConnection>> gConnections;

std::shared_ptr<TOdbcConnection> ConnectionOf(SQLHDBC dbc) {
  std::lock_guard<std::mutex> lock(gConnectionsLock);
  const auto it = gConnections.find(dbc);
  return it == gConnections.end() ? nullptr : it->second;
}

// The back end's own query time-out (where it has one) comes first, with
// its own message; the connection is cut only when that does not answer.
int CutAfter(int Seconds) { return Seconds + std::clamp(Seconds / 4, 1, 10); }

// Runs a call that waits for the server within the request time limit. A
// stop request of the process cancels the statement Stmt (when given).
template <typename Call>
SQLRETURN Timed(SQLHDBC dbc, const char* Request, Call call, SQLHSTMT Stmt = SQL_NULL_HSTMT) {
  const std::shared_ptr<TOdbcConnection> c = ConnectionOf(dbc);
  std::function<void()> cancel;
  if (Stmt != SQL_NULL_HSTMT) cancel = [Stmt] { SQLCancel(Stmt); };
  // Without sockets of its own (a file database) nothing can be cut: only a
  // stop request is watched for, and no time limit is looked up (rows
  // fetched one by one would each read the environment for it).
  const bool timed = c && !c->Sockets.Empty();
  if (!timed && !cancel) return call();
  static const TConnectionSockets kNoSockets;
  const int seconds = timed ? CutAfter(RequestTimeoutSeconds()) : 0;
  SQLRETURN rc;
  bool expired, interrupted;
  {
    TRequestTimer timer(c ? c->Sockets : kNoSockets, seconds, std::move(cancel));
    rc = call();
    expired = timer.Expired();
    interrupted = timer.Interrupted();
  }
  if (interrupted) throw EODBCError(StoppedMessage(c ? c->Name : std::string(), Request));
  if (expired) throw EODBCError(TimeoutMessage(c->Name, Request, seconds));
  return rc;
}

// Statements give up after the request time limit where the back end can.
void LimitQueryTime(SQLHSTMT h) {
  SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(RequestTimeoutSeconds())),
                 0);
}

// Reads a whole value of the current row; false for null.
bool GetValue(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT ctype, std::string& out) {
  return OdbcGetValue(stmt, col, ctype, out, RaiseODBC);
}

// A statement handle freed with its scope.
struct TStatement {
  SQLHSTMT h = SQL_NULL_HSTMT;
  explicit TStatement(SQLHDBC dbc) {
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h), SQL_HANDLE_DBC, dbc);
    LimitQueryTime(h);
  }
  ~TStatement() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
};

class TODBCField : public TILField {
 public:
  std::string Name, Label;
  TFieldType Type = ftString;
  int32_t Size = 0;
  bool Null = true;
  bool FromValues = false;

  // The current value: in place in the bound block, or read whole into a
  // buffer of the field's own.
  void SetNull() {
    Null = true;
    value_ = {};
  }
  void SetView(const char* Data, size_t Size) {
    Null = false;
    value_ = std::string_view(Data, Size);
  }
  // Reads the value whole; false for null.
  template <typename Read>
  void ReadWhole(Read read) {
    Null = !read(own_);
    value_ = Null ? std::string_view() : std::string_view(own_);
  }

  const std::string& FieldName() const override { return Name; }
  std::string DisplayName() const override { return Label.empty() ? Name : Label; }
  TFieldType DataType() const override { return Type; }
  int32_t DataSize() const override { return Size; }
  bool IsNull() const override { return Null; }
  std::string DisplayText() const override { return std::string(value_); }
  std::string AsString() const override { return std::string(value_); }
  std::string_view StringView() const override { return value_; }
  std::string_view BytesView() const override { return value_; }
  bool DisplayIsString() const override { return true; }
  int32_t AsInteger() const override {
    const int64_t v = AsLargeInt();
    return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
  }
  bool AsBoolean() const override { return !Null && (value_ == "1" || value_ == "t" || value_ == "true"); }
  double AsFloat() const override {
    if (Null) return 0;
    // A plain decimal (what drivers hand over) is read without the C
    // library's locale-aware parser; anything else goes through it as before.
    double v = 0;
    const char* const last = value_.data() + value_.size();
    const auto r = std::from_chars(value_.data(), last, v);
    if (r.ec != std::errc() || r.ptr != last) {
      const std::string text(value_);
      char* end = nullptr;
      v = std::strtod(text.c_str(), &end);
    }
    return std::isfinite(v) ? v : 0;
  }
  int64_t AsCurrency() const override {
    int64_t v = 0;
    return !Null && ParseFixed(value_, v) ? v : 0;
  }
  double AsDateTime() const override {
    double v = 0;
    return !Null && ParseDateTime(value_, Type == ftTime, v) ? v : 0;
  }
  int64_t AsLargeInt() const override {
    int64_t v = 0;
    return !Null && ParseInt64(value_, v) ? v : 0;
  }
  std::string AsBytes() const override { return std::string(value_); }
  bool TypeFromValues() const override { return FromValues; }

 private:
  std::string_view value_;  // empty for null
  std::string own_;
};

bool IsSqlite(SQLHDBC dbc) {
  SQLCHAR name[256] = {};
  SQLSMALLINT len = 0;
  if (!OdbcOk(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &len))) return false;
  return LowerCase(reinterpret_cast<char*>(name)).find("sqlite") != std::string::npos;
}

}  // namespace

// A statement handle and what its data sets learn about it: the columns and,
// when prepared, the bound values.
struct TOdbcStatement {
  SQLHSTMT h = SQL_NULL_HSTMT;
  std::string Text;  // run directly, or the prepared template
  bool Prepared = false;
  bool Busy = false;
  bool Failed = false;  // an error on it: not handed out again
  std::vector<SQLBIGINT> Values;  // the bound buffers
  std::vector<SQLSMALLINT> Types;
  std::vector<std::string> Texts;
  std::vector<SQLLEN> Lengths;
  std::vector<std::unique_ptr<TODBCField>> Fields;
  bool Described = false;
  // The result columns bound row-wise when the driver allows it: a block of
  // BlockRows rows of Stride bytes, each column an indicator followed by its
  // text (Offsets, Widths). BlockRows 0: each value read on its own.
  SQLULEN BlockRows = 0;
  size_t Stride = 0;
  std::vector<size_t> Offsets;
  std::vector<SQLLEN> Widths;
  std::vector<SQLLEN> Block;  // SQLLEN elements keep the indicators aligned
  SQLULEN Fetched = 0;        // rows of the last block, set by the driver
  std::vector<SQLUSMALLINT> Status;
};

class TOdbcStatementCache {
 public:
  explicit TOdbcStatementCache(SQLHDBC dbc) : dbc_(dbc) {}
  ~TOdbcStatementCache() { Clear(); }
  TOdbcStatementCache(const TOdbcStatementCache&) = delete;
  TOdbcStatementCache& operator=(const TOdbcStatementCache&) = delete;

  // An idle statement prepared from Query's template with its values bound;
  // null when the back end does not prepare it (the text then runs as it
  // always did).
  std::shared_ptr<TOdbcStatement> Acquire(const TBoundQuery& Query) {
    if (!dbc_) return nullptr;
    for (const auto& s : all_)
      if (!s->Busy && !s->Failed && s->h && s->Text == Query.Template && s->Values.size() == Query.Values.size() &&
          s->Texts.size() == Query.Texts.size()) {
        if (!Bind(*s, Query)) {
          Drop(s);
          return nullptr;
        }
        s->Busy = true;
        return s;
      }
    auto s = std::make_shared<TOdbcStatement>();
    if (!OdbcOk(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s->h))) return nullptr;
    LimitQueryTime(s->h);
    s->Text = Query.Template;
    s->Prepared = true;
    s->Values.resize(Query.Values.size());
    s->Types.assign(Query.Values.size(), 0);
    s->Texts.resize(Query.Texts.size());
    s->Lengths.resize(Query.Texts.size());
    if (!OdbcOk(SQLPrepare(s->h, reinterpret_cast<SQLCHAR*>(s->Text.data()), static_cast<SQLINTEGER>(s->Text.size()))) ||
        !Bind(*s, Query)) {
      SQLFreeHandle(SQL_HANDLE_STMT, s->h);
      return nullptr;
    }
    s->Busy = true;
    all_.push_back(s);
    return s;
  }

  // Back from a data set: its cursor closed, kept for the next use unless
  // it failed or enough are idle.
  void Release(const std::shared_ptr<TOdbcStatement>& S) {
    S->Busy = false;
    if (!S->h) return;  // freed with its connection
    if (S->Failed || !OdbcOk(SQLFreeStmt(S->h, SQL_CLOSE))) {
      Drop(S);
      return;
    }
    size_t idle = 0;
    for (const auto& s : all_) idle += s->Busy ? 0 : 1;
    if (idle > kIdleKept) Drop(S);
  }

  // Before the connection goes: every handle freed, also those of data sets
  // still open (which then read nothing more).
  void Clear() {
    for (const auto& s : all_) {
      if (s->h) SQLFreeHandle(SQL_HANDLE_STMT, s->h);
      s->h = SQL_NULL_HSTMT;
    }
    all_.clear();
    dbc_ = SQL_NULL_HDBC;
  }

 private:
  static constexpr size_t kIdleKept = 8;

  static bool Bind(TOdbcStatement& S, const TBoundQuery& Query) {
    for (size_t i = 0; i < Query.Texts.size(); ++i) {
      // Bound again each time: the buffer moves with its text.
      S.Texts[i] = Query.Texts[i];
      S.Lengths[i] = static_cast<SQLLEN>(S.Texts[i].size());
      if (!OdbcOk(SQLBindParameter(S.h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                   std::max<SQLULEN>(S.Texts[i].size(), 1), 0, S.Texts[i].data(), S.Lengths[i],
                                   &S.Lengths[i])))
        return false;
    }
    const std::vector<SQLBIGINT>& Values = Query.Values;
    for (size_t i = 0; i < Values.size(); ++i) {
      S.Values[i] = Values[i];
      // As the back end types the number written out: a small one is an
      // integer, a larger one a big integer.
      const SQLSMALLINT type = Values[i] <= INT32_MAX ? SQL_INTEGER : SQL_BIGINT;
      if (S.Types[i] == type) continue;
      if (!OdbcOk(SQLBindParameter(S.h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_SBIGINT, type, 0, 0,
                               &S.Values[i], 0, nullptr)))
        return false;
      S.Types[i] = type;
    }
    return true;
  }
  // By value: S may be an element of the list it is erased from.
  void Drop(std::shared_ptr<TOdbcStatement> S) {
    if (S->h) SQLFreeHandle(SQL_HANDLE_STMT, S->h);
    S->h = SQL_NULL_HSTMT;
    std::erase(all_, S);
  }

  SQLHDBC dbc_;
  std::vector<std::shared_ptr<TOdbcStatement>> all_;
};

namespace {

class TODBCDataSet : public TILDataSet {
 public:
  TODBCDataSet(SQLHDBC dbc, std::string sql, std::shared_ptr<TOdbcStatementCache> cache, TBoundQuery bound,
               SQLULEN fetchRows, bool typesByRow)
      : dbc_(dbc),
        sql_(std::move(sql)),
        cache_(std::move(cache)),
        bound_(std::move(bound)),
        fetchRows_(fetchRows),
        typesByRow_(typesByRow) {}
  ~TODBCDataSet() override { Release(); }

  void Open() override {
    if (Active()) return;
    if (cache_) st_ = cache_->Acquire(bound_);
    if (!st_) {
      st_ = std::make_shared<TOdbcStatement>();
      Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st_->h), SQL_HANDLE_DBC, dbc_);
      LimitQueryTime(st_->h);
      st_->Busy = true;
      st_->Text = sql_;
    }
    Execute();
    SQLSMALLINT n = 0;
    CheckStmt(SQLNumResultCols(st_->h, &n));
    // A prepared statement keeps the columns it described the first time.
    if (!st_->Described || st_->Fields.size() != static_cast<size_t>(n)) Describe(n);
    // A statement without a result (an update) has no rows to fetch.
    if (st_->Fields.empty()) eof_ = true;
    else Fetch();
    bof_ = true;
  }

  void Close() override { Release(); }
  bool Active() const override { return st_ && st_->Busy && st_->h != SQL_NULL_HSTMT; }
  int FieldCount() const override { return st_ ? static_cast<int>(st_->Fields.size()) : 0; }
  TILField* Field(int Index) const override {
    if (!st_) throw std::out_of_range("no such field");
    return st_->Fields.at(static_cast<size_t>(Index)).get();
  }

  void First() override {
    if (!Active()) Open();
    if (bof_) return;
    // A forward-only cursor: run the query again.
    SQLCloseCursor(st_->h);
    Execute();
    if (!st_->Fields.empty()) Fetch();
    bof_ = true;
  }
  void Next() override {
    if (!Active() || eof_) return;
    Fetch();
    bof_ = false;
  }
  bool Bof() const override { return bof_; }
  bool Eof() const override { return eof_; }

 private:
  void CheckStmt(SQLRETURN rc) {
    if (OdbcOk(rc)) return;
    st_->Failed = true;
    throw EODBCError(OdbcDiagnostics(SQL_HANDLE_STMT, st_->h));
  }
  // A call that waits for the server: a connection cut for time leaves the
  // statement failed.
  template <typename Call>
  SQLRETURN Run(const char* Request, Call call) {
    try {
      return Timed(dbc_, Request, call, st_->h);
    } catch (...) {
      st_->Failed = true;
      throw;
    }
  }
  // SQLFetch within the request time limit, a stop request cancelling it,
  // as Run does; the cursor's fetches share one watch, armed at the first.
  SQLRETURN FetchNext() {
    if (!watch_) {
      const std::shared_ptr<TOdbcConnection> c = ConnectionOf(dbc_);
      // Without sockets of its own (a file database) only a stop request
      // is watched for.
      watchSeconds_ = c && !c->Sockets.Empty() ? CutAfter(RequestTimeoutSeconds()) : 0;
      watchName_ = c ? c->Name : std::string();
      static const TConnectionSockets kNoSockets;
      const SQLHSTMT h = st_->h;
      watch_ = std::make_unique<TRequestWatch>(c ? c->Sockets : kNoSockets, watchSeconds_, [h] { SQLCancel(h); });
    }
    TRequestWatch::TRequest request(*watch_);
    const SQLRETURN rc = SQLFetch(st_->h);
    request.End();
    if (request.Interrupted() || request.Expired()) {
      st_->Failed = true;
      if (request.Interrupted()) throw EODBCError(StoppedMessage(watchName_, "fetching a row"));
      throw EODBCError(TimeoutMessage(watchName_, "fetching a row", watchSeconds_));
    }
    return rc;
  }
  void Execute() {
    const SQLRETURN rc = Run("running the query", [this] {
      return st_->Prepared ? SQLExecute(st_->h)
                           : SQLExecDirect(st_->h, reinterpret_cast<SQLCHAR*>(st_->Text.data()),
                                           static_cast<SQLINTEGER>(st_->Text.size()));
    });
    if (rc != SQL_NO_DATA) CheckStmt(rc);
    eof_ = false;
    st_->Fetched = 0;
    next_ = 0;
  }
  void Describe(SQLSMALLINT n) {
    st_->Fields.clear();
    st_->Described = false;
    for (SQLSMALLINT c = 1; c <= n; ++c) {
      SQLCHAR name[512];
      SQLSMALLINT nameLen = 0, type = 0, scale = 0, nullable = 0;
      SQLULEN size = 0;
      CheckStmt(SQLDescribeCol(st_->h, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLen, &type, &size,
                               &scale, &nullable));
      auto f = std::make_unique<TODBCField>();
      f->Name = reinterpret_cast<char*>(name);
      f->Label = OdbcColumnText(st_->h, static_cast<SQLUSMALLINT>(c), SQL_DESC_LABEL);
      // A computed column is named by its text (the SQLite driver's name of
      // "sum(o.amount)" is what follows the last dot, "amount)").
      if (!f->Label.empty()) f->Name = f->Label;
      f->Type = OdbcFieldType(type, size, scale,
                              OdbcColumnText(st_->h, static_cast<SQLUSMALLINT>(c), SQL_DESC_TYPE_NAME));
      f->Size = size > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(size);
      // A computed column (of no base table): where the driver only guesses
      // its type, and where the back end calls it a decimal of no set size
      // (a sum of decimals), its values decide. The base table is asked for
      // only then: a server's driver may look it up with a query of its own.
      const bool wideDecimal = (type == SQL_NUMERIC || type == SQL_DECIMAL) && f->Type == ftString;
      if ((typesByRow_ || wideDecimal) &&
          OdbcColumnText(st_->h, static_cast<SQLUSMALLINT>(c), SQL_DESC_BASE_TABLE_NAME).empty()) {
        f->FromValues = true;
        if (!typesByRow_) f->Type = ftBCD;
      }
      st_->Fields.push_back(std::move(f));
    }
    st_->Described = true;
    BindColumns();
  }
  // Binds the result columns row-wise, so that one fetch hands over whole
  // rows (a block of them where the driver allows) instead of a call per
  // value. Each column's place is wide enough for most of its values and
  // narrow because drivers pad it; a longer value is read whole on its own.
  // Left unbound when the driver refuses any of it.
  void BindColumns() {
    TOdbcStatement& s = *st_;
    if (s.BlockRows) Unbind();
    if (!fetchRows_ || s.Fields.empty()) return;
    s.Offsets.clear();
    s.Widths.clear();
    size_t at = 0;
    for (const auto& f : s.Fields) {
      const SQLLEN width = std::clamp<SQLLEN>(static_cast<SQLLEN>(f->Size) + 1, 32, 256);
      s.Offsets.push_back(at);
      s.Widths.push_back(width);
      at += sizeof(SQLLEN) + (static_cast<size_t>(width) + sizeof(SQLLEN) - 1) / sizeof(SQLLEN) * sizeof(SQLLEN);
    }
    s.Stride = at;
    s.Block.assign(s.Stride / sizeof(SQLLEN) * fetchRows_, 0);
    s.Status.assign(fetchRows_, SQL_ROW_NOROW);
    s.Fetched = 0;
    const auto set = [&](SQLINTEGER attr, SQLPOINTER value) {
      return SQLSetStmtAttr(s.h, attr, value, 0) == SQL_SUCCESS;
    };
    bool ok = set(SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(s.Stride)) &&
              set(SQL_ATTR_ROWS_FETCHED_PTR, &s.Fetched) && set(SQL_ATTR_ROW_STATUS_PTR, s.Status.data());
    // A driver may offer fewer rows than asked; more would overrun the block.
    SQLULEN rows = 0;
    ok = ok && OdbcOk(SQLSetStmtAttr(s.h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(fetchRows_), 0)) &&
         OdbcOk(SQLGetStmtAttr(s.h, SQL_ATTR_ROW_ARRAY_SIZE, &rows, 0, nullptr)) && rows >= 1 && rows <= fetchRows_;
    char* base = reinterpret_cast<char*>(s.Block.data());
    for (size_t i = 0; ok && i < s.Fields.size(); ++i)
      ok = OdbcOk(SQLBindCol(s.h, static_cast<SQLUSMALLINT>(i + 1),
                             IsBinaryField(s.Fields[i]->Type) ? SQL_C_BINARY : SQL_C_CHAR,
                             base + s.Offsets[i] + sizeof(SQLLEN), s.Widths[i],
                             reinterpret_cast<SQLLEN*>(base + s.Offsets[i])));
    if (!ok) {
      Unbind();
      return;
    }
    s.BlockRows = rows;
  }
  void Unbind() {
    TOdbcStatement& s = *st_;
    SQLFreeStmt(s.h, SQL_UNBIND);
    SQLSetStmtAttr(s.h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    SQLSetStmtAttr(s.h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(s.h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(s.h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    s.BlockRows = 0;
  }
  void Fetch() {
    if (st_->BlockRows) {
      FetchBound();
      return;
    }
    auto& fields = st_->Fields;
    const SQLRETURN rc = FetchNext();
    if (rc == SQL_NO_DATA || fields.empty()) {
      eof_ = true;
      for (auto& f : fields) f->SetNull();
      return;
    }
    CheckStmt(rc);
    TScopeGuard failed([this] { st_->Failed = true; });
    for (size_t i = 0; i < fields.size(); ++i) {
      TODBCField& f = *fields[i];
      f.ReadWhole([&](std::string& out) {
        return GetValue(st_->h, static_cast<SQLUSMALLINT>(i + 1), IsBinaryField(f.Type) ? SQL_C_BINARY : SQL_C_CHAR,
                        out);
      });
    }
    failed.Dismiss();
  }
  // The next row of the bound block, a new block fetched when it is used up.
  void FetchBound() {
    TOdbcStatement& s = *st_;
    if (next_ >= s.Fetched) {
      s.Fetched = 0;
      const SQLRETURN rc = FetchNext();
      if (rc != SQL_NO_DATA) CheckStmt(rc);
      next_ = 0;
      rowError_.clear();
      // A row of the block that failed fails when it is reached, after the
      // rows before it; its diagnostics are only there now.
      for (SQLULEN r = 0; rc == SQL_SUCCESS_WITH_INFO && r < s.Fetched; ++r)
        if (s.Status[r] == SQL_ROW_ERROR) {
          rowError_ = OdbcDiagnostics(SQL_HANDLE_STMT, s.h);
          break;
        }
      if (rc == SQL_NO_DATA || s.Fetched == 0) {
        eof_ = true;
        for (auto& f : s.Fields) f->SetNull();
        return;
      }
    }
    const SQLULEN row = next_++;
    if (s.Status[row] == SQL_ROW_ERROR) {
      s.Failed = true;
      throw EODBCError(rowError_.empty() ? std::string("ODBC call failed.") : rowError_);
    }
    TScopeGuard failed([this] { st_->Failed = true; });
    const char* base = reinterpret_cast<const char*>(s.Block.data()) + row * s.Stride;
    bool positioned = s.BlockRows == 1;
    for (size_t i = 0; i < s.Fields.size(); ++i) {
      TODBCField& f = *s.Fields[i];
      const SQLLEN ind = *reinterpret_cast<const SQLLEN*>(base + s.Offsets[i]);
      const bool binary = IsBinaryField(f.Type);
      if (ind == SQL_NULL_DATA) {
        f.SetNull();
      } else if (ind >= 0 && ind <= (binary ? s.Widths[i] : s.Widths[i] - 1)) {
        // Handed over in place: the block stays until the next fetch.
        f.SetView(base + s.Offsets[i] + sizeof(SQLLEN), static_cast<size_t>(ind));
      } else {
        // Longer than its place (or of a length the driver does not know):
        // read whole from its row.
        if (!positioned)
          CheckStmt(SQLSetPos(s.h, static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE));
        positioned = true;
        f.ReadWhole([&](std::string& out) {
          return GetValue(s.h, static_cast<SQLUSMALLINT>(i + 1), binary ? SQL_C_BINARY : SQL_C_CHAR, out);
        });
      }
    }
    failed.Dismiss();
  }
  void Release() {
    // No cancel reaches the statement once it is given back.
    watch_.reset();
    if (Active()) {
      if (st_->Prepared) cache_->Release(st_);
      else {
        SQLFreeHandle(SQL_HANDLE_STMT, st_->h);
        st_->h = SQL_NULL_HSTMT;
        st_->Busy = false;
      }
    }
    eof_ = true;
  }

  SQLHDBC dbc_;
  std::string sql_;
  std::shared_ptr<TOdbcStatementCache> cache_;  // null: always the text
  TBoundQuery bound_;
  SQLULEN fetchRows_;  // see FetchRows
  bool typesByRow_;    // see TILLink_ODBC::Connect
  // Kept after Close, so the last row's fields stay readable.
  std::shared_ptr<TOdbcStatement> st_;
  bool bof_ = true, eof_ = true;
  SQLULEN next_ = 0;  // the bound block's next row
  std::string rowError_;  // what failed in a row of the bound block
  std::unique_ptr<TRequestWatch> watch_;  // see FetchNext
  int watchSeconds_ = 0;
  std::string watchName_;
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
  if (!OdbcOk(SQLAllocHandle(SQL_HANDLE_DBC, env_, &hdbc_))) {
    const std::string e = OdbcDiagnostics(SQL_HANDLE_ENV, env_);
    Disconnect();
    throw EODBCError(e);
  }
  const int login = LoginTimeoutSeconds();
  SQLSetConnectAttr(hdbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login)), 0);
  auto connection = std::make_shared<TOdbcConnection>();
  connection->Name = Datasource;
  SQLRETURN rc;
  bool expired;
  {
    // The sockets that appear while connecting are this connection's: one
    // connect at a time in the driver.
    static std::mutex connecting;
    std::lock_guard<std::mutex> one(connecting);
    connection->Sockets.BeginConnect();
    {
      TRequestTimer timer(connection->Sockets, CutAfter(login));
      rc = SQLConnect(hdbc_, reinterpret_cast<SQLCHAR*>(Datasource.data()), static_cast<SQLSMALLINT>(Datasource.size()),
                      reinterpret_cast<SQLCHAR*>(Username.data()), static_cast<SQLSMALLINT>(Username.size()),
                      reinterpret_cast<SQLCHAR*>(Password.data()), static_cast<SQLSMALLINT>(Password.size()));
      expired = timer.Expired();
    }
    connection->Sockets.EndConnect();
  }
  if (!OdbcOk(rc)) {
    std::string e = expired ? TimeoutMessage(Datasource, "logging on", CutAfter(login))
                            : OdbcDiagnostics(SQL_HANDLE_DBC, hdbc_);
    if (!expired && e.find("timeout expired") != std::string::npos)
      e = TimeoutMessage(Datasource, "logging on", login) + "\n" + e;
    SQLFreeHandle(SQL_HANDLE_DBC, hdbc_);
    hdbc_ = SQL_NULL_HDBC;
    Disconnect();
    throw EODBCError(e);
  }
  dialect_ = OdbcDialect(hdbc_);
  fetchRows_ = FetchRows(hdbc_);
  // SQLite's driver types a column the back end declares no type for (an
  // expression) by what it holds in the first row, or not at all.
  typesByRow_ = IsSqlite(hdbc_);
  if (typesByRow_) {
    // Pages read in place from a mapping of the file rather than a read call
    // each into the page cache (rows in index order visit the table's pages
    // in no order), as the direct path reads SQLite: only the first 8 MiB
    // are mapped, so memory stays flat however large the file. Where the
    // back end refuses, pages are read as before.
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (OdbcOk(SQLAllocHandle(SQL_HANDLE_STMT, hdbc_, &st))) {
      SQLCHAR pragma[] = "PRAGMA mmap_size=8388608";
      SQLExecDirect(st, pragma, SQL_NTS);
      SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
  }
  std::lock_guard<std::mutex> lock(gConnectionsLock);
  gConnections[hdbc_] = std::move(connection);
}

void TILLink_ODBC::Disconnect() {
  if (statements_) {
    statements_->Clear();
    statements_.reset();
  }
  if (hdbc_) {
    {
      std::lock_guard<std::mutex> lock(gConnectionsLock);
      gConnections.erase(hdbc_);
    }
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
  Check(Timed(hdbc_, "listing the tables",
              [&] {
                return SQLTables(st.h, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(pattern), SQL_NTS,
                                 reinterpret_cast<SQLCHAR*>(types), SQL_NTS);
              }),
        SQL_HANDLE_STMT, st.h);
  List->Clear();
  std::string name;
  const auto fetch = [&] { return Timed(hdbc_, "listing the tables", [&] { return SQLFetch(st.h); }); };
  for (SQLRETURN rc = fetch(); rc != SQL_NO_DATA; rc = fetch()) {
    Check(rc, SQL_HANDLE_STMT, st.h);
    if (GetValue(st.h, 3, SQL_C_CHAR, name)) List->Add(name);
  }
}

void TILLink_ODBC::GetTableList(TStrings* List) {
  ListTables(List);
  QuoteNames(List);
}

TILDataSet* TILLink_ODBC::CreateDataSet(const std::string& SQL, bool DoOpen, TStrings* Params) {
  SQLHDBC dbc = ConnectionHandle();
  std::string text = ApplyParams(SQL, Params, dialect_);
  TBoundQuery bound;
  bool bind = BindQuery(SQL, Params, text, bound);
  // A "?" of the text's own would take a bound value's place.
  if (!bind && Params && SQL.find('?') == std::string::npos) {
    TSqlStatement st =
        SubstituteParams(SQL, ParamValues(Params), dialect_, TPlaceholder::Question);
    if (!st.Values.empty()) {
      bound.Template = std::move(st.Text);
      bound.Values.clear();
      bound.Texts = std::move(st.Values);
      bind = true;
    }
  }
  std::shared_ptr<TOdbcStatementCache> cache;
  if (bind) {
    if (!statements_) statements_ = std::make_shared<TOdbcStatementCache>(dbc);
    cache = statements_;
  }
  TOwned<TODBCDataSet> ds(new TODBCDataSet(dbc, std::move(text), std::move(cache), std::move(bound), fetchRows_,
                                           typesByRow_));
  if (DoOpen) ds->Open();
  return ds.release();
}

void TILLink_ODBC::StartTransaction() {
  Check(SQLSetConnectAttr(ConnectionHandle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, hdbc_);
  TILLink::StartTransaction();
}

void TILLink_ODBC::EndTransaction(SQLSMALLINT How) {
  SQLHDBC dbc = ConnectionHandle();
  Check(Timed(dbc, How == SQL_COMMIT ? "committing" : "rolling back",
              [&] { return SQLEndTran(SQL_HANDLE_DBC, dbc, How); }),
        SQL_HANDLE_DBC, hdbc_);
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
  if (!OdbcOk(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLCHAR name[SQL_MAX_DSN_LENGTH + 1], desc[1024];
  SQLSMALLINT nameLen = 0, descLen = 0;
  for (SQLUSMALLINT dir = SQL_FETCH_FIRST;
       OdbcOk(SQLDataSources(env, dir, name, sizeof name, &nameLen, desc, sizeof desc, &descLen)); dir = SQL_FETCH_NEXT)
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
    if (SameText(cbDataSourceItems[i], Datasource)) {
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
  // Connecting asks nothing of the user, and the driver manager's handles
  // serve any thread once made: a run may connect ahead of its first query.
  TILLinkRegistration::RegisterLink("ODBC", &TILLink_ODBC::Class(), &TformILConfigODBC::Class(),
                                    /*ConnectsOnAnyThread=*/true);
}

}  // namespace zefa
