/*
 * Runs a link's statements, lists and data sets on one Firebird attachment, and converts a
 * datasource string to and from the fields of its connection dialog. Connect creates the
 * attachment together with an idle transaction; StartTransaction makes that transaction active,
 * and ExecSQL then works inside it instead of in one of its own. Attachment() is the common gate
 * that raises when the link is not connected. On the dialog side the order is FormCreate, Load,
 * the installed ShowModal, then Store. DriverUnits makes both halves known under the name "IBO".
 */
#include "drivers/ibo/ibo_link.h"

#include <algorithm>

#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/data/links/link_registration.h"

namespace zefa {

void TILLink_IBO::beforeDestruction() {
  SetActive(false);
  TILLink::beforeDestruction();
}

// The attachment is kept only once Attach has succeeded. When it throws, both members stay null
// after Disconnect, and later calls raise "not connected".
void TILLink_IBO::Connect() {
  Disconnect();
  auto db = std::make_unique<TFbAttachment>();
  db->Attach(Datasource, Username, Password);
  db_ = std::move(db);
  tx_ = std::make_unique<TFbTransaction>();
}

// The transaction goes first: its destructor rolls back when still active, which needs the
// attachment alive.
void TILLink_IBO::Disconnect() {
  tx_.reset();
  db_.reset();
}

TFbAttachment& TILLink_IBO::Attachment() {
  if (!db_) throw EFirebirdError("The link is not connected.");
  return *db_;
}

// Inside the link's transaction the commit is left to the caller. Otherwise a local one is
// committed here, and if Execute throws, its destructor rolls back. An ExpectedRows of -1 accepts
// whatever count comes back.
int32_t TILLink_IBO::ExecSQL(const std::string& SQL, int32_t ExpectedRows) {
  TFbAttachment& db = Attachment();
  TFbDataSet ds(db, nullptr, SQL);
  int64_t rows;
  if (tx_->Active()) rows = ds.Execute(*tx_);
  else {
    TFbTransaction own(db, TFbTransaction::ReadWrite);
    rows = ds.Execute(own);
    own.Commit();
  }
  if (ExpectedRows != -1 && rows != ExpectedRows) RaiseRowCountMismatch();
  return static_cast<int32_t>(rows);
}

// A view has a non-null rdb$view_blr, a table a null one; a null system flag counts as a user's
// relation. List is cleared only after the query opened, so a failing query leaves it as it was.
void TILLink_IBO::Relations(TStrings* List, bool Views) {
  TOwned<TILDataSet> ds(CreateDataSet(
      std::string("select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) <> 1 and "
                  "rdb$view_blr is ") +
          (Views ? "not null" : "null") + " order by rdb$relation_name",
      true, nullptr));
  List->Clear();
  for (; !ds->Eof(); ds->Next()) List->Add(FirebirdIdentifier(ds->Field(0)->AsString()));
}

void TILLink_IBO::ListTables(TStrings* List) { Relations(List, false); }
void TILLink_IBO::GetViewList(TStrings* List) { Relations(List, true); }

void TILLink_IBO::GetTableList(TStrings* List) {
  ListTables(List);
  QuoteNames(List);
}

// Gen_ID adds Increment and returns the new value. Firebird keeps generators outside transaction
// control, so the step lasts although nothing is committed here.
int32_t TILLink_IBO::Generator(const std::string& Name, int32_t Increment) {
  // Firebird has no table Dual; its one-row table is RDB$DATABASE.
  TOwned<TILDataSet> ds(CreateDataSet(
      "Select Gen_ID(" + Name + ", " + std::to_string(Increment) + ") from RDB$DATABASE", true, nullptr));
  return ds->Field(0)->AsInteger();
}

// The holder frees the data set when Open throws; on success the caller owns it.
TILDataSet* TILLink_IBO::CreateDataSet(const std::string& SQL, bool DoOpen, TStrings* Params) {
  TOwned<TFbDataSet> ds(new TFbDataSet(Attachment(), tx_.get(), ApplyParams(SQL, Params, TSqlDialect::Firebird())));
  if (DoOpen) ds->Open();
  return ds.release();
}

void TILLink_IBO::StartTransaction() {
  tx_->Start(Attachment(), TFbTransaction::ReadWrite);
  TILLink::StartTransaction();
}

// Attachment() is called for its check alone: tx_ is null while the link is disconnected.
void TILLink_IBO::Commit() {
  Attachment();
  tx_->Commit();
  TILLink::Commit();
}

void TILLink_IBO::Rollback() {
  Attachment();
  tx_->Rollback();
  TILLink::Rollback();
}

const TILLinkClass& TILLink_IBO::Class() {
  static const TILLinkClass c{"TILLink_IBO", [](TComponent* Owner) -> TILLink* { return Create<TILLink_IBO>(Owner); }};
  return c;
}

// The dialog.

bool (*TformILConfigInterbase::ShowModal)(TformILConfigInterbase& Form) = nullptr;

// Sorting by text gives Local, NetBios, TCP/IP, so positions differ from codes: ibTCPIP is 1 but
// stands at index 2. Go through SelectProtocol and Protocol to convert.
void TformILConfigInterbase::FormCreate() {
  cmboProtocolItems = {{"Local", ibLocal}, {"TCP/IP", ibTCPIP}, {"NetBios", ibNetBios}};
  std::sort(cmboProtocolItems.begin(), cmboProtocolItems.end());
  SelectProtocol(ibLocal);
}

int TformILConfigInterbase::Protocol() const {
  return cmboProtocolIndex >= 0 && cmboProtocolIndex < static_cast<int>(cmboProtocolItems.size())
             ? cmboProtocolItems[static_cast<size_t>(cmboProtocolIndex)].second
             : ibLocal;
}

void TformILConfigInterbase::SelectProtocol(int Code) {
  for (size_t i = 0; i < cmboProtocolItems.size(); ++i)
    if (cmboProtocolItems[i].second == Code) cmboProtocolIndex = static_cast<int>(i);
}

bool TformILConfigInterbase::actnOkUpdate() const {
  if (Protocol() == ibLocal) return !Trim(editFile).empty();
  return !Trim(editFile).empty() && !Trim(editServer).empty();
}

void TformILConfigInterbase::Load(const std::string& D, const std::string& Username, const std::string& Password) {
  editServer.clear();
  editFile = D;
  SelectProtocol(ibLocal);
  if (D.size() >= 2 && D[0] == '\\' && D[1] == '\\') {
    const std::string rest = D.substr(2);
    const size_t slash = rest.find('\\');
    if (slash != std::string::npos) {
      editServer = rest.substr(0, slash);
      editFile = rest.substr(slash + 1);
      SelectProtocol(ibNetBios);
    }
  } else {
    // A path without "server:" in front is local, whatever its slashes.
    const size_t colon = D.find(':');
    if (colon != std::string::npos) {
      const std::string rest = D.substr(colon + 1);
      // Something path-like must follow the first colon: "srv:/db/x.gdb" gives server "srv", while
      // "C:\db\x.gdb" leaves "\db\x.gdb", with neither ":" nor "/", and stays local.
      if (rest.find_first_of(":/") != std::string::npos) {
        editServer = D.substr(0, colon);
        editFile = rest;
        SelectProtocol(ibTCPIP);
      }
    }
  }
  editUsername = Username;
  editPassword = Password;
}

// Joins what Load split. Server and file are trimmed, but user name and password pass unchanged,
// since blanks may belong to them.
void TformILConfigInterbase::Store(std::string& Datasource, std::string& Options, std::string& Username,
                                   std::string& Password) const {
  switch (Protocol()) {
    case ibTCPIP: Datasource = Trim(editServer) + ":" + Trim(editFile); break;
    case ibNetBios: Datasource = "\\\\" + Trim(editServer) + "\\" + Trim(editFile); break;
    default: Datasource = Trim(editFile); break;
  }
  Options.clear();
  Username = editUsername;
  Password = editPassword;
}

void TformILConfigInterbase::butnBrowseFileClick() {
  platform::FileDialogRequest r;
  r.Title = "Select Database File";
  r.Filter = "Interbase Databases|*.gdb|Firebird Databases|*.fdb|All Files|*.*";
  r.DefaultExt = "gdb";
  r.MustExist = true;
  r.FileName = Trim(editFile);
  if (platform::Services().FileDialog(r)) editFile = r.FileName;
}

// With no form installed or a cancelled one, Store is not reached and the caller's four strings
// keep their values.
bool TformILConfigInterbase::Execute(std::string& Datasource, std::string& Options, std::string& Username,
                                     std::string& Password) {
  TformILConfigInterbase form;
  form.FormCreate();
  form.Load(Datasource, Username, Password);
  if (!ShowModal || !ShowModal(form)) return false;
  form.Store(Datasource, Options, Username, Password);
  return true;
}

const TILConfigClass& TformILConfigInterbase::Class() {
  static const TILConfigClass c{"TformILConfigInterbase", &TformILConfigInterbase::Execute};
  return c;
}

void DriverUnits() {
  InstallInterbaseForm();
  TILLinkRegistration::RegisterLink("IBO", &TILLink_IBO::Class(), &TformILConfigInterbase::Class());
}

}  // namespace zefa
