/*
 * Builds the list in up to two passes of one helper, each entry keeping the object of its source
 * entry. The runtime pass must come first, because the design-time pass looks in the list to see
 * which names are already there.
 */
#include "designer/program/connection_list.h"

#include "platform/services.h"
#include "runtime/classes/format.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"

namespace zefa::designer {

namespace {

// Runtime names stand here bare and design-time ones with their suffix, so a design-time "SALES"
// is left out when a runtime "Sales" is listed.
bool Listed(const TStrings& List, const std::string& Name) {
  for (int i = 0; i < List.Count(); ++i)
    if (SameText(List.Get(i), Name)) return true;
  return false;
}

void Walk(TStrings& List, const TStrings* Source, bool Design, bool Warn) {
  if (!Source) return;
  // Starting from the placeholder keeps a first entry with that same text out of the list.
  std::string previous = "(" + Trans("empty") + ")";
  const char* warning = Design ? "Warning!  Duplicate Design-time Data Connections found with name \"%s\""
                               : "Warning!  Duplicate Runtime Data Connections found with name \"%s\"";
  for (int i = 0; i < Source->Count(); ++i) {
    const std::string& name = Source->Get(i);
    // Only neighbours are compared, case included, so equal names must stand together in the
    // source to be seen as repeats.
    if (name != previous) {
      if (!Design)
        List.AddObject(name, Source->GetObject(i));
      else if (!Listed(List, name))
        List.AddObject(name + " (DT)", Source->GetObject(i));
    } else if (Warn) {
      platform::Services().MessageBox(platform::MsgKind::Warning, Trans(Format(warning, {name})), platform::mbOK,
                                      platform::mrOk);
    }
    previous = name;
  }
}

}  // namespace

void FillConnectionList(TStrings& List, const TStrings* Runtime, const TStrings* Design, bool ShowRuntime,
                        bool ShowDesign, bool Warn) {
  List.Clear();
  if (ShowRuntime) Walk(List, Runtime, false, Warn);
  if (ShowDesign) Walk(List, Design, true, Warn);
}

}  // namespace zefa::designer
