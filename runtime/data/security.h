// Security controllers: data objects that tell whether a user name and
// password pair is valid, from a fixed list or from a data view.
#pragma once
#include <string>

#include "runtime/model/data_objects.h"

namespace zefa {

class TStrings;

// Owns its list from the constructor to beforeDestruction. GetUserList hands out that same list,
// so changes made through it take effect at the next IsValidUser, and the caller must not free it.
class TZefaSimpleSecurity : public TZefaBaseSecurity {
  ZF_CLASS(TZefaSimpleSecurity)
 public:
  explicit TZefaSimpleSecurity(TComponent* AOwner);
  void beforeDestruction() override;
  TStringList* GetUserList() const { return userList_; }
  // Copies the lines.
  void SetUserList(TStringList* Value);
  bool GetCaseMatters() const { return caseMatters_; }
  void SetCaseMatters(bool Value) { caseMatters_ = Value; }
  bool IsValidUser(const std::string& UserName, const std::string& Password) override;

 private:
  TStringList* userList_ = nullptr;
  // Applies to the password only; user names are compared without regard to case whatever its
  // value.
  bool caseMatters_ = false;
};

class TZefaLookupSecurity : public TZefaBaseSecurity {
  ZF_CLASS(TZefaLookupSecurity)
 public:
  using TZefaBaseSecurity::TZefaBaseSecurity;
  TZefaBaseDataView* GetDataView() const { return dataView_; }
  void SetDataView(TZefaBaseDataView* Value) { dataView_ = Value; }
  const std::string& GetUserField() const { return userField_; }
  void SetUserField(const std::string& Value) { userField_ = Value; }
  const std::string& GetPasswordField() const { return passwordField_; }
  void SetPasswordField(const std::string& Value) { passwordField_ = Value; }
  bool IsValidUser(const std::string& UserName, const std::string& Password) override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;

 private:
  // Not owned: it is never freed here, and Changing repoints it when the view is replaced.
  TZefaBaseDataView* dataView_ = nullptr;
  // Both field names must be set, or IsValidUser returns false without asking the view.
  std::string userField_;
  std::string passwordField_;
};

void DefineSecurityProps();
void SecurityRegister();

}  // namespace zefa
