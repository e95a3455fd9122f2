/*
 * Moves a data view through its rows, can save and replay them, binds field components to columns
 * and builds the byte blocks that hold a row. A block starts with a directory of 8 bytes per
 * column, a value offset and then a text offset, which TZefaDataBuffer writes and TZefaDataRow
 * reads. First, Next and GetCurrentRow go through Fetch, which serves a replayed row if there is
 * one and otherwise opens the view and calls GetRow. Saved rows form a linked list owned by the
 * view; SaveState must be paired with RestoreState, and Peek with Unpeek. BindFields ties columns
 * to child fields by name, and a binding number tells kept lookups when they are stale.
 */
#include "runtime/data/data_view.h"

#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "runtime/classes/extended_float.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/data/data_field.h"
#include "runtime/model/zefa_class.h"
#include "runtime/classes/object_lists.h"
#include "runtime/model/names.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/classes/translation.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaBaseDataView, TZefaDataObject, "data_view")
ZF_DEFINE_CLASS(TZefaBaseSecurity, TZefaDataObject, "data_view")

namespace {

// Assembles the number low byte first, so the result does not depend on the host's byte order or
// on the alignment of p. The caller must have checked that 4 bytes are there.
int32_t ReadViewInt32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{p[i]} << (8 * i);
  return static_cast<int32_t>(v);
}

// Counts from 1, so a binding of 0 never matches a fresh view. The counter is shared by all views,
// so two views don't get the same number even when created on different threads.
uint64_t NextBinding() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

// ---- Rows ------------------------------------------------------------------------

void TZefaDataRow::Clear() {
  delete[] Buffer;
  Buffer = nullptr;
  BufferSize = 0;
}

// The old block goes first, whatever Size is. A Size of 0 or less leaves Buffer null, which the
// readers below treat as a row without values.
void TZefaDataRow::Allocate(int32_t Size) {
  Clear();
  if (Size <= 0) return;
  Buffer = new uint8_t[static_cast<size_t>(Size)];
  BufferSize = Size;
}

// Data must not point into this row's own Buffer, because Allocate frees that before the copy.
void TZefaDataRow::Assign(const uint8_t* Data, int32_t Size) {
  Allocate(Size);
  if (Buffer) std::memcpy(Buffer, Data, static_cast<size_t>(Size));
}

// Hands over ownership of the block without copying it. RowKind and NextRow stay behind, so a list
// node keeps its place and the target keeps its own links.
void TZefaDataRow::MoveTo(TZefaDataRow* Target) {
  if (Target == this) return;
  Target->Clear();
  Target->Buffer = Buffer;
  Target->BufferSize = BufferSize;
  Buffer = nullptr;
  BufferSize = 0;
}

// Offsets come from another process or a damaged builder: an entry or a
// value that does not lie wholly inside the block reads as null.
const uint8_t* TZefaDataRow::ValueOf(int32_t Column, int32_t Need) const {
  // Need is the number of bytes the caller will read at the value. For column 1 the entry is at
  // byte 8, so an offset below 16 reads as null, as does the -1 that AddNull writes.
  if (!Buffer || Column < 0 || Need < 0) return nullptr;
  const int64_t entry = int64_t{Column} * 8;
  if (entry + 8 > BufferSize) return nullptr;
  const int32_t offset = ReadViewInt32(Buffer + entry);
  // A value lies after the directory, so never before its own entry's end;
  // this also turns a never-written 0 into null.
  if (offset < entry + 8 || int64_t{offset} + Need > BufferSize) return nullptr;
  return Buffer + offset;
}

const uint8_t* TZefaDataRow::TextOf(int32_t Column) const {
  if (!Buffer || Column < 0) return nullptr;
  // The text offset is the second half of the column's entry. For column 2 it sits at byte 20, and
  // a text can start at byte 24 at the earliest.
  const int64_t entry = int64_t{Column} * 8 + 4;
  if (entry + 4 > BufferSize) return nullptr;
  const int32_t offset = ReadViewInt32(Buffer + entry);
  if (offset < entry + 4 || int64_t{offset} + 4 > BufferSize) return nullptr;
  return Buffer + offset;
}

std::string TZefaDataRow::DisplayText(int32_t Column) const {
  const uint8_t* p = TextOf(Column);
  if (!p) return {};
  const int32_t len = ReadViewInt32(p);
  // TextOf vouches only for the 4 length bytes, so the characters are checked here. The sum is
  // done in 64 bits because a damaged length near the int32 limit would overflow.
  if (len <= 0 || (p - Buffer) + 4 + int64_t{len} > BufferSize) return {};
  return std::string(reinterpret_cast<const char*>(p + 4), static_cast<size_t>(len));
}

// Reads a value stored as a 4-byte length followed by its bytes. A null result means a null or
// damaged value; a non-null result with Length 0 is an empty value.
const uint8_t* TZefaDataRow::CountedValue(int32_t Column, int32_t& Length) const {
  Length = 0;
  const uint8_t* p = ValueOf(Column, 4);
  if (!p) return nullptr;
  const int32_t len = ReadViewInt32(p);
  if (len < 0 || (p - Buffer) + 4 + int64_t{len} > BufferSize) return nullptr;
  Length = len;
  return p + 4;
}

// ---- Data views: state -----------------------------------------------------------

TZefaBaseDataView::TZefaBaseDataView(TComponent* AOwner)
    : TZefaDataObject(AOwner), FieldList(new TStringList), CurrentRow(new TZefaDataRow), binding_(NextBinding()) {
  SetAcceptsChildren(true);
}

// The saved rows, the live row and the field list belong to the view, so they go before the base
// class tears down the rest.
void TZefaBaseDataView::beforeDestruction() {
  DiscardSaved();
  delete CurrentRow;
  CurrentRow = nullptr;
  FieldList->free();
  FieldList = nullptr;
  TZefaDataObject::beforeDestruction();
}

// The order matters: during a save the live row has been moved into the list, so its tail is the
// current row unless a replay is under way. CurrentRow counts only when neither applies.
const TZefaDataRow* TZefaBaseDataView::CurrentRowBlock() const {
  if (ReplayRow) return ReplayRow;
  if (Saving && SavedTail) return SavedTail;
  return CurrentRow;
}

TZefaDataRow* TZefaBaseDataView::AppendSavedRow() {
  auto* r = new TZefaDataRow;
  if (SavedTail) SavedTail->NextRow = r;
  else SavedHead = r;
  SavedTail = r;
  return r;
}

void TZefaBaseDataView::DiscardSaved() {
  while (SavedHead) {
    TZefaDataRow* next = SavedHead->NextRow;
    delete SavedHead;
    SavedHead = next;
  }
  // The peek pointers refer to nodes of the list just freed, so they are reset along with it.
  SavedTail = ReplayRow = PeekRow = PeekTail = nullptr;
  Saving = false;
}

// Takes what was read for Command; null Data means there was no row. During a save rows are
// appended to the list, otherwise the single live row is overwritten.
void TZefaBaseDataView::StoreRow(int Command, const uint8_t* Data, int32_t Size) {
  if (!Data) {
    if (Saving) {
      if (Command == kFirstRow) {
        Empty = true;
        // A blank node records that the walk had no rows, so that a replay can report the same.
        AppendSavedRow();
      }
      // Reading past the end marks the row before it as last, which is how a replay later knows
      // where to stop. A sole row changes from rkFirst to rkLast here.
      if (SavedTail) SavedTail->RowKind = rkLast;
    } else if (Command == kFirstRow) {
      // No rows: the fields read null rather than a row of another walk.
      CurrentRow->Clear();
    }
    return;
  }
  if (Saving) {
    TZefaDataRow* r = AppendSavedRow();
    r->RowKind = Command == kFirstRow ? rkFirst : rkMiddle;
    r->Assign(Data, Size);
  } else {
    CurrentRow->Assign(Data, Size);
  }
}

// ---- Fetching, saving and replaying ----------------------------------------------

void TZefaBaseDataView::AdvanceReplay() {
  // Outside a save, replayed rows are used up from the head, so the row being left must be the
  // head of the list. Fetch relies on ReplayRow turning null after the last saved row to go on
  // with live reading.
  TZefaDataRow* left = ReplayRow;
  ReplayRow = left->NextRow;
  if (Saving) return;  // kept for a later replay
  if (left != SavedHead) ZefaError(Trans("ValueList mismatch."));
  SavedHead = left->NextRow;
  if (!SavedHead) SavedTail = nullptr;
  // The last replayed row stays readable after the replay, as the last row
  // of a live walk does.
  if (!ReplayRow && left->Buffer) left->MoveTo(CurrentRow);
  delete left;
}

// Serves Command from the saved rows while ReplayRow is set. If rows A and B were saved, Next on A
// moves to B; Next on B, not marked last, ends the replay and falls through to GetRow, which reads
// the row after B.
void TZefaBaseDataView::Fetch(int Command) {
  if (ReplayRow) {
    switch (Command) {
      case kFirstRow:
        // A replay that holds a real row already stands on it, so there is nothing to fetch. A
        // blank node means the saved walk was empty.
        if (ReplayRow->Buffer) return;
        AdvanceReplay();
        EofFlag = Empty = true;
        return;
      case kNextRow:
        // RowKind must be read before the advance, which may delete the node.
        EofFlag = ReplayRow->RowKind == rkLast;
        AdvanceReplay();
        if (EofFlag) return;
        break;
      default:
        EofFlag = ReplayRow->RowKind == rkLast;
        Empty = !ReplayRow->Buffer;
        if (EofFlag) return;
        break;
    }
  }
  if (!ReplayRow) {
    Open();
    GetRow(Command);
  }
}

void TZefaBaseDataView::First() {
  Empty = false;
  EofFlag = false;
  Fetch(kFirstRow);
}

void TZefaBaseDataView::Next() {
  // At the end Next does nothing, so it can be called repeatedly without asking the source again.
  if (!EofFlag) Fetch(kNextRow);
}

void TZefaBaseDataView::GetCurrentRow() {
  EofFlag = false;
  Fetch(kCurrentRow);
}

// Starts collecting rows so that RestoreState can go back to the present one. Saves don't nest.
// The live block is moved into the first node, leaving CurrentRow empty while CurrentRowBlock
// reads the tail.
void TZefaBaseDataView::SaveState() {
  if (Saving) ZefaError(Trans("DataView.SaveState called while Saving."));
  Saving = true;
  SavedEof = EofFlag;
  if (ReplayRow) return;  // the remaining replay rows serve this save too
  TZefaDataRow* r = AppendSavedRow();
  // At the end there is no row to keep; the blank node marked last stands for that position.
  if (EofFlag) {
    r->RowKind = rkLast;
  } else {
    r->RowKind = rkFirst;
    CurrentRow->MoveTo(r);
  }
}

// Nothing is read again: the walk is set back to the head of the list, and Fetch serves the rows
// from there.
void TZefaBaseDataView::RestoreState() {
  if (!Saving) ZefaError(Trans("DataView.RestoreState called when not saving."));
  Saving = false;
  ReplayRow = SavedHead;
  EofFlag = SavedEof;
}

// Reads up to Count rows ahead, using a save of its own unless one is already active. The position
// is kept in single members, so a second Peek before Unpeek would overwrite it.
void TZefaBaseDataView::Peek(int32_t Count) {
  PeekSaving = Saving;
  PeekEof = EofFlag;
  PeekRow = ReplayRow;
  PeekTail = SavedTail;
  if (!Saving) SaveState();
  for (int32_t i = 0; i < Count && !EofFlag; ++i) Next();
}

void TZefaBaseDataView::Unpeek() {
  EofFlag = PeekEof;
  ReplayRow = PeekRow;
  if (!PeekSaving) RestoreState();
  // Inside a save the rows read ahead stay saved; replaying from the row
  // that was current brings them back in order.
  else if (!ReplayRow) ReplayRow = PeekTail;
}

// Tells whether Count more rows follow the current one. On row 3 of 5, a Count of 2 gives true and
// 3 gives false; the position is unchanged afterwards.
bool TZefaBaseDataView::CheckRowsLeft(int32_t Count) {
  Peek(Count);
  const bool left = !EofFlag;
  Unpeek();
  return left;
}

bool TZefaBaseDataView::IsLastRow() {
  // The position is kept in locals, not in the Peek members, so this can be called between Peek
  // and Unpeek.
  const bool wasSaving = Saving, wasEof = EofFlag;
  TZefaDataRow* const wasReplay = ReplayRow;
  TZefaDataRow* const wasTail = SavedTail;
  if (!Saving) SaveState();
  Next();
  const bool last = EofFlag;
  EofFlag = wasEof;
  ReplayRow = wasReplay;
  if (!wasSaving) RestoreState();
  else if (!ReplayRow) ReplayRow = wasTail;
  // Nothing follows: the replay has nothing more to give; its row becomes the
  // live row. Inside a save the sequence is still needed and stays.
  if (last && ReplayRow && !Saving) {
    // The block must be moved out before DiscardSaved frees the node that holds it.
    ReplayRow->MoveTo(CurrentRow);
    ReplayRow = nullptr;
    DiscardSaved();
  }
  return last;
}

// ---- Fields ----------------------------------------------------------------------

void TZefaBaseDataView::BindFields() {
  // Fields kept under the old number are looked up afresh from now on.
  binding_ = NextBinding();
  fieldIndex_.clear();
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* f = dynamic_cast<TZefaDataField*>(Child(i))) f->FieldIndex = -1;
  for (int c = 0; c < FieldList->Count(); ++c) {
    const std::string name = StripBrackets(FieldList->Get(c));
    TZefaDataField* match = nullptr;
    for (int i = 0; i < ChildCount() && !match; ++i) {
      auto* f = dynamic_cast<TZefaDataField*>(Child(i));
      // A field already given to a column is passed over, so two columns of the same name take two
      // different children.
      if (f && f->FieldIndex < 0 && SameText(StripBrackets(f->GetFieldName()), name)) match = f;
    }
    FieldList->PutObject(c, match);
    if (match) {
      match->FieldIndex = c;
      // emplace keeps the first entry, so a name that occurs twice finds its first column.
      fieldIndex_.emplace(UpperCase(name), match);
    }
  }
}

TZefaDataField* TZefaBaseDataView::FieldByName(const std::string& Name) {
  // Columns are bound to fields only once the view is open, so a lookup on a closed view opens it
  // and reads the current row first.
  if (!Opened) {
    Open();
    GetCurrentRow();
  }
  std::string_view n = Name;
  const std::string& own = this->Name();
  // Drops the view's own name in front: in a view named Orders, "orders.Total" is looked up as
  // "Total". The size test comes first so that the index stays inside the string.
  if (n.size() > own.size() && n[own.size()] == '.' && SameText(n.substr(0, own.size()), own))
    n.remove_prefix(own.size() + 1);
  std::string key = n.find('<') == std::string_view::npos ? std::string(n) : StripBrackets(n);
  // Folds only a to z, to match the upper-case keys made by BindFields without a call for each
  // lookup.
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  const auto it = fieldIndex_.find(key);
  if (it != fieldIndex_.end()) return it->second;
  // Names beyond ASCII fold as the string list does.
  for (int i = 0; i < FieldList->Count(); ++i)
    if (FieldList->Objects(i) && SameText(StripBrackets(FieldList->Get(i)), StripBrackets(n)))
      return static_cast<TZefaDataField*>(FieldList->Objects(i));
  return nullptr;
}

TZefaDataField* TZefaBaseDataView::FieldByName(const std::string& Name, TKeptField& Kept) {
  // A kept field is reused only for the same view and binding. A failed lookup is not reused,
  // since Field is then null, and is tried again.
  if (Opened && Kept.View == this && Kept.Binding == binding_ && Kept.Field) return Kept.Field;
  TZefaDataField* f = FieldByName(Name);
  if (Opened) Kept = {this, binding_, f};
  return f;
}

void TZefaBaseDataView::SetName(const std::string& NewName) {
  // The view's name is an accepted prefix in FieldByName, so renaming can change what a kept name
  // refers to.
  binding_ = NextBinding();
  const std::string old = Name();
  TZefaDataObject::SetName(NewName);
  for (int i = 0; i < ChildCount(); ++i) {
    auto* f = dynamic_cast<TZefaDataField*>(Child(i));
    // Only fields still carrying the derived name follow along. Renaming Cust to Client turns
    // CustCity into ClientCity, but a field named MyCity stays.
    if (f && SameText(f->Name(), FieldComponentName(old, f->GetFieldName())))
      f->SetName(FieldComponentName(NewName, f->GetFieldName()));
  }
}

bool TZefaBaseDataView::AcceptChild(const TClassInfo* ChildClass) {
  return ChildClass && ChildClass->InheritsFrom(TZefaDataField::StaticClass());
}

void TZefaBaseDataView::AfterReport() {
  TZefaDataObject::AfterReport();
  if (Opened) Close();
}

void TZefaBaseDataView::Close() {
  TZefaDataObject::Close();
  if (Opened) DiscardSaved();
}

// Finds the row whose LookupField equals Value and puts its display text, or LookupInvalid, in
// Result. The view's filter is replaced and afterwards cleared, not put back, and the view's
// position moves.
bool TZefaBaseDataView::Lookup(const std::string& Value, TZefaDataField* Field, const std::string& LookupField,
                               const std::string& LookupDisplay, const std::string& LookupInvalid,
                               std::string& Result) {
  auto filter = MakeOwned<TStringList>();
  filter->Add(StripBrackets(LookupField));
  filter->Add("=");
  filter->AddObject(Value, Field);
  filter->Add("");
  SetFilter(filter.get());
  // Runs on leaving the function, even by an exception, so the display text and Eof are still
  // evaluated under the filter.
  TScopeGuard unfilter([this] {
    auto none = MakeOwned<TStringList>();
    none->Add("");
    SetFilter(none.get());
  });
  First();
  Result = Eof() ? LookupInvalid : ProcessDataStr(this, this, LookupDisplay);
  return !Eof();
}

void TZefaBaseDataView::SetMasterDetail(const std::string& DetailKey, TZefaBaseDataView* MasterDataView,
                                        const std::string& MasterKey, const std::string& SortKey) {
  // A new selection starts from its first row. Rows still waiting to be
  // replayed, outside a save, were read for an earlier start (a trial print
  // that peeked ahead and gave up): served now, they would skip the rows
  // before them.
  if (ReplayRow && !Saving) DiscardSaved();
  // An empty SortKey leaves the present sort order in place.
  if (!SortKey.empty()) {
    auto sort = MakeOwned<TStringList>();
    std::string rest = SortKey;
    char delim = 0;
    while (!rest.empty()) {
      const std::string part = CutWord(rest, delim, "+");
      if (!part.empty()) sort->Add(StripBrackets(part));
    }
    sort->Add("");
    SetSort(sort.get());
  }
  if (MasterDataView && !MasterKey.empty() && !DetailKey.empty()) {
    auto filter = MakeOwned<TStringList>();
    std::string details = DetailKey, masters = MasterKey;
    char dd = 0, md = 0;
    // Keys are paired by position and surplus ones ignored. "CustNo+Year" with "Id+Period" gives
    // CustNo, =, value of Id, Year, =, value of Period, and the closing empty string.
    while (!details.empty() && !masters.empty()) {
      std::string d = CutWord(details, dd, "+");
      const std::string m = CutWord(masters, md, "+");
      if (d.empty() || m.empty()) break;
      // Cuts a view prefix, so "Orders.CustNo" becomes "CustNo". A dot after a '<' is part of the
      // bracketed name and stays.
      const size_t dot = d.find('.'), lt = d.find('<');
      if (dot != std::string::npos && (lt == std::string::npos || dot < lt)) d.erase(0, dot + 1);
      filter->Add(StripBrackets(d));
      filter->Add("=");
      // A master key that names no field is evaluated as an expression in the master view instead.
      if (TZefaDataField* f = MasterDataView->FieldByName(m)) filter->AddObject(f->AsString(), f);
      else filter->Add(ProcessDataStr(MasterDataView, MasterDataView, m));
    }
    filter->Add("");
    SetFilter(filter.get());
  }
  First();
}

// ---- Field components in step with the columns -----------------------------------

std::string FieldComponentName(const std::string& ViewName, const std::string& FieldName) {
  std::string r = ViewName;
  for (char c : StripBrackets(FieldName)) {
    if (c == ' ') r += '_';
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') r += c;
  }
  return r;
}

// Brings the child fields into line with the columns from GetFields. With DoCreate false no
// component is touched and only the two lists are filled; either list may be null.
void CreateFields(TZefaBaseDataView* DataView, TStrings* DeletedFields, TStrings* ChangedFields, bool DoCreate) {
  // The children are copied first, since creating and deleting fields changes the child list.
  // Fields matched to a column leave this vector, and those left at the end have no column.
  std::vector<TZefaDataField*> remaining;
  for (int i = 0; i < DataView->ChildCount(); ++i)
    if (auto* f = dynamic_cast<TZefaDataField*>(DataView->Child(i))) remaining.push_back(f);
  auto columns = MakeOwned<TStringList>();
  // Declared after columns, so it runs while the list still exists.
  TScopeGuard freeInfos([&] { ClearStringList(columns.get()); });
  DataView->GetFields(columns.get());
  for (int c = 0; c < columns->Count(); ++c) {
    auto* info = dynamic_cast<TZefaDataFieldInfo*>(columns->Objects(c));
    if (!info) continue;
    const std::string name = FieldComponentName(DataView->Name(), info->FieldName);
    TZefaDataField* field = nullptr;
    for (auto it = remaining.begin(); it != remaining.end(); ++it) {
      if (!SameText((*it)->Name(), name)) continue;
      if ((*it)->DataType() == info->DataType) {
        field = *it;
        remaining.erase(it);
      } else {
        if (ChangedFields) ChangedFields->Add((*it)->Name());
        if (DoCreate) {
          TZefaDataField* old = *it;
          remaining.erase(it);
          DeleteComponent(old);
          old->free();
        }
      }
      // The search has to stop here, because the erases above invalidate the iterator.
      break;
    }
    if (!DoCreate) continue;
    const bool isNew = !field;
    if (isNew) {
      field = static_cast<TZefaDataField*>(DataFieldClass(info->DataType).CreateWithOwner(DataView));
      field->SetParent(DataView);
      field->SetName(name);
    }
    field->SetFieldName(info->FieldName);
    field->SetSize(info->Width);
    // An empty full name or description from the source does not overwrite what the field already
    // has.
    if (!info->FullName.empty()) field->SetFullName(info->FullName);
    else if (field->GetFullName().empty()) field->SetFullName(StripBrackets(info->FieldName));
    if (!info->Description.empty()) field->SetDescription(info->Description);
    // A new field is announced only once its name, size and texts are set.
    if (isNew) AddComponent(field);
  }
  for (TZefaDataField* f : remaining) {
    if (DeletedFields) DeletedFields->Add(f->Name());
    if (DoCreate) {
      DeleteComponent(f);
      f->free();
    }
  }
}

// ---- Row builder -----------------------------------------------------------------

TZefaDataBuffer::TZefaDataBuffer() : block_(4096) {}

void TZefaDataBuffer::Grow(size_t Needed) {
  // Offsets in the directory are 32-bit, so a larger block could not be addressed. Resizing may
  // move the block, which is why positions are kept as offsets and not as pointers.
  if (Needed > static_cast<size_t>(std::numeric_limits<int32_t>::max())) ZefaError("Row block too large");
  if (block_.size() < Needed) block_.resize(Needed + GrowStep);
}

// Starts a new row in the same block. With 3 columns the directory takes bytes 0 to 23 and the
// first value goes to 24.
void TZefaDataBuffer::BeginRow(int32_t ColumnCount) {
  columnCount_ = ColumnCount > 0 ? ColumnCount : 0;
  writePos_ = 0;
  // Rows of many columns need more room than the first block for the
  // directory alone.
  MakeRoom(size_t{8} * static_cast<size_t>(columnCount_));
  // The block still holds the previous row. Zeroed entries make columns that are not added read as
  // null.
  std::memset(block_.data(), 0, size_t{8} * static_cast<size_t>(columnCount_));
  writePos_ = size_t{8} * static_cast<size_t>(columnCount_);
  columnIndex_ = 0;
}

// Slot 0 is the value and slot 1 the text of the current column. Column 2, slot 1 is written at 8
// * 2 + 4 = 20, where TextOf looks for it.
void TZefaDataBuffer::SetEntry(int Slot, int32_t Offset) {
  if (columnIndex_ >= columnCount_) ZefaError("Row has no column " + std::to_string(columnIndex_));
  uint8_t* p = block_.data() + size_t{8} * static_cast<size_t>(columnIndex_) + 4 * static_cast<size_t>(Slot);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(Offset) >> (8 * i));
}

// Does not check the capacity; MakeRoom must have been called for the full length. With Length 0
// Data may be null.
void TZefaDataBuffer::RawBytes(const void* Data, size_t Length) {
  if (Length) std::memcpy(block_.data() + writePos_, Data, Length);
  writePos_ += Length;
}

void TZefaDataBuffer::RawInt32(int32_t V) {
  uint8_t* p = block_.data() + writePos_;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * i));
  writePos_ += 4;
}

// Stores the display text but stays on the same column, so it has to come before the NextColumn
// that finishes the value.
void TZefaDataBuffer::PutText(std::string_view Text) {
  MakeRoom(4 + Text.size());
  SetEntry(1, static_cast<int32_t>(writePos_));
  RawInt32(static_cast<int32_t>(Text.size()));
  RawBytes(Text.data(), Text.size());
}

void TZefaDataBuffer::AddNull() {
  // The reader rejects a negative offset; the text entry keeps its 0 from BeginRow and reads as
  // absent.
  SetEntry(0, -1);
  NextColumn();
}

void TZefaDataBuffer::AddString(std::string_view Text, std::string_view Value) {
  // The text is most often the value itself (the same bytes).
  const bool same = Text.data() == Value.data() && Text.size() == Value.size();
  // A text equal to the value is not stored twice. An empty Value still gets an entry with length
  // 0, which keeps it distinct from null.
  if (!Text.empty() && !same && Text != Value) PutText(Text);
  MakeRoom(4 + Value.size());
  SetEntry(0, static_cast<int32_t>(writePos_));
  RawInt32(static_cast<int32_t>(Value.size()));
  RawBytes(Value.data(), Value.size());
  NextColumn();
}

void TZefaDataBuffer::AddInteger(std::string_view Text, int32_t Value) {
  if (!Text.empty()) {
    // The text is left out if it is just the plain digits: for 42, "42" is dropped but "42.00" is
    // stored. The longest int32, -2147483648, needs 11 characters, so the conversion fits.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
    if (Text != std::string_view(digits, static_cast<size_t>(end - digits))) PutText(Text);
  }
  MakeRoom(4);
  SetEntry(0, static_cast<int32_t>(writePos_));
  RawInt32(Value);
  NextColumn();
}

void TZefaDataBuffer::AddBoolean(std::string_view Text, bool Value) {
  if (!Text.empty()) PutText(Text);
  MakeRoom(1);
  SetEntry(0, static_cast<int32_t>(writePos_));
  const uint8_t b = Value ? 1 : 0;
  RawBytes(&b, 1);
  NextColumn();
}

void TZefaDataBuffer::AddFloat(std::string_view Text, long double Value) {
  if (!Text.empty()) PutText(Text);
  MakeRoom(kExtendedSize);
  SetEntry(0, static_cast<int32_t>(writePos_));
  // Stored in a fixed byte format, because the size and padding of long double differ between
  // platforms.
  uint8_t b[kExtendedSize];
  LongDoubleToExtended(Value, b);
  RawBytes(b, kExtendedSize);
  NextColumn();
}

void TZefaDataBuffer::AddInt64(std::string_view Text, int64_t Value) {
  if (!Text.empty()) PutText(Text);
  MakeRoom(8);
  SetEntry(0, static_cast<int32_t>(writePos_));
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(Value) >> (8 * i));
  RawBytes(b, 8);
  NextColumn();
}

void TZefaDataBuffer::AddCurrency(std::string_view Text, Currency Value) { AddInt64(Text, Value.Value); }
void TZefaDataBuffer::AddBCD(std::string_view Text, Currency Value) { AddInt64(Text, Value.Value); }
// Keeps the exact bits of the date value; nothing is rounded or converted to a whole number.
void TZefaDataBuffer::AddDateTime(std::string_view Text, TDateTime Value) {
  AddInt64(Text, static_cast<int64_t>(std::bit_cast<uint64_t>(Value)));
}

void TZefaDataBuffer::AddBlob(const void* Data, int32_t Length) {
  // A negative length counts as an empty blob, which still gets an entry and so does not read as
  // null.
  if (Length < 0) Length = 0;
  MakeRoom(4 + static_cast<size_t>(Length));
  SetEntry(0, static_cast<int32_t>(writePos_));
  RawInt32(Length);
  RawBytes(Data, static_cast<size_t>(Length));
  NextColumn();
}

}  // namespace zefa
