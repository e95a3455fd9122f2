// The "Oracle" link type. No Oracle client exists here: a session layer of
// our own runs the link on PostgreSQL through libpq. A database alias names
// a libpq connection string in $XDG_CONFIG_HOME/zefa4/oracle_aliases.conf
// ("NAME = conninfo" lines, names without case). The link only reads.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "drivers/access/pq_access.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/link_config.h"

namespace zefa {

// The alias file and its entries (in file order).
std::string OracleAliasFile();
std::vector<std::pair<std::string, std::string>> OracleAliases();
// The conninfo of Alias (without case); an error when there is none.
std::string OracleConninfo(const std::string& Alias);

class TOracleSession {
 public:
  std::string LogonUsername, LogonPassword, LogonDatabase;
  // Logs on under the process-wide logon lock and makes the catalog view
  // all_tables (owner: the upper-cased owning role; table_name).
  void LogOn();
  void LogOff() { pq_.Close(); }
  bool Connected() const { return pq_.Connected(); }
  TPqSession& Pq() { return pq_; }

 private:
  TPqSession pq_;
};

class TILLink_Oracle : public TILLink {
 public:
  explicit TILLink_Oracle(TComponent* AOwner) : TILLink(AOwner) {}
  void beforeDestruction() override;

  void Disconnect() override;
  void Connect() override;
  int32_t ExecSQL(const std::string& SQL, int32_t ExpectedRows) override;
  void GetTableList(TStrings* List) override;
  void ListTables(TStrings* List) override;
  void GetViewList(TStrings* List) override;
  void GetStoredProcList(TStrings* List) override;
  int32_t Generator(const std::string& Name, int32_t Increment) override;
  TILDataSet* CreateDataSet(const std::string& SQL, bool DoOpen, TStrings* Params) override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;

  static const TILLinkClass& Class();

 private:
  std::unique_ptr<TOracleSession> session_;
};

// The dialog "Database Connection Parameters" of the Oracle link.
class TformILConfigOracle {
 public:
  // What the Qt form calls back is virtual: the form lives in the dialogs
  // library and reaches the driver's code through the object.
  virtual ~TformILConfigOracle() = default;

  std::vector<std::string> cboxDatabaseItems;
  std::string cboxDatabaseText;
  int cboxDatabaseIndex = -1;
  std::string editUsername, editPassword;

  void FormCreate();
  virtual bool actnOkUpdate() const;
  void Load(const std::string& Datasource, const std::string& Username, const std::string& Password);
  void Store(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password) const;

  static bool Execute(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password);
  static const TILConfigClass& Class();
  static bool (*ShowModal)(TformILConfigOracle& Form);
};

void InstallOracleForm();
// Makes the logon lock (the library's start-up does it).
void StartOracleUnit();

}  // namespace zefa
