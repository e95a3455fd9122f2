/*
 * Runs SQL on one SQLite connection and delivers query rows as text fields. The statements that
 * run come from Prepare, which notes the databases they touch and may have Resolve supply a
 * missing table before it tries again. A data set prepares and binds in Start, steps once per
 * FetchRow and finalizes in Stop; it keeps a reference to its session, which must outlive it.
 * Failures surface as EAccessError, mostly with SQLite's own message, and using a session that is
 * not open is one of them.
 */
#include "drivers/access/sqlite_access.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/wait_interrupt.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

namespace {

// A database that another process holds locked is waited for this long,
// tried again this often; a stop request of the process ends the wait.
constexpr auto kBusyWait = std::chrono::seconds(5);
constexpr auto kBusyRetry = std::chrono::milliseconds(20);

// SQLite calls this while a lock is in its way, with the number of earlier calls for the same
// wait. Count 0 therefore marks a new wait and stores its start in the session's busySince_;
// returning 0 gives up with a busy error, 1 tries again.
int WaitWhileBusy(void* Since, int Count) {
  auto& since = *static_cast<std::chrono::steady_clock::time_point*>(Since);
  const auto now = std::chrono::steady_clock::now();
  if (Count == 0) since = now;
  if (platform::WaitInterruptRequested() || now - since >= kBusyWait) return 0;
  std::this_thread::sleep_for(kBusyRetry);
  return 1;
}

}  // namespace

TSqliteSession::~TSqliteSession() { Close(); }

void TSqliteSession::Open(const std::string& FileName, bool Create) {
  Close();
  // Without the create flag a missing file is an error. NOMUTEX drops SQLite's own locking of the
  // connection, so two threads must not use it at the same time.
  const int flags = SQLITE_OPEN_READWRITE | (Create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(FileName.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still hands out a handle, which holds the message and has to be
    // closed; it is null only when memory ran out.
    const std::string e = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw EAccessError(e + ": " + FileName);
  }
  db_ = db;
  sqlite3_busy_handler(db_, &WaitWhileBusy, &busySince_);
  sqlite3_extended_result_codes(db_, 1);
}

void TSqliteSession::Close() {
  // With statements still unfinalized, close_v2 puts off the real close until the last of them is
  // finalized.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

sqlite3* TSqliteSession::Handle() const {
  if (!db_) throw EAccessError("The link is not connected.");
  return db_;
}

void TSqliteSession::Fail() const { throw EAccessError(sqlite3_errmsg(Handle())); }

namespace {

// While it lives, SQLite reports each table access it compiles. The callback allows them all and
// only collects the schema names, such as "main"; the destructor unhooks it before the set it
// writes to is gone.
struct TAuthorizerScope {
  sqlite3* db;
  TAuthorizerScope(sqlite3* Db, std::set<std::string>* Schemas) : db(Db) {
    sqlite3_set_authorizer(
        db,
        [](void* data, int action, const char*, const char*, const char* schema, const char*) -> int {
          if (schema && (action == SQLITE_READ || action == SQLITE_INSERT || action == SQLITE_UPDATE ||
                         action == SQLITE_DELETE))
            static_cast<std::set<std::string>*>(data)->insert(schema);
          return SQLITE_OK;
        },
        Schemas);
  }
  ~TAuthorizerScope() { sqlite3_set_authorizer(db, nullptr, nullptr); }
};

}  // namespace

sqlite3_stmt* TSqliteSession::Prepare(const std::string& SQL, std::set<std::string>* Schemas) {
  sqlite3* db = Handle();
  // Each missing name is resolved at most once, so a Resolve that says yes without effect ends in
  // the error, not in an endless loop. A join of two missing tables takes three passes: one
  // failing on each table, then the one that succeeds.
  std::set<std::string> tried;
  for (;;) {
    sqlite3_stmt* stmt = nullptr;
    int rc;
    {
      std::set<std::string> seen;
      TAuthorizerScope scope(db, &seen);
      rc = sqlite3_prepare_v2(db, SQL.c_str(), static_cast<int>(SQL.size()), &stmt, nullptr);
      if (Schemas) *Schemas = seen;
    }
    if (rc == SQLITE_OK) {
      // Blank text or a lone comment compiles without error but yields no statement.
      if (!stmt) throw EAccessError("The statement is empty.");
      return stmt;
    }
    const std::string e = sqlite3_errmsg(db);
    const std::string prefix = "no such table: ";
    if (Resolve && e.compare(0, prefix.size(), prefix) == 0) {
      const std::string table = e.substr(prefix.size());
      if (tried.insert(table).second && Resolve(table)) continue;
    }
    throw EAccessError(e);
  }
}

int64_t TSqliteSession::Execute(const std::string& SQL) {
  sqlite3* db = Handle();
  const char* rest = SQL.c_str();
  const char* end = rest + SQL.size();
  int64_t changed = 0;
  while (rest < end) {
    const std::string piece(rest, end);
    sqlite3_stmt* stmt = Prepare(piece);
    const char* tail = nullptr;
    // The tail of the prepared piece shows where the next statement starts.
    sqlite3_stmt* probe = nullptr;
    sqlite3_prepare_v2(db, piece.c_str(), static_cast<int>(piece.size()), &probe, &tail);
    sqlite3_finalize(probe);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    // Statements before the failing one keep their effect unless a transaction is open around
    // them.
    if (rc != SQLITE_DONE) {
      const std::string e = sqlite3_errmsg(db);
      sqlite3_finalize(stmt);
      throw EAccessError(e);
    }
    changed = sqlite3_changes64(db);
    sqlite3_finalize(stmt);
    // The tail points into piece, so its distance from the start is carried over to rest: for
    // "begin; commit" it is 6, and skipping the blank leaves "commit".
    rest += tail ? tail - piece.c_str() : piece.size();
    while (rest < end && (*rest == ' ' || *rest == '\n' || *rest == '\r' || *rest == '\t' || *rest == ';')) ++rest;
  }
  return changed;
}

std::string TSqliteSession::Scalar(const std::string& SQL) {
  sqlite3_stmt* stmt = Prepare(SQL);
  std::string out;
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
    out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  // The message is copied before the statement is finalized and thrown after, so an error does not
  // leak the statement.
  const std::string e = rc == SQLITE_ROW || rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
  sqlite3_finalize(stmt);
  if (!e.empty()) throw EAccessError(e);
  return out;
}

void TSqliteSession::StartTransaction() { Execute("begin"); }
void TSqliteSession::Commit() { Execute("commit"); }
void TSqliteSession::Rollback() { Execute("rollback"); }

TFieldType SqliteFieldType(const std::string& DeclType, int* Decimals) {
  const std::string t = UpperCase(DeclType);
  if (Decimals) *Decimals = -1;
  auto has = [&](const char* s) { return t.find(s) != std::string::npos; };
  // The checks look for parts of the name, so their order matters: BIGINT also contains INT, and
  // DATETIME contains both DATE and TIME.
  if (t.empty()) return ftString;
  if (has("BOOL")) return ftBoolean;
  if (has("BIGINT") || has("INT8")) return ftLargeint;
  if (has("SMALLINT")) return ftSmallint;
  if (has("INT")) return ftInteger;
  if (has("DATETIME") || has("TIMESTAMP")) return ftDateTime;
  if (has("DATE")) return ftDate;
  if (has("TIME")) return ftTime;
  if (has("MEMO") || (has("LONG") && has("CHAR"))) return ftMemo;
  if (has("CHAR") || has("CLOB")) return ftString;
  if (has("TEXT")) {
    // A text column is a string field unless its declared length is beyond
    // any string field's.
    long long length = 0;
    const size_t open = t.find('(');
    if (open != std::string::npos && std::sscanf(t.c_str() + open, "(%lld", &length) == 1 && length > 65536)
      return ftMemo;
    return ftString;
  }
  if (has("BLOB") || has("BINARY")) return ftBlob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return ftFloat;
  if (has("NUMERIC") || has("DECIMAL") || has("MONEY")) {
    int precision = 0, scale = 0;
    const size_t open = t.find('(');
    if (open != std::string::npos && std::sscanf(t.c_str() + open, "(%d,%d)", &precision, &scale) == 2) {
      if (Decimals) *Decimals = scale;
      // numeric(10,2) has 8 digits before the point and becomes ftBCD; numeric(20,6) has too many
      // decimals and stays text, so no digits are lost.
      return scale >= 0 && scale <= 4 && precision - scale <= 14 ? ftBCD : ftString;
    }
    return ftBCD;
  }
  return ftString;
}

TSqliteDataSet::~TSqliteDataSet() { CloseOnDestroy(); }

void TSqliteDataSet::Start() {
  stmt_ = session_.Prepare(sql_, &schemas_);
  if (!values_.empty()) {
    // The values fit only if the statement has exactly that many parameters and all are nameless.
    // With one value, "a = ? and b = :x" counts two parameters, so the pasted text runs instead.
    bool own = sqlite3_bind_parameter_count(stmt_) != static_cast<int>(values_.size());
    for (int i = 1; !own && i <= static_cast<int>(values_.size()); ++i) own = sqlite3_bind_parameter_name(stmt_, i);
    if (own) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
      schemas_.clear();
      stmt_ = session_.Prepare(pasted_, &schemas_);
    } else
      for (size_t i = 0; i < values_.size(); ++i)
        if (sqlite3_bind_text(stmt_, static_cast<int>(i + 1), values_[i].data(), static_cast<int>(values_[i].size()),
                              SQLITE_TRANSIENT) != SQLITE_OK) {
          sqlite3_finalize(stmt_);
          stmt_ = nullptr;
          session_.Fail();
        }
  }
  // A restart by First keeps the existing fields, so pointers to them stay valid; decimals_ runs
  // parallel to them.
  if (fields_.empty()) {
    decimals_.clear();
    const int n = sqlite3_column_count(stmt_);
    for (int c = 0; c < n; ++c) {
      // An expression such as count(*) has no declared type and gives a string field.
      const char* decl = sqlite3_column_decltype(stmt_, c);
      int decimals = -1;
      const TFieldType type = SqliteFieldType(decl ? decl : "", &decimals);
      AddField(sqlite3_column_name(stmt_, c), type, 0);
      decimals_.push_back(decimals);
    }
  }
  if (OnState) OnState(*this, true);
}

bool TSqliteDataSet::FetchRow() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) session_.Fail();
  for (size_t i = 0; i < fields_.size(); ++i) {
    TTextField& f = *fields_[i];
    const int c = static_cast<int>(i);
    const int type = sqlite3_column_type(stmt_, c);
    f.Null = type == SQLITE_NULL;
    if (f.Null) {
      f.Value.clear();
      continue;
    }
    // SQLite types each value, not the column, so a blob can turn up in a text column and is then
    // taken byte for byte.
    if (type == SQLITE_BLOB || f.Type == ftBlob) {
      const void* p = sqlite3_column_blob(stmt_, c);
      f.Value.assign(static_cast<const char*>(p ? p : ""), static_cast<size_t>(sqlite3_column_bytes(stmt_, c)));
      continue;
    }
    // A numeric(10,2) value stored as a float gets its declared decimals back: 3.1 reads "3.10".
    if (type == SQLITE_FLOAT && decimals_[i] >= 0) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", decimals_[i], sqlite3_column_double(stmt_, c));
      f.Value = buf;
      continue;
    }
    // The text is fetched before its size, since the fetch may convert the value and change the
    // byte count.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
    f.Value = TextAsUtf8(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, c)));
  }
  return true;
}

void TSqliteDataSet::Stop() {
  // Finalized before OnState is told, so the statement no longer holds its databases when the
  // listener reacts.
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  if (OnState) OnState(*this, false);
}

// Execute binds no values, so a statement that has some runs with them written in.
int64_t TSqliteDataSet::ExecSQL() { return session_.Execute(values_.empty() ? sql_ : pasted_); }

}  // namespace zefa
