// The readers of data communication replies over an arbitrary main block and
// overflow block: byte 0 picks the reader (column list, reply record,
// listing record, one row, rows in a block), byte 1 where the input is split
// between the two blocks. Every reader stays inside its block and answers a
// damaged reply with EDataReply.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/named_objects.h"
#include "runtime/classes/object_lists.h"
#include "runtime/classes/owned.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_system.h"
#include "runtime/data/data_view.h"
#include "testing/fuzz_support.h"

namespace {

using namespace zefa;

struct BlockView : TZefaBaseDataView {
  using TZefaBaseDataView::TZefaBaseDataView;
  void GetRow(int) override {}
  void GetFields(TStringList*) override {}
  void SetFilter(TStringList*) override {}
  void SetSort(TStringList*) override {}
};

// The objects of the run live under a prefix of their own, removed at exit.
struct Objects {
  TZefaDataSystem* System;
  BlockView* View;
  Objects() {
    platform::SetNamedObjectPrefix("zfz" + std::to_string(getpid()) + "_");
    System = Create<TZefaDataSystem>();
    View = new BlockView(nullptr);
    for (int t = 0; t < kDataTypeCount; ++t) {
      auto* f = static_cast<TZefaDataField*>(DataFieldClass(static_cast<TPKDataType>(t)).CreateWithOwner(View));
      f->SetParent(View);
      f->FieldIndex = t;
    }
  }
  ~Objects() {
    System->free();
    platform::RemoveNamedObjects();
  }
};

// Every field of the view over one row block.
void ReadFields(BlockView* View, const uint8_t* Row, int32_t Size) {
  View->CurrentRow->Assign(Row, Size);
  for (int i = 0; i < View->ChildCount(); ++i) {
    auto* f = static_cast<TZefaDataField*>(View->Child(i));
    f->AsString();
    f->DataSize();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  static Objects objects;
  if (size < 2) return 0;
  TZefaDataSystem* ds = objects.System;
  const uint8_t pick = data[0];
  size_t split = static_cast<size_t>(data[1]) * 256;
  data += 2;
  size -= 2;
  if (split > size) split = size;
  ds->StartData();
  std::memset(ds->MainBlock, 0, kDataBlockSize);
  std::memcpy(ds->MainBlock, data, split < size ? split : size);
  const std::string alt = "ZEFABUFFERALT" + std::to_string(ds->MainBlock[4]);
  if (ds->MainBlock[4] != 0 && size > split) {
    platform::RemoveNamedMapping(alt);
    platform::NamedHandle m = platform::CreateNamedMapping(alt, static_cast<uint32_t>(size - split));
    if (void* v = platform::MapView(m)) {
      std::memcpy(v, data + split, size - split);
      platform::UnmapView(v);
    }
    platform::CloseNamedObject(m);
  }
  try {
    if (ds->ReadReplyHeader()) {
      switch (pick % 5) {
        case 0: ds->ReadColumnList(); break;
        case 1: ds->ReadReplyRecord(MakeOwned<TZefaDataConnection>().get(), nullptr); break;
        case 2:
          ds->ReadListingRecord();
          ClearStringList(ds->RuntimeConnections);
          ClearStringList(ds->DesignConnections);
          break;
        case 3:
          if (ds->ReadByte() == 0) {
            const int32_t n = ds->ReadInt32();
            ReadFields(objects.View, ds->ReadSpan(n), n);
          }
          break;
        default: {
          TZefaRowsAhead rows;
          ds->ReadRowBlock(rows);
          while (rows.Pending() > 0) {
            const TZefaRowsAhead::Entry& e = rows.Take();
            if (!e.End) ReadFields(objects.View, rows.Data(e), e.Size);
          }
        }
      }
    }
  } catch (const EDataReply&) {
  }
  ds->StartData();
  platform::RemoveNamedMapping(alt);
  return 0;
}
