/*
 * Lets a user edit a link's four connection strings through the configuration class registered for
 * its link type. TILConfig::Edit looks up that class and calls its Execute. The default form
 * copies the strings into its own fields, shows itself through the ShowModal hook and copies them
 * back only on acceptance.
 */
#include "runtime/data/links/link_config.h"

#include "runtime/classes/string_list.h"
#include "runtime/data/links/link_registration.h"

namespace zefa {

// The base class has no dialog: it reports false and leaves the strings untouched.
bool TILConfig::Execute(std::string&, std::string&, std::string&, std::string&) { return false; }

const TILConfigClass& TILConfig::Class() {
  static const TILConfigClass c{"TILConfig", &TILConfig::Execute};
  return c;
}

bool TILConfig::Edit(const std::string& LinkName, std::string& Datasource, std::string& Options,
                     std::string& Username, std::string& Password) {
  TILLinkRegistrationItem* item = TILLinkRegistration::EnsureLinks()->FindLink(LinkName, true);
  // A link type may be registered without a configuration class; that gives the same false as a
  // cancelled dialog.
  if (!item->ConfigClass || !item->ConfigClass->Execute) return false;
  return item->ConfigClass->Execute(Datasource, Options, Username, Password);
}

// Null until a user interface installs its function; until then the default form's Execute returns
// false.
bool (*TformILConfigDefault::ShowModal)(TformILConfigDefault& Form) = nullptr;

void TformILConfigDefault::Load(const std::string& Datasource, const std::string& Options, const std::string& Username,
                                const std::string& Password) {
  editDatasource = Datasource;
  memoOptions = Options;
  editUsername = Username;
  editPassword = Password;
}

void TformILConfigDefault::Store(std::string& Datasource, std::string& Options, std::string& Username,
                                 std::string& Password) const {
  Datasource = editDatasource;
  // The memo's lines, each ended by a line break (a last line without one
  // is still a line).
  TStringList lines;
  lines.SetText(memoOptions);
  Options = lines.Text();
  Username = editUsername;
  Password = editPassword;
}

bool TformILConfigDefault::Execute(std::string& Datasource, std::string& Options, std::string& Username,
                                   std::string& Password) {
  TformILConfigDefault form;
  form.Load(Datasource, Options, Username, Password);
  // The form holds copies, so a missing hook or a cancelled dialog leaves the caller's strings as
  // they were.
  if (!ShowModal || !ShowModal(form)) return false;
  form.Store(Datasource, Options, Username, Password);
  return true;
}

const TILConfigClass& TformILConfigDefault::Class() {
  static const TILConfigClass c{"TformILConfigDefault", &TformILConfigDefault::Execute};
  return c;
}

}  // namespace zefa
