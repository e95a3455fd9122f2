// The printer device: the system's printers behind the output-device
// interface. It lists the printers, keeps one selected with its device mode
// (orientation, copies, duplex, collate, paper, bin), makes the measuring
// ("information") context or the document context on demand, brackets
// documents and pages, and re-applies settings changed during a job at the
// next page. One instance serves the process (GlobalDevice).
//
// The printers come from the installed print service (platform/print_service.h);
// paper numbers are the Windows ones of the paper table, found by sheet size.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/print_service.h"
#include "runtime/output/devices.h"
#include "runtime/output/output_enums.h"

namespace zefa {

class TPKDeviceItem : public TObject {
 public:
  std::string DeviceName, DriverName, OutputName;
};

class TPKPrinterDevice;

// The device's canvas. It stays one object for the device's life and draws
// on whatever context the device holds (none, the measuring context, or the
// open document), so a report's hooks on its font survive context changes.
class TPKPrinterCanvas : public TCanvas {
 public:
  explicit TPKPrinterCanvas(TPKPrinterDevice& Device);
  ~TPKPrinterCanvas() override;

  HFONT CreateFont(const TLogFont& lf) override;
  HFONT SelectFont(HFONT f) override;
  void DeleteFont(HFONT f) override;
  TTextMetric GetTextMetrics() override;
  std::vector<uint8_t> FontFamilyCharsets(const std::string& face) override;
  void SetTextColor(TColor c) override { textColor_ = c; }
  TColor GetTextColor() const override { return textColor_; }
  void SetBkMode(TBkMode m) override { bkMode_ = m; }
  void SetBkColor(TColor c) override { bkColor_ = c; }
  TColor GetBkColor() const override { return bkColor_; }
  void SetTextAlign(uint32_t flags) override { align_ = flags; }
  uint32_t GetTextAlign() const override { return align_; }
  void TextOut(int32_t x, int32_t y, std::string_view text) override;
  void TextRect(const TRect& r, int32_t x, int32_t y, std::string_view text) override;
  TSize TextExtent(std::string_view text) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h) override;
  void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) override;
  void Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) override;
  void Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) override;
  void Polygon(const std::vector<TPoint>& pts) override;
  void Polyline(const std::vector<TPoint>& pts) override;
  void FillRect(const TRect& r) override;
  void FrameRect(const TRect& r) override;
  void DrawFocusRect(const TRect& r) override;
  void FloodFill(int32_t x, int32_t y, TColor c, TFillStyle style) override;
  void Draw(int32_t x, int32_t y, const TGraphic& g) override;
  void StretchDraw(const TRect& r, const TGraphic& g, TCopyMode mode = cmSrcCopy) override;
  void CopyRect(const TRect& dest, TCanvas& src, const TRect& source) override;
  void BrushCopy(const TRect& dest, const TBitmap& bmp, const TRect& source, TColor c) override;
  int32_t PixelsPerInchX() const override;
  int32_t PixelsPerInchY() const override;

  // The context changed: fonts are made again on the new one when used.
  void ContextChanged();

 private:
  // The current context with this canvas's state (pen, brush, font, text
  // state, selected font) put into it.
  TCanvas& Target();
  // The current context with only what measuring text reads put into it:
  // the selected font, or the canvas font where none is selected. Drawing
  // goes through Target(), which puts the rest in before it draws.
  TCanvas& MeasureTarget();
  // The context's font for the selected handle, made there on first use (0:
  // none selected).
  HFONT MadeFont(TCanvas& c);
  TPKPrinterDevice& device_;
  std::vector<TLogFont> fonts_;  // handle h is fonts_[h - 1]
  std::vector<HFONT> free_;      // deleted handles, given out again
  HFONT selected_ = 0;
  TCanvas* fontsOn_ = nullptr;       // the context the made fonts belong to
  std::vector<HFONT> made_;          // per handle, the context's font (0: not made)
  TColor textColor_ = clBlack, bkColor_ = clWhite;
  TBkMode bkMode_ = OPAQUE_MODE;
  uint32_t align_ = TA_LEFT | TA_TOP;
  // The last text measured with a selected font (On null: none kept).
  struct Measured {
    TCanvas* On = nullptr;
    HFONT Font = 0;
    std::string Text;
    TSize Extent{};
  };
  Measured measured_;
};

class TPKPrinterDevice : public TPKBaseDevice {
 public:
  TPKPrinterDevice();
  ~TPKPrinterDevice() override;
  void beforeDestruction() override;

  TCanvas* GetCanvas() override;
  int32_t XDPI() override;
  int32_t YDPI() override;
  void GetWaste(TWasteRect& Waste) override;
  TStrings* Bins() override;
  TStrings* Papers() override;
  TStrings* Fonts() override;
  TStrings* Printers() override;
  TOrientation GetOrientation() override;
  void SetOrientation(TOrientation Value) override;
  int32_t MaxCopies() override;
  void SetCopies(int32_t Count) override;
  int32_t GetCopies() override;
  void SetDuplex(uint8_t Value) override;
  uint8_t GetDuplex() override;
  void SetCollate(bool Value) override;
  bool GetCollate() override;
  int32_t PageHeight() override;
  int32_t PageWidth() override;
  int32_t TextWidth(const std::string& Text) override;
  // Raises EPrintwick: raw data cannot reach a printer on this system.
  void PassThrough(const void* Data, uint16_t Length) override;
  void BeginDocWithPage() override;
  void BeginDoc() override;
  void EndDoc() override;
  void AbortDoc() override;
  void NewPage() override;
  void NextPage(bool StartPage) override;
  bool SelectBin(const std::string& Name, bool Exact) override;
  bool SelectPaper(const std::string& Name, bool Exact) override;
  void GetCustomPaperRange(TPaperPair& Min, TPaperPair& Max) override;
  bool SetPaperSize(int32_t PaperSize, int32_t Width, int32_t Height) override;
  bool SupportsBin(int32_t BinNumber) override;
  bool SupportsPaper(int32_t PaperNumber) override;
  bool CanOrientation() override;
  bool CanDuplex() override;
  bool CanCollate() override;

  void CheckPrinting();
  void CheckNotPrinting();
  void SelectPrinterIndex(int32_t Index);
  int32_t GetPrinterIndex();
  bool SelectPrinterByName(const std::string& Name, bool Exact);
  bool PrinterSetupDialog();
  bool NoPrinters();
  // The device mode of the selected printer; null without one.
  platform::DevMode* GetDevMode();
  std::string DeviceName() const { return FDeviceName; }
  std::string DriverName() const { return FDriverName; }
  std::string PortName() const { return FPort; }
  void SetOutputFile(const std::string& Name);
  const std::string& OutputFile() const { return FOutputFile; }
  // 0 none, 1 measuring context, 2 document.
  void SetDCState(int State);
  int DCState() const { return FDCState; }
  // The current context (made as a measuring one when there is none); null
  // without printers.
  TCanvas* GetDC();
  void ResetDCIfChanged(bool Force);
  // Set by the setup dialog: selecting its printer keeps the dialog's mode.
  bool KeepSettings = false;
  bool SettingsChanged() const { return FSettingsChanged; }
  bool PageOpen() const { return FPageOpen; }
  // Drops the cached printers list and the selection, so that the next
  // question asks the print service again (after another service is
  // installed, or the printers changed).
  void Reset();

 private:
  friend class TPKPrinterCanvas;
  void OpenPrinterIndex(int32_t N);
  void ReleasePrinter();
  int32_t FindPrinter(const std::string& Name);
  // The mode as the print service takes it: paper key and sheet size filled in.
  platform::DevMode ServiceMode();
  void ReadGeometry();
  void StartDocPage();
  void BuildPapers();
  // The paper number of the service's paper key, into the device mode.
  void PaperFromKey(const std::string& Key);
  bool MatchName(TStrings* List, const std::string& Name, bool Exact, int32_t& Number);
  TCanvas* Context();

  std::string FDeviceName, FDriverName, FPort;
  bool FHasPrinter = false;  // the printer was opened
  bool FHasDevMode = false;
  platform::DevMode FDevMode;
  platform::PrinterCapabilities FCaps;
  int FDCState = 0;
  std::unique_ptr<TCanvas> FInfoCanvas;
  std::unique_ptr<platform::PrintDocument> FDocument;
  platform::PageGeometry FGeometry;
  TStringList* FFonts = nullptr;
  TStringList* FPrinters = nullptr;
  TStringList* FBins = nullptr;
  TStringList* FPapers = nullptr;
  std::vector<platform::PaperInfo> FPaperInfo;  // per entry of FPapers
  std::vector<TPKDeviceItem*> FItems;
  int32_t FPrinterIndex = -2;
  std::string FOutputFile;
  std::unique_ptr<TPKPrinterCanvas> FCanvas;
  std::unique_ptr<TCanvas> FNullCanvas;
  bool FPageOpen = false;
  bool FSettingsChanged = false;
  // Adds a warning (Warnings) and shows it in a warning box; the printing
  // report adds it to its status text.
  void Warn(const std::string& Text);
  bool FNoPrinters = false;
};

// The shared printer device (PKDevice.GlobalDevice), made on first use and
// freed when the output unit ends.
TPKPrinterDevice& GlobalDevice();
TPKPrinterDevice* GlobalPrinterDevice();

}  // namespace zefa
