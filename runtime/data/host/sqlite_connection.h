// A SQLite query served as a data connection: columns typed from their
// declared types, sorts asked for by a client wrapped around the query as an
// ORDER BY. Test hosts and example hosts serve files through it.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "runtime/data/host/host_connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zefa {

class TZefaSqliteConnection : public TZefaTableConnection {
 public:
  // Db is opened read-only on first use; a file or query that cannot be had
  // serves no rows. A database that another process holds locked is waited
  // for a while (a stop request of the process ends the wait), then the
  // request fails.
  TZefaSqliteConnection(const std::string& Name, const std::string& Db, const std::string& Sql);
  void beforeDestruction() override;

  void DoOpen() override;
  void DoRestore() override;
  void DoFirst() override;
  void DoNext() override;
  bool DoEOF() override;
  void DoSetSort() override;
  void DoGetCols() override;
  void DoGetRow() override;

 private:
  std::string db_, sql_;
  sqlite3* conn_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool eof_ = true;
  std::vector<std::string> sorts_;

  void Finish();
  void Query();
  void Step();
  void FailWhenLocked(int Rc);
  std::chrono::steady_clock::time_point busySince_;
};

}  // namespace zefa
