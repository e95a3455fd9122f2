// An in-memory printing service: printers configured by the caller, every
// document and page recorded (the settings each page was printed with and
// the canvas calls drawn on it). Tests and headless runs use it; with no
// printer configured it stands for a machine without printers.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/print_service.h"
#include "platform/recording_canvas.h"

namespace zefa::platform {

struct FakePrinter {
  std::string Name;
  PrinterCapabilities Caps;
  int32_t Dpi = 300;
  // Unprintable margins in pixels at Dpi.
  int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  bool Openable = true;
  // False: documents cannot be begun (an offline queue).
  bool CanPrint = true;
};

struct FakePage {
  DevMode Mode;
  std::vector<TCanvasCall> Calls;
};

struct FakeDocument {
  std::string Printer, Title, OutputFile;
  DevMode Mode;  // at the start of the document
  std::vector<FakePage> Pages;
  std::vector<std::string> PassThrough;  // one entry per call
  bool Ended = false, Aborted = false;
};

class FakePrintService : public PrintService {
 public:
  FakePrintService() = default;

  // A printer with a few papers and bins, duplex, collation, MaxCopies 9.
  static FakePrinter StandardPrinter(const std::string& Name, int32_t Dpi = 300);

  std::vector<FakePrinter> PrinterList;
  std::string Default;
  // What the next setup dialog answers: OK with these, or Cancel.
  bool SetupAnswersOk = false;
  std::string SetupPrinter;
  DevMode SetupMode;
  int SetupCalls = 0;

  std::vector<FakeDocument> Documents;

  std::vector<std::string> Printers() override;
  std::string DefaultPrinter() override { return Default; }
  bool Capabilities(const std::string& Printer, PrinterCapabilities& Caps) override;
  PageGeometry Geometry(const std::string& Printer, const DevMode& Mode) override;
  std::unique_ptr<TCanvas> MeasuringCanvas(const std::string& Printer, const DevMode& Mode) override;
  std::unique_ptr<PrintDocument> BeginDocument(const std::string& Printer, const DevMode& Mode,
                                               const std::string& Title, const std::string& OutputFile,
                                               std::string& Error) override;
  bool PrinterSetup(std::string& Printer, DevMode& Mode) override;

  const FakePrinter* Find(const std::string& Name) const;
};

}  // namespace zefa::platform
