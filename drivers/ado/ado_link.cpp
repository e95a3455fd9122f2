#include "drivers/ado/ado_link.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "drivers/access/sqlite_access.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/data/links/link_registration.h"
#include "platform/services.h"

namespace zefa {

std::unique_ptr<TAdoProvider> OdbcProvider(const TConnectionString& Settings);

namespace {

class TSqliteProvider : public TAdoProvider {
 public:
  explicit TSqliteProvider(const std::string& File) {
    if (File.empty()) throw EAccessError("The SQLite provider needs a \"Data Source\".");
    session_.Open(File, false);
  }
  TILDataSet* Query(const std::string& SQL, TStrings* Params) override {
    const std::vector<TParamValue> params = ParamValues(Params);
    if (params.empty()) return new TSqliteDataSet(session_, SQL);
    const TSqlDialect dialect = TSqlDialect::Sqlite();
    return new TSqliteDataSet(session_, SubstituteParams(SQL, params, dialect, TPlaceholder::Question),
                              SubstituteParams(SQL, params, dialect).Text);
  }
  int64_t Execute(const std::string& SQL) override { return session_.Execute(SQL); }
  std::vector<std::pair<std::string, std::string>> Tables() override {
    std::vector<std::pair<std::string, std::string>> out;
    TSqliteDataSet ds(session_,
                      "select name, case type when 'view' then 'VIEW' else 'TABLE' end from sqlite_schema "
                      "where type in ('table', 'view') and name not like 'sqlite\\_%' escape '\\' order by name");
    for (ds.Open(); !ds.Eof(); ds.Next()) out.emplace_back(ds.Field(0)->AsString(), ds.Field(1)->AsString());
    return out;
  }
  std::vector<std::string> Views() override {
    std::vector<std::string> out;
    for (const auto& [name, type] : Tables())
      if (type == "VIEW") out.push_back(name);
    return out;
  }
  std::vector<std::string> Procedures() override { return {}; }
  void StartTransaction() override { session_.StartTransaction(); }
  void Commit() override { session_.Commit(); }
  void Rollback() override { session_.Rollback(); }

 private:
  TSqliteSession session_;
};

}  // namespace

std::unique_ptr<TAdoProvider> ConnectProvider(const std::string& ConnectionString) {
  TConnectionString cs = TConnectionString::Parse(ConnectionString);
  if (cs.Has("File Name")) {
    TConnectionString file = TConnectionString::Parse(ReadDataLinkFile(cs.Value("File Name")));
    cs.Remove("File Name");
    for (const auto& [k, v] : cs.Items()) file.Set(k, v);
    cs = file;
  }
  const std::string provider = cs.Value("Provider", "MSDASQL");
  if (SameText(provider, "SQLite")) return std::make_unique<TSqliteProvider>(cs.Value("Data Source"));
  if (SameText(provider, "MSDASQL") || SameText(provider.substr(0, 8), "MSDASQL.")) return OdbcProvider(cs);
  throw EAccessError("Provider cannot be found. It may not be properly installed.");
}

void TILLink_ADO::beforeDestruction() {
  SetActive(false);
  TILLink::beforeDestruction();
}

void TILLink_ADO::Connect() {
  Disconnect();
  provider_ = ConnectProvider(Datasource);
}

void TILLink_ADO::Disconnect() { provider_.reset(); }

TAdoProvider& TILLink_ADO::Provider() {
  if (!provider_) throw EAccessError("The link is not connected.");
  return *provider_;
}

int32_t TILLink_ADO::ExecSQL(const std::string& SQL, int32_t ExpectedRows) {
  const int64_t rows = Provider().Execute(SQL);
  if (ExpectedRows != -1 && rows != ExpectedRows) RaiseRowCountMismatch();
  return static_cast<int32_t>(rows);
}

void TILLink_ADO::ListTables(TStrings* List) {
  const auto tables = Provider().Tables();
  List->Clear();
  for (const auto& [name, type] : tables)
    if (type == "TABLE" || type == "VIEW") List->Add(name);
}

void TILLink_ADO::GetTableList(TStrings* List) {
  ListTables(List);
  QuoteNames(List);
}

void TILLink_ADO::GetViewList(TStrings* List) {
  const auto views = Provider().Views();
  List->Clear();
  for (const std::string& v : views) List->Add(v);
}

void TILLink_ADO::GetStoredProcList(TStrings* List) {
  for (const std::string& p : Provider().Procedures()) List->Add(p);
}

int32_t TILLink_ADO::Generator(const std::string& Name, int32_t Increment) {
  TOwned<TILDataSet> ds(
      CreateDataSet("Select Gen_ID(" + Name + ", " + std::to_string(Increment) + ") from Dual", true, nullptr));
  return ds->Field(0)->AsInteger();
}

TILDataSet* TILLink_ADO::CreateDataSet(const std::string& SQL, bool DoOpen, TStrings* Params) {
  TOwned<TILDataSet> ds(Provider().Query(SQL, Params));
  if (DoOpen) ds->Open();
  return ds.release();
}

void TILLink_ADO::StartTransaction() {
  Provider().StartTransaction();
  TILLink::StartTransaction();
}

void TILLink_ADO::Commit() {
  Provider().Commit();
  TILLink::Commit();
}

void TILLink_ADO::Rollback() {
  Provider().Rollback();
  TILLink::Rollback();
}

const TILLinkClass& TILLink_ADO::Class() {
  static const TILLinkClass c{"TILLink_ADO", [](TComponent* Owner) -> TILLink* { return Create<TILLink_ADO>(Owner); }};
  return c;
}

std::string DataLinkFolder() {
  const char* data = getenv("XDG_DATA_HOME");
  std::string base;
  if (data && *data == '/') base = data;
  else {
    const char* home = getenv("HOME");
    base = std::string(home ? home : "") + "/.local/share";
  }
  return base + "/zefa4/datalinks";
}

// Dialogs.

bool (*TformConnectionProperties::ShowModal)(TformConnectionProperties& Form) = nullptr;

void TformConnectionProperties::Load(const std::string& ConnectionString) {
  Provider.clear();
  Grid.clear();
  try {
    const TConnectionString cs = TConnectionString::Parse(ConnectionString);
    for (const auto& [k, v] : cs.Items()) {
      if (SameText(k, "Provider")) Provider = v;
      else Grid.emplace_back(k, v);
    }
  } catch (const EAccessError&) {
    // An unreadable string is built anew.
  }
}

std::string TformConnectionProperties::ConnectionString() const {
  TConnectionString cs;
  if (!Trim(Provider).empty()) cs.Set("Provider", Trim(Provider));
  for (const auto& [k, v] : Grid)
    if (!Trim(k).empty()) cs.Set(Trim(k), v);
  return cs.Text();
}

bool (*TformILConfigADO::ShowModal)(TformILConfigADO& Form) = nullptr;

namespace {

constexpr const char kFileName[] = "FILE NAME=";

std::string FolderPart(const std::string& Path) {
  const size_t slash = Path.rfind('/');
  return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

// The combo's text for a data link file: its bare name when it lies in the
// data-link folder.
std::string ComboTextFor(const std::string& Path) {
  return FolderPart(Path) == DataLinkFolder() + "/" ? Path.substr(FolderPart(Path).size()) : Path;
}

}  // namespace

void TformILConfigADO::FormCreate() {
  cmboDataLinkFileItems.clear();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(DataLinkFolder(), ec)) {
    std::error_code typeError;
    if (!entry.is_regular_file(typeError)) continue;
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && SameText(name.substr(name.size() - 4), ".udl")) cmboDataLinkFileItems.push_back(name);
  }
  std::sort(cmboDataLinkFileItems.begin(), cmboDataLinkFileItems.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}

bool TformILConfigADO::actnOkUpdate() const {
  return radoDataLinkFile ? !Trim(cmboDataLinkFileText).empty() : !Trim(editConnectionString).empty();
}

void TformILConfigADO::Load(const std::string& Datasource) {
  radoDataLinkFile = true;
  if (Datasource.size() >= 10 && SameText(Datasource.substr(0, 10), kFileName)) {
    cmboDataLinkFileText = ComboTextFor(Datasource.substr(10));
  } else {
    editConnectionString = Datasource;
    radoDataLinkFile = false;
  }
}

void TformILConfigADO::Store(std::string& Datasource, std::string& Options, std::string& Username,
                             std::string& Password) const {
  if (!radoDataLinkFile) Datasource = Trim(editConnectionString);
  else {
    const std::string t = Trim(cmboDataLinkFileText);
    if (t.empty()) Datasource.clear();
    else if (!FolderPart(t).empty()) Datasource = kFileName + t;
    else Datasource = kFileName + DataLinkFolder() + "/" + t;
  }
  Options.clear();
  Username.clear();
  Password.clear();
}

void TformILConfigADO::butnBrowseDataLinkFileClick() {
  platform::FileDialogRequest r;
  r.Title = "Select Data Link File";
  r.Filter = "Data Link Files (*.udl)|*.udl";
  r.DefaultExt = "udl";
  const std::string text = Trim(cmboDataLinkFileText);
  const std::string folder = FolderPart(text).empty() ? DataLinkFolder() + "/" : FolderPart(text);
  r.FileName = folder + (FolderPart(text).empty() ? text : text.substr(folder.size()));
  r.MustExist = true;
  const std::string chosen = platform::Services().FileDialog(r) ? r.FileName : cmboDataLinkFileText;
  cmboDataLinkFileText = ComboTextFor(chosen);
}

void TformILConfigADO::butnBuildConnectionStringClick() {
  TformConnectionProperties props;
  props.Load(editConnectionString);
  if (TformConnectionProperties::ShowModal && TformConnectionProperties::ShowModal(props))
    editConnectionString = props.ConnectionString();
}

bool TformILConfigADO::Execute(std::string& Datasource, std::string& Options, std::string& Username,
                               std::string& Password) {
  TformILConfigADO form;
  form.FormCreate();
  form.Load(Datasource);
  if (!ShowModal || !ShowModal(form)) return false;
  form.Store(Datasource, Options, Username, Password);
  return true;
}

const TILConfigClass& TformILConfigADO::Class() {
  static const TILConfigClass c{"TformILConfigADO", &TformILConfigADO::Execute};
  return c;
}

void DriverUnits() {
  InstallAdoForms();
  TILLinkRegistration::RegisterLink("ADO", &TILLink_ADO::Class(), &TformILConfigADO::Class());
}

}  // namespace zefa
