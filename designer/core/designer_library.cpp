#include "designer/core/designer_library.h"

#include <QtGui/QCursor>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>
#include <set>
#include <string>
#include <typeinfo>

#include "designer/core/designer_forms.h"
#include "designer/core/designer_parts.h"
#include "designer/core/designer_settings.h"
#include "designer/core/main_form.h"
#include "designer/core/main_form_model.h"
#include "designer/core/editor_registries.h"
#include "designer/core/help_pages.h"
#include "designer/core/memory_stream.h"
#include "designer/core/packages.h"
#include "designer/core/plugin_registries.h"
#include "designer/core/registries.h"
#include "designer/core/runtime_hooks.h"
#include "designer/core/translation_table.h"
#include "runtime/classes/translation.h"
#include "platform/graphics.h"
#include "platform/help_service.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/exceptions.h"
#include "runtime/data/data_system.h"
#include "runtime/data/links/link_registration.h"
#include "runtime/output/devices.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "runtime/forms/guard.h"
#include "runtime/forms/qt_services.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/tool_menu_events.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/zefa_report.h"
#include "runtime/units.h"

namespace zefa::designer {

namespace {

// The application object the library makes for a host without one. No
// exception may leave a Qt handler; the ones that slip past a handler's own
// guard end here as a message.
class TLibraryApplication : public QApplication {
 public:
  TLibraryApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}
  bool notify(QObject* Receiver, QEvent* Event) override {
    bool result = false;
    Guarded([&] { result = QApplication::notify(Receiver, Event); });
    return result;
  }
};

}  // namespace

namespace {

int appArgc = 1;
char appName[] = "zefadll";
char* appArgv[] = {appName, nullptr};

// Kept for the life of the process: Qt supports one application object, and
// a later cycle uses it again.
QApplication* libraryApp = nullptr;

void EnsureApplication() {
  QCoreApplication* existing = QCoreApplication::instance();
  if (!existing) {
    libraryApp = new TLibraryApplication(appArgc, appArgv);
    QApplication::setStyle("Fusion");
  } else if (!qobject_cast<QApplication*>(existing)) {
    throw EZefaException("The host application cannot show windows: the designer is not available.");
  }
}

}  // namespace


namespace {

void RegisterToolMenu() {
  ToolMenuEventHandler =
      dynamic_cast<TZefaToolMenuEventHandler*>(RegisterZefaEventHandler(TZefaToolMenuEventHandler::StaticClass()));
}

TMainForm& MainForm() {
  if (!Library().MainForm) throw EZefaException("The designer has not been created.");
  return *Library().MainForm;
}

TZefaProjectManager& Project() {
  if (!Library().Project) throw EZefaException("The designer's runtime has not been created.");
  return *Library().Project;
}

}  // namespace

TDesignerLibrary::~TDesignerLibrary() {
  Exiting = true;
  if (ProjectManager == Project.get()) ProjectManager = nullptr;
  Project.reset();
}

TDesignerLibrary& Library() {
  static TDesignerLibrary library;
  return library;
}

bool ProgramBuild = false;

void ZefaCreateImpl(void*, uintptr_t AppHandle) {
  if (Library().RuntimeReady) return;
  ZefaStartImpl(AppHandle);
  CreateRuntimeObjects();
}

void ZefaStartImpl(uintptr_t AppHandle) {
  TDesignerLibrary& lib = Library();
  try {
    EnsureApplication();
  } catch (...) {
    lib.Refused = true;
    throw;
  }
  if (!UnitsInitialized()) InitializeUnits();
  // Message boxes and dialogs show as windows, unless the host (or a test)
  // installed services of its own.
  const platform::UiServices& installed = platform::Services();
  if (typeid(installed) == typeid(platform::UiServices)) {
    platform::InstallServices(std::make_unique<QtUiServices>());
    lib.InstalledServices = true;
  }
  static const bool hooksInstalled = (InstallRegistryHooks(), InstallEditorRegistryHooks(), InstallPluginRegistryHooks(), InstallRuntimeHooks(),
                                      RegisterProc("IDE", RegisterToolMenu), InitDesignerUnits(), true);
  (void)hooksInstalled;
  DeveloperLevel = ProgramBuild;
  lib.AppHandle = AppHandle;
  lib.HelpFile = "ZEFA.HLP";
  // Help and F1 open the pages beside the library, unless the host (or the
  // program) installed a help of its own.
  const platform::HelpService& help = platform::Help();
  if (typeid(help) == typeid(platform::HelpService)) {
    platform::InstallHelpService(std::make_unique<TBrowserHelpService>(HelpFolderBesideLibrary()));
    lib.InstalledHelp = true;
  }
  if (!lib.LanguageChosen) {
    lib.LanguageChosen = true;
    lib.LangFile = LoadLanguage(platform::Settings().ReadString(kEnvironmentKey, "LangFile").value_or(""));
  }
}

void CreateRuntimeObjects() {
  TDesignerLibrary& lib = Library();
  if (lib.RuntimeReady) return;
  // The project measures on it outside report runs, and the page designer
  // draws its waste area from it: it comes before the project.
  lib.MeasuringDevice.reset(Create<TPKRenderDevice>());
  lib.MeasuringReport.reset(Create<TReportFiler>(nullptr));
  lib.MeasuringReport->SetLocalDevice(lib.MeasuringDevice.get());
  GBaseReport = lib.MeasuringReport.get();
  lib.Project.reset(Create<TZefaProjectManager>(nullptr));
  lib.Project->SetName("ZefaProject");
  ProjectManager = lib.Project.get();
  lib.ZoomInCursor = std::make_unique<QCursor>(QPixmap::fromImage(LoadPackageBitmap("ZoomInCursor")), 12, 12);
  // Direct data views reach the host applications' data connections
  // through it; without it the designer still works on everything else.
  if (!ZefaDataSystem) {
    try {
      ZefaDataSystem = Create<TZefaDataSystem>();
      lib.OwnDataSystem = true;
    } catch (const std::exception& e) {
      platform::Services().MessageBox(platform::MsgKind::Warning,
                                      Trans("The data connections of host applications are not available:") + " " +
                                          e.what(),
                                      platform::mbOK, platform::mrOk);
    }
  }
  lib.TrueTypeFontImage = std::make_unique<TBitmap>(LoadPackageBitmap("TRUETYPEFONT"));
  lib.DeviceFontImage = std::make_unique<TBitmap>(LoadPackageBitmap("DEVICEFONT"));
  TrueTypeFontImage = lib.TrueTypeFontImage.get();
  DeviceFontImage = lib.DeviceFontImage.get();
  lib.RuntimeReady = true;
}

void DesignerCreateImpl(intptr_t HostContext, TDesignerSaveProc SaveProc, TDesignerSaveProc SaveAsProc) {
  TDesignerLibrary& lib = Library();
  if (!lib.RuntimeReady) throw EZefaException("The designer's runtime has not been created.");
  if (lib.MainForm) throw EZefaException("The designer has already been created.");
  lib.SaveProc = SaveProc;
  lib.SaveAsProc = SaveAsProc;
  lib.HostContext = HostContext;
  lib.MainForm = std::make_unique<TMainForm>();
  for (const TDesignerFormRow& row : DesignerForms())
    if (row.Create) lib.Forms.emplace_back(row.Create(lib.MainForm.get()));
  if (lib.AppHandle) {
    // The host's window stands under the designer's windows.
    lib.MainForm->winId();
    if (QWindow* host = QWindow::fromWinId(static_cast<WId>(lib.AppHandle)))
      lib.MainForm->windowHandle()->setTransientParent(host);
  }
  GILAppHandle = reinterpret_cast<void*>(lib.AppHandle);
  // The data-link drivers beside the program load once per process and stay
  // loaded; the main window's start-up scans the folder through this.
  if (!LoadLinkProc)
    LoadLinkProc = [](const std::string& FileName) {
      static std::set<std::string> loaded;
      if (loaded.insert(FileName).second) TILLinkRegistration::LoadLink(FileName);
    };
  {
    // The runtime library's components take their palette images from its
    // own resources.
    CurrentPackageModule = kRuntimeImages;
    TScopeGuard noModule([] { CurrentPackageModule.clear(); });
    CallRegisters("*");
  }
  ConnectEventHandlers();
  lib.MainForm->StartUp();
  // The program's caption names the project file; its start-up set it.
  if (!ProgramBuild)
    lib.MainForm->setWindowTitle(QString::fromStdString(ZefaTitle + " - " + lib.Project->Name()));
}

void DesignerLoadImpl(const void* Buffer, int32_t Size) {
  TZefaProjectManager& pm = Project();
  TMainForm& form = MainForm();
  TOwned<TZefaMemoryStream> stream(Create<TZefaMemoryStream>());
  stream->SetMemory(Buffer, Size);
  if (ProjectEventHandler) ProjectEventHandler->PrepareViewChange(true);
  {
    TScopeGuard closeView([] {
      if (ProjectEventHandler) ProjectEventHandler->AfterViewChange(true);
    });
    // A damaged image leaves the open project, its caption and its changed
    // flag as they were, and announces no newly opened project.
    pm.LoadFromStream(*stream);
    if (pm.ActiveReport) form.ShowPageTab(pm.ActiveReport->ActivePageName);
  }
  if (ProjectEventHandler) ProjectEventHandler->AfterProjectOpen();
  form.setWindowTitle(QString::fromStdString(ZefaTitle + " - " + pm.Name()));
  pm.ClearChanged();
}

int32_t DesignerShowImpl() { return MainForm().ShowModal(); }

bool DesignerSaveImpl(void** Buffer, int32_t* Size) {
  *Buffer = nullptr;
  *Size = 0;
  TZefaProjectManager& pm = Project();
  if (!pm.DataChanged) return false;
  // Written into a new stream: the image of the last true answer stays
  // readable when this write fails.
  TOwned<TMemoryStream> stream(Create<TMemoryStream>());
  {
    TScopeGuard clearParams([&pm] { pm.StoreParams = false; });
    pm.StoreParams = true;
    pm.SaveToStream(*stream);
  }
  if (stream->Size() > INT32_MAX) throw EZefaException("The project is too large to hand to the host.");
  Library().SaveStream = std::move(stream);
  *Buffer = Library().SaveStream->Memory();
  *Size = static_cast<int32_t>(Library().SaveStream->Size());
  return true;
}

void CallSaveProc(TDesignerSaveProc Proc) {
  if (!Proc) return;
  TOwned<TMemoryStream> stream(Create<TMemoryStream>());
  Project().SaveToStream(*stream);
  Proc(stream->Memory(), static_cast<int32_t>(stream->Size()), Library().HostContext);
}

void DesignerFreeImpl() {
  TDesignerLibrary& lib = Library();
  CurrentDesigner = nullptr;
  if (lib.Project) lib.Project->Unload();
  lib.SaveStream.reset();
  UndockDesigners();
  while (!lib.Forms.empty()) lib.Forms.pop_back();
  lib.MainForm.reset();
  lib.SaveProc = lib.SaveAsProc = nullptr;
  lib.HostContext = 0;
}

void ZefaFreeImpl() {
  TDesignerLibrary& lib = Library();
  if (lib.MainForm) DesignerFreeImpl();
  // What unloading would free, so that a later cycle starts as the first.
  if (ProjectManager == lib.Project.get()) ProjectManager = nullptr;
  lib.Project.reset();
  if (lib.OwnDataSystem && ZefaDataSystem) ZefaDataSystem->free();
  lib.OwnDataSystem = false;
  if (GBaseReport == lib.MeasuringReport.get()) GBaseReport = nullptr;
  lib.MeasuringReport.reset();
  lib.MeasuringDevice.reset();
  ReopenList.clear();
  TrueTypeFontImage = DeviceFontImage = nullptr;
  lib.TrueTypeFontImage.reset();
  lib.DeviceFontImage.reset();
  lib.ZoomInCursor.reset();
  ClearPackages();
  ClearRegistries();
  ClearEditorRegistries();
  ClearPluginRegistries();
  const platform::UiServices& installed = platform::Services();
  if (lib.InstalledServices && typeid(installed) == typeid(QtUiServices)) platform::InstallServices(nullptr);
  lib.InstalledServices = false;
  const platform::HelpService& help = platform::Help();
  if (lib.InstalledHelp && typeid(help) == typeid(TBrowserHelpService)) platform::InstallHelpService(nullptr);
  lib.InstalledHelp = false;
  lib.AppHandle = 0;
  lib.HelpFile.clear();
  lib.RuntimeReady = false;
}

}  // namespace zefa::designer
