// The "ADO" link type: connections described by one OLE DB style connection
// string (given directly or through a data link file), served by our own
// providers: "SQLite" (Data Source= a database file) and "MSDASQL" (DSN= or
// Driver=, through the unixODBC driver manager). No OLE DB runtime exists
// here.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "drivers/access/connection_string.h"
#include "drivers/access/row_data_set.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/link_config.h"

namespace zefa {

// What a provider does for the link.
class TAdoProvider {
 public:
  virtual ~TAdoProvider() = default;
  // SQL with its parameter references replaced as the back end needs.
  virtual TILDataSet* Query(const std::string& SQL, TStrings* Params) = 0;
  // Runs SQL; the rows it changed.
  virtual int64_t Execute(const std::string& SQL) = 0;
  // Names of the tables schema's rows with their TABLE_TYPE.
  virtual std::vector<std::pair<std::string, std::string>> Tables() = 0;
  virtual std::vector<std::string> Views() = 0;
  virtual std::vector<std::string> Procedures() = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
};

// The provider a connection string names, connected; a "FILE NAME=" entry
// is replaced by the data link file's string (its other entries win).
std::unique_ptr<TAdoProvider> ConnectProvider(const std::string& ConnectionString);

class TILLink_ADO : public TILLink {
 public:
  explicit TILLink_ADO(TComponent* AOwner) : TILLink(AOwner) {}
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
  TAdoProvider& Provider();
  std::unique_ptr<TAdoProvider> provider_;
};

// The folder of data link files: $XDG_DATA_HOME/zefa4/datalinks (else
// ~/.local/share/zefa4/datalinks).
std::string DataLinkFolder();

// The connection-string properties dialog as a model: the provider and the
// other entries as a key/value grid.
class TformConnectionProperties {
 public:
  std::string Provider;
  std::vector<std::pair<std::string, std::string>> Grid;

  // From a connection string (an unreadable one gives an empty grid).
  void Load(const std::string& ConnectionString);
  std::string ConnectionString() const;
  static bool (*ShowModal)(TformConnectionProperties& Form);
};

// The dialog "Database Connection Parameters" of the ADO link as a model.
class TformILConfigADO {
 public:
  // What the Qt form calls back is virtual: the form lives in the dialogs
  // library and reaches the driver's code through the object.
  virtual ~TformILConfigADO() = default;

  bool radoDataLinkFile = true;
  std::vector<std::string> cmboDataLinkFileItems;
  std::string cmboDataLinkFileText;
  std::string editConnectionString;

  void FormCreate();
  bool ComboEnabled() const { return radoDataLinkFile; }
  bool ConnectionStringEnabled() const { return !radoDataLinkFile; }
  virtual bool actnOkUpdate() const;
  void Load(const std::string& Datasource);
  void Store(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password) const;
  // The file browser (the file-dialog service) and the properties dialog.
  virtual void butnBrowseDataLinkFileClick();
  virtual void butnBuildConnectionStringClick();

  static bool Execute(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password);
  static const TILConfigClass& Class();
  static bool (*ShowModal)(TformILConfigADO& Form);
};

void InstallAdoForms();

}  // namespace zefa
