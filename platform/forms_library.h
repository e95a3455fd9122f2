// The windows of the runtime library live in a library of their own, the
// forms library (libZFCL40Forms.so beside the runtime library): the report
// forms, the widget services, and the printer's paint device and dialog, on
// Qt Widgets and Qt PrintSupport. The runtime library reaches them through
// a few exports and loads the forms library when one is first needed, so a
// process that shows no window and prints nothing never loads either.
#pragma once
#include <cstdint>
#include <string>

class QPagedPaintDevice;

namespace zefa::platform {

// A widget application (QApplication, not only a QGuiApplication) runs.
bool WidgetApplicationRuns();
// ... and this is its thread.
bool WidgetApplicationOnThisThread();

// The address of the export Name of the forms library, which the first call
// loads (for the rest of the process). EDynamicLibrary (dynamic_library.h)
// when the library cannot be loaded or has no such export.
void* FormsLibraryExport(const char* Name);

// The forms library's file name, which is looked for in the folder of the
// runtime library.
const char* FormsLibraryName();

// The printer dialog's settings, in the numbering of print_service.h; the
// dialog writes back what the user chose, and the key of the paper (empty
// when it has none).
struct PrintDialogChoice {
  std::string Printer;
  int16_t Orientation = 1;
  int16_t Copies = 1;
  int16_t Collate = 0;
  int16_t Duplex = 1;
  std::string PageSizeKey;
};

// The forms library's exports for the printing service:
// "ZefaNewPdfPrinter": a printer paint device writing a PDF file, at Dpi,
// printing inside the page margins, with the document's title (owned by the
// caller).
using TNewPdfPrinter = QPagedPaintDevice* (*)(const char* File, int Dpi, const char* Title);
// "ZefaPrintDialog": the printer dialog, modal; true on OK.
using TPrintDialog = bool (*)(PrintDialogChoice& Choice);

}  // namespace zefa::platform
