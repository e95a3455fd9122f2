/*
 * Supplies a project that resolves references by name and test classes with properties of many
 * streamed kinds. A reference whose target is not there yet waits in refs under an upper-case key
 * made of owner and name. ResolveForwardRefs fills those waiting for one component, and
 * FreeForwardRefs tries the rest against the stored names in loaded, then empties both maps.
 * DefineStreamTestClasses adds the properties and class functions and registers the classes, so it
 * has to run before a test streams them.
 */
#include "runtime/model/tests/stream_fakes.h"

#include <cstdio>

#include "runtime/classes/text_utils.h"

namespace zefa::fakes {

ZF_DEFINE_CLASS(TZefaTestShared, TZefaComponent, "model_fakes")
ZF_DEFINE_CLASS(TZefaTestPicky, TZefaControl, "model_fakes")
ZF_DEFINE_CLASS(TZefaTestAll, TZefaContainerControl, "model_fakes")

std::string RefProject::Dotted(TComponent* Owner, const std::string& Name) {
  // Owner "Page1" and name "Title" give "PAGE1.TITLE"; without an owner the key is just "TITLE".
  return UpperCase((Owner ? Owner->Name() + "." : std::string()) + Name);
}

// A plain name is looked up in Owner first and then in the project, so a neighbour wins over a
// namesake higher up. A dotted name is split at its first dot, and a missing page gives null.
TZefaComponent* RefProject::FindZefaComponent(const std::string& Name, TComponent* Owner) {
  const auto dot = Name.find('.');
  if (dot == std::string::npos) {
    if (Owner)
      if (auto* c = dynamic_cast<TZefaComponent*>(Owner->FindComponent(Name))) return c;
    return dynamic_cast<TZefaComponent*>(FindComponent(Name));
  }
  TComponent* page = FindComponent(Name.substr(0, dot));
  return page ? dynamic_cast<TZefaComponent*>(page->FindComponent(Name.substr(dot + 1))) : nullptr;
}

void RefProject::AddForwardRef(const std::string& Name, TObject* Instance, int Param, const TPropInfo* PropInfo,
                               TComponent* Owner) {
  // A plain name gets the owner's name in front, so that it matches the key ResolveForwardRefs
  // builds for a component of the same owner.
  const std::string key = Name.find('.') == std::string::npos ? Dotted(Owner, Name) : UpperCase(Name);
  refs.emplace(key, TZefaForwardRef{Instance, PropInfo, Param});
}

void RefProject::AddLoadedName(const std::string& StoredName, TZefaComponent* Component) {
  // Filed under the name in the stream, which may differ from the component's present one. A
  // second entry with the same key replaces the first.
  loaded[Dotted(Component->Owner(), StoredName)] = Component;
}

// Builds the key from the present owner and name, so both must be set by now. Several references
// may wait under one key; all are filled before the range is erased.
void RefProject::ResolveForwardRefs(TZefaComponent* Component) {
  auto [a, b] = refs.equal_range(Dotted(Component->Owner(), Component->Name()));
  for (auto it = a; it != b; ++it) FillForwardRef(it->second, Component);
  refs.erase(a, b);
}

// References that match no loaded name are dropped unfilled.
void RefProject::FreeForwardRefs() {
  for (auto& [key, ref] : refs) {
    auto it = loaded.find(key);
    if (it != loaded.end()) FillForwardRef(ref, it->second);
  }
  refs.clear();
  loaded.clear();
}

TZefaTestAll::TZefaTestAll(TComponent* Owner)
    : TZefaContainerControl(Owner),
      font(Create<TZefaFont>()),
      lines(Create<TStringList>()),
      friends(Create<TZefaComponentList>()),
      items(Create<TZefaPersistentList>()) {}

// Frees the four objects made in the constructor, after the base class has done its part. The
// buddy and onCalc pointers are borrowed and left alone.
void TZefaTestAll::beforeDestruction() {
  TZefaContainerControl::beforeDestruction();
  FreeAndNil(font);
  FreeAndNil(lines);
  FreeAndNil(friends);
  FreeAndNil(items);
}

void TZefaTestAll::DefineProperties(TFiler* Filer) {
  TZefaContainerControl::DefineProperties(Filer);
  // While writing, the cast gives null and nothing is logged.
  if (auto* r = dynamic_cast<TZefaReader*>(Filer)) definedSeen.push_back(r->PropertyName());
  // Reading takes the whole stream as the blob. The last argument is false for an empty blob,
  // which keeps it out of the output.
  Filer->DefineBinaryProperty(
      "Blob", [this](TStream& S) {
        blob.assign(static_cast<size_t>(S.Size()), '\0');
        S.ReadBuffer(blob.data(), S.Size());
      },
      [this](TStream& S) { S.WriteBuffer(blob.data(), static_cast<int64_t>(blob.size())); }, !blob.empty());
}

// With no write procedure the old name is read but not written, and the cast relies on that.
void TZefaTestAll::DefineOverrides(TFiler* Filer) {
  // The old name "Amount" reads into Count.
  AddOverride(
      Filer, "Amount",
      [this](TZefaFiler& F) { static_cast<TZefaReader&>(F).ReadPropValue(this, *ClassType().FindProp("Count")); },
      nullptr);
}

void DefineStreamTestClasses() {
  auto& all = const_cast<TClassInfo&>(TZefaTestAll::StaticClass());
  // Makes repeated calls harmless: the properties would otherwise be added twice.
  if (!all.OwnProps().empty()) return;
  using A = TZefaTestAll;
  // Big and Count have the same type, but Count is given a default and Big is not, which covers
  // both cases.
  all.AddProp(MakeProp<&A::GetBig, &A::SetBig>("Big", TypeInfoInteger()));
  all.AddProp(MakeProp<&A::GetBuddy, &A::SetBuddy>("Buddy", TZefaControl::StaticClass().TypeInfo())).Default = 0;
  all.AddProp(MakeProp<&A::GetCaption, &A::SetCaption>("Caption", TypeInfoString()));
  all.AddProp(MakeProp<&A::GetCard, &A::SetCard>("Card", TypeInfoCardinal())).Default = 0;
  all.AddProp(MakeProp<&A::GetCount, &A::SetCount>("Count", TypeInfoInteger())).Default = 0;
  all.AddProp(MakeProp<&A::GetFont, &A::SetFontObj>("Font", TZefaFont::StaticClass().TypeInfo()));
  all.AddProp(MakeProp<&A::GetFriends, &A::SetFriends>("Friends", TZefaComponentList::StaticClass().TypeInfo()));
  all.AddProp(MakeProp<&A::GetHeight, &A::SetHeight>("Height", TypeInfoZefaUnits()));
  all.AddProp(MakeProp<&A::GetHuge, &A::SetHuge>("Huge", TypeInfoInt64()));
  all.AddProp(MakeProp<&A::GetItems, &A::SetItems>("Items", TZefaPersistentList::StaticClass().TypeInfo()));
  all.AddProp(MakeProp<&A::GetLeft, &A::SetLeft>("Left", TypeInfoZefaUnits()));
  all.AddProp(MakeProp<&A::GetLetter, &A::SetLetter>("Letter", TypeInfoChar())).Default = 'A';
  all.AddProp(MakeProp<&A::GetLines, &A::SetLines>("Lines", TStrings::StaticClass().TypeInfo()));
  all.AddProp(MakeProp<&A::GetMode, &A::SetMode>("Mode", TypeInfoGotoMode())).Default = gmGotoDone;
  all.AddProp(MakeProp<&A::GetOnCalc, &A::SetOnCalc>("OnCalc", TZefaStringEvent::StaticClass().TypeInfo()));
  all.AddProp(MakeProp<&A::GetRatio, &A::SetRatio>("Ratio", TypeInfoDouble()));
  all.AddProp(MakeProp<&A::GetStyles, &A::SetStyles>("Styles", TypeInfoFontStyles())).Default = 0;
  all.AddProp(MakeProp<&A::GetTop, &A::SetTop>("Top", TypeInfoZefaUnits()));
  all.AddProp(MakeProp<&A::GetWide, &A::SetWide>("Wide", TypeInfoWideString()));
  all.AddProp(MakeProp<&A::GetWidth, &A::SetWidth>("Width", TypeInfoZefaUnits()));

  auto& shared = const_cast<TClassInfo&>(TZefaTestShared::StaticClass());
  shared.SetClassFunction<bool(const TClassInfo&)>("IsSharedWithMaster", [](const TClassInfo&) { return true; });
  auto& picky = const_cast<TClassInfo&>(TZefaTestPicky::StaticClass());
  // Turns down TZefaTestAll and its descendants as parent classes; null and unrelated classes
  // pass.
  picky.SetClassFunction<bool(const TClassInfo&, const TClassInfo*)>(
      "AcceptParent", [](const TClassInfo&, const TClassInfo* p) {
        return !p || !p->InheritsFrom(TZefaTestAll::StaticClass());
      });
  for (const TClassInfo* c : std::initializer_list<const TClassInfo*>{&all, &shared, &picky, &TZefaPage::StaticClass(), &TZefaDataObject::StaticClass(),
                              &TZefaContainerComponent::StaticClass(), &TZefaContainerControl::StaticClass(),
                              &TZefaProjectItem::StaticClass(), &TZefaComponent::StaticClass(),
                              &TZefaControl::StaticClass()})
    RegisterClass(*c);
}

std::vector<uint8_t> BytesOf(TMemoryStream& S) { return S.Bytes(); }

std::string Hex(const std::vector<uint8_t>& Bytes) {
  std::string s;
  // Room for two digits, a space and the terminating zero.
  char b[4];
  for (uint8_t x : Bytes) {
    std::snprintf(b, sizeof b, "%02X ", x);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

}  // namespace zefa::fakes
