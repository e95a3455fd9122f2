// A data view over a table held in memory, for tests: columns with types,
// rows of cells (null, or a value text read by the column's type, with an
// optional display text), a filter on equal values and a sort. It counts the
// rows it delivers and can be told to fail, as a broken source would.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "runtime/data/data_view.h"

namespace zefa {

struct TMemoryCell {
  std::optional<std::string> Value;  // nullopt: null
  std::string Display;
};

class TZefaMemoryDataView : public TZefaBaseDataView {
  ZF_CLASS(TZefaMemoryDataView)
 public:
  using TZefaBaseDataView::TZefaBaseDataView;

  struct TColumn {
    std::string Name;
    TPKDataType Type = dtString;
  };
  std::vector<TColumn> Columns;
  std::vector<std::vector<TMemoryCell>> Rows;
  // Rows delivered by GetRow, and whether the next GetRow fails.
  int Fetches = 0;
  bool FailNext = false;

  // Rows of plain value texts ("\x01" in a cell stands for null).
  void SetTable(std::vector<TColumn> Cols, const std::vector<std::vector<std::string>>& Values);

  void Open() override;
  void Close() override;
  void GetRow(int Command) override;
  void GetFields(TStringList* List) override;
  void SetFilter(TStringList* List) override;
  void SetSort(TStringList* List) override;

 private:
  void Select();
  int ColumnOf(const std::string& Name) const;
  std::vector<size_t> visible_;
  std::vector<std::pair<int, std::string>> filter_;
  std::vector<int> sort_;
  size_t position_ = 0;
};

// Makes the field components for every column (through CreateFields).
void CreateMemoryFields(TZefaMemoryDataView* View);

}  // namespace zefa
