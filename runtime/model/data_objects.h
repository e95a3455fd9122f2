// The data objects that the project, the reports and the components name:
// the base of data views with its row protocol (fetch, save, replay, peek),
// the direct data view, and the base of security controllers. The data layer
// defines their operations and the concrete classes; the model only refers
// to them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "runtime/model/zefa_project_item.h"

namespace zefa {

class TStringList;
class TZefaControl;
class TZefaDataField;

// Value kinds of a column: TPKDataType (output definitions).
constexpr int kDataTypeCount = 13;

// Place of a row in a saved sequence.
enum TZefaRowKind : uint8_t { rkFirst, rkMiddle, rkLast };

// One buffered row: the row block and its link in a saved sequence.
//
// Row block, all integers little-endian, offsets from the first byte:
//   directory   per column two int32: value offset (-1 null, 0 never
//               written) and text offset (0 no display text)
//   text        int32 length and the bytes, just before the value
//   values      string/blob/memo/graphic: int32 length and the bytes;
//               integer int32; boolean one byte; float the 10-byte x87
//               extended; currency/BCD int64 ten-thousandths; date/time a
//               double of days since 30 December 1899; int64 int64.
class TZefaDataRow {
 public:
  TZefaDataRow() = default;
  ~TZefaDataRow() { Clear(); }
  TZefaDataRow(const TZefaDataRow&) = delete;
  TZefaDataRow& operator=(const TZefaDataRow&) = delete;

  uint8_t* Buffer = nullptr;
  int32_t BufferSize = 0;
  TZefaRowKind RowKind = rkMiddle;
  TZefaDataRow* NextRow = nullptr;

  void Clear();
  void Allocate(int32_t Size);
  void Assign(const uint8_t* Data, int32_t Size);
  void MoveTo(TZefaDataRow* Target);
  // Address of the column's value, or null when the row has no block, the
  // value is null or the directory entry or the value's first Need bytes lie
  // outside the block (a damaged row reads as null).
  const uint8_t* ValueOf(int32_t Column, int32_t Need = 0) const;
  // The display text, or null when there is none (or it lies outside).
  const uint8_t* TextOf(int32_t Column) const;
  // The display text as a string (empty when there is none).
  std::string DisplayText(int32_t Column) const;
  // A length-prefixed value (string, blob, memo, graphic): its bytes and
  // length, null when the value or its length does not fit the block.
  const uint8_t* CountedValue(int32_t Column, int32_t& Length) const;
};

// One column as a source reports it.
struct TZefaDataFieldInfo : public TObject {
  std::string FieldName;
  TPKDataType DataType = dtString;
  int32_t Width = 0;
  std::string FullName;
  std::string Description;
};

class TZefaBaseDataView : public TZefaDataObject {
  ZF_CLASS(TZefaBaseDataView)
 public:
  // Commands of GetRow (the numbers of the data communication commands).
  static constexpr int kFirstRow = 1, kNextRow = 2, kCurrentRow = 5;

  explicit TZefaBaseDataView(TComponent* AOwner);
  void beforeDestruction() override;

  bool Opened = false;
  bool Empty = false;
  TStringList* FieldList = nullptr;
  bool Saving = false;
  bool EofFlag = true;
  TZefaDataRow* CurrentRow = nullptr;
  TZefaDataRow* SavedHead = nullptr;
  TZefaDataRow* SavedTail = nullptr;
  TZefaDataRow* ReplayRow = nullptr;
  bool SavedEof = false;
  TZefaDataRow* PeekRow = nullptr;
  bool PeekEof = false;
  bool PeekSaving = false;
  TZefaDataRow* PeekTail = nullptr;

  // ---- Row protocol ----
  // Fetches into CurrentRow, or into a new saved row while saving. A
  // descendant sets EofFlag from its source; a closed view or a failing
  // source sets EofFlag and aborts the report.
  virtual void GetRow(int Command) = 0;
  virtual void First();
  virtual void Next();
  virtual void GetCurrentRow();
  virtual bool Eof() { return EofFlag; }
  // Appends one TZefaDataFieldInfo per column (the list owns them).
  virtual void GetFields(TStringList* List) = 0;
  virtual void SetFilter(TStringList* List) = 0;
  virtual void SetSort(TStringList* List) = 0;
  virtual bool CheckRowsLeft(int32_t Count);
  virtual void SaveState() override;
  virtual void RestoreState() override;
  virtual bool IsLastRow();
  virtual void Peek(int32_t Count);
  virtual void Unpeek();

  void SetName(const std::string& NewName) override;
  bool AcceptChild(const TClassInfo* ChildClass) override;
  void AfterReport() override;
  void Close() override;

  TZefaDataField* FieldByName(const std::string& Name);
  // A field found by name, kept by a caller that asks for the same name on
  // every row; good while its view is open with the same columns and name.
  struct TKeptField {
    const TZefaBaseDataView* View = nullptr;
    uint64_t Binding = 0;
    TZefaDataField* Field = nullptr;
  };
  // FieldByName(Name), answered from Kept while that is still good (Kept
  // belongs to this one Name).
  TZefaDataField* FieldByName(const std::string& Name, TKeptField& Kept);
  // The row the field components read.
  const TZefaDataRow* CurrentRowBlock() const;
  // Stores a fetched block where the protocol wants it (descendants call it
  // from GetRow with a row, or with null at the end of the rows).
  void StoreRow(int Command, const uint8_t* Data, int32_t Size);
  // Assigns FieldIndex of every child from FieldList (-1 for a child whose
  // column the source lacks), after a descendant filled FieldList.
  void BindFields();
  bool Lookup(const std::string& Value, TZefaDataField* Field, const std::string& LookupField,
              const std::string& LookupDisplay, const std::string& LookupInvalid, std::string& Result);
  void SetMasterDetail(const std::string& DetailKey, TZefaBaseDataView* MasterDataView, const std::string& MasterKey,
                       const std::string& SortKey);

 private:
  // Upper-cased column name (no brackets) -> its field component.
  std::unordered_map<std::string, TZefaDataField*> fieldIndex_;
  // Changes, unique across views, whenever the fields are bound or the view
  // renamed: what callers kept of an earlier binding is then looked up again.
  uint64_t binding_;
  void Fetch(int Command);
  void AdvanceReplay();
  TZefaDataRow* AppendSavedRow();
  void DiscardSaved();
};

class TZefaDataConnection;

// The view that reads one named data connection of a host application
// through the data communication system (the data layer defines it).
class TZefaDataView : public TZefaBaseDataView {
  ZF_CLASS(TZefaDataView)
 public:
  explicit TZefaDataView(TComponent* AOwner);
  void beforeDestruction() override;

  const std::string& GetConnectionName() const { return connectionName_; }
  void SetConnectionName(const std::string& Value) { connectionName_ = Value; }
  // The connection record (owned; its DataView is this view).
  TZefaDataConnection* Connection() const { return connection_; }

  void Open() override;
  void Close() override;
  void AfterReport() override;
  void GetRow(int Command) override;
  void GetFields(TStringList* List) override;
  void SetFilter(TStringList* List) override;
  void SetSort(TStringList* List) override;
  void AssignTo(TPersistent* Dest) override;

 private:
  std::string connectionName_;
  TZefaDataConnection* connection_ = nullptr;
  void ReadColumns();
  // Serves Next (and Get Row) from the rows the host read ahead; false when
  // there are none to serve it.
  bool ServeRowAhead(int Command);
};

class TZefaBaseSecurity : public TZefaDataObject {
  ZF_CLASS(TZefaBaseSecurity)
 public:
  using TZefaDataObject::TZefaDataObject;
  virtual bool IsValidUser(const std::string& UserName, const std::string& Password) = 0;
};


}  // namespace zefa
