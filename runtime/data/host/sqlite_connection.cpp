#include "runtime/data/host/sqlite_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/wait_interrupt.h"
#include "runtime/classes/format.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"

namespace zefa {

namespace {

TPKDataType TypeOfDecl(const char* Decl) {
  std::string d = Decl ? UpperCase(Decl) : "";
  if (d == "INT" || d == "INT32") return dtInteger;
  if (d.find("INT") != std::string::npos) return dtInt64;
  if (d == "BOOLEAN" || d == "BOOL") return dtBoolean;
  if (d == "REAL" || d == "FLOAT" || d == "DOUBLE") return dtFloat;
  if (d == "CURRENCY" || d == "MONEY") return dtCurrency;
  if (d == "DATETIME") return dtDateTime;
  if (d == "DATE") return dtDate;
  if (d == "TIME") return dtTime;
  if (d == "BLOB") return dtBlob;
  if (d == "MEMO") return dtMemo;
  return dtString;
}

// How long a query waits for a database that another process holds locked
// (a writer in the middle of its transaction) before it fails, well within
// a client's command time-out; and how often it tries again meanwhile.
constexpr auto kBusyWait = std::chrono::seconds(20);
constexpr auto kBusyRetry = std::chrono::milliseconds(20);

// SQLite's busy handler: 1 tries again, 0 gives up. A stop request of the
// process (a host's signal) ends the wait at the next try.
int WaitWhileBusy(void* Since, int Count) {
  auto& since = *static_cast<std::chrono::steady_clock::time_point*>(Since);
  const auto now = std::chrono::steady_clock::now();
  if (Count == 0) since = now;
  if (platform::WaitInterruptRequested() || now - since >= kBusyWait) return 0;
  std::this_thread::sleep_for(kBusyRetry);
  return 1;
}

}  // namespace

TZefaSqliteConnection::TZefaSqliteConnection(const std::string& Name, const std::string& Db, const std::string& Sql)
    : TZefaTableConnection(nullptr), db_(Db), sql_(Sql) {
  SetName(Name);
  LocalFilter = true;
}

void TZefaSqliteConnection::beforeDestruction() {
  Finish();
  if (conn_) sqlite3_close(conn_);
  conn_ = nullptr;
  TZefaTableConnection::beforeDestruction();
}

void TZefaSqliteConnection::DoOpen() { Query(); }

void TZefaSqliteConnection::DoRestore() { Finish(); }

void TZefaSqliteConnection::DoFirst() { Query(); }

void TZefaSqliteConnection::DoNext() {
  if (!eof_) Step();
}
bool TZefaSqliteConnection::DoEOF() { return eof_; }

void TZefaSqliteConnection::DoSetSort() {
  sorts_.clear();
  for (;;) {
    const std::string s = ReadString();
    if (s.empty()) break;
    sorts_.push_back(s);
  }
}

void TZefaSqliteConnection::DoGetCols() {
  if (!stmt_) Query();
  for (int i = 0; i < sqlite3_column_count(stmt_); ++i)
    AddColumn(sqlite3_column_name(stmt_, i), TypeOfDecl(sqlite3_column_decltype(stmt_, i)), 10,
              std::string("Full ") + sqlite3_column_name(stmt_, i), "Column " + std::to_string(i));
}

void TZefaSqliteConnection::DoGetRow() {
  // The columns described may be fewer than the query's now (a client that
  // described them and then asked for another sort): only those are written.
  if (!stmt_) return;
  const int count = std::min(sqlite3_column_count(stmt_), static_cast<int>(Fields.size()));
  for (int i = 0; i < count; ++i) {
    if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) {
      AddNull();
      continue;
    }
    switch (Fields[static_cast<size_t>(i)].DataType) {
      case dtInteger: AddInteger(sqlite3_column_int(stmt_, i)); break;
      case dtInt64: AddInt64(sqlite3_column_int64(stmt_, i)); break;
      case dtBoolean: AddBoolean(sqlite3_column_int(stmt_, i) != 0); break;
      case dtFloat: AddFloat(sqlite3_column_double(stmt_, i)); break;
      case dtCurrency: AddCurrency(std::llround(sqlite3_column_double(stmt_, i) * 10000)); break;
      case dtDate: case dtTime: case dtDateTime: AddDateTime(sqlite3_column_double(stmt_, i)); break;
      case dtBlob: case dtMemo: case dtGraphic: {
        const void* p = sqlite3_column_blob(stmt_, i);
        AddBlob(p, sqlite3_column_bytes(stmt_, i));
        break;
      }
      default: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        AddString(std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, i))));
      }
    }
  }
}

void TZefaSqliteConnection::Finish() {
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  eof_ = true;
}

void TZefaSqliteConnection::Query() {
  Finish();
  if (!conn_) {
    // One connection object serves one client at a time, so SQLite's own
    // locking of every call (two mutex calls a column) is left out.
    if (sqlite3_open_v2(db_.c_str(), &conn_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      return;
    // Pages are read in place from a mapping of the file instead of one read
    // call each into the page cache: rows in index order visit table pages
    // in no order at all. The mapped pages a query touches count as the
    // process's memory, so only the first 8 MiB of the file are mapped and
    // memory stays flat however large the file.
    sqlite3_exec(conn_, "PRAGMA mmap_size=8388608", nullptr, nullptr, nullptr);
    sqlite3_busy_handler(conn_, &WaitWhileBusy, &busySince_);
  }
  std::string sql = sql_;
  if (!sorts_.empty()) {
    sql = "SELECT * FROM (" + sql_ + ") ORDER BY ";
    for (size_t i = 0; i < sorts_.size(); ++i) {
      std::string n;
      for (char c : sorts_[i])
        if (c != '[' && c != ']') n += c == '"' ? std::string("\"\"") : std::string(1, c);
      sql += (i ? ", \"" : "\"") + n + "\"";
    }
  }
  const int rc = sqlite3_prepare_v2(conn_, sql.c_str(), -1, &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    stmt_ = nullptr;
    FailWhenLocked(rc);
    return;
  }
  Step();
}

void TZefaSqliteConnection::Step() {
  const int rc = sqlite3_step(stmt_);
  eof_ = rc != SQLITE_ROW;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) FailWhenLocked(rc);
}

// A database locked past the wait (or whose wait a stop request ended) is
// no database without rows: the request fails and says why.
void TZefaSqliteConnection::FailWhenLocked(int Rc) {
  if ((Rc & 0xff) != SQLITE_BUSY && (Rc & 0xff) != SQLITE_LOCKED) return;
  const std::string why = sqlite3_errmsg(conn_);
  Finish();
  throw EDataRequest(Format(Trans("The data connection \"%s\" cannot read %s: %s."), {Name(), db_, why}));
}

}  // namespace zefa
