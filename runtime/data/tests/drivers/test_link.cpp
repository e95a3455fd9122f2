// Test drivers (never shipped): a link type over a small fixed table whose
// name and dialog come from the build (TEST_LINK_NAME, TEST_LINK_DIALOG),
// and the broken variants (TEST_LINK_COUNT registrations: 0, or 2 of the
// same name).
#include <memory>
#include <vector>

#include "runtime/classes/string_list.h"
#include "runtime/data/links/link_registration.h"

namespace zefa {

namespace {

// Holds one column's current value as text. The owning data set overwrites value and null on each
// move, and the getters convert the text when called, so a field pointer stays usable from row to
// row.
class TFixedField : public TILField {
 public:
  TFixedField(std::string name, TFieldType type) : name_(std::move(name)), type_(type) {}
  std::string value;
  bool null = true;
  const std::string& FieldName() const override { return name_; }
  TFieldType DataType() const override { return type_; }
  int32_t DataSize() const override { return 8; }
  bool IsNull() const override { return null; }
  std::string AsString() const override { return value; }
  // std::stoll throws on text that doesn't start with a number. The value is empty past the last
  // row, so callers check IsNull before using a numeric getter.
  int32_t AsInteger() const override { return static_cast<int32_t>(std::stoll(value)); }
  bool AsBoolean() const override { return value == "1"; }
  double AsFloat() const override { return std::stod(value); }
  // Currency is an integer scaled by 10000, so "3" gives 30000. Parsing stops at a decimal point,
  // which drops any fraction.
  int64_t AsCurrency() const override { return std::stoll(value) * 10000; }
  double AsDateTime() const override { return std::stod(value); }
  int64_t AsLargeInt() const override { return std::stoll(value); }
  std::string AsBytes() const override { return value; }

 private:
  std::string name_;
  TFieldType type_;
};

// Rows of (ID, NAME); the query text comes back as the single column SQL
// when it starts with "echo ".
class TFixedDataSet : public TILDataSet {
 public:
  explicit TFixedDataSet(std::string sql) : sql_(std::move(sql)) {}
  void Open() override {
    if (sql_ == "graphic") {
      // Stored pictures: with the 8-byte header, too short for one, and with
      // a header whose size does not match.
      fields_.push_back(std::make_unique<TFixedField>("PIC", ftGraphic));
      using namespace std::string_literals;
      // The s suffix keeps the zero bytes, where a plain C string would end at the first one. DATA
      // is a separate literal because its D and A would otherwise be read as more hex digits of
      // the escape before it.
      rows_ = {{"\x01\x00\x00\x01\x04\x00\x00\x00" "DATA"s}, {"\x01\x00\x00\x01\x04\x00"s},
               {"\x01\x00\x00\x01\x09\x00\x00\x00" "DATA"s}};
    } else if (sql_.rfind("echo ", 0) == 0) {
      fields_.push_back(std::make_unique<TFixedField>("SQL", ftString));
      // Skips the five characters of "echo ", so "echo a=5" gives one row holding "a=5".
      rows_ = {{sql_.substr(5)}};
    } else {
      fields_.push_back(std::make_unique<TFixedField>("ID", ftInteger));
      fields_.push_back(std::make_unique<TFixedField>("NAME", ftString));
      rows_ = {{"1", "Alpha"}, {"2", "Beta"}};
    }
    active_ = true;
    // Comes after the fields and rows are set, since the move to row 0 copies that row into the
    // fields.
    First();
  }
  void Close() override { active_ = false; }
  bool Active() const override { return active_; }
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  TILField* Field(int Index) const override { return fields_.at(static_cast<size_t>(Index)).get(); }
  void First() override { Go(0); }
  void Next() override { Go(pos_ + 1); }
  bool Bof() const override { return pos_ == 0; }
  bool Eof() const override { return pos_ >= rows_.size(); }

 private:
  // Positions past the end are clamped to the row count: with two rows, Next at position 2 asks
  // for 3 and stays at 2. There the fields turn null and empty. Each row needs a value for every
  // field.
  void Go(size_t p) {
    pos_ = p < rows_.size() ? p : rows_.size();
    for (size_t i = 0; i < fields_.size(); ++i) {
      fields_[i]->null = Eof();
      fields_[i]->value = Eof() ? std::string() : rows_[pos_][i];
    }
  }
  std::string sql_;
  std::vector<std::unique_ptr<TFixedField>> fields_;
  std::vector<std::vector<std::string>> rows_;
  size_t pos_ = 0;
  bool active_ = false;
};

class TTestLink : public TILLink {
 public:
  using TILLink::TILLink;
  void Disconnect() override {}
  void Connect() override {}
  int32_t ExecSQL(const std::string&, int32_t ExpectedRows) override {
    // An expected count of -1 accepts any result, while 1 raises the mismatch because the count is
    // fixed at 2.
    if (ExpectedRows != -1 && ExpectedRows != 2) RaiseRowCountMismatch();
    return 2;
  }
  void GetTableList(TStrings* List) override {
    ListTables(List);
    QuoteNames(List);
  }
  void ListTables(TStrings* List) override {
    List->Clear();
    List->Add(TEST_LINK_NAME);
    List->Add("Order Details");
  }
  int32_t Generator(const std::string&, int32_t Increment) override { return Increment; }
  TILDataSet* CreateDataSet(const std::string& SQL, bool DoOpen, TStrings* Params) override {
    // Parameters go in before the data set sees the text, so an echo query returns the SQL after
    // substitution.
    auto* ds = new TFixedDataSet(ApplyParams(SQL, Params));
    if (DoOpen) ds->Open();
    return ds;
  }
};

const TILLinkClass kLinkClass{"TTestLink", [](TComponent* Owner) -> TILLink* { return Create<TTestLink>(Owner); }};

// Answers as if the user had confirmed, changing the data source alone.
bool CustomExecute(std::string& Datasource, std::string&, std::string&, std::string&) {
  Datasource = "chosen";
  return true;
}
const TILConfigClass kCustomDialog{"TformILConfigTest", &CustomExecute};

}  // namespace

void DriverUnits() {
  for (int i = 0; i < TEST_LINK_COUNT; ++i)
    TILLinkRegistration::RegisterLink(TEST_LINK_NAME, &kLinkClass, TEST_LINK_DIALOG ? &kCustomDialog : nullptr);
}

}  // namespace zefa
