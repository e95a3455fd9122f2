/*
 * Holds the state behind the output setup form and turns the finished choices into calls on the
 * job or the file printer. Show rebuilds the format list and the enabled flags from the printer
 * device and the job's setups; the choosing operations then adjust that state, and Accept writes
 * it out. Formats and Renderers are parallel, so one FormatIndex selects from both, while
 * SaveFilterIndex is kept one higher because file dialog filters count from 1. Show has to run
 * before ChooseFormat, which refuses every index while Formats is empty.
 */
#include "runtime/forms/setup_form_model.h"

#include <limits>

#include "platform/services.h"
#include "runtime/classes/format.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/form_job.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/render/render.h"
#include "runtime/output/snapshot/snapshot_player.h"

namespace zefa {

namespace {

// Strips blanks at both ends: for " a b " b is 1 and e is 3, which gives "a b". The early return
// for all-blank text is needed because substr throws when it starts at npos.
std::string Trim(const std::string& S) {
  const auto b = S.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = S.find_last_not_of(" \t\r\n");
  return S.substr(b, e - b + 1);
}

// A missing device counts the same as a device without printers.
bool PrintersInstalled() {
  TPKPrinterDevice* dev = GlobalPrinterDevice();
  return dev && !dev->NoPrinters();
}

}  // namespace

TSetupFormModel::TSetupFormModel(TFormJob* Job, bool RangeMode, TFilePrinter* FilePrinter)
    : RangeMode(RangeMode), FJob(Job), FFilePrinter(FilePrinter) {}

// HasPrinter is renewed here and nowhere else. The Allow methods and UpdateOK read it, so Show
// calls this before it works out any enabled flag.
void TSetupFormModel::RefreshPrinterLabel() {
  TPKPrinterDevice* dev = GlobalPrinterDevice();
  HasPrinter = PrintersInstalled();
  if (!HasPrinter) {
    PrinterLabel = Trans("No printers installed!");
    return;
  }
  dev->SetDCState(1);
  if (!dev->PortName().empty())
    PrinterLabel = Trans(Format("%s on %s", {dev->DeviceName(), dev->PortName()}));
  else
    PrinterLabel = dev->DeviceName();
}

// These four need a printer first, and then the job's consent. Without a job everything is allowed
// as long as a printer exists; without a printer the answer is false whatever the job's setups
// say.
bool TSetupFormModel::AllowCopies() const { return HasPrinter && (!FJob || FJob->HasSetup(ssAllowCopies)); }
bool TSetupFormModel::AllowCollate() const { return HasPrinter && (!FJob || FJob->HasSetup(ssAllowCollate)); }
bool TSetupFormModel::AllowDuplex() const { return HasPrinter && (!FJob || FJob->HasSetup(ssAllowDuplex)); }
bool TSetupFormModel::AllowSetup() const { return HasPrinter && (!FJob || FJob->HasSetup(ssAllowPrinterSetup)); }

void TSetupFormModel::Show() {
  // The format list: the two fixed formats, then the active renderers.
  TStringList list;
  GetRenderList(list);
  // The order must match kSnapshotEntry (0) and kNativeEntry (1), so the first renderer lands at
  // index 2. The two null renderers keep both vectors the same length.
  Formats = {Trans(kSnapshotFormat), Trans(kNativeFormat)};
  Renderers = {nullptr, nullptr};
  for (int i = 0; i < list.Count(); ++i) {
    Formats.push_back(list.Strings(i));
    Renderers.push_back(static_cast<TPKRender*>(list.Objects(i)));
  }
  SaveFilter = std::string(kSnapshotFormat) + "|*.QDR|" + kNativeFormat + "|*.PRN";
  std::string renderFilter;
  GetRenderFilter(renderFilter);
  if (!renderFilter.empty()) SaveFilter += "|" + renderFilter;

  RefreshPrinterLabel();

  if (RangeMode) {
    const int32_t total = FFilePrinter ? FFilePrinter->SnapshotTotalPages() : 1;
    // With 12 pages in the snapshot, To becomes "12" and Selection "1-12"; without a file printer
    // the total is taken as 1.
    From = "1";
    To = std::to_string(total);
    Selection = "1-" + std::to_string(total);
    ChooseRange(rAll);
  } else {
    // FormatIndex is -1 until a format is chosen, so the first showing picks the snapshot entry
    // and a later one keeps the earlier choice.
    if (FormatIndex < 0) FormatIndex = 0;
    SaveFilterIndex = FormatIndex + 1;
    const bool allowPreview = !FJob || FJob->HasSetup(ssAllowDestPreview);
    if (!HasPrinter) {
      // Without printers the snapshot and renderer formats can still be
      // written to a file; only the native format needs a printer.
      PrinterEnabled = false;
      FileEnabled = !FJob || FJob->HasSetup(ssAllowDestFile);
      PreviewEnabled = allowPreview;
      if (allowPreview)
        Dest = dPreview;
      else if (FileEnabled)
        Dest = dFile;
    } else {
      PrinterEnabled = !FJob || FJob->HasSetup(ssAllowDestPrinter);
      PreviewEnabled = allowPreview;
      FileEnabled = !FJob || FJob->HasSetup(ssAllowDestFile);
      const TReportDest d = FJob ? FJob->DefaultDest() : rdPreview;
      Dest = d == rdPrinter ? dPrinter : d == rdFile ? dFile : dPreview;
    }
  }

  Copies = std::to_string(FJob ? FJob->Copies() : 1);
  CopiesEnabled = CopiesLabelEnabled = AllowCopies();
  CollateEnabled = AllowCollate();
  DuplexEnabled = AllowDuplex();
  SetupEnabled = AllowSetup();
  Collate = false;
  Duplex = false;
  // Runs last because it narrows the flags set just above: with preview as the destination,
  // copies, collate and duplex go off again although the job allows them.
  if (!RangeMode) ChooseDestination(Dest);
}

void TSetupFormModel::ChooseDestination(TDest D) {
  Dest = D;
  // Each button changes only the controls it owns; the rest keep what the
  // earlier choices left them (the file button leaves the options alone, the
  // preview button leaves the Setup button alone).
  if (D == dFile) {
    FileControlsEnabled = true;
    SetupEnabled = false;
  } else {
    FileControlsEnabled = false;
    if (D == dPrinter) {
      CopiesEnabled = AllowCopies();
      CollateEnabled = AllowCollate();
      DuplexEnabled = AllowDuplex();
      SetupEnabled = AllowSetup();
    } else {
      CopiesEnabled = CollateEnabled = DuplexEnabled = false;
    }
  }
  UpdateOK();
}

// OK depends on the file controls only when a file is the destination. A name of blanks keeps it
// off; the name "a" turns it on for the snapshot format, but for the native format only while a
// printer exists.
void TSetupFormModel::UpdateOK() {
  if (RangeMode || Dest != dFile) {
    OKEnabled = true;
    return;
  }
  OKEnabled = !Trim(FileName).empty() && (FormatIndex != kNativeEntry || HasPrinter);
}

void TSetupFormModel::SetFileName(const std::string& Name) {
  FileName = Name;
  UpdateOK();
}

void TSetupFormModel::ChooseFormat(int Index) {
  // An index outside the list, such as -1, leaves the current format and filter as they are.
  if (Index < 0 || Index >= static_cast<int>(Formats.size())) return;
  FormatIndex = Index;
  SaveFilterIndex = Index + 1;
  UpdateOK();
}

void TSetupFormModel::Browse() {
  platform::FileDialogRequest r;
  r.Save = true;
  r.Filter = SaveFilter;
  r.FilterIndex = SaveFilterIndex;
  r.FileName = FileName;
  // Cancelling changes neither the name nor the format.
  if (!platform::Services().FileDialog(r)) return;
  SetFileName(r.FileName);
  // The dialog's filter pairs run in step with the format list.
  ChooseFormat(r.FilterIndex - 1);
}

void TSetupFormModel::PrinterSetup() {
  if (TPKPrinterDevice* dev = GlobalPrinterDevice()) {
    dev->PrinterSetupDialog();
    RefreshPrinterLabel();
  }
}

// For all pages the edit last shown stays visible but disabled; the other two choices swap which
// edit is visible.
void TSetupFormModel::ChooseRange(TRange R) {
  Range = R;
  switch (R) {
    case rAll:
      SelectionEnabled = false;
      PagesEnabled = false;
      break;
    case rSelection:
      PagesVisible = false;
      SelectionVisible = SelectionEnabled = true;
      break;
    case rPages:
      SelectionVisible = false;
      PagesVisible = PagesEnabled = true;
      break;
  }
}

// Only the selection edit takes "-" and ",", so "1-3,7" can be typed there, while a minus sign is
// dropped from the number edits.
bool TSetupFormModel::AcceptsChar(TEdit Edit, char32_t Ch) {
  if (Ch == 8 || (Ch >= '0' && Ch <= '9')) return true;
  return Edit == eSelection && (Ch == '-' || Ch == ',');
}

bool TSetupFormModel::Accept(std::string& Error) {
  int32_t copies = 0;
  // Copies that don't parse are no error: the form still closes, and the earlier count stays in
  // place.
  const bool copiesValid = TryStrToInt(Trim(Copies), copies);
  const uint8_t duplexOff = 0;
  if (RangeMode) {
    // "All" is every page of the snapshot, however many (not at most 9999).
    int32_t first = 1, last = std::numeric_limits<int32_t>::max();
    if (Range == rPages) {
      // This check comes before any write, so a refused form leaves the file printer and the job
      // untouched.
      if (!TryStrToInt(Trim(From), first) || !TryStrToInt(Trim(To), last)) {
        Error = Trans("Enter the first and the last page to print as numbers.");
        return false;
      }
    }
    if (FFilePrinter) {
      FFilePrinter->FirstPage = first;
      FFilePrinter->LastPage = last;
      // A selection travels as text beside the full range 1 to the maximum; the other choices
      // store an empty list, so an older selection doesn't linger.
      FFilePrinter->PageList = Range == rSelection ? Selection : std::string();
      if (FJob && FJob->HasSetup(ssAllowCopies) && copiesValid) FFilePrinter->SetCopies(copies);
      if (!FJob || FJob->HasSetup(ssAllowCollate)) FFilePrinter->SetCollate(Collate);
      if (!FJob || FJob->HasSetup(ssAllowDuplex)) {
        // Ticking duplex only turns it on where it was off: a mode of 2 stays 2, and 0 becomes 1.
        if (!Duplex)
          FFilePrinter->SetDuplex(duplexOff);
        else if (FFilePrinter->GetDuplex() == 0)
          FFilePrinter->SetDuplex(1);
      }
    }
  } else if (FJob) {
    if (Dest == dPrinter) {
      FJob->SetOutput(rdPrinter, {}, true, nullptr);
    } else if (Dest == dPreview) {
      FJob->SetOutput(rdPreview, {}, true, nullptr);
    } else {
      // Emptiness isn't tested here; UpdateOK holds OKEnabled false while the name is blank.
      std::string name = Trim(FileName);
      const bool hasDot = name.find('.') != std::string::npos;
      if (FormatIndex == kNativeEntry) {
        // "report" becomes "report.prn", while a name that already has a dot is kept.
        if (!hasDot) name += ".prn";
        FJob->SetOutput(rdFile, name, true, nullptr);
      } else if (FormatIndex > kNativeEntry && FormatIndex < static_cast<int>(Renderers.size())) {
        // Renderer formats get the trimmed name without an added extension.
        FJob->SetOutput(rdFile, name, false, Renderers[FormatIndex]);
      } else {
        if (!hasDot) name += ".qdr";
        FJob->SetOutput(rdFile, name, false, nullptr);
      }
    }
  }
  // Reached in both modes, so in range mode the options go to the job as well as to the file
  // printer.
  if (FJob) {
    if (FJob->HasSetup(ssAllowCopies) && copiesValid) FJob->SetCopies(copies);
    if (FJob->HasSetup(ssAllowCollate)) FJob->SetCollate(Collate);
    if (FJob->HasSetup(ssAllowDuplex)) {
      if (!Duplex)
        FJob->SetDuplex(duplexOff);
      else if (FJob->Duplex() == 0)
        FJob->SetDuplex(1);
    }
  }
  return true;
}

}  // namespace zefa
