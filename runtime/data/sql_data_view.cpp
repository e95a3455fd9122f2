/*
 * Runs an SQL query through a database link and delivers its result row by row as typed buffers.
 * Open borrows a link, works out the parameters, creates the data set and ties its columns to the
 * field components; GetRow then moves the cursor and encodes one row, and Close gives everything
 * back in reverse. SetFilter narrows a detail view to its master's row, either through query
 * parameters or by skipping rows as they are read. GetFields opens the query just to list its
 * columns, and infers a type from the values where the driver declares none.
 */
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_system.h"
#include "runtime/data/database.h"
#include "runtime/data/links/link.h"
#include "runtime/model/names.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_errors.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaSQLDataView, TZefaBaseDataView, "sql_data_view")

TPKDataType MapFieldType(int FieldType) {
  // Several driver types share one type here, and whatever isn't listed becomes a blob, which
  // GetRow copies as raw bytes without interpreting it.
  switch (FieldType) {
    case ftUnknown:
    case ftString:
    case ftFixedChar:
    case ftWideString: return dtString;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return dtInteger;
    case ftBoolean: return dtBoolean;
    case ftFloat: return dtFloat;
    case ftCurrency: return dtCurrency;
    case ftBCD: return dtBCD;
    case ftDate: return dtDate;
    case ftTime: return dtTime;
    case ftDateTime: return dtDateTime;
    case ftMemo: return dtMemo;
    case ftGraphic: return dtGraphic;
    case ftLargeint: return dtInt64;
    default: return dtBlob;
  }
}

// Narrows the possible types one value at a time. The flags only ever go from true to false, so
// the order of the values doesn't matter, and one text that isn't a number makes the whole column
// a string for good.
void TTypeOfValues::Add(std::string_view Text) {
  any_ = true;
  if (!numbers_) return;
  // -digits[.digits][e[+|-]digits], written as the back ends write numbers:
  // no sign before a positive one, no leading zero ("007" is a code).
  size_t i = Text.starts_with('-') ? 1 : 0;
  const size_t intStart = i;
  while (i < Text.size() && Text[i] >= '0' && Text[i] <= '9') ++i;
  const size_t intDigits = i - intStart;
  size_t decimals = 0, significantDecimals = 0;
  bool exponent = false;
  // A single zero passes, so "0" and "0.5" are numbers, while "007" and "-012" are not.
  bool ok = intDigits > 0 && (intDigits == 1 || Text[intStart] != '0');
  if (ok && i < Text.size() && Text[i] == '.') {
    // significantDecimals ends as the position of the last non-zero decimal, so trailing zeros
    // don't count: "2.50000" has decimals 5 but significantDecimals 1. At least one digit must
    // follow the point, so "2." fails.
    for (++i; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i)
      if (Text[i] != '0') significantDecimals = ++decimals;
      else ++decimals;
    ok = decimals > 0;
  }
  if (ok && i < Text.size() && (Text[i] == 'e' || Text[i] == 'E')) {
    exponent = true;
    if (++i < Text.size() && (Text[i] == '+' || Text[i] == '-')) ++i;
    const size_t expStart = i;
    while (i < Text.size() && Text[i] >= '0' && Text[i] <= '9') ++i;
    ok = i > expStart;
  }
  // Text left over after the number, as in "12kg", rules it out just as a malformed number does.
  // An empty text ends here too, having no integer digits.
  if (!ok || i != Text.size()) {
    numbers_ = integers_ = fixed_ = false;
    return;
  }
  // The form decides, not the value: "5.0" and "5e0" both end the integer types although they
  // equal 5.
  if (decimals > 0 || exponent) integers_ = false;
  else if (integers_) {
    int64_t v = 0;
    const auto r = std::from_chars(Text.data(), Text.data() + Text.size(), v);
    // from_chars reports a range error for a number of well-formed digits that doesn't fit, so
    // 9223372036854775808 turns the column into a float instead of wrapping round.
    if (r.ec != std::errc()) integers_ = false;  // beyond 64 bits
    else if (v < INT32_MIN || v > INT32_MAX) int32_ = false;
  }
  // Fixed decimals hold for at most 14 integer digits and 4 significant decimals: "12.3400" keeps
  // fixed_, "0.12345" clears it.
  if (exponent || intDigits > 14 || significantDecimals > 4) fixed_ = false;
}

// Picks the narrowest type that holds for all values added. With Hint dtBCD, "1" and "2.5" give
// dtBCD, while "1" and "2e3" give dtFloat; integers alone give an integer type whatever the hint.
// With no values the hint stands, except that dtBCD becomes dtFloat.
TPKDataType TTypeOfValues::Type(TPKDataType Hint) const {
  if (!any_) return Hint == dtBCD ? dtFloat : Hint;
  if (integers_) return int32_ ? dtInteger : dtInt64;
  if (numbers_) return Hint == dtBCD && fixed_ ? dtBCD : dtFloat;
  return dtString;
}

TZefaSQLDataView::TZefaSQLDataView(TComponent* AOwner) : TZefaBaseDataView(AOwner), params_(new TStringList) {}

// Close comes first because it still needs the link and the database; params_ goes only once no
// query can be open.
void TZefaSQLDataView::beforeDestruction() {
  Close();
  FreeAndNil(params_);
  TZefaBaseDataView::beforeDestruction();
}

// Keeps the free notification in step with the pointer, so that Notification hears when the
// current database goes away and no longer hears from the former one.
void TZefaSQLDataView::SetDatabase(TZefaDatabase* Value) {
  if (Value == database_) return;
  if (database_) database_->RemoveFreeNotification(this);
  database_ = Value;
  if (database_) database_->FreeNotification(this);
}

void TZefaSQLDataView::Notification(TComponent* AComponent, TOperation Operation) {
  TZefaBaseDataView::Notification(AComponent, Operation);
  // A database going away first takes back the link of an open query.
  if (Operation == opRemove && AComponent == database_) {
    // Must run while database_ is still set: Close returns the link through it and skips that step
    // when it is null.
    Close();
    database_ = nullptr;
  }
}

void TZefaSQLDataView::SetParams(TStringList* Value) {
  if (Value && Value != params_) params_->Assign(Value);
}

// Either opens completely or leaves nothing held. Until the members are set at the end, the data
// set, the link and the opened database belong to locals, which unwind in reverse order on an
// exception: data set, then link, then database.
void TZefaSQLDataView::Open() {
  if (queryOpen_) return;
  if (!database_) throw Exception(Trans("Database is nil."));
  database_->Open();
  TScopeGuard closeDatabase([this] { database_->Close(); });
  TILLink* link = database_->GetLink();
  TScopeGuard releaseLink([this, link] { database_->ReleaseLink(link); });

  auto params = MakeOwned<TStringList>();
  // Works on a copy, so the property keeps its unevaluated texts and the next Open evaluates them
  // afresh.
  params->Assign(params_);
  for (int i = 0; i < params->Count(); ++i) {
    const std::string& line = params->Get(i);
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const TParamText value = ProcessParamStr(this, line.substr(eq + 1));
    // Keeps the name with its '=' and replaces only what follows. The object slot carries the kind
    // of the value along to CreateDataSet, with null standing for the Sql kind.
    params->Put(i, line.substr(0, eq + 1) + value.Text);
    params->PutObject(i, value.Kind == TParamKind::Sql ? nullptr : ParamKindTag(value.Kind));
  }
  TOwned<TILDataSet> ds(link->CreateDataSet(sql_, true, params.get()));

  FieldList->Clear();
  // columnTypes_, FieldList and the columns of the data set share one index; GetRow relies on
  // that, so each column adds exactly one entry to both lists.
  columnTypes_.clear();
  for (int i = 0; i < ds->FieldCount(); ++i) {
    TILField* f = ds->Field(i);
    const std::string name = BracketName(f->FieldName());
    TPKDataType mapped = MapFieldType(f->DataType());
    for (int c = 0; c < ChildCount(); ++c) {
      auto* comp = dynamic_cast<TZefaDataField*>(Child(c));
      if (!comp || !SameText(comp->GetFieldName(), name)) continue;
      // A column without a declared type keeps the type its values gave
      // the field.
      if (f->TypeFromValues()) mapped = comp->DataType();
      // While GetFields is listing, a mismatch is let through, since the point is then to report
      // what the query really returns.
      if (comp->DataType() != mapped && !listing_)
        ZefaError(Format(Trans("Field %0:s:%1:s.  Datatype expected: %2:s  Datatype found: %3:s"),
                         {this->Name(), comp->GetFieldName(), DataTypeName(comp->DataType()), DataTypeName(mapped)}));
      break;
    }
    columnTypes_.push_back(mapped);
    FieldList->Add(StripBrackets(name));
  }
  // Turns the names in rowFilter_ into column indexes, so that rowFilterColumns_[k] belongs to
  // rowFilter_[k]. An erased entry adds no index, and k stays put because the next entry has moved
  // into its place.
  rowFilterColumns_.clear();
  for (size_t k = 0; k < rowFilter_.size();) {
    int column = -1;
    for (int i = 0; i < FieldList->Count() && column < 0; ++i)
      if (SameText(FieldList->Get(i), rowFilter_[k].first)) column = i;
    if (column >= 0) {
      rowFilterColumns_.push_back(column);
      ++k;
    } else if (params_->Count() > 0) {
      // A parameter line may hand the key to the SQL another way.
      rowFilter_.erase(rowFilter_.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      ZefaError(Format(Trans("Data view %0:s has no column %1:s to select the rows of its master by."),
                       {this->Name(), rowFilter_[k].first}));
    }
  }
  // Every field component not matched reads null (index -1), never another
  // column.
  BindFields();
  TZefaBaseDataView::Open();
  // From here the members own the data set and the link, so both guards are dismissed; a guard
  // left active would release the link under the open query.
  dataSet_ = ds.release();
  link_ = link;
  releaseLink.Dismiss();
  closeDatabase.Dismiss();
  Opened = true;
  queryOpen_ = true;
}

void TZefaSQLDataView::Close() {
  // Happens even when no query is open, so a filter kept from an earlier SetFilter can't reach a
  // later plain Open.
  rowFilter_.clear();
  TZefaBaseDataView::Close();
  if (!queryOpen_) return;
  // The data set goes before the link it was created from is released, and the database is closed
  // last.
  FreeAndNil(dataSet_);
  TILLink* link = link_;
  link_ = nullptr;
  Opened = false;
  queryOpen_ = false;
  if (database_) {
    database_->ReleaseLink(link);
    database_->Close();
  }
}

// Moves the cursor as Command asks and stores one row, or an empty one at the end of the data.
// EofFlag is set before StoreRow is called.
void TZefaSQLDataView::GetRow(int Command) {
  if (!Opened || !dataSet_) {
    EofFlag = true;
    AbortReport(this);
    return;
  }
  if (Command == kFirstRow) {
    dataSet_->First();
    SkipUnmatchedRows();
    EofFlag = dataSet_->Eof();
  } else if (Command == kNextRow) {
    dataSet_->Next();
    SkipUnmatchedRows();
    EofFlag = dataSet_->Eof();
  } else if (Command == kCurrentRow) {
    if (rowFilter_.empty()) {
      // Bof and Eof together mean an empty result. If the cursor has merely run past the last row,
      // EofFlag stays false and the Eof test below stores the empty row.
      EofFlag = dataSet_->Bof() && dataSet_->Eof();
    } else {
      // The cursor may stand on a row of another master, so it moves on to the first match; if the
      // current row matches, it stays.
      SkipUnmatchedRows();
      EofFlag = dataSet_->Eof();
    }
  }
  if (EofFlag || dataSet_->Eof()) {
    StoreRow(Command, nullptr, 0);
    return;
  }
  const int count = FieldList->Count();
  const int fields = dataSet_->FieldCount();
  // Each column adds exactly one entry, null included, because values are found by position.
  // Calculated fields and columns without a component are stored as null.
  buffer_.BeginRow(count);
  for (int i = 0; i < count; ++i) {
    auto* comp = static_cast<TZefaDataField*>(FieldList->GetObject(i));
    TILField* f = i < fields ? dataSet_->Field(i) : nullptr;
    if (!comp || comp->GetCalculated() || !f || f->IsNull()) {
      buffer_.AddNull();
      continue;
    }
    // The field's text is read in place; a display text of its own only
    // where the driver has one.
    const bool displayIsString = f->DisplayIsString();
    // Declared outside the branch because text may point into it until the value has been added to
    // the buffer.
    std::string own;
    std::string_view text;
    if (displayIsString) {
      text = f->StringView();
    } else {
      own = f->DisplayText();
      text = own;
    }
    switch (columnTypes_[static_cast<size_t>(i)]) {
      case dtString: buffer_.AddString(text, displayIsString ? text : f->StringView()); break;
      case dtInteger: buffer_.AddInteger(text, f->AsInteger()); break;
      case dtBoolean: buffer_.AddBoolean(text, f->AsBoolean()); break;
      case dtFloat: buffer_.AddFloat(text, f->AsFloat()); break;
      case dtCurrency: buffer_.AddCurrency(text, Currency{f->AsCurrency()}); break;
      case dtBCD: buffer_.AddBCD(text, Currency{f->AsCurrency()}); break;
      case dtDate:
      case dtTime:
      case dtDateTime: buffer_.AddDateTime(text, f->AsDateTime()); break;
      case dtInt64: buffer_.AddInt64(text, f->AsLargeInt()); break;
      case dtGraphic: {
        // Read after the text: the bytes may share the field's one buffer.
        const std::string_view data = f->BytesView();
        // With 108 bytes whose header gives a size of 100, skip becomes 8 and 100 bytes are
        // stored. If any part of the header differs, the data is kept whole.
        size_t skip = 0;
        if (data.size() >= 8) {
          const auto* p = reinterpret_cast<const uint8_t*>(data.data());
          // Little-endian. The top byte is widened to unsigned first, since shifting it by 24 as
          // an int could run into the sign bit.
          const uint32_t size = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<uint32_t>(p[7]) << 24);
          // A stored picture's header: the 16-bit values 1 and 256 and the
          // size of what follows.
          if (p[0] == 1 && p[1] == 0 && p[2] == 0 && p[3] == 1 && size == data.size() - 8) skip = 8;
        }
        buffer_.AddBlob(data.data() + skip, static_cast<int32_t>(data.size() - skip));
        break;
      }
      default: {
        const std::string_view data = f->BytesView();
        buffer_.AddBlob(data.data(), static_cast<int32_t>(data.size()));
        break;
      }
    }
  }
  StoreRow(Command, buffer_.RowData(), buffer_.RowSize());
}

namespace {

// A key of the row against the master's: the same text, or the same number
// written another way ("5" and "5.0").
bool SameKey(const std::string& Row, const std::string& Master) {
  if (Row == Master) return true;
  // strtod reads an empty text as 0 and stops at its end, so without this test an empty key would
  // match "0".
  if (Row.empty() || Master.empty()) return false;
  char* rowEnd = nullptr;
  char* masterEnd = nullptr;
  const double r = std::strtod(Row.c_str(), &rowEnd), m = std::strtod(Master.c_str(), &masterEnd);
  // Both texts must be used up to the end, so "5a" doesn't match "5".
  return *rowEnd == 0 && *masterEnd == 0 && r == m;
}

}  // namespace

// All keys must match, and a null column matches nothing, not even an empty master value.
bool TZefaSQLDataView::RowMatches() const {
  for (size_t k = 0; k < rowFilterColumns_.size(); ++k) {
    const int c = rowFilterColumns_[k];
    TILField* f = c < dataSet_->FieldCount() ? dataSet_->Field(c) : nullptr;
    if (!f || f->IsNull() || !SameKey(f->AsString(), rowFilter_[k].second)) return false;
  }
  return true;
}

// Only moves forward and stops on the first match or at Eof, so callers test Eof afterwards.
void TZefaSQLDataView::SkipUnmatchedRows() {
  if (rowFilterColumns_.empty()) return;
  while (!dataSet_->Eof() && !RowMatches()) dataSet_->Next();
}

// Leaves the view closed, even if it was open on entry. Each line added to List carries a newly
// allocated TZefaDataFieldInfo as its object.
void TZefaSQLDataView::GetFields(TStringList* List) {
  TRestoreOnExit<bool> listing(listing_);
  listing_ = true;
  Open();
  TScopeGuard close([this] { Close(); });
  // Columns without a declared type are typed by all of their values.
  std::vector<TTypeOfValues> values(static_cast<size_t>(dataSet_->FieldCount()));
  bool scan = false;
  // One column without a declared type is enough to need the pass over all rows; otherwise the
  // loop below ends before reading any row.
  for (int i = 0; i < dataSet_->FieldCount(); ++i) scan = scan || dataSet_->Field(i)->TypeFromValues();
  for (dataSet_->First(); scan && !dataSet_->Eof(); dataSet_->Next())
    for (int i = 0; i < dataSet_->FieldCount(); ++i) {
      TILField* f = dataSet_->Field(i);
      if (f->TypeFromValues() && !f->IsNull()) values[static_cast<size_t>(i)].Add(f->AsString());
    }
  for (int i = 0; i < dataSet_->FieldCount(); ++i) {
    TILField* f = dataSet_->Field(i);
    auto* info = new TZefaDataFieldInfo;
    info->FieldName = f->FieldName();
    info->DataType = MapFieldType(f->DataType());
    if (f->TypeFromValues()) info->DataType = values[static_cast<size_t>(i)].Type(info->DataType);
    info->Width = f->DataSize();
    const std::string display = f->DisplayName();
    if (display != f->FieldName()) info->FullName = display;
    List->AddObject(info->FieldName, info);
  }
}

void TZefaSQLDataView::SetFilter(TStringList* List) {
  // Comes first because it empties rowFilter_, and because Open does nothing while a query is
  // still open.
  Close();
  auto* pm = Project();
  // The values are a master row's: data, typed by the field they were read
  // from when the list says which.
  for (int i = 0; i < List->Count(); ++i) {
    // The list runs in threes: column, operator, value. Index 2 therefore becomes FilterParam1 and
    // index 5 FilterParam2.
    if (i % 3 != 2 || !pm) continue;
    TZefaProjectManager::TDataParam source;
    if (auto* field = dynamic_cast<TZefaDataField*>(List->GetObject(i))) {
      source.Typed = true;
      source.Type = field->DataType();
      source.Null = field->IsNull();
    }
    pm->SetDataParam("FilterParam" + std::to_string(i / 3 + 1), List->Get(i), source);
  }
  // A filter that no parameter line hands to the query selects the rows as
  // they are read: a detail view whose SQL reads every row still prints
  // only its master's.
  bool passed = false;
  for (int i = 0; i < params_->Count() && !passed; ++i)
    passed = UpperCase(params_->Get(i)).find("FILTERPARAM") != std::string::npos;
  if (!passed)
    for (int i = 0; i + 2 < List->Count(); i += 3)
      if (!List->Get(i).empty() && List->Get(i + 1) == "=") rowFilter_.emplace_back(List->Get(i), List->Get(i + 2));
  Open();
}

void TZefaSQLDataView::SetSort(TStringList*) { throw Exception(Trans("SetRemoteSort not supported.")); }

void TZefaSQLDataView::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaBaseDataView::Changing(Old, New);
  // Goes through SetDatabase so that the free notification moves along with the pointer.
  if (Old && static_cast<TZefaComponent*>(database_) == Old) SetDatabase(dynamic_cast<TZefaDatabase*>(New));
}

void DefineSQLDataViewProps() {
  auto& v = const_cast<TClassInfo&>(TZefaSQLDataView::StaticClass());
  // Properties already present mean an earlier call did the work; adding them again would
  // duplicate them.
  if (!v.OwnProps().empty()) return;
  v.AddProp(MakeProp<&TZefaSQLDataView::GetDatabase, &TZefaSQLDataView::SetDatabase>(
                "Database", TZefaDatabase::StaticClass().TypeInfo()))
      .Default = 0;
  v.AddProp(MakeProp<&TZefaSQLDataView::GetSQL, &TZefaSQLDataView::SetSQL>("SQL", TypeInfoString()));
  v.AddProp(MakeProp<&TZefaSQLDataView::GetQueryStruct, &TZefaSQLDataView::SetQueryStruct>("QueryStruct",
                                                                                         TypeInfoString()));
  v.AddProp(MakeProp<&TZefaSQLDataView::GetParams, &TZefaSQLDataView::SetParams>("Params",
                                                                               TStrings::StaticClass().TypeInfo()));
}

void SQLDataViewRegister() {
  const TClassInfo* v = &TZefaSQLDataView::StaticClass();
  RegisterZefaComponents("", {v});
  RegisterZefaDataObject("SQL Data View", v);
  RegisterZefaProperties(v, "Database;SQL", "", "", "QueryStruct;Params");
  SetPropDesc(v, "Database", Trans("Defines the database component used to gain connections to the data."));
  SetPropDesc(v, "Params",
              Trans("Defines the source of data for parameters (i.e. \":ParamName\") defined in the SQL property.  "
                    "Each line should be a parameter name=data text pair."));
  SetPropDesc(v, "SQL", Trans("Defines the SQL that will be used to generate a result set from the database."));
}

void InitZFSQLDataViewUnit() {
  DefineSQLDataViewProps();
  RegisterProc("ZFCL", SQLDataViewRegister);
}

}  // namespace zefa
