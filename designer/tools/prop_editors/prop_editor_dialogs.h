// The dialogs that the property editors open, as replaceable runners: each
// gets a working value, returns true on OK with the value changed in place,
// and touches nothing else. The Qt views install themselves as the runners;
// tests answer them directly.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace zefa {

class TStrings;
class TZefaBand;
class TZefaBandStyle;
class TZefaBaseDataView;
class TZefaComponent;
class TZefaComponentList;
class TZefaReport;
class TPersistentGraphic;

struct TPropEditorDialogs {
  std::function<bool(uint8_t& Anchor)> Anchor;
  std::function<bool(std::string& Text)> Memo;
  std::function<bool(TStrings& Lines)> Strings;
  std::function<bool(TZefaReport& Report, TZefaComponentList& Pages)> PageList;
  std::function<bool(uint8_t& Locs)> ReprintLocs;
  std::function<bool(TZefaBand& Band, TZefaBandStyle& Style)> BandStyle;
  // The data text dialog: the component, its default data view (or none).
  std::function<bool(TZefaComponent* Component, TZefaBaseDataView* DefaultView, std::string& Text)> DataText;
  // The picture selector: the first image and a working copy of its picture.
  std::function<bool(TZefaComponent* Image, TPersistentGraphic& Picture)> Picture;
  // Dialogs that edit a list of the component through working copies of
  // their own and write it back only on OK.
  std::function<bool(TZefaComponent* Memo)> MailMerge;
  std::function<bool(TZefaComponent* Section)> DataMirrors;
};

TPropEditorDialogs& PropEditorDialogs();

}  // namespace zefa
