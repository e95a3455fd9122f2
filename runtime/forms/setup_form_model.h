// The state and rules of the output setup form, apart from its widgets: the
// view shows these fields and calls the operations; tests drive the same.
// Destination mode chooses printer, preview or file (with its format) for a
// job; range mode chooses the pages the preview's file printer prints.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zefa {

class TFormJob;
class TFilePrinter;
class TPKRender;

class TSetupFormModel {
 public:
  enum TDest { dPrinter, dPreview, dFile };
  enum TRange { rAll, rSelection, rPages };
  // The edits whose keys are filtered.
  enum TEdit { eCopies, eFrom, eTo, eSelection };

  static constexpr const char* kSnapshotFormat = "Zefa Snapshot File (QDR)";
  static constexpr const char* kNativeFormat = "Native Printer Output (PRN)";
  static constexpr int kSnapshotEntry = 0, kNativeEntry = 1;

  // Job may be null (nothing is written then); FilePrinter only in range mode.
  TSetupFormModel(TFormJob* Job, bool RangeMode, TFilePrinter* FilePrinter);

  // Fills the lists and sets every control as the form shows it.
  void Show();
  void ChooseDestination(TDest Dest);
  void SetFileName(const std::string& Name);
  void ChooseFormat(int Index);
  // The browse button: the save dialog through the services.
  void Browse();
  // The printer setup dialog of the shared printer device, then the label.
  void PrinterSetup();
  void ChooseRange(TRange Range);
  // False when the key is dropped from the edit (Backspace is char 8).
  static bool AcceptsChar(TEdit Edit, char32_t Ch);
  // OK: writes the choices; false with Error set when the form must stay open.
  bool Accept(std::string& Error);

  // ---- State shown by the view ---------------------------------------------
  const bool RangeMode;
  std::string PrinterLabel;
  bool HasPrinter = false;

  TDest Dest = dPreview;
  bool PrinterEnabled = true, PreviewEnabled = true, FileEnabled = true;
  std::string FileName;
  bool FileControlsEnabled = false;  // name, browse button, format list
  std::vector<std::string> Formats;
  std::vector<TPKRender*> Renderers;  // per entry of Formats (null for the fixed two)
  int FormatIndex = -1;
  std::string SaveFilter = "All Files|*.*";
  int SaveFilterIndex = 1;
  bool OKEnabled = true;

  std::string Copies;
  bool Collate = false, Duplex = false;
  bool CopiesEnabled = true, CollateEnabled = true, DuplexEnabled = true, SetupEnabled = true;
  // The label follows the setups and the printer only, not the destination.
  bool CopiesLabelEnabled = true;

  TRange Range = rAll;
  std::string From, To, Selection;
  bool SelectionVisible = true, SelectionEnabled = false;
  bool PagesVisible = false, PagesEnabled = false;

 private:
  void RefreshPrinterLabel();
  void UpdateOK();
  // What step 5 of showing allows the option controls.
  bool AllowCopies() const;
  bool AllowCollate() const;
  bool AllowDuplex() const;
  bool AllowSetup() const;

  TFormJob* FJob;
  TFilePrinter* FFilePrinter;
};

}  // namespace zefa
