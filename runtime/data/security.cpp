/*
 * Decides whether a user name and password pair is valid, in two ways behind the same IsValidUser
 * call: one controller searches name=password lines it holds itself, the other asks a data view
 * for the password stored beside the user name. Both refuse an empty password at the start, so an
 * entry whose stored password is empty never lets a user in. The Define function describes the
 * properties of both classes, and the Register function announces the classes and those properties
 * by name.
 */
#include "runtime/data/security.h"

#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_view.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/classes/translation.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/paper_sizes.h"
#include "runtime/classes/shades.h"
#include "runtime/classes/cursor_stack.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/engine_base.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaSimpleSecurity, TZefaBaseSecurity, "security")
ZF_DEFINE_CLASS(TZefaLookupSecurity, TZefaBaseSecurity, "security")

TZefaSimpleSecurity::TZefaSimpleSecurity(TComponent* AOwner) : TZefaBaseSecurity(AOwner), userList_(new TStringList) {}

// The list outlives the base class's own teardown and is freed last. IsValidUser and SetUserList
// both use it, so neither may be called after this.
void TZefaSimpleSecurity::beforeDestruction() {
  TZefaBaseSecurity::beforeDestruction();
  FreeAndNil(userList_);
}

void TZefaSimpleSecurity::SetUserList(TStringList* Value) {
  // Assign fills the existing list, so userList_ keeps its address and the caller keeps its own
  // list. Null leaves the present lines in place.
  if (Value && Value != userList_) userList_->Assign(Value);
}

bool TZefaSimpleSecurity::IsValidUser(const std::string& UserName, const std::string& Password) {
  if (Password.empty()) return false;
  std::string stored;
  for (int i = 0; i < userList_->Count(); ++i) {
    const std::string& line = userList_->Get(i);
    // The first '=' splits the line, so a password may contain one: "ann=a=b" gives the name "ann"
    // and the password "a=b". Lines without '=' are passed over, and of duplicate names the first
    // one counts.
    const size_t eq = line.find('=');
    if (eq != std::string::npos && SameText(line.substr(0, eq), UserName)) {
      stored = line.substr(eq + 1);
      break;
    }
  }
  // An unknown name leaves stored empty, which can't equal the non-empty Password, so it needs no
  // test of its own.
  return caseMatters_ ? stored == Password : SameText(stored, Password);
}

bool TZefaLookupSecurity::IsValidUser(const std::string& UserName, const std::string& Password) {
  if (Password.empty() || UserName.empty() || userField_.empty() || passwordField_.empty() || !dataView_) return false;
  TZefaDataField* field = dataView_->FieldByName(userField_);
  std::string result;
  if (!dataView_->Lookup(UserName, field, userField_, passwordField_, "", result)) return false;
  // An expression naming something unknown evaluates to a marker, never a
  // password.
  if (result.find("(invalid)") != std::string::npos) return false;
  // Case counts here, with no setting to relax it.
  return result == Password;
}

void TZefaLookupSecurity::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaBaseSecurity::Changing(Old, New);
  // A null New, or one that isn't a data view, leaves dataView_ null, and IsValidUser then refuses
  // everyone.
  if (Old && static_cast<TZefaComponent*>(dataView_) == Old) dataView_ = dynamic_cast<TZefaBaseDataView*>(New);
}

void DefineSecurityProps() {
  auto& ss = const_cast<TClassInfo&>(TZefaSimpleSecurity::StaticClass());
  // Both classes are filled in one go, so a property on the first shows that both are done and a
  // second call adds nothing twice.
  if (!ss.OwnProps().empty()) return;
  ss.AddProp(MakeProp<&TZefaSimpleSecurity::GetUserList, &TZefaSimpleSecurity::SetUserList>(
      "UserList", TStrings::StaticClass().TypeInfo()));
  ss.AddProp(MakeProp<&TZefaSimpleSecurity::GetCaseMatters, &TZefaSimpleSecurity::SetCaseMatters>(
                 "CaseMatters", TypeInfoBoolean()))
      .Default = 0;
  auto& ls = const_cast<TClassInfo&>(TZefaLookupSecurity::StaticClass());
  ls.AddProp(MakeProp<&TZefaLookupSecurity::GetDataView, &TZefaLookupSecurity::SetDataView>(
                 "DataView", TZefaBaseDataView::StaticClass().TypeInfo()))
      .Default = 0;
  ls.AddProp(MakeProp<&TZefaLookupSecurity::GetUserField, &TZefaLookupSecurity::SetUserField>(
      "UserField", TypeInfoZefaFieldName()));
  ls.AddProp(MakeProp<&TZefaLookupSecurity::GetPasswordField, &TZefaLookupSecurity::SetPasswordField>(
      "PasswordField", TypeInfoZefaFieldName()));
}

void SecurityRegister() {
  RegisterZefaComponents("", {&TZefaSimpleSecurity::StaticClass(), &TZefaLookupSecurity::StaticClass()});
  RegisterZefaDataObject("Simple Security Controller", &TZefaSimpleSecurity::StaticClass());
  RegisterZefaDataObject("Data Lookup Security Controller", &TZefaLookupSecurity::StaticClass());
  RegisterZefaProperties(&TZefaSimpleSecurity::StaticClass(), "UserList", "CaseMatters", "", "");
  RegisterZefaProperties(&TZefaLookupSecurity::StaticClass(), "DataView;UserField;PasswordField", "", "", "");
  const TClassInfo* ss = &TZefaSimpleSecurity::StaticClass();
  const TClassInfo* ls = &TZefaLookupSecurity::StaticClass();
  SetPropDesc(ss, "UserList", Trans("Defines the list of valid username=password pairs."));
  SetPropDesc(ss, "CaseMatters", Trans("Determines whether case matters for the password."));
  SetPropDesc(ls, "DataView",
              Trans("Defines the default dataview that will be used for the UserField and PasswordField properties."));
  SetPropDesc(ls, "UserField", Trans("Defines the data field to compare against the provided user name."));
  SetPropDesc(ls, "PasswordField", Trans("Defines the data field to compare against the provided password."));
}

}  // namespace zefa
