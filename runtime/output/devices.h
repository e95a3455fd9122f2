// Output devices: the abstract device with its neutral answers, and the
// 600-dpi render device that draws on a bitmap of its own or a given canvas.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "runtime/classes/string_list.h"
#include "runtime/output/output_enums.h"

namespace zefa {

// Unprintable margins of the physical sheet, device pixels.
struct TWasteRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TPaperPair {
  int32_t Width = 0, Height = 0;  // tenths of a millimetre
};

class TPKBaseDevice : public TObject {
 public:
  TPKBaseDevice();

  std::string Title;
  bool Printing = false;
  bool Aborted = false;
  TOrientation Orientation = poPortrait;
  int32_t Copies = 1;
  uint8_t Duplex = 0;
  bool Collate = false;
  int32_t FPageHeight = 0;
  int32_t FPageWidth = 0;
  std::string Bin;
  std::string Paper;

  virtual TCanvas* GetCanvas() = 0;
  virtual int32_t XDPI() { return 96; }
  virtual int32_t YDPI() { return 96; }
  virtual void GetWaste(TWasteRect& Waste) { Waste = TWasteRect{}; }
  virtual TStrings* Bins() { return nullptr; }
  virtual TStrings* Papers() { return nullptr; }
  virtual TStrings* Fonts() { return nullptr; }
  virtual TStrings* Printers() { return nullptr; }
  virtual TOrientation GetOrientation() { return Orientation; }
  virtual void SetOrientation(TOrientation Value) { Orientation = Value; }
  virtual int32_t MaxCopies() { return 1; }
  virtual void SetCopies(int32_t Count) { Copies = Count; }
  virtual int32_t GetCopies() { return Copies; }
  virtual void SetDuplex(uint8_t Value) { Duplex = Value; }
  virtual uint8_t GetDuplex() { return Duplex; }
  virtual void SetCollate(bool Value) { Collate = Value; }
  virtual bool GetCollate() { return Collate; }
  virtual int32_t PageHeight() { return FPageHeight; }
  virtual int32_t PageWidth() { return FPageWidth; }
  // Width of Text in pixels in the canvas font.
  virtual int32_t TextWidth(const std::string& Text) { return 0; }
  virtual void PassThrough(const void* Data, uint16_t Length) {}
  virtual void BeginDocWithPage() {}
  virtual void BeginDoc() {}
  virtual void EndDoc() {}
  virtual void AbortDoc() {}
  virtual void NewPage() {}
  // Ends the open page; starts a new one only when StartPage is true.
  virtual void NextPage(bool StartPage) {}
  virtual bool SelectBin(const std::string& Name, bool Exact) { Bin = Name; return true; }
  virtual bool SelectPaper(const std::string& Name, bool Exact) { Paper = Name; return true; }
  virtual void GetCustomPaperRange(TPaperPair& Min, TPaperPair& Max) {}
  // By Windows paper number, or a custom size when Width and Height (tenths
  // of a mm) are both non-zero.
  virtual bool SetPaperSize(int32_t PaperSize, int32_t Width, int32_t Height);
  virtual bool SupportsBin(int32_t BinNumber) { return true; }
  virtual bool SupportsPaper(int32_t PaperNumber) { return true; }
  virtual bool CanOrientation() { return true; }
  virtual bool CanDuplex() { return true; }
  virtual bool CanCollate() { return true; }

  // What the user should know about the last document although it went
  // through (a printer that holds it: paused when the job started or when
  // it was handed over); emptied when the next document begins. A host
  // without message boxes reads them here.
  const std::vector<std::string>& Warnings() const { return FWarnings; }

 protected:
  // Sets the default page (8.5 by 11 inches) at the device's resolution; the
  // constructors of devices with another resolution call it again.
  void InitPageSize();
  std::vector<std::string> FWarnings;
};

class TPKRenderDevice : public TPKBaseDevice {
 public:
  TPKRenderDevice();
  ~TPKRenderDevice() override;

  TCanvas* GetCanvas() override;
  int32_t XDPI() override { return 600; }
  int32_t YDPI() override { return 600; }
  int32_t TextWidth(const std::string& Text) override;

  // Draws on the given canvas from now on (not owned; the own bitmap is
  // freed); null goes back to an own bitmap unless the device has one.
  void SetCanvas(TCanvas* ACanvas);
  bool OwnsCanvas() const { return ownCanvas_ != nullptr; }

 private:
  // The own bitmap's canvas. Its page-sized image is made only when something
  // draws on it, never for measuring.
  std::unique_ptr<TCanvas> ownCanvas_;
  TCanvas* canvas_ = nullptr;
};

}  // namespace zefa
