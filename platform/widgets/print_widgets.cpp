// The printing service's part on Qt PrintSupport and Widgets, in the forms
// library: the paint device of a printed document (a printer writing PDF)
// and the printer dialog.
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <algorithm>
#include <type_traits>

#include "platform/forms_library.h"
#include "platform/print_service.h"

namespace zefa::platform {
namespace {

// The printer is handed out as a raw pointer that nothing here keeps, so deleting it falls to the
// caller.
QPagedPaintDevice* NewPdfPrinter(const char* File, int Dpi, const char* Title) {
  auto* printer = new QPrinter(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromUtf8(File));
  printer->setResolution(Dpi);
  // With full page off, the painter's origin is the corner of the area inside the margins, not the
  // corner of the paper.
  printer->setFullPage(false);
  printer->setDocName(QString::fromUtf8(Title));
  printer->setCreator(QStringLiteral("Zefa"));
  return printer;
}

bool PrintDialog(PrintDialogChoice& Choice) {
  QPrinter printer;
  printer.setPrinterName(QString::fromStdString(Choice.Printer));
  printer.setPageOrientation(Choice.Orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                       : QPageLayout::Portrait);
  // A count of 0 or less would be no valid preset, so it becomes 1.
  printer.setCopyCount(std::max<int>(1, Choice.Copies));
  printer.setCollateCopies(Choice.Collate != 0);
  // Vertical duplex turns on the long edge and horizontal on the short one; the switch after the
  // dialog maps them back the same way.
  printer.setDuplex(Choice.Duplex == DMDUP_VERTICAL     ? QPrinter::DuplexLongSide
                    : Choice.Duplex == DMDUP_HORIZONTAL ? QPrinter::DuplexShortSide
                                                        : QPrinter::DuplexNone);
  QPrintDialog dialog(&printer);
  // Cancelling returns before the first write to Choice, so the caller's settings stay as they
  // were.
  if (dialog.exec() != QDialog::Accepted) return false;
  Choice.Printer = printer.printerName().toStdString();
  Choice.Orientation =
      printer.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  // The upper bound keeps the count within int16_t, whose largest value is 32767: 40000 copies
  // become 9999 instead of wrapping negative.
  Choice.Copies = static_cast<int16_t>(std::clamp(printer.copyCount(), 1, 9999));
  Choice.Collate = printer.collateCopies() ? 1 : 0;
  switch (printer.duplex()) {
    case QPrinter::DuplexLongSide: Choice.Duplex = DMDUP_VERTICAL; break;
    case QPrinter::DuplexShortSide: Choice.Duplex = DMDUP_HORIZONTAL; break;
    // Qt's automatic duplex mode also lands here and comes back as simplex.
    default: Choice.Duplex = DMDUP_SIMPLEX; break;
  }
  // The page size travels one way: it is reported from the dialog but not preset from Choice.
  Choice.PageSizeKey = printer.pageLayout().pageSize().key().toStdString();
  return true;
}

}  // namespace
}  // namespace zefa::platform

// The exports the runtime library looks up (forms_library.h); no exception
// leaves them but what Qt itself throws (allocation).
extern "C" QPagedPaintDevice* ZefaNewPdfPrinter(const char* File, int Dpi, const char* Title) {
  return zefa::platform::NewPdfPrinter(File, Dpi, Title);
}

extern "C" bool ZefaPrintDialog(zefa::platform::PrintDialogChoice& Choice) {
  return zefa::platform::PrintDialog(Choice);
}

// A function looked up by name at run time carries no type the compiler could check, so a
// signature that drifts from the header's pointer type has to fail here.
static_assert(std::is_same_v<decltype(&ZefaNewPdfPrinter), zefa::platform::TNewPdfPrinter>);
static_assert(std::is_same_v<decltype(&ZefaPrintDialog), zefa::platform::TPrintDialog>);
