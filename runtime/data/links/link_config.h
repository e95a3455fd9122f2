// The connection dialogs of link types: what the registry records of one
// (its name and its Execute), the host's Edit, and the default dialog's
// model. Dialogs are shown through a runner that a GUI fills; without one
// Execute answers as a cancelled dialog would.
#pragma once
#include <string>

namespace zefa {

// A dialog class: Execute edits the four connection strings and answers
// whether the user confirmed (the strings change only then).
struct TILConfigClass {
  const char* Name;
  bool (*Execute)(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password);
};

class TILConfig {
 public:
  // The base dialog: False, nothing changed.
  static bool Execute(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password);
  static const TILConfigClass& Class();
  // Host side: the dialog of the registered link type LinkName.
  static bool Edit(const std::string& LinkName, std::string& Datasource, std::string& Options, std::string& Username,
                   std::string& Password);
};

// The default dialog ("Database Connection Parameters"), as a model: the
// four texts its controls hold.
class TformILConfigDefault {
 public:
  std::string editDatasource, memoOptions, editUsername, editPassword;

  // Fills the controls from the strings.
  void Load(const std::string& Datasource, const std::string& Options, const std::string& Username,
            const std::string& Password);
  // What OK gives back: nothing trimmed, every memo line followed by a line
  // break (an empty memo gives an empty text).
  void Store(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password) const;

  static bool Execute(std::string& Datasource, std::string& Options, std::string& Username, std::string& Password);
  static const TILConfigClass& Class();

  // Shows the form modally and answers whether it closed with OK; null
  // means no GUI (the dialog counts as cancelled).
  static bool (*ShowModal)(TformILConfigDefault& Form);
};

// Fills TformILConfigDefault::ShowModal with the Qt form (a driver's entry
// unit does it when the library loads).
void InstallDefaultForm();

}  // namespace zefa
