// The field components of a data view, one per column: each reads its
// column of the view's current row and turns it into typed values and
// printable text, honouring a null text, a display format and, for Boolean
// fields, a true and a false text. Conversions from text never raise: what
// does not convert gives 0.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "runtime/model/data_objects.h"
#include "runtime/model/zefa_component.h"
#include "runtime/classes/text_conversions.h"

namespace zefa {

class TZefaDataField : public TZefaComponent {
  ZF_CLASS(TZefaDataField)
 public:
  explicit TZefaDataField(TComponent* AOwner);

  const std::string& GetFieldName() const { return fieldName_; }
  // Nothing when unchanged; FullName follows while it equals the old name
  // without brackets; the name is stored bracketed (BracketName).
  void SetFieldName(const std::string& Value);
  const std::string& GetFullName() const { return fullName_; }
  void SetFullName(const std::string& Value) { fullName_ = Value; }
  const std::string& GetDescription() const { return description_; }
  void SetDescription(const std::string& Value) { description_ = Value; }
  const std::string& GetNullText() const { return nullText_; }
  void SetNullText(const std::string& Value) { nullText_ = Value; }
  int32_t GetSize() const { return size_; }
  void SetSize(int32_t Value) { size_ = Value; }
  bool GetCalculated() const { return calculated_; }
  void SetCalculated(bool Value) { calculated_ = Value; }
  // Position of the column in the row block; -1 when the source lacks it.
  int32_t FieldIndex = 0;

  virtual TPKDataType DataType() const = 0;
  virtual std::string AsString();
  virtual bool AsBoolean();
  virtual int32_t AsInteger();
  virtual int64_t AsInt64();
  virtual long double AsFloat();
  virtual Currency AsCurrency();
  virtual TDateTime AsDateTime();
  virtual TDateTime AsDate();
  virtual TDateTime AsTime();
  // The raw value in the current row (past the length of a counted value);
  // null when the value is null.
  virtual const uint8_t* AsBlob();

  // Bytes of the value; 0 when it is null.
  int32_t DataSize();
  bool IsNull();

 protected:
  TZefaBaseDataView* View() const;
  const TZefaDataRow* Row() const;
  // The value's bytes when the column is not null and they fit the block.
  const uint8_t* Value(int32_t Need) const;
  std::string DisplayText() const;
  // The stored counted value as text (string, blob, memo, graphic).
  std::string StoredBytes() const;

 private:
  std::string fieldName_;
  std::string fullName_;
  std::string description_;
  std::string nullText_;
  int32_t size_ = 10;
  bool calculated_ = false;
};

class TZefaFormattedField : public TZefaDataField {
  ZF_CLASS(TZefaFormattedField)
 public:
  using TZefaDataField::TZefaDataField;
  const std::string& GetDisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& Value) { displayFormat_ = Value; }

 private:
  std::string displayFormat_;
};

class TZefaStringField : public TZefaDataField {
  ZF_CLASS(TZefaStringField)
 public:
  using TZefaDataField::TZefaDataField;
  TPKDataType DataType() const override { return dtString; }
  std::string AsString() override;
};

class TZefaIntegerField : public TZefaFormattedField {
  ZF_CLASS(TZefaIntegerField)
 public:
  using TZefaFormattedField::TZefaFormattedField;
  TPKDataType DataType() const override { return dtInteger; }
  std::string AsString() override;
  int32_t AsInteger() override;
  int64_t AsInt64() override { return AsInteger(); }
  long double AsFloat() override { return AsInteger(); }
  Currency AsCurrency() override { return Currency{int64_t{AsInteger()} * 10000}; }
};

class TZefaInt64Field : public TZefaFormattedField {
  ZF_CLASS(TZefaInt64Field)
 public:
  using TZefaFormattedField::TZefaFormattedField;
  TPKDataType DataType() const override { return dtInt64; }
  std::string AsString() override;
  int64_t AsInt64() override;
  int32_t AsInteger() override { return static_cast<int32_t>(static_cast<uint32_t>(AsInt64())); }
  long double AsFloat() override { return static_cast<long double>(AsInt64()); }
  Currency AsCurrency() override;
};

class TZefaBooleanField : public TZefaDataField {
  ZF_CLASS(TZefaBooleanField)
 public:
  using TZefaDataField::TZefaDataField;
  const std::string& GetTextTrue() const { return textTrue_; }
  void SetTextTrue(const std::string& Value) { textTrue_ = Value; }
  const std::string& GetTextFalse() const { return textFalse_; }
  void SetTextFalse(const std::string& Value) { textFalse_ = Value; }
  TPKDataType DataType() const override { return dtBoolean; }
  std::string AsString() override;
  bool AsBoolean() override;

 private:
  std::string textTrue_;
  std::string textFalse_;
};

class TZefaFloatField : public TZefaFormattedField {
  ZF_CLASS(TZefaFloatField)
 public:
  using TZefaFormattedField::TZefaFormattedField;
  TPKDataType DataType() const override { return dtFloat; }
  std::string AsString() override;
  long double AsFloat() override;
  int32_t AsInteger() override;
  int64_t AsInt64() override;
  Currency AsCurrency() override;
};

class TZefaCurrencyField : public TZefaFormattedField {
  ZF_CLASS(TZefaCurrencyField)
 public:
  using TZefaFormattedField::TZefaFormattedField;
  TPKDataType DataType() const override { return dtCurrency; }
  std::string AsString() override;
  Currency AsCurrency() override;
  long double AsFloat() override { return static_cast<long double>(AsCurrency().Value) / 10000; }
  int32_t AsInteger() override;
  int64_t AsInt64() override { return AsCurrency().Value / 10000; }
};

class TZefaBCDField : public TZefaCurrencyField {
  ZF_CLASS(TZefaBCDField)
 public:
  using TZefaCurrencyField::TZefaCurrencyField;
  TPKDataType DataType() const override { return dtBCD; }
};

class TZefaDateTimeField : public TZefaFormattedField {
  ZF_CLASS(TZefaDateTimeField)
 public:
  using TZefaFormattedField::TZefaFormattedField;
  TPKDataType DataType() const override { return dtDateTime; }
  std::string AsString() override;
  TDateTime AsDateTime() override;
  long double AsFloat() override { return AsDateTime(); }
  TDateTime AsDate() override;
  TDateTime AsTime() override;

 protected:
  // The stored double; the null rule's value when null.
  TDateTime Stored();
  std::string FormatWith(const char* DefaultFormat, TDateTime Value);
};

class TZefaDateField : public TZefaDateTimeField {
  ZF_CLASS(TZefaDateField)
 public:
  using TZefaDateTimeField::TZefaDateTimeField;
  TPKDataType DataType() const override { return dtDate; }
  std::string AsString() override;
  TDateTime AsDate() override;
  TDateTime AsDateTime() override { return AsDate(); }
  TDateTime AsTime() override { return 0; }
};

class TZefaTimeField : public TZefaDateTimeField {
  ZF_CLASS(TZefaTimeField)
 public:
  using TZefaDateTimeField::TZefaDateTimeField;
  TPKDataType DataType() const override { return dtTime; }
  std::string AsString() override;
  TDateTime AsTime() override;
  TDateTime AsDateTime() override { return AsTime(); }
  TDateTime AsDate() override { return 0; }
};

class TZefaBlobField : public TZefaDataField {
  ZF_CLASS(TZefaBlobField)
 public:
  using TZefaDataField::TZefaDataField;
  TPKDataType DataType() const override { return dtBlob; }
  std::string AsString() override;
};

class TZefaMemoField : public TZefaBlobField {
  ZF_CLASS(TZefaMemoField)
 public:
  using TZefaBlobField::TZefaBlobField;
  TPKDataType DataType() const override { return dtMemo; }
};

class TZefaGraphicField : public TZefaBlobField {
  ZF_CLASS(TZefaGraphicField)
 public:
  using TZefaBlobField::TZefaBlobField;
  TPKDataType DataType() const override { return dtGraphic; }
  std::string AsString() override;
};

// The class to create for a column type, indexed by TPKDataType.
extern const std::array<const TClassInfo* (*)(), kDataTypeCount> DataFieldClasses;
const TClassInfo& DataFieldClass(TPKDataType Type);

// Text to the field types, never raising: 0 for what does not convert.
int32_t TextToInteger(const std::string& S);
int64_t TextToInt64(const std::string& S);
Currency TextToCurrency(const std::string& S);
TDateTime TextToDateTime(const std::string& S);
// Truncation toward zero; 0 when the value is no number or does not fit.
int32_t TruncToInt32(long double V);
int64_t TruncToInt64(long double V);

void DefineDataFieldProps();
void DataFieldRegister();

}  // namespace zefa
