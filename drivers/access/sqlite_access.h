// A small session layer over SQLite for the drivers: one connection, its
// statements run to the end, its transactions, and data sets over its
// queries.
#pragma once
#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "drivers/access/row_data_set.h"
#include "runtime/data/links/sql_params.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zefa {

class TSqliteSession {
 public:
  TSqliteSession() = default;
  ~TSqliteSession();
  TSqliteSession(const TSqliteSession&) = delete;
  TSqliteSession& operator=(const TSqliteSession&) = delete;

  // Opens the database file (":memory:" for none); an existing file only
  // unless Create.
  void Open(const std::string& FileName, bool Create);
  void Close();
  bool Connected() const { return db_ != nullptr; }
  sqlite3* Handle() const;

  // Runs every statement of SQL; the rows changed by the last one.
  int64_t Execute(const std::string& SQL);
  // First column of the first row as text (empty without a row).
  std::string Scalar(const std::string& SQL);
  void StartTransaction();
  void Commit();
  void Rollback();

  // Prepares SQL; Resolve, when set, is asked for each missing table name
  // and answers whether it made it available (then preparing is tried
  // again). Schemas receives the databases the statement reads or writes.
  sqlite3_stmt* Prepare(const std::string& SQL, std::set<std::string>* Schemas = nullptr);
  std::function<bool(const std::string& Table)> Resolve;

  [[noreturn]] void Fail() const;

 private:
  sqlite3* db_ = nullptr;
  std::chrono::steady_clock::time_point busySince_;  // the busy wait's start
};

// A query's rows; column types from the declared types.
class TSqliteDataSet : public TRowDataSet {
 public:
  TSqliteDataSet(TSqliteSession& Session, std::string SQL) : session_(Session), sql_(std::move(SQL)) {}
  // A statement whose "?" placeholders take Values as text; Pasted, the same
  // with the values written into it, runs instead when the statement has
  // parameters of its own besides.
  TSqliteDataSet(TSqliteSession& Session, TSqlStatement Statement, std::string Pasted)
      : session_(Session), sql_(std::move(Statement.Text)), values_(std::move(Statement.Values)),
        pasted_(std::move(Pasted)) {}
  ~TSqliteDataSet() override;
  // Runs the statement to its end without a result; the rows it changed.
  int64_t ExecSQL();
  // The databases the open query uses.
  const std::set<std::string>& Schemas() const { return schemas_; }
  // Called when the data set opens and closes (Advantage keeps its
  // attached files while a data set holds them).
  std::function<void(TSqliteDataSet&, bool Opened)> OnState;

 protected:
  void Start() override;
  bool FetchRow() override;
  void Stop() override;

 private:
  TSqliteSession& session_;
  std::string sql_;
  std::vector<std::string> values_;
  std::string pasted_;
  sqlite3_stmt* stmt_ = nullptr;
  std::set<std::string> schemas_;
  std::vector<int> decimals_;
};

// The field type of a declared column type ("varchar(20)", "numeric(10,2)"...).
TFieldType SqliteFieldType(const std::string& DeclType, int* Decimals = nullptr);

}  // namespace zefa
