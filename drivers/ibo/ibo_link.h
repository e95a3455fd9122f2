// The "IBO" link type: Firebird databases through the client library. A
// local path opens the embedded engine, "host:path" and "host/port:path" a
// server. Outside StartTransaction each ExecSQL commits at once and each
// data set reads in a read-only transaction of its own; inside it the
// link's statements and data sets share the link's transaction.
#pragma once
#include <memory>
#include <string>

#include "drivers/ibo/fb_access.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/link_config.h"

namespace zefa {

class TILLink_IBO : public TILLink {
 public:
  explicit TILLink_IBO(TComponent* AOwner) : TILLink(AOwner) {}
  void beforeDestruction() override;

  void Disconnect() override;
  void Connect() override;
  int32_t ExecSQL(const std::string& SQL, int32_t ExpectedRows) override;
  void GetTableList(TStrings* List) override;
  void ListTables(TStrings* List) override;
  void GetViewList(TStrings* List) override;
  int32_t Generator(const std::string& Name, int32_t Increment) override;
  TILDataSet* CreateDataSet(const std::string& SQL, bool DoOpen, TStrings* Params) override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;

  static const TILLinkClass& Class();

 private:
  void Relations(TStrings* List, bool Views);
  TFbAttachment& Attachment();
  std::unique_ptr<TFbAttachment> db_;
  std::unique_ptr<TFbTransaction> tx_;
};

// The protocols of the dialog: codes as the list items carry them.
enum TIBProtocol { ibLocal = 0, ibTCPIP = 1, ibNetBios = 2 };

// The dialog "Database Connection Parameters" of the IBO link.
class TformILConfigInterbase {
 public:
  // What the Qt form calls back is virtual: the form lives in the dialogs
  // library and reaches the driver's code through the object.
  virtual ~TformILConfigInterbase() = default;

  // The sorted list: its texts and the codes they carry.
  std::vector<std::pair<std::string, int>> cmboProtocolItems;
  int cmboProtocolIndex = -1;
  std::string editServer, editFile, editUsername, editPassword;

  void FormCreate();
  virtual int Protocol() const;
  void SelectProtocol(int Code);
  // What cmboProtocolChange enables.
  bool ServerEnabled() const { return Protocol() != ibLocal; }
  bool BrowseEnabled() const { return Protocol() == ibLocal; }
  virtual bool actnOkUpdate() const;
  void Load(const std::string& Datasource, const std::string& Username, const std::string& Password);
  void Store(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password) const;
  // The open dialog "Select Database File" (the file-dialog service).
  virtual void butnBrowseFileClick();

  static bool Execute(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password);
  static const TILConfigClass& Class();
  static bool (*ShowModal)(TformILConfigInterbase& Form);
};

void InstallInterbaseForm();

}  // namespace zefa
