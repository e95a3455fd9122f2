// The printing service behind the printer device: the installed printers, a
// printer's capabilities in Windows numbering (papers, bins), its page
// geometry for a device mode, a measuring canvas, documents page by page and
// the printer setup dialog.
//
// Implementations: the CUPS service (Qt PrintSupport makes the PDF, libcups
// lists the queues, reads their PPD and submits the job) and the in-memory
// fake of fake_print_service.h. Programs get the CUPS service unless another
// one is installed; the test main installs a fake without printers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"

namespace zefa::platform {

// Fields of a device mode that the printer supports (the "marked" fields).
enum : uint32_t {
  DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PAPERLENGTH = 0x4, DM_PAPERWIDTH = 0x8,
  DM_COPIES = 0x100, DM_DEFAULTSOURCE = 0x200, DM_PRINTQUALITY = 0x400, DM_DUPLEX = 0x1000, DM_COLLATE = 0x8000
};
constexpr int16_t DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
constexpr int16_t DMPAPER_USER = 256;
constexpr int16_t DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3;
// Print qualities; a positive print quality is a resolution in dots per inch.
constexpr int16_t DMRES_DRAFT = -1, DMRES_LOW = -2, DMRES_MEDIUM = -3, DMRES_HIGH = -4;
// Windows bin numbers of the names CUPS drivers commonly use.
constexpr int16_t DMBIN_UPPER = 1, DMBIN_LOWER = 2, DMBIN_MIDDLE = 3, DMBIN_MANUAL = 4, DMBIN_ENVELOPE = 5,
                  DMBIN_ENVMANUAL = 6, DMBIN_AUTO = 7, DMBIN_TRACTOR = 8, DMBIN_LARGECAPACITY = 11,
                  DMBIN_CASSETTE = 14, DMBIN_FIRSTOTHER = 256;

// The settings of one printer, in the shape and numbering of a Windows device
// mode. Lengths are tenths of a millimetre.
struct DevMode {
  uint32_t Fields = 0;
  int16_t Orientation = DMORIENT_PORTRAIT;
  int16_t PaperSize = 1;  // Windows paper number; DMPAPER_USER with PaperWidth/PaperLength
  int16_t PaperLength = 0;
  int16_t PaperWidth = 0;
  int16_t Copies = 1;
  int16_t DefaultSource = DMBIN_AUTO;  // bin number
  int16_t Duplex = DMDUP_SIMPLEX;
  int16_t Collate = 0;
  // A DMRES_ quality, or 0 (or a resolution): the printer's own quality.
  int16_t PrintQuality = 0;
  // The service's own key of the paper (a PPD page size name); the printer
  // device fills it, with PaperWidth and PaperLength, whenever it hands a
  // mode to the service, so the service never needs the paper table.
  std::string PaperKey;
  bool operator==(const DevMode&) const = default;
};

struct NamedNumber {
  std::string Name;
  int32_t Number = 0;
};

// A paper the printer offers: its name, the service's key and the sheet's
// portrait size in tenths of a mm. The printer device numbers it.
struct PaperInfo {
  std::string Name, Key;
  int32_t Width = 0, Length = 0;
};

struct PrinterCapabilities {
  std::vector<PaperInfo> Papers;
  std::vector<NamedNumber> Bins;  // Windows bin numbers (DMBIN_FIRSTOTHER + n for unknown names)
  std::vector<std::string> Fonts;
  // The printer prints the system's font families: Fonts is left empty and
  // SystemFontFamilies() lists them when they are asked for (the list costs
  // a scan of every installed font).
  bool SystemFonts = false;
  int32_t MaxCopies = 1;
  // Custom paper range, tenths of a mm; HasCustomRange false: none offered.
  bool HasCustomRange = false;
  int32_t MinWidth = 0, MinLength = 0, MaxWidth = 0, MaxLength = 0;
  DevMode Default;  // Fields tell which settings the printer takes
};

// The font families installed on the system.
std::vector<std::string> SystemFontFamilies();

// A page as the printer lays it out for a device mode, in device pixels.
struct PageGeometry {
  int32_t DpiX = 0, DpiY = 0;
  int32_t PhysicalWidth = 0, PhysicalHeight = 0;
  int32_t OffsetX = 0, OffsetY = 0;  // top-left corner of the printable area
  int32_t PrintableWidth = 0, PrintableHeight = 0;
};

// One document. Its canvas is the same object for the whole document; it
// draws nothing while no page is open. Pages begin only through StartPage,
// so a document whose pages were all skipped emits no page.
class PrintDocument {
 public:
  virtual ~PrintDocument() = default;
  virtual TCanvas& Canvas() = 0;
  // Opens the next page laid out by Mode (settings changed since the last
  // page apply from this one).
  virtual void StartPage(const DevMode& Mode) = 0;
  virtual void EndPage() = 0;
  // Finishes the document and hands it to the printer or the output file;
  // answers an error text, empty on success.
  virtual std::string End() = 0;
  // Drops the document: nothing reaches the printer or the file.
  virtual void Abort() = 0;
  // Raw bytes for the printer; false when the service cannot pass them.
  virtual bool PassThrough(const void* Data, std::size_t Length) = 0;
  // What the user should know about a document that was begun all the
  // same (a paused printer holds it); empty when nothing.
  virtual std::string Warning() const { return {}; }
};

class PrintService {
 public:
  virtual ~PrintService() = default;
  // Printer names in a stable order.
  virtual std::vector<std::string> Printers() = 0;
  // The user's default printer; empty when none is set.
  virtual std::string DefaultPrinter() = 0;
  // False when the printer cannot be opened.
  virtual bool Capabilities(const std::string& Printer, PrinterCapabilities& Caps) = 0;
  virtual PageGeometry Geometry(const std::string& Printer, const DevMode& Mode) = 0;
  // A canvas that measures text at the printer's resolution and draws nothing.
  virtual std::unique_ptr<TCanvas> MeasuringCanvas(const std::string& Printer, const DevMode& Mode) = 0;
  // Null when the document cannot be begun (Error says why). OutputFile
  // non-empty: the document goes into that file instead of the printer.
  virtual std::unique_ptr<PrintDocument> BeginDocument(const std::string& Printer, const DevMode& Mode,
                                                       const std::string& Title, const std::string& OutputFile,
                                                       std::string& Error) = 0;
  // The printer setup dialog: the user may choose another printer and
  // change its settings; true on OK (Printer and Mode then hold the choice).
  virtual bool PrinterSetup(std::string& Printer, DevMode& Mode) = 0;
};

// The installed service; the CUPS service until another is installed.
PrintService& PrintServices();
// Installs s and returns the previous one (null when it was the built-in
// CUPS service, which then stays alive); null puts the CUPS service back.
std::unique_ptr<PrintService> InstallPrintService(std::unique_ptr<PrintService> s);

// The CUPS service. The setup dialog is Qt's print dialog when a widget
// application runs, otherwise it answers Cancel.
std::unique_ptr<PrintService> MakeCupsPrintService();
// The CUPS job id of the last document the CUPS service submitted (0: none).
int LastCupsJobId();

// The settings key and value of the time-out, in seconds, of each request
// to the print scheduler ("RequestTimeout", 1 to 3600; default 30).
inline constexpr const char* kPrintingKey = "\\Software\\Tolvane Designs\\Zefa4\\Printing\\";
// The time-out in force: the setting, read once, unless set here.
int PrintRequestTimeout();
// Sets the time-out for the process; 0 reads the setting again.
void SetPrintRequestTimeout(int Seconds);

}  // namespace zefa::platform
