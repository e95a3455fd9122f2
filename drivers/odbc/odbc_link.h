// The "ODBC" link type: connections to data sources of the unixODBC driver
// manager, and the driver's connection dialog model.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/data/links/link.h"
#include "runtime/data/links/link_config.h"

namespace zefa {

// An error of the driver manager or of the data source, with its
// diagnostic records.
class EODBCError : public std::runtime_error {
 public:
  explicit EODBCError(const std::string& msg) : std::runtime_error(msg) {}
};

class TOdbcStatementCache;

class TILLink_ODBC : public TILLink {
 public:
  explicit TILLink_ODBC(TComponent* AOwner) : TILLink(AOwner) {}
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
  SQLHDBC ConnectionHandle();
  void EndTransaction(SQLSMALLINT How);
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC hdbc_ = SQL_NULL_HDBC;
  // Statements prepared on this connection, kept for queries that come again
  // with other key values (a detail query per master row). Shared with the
  // data sets that use them, which may outlive a disconnect.
  std::shared_ptr<TOdbcStatementCache> statements_;
  // The back end's SQL, for the parameters put into the text.
  TSqlDialect dialect_;
  // Rows a fetch of the connection's queries hands over (see FetchRows).
  SQLULEN fetchRows_ = 0;
  // Whether the driver guesses the types of computed columns from a row.
  bool typesByRow_ = false;
};

// The data source names the driver manager knows (user and system), in its
// order.
std::vector<std::string> OdbcDataSourceNames();

// The dialog "ODBC Connection Parameters" as a model.
class TformILConfigODBC {
 public:
  std::vector<std::string> cbDataSourceItems;
  int cbDataSourceIndex = -1;
  std::string cbDataSourceText;
  std::string memoParams, editUsername, editPassword;

  // The form's creation: the list filled from the driver manager, its first
  // entry selected.
  void FormCreate();
  void Load(const std::string& Datasource, const std::string& Options, const std::string& Username,
            const std::string& Password);
  void Store(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password) const;

  static bool Execute(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password);
  static const TILConfigClass& Class();
  static bool (*ShowModal)(TformILConfigODBC& Form);
};

// Lets the dialog show its Qt form (odbc_dialog.cpp).
void InstallOdbcForm();

}  // namespace zefa
