/*
 * Carries out the buttons of two dialogs, one that loads, clears and saves a picture and one that
 * orders a list of pages. Both models work through references to objects their caller owns, so
 * each change lands there at once and those objects must outlive the model. In the page list,
 * Selected is the index that moving and deleting act on, and each edit resets it to match the
 * list, with -1 standing for an empty list.
 */
#include "designer/tools/prop_editors/prop_editor_lists.h"

#include <algorithm>

#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/translation.h"
#include "runtime/model/image_components.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa {

namespace {

// A translation may carry a placeholder that Format rejects; the untranslated text then serves, so
// a bad translation does not keep the dialog from getting its caption.
std::string TransFormat(const char* Text, const std::string& Arg) {
  try {
    return Format(Trans(Text), {Arg});
  } catch (const EConvertError&) {
    return Format(Text, {Arg});
  }
}

}  // namespace

// ---- Picture selector --------------------------------------------------------------

TImageSelectorModel::TImageSelectorModel(TZefaGraphicImage& Image, TPersistentGraphic& Picture)
    : image_(Image), picture_(Picture) {}

std::string TImageSelectorModel::Caption() const { return TransFormat("%s Selector", image_.ImageName()); }
std::string TImageSelectorModel::OpenTitle() const { return TransFormat("Open %s", image_.ImageName()); }
std::string TImageSelectorModel::SaveTitle() const { return TransFormat("Save As %s", image_.ImageName()); }

std::string TImageSelectorModel::Filter() const {
  return Trans(image_.ImageFilter() + "|" + Trans("All Files") + " (*.*)|*.*");
}

const TGraphic& TImageSelectorModel::Picture() const { return picture_.Graphic(); }

// Presence is judged by the bytes the picture would save, the same test SaveAs makes, so PanelText
// and SaveAs agree on what counts as no picture.
bool TImageSelectorModel::HoldsPicture() const { return !picture_.Graphic().SaveToBytes().empty(); }

std::string TImageSelectorModel::PanelText() const {
  if (HoldsPicture()) return {};
  // Appended, not "(" + text: GCC 12 at -O3 warns falsely of an impossible
  // copy in the inlined insert of the latter.
  std::string none = "(";
  none += Trans("None");
  none += ')';
  return none;
}

bool TImageSelectorModel::Open(const std::string& FileName) {
  std::string error;
  try {
    TOwned<TFileStream> stream(Create<TFileStream>(FileName, static_cast<uint16_t>(fmOpenRead)));
    const int64_t size = stream->Size();
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxPictureBytes) throw EInvalidGraphic(Trans("Picture too large"));
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
    if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The bytes are tried on a scratch graphic first, because a failed load into the held picture
    // could damage it. An empty file is refused here too, so opening one cannot act as Clear.
    std::unique_ptr<TGraphic> loaded = image_.CreateGraphic();
    if (bytes.empty() || !loaded->LoadFromBytes(bytes)) throw EInvalidGraphic(Trans("Invalid graphic format"));
    // Only a picture that loaded replaces the one held.
    if (!picture_.Graphic().LoadFromBytes(bytes)) throw EInvalidGraphic(Trans("Invalid graphic format"));
    return true;
  } catch (const Exception& E) {
    // Copied out so that the message box opens after the stream's scope has ended.
    error = E.what();
  }
  platform::Services().MessageBox(platform::MsgKind::Error, error, platform::mbOK, platform::mrOk);
  return false;
}

void TImageSelectorModel::Clear() { picture_.Graphic().LoadFromBytes({}); }

bool TImageSelectorModel::SaveAs(const std::string& FileName) {
  const std::vector<uint8_t> bytes = picture_.Graphic().SaveToBytes();
  // Tested before the stream exists, so that no file is created when there is nothing to write.
  // File errors are not caught here, unlike in Open, and reach the caller.
  if (bytes.empty()) return false;
  TOwned<TFileStream> stream(Create<TFileStream>(FileName, static_cast<uint16_t>(fmCreate)));
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return true;
}

// ---- Page list ------------------------------------------------------------------------

TPageListModel::TPageListModel(TZefaReport& Report, TZefaComponentList& Pages) : pages_(Pages) {
  for (int i = 0; i < Report.ChildCount(); ++i)
    if (auto* p = dynamic_cast<TZefaPage*>(Report.Child(i))) reportPages_.push_back(p);
  // Without a project manager as project component the global list stays empty.
  if (auto* pm = dynamic_cast<TZefaProjectManager*>(Report.ProjectComponent()))
    for (TZefaPage* p : pm->GlobalPages)
      if (p) globalPages_.push_back(p);
  Selected = pages_.Items.empty() ? -1 : 0;
}

std::vector<std::string> TPageListModel::Entries() const {
  std::vector<std::string> names;
  // A null entry yields an empty name instead of being skipped, which keeps the names at the same
  // indexes as Selected.
  for (TZefaComponent* c : pages_.Items) names.push_back(c ? c->Name() : std::string());
  return names;
}

void TPageListModel::Add(TZefaPage* Page) {
  if (!Page) return;
  pages_.Items.push_back(Page);
  Selected = static_cast<int>(pages_.Items.size()) - 1;
}

void TPageListModel::MoveUp() {
  if (!MoveUpEnabled()) return;
  std::swap(pages_.Items[Selected], pages_.Items[Selected - 1]);
  // The selection follows the moved page, so repeated calls carry the same page further.
  --Selected;
}

void TPageListModel::MoveDown() {
  if (!MoveDownEnabled()) return;
  std::swap(pages_.Items[Selected], pages_.Items[Selected + 1]);
  ++Selected;
}

bool TPageListModel::MoveDownEnabled() const {
  // With three pages, 0 and 1 can move down but 2 cannot; -1 is refused by the first test.
  return Selected >= 0 && Selected + 1 < static_cast<int>(pages_.Items.size());
}

bool TPageListModel::DeleteEnabled() const { return !pages_.Items.empty(); }

void TPageListModel::Delete() {
  if (Selected < 0 || Selected >= static_cast<int>(pages_.Items.size())) return;
  pages_.Items.erase(pages_.Items.begin() + Selected);
  // The selection goes to the page before the deleted one: deleting index 2 of three selects 1,
  // while deleting index 0 keeps 0, now the page that followed.
  if (pages_.Items.empty()) Selected = -1;
  else Selected = std::max(Selected - 1, 0);
}

}  // namespace zefa
