// A small session layer over libpq: one connection, statements, and data
// sets that read a query in batches through a server-side cursor inside a
// read-only transaction of the session's own (several data sets share it).
#pragma once
#include <string>
#include <vector>

#include "drivers/access/row_data_set.h"
#include "drivers/common/request_timer.h"
#include "runtime/data/links/sql_params.h"

struct pg_conn;
struct pg_result;

namespace zefa {

class TPqSession {
 public:
  TPqSession() = default;
  ~TPqSession();
  TPqSession(const TPqSession&) = delete;
  TPqSession& operator=(const TPqSession&) = delete;

  // Connects with a libpq conninfo string (with the user and password
  // given, when not empty); the server's text on failure. Name is the
  // database as the user knows it, for messages. A connect_timeout, TCP
  // keepalives and a TCP user time-out are added unless the string sets
  // them.
  void Connect(const std::string& Conninfo, const std::string& User, const std::string& Password,
               const std::string& Name = std::string());
  void Close();
  pg_conn* Handle() const;
  bool Connected() const { return conn_ != nullptr; }
  // Runs SQL with the values of its placeholders $1, $2 ... (sent apart
  // from the text, their types inferred by the server); the rows it changed.
  int64_t Execute(const std::string& SQL, const std::vector<std::string>& Values = {});
  // Runs SQL (with its placeholders' values, as Execute) within the request
  // time limit and answers its result (the caller frees it). A server that
  // does not answer in time ends the connection and raises a message naming
  // the database.
  pg_result* Exec(const std::string& SQL, const std::vector<std::string>& Values = {});
  // The server's SQL as the parameter scanner needs it.
  TSqlDialect Dialect() const;

  // The read-only transaction of the data sets: begun by the first open
  // one, ended with the last.
  void EnterRead();
  void LeaveRead();
  int NextCursor() { return ++cursors_; }
  int OpenReaders() const { return readers_; }

 private:
  static void ReceiveNotice(void* Session, const pg_result* Notice);
  // The server's warnings of the last request, through the message
  // services once the request is over (a box shown while the request runs
  // would count against its time limit).
  void ShowWarnings();
  pg_conn* conn_ = nullptr;
  std::vector<std::string> warnings_;
  std::string name_;
  TConnectionSockets sockets_;
  int readers_ = 0;
  int cursors_ = 0;
};

class TPqDataSet : public TRowDataSet {
 public:
  TPqDataSet(TPqSession& Session, std::string SQL, int BatchSize = 2000)
      : session_(Session), sql_(std::move(SQL)), batch_(BatchSize) {}
  // A statement whose placeholders take Values.
  TPqDataSet(TPqSession& Session, TSqlStatement Statement, int BatchSize = 2000)
      : session_(Session), sql_(std::move(Statement.Text)), values_(std::move(Statement.Values)), batch_(BatchSize) {}
  ~TPqDataSet() override;

 protected:
  void Start() override;
  bool FetchRow() override;
  void Stop() override;

 private:
  void FetchBatch();
  TPqSession& session_;
  std::string sql_;
  std::vector<std::string> values_;
  int batch_;
  std::string cursor_;
  pg_result* rows_ = nullptr;
  int row_ = 0, count_ = 0;
  bool done_ = false, reading_ = false;
  std::vector<unsigned> types_;
};

// The field type of a PostgreSQL type (its oid and modifier).
TFieldType PqFieldType(unsigned Oid, int Modifier);

}  // namespace zefa
