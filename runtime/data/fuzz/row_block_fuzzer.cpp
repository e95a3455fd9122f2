// Every field class and every operation on an arbitrary row block: the first
// byte picks the column each field reads, the rest is the block. Nothing may
// read outside the block or convert a wild value to an integer unchecked.
#include <cstddef>
#include <cstdint>

#include "testing/fuzz_support.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_view.h"

namespace {

using namespace zefa;

struct BlockView : TZefaBaseDataView {
  using TZefaBaseDataView::TZefaBaseDataView;
  void GetRow(int) override {}
  void GetFields(TStringList*) override {}
  void SetFilter(TStringList*) override {}
  void SetSort(TStringList*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  if (size < 1) return 0;
  static BlockView* view = [] {
    auto* v = new BlockView(nullptr);
    for (int t = 0; t < kDataTypeCount; ++t) {
      auto* f = static_cast<TZefaDataField*>(DataFieldClass(static_cast<TPKDataType>(t)).CreateWithOwner(v));
      f->SetParent(v);
    }
    return v;
  }();
  view->CurrentRow->Assign(data + 1, static_cast<int32_t>(size - 1));
  for (int i = 0; i < view->ChildCount(); ++i) {
    auto* f = static_cast<TZefaDataField*>(view->Child(i));
    f->FieldIndex = (data[0] + i) % 16 - 1;
    if (auto* ff = dynamic_cast<TZefaFormattedField*>(f)) ff->SetDisplayFormat(data[0] & 1 ? "#,##0.00;(0)" : "");
    (void)f->AsString();
    (void)f->AsBoolean();
    (void)f->AsInteger();
    (void)f->AsInt64();
    (void)f->AsFloat();
    (void)f->AsCurrency();
    (void)f->AsDateTime();
    (void)f->AsDate();
    (void)f->AsTime();
    (void)f->AsBlob();
    (void)f->DataSize();
    (void)f->IsNull();
  }
  return 0;
}
