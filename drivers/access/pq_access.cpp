#include "drivers/access/pq_access.h"

#include <libpq-fe.h>

#include <cstdlib>

#include "runtime/classes/owned.h"

namespace zefa {

namespace {

std::string ErrorText(PGconn* conn) {
  std::string e = conn ? PQerrorMessage(conn) : "out of memory";
  while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
  return e;
}

// A result freed with its scope.
struct TResult {
  PGresult* r;
  explicit TResult(PGresult* R) : r(R) {}
  ~TResult() { PQclear(r); }
  TResult(const TResult&) = delete;
  TResult& operator=(const TResult&) = delete;
};

std::string QuoteConninfo(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

TPqSession::~TPqSession() { Close(); }

void TPqSession::Connect(const std::string& Conninfo, const std::string& User, const std::string& Password) {
  Close();
  std::string info = Conninfo;
  if (!User.empty()) info += " user=" + QuoteConninfo(User);
  if (!Password.empty()) info += " password=" + QuoteConninfo(Password);
  // A server that does not answer must not hold the caller for long.
  if (Conninfo.find("connect_timeout") == std::string::npos) info += " connect_timeout=10";
  PGconn* conn = PQconnectdb(info.c_str());
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    const std::string e = ErrorText(conn);
    PQfinish(conn);
    throw EAccessError(e);
  }
  PQsetClientEncoding(conn, "UTF8");
  conn_ = conn;
  readers_ = 0;
}

void TPqSession::Close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  readers_ = 0;
}

PGconn* TPqSession::Handle() const {
  if (!conn_) throw EAccessError("The link is not connected.");
  return conn_;
}

int64_t TPqSession::Execute(const std::string& SQL, const std::vector<std::string>& Values) {
  std::vector<const char*> values;
  for (const std::string& v : Values) values.push_back(v.c_str());
  TResult r(Values.empty() ? PQexec(Handle(), SQL.c_str())
                           : PQexecParams(Handle(), SQL.c_str(), static_cast<int>(values.size()), nullptr,
                                          values.data(), nullptr, nullptr, 0));
  const ExecStatusType st = PQresultStatus(r.r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw EAccessError(ErrorText(conn_));
  const char* n = PQcmdTuples(r.r);
  return n && *n ? std::strtoll(n, nullptr, 10) : 0;
}

TSqlDialect TPqSession::Dialect() const {
  const char* scs = conn_ ? PQparameterStatus(conn_, "standard_conforming_strings") : nullptr;
  return TSqlDialect::PostgreSql(scs && std::string(scs) == "on");
}

void TPqSession::EnterRead() {
  if (readers_ == 0) Execute("begin transaction isolation level read committed read only");
  ++readers_;
}

void TPqSession::LeaveRead() {
  if (readers_ == 0) return;
  if (--readers_ == 0 && conn_ && PQstatus(conn_) == CONNECTION_OK) {
    // A failed statement leaves the transaction aborted: rollback ends both.
    TResult r(PQexec(conn_, "rollback"));
  }
}

TFieldType PqFieldType(unsigned Oid, int Modifier) {
  switch (Oid) {
    case 16: return ftBoolean;
    case 20: return ftLargeint;
    case 21: return ftSmallint;
    case 23: return ftInteger;
    case 700:
    case 701: return ftFloat;
    case 1700: {
      if (Modifier < 4) return ftString;  // unbounded: its exact text
      const int precision = ((Modifier - 4) >> 16) & 0xffff, scale = (Modifier - 4) & 0xffff;
      return scale <= 4 && precision - scale <= 14 ? ftBCD : ftString;
    }
    case 1082: return ftDate;
    case 1083:
    case 1266: return ftTime;
    case 1114:
    case 1184: return ftDateTime;
    case 17: return ftBlob;
    case 25: return ftMemo;
    case 1042: return ftFixedChar;
    default: return ftString;
  }
}

TPqDataSet::~TPqDataSet() { CloseOnDestroy(); }

void TPqDataSet::Start() {
  session_.EnterRead();
  reading_ = true;
  cursor_ = "zf_cursor_" + std::to_string(session_.NextCursor());
  const bool shared = session_.OpenReaders() > 1;
  // Another data set's cursor lives on in the transaction when this one's
  // query fails.
  if (shared) session_.Execute("savepoint zf_open");
  TScopeGuard undo([&] {
    if (shared) PQclear(PQexec(session_.Handle(), "rollback to savepoint zf_open"));
    reading_ = false;
    session_.LeaveRead();
  });
  session_.Execute("declare " + cursor_ + " no scroll cursor for " + sql_, values_);
  undo.Dismiss();
  done_ = false;
  row_ = count_ = 0;
  FetchBatch();
  if (fields_.empty()) {
    const int n = PQnfields(rows_);
    types_.clear();
    for (int c = 0; c < n; ++c) {
      const unsigned oid = PQftype(rows_, c);
      const int mod = PQfmod(rows_, c);
      int size = PQfsize(rows_, c);
      if (size < 0) size = mod > 4 ? mod - 4 : 0;
      AddField(PQfname(rows_, c), PqFieldType(oid, mod), size);
      types_.push_back(oid);
    }
  }
}

void TPqDataSet::FetchBatch() {
  PQclear(rows_);
  rows_ = nullptr;
  PGresult* r = PQexec(session_.Handle(), ("fetch forward " + std::to_string(batch_) + " from " + cursor_).c_str());
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    PQclear(r);
    throw EAccessError(ErrorText(session_.Handle()));
  }
  rows_ = r;
  row_ = 0;
  count_ = PQntuples(r);
  if (count_ < batch_) done_ = true;
}

bool TPqDataSet::FetchRow() {
  if (row_ >= count_) {
    if (done_) return false;
    FetchBatch();
    if (count_ == 0) return false;
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    TTextField& f = *fields_[i];
    const int c = static_cast<int>(i);
    f.Null = PQgetisnull(rows_, row_, c);
    if (f.Null) {
      f.Value.clear();
      continue;
    }
    const char* v = PQgetvalue(rows_, row_, c);
    const int len = PQgetlength(rows_, row_, c);
    if (types_[i] == 17) {
      size_t n = 0;
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
      if (!bytes) throw EAccessError("out of memory");
      f.Value.assign(reinterpret_cast<char*>(bytes), n);
      PQfreemem(bytes);
    } else f.Value = TextAsUtf8(v, static_cast<size_t>(len));
  }
  ++row_;
  return true;
}

void TPqDataSet::Stop() {
  PQclear(rows_);
  rows_ = nullptr;
  if (!reading_) return;
  reading_ = false;
  if (!session_.Connected()) return;
  PGconn* conn = session_.Handle();
  if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_INTRANS)
    PQclear(PQexec(conn, ("close " + cursor_).c_str()));
  session_.LeaveRead();
}

}  // namespace zefa
