#include "drivers/access/pq_access.h"

#include <memory>

#include <libpq-fe.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <algorithm>

#include "platform/process_sockets.h"
#include "platform/services.h"
#include "platform/wait_interrupt.h"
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

// The logon's time limit in seconds as libpq reads its connect_timeout
// (0: none, less than 2 seconds: 2).
int ConnectTimeout(PGconn* Conn) {
  int seconds = 0;
  if (PQconninfoOption* options = PQconninfo(Conn)) {
    for (PQconninfoOption* o = options; o->keyword; ++o)
      if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val) {
        char* end = nullptr;
        const long n = std::strtol(o->val, &end, 10);
        if (end != o->val && n > 0) seconds = static_cast<int>(std::clamp(n, 2L, 86400L));
      }
    PQconninfoFree(options);
  }
  return seconds;
}

}  // namespace

TPqSession::~TPqSession() { Close(); }

void TPqSession::Connect(const std::string& Conninfo, const std::string& User, const std::string& Password,
                         const std::string& Name) {
  Close();
  std::string info = Conninfo;
  if (!User.empty()) info += " user=" + QuoteConninfo(User);
  if (!Password.empty()) info += " password=" + QuoteConninfo(Password);
  // A server that does not answer must not hold the caller for long; a
  // connection whose peer has gone is noticed by the kernel.
  if (Conninfo.find("connect_timeout") == std::string::npos)
    info += " connect_timeout=" + std::to_string(LoginTimeoutSeconds());
  if (Conninfo.find("keepalives") == std::string::npos)
    info += " keepalives=1 keepalives_idle=30 keepalives_interval=10 keepalives_count=3";
  if (Conninfo.find("tcp_user_timeout") == std::string::npos)
    info += " tcp_user_timeout=" + std::to_string(RequestTimeoutSeconds() * 1000);
  info += " client_encoding=UTF8";
  warnings_.clear();
  if (!Name.empty()) name_ = Name;
  // The logon goes step by step, so that the server's warnings of the
  // handshake (a setting of the role or database that no longer holds)
  // reach the notice receiver, not libpq's default one, and so that a stop
  // request ends the wait. libpq leaves the time limit of a logon made this
  // way to its caller.
  PGconn* conn = PQconnectStart(info.c_str());
  if (conn) PQsetNoticeReceiver(conn, &TPqSession::ReceiveNotice, this);
  const int seconds = conn ? ConnectTimeout(conn) : 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  PostgresPollingStatusType step = PGRES_POLLING_WRITING;
  std::string failure;
  while (conn && PQstatus(conn) != CONNECTION_BAD && step != PGRES_POLLING_OK && step != PGRES_POLLING_FAILED) {
    if (platform::WaitInterruptRequested()) {
      failure = StoppedMessage(Name, "logging on");
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (seconds > 0 && left <= 0) {
      failure = TimeoutMessage(Name, "logging on", seconds);
      break;
    }
    // A stop request is looked at every tenth of a second.
    const int ready = platform::WaitForSocket(PQsocket(conn), step != PGRES_POLLING_READING,
                                              seconds > 0 ? static_cast<int>(std::clamp<long long>(left, 0, 100)) : 100);
    if (ready < 0) {
      failure = std::string("Could not wait for the database server: ") + std::strerror(errno);
      break;
    }
    if (ready > 0) step = PQconnectPoll(conn);
  }
  if (!conn || PQstatus(conn) != CONNECTION_OK || !failure.empty()) {
    if (failure.empty()) failure = ErrorText(conn);
    PQfinish(conn);
    warnings_.clear();
    throw EAccessError(failure);
  }
  conn_ = conn;
  readers_ = 0;
  if (Name.empty()) {
    name_ = PQdb(conn) ? PQdb(conn) : "";
    const char* host = PQhost(conn);
    if (host && *host) name_ += std::string(" on ") + host + (PQport(conn) ? std::string(":") + PQport(conn) : "");
  }
  sockets_.Assign(PQsocket(conn));
  ShowWarnings();
}

// The server's messages that are no error come here instead of libpq's
// default, which writes them to the error output. Warnings are kept for the
// user; notices and other chatter (client_min_messages lets NOTICE, INFO
// and LOG through) are not warnings and are dropped.
void TPqSession::ReceiveNotice(void* Session, const PGresult* Notice) {
  auto* self = static_cast<TPqSession*>(Session);
  const char* severity = PQresultErrorField(Notice, PG_DIAG_SEVERITY_NONLOCALIZED);
  if (!severity || std::string(severity) != "WARNING") return;
  const char* primary = PQresultErrorField(Notice, PG_DIAG_MESSAGE_PRIMARY);
  std::string text = primary ? primary : PQresultErrorMessage(Notice);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (const char* detail = PQresultErrorField(Notice, PG_DIAG_MESSAGE_DETAIL)) text += std::string("\n") + detail;
  if (const char* hint = PQresultErrorField(Notice, PG_DIAG_MESSAGE_HINT)) text += std::string("\n") + hint;
  // A warning raised for every row is one warning.
  if (std::find(self->warnings_.begin(), self->warnings_.end(), text) == self->warnings_.end())
    self->warnings_.push_back(std::move(text));
}

void TPqSession::ShowWarnings() {
  std::vector<std::string> warnings;
  warnings.swap(warnings_);
  for (const std::string& w : warnings)
    platform::Services().MessageBox(platform::MsgKind::Warning, name_.empty() ? w : name_ + ": " + w, platform::mbOK,
                                    platform::mrOk);
}

void TPqSession::Close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  readers_ = 0;
  sockets_.Clear();
}

PGconn* TPqSession::Handle() const {
  if (!conn_) throw EAccessError("The link is not connected.");
  return conn_;
}

PGresult* TPqSession::Exec(const std::string& SQL, const std::vector<std::string>& Values) {
  PGconn* conn = Handle();
  const int seconds = RequestTimeoutSeconds();
  std::vector<const char*> values;
  for (const std::string& v : Values) values.push_back(v.c_str());
  bool expired, interrupted;
  PGresult* r;
  {
    // A stop request of the process asks the server to cancel the query.
    std::shared_ptr<PGcancel> cancel(PQgetCancel(conn), [](PGcancel* c) {
      if (c) PQfreeCancel(c);
    });
    TRequestTimer timer(sockets_, seconds, [cancel] {
      char error[256];
      if (cancel) PQcancel(cancel.get(), error, sizeof error);
    });
    r = Values.empty() ? PQexec(conn, SQL.c_str())
                       : PQexecParams(conn, SQL.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                      nullptr, nullptr, 0);
    expired = timer.Expired();
    interrupted = timer.Interrupted();
  }
  if (interrupted) {
    PQclear(r);
    throw EAccessError(StoppedMessage(name_, SQL.substr(0, SQL.find(' '))));
  }
  ShowWarnings();
  if (expired) {
    PQclear(r);
    const std::string request = SQL.substr(0, SQL.find(' '));
    Close();
    throw EAccessError(TimeoutMessage(name_, request, seconds));
  }
  return r;
}

int64_t TPqSession::Execute(const std::string& SQL, const std::vector<std::string>& Values) {
  TResult r(Exec(SQL, Values));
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
    try {
      TResult r(Exec("rollback"));
    } catch (const EAccessError&) {
      // the connection is gone with its transaction
    }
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
    if (shared && session_.Connected()) {
      try {
        PQclear(session_.Exec("rollback to savepoint zf_open"));
      } catch (const EAccessError&) {
      }
    }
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
  PGresult* r = session_.Exec("fetch forward " + std::to_string(batch_) + " from " + cursor_);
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
  if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_INTRANS) {
    try {
      PQclear(session_.Exec("close " + cursor_));
    } catch (const EAccessError&) {
      return;  // the session is closed
    }
  }
  session_.LeaveRead();
}

}  // namespace zefa
