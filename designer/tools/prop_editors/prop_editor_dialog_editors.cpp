// The property editors that open dialogs of their own: their panel texts and
// what OK writes back. The dialogs themselves are runners (prop_editor_dialogs.h).
#include <set>

#include "designer/tools/prop_editors/prop_editor_dialogs.h"
#include "designer/tools/prop_editors/prop_editor_family.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_view.h"
#include "runtime/data/database.h"
#include "runtime/model/bands.h"
#include "runtime/model/image_components.h"
#include "runtime/model/iterate_band.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_report.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaAnchorPropertyEditor, TZefaPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaDatabasePropertyEditor, TZefaComponentPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaDataViewPropertyEditor, TZefaComponentPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaDataFieldPropertyEditor, TZefaStringPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaMemoPropertyEditor, TZefaPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaStringsPropertyEditor, TZefaPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaPageListPropertyEditor, TZefaPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaGraphicPropertyEditor, TZefaPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaFileNamePropertyEditor, TZefaStringPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaFileLinkPropertyEditor, TZefaFileNamePropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaMailMergePropertyEditor, TZefaPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaBandStylePropertyEditor, TZefaPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaControllerBandPropertyEditor, TZefaComponentPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaReprintLocsPropertyEditor, TZefaPropertyEditor, "prop_editor_dialog_editors")
ZF_DEFINE_CLASS(TZefaDataMirrorPropertyEditor, TZefaPropertyEditor, "prop_editor_dialog_editors")

TPropEditorDialogs& PropEditorDialogs() {
  // One set of runners serves the whole process. A runner may be unset, so the Edit methods here
  // test theirs before calling it.
  static TPropEditorDialogs dialogs;
  return dialogs;
}

namespace {

// "(text)". Appended, not "(" + text: GCC 12 at -O3 warns falsely of an impossible
// copy in the inlined insert of the latter.
std::string Parenthesized(const std::string& Text) {
  std::string s = "(";
  s += Text;
  s += ')';
  return s;
}

// Only the inner text is translated; the parentheses are added afterwards.
std::string InParens(const std::string& Text) { return Parenthesized(Trans(Text)); }

// The property info is asked for per instance, because selected objects may be of different
// classes.
TObject* ObjectOf(const TZefaPropertyEditor& E, int Index) {
  return GetObjectProp(E.GetInstance(Index), *E.GetPropInfo(Index));
}

void InvalidateAll(const TZefaPropertyEditor& E) {
  for (int i = 0; i < E.InstCount(); ++i)
    if (auto* c = dynamic_cast<TZefaComponent*>(E.GetInstance(i))) c->Invalidate();
}

// Object properties are written through SetOrdValue, which takes a number, so the pointer travels
// as one.
int64_t PointerValue(TObject* O) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(O)); }

// Tells the user that the text was refused; the caller leaves the property as it was. A
// translation that Format cannot use falls back to the English text.
void RefuseEntry(const std::string& Text) {
  std::string text;
  try {
    text = Format(Trans("\"%s\" is not a valid entry."), {Text});
  } catch (const EConvertError&) {
    text = Format("\"%s\" is not a valid entry.", {Text});
  }
  platform::Services().MessageBox(platform::MsgKind::Error, text, platform::mbOK, platform::mrOk);
}

}  // namespace

// ---- Anchor ---------------------------------------------------------------------

std::string AnchorText(int Value) {
  // The low four bits hold the horizontal anchor and the next four the vertical one: 0x21 is
  // vertical 2 and horizontal 1. Both name tables are read for 0 to 5, and larger values show as
  // plain numbers.
  const int v = (Value >> 4) & 15, h = Value & 15;
  const std::string vt = v < 6 ? Trans(VertAnchorNames[v]) : std::to_string(v);
  const std::string ht = h < 6 ? Trans(HorzAnchorNames[h]) : std::to_string(h);
  return "(" + vt + " / " + ht + ")";
}

std::string TZefaAnchorPropertyEditor::GetValue() {
  return InstCount() ? AnchorText(static_cast<int>(GetOrdValue(0))) : std::string();
}

void TZefaAnchorPropertyEditor::Edit() {
  if (InstCount() == 0 || !PropEditorDialogs().Anchor) return;
  // With several objects selected the dialog starts from the first one's value. The property is
  // written only when the runner returns true, so Cancel changes nothing.
  uint8_t value = static_cast<uint8_t>(GetOrdValue(0));
  if (PropEditorDialogs().Anchor(value)) SetOrdValue(value);
}

// ---- Databases and data views -----------------------------------------------------

namespace {

// Gives the project's data objects of class T in project order, or an empty list when no project
// is set.
template <class T>
std::vector<T*> GlobalDataObjects() {
  std::vector<T*> list;
  if (auto* pm = dynamic_cast<TZefaProjectManager*>(ProjectManager))
    for (TZefaProjectItem* item : pm->DataObjects)
      if (auto* t = dynamic_cast<T*>(item)) list.push_back(t);
  return list;
}

// Turns a typed name into an object reference. Empty text clears the reference, an unknown name is
// refused with a message and leaves it alone. The comparison ignores case, and if several objects
// match, the last one is taken.
template <class T>
void SetDataObject(TZefaPropertyEditor& E, const std::string& Value) {
  if (E.InstCount() == 0) return;
  if (Value.empty()) return E.SetOrdValue(0);
  T* found = nullptr;
  for (T* t : GlobalDataObjects<T>())
    if (SameText(t->Name(), Value)) found = t;
  if (!found) return RefuseEntry(Value);
  E.SetOrdValue(PointerValue(found));
}

template <class T>
void DataObjectNames(TStrings* Strings) {
  for (T* t : GlobalDataObjects<T>()) Strings->Add(t->Name());
}

}  // namespace

void TZefaDatabasePropertyEditor::SetValue(const std::string& Value) { SetDataObject<TZefaDatabase>(*this, Value); }
void TZefaDatabasePropertyEditor::GetValues(TStrings* Strings) {
  // The qualified call goes past the direct parent, TZefaComponentPropertyEditor, so the names of
  // data objects come from the project's list below.
  TZefaPropertyEditor::GetValues(Strings);
  DataObjectNames<TZefaDatabase>(Strings);
}
void TZefaDataViewPropertyEditor::SetValue(const std::string& Value) {
  SetDataObject<TZefaBaseDataView>(*this, Value);
}
void TZefaDataViewPropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  DataObjectNames<TZefaBaseDataView>(Strings);
}

// ---- Data fields ------------------------------------------------------------------

std::string DataViewPropertyFor(const std::string& FieldProperty) {
  // The endings are tried in this order because "DataField" also ends in "Field":
  // "MasterDataField" must give "MasterDataView", not "MasterDataDataView". "GroupKey" gives
  // "GroupDataView", and a name without a known ending gives plain "DataView".
  for (const char* ending : {"DataField", "Field", "Key", "Display"}) {
    const std::string e = ending;
    if (FieldProperty.size() >= e.size() && FieldProperty.compare(FieldProperty.size() - e.size(), e.size(), e) == 0)
      return FieldProperty.substr(0, FieldProperty.size() - e.size()) + "DataView";
  }
  return "DataView";
}

namespace {

// Gives null if the object has no such property, if the property does not hold an object, or if
// that object is not a data view. The kind is checked before the value is read as an object.
TZefaBaseDataView* ViewProperty(TObject* Instance, const std::string& Name) {
  if (!Instance) return nullptr;
  const TPropInfo* p = Instance->ClassType().FindProp(Name);
  if (!p || p->Kind() != tkClass) return nullptr;
  return dynamic_cast<TZefaBaseDataView*>(GetObjectProp(Instance, *p));
}

}  // namespace

// At user level 0 the field can only be picked from the list; other levels also get the dialog.
uint8_t TZefaDataFieldPropertyEditor::GetAttributes() { return UserLevel == 0 ? paValueList : paValueList | paDialog; }

void TZefaDataFieldPropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  if (InstCount() == 0) return;
  TObject* inst = GetInstance(0);
  std::string name = DataViewPropertyFor(GetName());
  // The name derived from the property may not exist on this class, so the plain data view
  // property is tried instead.
  if (!inst->ClassType().FindProp(name)) name = "DataView";
  TZefaBaseDataView* view = ViewProperty(inst, name);
  if (!view) return;
  for (int i = 0; i < view->ChildCount(); ++i)
    if (auto* f = dynamic_cast<TZefaDataField*>(view->Child(i))) Strings->Add(f->GetFieldName());
}

void TZefaDataFieldPropertyEditor::Edit() {
  if (InstCount() == 0 || !PropEditorDialogs().DataText) return;
  const std::string p = GetName();
  // MasterKey and GroupKey belong to data views of their own. If the object lacks the property,
  // ViewProperty gives null and the dialog opens without a default view.
  const char* viewProp = p == "MasterKey" ? "MasterDataView" : p == "GroupKey" ? "GroupDataView" : "DataView";
  std::string text = GetStrValue(0);
  if (PropEditorDialogs().DataText(dynamic_cast<TZefaComponent*>(GetInstance(0)),
                                   ViewProperty(GetInstance(0), viewProp), text))
    SetStrValue(text);
}

// ---- Memo and strings ------------------------------------------------------------

std::string TZefaMemoPropertyEditor::GetValue() {
  // The panel shows a marker instead of the text, and nothing at all while the text is empty.
  return InstCount() && !GetStrValue(0).empty() ? InParens("Memo") : std::string();
}

void TZefaMemoPropertyEditor::Edit() {
  if (InstCount() == 0 || !PropEditorDialogs().Memo) return;
  std::string text = GetStrValue(0);
  if (PropEditorDialogs().Memo(text)) SetStrValue(text);
}

std::string TZefaStringsPropertyEditor::GetValue() {
  if (InstCount() == 0) return {};
  auto* list = dynamic_cast<TStrings*>(ObjectOf(*this, 0));
  return list && list->Count() > 0 ? InParens("Strings") : std::string();
}

void TZefaStringsPropertyEditor::Edit() {
  if (InstCount() == 0 || !PropEditorDialogs().Strings) return;
  // The dialog works on a copy, so Cancel leaves the object's own strings as they were. If the
  // property holds no list, the copy starts empty.
  TOwned<TStringList> lines(Create<TStringList>());
  if (auto* list = dynamic_cast<TStrings*>(ObjectOf(*this, 0))) lines->Assign(list);
  // lines is freed when this method ends, so the property's setter has to copy the strings and
  // must not keep the pointer.
  if (PropEditorDialogs().Strings(*lines)) SetOrdValue(PointerValue(lines.get()));
}

// ---- Page list ------------------------------------------------------------------

std::string TZefaPageListPropertyEditor::GetValue() {
  return InstCount() && ObjectOf(*this, 0) ? InParens("Page List") : std::string();
}

void TZefaPageListPropertyEditor::Edit() {
  // Works on the first selected object alone, and only if it is a report.
  auto* report = InstCount() ? dynamic_cast<TZefaReport*>(GetInstance(0)) : nullptr;
  if (!report || !PropEditorDialogs().PageList) return;
  TOwned<TZefaComponentList> work(Create<TZefaComponentList>());
  // The list of pages is copied, not the pages themselves, so the dialog can reorder or drop
  // entries without touching the report before OK.
  if (TZefaComponentList* list = report->GetPageList()) work->Items = list->Items;
  if (!PropEditorDialogs().PageList(*report, *work)) return;
  // SetPageList goes straight to the report and not through the editor's own setters, so Modified
  // is called by hand. The working list is freed on return, as with the strings above.
  report->SetPageList(work.get());
  Modified();
}

// ---- Pictures and file names -----------------------------------------------------

namespace {

// A picture counts as held while it has bytes: a metafile that cannot be
// shown here still keeps (and shows) its stored picture.
bool HoldsPicture(const TPersistentGraphic* P) { return P && !P->Graphic().SaveToBytes().empty(); }

}  // namespace

std::string TZefaGraphicPropertyEditor::GetValue() {
  if (InstCount() == 0) return {};
  auto* image = dynamic_cast<TZefaBaseImage*>(GetInstance(0));
  // The marker is the image's own name for its kind of picture, shown while the first object's
  // picture holds bytes.
  auto* p = dynamic_cast<TPersistentGraphic*>(ObjectOf(*this, 0));
  return image && HoldsPicture(p) ? Parenthesized(image->ImageName()) : std::string();
}

void TZefaGraphicPropertyEditor::Edit() {
  if (InstCount() == 0 || !PropEditorDialogs().Picture) return;
  auto* image = dynamic_cast<TZefaGraphicImage*>(GetInstance(0));
  auto* held = dynamic_cast<TPersistentGraphic*>(ObjectOf(*this, 0));
  if (!image || !held) return;
  // The image itself creates the empty graphic, so the working copy starts with the kind of
  // graphic this image uses before the held picture is assigned.
  TOwned<TPersistentGraphic> work(Create<TPersistentGraphic>(image->CreateGraphic()));
  work->Assign(held);
  if (!PropEditorDialogs().Picture(image, *work)) return;
  // An empty working picture clears every image; a metafile keeps its bytes.
  for (int i = 0; i < InstCount(); ++i)
    if (auto* g = dynamic_cast<TZefaGraphicImage*>(GetInstance(i))) g->SetImage(work.get());
  // The pictures were set on the images directly, so the repaint and the change notice have to
  // follow here.
  InvalidateAll(*this);
  Modified();
}

void TZefaFileNamePropertyEditor::GetDialogTexts(std::string& Title, std::string& Filter) {
  Title = Trans("Open");
  // The filter pairs a label with its pattern, split by a bar; only the label is translated.
  Filter = Trans("All Files") + " (*.*)|*.*";
}

void TZefaFileLinkPropertyEditor::GetDialogTexts(std::string& Title, std::string& Filter) {
  auto* image = InstCount() ? dynamic_cast<TZefaBaseImage*>(GetInstance(0)) : nullptr;
  // When the first object is not an image, the general title and filter are used.
  if (!image) return TZefaFileNamePropertyEditor::GetDialogTexts(Title, Filter);
  try {
    Title = Format(Trans("Open %s"), {image->ImageName()});
  } catch (const EConvertError&) {
    Title = Format("Open %s", {image->ImageName()});
  }
  Filter = image->ImageFilter();
}

// Asks for the picture form of the file dialog when the first object is a graphic image.
bool TZefaFileLinkPropertyEditor::PictureDialog() const {
  return InstCount() && dynamic_cast<TZefaGraphicImage*>(GetInstance(0));
}

void TZefaFileNamePropertyEditor::Edit() {
  if (InstCount() == 0) return;
  platform::FileDialogRequest request;
  GetDialogTexts(request.Title, request.Filter);
  // The dialog opens at the file last picked through LastFileName and uses the property's own
  // value only while that is empty.
  request.FileName = LastFileName.empty() ? GetStrValue(0) : LastFileName;
  request.Picture = PictureDialog();
  if (!platform::Services().FileDialog(request)) return;
  // Reached only after OK, so a cancelled dialog changes neither the remembered name nor the
  // property.
  LastFileName = request.FileName;
  SetStrValue(request.FileName);
}

// ---- Mail merge and data mirrors --------------------------------------------------

std::string TZefaMailMergePropertyEditor::GetValue() {
  if (InstCount() == 0) return {};
  auto* list = dynamic_cast<TZefaPersistentList*>(ObjectOf(*this, 0));
  return list && list->Count() > 0 ? InParens("Mail Merge Items") : std::string();
}

void TZefaMailMergePropertyEditor::Edit() {
  if (InstCount() == 0 || !PropEditorDialogs().MailMerge) return;
  // The runner gets the component itself and no working copy; its result only tells whether to
  // report a change. The data mirrors below work the same way.
  if (PropEditorDialogs().MailMerge(dynamic_cast<TZefaComponent*>(GetInstance(0)))) Modified();
}

std::string TZefaDataMirrorPropertyEditor::GetValue() { return InParens("Data Mirrors"); }

void TZefaDataMirrorPropertyEditor::Edit() {
  if (InstCount() == 0 || !PropEditorDialogs().DataMirrors) return;
  if (PropEditorDialogs().DataMirrors(dynamic_cast<TZefaComponent*>(GetInstance(0)))) Modified();
}

// ---- Bands ----------------------------------------------------------------------

std::string TZefaBandStylePropertyEditor::GetValue() { return InParens("Band Styles"); }

void TZefaBandStylePropertyEditor::Edit() {
  // The region is checked before the runner, so a misplaced band is reported even when no dialog
  // is installed.
  auto* band = InstCount() ? dynamic_cast<TZefaBand*>(GetInstance(0)) : nullptr;
  // The display walks the band's region: a band elsewhere has nothing to show.
  if (!band || !dynamic_cast<TZefaRegion*>(band->Parent()))
    throw EZefaException(Trans("The band is not placed in a region."));
  if (!PropEditorDialogs().BandStyle) return;
  // The dialog changes this working style, which keeps the band as it is until OK.
  TOwned<TZefaBandStyle> work(Create<TZefaBandStyle>());
  if (auto* style = dynamic_cast<TZefaBandStyle*>(ObjectOf(*this, 0))) work->Assign(style);
  if (!PropEditorDialogs().BandStyle(*band, *work)) return;
  // On OK the one edited style is copied into the style object of each selected band, so all of
  // them end up alike and keep their own objects.
  for (int i = 0; i < InstCount(); ++i)
    if (auto* style = dynamic_cast<TZefaBandStyle*>(ObjectOf(*this, i))) style->Assign(work.get());
  InvalidateAll(*this);
  Modified();
}

// Offers the iterate bands that may control the first selected band: they must share its parent,
// differ from it, and not be controlled by it, directly or through others. If A is controlled by
// this band, choosing A as its controller would close a circle.
bool TZefaControllerBandPropertyEditor::IncludeComponent(TZefaComponent* Component, const TClassInfo*) {
  auto* band = dynamic_cast<TZefaIterateBand*>(Component);
  auto* inst = InstCount() ? dynamic_cast<TZefaBand*>(GetInstance(0)) : nullptr;
  if (!band || !inst || band == inst || band->Parent() != inst->Parent()) return false;
  // Remembers the bands already passed, since a circle that does not include inst would otherwise
  // keep this loop running forever.
  std::set<TZefaBand*> seen{band};
  for (TZefaBand* b = band->GetControllerBand(); b; b = b->GetControllerBand()) {
    if (b == inst) return false;
    if (!seen.insert(b).second) return false;  // a loop elsewhere (a damaged project)
  }
  return true;
}

// Bit 0 stands for the first letter and bit 7 for the last, so 0x05 sets bits 0 and 2 and gives
// "(BR)". No bits and all bits are shown as translated words instead.
std::string ReprintLocsText(uint8_t Locs) {
  if (Locs == 0xFF) return InParens("All");
  if (Locs == 0) return InParens("None");
  static const char kLetters[] = "BGRMDrgb";
  std::string text;
  for (int bit = 0; bit < 8; ++bit)
    if (Locs & (1u << bit)) text += kLetters[bit];
  return "(" + text + ")";
}

std::string TZefaReprintLocsPropertyEditor::GetValue() {
  return InstCount() ? ReprintLocsText(static_cast<uint8_t>(GetOrdValue(0))) : std::string();
}

void TZefaReprintLocsPropertyEditor::Edit() {
  if (InstCount() == 0 || !PropEditorDialogs().ReprintLocs) return;
  uint8_t locs = static_cast<uint8_t>(GetOrdValue(0));
  if (!PropEditorDialogs().ReprintLocs(locs)) return;
  // Written only after OK; the repaint follows the write so that the components draw with the new
  // value.
  SetOrdValue(locs);
  InvalidateAll(*this);
}

}  // namespace zefa
