/*
 * Turns one column of a data view's current row into typed values and text, then registers the
 * field classes and their properties. A typed read goes from an accessor through Value and Row to
 * the parent view, and the bytes found there are decoded by the class that knows their layout.
 * Without bytes, the fixed-size numeric and date classes convert the null text instead. Accessors
 * a class does not override go through its virtual AsString and parse that text. Fields keep no
 * decoded value, so each call reads the row afresh and follows the view as it moves.
 */
#include "runtime/data/data_field.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/classes/class_cast.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/format.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/names.h"
#include "runtime/classes/translation.h"

namespace zefa {

// The second name is the direct C++ base and has to agree with the header: a BCD field, for
// example, takes its value reading from the currency field.
ZF_DEFINE_CLASS(TZefaDataField, TZefaComponent, "data_field")
ZF_DEFINE_CLASS(TZefaFormattedField, TZefaDataField, "data_field")
ZF_DEFINE_CLASS(TZefaStringField, TZefaDataField, "data_field")
ZF_DEFINE_CLASS(TZefaIntegerField, TZefaFormattedField, "data_field")
ZF_DEFINE_CLASS(TZefaBooleanField, TZefaDataField, "data_field")
ZF_DEFINE_CLASS(TZefaFloatField, TZefaFormattedField, "data_field")
ZF_DEFINE_CLASS(TZefaCurrencyField, TZefaFormattedField, "data_field")
ZF_DEFINE_CLASS(TZefaBCDField, TZefaCurrencyField, "data_field")
ZF_DEFINE_CLASS(TZefaDateTimeField, TZefaFormattedField, "data_field")
ZF_DEFINE_CLASS(TZefaDateField, TZefaDateTimeField, "data_field")
ZF_DEFINE_CLASS(TZefaTimeField, TZefaDateTimeField, "data_field")
ZF_DEFINE_CLASS(TZefaBlobField, TZefaDataField, "data_field")
ZF_DEFINE_CLASS(TZefaMemoField, TZefaBlobField, "data_field")
ZF_DEFINE_CLASS(TZefaGraphicField, TZefaBlobField, "data_field")
ZF_DEFINE_CLASS(TZefaInt64Field, TZefaFormattedField, "data_field")

const std::array<const TClassInfo* (*)(), kDataTypeCount> DataFieldClasses = {
    [] { return &TZefaStringField::StaticClass(); },   [] { return &TZefaIntegerField::StaticClass(); },
    [] { return &TZefaBooleanField::StaticClass(); },  [] { return &TZefaFloatField::StaticClass(); },
    [] { return &TZefaCurrencyField::StaticClass(); }, [] { return &TZefaBCDField::StaticClass(); },
    [] { return &TZefaDateField::StaticClass(); },     [] { return &TZefaTimeField::StaticClass(); },
    [] { return &TZefaDateTimeField::StaticClass(); }, [] { return &TZefaBlobField::StaticClass(); },
    [] { return &TZefaMemoField::StaticClass(); },     [] { return &TZefaGraphicField::StaticClass(); },
    [] { return &TZefaInt64Field::StaticClass(); },
};

// The low seven bits of Type index DataFieldClasses, so the order of that table has to follow
// TPKDataType. A code with bit 0x80 set finds the same class as without it, and a code past the
// end gives entry 0, the string field.
const TClassInfo& DataFieldClass(TPKDataType Type) {
  const int i = static_cast<int>(Type) & 0x7F;
  return *DataFieldClasses[static_cast<size_t>(i < kDataTypeCount ? i : 0)]();
}

// ---- Text conversions ------------------------------------------------------------

int32_t TextToInteger(const std::string& S) {
  int32_t v = 0;
  // The parsed number counts only when the whole call succeeds; whatever a failed parse left in v
  // is dropped.
  return TryStrToIntDec(S, v) ? v : 0;
}

int64_t TextToInt64(const std::string& S) {
  int64_t v = 0;
  return TryStrToInt64Dec(S, v) ? v : 0;
}

Currency TextToCurrency(const std::string& S) { return StrToCurrDef(S, Currency{0}); }

TDateTime TextToDateTime(const std::string& S) { return StrToDateTimeDef(S, 0); }

int32_t TruncToInt32(long double V) {
  // Truncating before the range test lets 2147483647.9 through as 2147483647, while 2147483648.0
  // gives 0.
  const long double t = std::trunc(V);
  // Written as a negated "in range" so that a NaN, for which both comparisons are false, also ends
  // in 0 and never reaches the cast, which would be undefined for it.
  if (!(t >= std::numeric_limits<int32_t>::min() && t <= std::numeric_limits<int32_t>::max())) return 0;
  return static_cast<int32_t>(t);
}

int64_t TruncToInt64(long double V) {
  const long double t = std::trunc(V);
  // 2^63 is exact in long double; anything from it up does not fit.
  if (!(t >= -9223372036854775808.0L && t < 9223372036854775808.0L)) return 0;
  return static_cast<int64_t>(t);
}

namespace {

// Stored integers have their lowest byte first: 10 27 00 00 (hex) reads as 0x2710, or 10000. Going
// byte by byte works at any address and on any host byte order, and the unsigned type keeps the
// shift by 24 from overflowing a signed int.
int32_t ReadInt32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{p[i]} << (8 * i);
  return static_cast<int32_t>(v);
}

int64_t ReadInt64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
  return static_cast<int64_t>(v);
}

// The eight bytes are put in order as an integer first and then reinterpreted bit for bit, so no
// numeric conversion takes place.
double ReadDouble(const uint8_t* p) { return std::bit_cast<double>(static_cast<uint64_t>(ReadInt64(p))); }

// Currency from a real: rounded to the nearest ten-thousandth (half to
// even); 0 when it does not fit, as a failed conversion.
Currency CurrencyOf(long double V) {
  // 1.23456 scales to 12345.6 and becomes 12346, which is 1.2346. The range test comes after the
  // scaling because the scaled number is what has to fit in 64 bits; a NaN fails it too.
  const long double scaled = std::nearbyint(V * 10000);
  if (!(scaled >= -9223372036854775808.0L && scaled < 9223372036854775808.0L)) return Currency{0};
  return Currency{static_cast<int64_t>(scaled)};
}

// The date-time a stored double stands for; a NaN or infinity reads as 0.
TDateTime SaneDate(double D) { return std::isfinite(D) ? D : 0; }

}  // namespace

// ---- Base field ------------------------------------------------------------------

TZefaDataField::TZefaDataField(TComponent* AOwner) : TZefaComponent(AOwner) {}

TZefaBaseDataView* TZefaDataField::View() const { return ClassCast<TZefaBaseDataView>(Parent()); }

// Null when the field has no view as its parent or the view is empty; the view is asked for its
// row block only after both tests.
const TZefaDataRow* TZefaDataField::Row() const {
  const TZefaBaseDataView* v = View();
  if (!v || v->Empty) return nullptr;
  return v->CurrentRowBlock();
}

// Need is the number of bytes the caller is about to read. Pass the full width before decoding: a
// request for 0 shows only that the column is not null, not that a whole value is there.
const uint8_t* TZefaDataField::Value(int32_t Need) const {
  const TZefaDataRow* r = Row();
  return r ? r->ValueOf(FieldIndex, Need) : nullptr;
}

bool TZefaDataField::IsNull() { return Value(0) == nullptr; }

std::string TZefaDataField::DisplayText() const {
  const TZefaDataRow* r = Row();
  return r ? r->DisplayText(FieldIndex) : std::string();
}

namespace {

// The counted bytes of field Index in row R (none without a row).
std::string CountedBytes(const TZefaDataRow* R, int32_t Index) {
  // The length goes into the string explicitly, so zero bytes inside the value survive. A null
  // value and an empty one both come out as an empty string, which is why callers that must tell
  // them apart test for null first.
  int32_t len = 0;
  const uint8_t* p = R ? R->CountedValue(Index, len) : nullptr;
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(len)) : std::string();
}

}  // namespace

std::string TZefaDataField::StoredBytes() const { return CountedBytes(Row(), FieldIndex); }

// Counted types report their stored length, so an empty string gives 0 just as a null does; use
// IsNull to tell the two apart. The other types have a fixed width, which must match what their
// accessors ask of Value: 4 for integer, 1 for Boolean, kExtendedSize for float and 8 for the
// rest.
int32_t TZefaDataField::DataSize() {
  switch (static_cast<TPKDataType>(DataType() & 0x7F)) {
    case dtString:
    case dtBlob:
    case dtMemo:
    case dtGraphic: {
      const TZefaDataRow* r = Row();
      int32_t len = 0;
      return r && r->CountedValue(FieldIndex, len) ? len : 0;
    }
    default:
      break;
  }
  if (IsNull()) return 0;
  switch (DataType() & 0x7F) {
    case dtInteger: return 4;
    case dtBoolean: return 1;
    case dtFloat: return kExtendedSize;
    default: return 8;
  }
}

const uint8_t* TZefaDataField::AsBlob() {
  switch (DataType() & 0x7F) {
    case dtString:
    case dtBlob:
    case dtMemo:
    case dtGraphic: {
      const TZefaDataRow* r = Row();
      int32_t len = 0;
      return r ? r->CountedValue(FieldIndex, len) : nullptr;
    }
    default:
      // Fixed-size values come back in their stored layout, not as native types; DataSize gives
      // the number of bytes.
      return Value(0);
  }
}

void TZefaDataField::SetFieldName(const std::string& NewValue) {
  if (NewValue == fieldName_) return;
  // This must run before fieldName_ changes, since it compares with the old name. If both names
  // were City, setting Town changes both; if the full name had been set to Home city, it stays.
  if (fullName_ == StripBrackets(fieldName_)) fullName_ = StripBrackets(NewValue);
  fieldName_ = BracketName(NewValue);
}

std::string TZefaDataField::AsString() { return DisplayText(); }
// Any whole number but 0 is true. AsInteger is virtual, so numeric fields answer from their stored
// value, while string and blob fields have their text parsed: "3" is true, and "abc" converts to 0
// and is false.
bool TZefaDataField::AsBoolean() { return AsInteger() != 0; }
int32_t TZefaDataField::AsInteger() { return TextToInteger(AsString()); }
int64_t TZefaDataField::AsInt64() { return TextToInt64(AsString()); }
long double TZefaDataField::AsFloat() { return StrToFloatDef(AsString(), 0); }
Currency TZefaDataField::AsCurrency() { return TextToCurrency(AsString()); }
TDateTime TZefaDataField::AsDateTime() { return TextToDateTime(AsString()); }
// The whole part is the day and the fraction the time of day: 2.75 splits into date 2 and time
// 0.75, which is 18:00.
TDateTime TZefaDataField::AsDate() { return std::trunc(TextToDateTime(AsString())); }
TDateTime TZefaDataField::AsTime() {
  const TDateTime d = TextToDateTime(AsString());
  return d - std::trunc(d);
}

// ---- Classes ---------------------------------------------------------------------

std::string TZefaStringField::AsString() {
  // The row is looked up once for the three reads.
  const TZefaDataRow* r = Row();
  // The null test comes before the text is fetched, because an empty display text alone does not
  // mean null.
  if (!r || !r->ValueOf(FieldIndex, 0)) return GetNullText();
  std::string t = r->DisplayText(FieldIndex);
  // The row's prepared display text wins; the stored bytes serve only when it is empty.
  return t.empty() ? CountedBytes(r, FieldIndex) : t;
}

int32_t TZefaIntegerField::AsInteger() {
  const uint8_t* p = Value(4);
  // A null reads as the number its null text spells, so a null text of "5" gives 5 and "n/a" gives
  // 0. The other fixed-size numeric and date classes follow the same rule.
  return p ? ReadInt32(p) : TextToInteger(GetNullText());
}

std::string TZefaIntegerField::AsString() {
  if (IsNull()) return GetNullText();
  // A display format overrides the row's display text, and the plain number is the last resort.
  // The other formatted fields keep this order, so a change here belongs in them as well.
  if (!GetDisplayFormat().empty()) return FormatFloat(GetDisplayFormat(), AsInteger());
  std::string t = DisplayText();
  return t.empty() ? std::to_string(AsInteger()) : t;
}

int64_t TZefaInt64Field::AsInt64() {
  const uint8_t* p = Value(8);
  return p ? ReadInt64(p) : TextToInt64(GetNullText());
}

Currency TZefaInt64Field::AsCurrency() {
  const int64_t v = AsInt64();
  int64_t r = 0;
  // Currency counts ten-thousandths, so the product can leave the 64-bit range: 922337203685477
  // still fits, and 922337203685478 overflows and gives 0 instead of a wrapped amount.
  return Currency{__builtin_mul_overflow(v, int64_t{10000}, &r) ? 0 : r};
}

std::string TZefaInt64Field::AsString() {
  if (IsNull()) return GetNullText();
  if (!GetDisplayFormat().empty()) return FormatFloat(GetDisplayFormat(), static_cast<double>(AsInt64()));
  std::string t = DisplayText();
  return t.empty() ? std::to_string(AsInt64()) : t;
}

bool TZefaBooleanField::AsBoolean() {
  const uint8_t* p = Value(1);
  // Any non-zero byte counts as true, not only 1.
  return p ? *p != 0 : GetNullText() == textTrue_;
}

std::string TZefaBooleanField::AsString() {
  if (IsNull()) return GetNullText();
  const std::string& own = AsBoolean() ? textTrue_ : textFalse_;
  // Each value is judged by its own text: with only TextTrue set to "Yes", a true prints "Yes" and
  // a false goes on to the display text, then to "False".
  if (!own.empty()) return own;
  std::string t = DisplayText();
  if (!t.empty()) return t;
  return AsBoolean() ? "True" : "False";
}

long double TZefaFloatField::AsFloat() {
  const uint8_t* p = Value(kExtendedSize);
  if (!p) return StrToFloatDef(GetNullText(), 0);
  // The stored extended is decoded by ExtendedToLongDouble and not read in place, because the size
  // and layout of a native long double differ between platforms.
  uint8_t bytes[kExtendedSize];
  std::memcpy(bytes, p, kExtendedSize);
  long double v = 0;
  ExtendedToLongDouble(bytes, v);
  return v;
}

// These conversions start from the stored number, not from AsString, so a display format that
// rounds or adds symbols cannot change them.
int32_t TZefaFloatField::AsInteger() { return TruncToInt32(AsFloat()); }
int64_t TZefaFloatField::AsInt64() { return TruncToInt64(AsFloat()); }
Currency TZefaFloatField::AsCurrency() { return CurrencyOf(AsFloat()); }

std::string TZefaFloatField::AsString() {
  if (IsNull()) return GetNullText();
  // Text is made at double precision, while AsFloat keeps the full long double.
  const double v = static_cast<double>(AsFloat());
  if (!GetDisplayFormat().empty()) return FormatFloat(GetDisplayFormat(), v);
  std::string t = DisplayText();
  return t.empty() ? FloatToStr(v) : t;
}

Currency TZefaCurrencyField::AsCurrency() {
  const uint8_t* p = Value(8);
  // The stored integer already counts ten-thousandths, so it is taken without scaling: 15000 is
  // 1.5.
  return p ? Currency{ReadInt64(p)} : TextToCurrency(GetNullText());
}

int32_t TZefaCurrencyField::AsInteger() {
  // Integer division drops the fraction toward zero: 129999 (12.9999) gives 12 and -129999 gives
  // -12. An amount beyond the 32-bit range gives 0.
  const int64_t v = AsCurrency().Value / 10000;
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()
             ? static_cast<int32_t>(v) : 0;
}

std::string TZefaCurrencyField::AsString() {
  if (IsNull()) return GetNullText();
  if (!GetDisplayFormat().empty()) return FormatCurr(GetDisplayFormat(), AsCurrency().Value);
  std::string t = DisplayText();
  return t.empty() ? CurrToStr(AsCurrency().Value) : t;
}

// Reads the column without calling a virtual accessor, which lets the date and time classes build
// their own overrides on it.
TDateTime TZefaDateTimeField::Stored() {
  const uint8_t* p = Value(8);
  return p ? SaneDate(ReadDouble(p)) : TextToDateTime(GetNullText());
}

TDateTime TZefaDateTimeField::AsDateTime() { return Stored(); }
TDateTime TZefaDateTimeField::AsDate() { return std::trunc(AsDateTime()); }
TDateTime TZefaDateTimeField::AsTime() {
  const TDateTime d = AsDateTime();
  return d - std::trunc(d);
}

// DefaultFormat applies only when there is neither a display format nor a display text. Callers
// compute V before the null test here, so for a null it is worked out and then dropped.
std::string TZefaDateTimeField::FormatWith(const char* DefaultFormat, TDateTime V) {
  if (IsNull()) return GetNullText();
  if (!GetDisplayFormat().empty()) return FormatDateTime(GetDisplayFormat(), V);
  std::string t = DisplayText();
  return t.empty() ? FormatDateTime(DefaultFormat, V) : t;
}

std::string TZefaDateTimeField::AsString() { return FormatWith("c", AsDateTime()); }

// This has to start from Stored: the date field's AsDateTime calls AsDate, so the inherited
// version, which calls AsDateTime, would recurse without end.
TDateTime TZefaDateField::AsDate() { return std::trunc(Stored()); }
std::string TZefaDateField::AsString() { return FormatWith("ddddd", AsDate()); }

TDateTime TZefaTimeField::AsTime() {
  // Starts from Stored for the same reason as the date field, as AsDateTime leads back here. A
  // stored 2.75 gives 0.75, so the day never reaches the formatted text.
  const TDateTime d = Stored();
  return d - std::trunc(d);
}
std::string TZefaTimeField::AsString() { return FormatWith("t", AsTime()); }

// Gives the stored bytes unchanged, without asking for the row's display text; memo fields inherit
// this.
std::string TZefaBlobField::AsString() { return IsNull() ? GetNullText() : StoredBytes(); }

std::string TZefaGraphicField::AsString() {
  if (IsNull()) return GetNullText();
  std::string s = StoredBytes();
  // The placeholder stands for a value that is not null but has no bytes.
  return s.empty() ? "(Graphic)" : s;
}

// ---- Properties and registration -------------------------------------------------

void DefineDataFieldProps() {
  auto& df = const_cast<TClassInfo&>(TZefaDataField::StaticClass());
  // The base class serves as the mark for the whole function: once it has properties, a repeated
  // call adds nothing to any of the classes.
  if (!df.OwnProps().empty()) return;
  df.AddProp(MakeProp<&TZefaDataField::GetFieldName, &TZefaDataField::SetFieldName>("FieldName", TypeInfoString()));
  df.AddProp(MakeProp<&TZefaDataField::GetFullName, &TZefaDataField::SetFullName>("FullName", TypeInfoString()));
  df.AddProp(MakeProp<&TZefaDataField::GetDescription, &TZefaDataField::SetDescription>("Description",
                                                                                        TypeInfoZefaMemoString()));
  df.AddProp(MakeProp<&TZefaDataField::GetNullText, &TZefaDataField::SetNullText>("NullText", TypeInfoString()));
  // The default repeats the initial value of size_ in the class, as the one for Calculated does
  // for calculated_; change each pair together.
  df.AddProp(MakeProp<&TZefaDataField::GetSize, &TZefaDataField::SetSize>("Size", TypeInfoInteger())).Default = 10;
  df.AddProp(MakeProp<&TZefaDataField::GetCalculated, &TZefaDataField::SetCalculated>("Calculated",
                                                                                      TypeInfoBoolean()))
      .Default = 0;
  auto& ff = const_cast<TClassInfo&>(TZefaFormattedField::StaticClass());
  ff.AddProp(MakeProp<&TZefaFormattedField::GetDisplayFormat, &TZefaFormattedField::SetDisplayFormat>(
      "DisplayFormat", TypeInfoString()));
  auto& bf = const_cast<TClassInfo&>(TZefaBooleanField::StaticClass());
  bf.AddProp(MakeProp<&TZefaBooleanField::GetTextTrue, &TZefaBooleanField::SetTextTrue>("TextTrue",
                                                                                        TypeInfoString()));
  bf.AddProp(MakeProp<&TZefaBooleanField::GetTextFalse, &TZefaBooleanField::SetTextFalse>("TextFalse",
                                                                                         TypeInfoString()));
  // The results are dropped: the calls are made so that StaticClass has run for every class in the
  // table, including those given no properties here.
  for (auto c : DataFieldClasses) c();
}

namespace {

// Class and Prop are lookup keys and have to match the registered class name and the property name
// exactly as spelled above; Text is the description before translation.
struct Desc {
  const char* Class;
  const char* Prop;
  const char* Text;
};
// The texts stand as they were written, slips included.
const Desc kFieldDescs[] = {
    {"TZefaDataField", "Calculated", "!!!"},
    {"TZefaDataField", "Description",
     "A description of the data field, usually paragraph-sized, that can be used to tell the purpose and usage of "
     "the field data."},
    {"TZefaDataField", "FieldName",
     "Defines the name of the field that the field component will retrieve the data from."},
    {"TZefaDataField", "FullName",
     "A single line descriptive name of the data field. Unlike the Name property, any letters including spaces can "
     "be used."},
    {"TZefaDataField", "NullText", "Defines the text to be printed if the field data is null (undefined)."},
    {"TZefaDataField", "Size",
     "Defines the character width of the data field. This is normally used with design time activities such as "
     "dragging and dropping datatext components to determine an approximate width that it will take to print the "
     "component."},
    {"TZefaFormattedField", "DisplayFormat",
     "Defines the format codes that will be used to create a string representation of the field data.  See the "
     "Appendix in the Zefa documentation for more details on formatting codes."},
    {"TZefaBooleanField", "TextFalse", "Defines the text that will beprinted if the field value is false."},
    {"TZefaBooleanField", "TextTrue", "Defines the text that will beprinted if the field value is true."},
};

}  // namespace

void DataFieldRegister() {
  TZefaClassList classes;
  // The list comes from the same table that maps column types to classes, so a class added there
  // is registered too. The two abstract bases are not in it.
  for (auto c : DataFieldClasses) classes.push_back(c());
  RegisterZefaComponents("", classes);
  RegisterZefaModuleClasses("ZFData", classes);
  RegisterZefaProperties(&TZefaDataField::StaticClass(), "FieldName;FullName;Description;DisplayFormat",
                         "Calculated;NullText;Size", "", "");
  // An entry whose class name is not found is skipped silently, so a misspelled name shows up only
  // as a missing description. Trans runs here, at registration, so the text is fixed at that
  // moment.
  for (const Desc& d : kFieldDescs)
    if (const TClassInfo* c = FindClassInfo(d.Class)) SetPropDesc(c, d.Prop, Trans(d.Text));
}

}  // namespace zefa
