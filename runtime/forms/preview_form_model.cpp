/*
 * Carries out the preview's commands on a file preview, which plays pages into the form's box, and
 * a file printer, which prints the same snapshot. A page or zoom change comes back as an event
 * that rebuilds the texts, raises Revision and calls OnChange. The form sends its commands through
 * Run, one at a time, and a close that arrives during a command is put off until it ends. Both
 * output objects are owned here, while the box belongs to the form and must outlive the model.
 */
#include "runtime/forms/preview_form_model.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "platform/services.h"
#include "runtime/classes/cursor_stack.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/form_job.h"
#include "runtime/output/job/snapshot_render.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/render/render.h"

namespace zefa {

namespace {

std::string BaseName(const std::string& Path) { return std::filesystem::path(Path).filename().string(); }

// Compares the files themselves and not the spelling of the paths, so a relative path or a link to
// the same file is recognised. A target that does not exist yet counts as different.
bool SameFile(const std::string& A, const std::string& B) {
  std::error_code ec;
  return !A.empty() && !B.empty() && std::filesystem::equivalent(A, B, ec) && !ec;
}

void Message(const std::string& Text) {
  platform::Services().MessageBox(platform::MsgKind::Error, Text, platform::mbOK, platform::mrOk);
}

}  // namespace

// The handlers are attached last, so setting the first zoom of 100 does not yet raise Revision or
// call OnChange.
TPreviewFormModel::TPreviewFormModel(TPreviewFormBox* Box) : FBox(Box) {
  FilePrinter1 = Create<TFilePrinter>(nullptr);
  FilePrinter1->SetStreamMode(smFile);
  FilePreview1 = Create<TFilePreview>(nullptr);
  FilePreview1->SetStreamMode(smFile);
  FilePreview1->ScrollBox = Box;
  FilePreview1->SetZoomFactor(100);
  FilePreview1->MarginPercent = 5;
  FilePreview1->SetShadowDepth(2);
  FilePreview1->OnZoomChange = [this](TObject*) { ZoomChanged(); };
  FilePreview1->OnPageChange = [this](TObject*) { PageChanged(); };
}

// The handlers go first so that Finish cannot call back into a model being destroyed, and its
// exceptions are swallowed because one leaving a destructor would end the program.
TPreviewFormModel::~TPreviewFormModel() {
  FilePreview1->OnZoomChange = nullptr;
  FilePreview1->OnPageChange = nullptr;
  try {
    FilePreview1->Finish();
  } catch (...) {
  }
  FilePreview1->ScrollBox = nullptr;
  FilePreview1->free();
  FilePrinter1->free();
}

// The header is read only while a snapshot is shown; otherwise the total is 0.
int32_t TPreviewFormModel::TotalPages() const { return Shown() ? FilePreview1->Header().TotalPages : 0; }
bool TPreviewFormModel::Shown() const { return FilePreview1->Shown(); }
bool TPreviewFormModel::CanFirst() const { return Shown() && FilePreview1->CurrentPage() > 1; }
bool TPreviewFormModel::CanNext() const { return Shown() && FilePreview1->CurrentPage() < TotalPages(); }

void TPreviewFormModel::Changed() {
  if (OnChange) OnChange();
}

// On page 3 of 12 the untranslated texts are \"3\", \"of 12\" and \"Page 3 of 12\". Revision rises
// even when the texts are the same as before, which is what makes the view replace a refused entry
// in the edit.
void TPreviewFormModel::PageChanged() {
  const std::string page = std::to_string(FilePreview1->CurrentPage());
  const std::string total = std::to_string(TotalPages());
  PageText = page;
  PageLabel = Trans("of") + " " + total;
  StatusText = Trans("Page") + " " + page + " " + Trans("of") + " " + total;
  ++Revision;
  Changed();
}

// Also called without a change of zoom, to put the current factor back over a text that was not
// accepted.
void TPreviewFormModel::ZoomChanged() {
  ZoomText = FloatToStrFixed(FilePreview1->ZoomFactor(), 1);
  ++Revision;
  if (Shown()) FilePreview1->RefreshPage();
  Changed();
}

// A second call does not start the preview again, but the report system is told once more.
void TPreviewFormModel::StartPreview() {
  if (!Shown()) FilePreview1->Start();
  if (ReportSystem && Shown()) ReportSystem->PreviewShown(*FilePreview1);
}

bool TPreviewFormModel::OpenSnapshot(const std::string& FileName) {
  // The snapshot shown before is finished before the file name changes. Preview and printer then
  // get the same name, so Print prints what is on show.
  FilePreview1->Finish();
  FilePreview1->SetStreamMode(smFile);
  FilePreview1->FileName = FileName;
  FilePrinter1->SetStreamMode(smFile);
  FilePrinter1->FileName = FileName;
  Caption = AppTitle + " - [ " + BaseName(FileName) + " ]";
  try {
    FilePreview1->Start();
  } catch (const std::exception& e) {
    // A damaged snapshot: its message, and an empty preview.
    Message(e.what());
  }
  if (!Shown()) {
    PageText.clear();
    StatusText.clear();
    ++Revision;
  }
  Changed();
  return Shown();
}

// Returns false without running Operation when another one is active, which happens when events
// are handled in the middle of a page.
bool TPreviewFormModel::Run(const std::function<void()>& Operation) {
  if (FBusy > 0) return false;
  ++FBusy;
  // A close that came in while busy is carried out when the outermost
  // operation ends.
  auto leave = [this] {
    if (--FBusy == 0 && FFinishPending) {
      FFinishPending = false;
      FilePreview1->Finish();
    }
  };
  // The guard lowers the counter even when Operation throws; otherwise the model would refuse each
  // later command.
  TScopeGuard leaveGuard(leave);
  Operation();
  return true;
}

void TPreviewFormModel::FormClose() {
  FClosed = true;
  // Finishing now would end the preview under the operation still using it, so only the wish is
  // kept and Run carries it out.
  if (FBusy > 0) {
    FFinishPending = true;
    return;
  }
  if (Shown()) FilePreview1->Finish();
}

void TPreviewFormModel::ShowPage(int32_t Page) {
  if (!Shown()) return;
  // Out-of-range pages go to the nearest end: of 12 pages, 0 shows page 1 and 99 shows page 12.
  // The inner max keeps the upper bound from falling below the lower one when the total is 0.
  FilePreview1->PlayPage(std::clamp(Page, 1, std::max(1, TotalPages())));
}

void TPreviewFormModel::First() { ShowPage(1); }
void TPreviewFormModel::Last() { ShowPage(TotalPages()); }
void TPreviewFormModel::Previous() { FilePreview1->ShowPreviousPage(); }
void TPreviewFormModel::Next() { FilePreview1->ShowNextPage(); }

void TPreviewFormModel::GotoPage() {
  if (!Shown()) return;
  std::string value = std::to_string(FilePreview1->CurrentPage());
  if (!platform::Services().InputQuery(Trans("Go to Page"), Trans("Enter page to move to:"), value)) return;
  int32_t page = 0;
  // Text that is no number, a negative number and the current page leave the view alone; 0 passes
  // and ShowPage turns it into page 1.
  if (!TryStrToInt(Trim(value), page) || page < 0 || page == FilePreview1->CurrentPage()) return;
  ShowPage(page);
}

void TPreviewFormModel::ZoomIn() {
  if (Shown()) FilePreview1->ZoomInStep();
}
void TPreviewFormModel::ZoomOut() {
  if (Shown()) FilePreview1->ZoomOutStep();
}
void TPreviewFormModel::FitWidth() {
  if (Shown()) FilePreview1->SetZoomFactor(FilePreview1->FitWidthZoom());
}
void TPreviewFormModel::FitPage() {
  if (Shown()) FilePreview1->SetZoomFactor(FilePreview1->FitPageZoom());
}

void TPreviewFormModel::PageEditExit(const std::string& Text) {
  int32_t page = 0;
  if (Shown() && TryStrToInt(Trim(Text), page) && page != FilePreview1->CurrentPage()) ShowPage(page);
  else PageChanged();  // a refused page number gives way to the page shown
}

void TPreviewFormModel::ZoomEditExit(const std::string& Text) {
  double zoom = 0;
  // \"100\" at a zoom of exactly 100 changes nothing, but ZoomChanged rewrites it in the
  // one-decimal form.
  if (TryStrToFloat(Text, zoom) && zoom != FilePreview1->ZoomFactor()) FilePreview1->SetZoomFactor(zoom);
  else ZoomChanged();
}

void TPreviewFormModel::Open() {
  platform::FileDialogRequest r;
  r.Title = Trans("Open File");
  r.DefaultExt = "qdr";
  r.Filter = kOpenFilter;
  r.FilterIndex = 3;
  if (platform::Services().FileDialog(r)) OpenSnapshot(r.FileName);
}

void TPreviewFormModel::Save() {
  if (!Shown()) return;
  platform::FileDialogRequest r;
  r.Save = true;
  r.Title = Trans("Save File");
  r.DefaultExt = "qdr";
  r.Filter = Trans(kSaveFilter);
  std::string renderFilter;
  GetRenderFilter(renderFilter);
  // The renderers' file types follow the snapshot's own entry, and the index arithmetic below
  // depends on that order.
  if (!renderFilter.empty()) r.Filter += "|" + renderFilter;
  r.FilterIndex = 3;
  if (!platform::Services().FileDialog(r)) return;
  // Creating the target empties it first: onto the snapshot being shown that
  // would destroy the snapshot before it is copied.
  if (SameFile(r.FileName, FilePreview1->FileName)) {
    Message(Trans("A report cannot be saved onto itself."));
    return;
  }
  TStream* stream = FilePreview1->Stream();
  if (!stream) return;
  TBusyCursor busy;
  const int64_t saved = stream->Position();
  // The preview reads from this same stream, so its position is put back on each way out, also
  // when rendering throws.
  TScopeGuard restorePosition([stream, saved] { stream->SetPosition(saved); });
  stream->SetPosition(0);
  // The index counts from 1: 1 copies the snapshot as it is, 2 takes renderer 0, 3 takes renderer
  // 1. With two renderers an index of 4 gives k = 2 and the error.
  if (r.FilterIndex <= 1) {
    MakeOwned<TFileStream>(r.FileName, fmCreate)->CopyFrom(*stream, stream->Size());
  } else {
    TStringList renders;
    GetRenderList(renders);
    const int k = r.FilterIndex - 2;
    if (k >= renders.Count()) RaiseError(Trans("No renderer for the chosen file type."));
    RenderSnapshot(*stream, *static_cast<TPKRender*>(renders.Objects(k)), r.FileName, FilePreview1->ReadingFile());
  }
}

void TPreviewFormModel::Print() {
  // The option binds only when there is a report system; a preview without one may print.
  if (ReportSystem && !ReportSystem->HasOption(soAllowPrintFromPreview)) return;
  // Without the setup form every page of the snapshot prints.
  FilePrinter1->FirstPage = 1;
  // The printer object is used again for each print, so the range and page list of the last run
  // are reset first. The largest integer stands for an open end.
  FilePrinter1->LastPage = std::numeric_limits<int32_t>::max();
  FilePrinter1->PageList.clear();
  if (ReportSystem && ReportSystem->HasSetup(ssAllowPreviewSetup)) {
    // Without a setup handler the answer counts as yes.
    const bool ok = RunRangeSetup ? RunRangeSetup(*FilePrinter1) : true;
    // The header must not undo what the user chose.
    FilePrinter1->KeepPrinterSettings = true;
    if (!ok) return;
  }
  int32_t n = 1;
  // A printer that cannot repeat by itself gets the copies as separate passes. With 3 copies and a
  // maximum of 1, the printer is set to 1 and the loop runs 3 times; with a maximum of 99, one
  // pass runs and the printer makes the 3.
  if (FilePrinter1->GetMaxCopies() <= 1 && FilePrinter1->Copies() >= 2) {
    n = FilePrinter1->Copies();
    FilePrinter1->SetCopies(1);
  }
  FilePrinter1->StatusCopies = n;
  for (int32_t i = 1; i <= n; ++i) {
    FilePrinter1->CurrentCopy = i;
    FilePrinter1->PrintRange(FilePrinter1->FirstPage, FilePrinter1->LastPage, 0);
    // An abort ends the remaining copies too, not just the current one.
    if (FilePrinter1->Aborted()) break;
  }
}

void TPreviewFormModel::About() {
  platform::Services().MessageBox(platform::MsgKind::Information, AppTitle, platform::mbOK, platform::mrOk);
}

void TPreviewFormModel::Exit() {
  if (OnExit) OnExit();
}

// True means the key was used for scrolling. False leaves it to the focused edit, so Shift+Home
// still selects text there.
bool TPreviewFormModel::KeyDown(TKey Key, bool Ctrl, bool Shift) {
  TPreviewFormBox& b = *FBox;
  const bool plain = !Shift;  // none or Ctrl
  switch (Key) {
    case kPageUp:
      if (!plain) return false;
      b.SetVertPosition(std::max(0, b.VertPosition() - b.Height()));
      return true;
    case kPageDown:
      if (!plain) return false;
      b.SetVertPosition(std::min(b.VertPosition() + b.Height(), b.VertRange() - 1));
      return true;
    case kEnd:
      if (!plain) return false;
      b.SetVertPosition(b.VertRange() - 1);
      return true;
    case kHome:
      if (!plain) return false;
      b.SetVertPosition(0);
      return true;
    case kUp: {
      if (!plain) return false;
      // At position 10 with an increment of 20 the result is -10: the view goes to the top and,
      // from page 2 on, straight to the previous page.
      const int32_t v = b.VertPosition() - b.VertIncrement();
      if (v >= 0) {
        b.SetVertPosition(v);
      } else {
        b.SetVertPosition(0);
        if (Shown() && FilePreview1->CurrentPage() >= 2) {
          FilePreview1->ShowPreviousPage();
          // The full range lies past the last position; the box limits it, so the previous page
          // opens at its bottom.
          b.SetVertPosition(b.VertRange());
        }
      }
      return true;
    }
    case kDown: {
      if (!plain) return false;
      const int32_t want = b.VertPosition() + b.VertIncrement();
      b.SetVertPosition(std::min(want, b.VertRange() - 1));
      // The position is read back because the box stops at its end. With the last position at 600,
      // a step of 20 from 590 wants 610 but gets 600, and the next page opens at its top.
      if (b.VertPosition() < want && CanNext()) {
        FilePreview1->ShowNextPage();
        b.SetVertPosition(0);
      }
      return true;
    }
    case kLeft:
    case kRight: {
      // Without Ctrl the arrows belong to the edit's cursor. Ctrl moves by one increment, Ctrl
      // with Shift by the box's whole width.
      if (!Ctrl) return false;
      const int32_t step = Shift ? b.Width() : b.HorzIncrement();
      const int32_t h = Key == kLeft ? std::max(0, b.HorzPosition() - step)
                                     : std::min(b.HorzPosition() + step, b.HorzRange() - 1);
      b.SetHorzPosition(h);
      return true;
    }
  }
  return false;
}

bool TPreviewFormModel::KeyPress(char32_t Ch) {
  // Only the small x closes; a capital X is refused by the test below.
  if (Ch == 27 || Ch == U'x') {
    Exit();
    return true;
  }
  static const std::u32string passing = U"eEbBwWfFnNpP+-01234567890.";
  // True without a command: the character is used up here, so other letters do not reach an edit.
  if (Ch != 13 && Ch != 8 && passing.find(Ch) == std::u32string::npos) return true;
  switch (Ch) {
    case U'+': ZoomIn(); break;
    case U'-': ZoomOut(); break;
    case U'b': case U'B': First(); break;
    case U'e': case U'E': Last(); break;
    case U'f': case U'F': FitPage(); break;
    case U'w': case U'W': FitWidth(); break;
    case U'n': case U'N': Next(); break;
    case U'p': case U'P': Previous(); break;
    default: return false;  // digits, ".", Enter and Backspace reach the edits
  }
  return true;
}

bool TPreviewFormModel::PageEditDrops(char32_t Ch) { return Ch == U'.'; }

// Keeps the zoom to one decimal: \"87.\" takes another digit, \"87.5\" takes none, wherever the
// cursor stands, until something is deleted or selected.
bool TPreviewFormModel::ZoomEditDrops(char32_t Ch, const std::string& Text, bool HasSelection) {
  if (Ch < U'0' || Ch > U'9' || HasSelection) return false;
  const auto dot = Text.find('.');
  return dot != std::string::npos && dot + 1 < Text.size();
}

}  // namespace zefa
