/*
 * Serves the query builder's table list, field list and result query through one link taken from a
 * database object. The list readers and SetQuerySQL call AcquireLink first, which opens a closed
 * database and records that in opened_. DropLink hands the link back and closes the database just
 * when that flag is set. The result set is created from the link, so each path that gives up the
 * link frees the result set first.
 */
#include "designer/tools/query_builder/query_builder_wexo.h"

#include "runtime/classes/owned.h"
#include "runtime/data/database.h"
#include "runtime/data/links/link.h"
#include "runtime/model/zefa_errors.h"

namespace zefa::designer {

ZF_DEFINE_CLASS(TOQBEngineWexo, TOQBEngine, "query_builder_wexo")

TOQBEngineWexo::TOQBEngineWexo(TComponent* AOwner) : TOQBEngine(AOwner) {}

void TOQBEngineWexo::beforeDestruction() {
  FreeAndNil(ResultSet);
  DropLink();
  SetDatabase(nullptr);
  TOQBEngine::beforeDestruction();
}

void TOQBEngineWexo::SetDatabase(TZefaDatabase* Value) {
  if (Value == database_) return;
  if (database_) {
    FreeAndNil(ResultSet);
    DropLink();
    database_->RemoveFreeNotification(this);
  }
  database_ = Value;
  if (database_) database_->FreeNotification(this);
}

void TOQBEngineWexo::Notification(TComponent* AComponent, TOperation Operation) {
  TOQBEngine::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == database_) {
    // The database frees its links itself; the query goes before its link.
    FreeAndNil(ResultSet);
    Link = nullptr;
    opened_ = false;
    database_ = nullptr;
  }
}

// A database someone else opened lends a link all the same, without being
// opened or closed here: whether the engine closes it follows from whether
// it opened it, not from its open state.
void TOQBEngineWexo::AcquireLink() {
  if (Link) return;
  if (!database_) throw EZefaException("No database for the query builder");
  if (!database_->Active()) {
    database_->Open();
    opened_ = true;
  }
  try {
    Link = database_->GetLink();
  } catch (...) {
    // A database opened just above is closed again when no link comes, so the next call starts
    // from the same state as this one.
    if (opened_) database_->Close();
    opened_ = false;
    throw;
  }
}

void TOQBEngineWexo::DropLink() {
  if (!database_) return;
  if (Link) database_->ReleaseLink(Link);
  Link = nullptr;
  if (opened_) database_->Close();
  opened_ = false;
}

void TOQBEngineWexo::ReadTableList() {
  AcquireLink();
  TableList.Clear();
  Link->GetTableList(&TableList);
}

void TOQBEngineWexo::ReadFieldList(const std::string& TableName) {
  AcquireLink();
  FieldList.Clear();
  Link->GetFieldList(TableName, &FieldList);
}

void TOQBEngineWexo::SetQuerySQL(const std::string& SQL, TStrings* Params) {
  // Evaluation rewrites the list, so it works on a copy and the caller keeps its expressions.
  TStringList params;
  if (Params) params.Assign(Params);
  EvaluateParams(&params);
  AcquireLink();
  // The old result set goes only once a link is there; if CreateDataSet throws, ResultSet stays
  // null.
  FreeAndNil(ResultSet);
  ResultSet = Link->CreateDataSet(SQL, false, &params);
}

void TOQBEngineWexo::OpenResultQuery() {
  if (ResultSet) ResultSet->Open();
}

void TOQBEngineWexo::CloseResultQuery() {
  if (ResultSet) ResultSet->Close();
}

void TOQBEngineWexo::CloseConnection() {
  FreeAndNil(ResultSet);
  DropLink();
}

}  // namespace zefa::designer
