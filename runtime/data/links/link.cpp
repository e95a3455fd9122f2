/*
 * Supplies the driver-independent part of a database link: opening and closing it, default
 * listings, transaction counting and parameter substitution. SetActive drives the driver's Connect
 * and Disconnect and keeps Active in step with them. GetFieldList works through the driver's
 * CreateDataSet, while CreateLink finds a registered link type by name and has it build the
 * object.
 */
#include "runtime/data/links/link.h"

#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/data/links/link_registration.h"

namespace zefa {

TILField* TILDataSet::FindField(const std::string& Name) const {
  for (int i = 0; i < FieldCount(); ++i)
    if (SameText(Field(i)->FieldName(), Name)) return Field(i);
  return nullptr;
}

// Disconnect is pure virtual in this class, so it must run while the driver's part of the object
// still exists; a base destructor would be too late.
void TILLink::beforeDestruction() {
  SetActive(false);
  TComponent::beforeDestruction();
}

// Turns order items into "order items" and leaves names without a space alone. The length test
// keeps a lone quote character from counting as both opening and closing quote.
void TILLink::QuoteNames(TStrings* List) {
  for (int i = 0; i < List->Count(); ++i) {
    const std::string s = List->Get(i);
    // An entry already in double quotes (a driver's own identifier) stays.
    const bool quoted = s.size() >= 2 && s.front() == '"' && s.back() == '"';
    if (!quoted && s.find(' ') != std::string::npos) List->Put(i, '"' + s + '"');
  }
}

void TILLink::GetFieldList(const std::string& Table, TStrings* List) {
  // The condition 0=1 yields the columns without any rows. The query runs before List is cleared,
  // so if it throws, the list keeps its old content.
  TOwned<TILDataSet> ds(CreateDataSet("select * from " + Table + " where 0=1", true, nullptr));
  List->Clear();
  List->Add("*");
  for (int i = 0; i < ds->FieldCount(); ++i) List->Add(ds->Field(i)->FieldName());
}

void TILLink::GetViewList(TStrings* List) { List->Clear(); }
void TILLink::GetStoredProcList(TStrings* List) { List->Clear(); }
void TILLink::StartTransaction() { ++TransactionDepth; }
void TILLink::Commit() { --TransactionDepth; }
void TILLink::Rollback() { --TransactionDepth; }

void TILLink::SetActive(bool Value) {
  if (Value == Active) return;
  if (Value) Connect();
  else Disconnect();
  // Reached only when Connect or Disconnect returned; an exception leaves Active at its previous
  // value.
  Active = Value;
}

TILLink* TILLink::CreateLink(const std::string& LinkName, TComponent* Owner) {
  TILLinkRegistrationItem* item = TILLinkRegistration::EnsureLinks()->FindLink(LinkName, true);
  return item->NewLink(Owner);
}

void RaiseRowCountMismatch() { throw Exception("Row count mismatch."); }

std::string ReplaceParam(const std::string& S, const std::string& Name, const std::string& Value) {
  return SubstituteParams(S, {{Name, Value}}, TSqlDialect::Standard()).Text;
}

std::string TILLink::ApplyParams(const std::string& SQL, TStrings* Params, const TSqlDialect& Dialect) {
  // Without a parameter list the SQL is returned unchanged, with its ":name" references still in
  // it.
  if (!Params) return SQL;
  return SubstituteParams(SQL, ParamValues(Params), Dialect).Text;
}

}  // namespace zefa
