// The designer's package-aware registries of palette groups and components,
// event broadcasters, project editors, project designers, plug-in toolbars
// and tool windows, with the images the palette and the project tree show.
// Each record remembers the package that was registering when it was made
// (null: the library itself); unregistering the package frees its records.
#pragma once
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <vector>

#include "runtime/classes/owned.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"

class QTabWidget;

namespace zefa::designer {

struct TZefaPackageReg;

// The resource prefix bitmaps of registrations come from while it is set
// (a package's, or the runtime library's during the library's own
// registration run); empty: the library's own.
extern std::string CurrentPackageModule;
inline constexpr const char* kLibraryImages = ":/zefadll";
inline constexpr const char* kRuntimeImages = ":/ZFCL40";
inline constexpr const char* kComponentsKey = "\\Software\\Tolvane Designs\\Zefa4\\Components\\";

struct TZefaGroupReg {
  const TZefaPackageReg* Package = nullptr;
  // The group's palette toolbar, once the palette has built it.
  QWidget* Toolbar = nullptr;
  QImage Bitmap;
  std::string Name, Caption;
};

struct TZefaComponentReg {
  const TZefaPackageReg* Package = nullptr;
  std::string Group;
  QImage Bitmap;
  const TClassInfo* ComponentClass = nullptr;
  int ImageIndex = -1;
  bool Hidden = false;
};

struct TZefaEventHandlerReg {
  const TZefaPackageReg* Package = nullptr;
  const TClassInfo* HandlerClass = nullptr;
  TOwned<TZefaEventHandler> Handler;
};

// Holds one reference to its editor: the editor goes when the record goes.
struct TZefaProjectEditorReg {
  TZefaProjectEditorReg(const TZefaPackageReg* Package, const TClassInfo& EditorClass, TZefaProjectEditor* Editor);
  ~TZefaProjectEditorReg();
  TZefaProjectEditorReg(const TZefaProjectEditorReg&) = delete;
  TZefaProjectEditorReg& operator=(const TZefaProjectEditorReg&) = delete;

  const TZefaPackageReg* Package;
  const TClassInfo* EditorClass;
  TZefaProjectEditor* Editor;
};

struct TZefaProjectDesignerReg {
  const TZefaPackageReg* Package = nullptr;
  TZefaProjectEditorReg* EditorReg = nullptr;
  // The designer's page of the main window's tabs; owned by the main
  // window, so it may go with the window.
  QPointer<QWidget> TabSheet;
  TZefaProjectDesigner* Designer() const { return static_cast<TZefaProjectDesigner*>(EditorReg->Editor); }
};

struct TZefaProjectToolbarReg {
  const TZefaPackageReg* Package = nullptr;
  const TClassInfo* ToolbarClass = nullptr;
  TOwned<TZefaProjectToolbar> Toolbar;
  // The main window's bar, once the layout has made it.
  QWidget* Bar = nullptr;
  bool Visible = true;
  bool IsGroupToolbar = false;
  TZefaGroupReg* Group = nullptr;
};

struct TZefaProjectToolWindowReg {
  const TZefaPackageReg* Package = nullptr;
  const TClassInfo* ToolWindowClass = nullptr;
  TOwned<TZefaProjectToolWindow> ToolWindow;
  QWidget* Window = nullptr;
  bool Visible = true;
};

template <class R>
using TRegList = std::vector<std::unique_ptr<R>>;

const TRegList<TZefaGroupReg>& GroupRegs();
const TRegList<TZefaComponentReg>& ComponentRegs();
const TRegList<TZefaEventHandlerReg>& EventHandlerRegs();
const TRegList<TZefaProjectEditorReg>& ProjectEditorRegs();
const TRegList<TZefaProjectDesignerReg>& ProjectDesignerRegs();
const TRegList<TZefaProjectToolbarReg>& ProjectToolbarRegs();
const TRegList<TZefaProjectToolWindowReg>& ProjectToolWindowRegs();

// The project tree's 16-pixel images: the six fixed ones first, then one
// per registered component that brings its own.
struct TProjectImages {
  std::vector<QImage> Images;
  int ProjectManagerImage = -1, ReportsImage = -1, GlobalPagesImage = -1, DataViewsImage = -1,
      DefaultImage = -1, GlobalPageImage = -1;
};
// Null until the first component registration.
const TProjectImages* ProjectImages();
// The palette glyph of groups and components without one of their own.
const QImage& DefaultBitmap();
// Off, on, waiting, error.
const QImage& DataLightBitmap(int State);

void InstallPluginRegistryHooks();
// Every record, image and list, as unloading the library would; the
// broadcaster globals that pointed into the freed records are cleared.
void ClearPluginRegistries();
// The records the package made.
void UnregisterPluginItems(const TZefaPackageReg* Package);

// The image resource Name of the current package (or of the library);
// null when there is none.
QImage LoadPackageBitmap(const std::string& Name);
// An image with every pixel of its (0, 0) colour made transparent.
QImage MaskedImage(const QImage& Image);
// A button glyph as buttons draw it: the colour of its lower-left pixel
// made transparent.
QImage ButtonGlyph(const QImage& Image);
// Palette glyphs show at this size, unscaled, on their 26-pixel buttons.
inline constexpr QSize kPaletteGlyphSize(24, 24);

void DoRegisterZefaGroup(const std::string& Name, const std::string& Caption);
void DoRegisterZefaComponents(const std::string& Group, const std::vector<const TClassInfo*>& Classes);
void RegisterComponent(const std::string& Group, const TClassInfo* ComponentClass);
void DoRegisterZefaClasses(const std::vector<const TClassInfo*>& Classes);
TZefaEventHandler* DoRegisterZefaEventHandler(const TClassInfo& HandlerClass);
void DoRegisterZefaProjectEditor(const TClassInfo& EditorClass);
void DoRegisterZefaProjectDesigner(const TClassInfo& DesignerClass);
void DoRegisterZefaProjectToolbar(const TClassInfo& ToolbarClass);
void DoRegisterZefaProjectToolWindow(const TClassInfo& ToolWindowClass);

// The palette's group toolbars: every record dropped, from the end; one
// added for Group with its bar.
void RemoveGroupToolbarRegs();
TZefaProjectToolbarReg& AddGroupToolbarReg(TZefaGroupReg& Group, QWidget* Bar);

TZefaGroupReg* FindGroup(const std::string& Name);
const TClassInfo* FindComponentClass(const std::string& ClassName);
int ComponentImageIndex(const TClassInfo* ComponentClass);

// Hands every project editor to each broadcaster whose events it takes,
// editors in registration order.
void ConnectEventHandlers();
// Gives every project designer a fresh page of Control, in registration
// order, named "ToolTabSheet_" + its position; the old pages are undocked
// and freed first.
void CreateDesignerTabs(QTabWidget* Control);
// Takes every designer out of its page and frees the pages (before the main
// window goes).
void UndockDesigners();

}  // namespace zefa::designer
