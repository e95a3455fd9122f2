// The "Advantage" link type. No Advantage client exists here: a connection
// is one SQLite connection of our own over the folder of tables. DBF files
// (dBase III/FoxPro with their memos) are read-only virtual tables; an ADT
// table X is our stand-in, an SQLite file "X.adt" holding table X, attached
// when a statement first names it.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drivers/access/sqlite_access.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/link_config.h"

namespace zefa {

enum TAdsServerType : uint8_t { stADS_LOCAL = 1, stADS_REMOTE = 2, stADS_AIS = 4 };
enum TAdsTableType : uint8_t { ttAdsADT, ttAdsCDX };

// A connection: its name (the registry's key that queries use), server
// types, path and table type.
class TAdsConnection {
 public:
  TAdsConnection();
  ~TAdsConnection();
  TAdsConnection(const TAdsConnection&) = delete;
  TAdsConnection& operator=(const TAdsConnection&) = delete;

  const std::string& Name() const { return name_; }
  uint8_t ServerTypes = 0;
  TAdsTableType TableType = ttAdsADT;
  std::string ConnectPath;

  void Connect();
  bool IsConnected() const { return session_.Connected(); }
  TSqliteSession& Session() { return session_; }
  // The names of the attached ADT files (least recently used first).
  std::vector<std::string> Attached() const { return {lru_.begin(), lru_.end()}; }

  // The connection registered under Name, or null.
  static TAdsConnection* Find(const std::string& Name);
  // The last number given to a connection name.
  static int LastNumber();

  // The data sets' use of attached files.
  void Hold(const std::set<std::string>& Schemas, int Delta);

 private:
  bool Resolve(const std::string& Table);
  std::string FileFor(const std::string& Table, const char* Ext) const;
  std::string name_;
  TSqliteSession session_;
  std::list<std::string> lru_;
  std::map<std::string, int> holds_;
};

class TILLink_Advantage : public TILLink {
 public:
  explicit TILLink_Advantage(TComponent* AOwner) : TILLink(AOwner) {}
  void beforeDestruction() override;

  void Disconnect() override;
  void Connect() override;
  int32_t ExecSQL(const std::string& SQL, int32_t ExpectedRows) override;
  void GetTableList(TStrings* List) override;
  void ListTables(TStrings* List) override;
  int32_t Generator(const std::string& Name, int32_t Increment) override;
  TILDataSet* CreateDataSet(const std::string& SQL, bool DoOpen, TStrings* Params) override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;

  TAdsConnection* Connection() const { return connection_.get(); }
  TAdsTableType TableType() const { return tableType_; }
  static const TILLinkClass& Class();

 private:
  TAdsConnection& Connected();
  std::unique_ptr<TAdsConnection> connection_;
  TAdsTableType tableType_ = ttAdsADT;
};

// The dialog "Database Connection Parameters" of the Advantage link.
class TformILConfigAdvantage {
 public:
  // What the Qt form calls back is virtual: the form lives in the dialogs
  // library and reaches the driver's code through the object.
  virtual ~TformILConfigAdvantage() = default;

  std::string editPath;
  std::vector<std::string> cmboTypeItems;  // sorted
  int cmboTypeIndex = -1;
  bool ckbxLocalServer = false, ckbxRemoteServer = false, ckbxAISServer = false;
  std::string editUsername, editPassword;

  void FormCreate();
  // OK needs a path and a database type.
  virtual bool actnOkUpdate() const;
  void Load(const std::string& Datasource, const std::string& Options, const std::string& Username,
            const std::string& Password);
  void Store(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password) const;

  static bool Execute(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password);
  static const TILConfigClass& Class();
  static bool (*ShowModal)(TformILConfigAdvantage& Form);
};

void InstallAdvantageForm();
// Makes the naming lock (the library's start-up does it).
void StartAdvantageUnit();

}  // namespace zefa
