// TFilePrinter plays a report snapshot onto the shared printer device: every
// record of a page becomes the matching drawing, text or state call of the
// canvas report, so a snapshot prints as the report that made it would have
// printed directly. It reads through the one snapshot decoder
// (snapshot_reader.h), so every count, link and float is bounded before it
// gets here. The preview (snapshot_preview.h) derives from it.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/output/output_enums.h"
#include "runtime/output/print/canvas_report.h"
#include "runtime/output/snapshot/snapshot_reader.h"
#include "runtime/output/snapshot/snapshot_state.h"

namespace zefa {

class TStream;
class TStringList;
class TGraphic;

class TFilePrinter : public TCanvasReport {
 public:
  explicit TFilePrinter(TComponent* AOwner);
  void afterConstruction() override;
  void beforeDestruction() override;

  // ---- Published -------------------------------------------------------------
  std::string FileName;
  TStreamMode StreamMode() const { return FStreamMode; }
  void SetStreamMode(TStreamMode Value);
  // The source in mode smUser (not owned then; owned in every other mode).
  TStream* Stream() const { return FStream; }
  void SetStream(TStream* Value);

  // Keeps the printer's own copies, bin, collate and duplex instead of the
  // header's (a snapshot that the job did not make, or after a print dialog).
  bool KeepPrinterSettings = false;
  // The header's output-file name is taken only for a snapshot that the same
  // job generated: a file from elsewhere must not choose where the printer
  // writes.
  bool SnapshotFromThisJob = false;

  // ---- Job -------------------------------------------------------------------
  void Start() override;
  void Finish() override {}
  void Execute() override;
  void SetPIVar(const std::string& Name, const std::string& Value) override;
  std::string GetPIVar(const std::string& Name) override;

  // Plays FirstPage..LastPage (0: from the first; below 1 or not below the
  // total: to the last) to the printer; Copies > 0 sets the copy count.
  void PrintRange(int32_t AFirstPage, int32_t ALastPage, int32_t ACopies);
  int32_t SnapshotTotalPages();
  void ReadHeader();
  // False (after the error message) when the file cannot be opened.
  bool OpenStream();
  // The file the snapshot is read from; empty for a stream given to the player.
  const std::string& ReadingFile() const { return FReadingFile; }

  virtual void GotoPageRecord(int32_t PageNo);
  virtual void PlayPage(int32_t PageNo);

  const TSnapshotHeader& Header() const;
  // Page size in inches: the current page's, else the header's, with a
  // missing or absurd size replaced by US letter.
  double SnapshotPageWidth() const { return FPageW; }
  double SnapshotPageHeight() const { return FPageH; }
  bool HasNextPage() const;
  bool HasPreviousPage() const;

  // Largest page side taken from a snapshot, in inches.
  static constexpr double kMaxPageInches = 200;
  // Raised (translated) for a file whose pages are not linked in order.
  static constexpr const char* kBrokenPages = snapshot::kBrokenPages;

 protected:
  // Reads the current page's records and acts on each until its end.
  void PlayRecords();
  // Walks the page records once; raises kBrokenPages unless they run 1 to
  // the total, forward through the file, each linked to its neighbours.
  void CheckPageChain();
  void PlayRecord(const TSnapshotRecord& R);
  void PlayState(uint32_t Changes);
  void FitFont(double Height, double SampleWidth);
  std::unique_ptr<TGraphic> MakeGraphic(const TSnapshotGraphic& Graphic);
  void ReleaseStream();
  void CloseOwnedStream();
  // In a handler for an error of reading the snapshot: raised again, naming
  // the file as damaged when the snapshot is a file the player opened.
  [[noreturn]] void ReadFailed() const;
  void TakePageSize();
  TRect RectAt(const std::vector<double>& N, size_t At);

  TStreamMode FStreamMode = smMemory;
  TStream* FStream = nullptr;
  bool FOwnsStream = false;
  std::string FReadingFile;  // the file FStream was opened from, if any
  std::unique_ptr<TSnapshotReader> FReader;
  TSnapshotState FState;
  bool FHeaderRead = false;
  int32_t FPendingOrientation = 2;
  double FPageW = 8.5, FPageH = 11;
  TStringList* FPIVars = nullptr;
};

}  // namespace zefa
