/*
 * Serves rows from vectors in memory through the same calls as a real data view. Select turns the
 * filter and the sort into visible_, a list of row indexes, and GetRow walks that list with
 * position_ while the table itself keeps its order. Open builds the list, and SetFilter and
 * SetSort rebuild it only while the view is open, so settings made earlier wait for Open.
 */
#include "runtime/data/testing/memory_data_view.h"

#include <algorithm>
#include <cmath>

#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/data/data_field.h"
#include "runtime/model/names.h"
#include "runtime/model/zefa_errors.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaMemoryDataView, TZefaBaseDataView, "memory_data_view")

void TZefaMemoryDataView::SetTable(std::vector<TColumn> Cols, const std::vector<std::vector<std::string>>& Values) {
  // visible_ is not rebuilt here and may still hold indexes into the former rows, so fill the
  // table before Open.
  Columns = std::move(Cols);
  Rows.clear();
  for (const auto& r : Values) {
    std::vector<TMemoryCell> row;
    for (const auto& v : r) row.push_back(v == "\x01" ? TMemoryCell{} : TMemoryCell{v, ""});
    Rows.push_back(std::move(row));
  }
}

// Brackets are taken off Name only, so the names in Columns must be written without them. Returns
// -1 when nothing matches, which callers use to drop the entry.
int TZefaMemoryDataView::ColumnOf(const std::string& Name) const {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (SameText(Columns[i].Name, StripBrackets(Name))) return static_cast<int>(i);
  return -1;
}

void TZefaMemoryDataView::Select() {
  visible_.clear();
  for (size_t r = 0; r < Rows.size(); ++r) {
    bool keep = true;
    for (const auto& [col, value] : filter_) {
      const auto& cell = Rows[r][static_cast<size_t>(col)];
      // Conditions add up, and a null cell fails each of them, even one that asks for an empty
      // value.
      if (!cell.Value || *cell.Value != value) keep = false;
    }
    if (keep) visible_.push_back(r);
  }
  if (sort_.empty()) return;
  // Later sort columns decide only between equals, and full ties keep the order of the table.
  std::stable_sort(visible_.begin(), visible_.end(), [&](size_t a, size_t b) {
    for (int c : sort_) {
      const std::string va = Rows[a][static_cast<size_t>(c)].Value.value_or("");
      const std::string vb = Rows[b][static_cast<size_t>(c)].Value.value_or("");
      // Strings compare as text, so "10" comes before "9"; other types compare as numbers, so 9
      // comes before 10. Null counts as an empty text or as 0.
      if (Columns[static_cast<size_t>(c)].Type == dtString) {
        if (va != vb) return va < vb;
      } else {
        const double da = StrToFloatDef(va, 0), db = StrToFloatDef(vb, 0);
        if (da != db) return da < db;
      }
    }
    return false;
  });
}

void TZefaMemoryDataView::Open() {
  TZefaBaseDataView::Open();
  // The base class is told of each Open, but a view that is already open keeps its position and
  // its selection.
  if (Opened) return;
  FieldList->Clear();
  for (const auto& c : Columns) FieldList->Add(c.Name);
  BindFields();
  Select();
  position_ = 0;
  Opened = true;
  SetActive(true);
}

void TZefaMemoryDataView::Close() {
  TZefaBaseDataView::Close();
  Opened = false;
  SetActive(false);
}

void TZefaMemoryDataView::GetRow(int Command) {
  if (!Opened || FailNext) {
    // Cleared at once, so a single request makes a single call fail.
    FailNext = false;
    EofFlag = true;
    AbortReport(this);
    return;
  }
  if (Command == kFirstRow) position_ = 0;
  else if (Command == kNextRow && position_ < visible_.size()) ++position_;
  if (position_ >= visible_.size()) {
    EofFlag = true;
    StoreRow(Command, nullptr, 0);
    return;
  }
  EofFlag = false;
  const auto& row = Rows[visible_[position_]];
  TZefaDataBuffer b;
  b.BeginRow(static_cast<int32_t>(Columns.size()));
  for (size_t c = 0; c < Columns.size(); ++c) {
    // A row shorter than the column list reads null for the cells it lacks.
    const TMemoryCell cell = c < row.size() ? row[c] : TMemoryCell{};
    if (!cell.Value) {
      b.AddNull();
      continue;
    }
    const std::string& v = *cell.Value;
    switch (Columns[c].Type) {
      case dtInteger: b.AddInteger(cell.Display, TextToInteger(v)); break;
      case dtBoolean: b.AddBoolean(cell.Display, v == "1" || SameText(v, "True")); break;
      case dtFloat: b.AddFloat(cell.Display, std::strtold(v.c_str(), nullptr)); break;
      case dtCurrency: b.AddCurrency(cell.Display, TextToCurrency(v)); break;
      case dtBCD: b.AddBCD(cell.Display, TextToCurrency(v)); break;
      case dtDate:
      case dtTime:
      case dtDateTime: b.AddDateTime(cell.Display, StrToFloatDef(v, 0)); break;
      // Blobs carry the bytes of the value text and leave the display text out.
      case dtBlob:
      case dtMemo:
      case dtGraphic: b.AddBlob(v.data(), static_cast<int32_t>(v.size())); break;
      case dtInt64: b.AddInt64(cell.Display, TextToInt64(v)); break;
      default: b.AddString(cell.Display, v); break;
    }
  }
  // Counts only rows with data; the end of the rows and a failed call leave it unchanged.
  ++Fetches;
  StoreRow(Command, b.RowData(), b.RowSize());
}

void TZefaMemoryDataView::GetFields(TStringList* List) {
  for (const auto& c : Columns) {
    auto* info = new TZefaDataFieldInfo;
    info->FieldName = c.Name;
    info->DataType = c.Type;
    info->Width = 10;
    List->AddObject(c.Name, info);
  }
}

void TZefaMemoryDataView::SetFilter(TStringList* List) {
  // Replaces the former filter. The operator in the middle of each three is not read: the test is
  // for equality. Entries with an unknown column are dropped and so exclude no rows.
  filter_.clear();
  for (int i = 0; i + 2 < List->Count(); i += 3) {
    const int c = ColumnOf(List->Get(i));
    if (c >= 0) filter_.emplace_back(c, List->Get(i + 2));
  }
  if (Opened) Select();
}

void TZefaMemoryDataView::SetSort(TStringList* List) {
  sort_.clear();
  for (int i = 0; i < List->Count(); ++i) {
    const int c = List->Get(i).empty() ? -1 : ColumnOf(List->Get(i));
    if (c >= 0) sort_.push_back(c);
  }
  // position_ is not rewound, so reading should start again with kFirstRow.
  if (Opened) Select();
}

void CreateMemoryFields(TZefaMemoryDataView* View) { CreateFields(View, nullptr, nullptr, true); }

}  // namespace zefa
