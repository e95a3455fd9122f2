// The state and rules of the preview form apart from its widgets: paging,
// zooming, the edits, the keys and characters, opening, saving and printing
// a snapshot. The view shows the texts and the enabled actions and calls
// these operations; tests drive the same through the view.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/output/snapshot/snapshot_preview.h"

namespace zefa {

class TFormJob;

// The scroll box as the form's keys need it besides what the preview uses.
class TPreviewFormBox : public TPreviewScrollBox {
 public:
  virtual int32_t HorzRange() = 0;
  virtual int32_t VertRange() = 0;
  virtual int32_t HorzIncrement() = 0;
  virtual int32_t VertIncrement() = 0;
};

class TPreviewFormModel {
 public:
  enum TKey { kPageUp, kPageDown, kEnd, kHome, kUp, kDown, kLeft, kRight };

  static constexpr const char* kSaveFilter = "Zefa Snapshot Files (*.qdr)|*.qdr";
  static constexpr const char* kOpenFilter = "Zefa Snapshot Files (*.qdr)|*.qdr|All Files|*.*";

  explicit TPreviewFormModel(TPreviewFormBox* Box);
  ~TPreviewFormModel();
  TPreviewFormModel(const TPreviewFormModel&) = delete;
  TPreviewFormModel& operator=(const TPreviewFormModel&) = delete;

  // The job the form belongs to; null for a preview of a file alone.
  TFormJob* ReportSystem = nullptr;
  TFilePreview* FilePreview1 = nullptr;
  TFilePrinter* FilePrinter1 = nullptr;
  // The application's title, for the caption after Open and for About.
  std::string AppTitle;

  // Told after the texts or the caption changed, and when Exit closes the form.
  std::function<void()> OnChange;
  std::function<void()> OnExit;
  // Runs the setup form in range mode on the file printer; true on OK.
  std::function<bool(TFilePrinter& Printer)> RunRangeSetup;

  // Runs one operation of the form. Playing a page lets the application
  // process messages, so a click can arrive while a page is being played:
  // a second operation then is dropped (false), and a close finishes the
  // preview only once the running one has ended.
  bool Run(const std::function<void()>& Operation);
  bool Busy() const { return FBusy > 0; }

  // ---- Operations used by others ------------------------------------------
  void StartPreview();
  // False (after the player's message) when the file cannot be shown.
  bool OpenSnapshot(const std::string& FileName);
  void FormClose();
  bool Closed() const { return FClosed; }

  // ---- Actions -------------------------------------------------------------
  void First();
  void Previous();
  void Next();
  void Last();
  void GotoPage();
  void ZoomIn();
  void ZoomOut();
  void FitWidth();
  void FitPage();
  void Open();
  void Save();
  void Print();
  void About();
  void Exit();
  // Update handlers.
  bool CanFirst() const;
  bool CanNext() const;
  bool Shown() const;

  // ---- Edits, keys, characters --------------------------------------------
  void PageEditExit(const std::string& Text);
  void ZoomEditExit(const std::string& Text);
  // True when the key was handled (and is consumed).
  bool KeyDown(TKey Key, bool Ctrl, bool Shift);
  // The form's character filter: true when Ch is consumed or dropped, so
  // that it does not reach the edit.
  bool KeyPress(char32_t Ch);
  // The edits' own filters; true when Ch is dropped (Enter is handled by the
  // view: it applies the edit and selects its text).
  static bool PageEditDrops(char32_t Ch);
  static bool ZoomEditDrops(char32_t Ch, const std::string& Text, bool HasSelection);

  // ---- Texts shown ---------------------------------------------------------
  std::string PageText, PageLabel, StatusText, ZoomText = "100.0", Caption;
  // Counts the page and zoom changes (and refused edits): the view puts the
  // texts into the edits only when it moved, not over what is being typed.
  int Revision = 0;
  int32_t TotalPages() const;

 private:
  void PageChanged();
  void ZoomChanged();
  void Changed();
  void ShowPage(int32_t Page);

  TPreviewFormBox* FBox;
  bool FClosed = false;
  int FBusy = 0;
  bool FFinishPending = false;
};

}  // namespace zefa
