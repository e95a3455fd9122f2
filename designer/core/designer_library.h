// What the library's entry points create, keep and free between calls. The
// exports (zefa_dll.cpp) only catch around these; tests drive them directly.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/core/zefa_dll.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"

class QCursor;
class QWidget;

namespace zefa {
class TBitmap;
class TPKRenderDevice;
class TReportFiler;
class TZefaProjectManager;
}

namespace zefa::designer {

class TMainForm;

struct TDesignerLibrary {
  TDesignerLibrary() = default;
  // At process exit (a host that never freed the designer): the project
  // goes first, and touches no widget on the way, since Qt may have shut
  // down already; the windows go after it.
  ~TDesignerLibrary();
  bool Exiting = false;
  TDesignerLibrary(const TDesignerLibrary&) = delete;
  TDesignerLibrary& operator=(const TDesignerLibrary&) = delete;
  intptr_t HostContext = 0;
  TDesignerSaveProc SaveProc = nullptr;
  TDesignerSaveProc SaveAsProc = nullptr;
  // The image of the last true DesignerSave; the host reads it until the
  // next true answer or DesignerFree.
  TOwned<TMemoryStream> SaveStream;
  // The measuring report (GBaseReport) on a render device of its own.
  TOwned<TPKRenderDevice> MeasuringDevice;
  TOwned<TReportFiler> MeasuringReport;
  // The data communication object is ours to free (a host may bring its own).
  bool OwnDataSystem = false;
  TOwned<TZefaProjectManager> Project;
  std::unique_ptr<TMainForm> MainForm;
  // The other eleven forms that have a factory, in creation order.
  std::vector<std::unique_ptr<QWidget>> Forms;
  std::string HelpFile;
  // The font tool's marks beside TrueType and device fonts, and the zoom
  // tool's cursor (screen cursor 1).
  std::unique_ptr<TBitmap> TrueTypeFontImage, DeviceFontImage;
  std::unique_ptr<QCursor> ZoomInCursor;
  // The language in force: what the settings saver writes back. Cleared
  // when the language could not be loaded, so it is forgotten.
  std::string LangFile;
  // The language is chosen once per process; a later cycle keeps the table
  // and the hook in force.
  bool LanguageChosen = false;
  uintptr_t AppHandle = 0;
  bool RuntimeReady = false;
  // The Qt services went in over the defaults: ZefaFree takes them out.
  bool InstalledServices = false;
  bool InstalledHelp = false;
  // The host runs an application object that cannot show widgets: told
  // once, then every entry point does nothing.
  bool Refused = false;
};

TDesignerLibrary& Library();

inline constexpr const char* kEnvironmentKey = "\\Software\\Tolvane Designs\\Zefa4\\Environment\\";

// Set by the designer program's entry before the first start-up table runs:
// the program owns its process and keeps its project in files, the library
// serves a host. Each place where the two differ reads this.
extern bool ProgramBuild;

void ZefaCreateImpl(void* Reserved, uintptr_t AppHandle);
// The two halves of ZefaCreateImpl, for the program, which shows its splash
// window between them: the application, units, services and hooks, the
// developer level and the language; then the runtime objects.
void ZefaStartImpl(uintptr_t AppHandle);
void CreateRuntimeObjects();
void DesignerCreateImpl(intptr_t HostContext, TDesignerSaveProc SaveProc, TDesignerSaveProc SaveAsProc);
void DesignerLoadImpl(const void* Buffer, int32_t Size);
int32_t DesignerShowImpl();
bool DesignerSaveImpl(void** Buffer, int32_t* Size);
void DesignerFreeImpl();
void ZefaFreeImpl();

// The project image written for the host's save callbacks: without the
// run-time parameters; freed when the callback returns, also on an error.
void CallSaveProc(TDesignerSaveProc Proc);

}  // namespace zefa::designer
