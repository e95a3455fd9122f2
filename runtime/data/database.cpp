#include "runtime/data/database.h"

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/link_registration.h"
#include "runtime/model/support_units.h"
#include "runtime/model/zefa_class.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaDBAuth, TPersistent, "database")
ZF_DEFINE_CLASS(TZefaDatabase, TZefaDataObject, "database")

void TZefaDBAuth::Setup(const std::string& Datasource, const std::string& Options, const std::string& Password,
                        const std::string& Username) {
  datasource_ = Datasource;
  options_ = Options;
  password_ = Password;
  username_ = Username;
}

void TZefaDBAuth::AssignTo(TPersistent* Dest) {
  if (auto* d = dynamic_cast<TZefaDBAuth*>(Dest)) {
    d->Setup(datasource_, options_, password_, username_);
    return;
  }
  TPersistent::AssignTo(Dest);
}

TZefaDatabase::TZefaDatabase(TComponent* AOwner)
    : TZefaDataObject(AOwner), authDesign_(Create<TZefaDBAuth>()), authRun_(Create<TZefaDBAuth>()) {}

void TZefaDatabase::beforeDestruction() {
  // The views told of the end (free notifications) close their queries and
  // give their links back while the list still exists.
  TZefaDataObject::beforeDestruction();
  std::vector<TLinkInfo> left;
  {
    std::lock_guard<std::mutex> g(lock_);
    left.swap(inUse_);
  }
  for (TLinkInfo& info : left) info.Link->free();
  FreeAndNil(authDesign_);
  FreeAndNil(authRun_);
}

void TZefaDatabase::SetAuthDesign(TZefaDBAuth* Value) {
  if (Value && Value != authDesign_) authDesign_->Assign(Value);
}

void TZefaDatabase::SetAuthRun(TZefaDBAuth* Value) {
  if (Value && Value != authRun_) authRun_->Assign(Value);
}

TILLink* TZefaDatabase::CreateLink() {
  TOwned<TILLink> link(TILLink::CreateLink(linkType_, nullptr));
  link->Datasource = authDesign_->GetDatasource();
  link->Username = authDesign_->GetUsername();
  link->Password = authDesign_->GetPassword();
  link->Options = authDesign_->GetOptions();
  link->Open();
  return link.release();
}

TILLink* TZefaDatabase::GetLink() {
  const std::thread::id me = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = inUse_.rbegin(); it != inUse_.rend(); ++it)
      if (it->ThreadId == me) {
        ++it->UseCount;
        return it->Link;
      }
  }
  // Connecting may take long: not under the lock. Only this thread adds
  // an entry for itself.
  TILLink* link = CreateLink();
  std::lock_guard<std::mutex> g(lock_);
  inUse_.push_back(TLinkInfo{link, me, 1});
  return link;
}

void TZefaDatabase::ReleaseLink(TILLink* Link) {
  TILLink* done = nullptr;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = inUse_.begin(); it != inUse_.end(); ++it)
      if (it->Link == Link) {
        if (--it->UseCount > 0) return;
        done = it->Link;
        inUse_.erase(it);
        break;
      }
  }
  // No idle pool exists in this system: a link no longer used is freed.
  if (done) done->free();
}

int32_t TZefaDatabase::UseCount() const {
  const std::thread::id me = std::this_thread::get_id();
  std::lock_guard<std::mutex> g(lock_);
  for (auto it = inUse_.rbegin(); it != inUse_.rend(); ++it)
    if (it->ThreadId == me) return it->UseCount;
  return 0;
}

void DefineDatabaseProps() {
  auto& au = const_cast<TClassInfo&>(TZefaDBAuth::StaticClass());
  if (!au.OwnProps().empty()) return;
  au.AddProp(MakeProp<&TZefaDBAuth::GetDatasource, &TZefaDBAuth::SetDatasource>("Datasource", TypeInfoString()));
  au.AddProp(MakeProp<&TZefaDBAuth::GetOptions, &TZefaDBAuth::SetOptions>("Options", TypeInfoString()));
  au.AddProp(MakeProp<&TZefaDBAuth::GetPassword, &TZefaDBAuth::SetPassword>("Password", TypeInfoString()));
  au.AddProp(MakeProp<&TZefaDBAuth::GetUsername, &TZefaDBAuth::SetUsername>("Username", TypeInfoString()));
  auto& db = const_cast<TClassInfo&>(TZefaDatabase::StaticClass());
  db.AddProp(MakeProp<&TZefaDatabase::GetAuthDesign, &TZefaDatabase::SetAuthDesign>(
      "AuthDesign", TZefaDBAuth::StaticClass().TypeInfo()));
  db.AddProp(MakeProp<&TZefaDatabase::GetAuthRun, &TZefaDatabase::SetAuthRun>(
      "AuthRun", TZefaDBAuth::StaticClass().TypeInfo()));
  db.AddProp(MakeProp<&TZefaDatabase::GetLinkPoolSize, &TZefaDatabase::SetLinkPoolSize>("LinkPoolSize",
                                                                                        TypeInfoInteger()))
      .Default = 0;
  db.AddProp(MakeProp<&TZefaDatabase::GetLinkType, &TZefaDatabase::SetLinkType>("LinkType", TypeInfoString()));
  // A report run shares the designer's database (and its links) instead of
  // copying it.
  db.SetClassFunction<bool(const TClassInfo&)>("IsSharedWithMaster", [](const TClassInfo&) { return true; });
}

void DatabaseRegister() {
  const TClassInfo* db = &TZefaDatabase::StaticClass();
  RegisterZefaComponents("", {db});
  RegisterZefaDataObject("Database Connection", db);
  RegisterZefaProperties(db, "Datasource;DesignDatasource;LinkType;Options;Password;Username", "", "", "");
  SetPropDesc(db, "AuthDesign",
              Trans("Defines the parameters used to establish a database connection when designing reports."));
  SetPropDesc(db, "AuthRun",
              Trans("Defines the parameters used to establish a database connection when the reports are deployed "
                    "to an application or reporting server."));
  SetPropDesc(db, "LinkPoolSize",
              Trans("The initial size of the connection pool to create when running on the reporting server."));
  SetPropDesc(db, "LinkType", Trans("The type of database connection to create."));
}

void LoadWexoLinks(void (*Report)(const std::string& Message, const std::string& Error)) {
  TILLinkRegistration::LoadLinkFolder(ProgramFolder() + "WexoLinks", Report);
}

void DeferWexoLinks(void (*Report)(const std::string& Message, const std::string& Error)) {
  TILLinkRegistration::DeferLinkFolder(ProgramFolder() + "WexoLinks", Report);
}

void InitZFDatabaseUnit() {
  DefineDatabaseProps();
  RegisterProc("ZFCL", DatabaseRegister);
}

void FinalizeILRegisterUnit() { TILLinkRegistration::FreeLinks(); }

}  // namespace zefa
