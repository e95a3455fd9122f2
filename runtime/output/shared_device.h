// The device shared by every report without a device of its own. Until the
// printer device exists this is a stand-in for a machine without printers:
// it answers as a printer device does when no printer is installed (100 dpi,
// one copy, portrait, no bins or papers, settings ignored). The printer device
// later takes its place behind the same calls.
#pragma once
#include <memory>
#include <string>

#include "runtime/output/devices.h"

namespace zefa {

class TPKSharedDevice : public TPKBaseDevice {
 public:
  TPKSharedDevice();
  ~TPKSharedDevice() override;

  // A canvas without a surface: it measures and accepts drawing calls but
  // keeps nothing (there is no printer to send them to).
  TCanvas* GetCanvas() override;
  int32_t XDPI() override { return 100; }
  int32_t YDPI() override { return 100; }
  TOrientation GetOrientation() override { return poPortrait; }
  void SetOrientation(TOrientation) override {}
  int32_t MaxCopies() override { return 1; }
  void SetCopies(int32_t) override {}
  int32_t GetCopies() override { return 1; }
  void SetDuplex(uint8_t) override {}
  uint8_t GetDuplex() override { return 0; }
  void SetCollate(bool) override {}
  bool GetCollate() override { return false; }
  int32_t PageHeight() override { return 0; }
  int32_t PageWidth() override { return 0; }
  int32_t TextWidth(const std::string&) override { return 1; }
  void BeginDocWithPage() override { BeginDoc(); }
  void BeginDoc() override;
  void EndDoc() override;
  void AbortDoc() override;
  bool SelectBin(const std::string&, bool) override { return false; }
  bool SelectPaper(const std::string&, bool) override { return false; }
  bool SetPaperSize(int32_t, int32_t, int32_t) override { return false; }
  bool SupportsBin(int32_t) override { return false; }
  bool SupportsPaper(int32_t) override { return false; }
  bool CanOrientation() override { return false; }
  bool CanDuplex() override { return false; }
  bool CanCollate() override { return false; }

  // Printer selection.
  bool NoPrinters() const { return true; }
  int32_t GetPrinterIndex() const { return -1; }
  bool SelectPrinterByName(const std::string&, bool) { return false; }
  std::string DeviceName() const { return {}; }
  std::string DriverName() const { return {}; }
  std::string PortName() const { return {}; }
  void SetOutputFile(const std::string& Name) { OutputFile = Name; }
  std::string OutputFile;

 private:
  std::unique_ptr<TCanvas> canvas_;
};

// The shared device, made on first use and freed when the output unit ends.
TPKSharedDevice& GlobalDevice();

}  // namespace zefa
