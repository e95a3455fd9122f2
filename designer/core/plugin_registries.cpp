/*
 * Keeps one process-wide set of record lists for everything the library and its packages register,
 * and hands the records to the palette, project tree and main window. The runtime's registration
 * hooks lead to the DoRegister functions, which skip what is already listed, stamp a new record
 * with CurrentPackage and append it, so list order is registration order. Records point at each
 * other with raw pointers (designer to editor, toolbar to group, broadcaster to editor), so the
 * clearing and unregistering functions cut those links before they free anything. Connecting
 * editors to broadcasters and docking designers are separate steps, run once the lists are filled.
 */
#include "designer/core/plugin_registries.h"

#include <QtCore/QFile>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "designer/core/editor_registries.h"
#include "platform/settings_store.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/tool_menu_events.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {

std::string CurrentPackageModule;

namespace {

struct TPluginRegistries {
  TRegList<TZefaGroupReg> Groups;
  TRegList<TZefaComponentReg> Components;
  TRegList<TZefaEventHandlerReg> EventHandlers;
  TRegList<TZefaProjectEditorReg> ProjectEditors;
  TRegList<TZefaProjectDesignerReg> ProjectDesigners;
  TRegList<TZefaProjectToolbarReg> ProjectToolbars;
  TRegList<TZefaProjectToolWindowReg> ProjectToolWindows;
  std::unique_ptr<TProjectImages> Images;
  QImage DefaultBitmap;
  QImage DataLights[4];
};

// Built on the first call, so a registration may come at any time without a set-up step.
TPluginRegistries& ThePluginRegistries() {
  static TPluginRegistries regs;
  return regs;
}

QImage LoadImage(const std::string& Prefix, const std::string& Name) {
  // The name is tried as given, then in capitals: "TZefaText" and then "TZEFATEXT". The first path
  // that exists decides, even if its image turns out not to load.
  for (const std::string& n : {Name, UpperCase(Name)}) {
    const QString path = QString::fromStdString(Prefix + "/" + n);
    if (QFile::exists(path)) return QImage(path);
  }
  return QImage();
}

QImage LibraryBitmap(const std::string& Name) { return LoadImage(kLibraryImages, Name); }

// The library's resource Name added to the list; DefaultImage (nothing
// added) when it has none.
int AddResourceBitmap(TProjectImages& List, const std::string& Name) {
  QImage image = LibraryBitmap(Name);
  if (image.isNull()) return List.DefaultImage;
  List.Images.push_back(MaskedImage(image));
  return static_cast<int>(List.Images.size()) - 1;
}

void CreateImages() {
  auto& regs = ThePluginRegistries();
  regs.Images = std::make_unique<TProjectImages>();
  TProjectImages& list = *regs.Images;
  // Each call appends, so the order fixes the indices: with all six found they are 0 to 5, and the
  // first component image gets 6. GlobalPageImage comes after DefaultImage because
  // AddResourceBitmap falls back to it.
  list.ProjectManagerImage = AddResourceBitmap(list, "TZEFAPROJECTMANAGER16");
  list.ReportsImage = AddResourceBitmap(list, "REPORTS16");
  list.GlobalPagesImage = AddResourceBitmap(list, "GLOBALPAGES16");
  list.DataViewsImage = AddResourceBitmap(list, "DATAVIEWS16");
  list.DefaultImage = AddResourceBitmap(list, "ZEFADEFAULT16");
  list.GlobalPageImage = AddResourceBitmap(list, "TZEFAGLOBALPAGE16");
}

// A package's editor leaves every broadcaster before it is freed: a
// broadcast must never reach an editor that is gone.
void DisconnectEditor(TZefaProjectEditor* Editor) {
  // Every broadcaster is searched, whichever package it came from, since ConnectEventHandlers
  // pairs editors and handlers across packages.
  for (const auto& h : ThePluginRegistries().EventHandlers) {
    std::erase(h->Handler->Editors, Editor);
    if (h->Handler->CurrentEditor == Editor) h->Handler->CurrentEditor = nullptr;
  }
}

void UndockDesigner(TZefaProjectDesignerReg& Reg) {
  // TabSheet also reads null when the main window has already deleted the page; there is then
  // nothing to undock from.
  if (!Reg.TabSheet) return;
  QWidget* sheet = Reg.TabSheet.data();
  // Cleared before Undock runs, so a second call for the same designer returns at once. The guard
  // deletes the page after Undock, and does so even when Undock raises.
  Reg.TabSheet.clear();
  TScopeGuard freeSheet([sheet] { delete sheet; });
  Reg.Designer()->Undock();
}

TZefaProjectEditorReg* FindProjectEditorReg(const TClassInfo& EditorClass) {
  for (const auto& r : ThePluginRegistries().ProjectEditors)
    if (r->EditorClass == &EditorClass) return r.get();
  return nullptr;
}

// Frees the package's records together with what they own; the others keep their order. A null
// Package matches the library's own records. Raw pointers to the records must be cut beforehand.
template <class R>
void Purge(TRegList<R>& List, const TZefaPackageReg* Package) {
  std::erase_if(List, [&](const std::unique_ptr<R>& r) { return r->Package == Package; });
}

// Whichever broadcaster global points at a handler that is about to go.
void ForgetBroadcaster(const TZefaEventHandler* Handler) {
  // Generic because the globals have different pointer types; each is compared with the handler as
  // its base class.
  auto forget = [&](auto*& Global) {
    if (Global == Handler) Global = nullptr;
  };
  forget(ProjectEventHandler);
  forget(ProjectItemEventHandler);
  forget(ReportActionEventHandler);
  forget(PageDesignerEventHandler);
  forget(PropertyPanelEventHandler);
  forget(ApplicationEventHandler);
  forget(ToolMenuEventHandler);
}

// Designers go before editors: a designer record reaches its object through EditorReg, so
// undocking needs the editor record alive. Editors then leave the broadcasters before their
// records drop the reference. With All set, Package is ignored.
void PurgeProjectEditors(const TZefaPackageReg* Package, bool All) {
  auto& regs = ThePluginRegistries();
  auto goes = [&](const TZefaPackageReg* p) { return All || p == Package; };
  for (const auto& d : regs.ProjectDesigners)
    if (goes(d->Package)) UndockDesigner(*d);
  std::erase_if(regs.ProjectDesigners, [&](const auto& d) { return goes(d->Package); });
  for (const auto& e : regs.ProjectEditors)
    if (goes(e->Package)) DisconnectEditor(e->Editor);
  std::erase_if(regs.ProjectEditors, [&](const auto& e) { return goes(e->Package); });
}

}  // namespace

TZefaProjectEditorReg::TZefaProjectEditorReg(const TZefaPackageReg* APackage, const TClassInfo& AEditorClass,
                                             TZefaProjectEditor* AEditor)
    : Package(APackage), EditorClass(&AEditorClass), Editor(AEditor) {
  // Paired with the Release in the destructor; the record cannot be copied, so the count stays
  // balanced.
  Editor->AddRef();
}

TZefaProjectEditorReg::~TZefaProjectEditorReg() { Editor->Release(); }

const TRegList<TZefaGroupReg>& GroupRegs() { return ThePluginRegistries().Groups; }
const TRegList<TZefaComponentReg>& ComponentRegs() { return ThePluginRegistries().Components; }
const TRegList<TZefaEventHandlerReg>& EventHandlerRegs() { return ThePluginRegistries().EventHandlers; }
const TRegList<TZefaProjectEditorReg>& ProjectEditorRegs() { return ThePluginRegistries().ProjectEditors; }
const TRegList<TZefaProjectDesignerReg>& ProjectDesignerRegs() { return ThePluginRegistries().ProjectDesigners; }
const TRegList<TZefaProjectToolbarReg>& ProjectToolbarRegs() { return ThePluginRegistries().ProjectToolbars; }
const TRegList<TZefaProjectToolWindowReg>& ProjectToolWindowRegs() { return ThePluginRegistries().ProjectToolWindows; }

const TProjectImages* ProjectImages() { return ThePluginRegistries().Images.get(); }

const QImage& DefaultBitmap() {
  // Loaded on first use, and again on the first use after ClearPluginRegistries has emptied it.
  if (ThePluginRegistries().DefaultBitmap.isNull()) ThePluginRegistries().DefaultBitmap = LibraryBitmap("ZEFADEFAULT");
  return ThePluginRegistries().DefaultBitmap;
}

const QImage& DataLightBitmap(int State) {
  static const char* const names[4] = {"DATACONOFF", "DATACONON", "DATACONWAIT", "DATACONERROR"};
  // Out-of-range states take the nearest end: -1 shows the "off" light and 7 the "error" one.
  State = std::clamp(State, 0, 3);
  QImage& image = ThePluginRegistries().DataLights[State];
  if (image.isNull()) image = LibraryBitmap(names[State]);
  return image;
}

// Until this has run, registrations made through these pointers do not reach the lists here.
// ClearPluginRegistries leaves the hooks in place, so registering can start again after it.
void InstallPluginRegistryHooks() {
  RegisterZefaGroupProc = DoRegisterZefaGroup;
  RegisterZefaComponentsProc = DoRegisterZefaComponents;
  RegisterZefaClassesProc = DoRegisterZefaClasses;
  RegisterZefaEventHandlerProc = DoRegisterZefaEventHandler;
  RegisterZefaProjectEditorProc = DoRegisterZefaProjectEditor;
  RegisterZefaProjectDesignerProc = DoRegisterZefaProjectDesigner;
  RegisterZefaProjectToolbarProc = DoRegisterZefaProjectToolbar;
  RegisterZefaProjectToolWindowProc = DoRegisterZefaProjectToolWindow;
}

void ClearPluginRegistries() {
  auto& regs = ThePluginRegistries();
  regs.Groups.clear();
  regs.Components.clear();
  // The globals are compared with live handlers, so this must come before the list is cleared.
  for (const auto& h : regs.EventHandlers) ForgetBroadcaster(h->Handler.get());
  regs.EventHandlers.clear();
  // The broadcasters are gone by now, so the editors have none left to leave; the designers are
  // still undocked first.
  PurgeProjectEditors(nullptr, true);
  regs.ProjectToolbars.clear();
  regs.ProjectToolWindows.clear();
  regs.DataLights[0] = regs.DataLights[1] = regs.DataLights[2] = regs.DataLights[3] = QImage();
  regs.DefaultBitmap = QImage();
  // The next RegisterComponent finds no list and builds the six fixed images anew.
  regs.Images.reset();
  CurrentPackageModule.clear();
}

void UnregisterPluginItems(const TZefaPackageReg* Package) {
  auto& regs = ThePluginRegistries();
  // The palette's toolbar of a group that goes is the main window's; its
  // record goes with the group.
  for (const auto& t : regs.ProjectToolbars)
    if (t->Group && t->Group->Package == Package) t->Group = nullptr;
  Purge(regs.Groups, Package);
  // The components' pictures stay in ProjectImages: removing them would shift the ImageIndex of
  // the components that remain.
  Purge(regs.Components, Package);
  for (const auto& h : regs.EventHandlers)
    if (h->Package == Package) ForgetBroadcaster(h->Handler.get());
  Purge(regs.EventHandlers, Package);
  // Runs after the package's own broadcasters are gone, so its editors are taken out of the
  // remaining ones.
  PurgeProjectEditors(Package, false);
  Purge(regs.ProjectToolbars, Package);
  Purge(regs.ProjectToolWindows, Package);
}

QImage LoadPackageBitmap(const std::string& Name) {
  // With a package module set there is no second look in the library's images; the callers choose
  // their own substitute for a null result.
  return LoadImage(CurrentPackageModule.empty() ? std::string(kLibraryImages) : CurrentPackageModule, Name);
}

namespace {

QImage MaskedWithPixel(const QImage& Image, bool LowerLeft) {
  QImage out = Image.convertToFormat(QImage::Format_ARGB32);
  // A null image has no pixel to read the key from, so it is handed back as it is.
  if (out.isNull()) return out;
  // The key is copied before the loop, which clears the corner pixel too. The match is exact and
  // includes alpha: a shade one step off stays opaque. For a 24 by 24 glyph the lower-left key
  // sits at (0, 23).
  const QRgb key = out.pixel(0, LowerLeft ? out.height() - 1 : 0);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
  }
  return out;
}

}  // namespace

QImage MaskedImage(const QImage& Image) { return MaskedWithPixel(Image, false); }

QImage ButtonGlyph(const QImage& Image) { return MaskedWithPixel(Image, true); }

void DoRegisterZefaGroup(const std::string& Name, const std::string& Caption) {
  // The first registration of a name wins; a later one changes neither caption nor bitmap.
  if (FindGroup(Name)) return;
  auto reg = std::make_unique<TZefaGroupReg>();
  reg->Package = CurrentPackage;
  reg->Name = Name;
  reg->Caption = Caption;
  reg->Bitmap = LoadPackageBitmap(Name);
  if (reg->Bitmap.isNull()) reg->Bitmap = DefaultBitmap();
  ThePluginRegistries().Groups.push_back(std::move(reg));
}

void DoRegisterZefaComponents(const std::string& Group, const std::vector<const TClassInfo*>& Classes) {
  for (const TClassInfo* c : Classes) RegisterComponent(Group, c);
}

void RegisterComponent(const std::string& Group, const TClassInfo* ComponentClass) {
  // A class already listed keeps its first group and package. Null entries are skipped here, so
  // DoRegisterZefaComponents can pass its list on unchecked.
  if (!ComponentClass || FindComponentClass(ComponentClass->Name())) return;
  RegisterClass(*ComponentClass);
  const std::string& name = ComponentClass->Name();
  auto reg = std::make_unique<TZefaComponentReg>();
  reg->Package = CurrentPackage;
  reg->ComponentClass = ComponentClass;
  reg->Group = Group;
  reg->Bitmap = LoadPackageBitmap(name);
  if (reg->Bitmap.isNull()) reg->Bitmap = DefaultBitmap();
  if (!ThePluginRegistries().Images) CreateImages();
  TProjectImages& images = *ThePluginRegistries().Images;
  // The small image is looked for as "TZefaText16", then the palette bitmap "TZefaText" is used in
  // its place. Only when both are missing does the component share DefaultImage, adding nothing to
  // the list.
  QImage small = LoadPackageBitmap(name + "16");
  if (small.isNull()) small = LoadPackageBitmap(name);
  if (!small.isNull()) {
    images.Images.push_back(MaskedImage(small));
    reg->ImageIndex = static_cast<int>(images.Images.size()) - 1;
  } else {
    reg->ImageIndex = images.DefaultImage;
  }
  // Read only: a component nobody configured leaves no key behind.
  platform::SettingsStore& settings = platform::Settings();
  const std::string key = kComponentsKey + name;
  // Stored settings override the registration: only the exact value "1" hides the component, and a
  // stored group replaces the one passed in. A missing value leaves the record as registered.
  if (auto hidden = settings.ReadString(key, "Hidden")) reg->Hidden = *hidden == "1";
  if (auto group = settings.ReadString(key, "Group")) reg->Group = *group;
  ThePluginRegistries().Components.push_back(std::move(reg));
}

void DoRegisterZefaClasses(const std::vector<const TClassInfo*>& Classes) {
  for (const TClassInfo* c : Classes)
    if (c) RegisterClass(*c);
}

// Registering a class again returns the handler made the first time. The result is null when the
// class cannot be created or makes something other than a broadcaster. The registry owns the
// handler, so the pointer lasts only as long as its record.
TZefaEventHandler* DoRegisterZefaEventHandler(const TClassInfo& HandlerClass) {
  for (const auto& r : ThePluginRegistries().EventHandlers)
    if (r->HandlerClass == &HandlerClass) return r->Handler.get();
  if (!HandlerClass.CreateBare) return nullptr;
  // Owns the new object until its type is known, so one of the wrong type is freed on the early
  // return.
  TOwned<TObject> made(HandlerClass.CreateBare());
  auto* handler = dynamic_cast<TZefaEventHandler*>(made.get());
  if (!handler) return nullptr;
  made.release();
  auto reg = std::make_unique<TZefaEventHandlerReg>();
  reg->Package = CurrentPackage;
  reg->HandlerClass = &HandlerClass;
  reg->Handler.reset(handler);
  ThePluginRegistries().EventHandlers.push_back(std::move(reg));
  return handler;
}

void DoRegisterZefaProjectEditor(const TClassInfo& EditorClass) {
  if (FindProjectEditorReg(EditorClass) || !EditorClass.CreateBare) return;
  TOwned<TObject> made(EditorClass.CreateBare());
  auto* editor = dynamic_cast<TZefaProjectEditor*>(made.get());
  if (!editor) return;
  made.release();
  // From here the record's reference keeps the editor alive.
  ThePluginRegistries().ProjectEditors.push_back(std::make_unique<TZefaProjectEditorReg>(CurrentPackage, EditorClass, editor));
}

void DoRegisterZefaProjectDesigner(const TClassInfo& DesignerClass) {
  auto& designers = ThePluginRegistries().ProjectDesigners;
  if (std::any_of(designers.begin(), designers.end(),
                  [&](const auto& d) { return d->EditorReg->EditorClass == &DesignerClass; }))
    return;
  // A designer is an editor too: both records share one object, so ConnectEventHandlers offers it
  // to the broadcasters as well.
  DoRegisterZefaProjectEditor(DesignerClass);
  TZefaProjectEditorReg* editor = FindProjectEditorReg(DesignerClass);
  // This check is what allows the unchecked cast in Designer(). A class that fails it gets no
  // designer record but stays listed as a project editor.
  if (!editor || !dynamic_cast<TZefaProjectDesigner*>(editor->Editor)) return;
  auto reg = std::make_unique<TZefaProjectDesignerReg>();
  reg->Package = CurrentPackage;
  reg->EditorReg = editor;
  designers.push_back(std::move(reg));
}

void DoRegisterZefaProjectToolbar(const TClassInfo& ToolbarClass) {
  auto& list = ThePluginRegistries().ProjectToolbars;
  for (const auto& r : list)
    if (r->ToolbarClass == &ToolbarClass) return;
  if (!ToolbarClass.CreateBare) return;
  TOwned<TObject> made(ToolbarClass.CreateBare());
  auto* toolbar = dynamic_cast<TZefaProjectToolbar*>(made.get());
  if (!toolbar) return;
  made.release();
  auto reg = std::make_unique<TZefaProjectToolbarReg>();
  reg->Package = CurrentPackage;
  reg->ToolbarClass = &ToolbarClass;
  reg->Toolbar.reset(toolbar);
  // The items are made before the record is listed; if this raises, the toolbar is freed and the
  // list is unchanged.
  toolbar->CreateItems();
  list.push_back(std::move(reg));
}

void DoRegisterZefaProjectToolWindow(const TClassInfo& ToolWindowClass) {
  auto& list = ThePluginRegistries().ProjectToolWindows;
  for (const auto& r : list)
    if (r->ToolWindowClass == &ToolWindowClass) return;
  if (!ToolWindowClass.CreateBare) return;
  TOwned<TObject> made(ToolWindowClass.CreateBare());
  auto* window = dynamic_cast<TZefaProjectToolWindow*>(made.get());
  if (!window) return;
  made.release();
  auto reg = std::make_unique<TZefaProjectToolWindowReg>();
  reg->Package = CurrentPackage;
  reg->ToolWindowClass = &ToolWindowClass;
  reg->ToolWindow.reset(window);
  list.push_back(std::move(reg));
}

void RemoveGroupToolbarRegs() {
  auto& list = ThePluginRegistries().ProjectToolbars;
  // Walking from the end means an erase moves only records already visited. The test comes before
  // the decrement, so the unsigned index stops after 0 without wrapping.
  for (size_t i = list.size(); i-- > 0;)
    if (list[i]->IsGroupToolbar) {
      // Group is null when UnregisterPluginItems has already freed the group. The bar widget
      // itself is not deleted here.
      if (list[i]->Group) list[i]->Group->Toolbar = nullptr;
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

TZefaProjectToolbarReg& AddGroupToolbarReg(TZefaGroupReg& Group, QWidget* Bar) {
  auto reg = std::make_unique<TZefaProjectToolbarReg>();
  // Taking the group's package makes the record go when that package is unregistered, even if
  // another package is registering now.
  reg->Package = Group.Package;
  reg->IsGroupToolbar = true;
  reg->Group = &Group;
  reg->Bar = Bar;
  reg->Visible = true;
  Group.Toolbar = Bar;
  ThePluginRegistries().ProjectToolbars.push_back(std::move(reg));
  // Read back from the list because reg was moved from. The record lives on the heap, so the
  // reference survives later additions until the record is removed.
  return *ThePluginRegistries().ProjectToolbars.back();
}

TZefaGroupReg* FindGroup(const std::string& Name) {
  for (const auto& g : ThePluginRegistries().Groups)
    if (SameText(g->Name, Name)) return g.get();
  return nullptr;
}

const TClassInfo* FindComponentClass(const std::string& ClassName) {
  for (const auto& c : ThePluginRegistries().Components)
    if (SameText(c->ComponentClass->Name(), ClassName)) return c->ComponentClass;
  return nullptr;
}

// Matches the class description by address, not by name; -1 means the class is not registered.
int ComponentImageIndex(const TClassInfo* ComponentClass) {
  for (const auto& c : ThePluginRegistries().Components)
    if (c->ComponentClass == ComponentClass) return c->ImageIndex;
  return -1;
}

void ConnectEventHandlers() {
  // Editors form the outer loop so that each broadcaster receives them in registration order.
  // Registering alone connects nothing.
  for (const auto& e : ThePluginRegistries().ProjectEditors)
    for (const auto& h : ThePluginRegistries().EventHandlers)
      if (h->Handler->Supports(e->Editor)) h->Handler->AddEditor(e->Editor);
}

void UndockDesigners() {
  for (const auto& d : ThePluginRegistries().ProjectDesigners) UndockDesigner(*d);
}

void CreateDesignerTabs(QTabWidget* Control) {
  auto& designers = ThePluginRegistries().ProjectDesigners;
  UndockDesigners();
  int n = 0;
  for (const auto& d : designers) {
    auto* sheet = new QWidget(Control);
    sheet->setObjectName(QString("ToolTabSheet_%1").arg(n));
    // The page's image index is its position among the designers, as in its name: the third
    // designer gets "ToolTabSheet_2" and 2.
    sheet->setProperty("ImageIndex", n);
    // Recorded before Dock, so that UndockDesigner can still find and free the page if docking
    // raises.
    d->TabSheet = sheet;
    std::string title;
    d->Designer()->GetTitle(title);
    Control->addTab(sheet, QString::fromStdString(title));
    d->Designer()->Dock(sheet);
    ++n;
  }
}

}  // namespace zefa::designer
