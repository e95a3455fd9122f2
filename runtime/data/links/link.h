// The database link: one connection to a back end through a driver library,
// and the data sets it hands out. The same code is compiled into the runtime
// library and, as a private copy, into every driver; objects of a driver's
// classes are used by the host only through the virtual operations declared
// here (never through dynamic_cast or typeid, whose records differ between
// the two copies). A driver's errors derive from std::runtime_error.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/classes/component.h"
#include "runtime/classes/exceptions.h"
#include "runtime/data/links/sql_params.h"

namespace zefa {

class TStrings;
class TStringList;

// Field types of a data set column, as drivers report them.
enum TFieldType : uint8_t {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
  ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
  ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference,
  ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid
};

// One column of the current row of a data set. Values read from a null
// field are empty, zero or false.
class TILField {
 public:
  virtual ~TILField() = default;
  virtual const std::string& FieldName() const = 0;
  // The caption a user sees; equal to FieldName unless the back end says
  // otherwise.
  virtual std::string DisplayName() const { return FieldName(); }
  virtual TFieldType DataType() const = 0;
  virtual int32_t DataSize() const = 0;
  virtual bool IsNull() const = 0;
  virtual std::string DisplayText() const { return AsString(); }
  virtual std::string AsString() const = 0;
  virtual int32_t AsInteger() const = 0;
  virtual bool AsBoolean() const = 0;
  virtual double AsFloat() const = 0;
  // Ten-thousandths.
  virtual int64_t AsCurrency() const = 0;
  // Days since 30 December 1899.
  virtual double AsDateTime() const = 0;
  virtual int64_t AsLargeInt() const = 0;
  // The raw content (text or bytes).
  virtual std::string AsBytes() const = 0;
  // True when the back end declares no type for the column (a computed one
  // whose type the driver guesses, from one row at most): DataType is then
  // only what holds without rows, and the column's type follows its values
  // (TypeOfValues).
  virtual bool TypeFromValues() const { return false; }

  // AsString and AsBytes without a copy for the reader: valid until the data
  // set moves, closes or is freed, or another view of the field is asked
  // for. A field that holds its value as text returns a view of it; the
  // defaults copy into a buffer of the field's own.
  virtual std::string_view StringView() const { return Kept(AsString()); }
  virtual std::string_view BytesView() const { return Kept(AsBytes()); }
  // True when DisplayText is AsString in every row, so a reader takes the
  // text once.
  virtual bool DisplayIsString() const { return false; }

 private:
  std::string_view Kept(std::string S) const {
    kept_ = std::move(S);
    return kept_;
  }
  mutable std::string kept_;
};

// A query's result, owned by whoever asked the link for it; it must be freed
// before its link.
class TILDataSet : public TObject {
 public:
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool Active() const = 0;
  virtual int FieldCount() const = 0;
  virtual TILField* Field(int Index) const = 0;
  // Null when no field has the name (compared ignoring case).
  TILField* FindField(const std::string& Name) const;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Bof() const = 0;
  virtual bool Eof() const = 0;
};

class TILLink;

// What the registry records as a link type's class: its name and how to make
// one (the virtual constructor).
struct TILLinkClass {
  const char* Name;
  TILLink* (*Create)(TComponent* Owner);
};

class TILLink : public TComponent {
 public:
  explicit TILLink(TComponent* AOwner) : TComponent(AOwner) {}
  void beforeDestruction() override;

  bool Active = false;
  std::string Datasource;
  std::string Options;
  std::string Password;
  int32_t TransactionDepth = 0;
  std::string Username;

  // In slot order.
  virtual void QuoteNames(TStrings* List);
  virtual void Disconnect() = 0;
  virtual void Connect() = 0;
  virtual int32_t ExecSQL(const std::string& SQL, int32_t ExpectedRows) = 0;
  virtual void GetTableList(TStrings* List) = 0;
  virtual void ListTables(TStrings* List) = 0;
  virtual void GetFieldList(const std::string& Table, TStrings* List);
  virtual void GetViewList(TStrings* List);
  virtual void GetStoredProcList(TStrings* List);
  virtual int32_t Generator(const std::string& Name, int32_t Increment) = 0;
  // Params: name=value lines; a line's object tags a value read from data
  // (ParamKindTag), which never becomes SQL text.
  virtual TILDataSet* CreateDataSet(const std::string& SQL, bool DoOpen, TStrings* Params) = 0;
  virtual void StartTransaction();
  virtual void Commit();
  virtual void Rollback();

  void SetActive(bool Value);
  void Open() { SetActive(true); }

  // The SQL with every ":name" reference replaced by its parameter's value
  // (SubstituteParams), for a back end of the given dialect.
  static std::string ApplyParams(const std::string& SQL, TStrings* Params,
                                 const TSqlDialect& Dialect = TSqlDialect::Standard());

  // A new link of the registered type LinkName (host side).
  static TILLink* CreateLink(const std::string& LinkName, TComponent* Owner);
};

// Replaces every ":Name" reference in S (letters compared without case; the
// identifier characters after it are consumed with it) by Value, as
// ApplyParams does with one parameter. Inside a single-quoted literal the
// value's quote characters are doubled.
std::string ReplaceParam(const std::string& S, const std::string& Name, const std::string& Value);

// The text of ExecSQL's row-count contract.
[[noreturn]] void RaiseRowCountMismatch();

}  // namespace zefa
