// The query builder's engine on a database object of the project: it
// borrows one link from the database for the table and field lists and for
// the query of the Results page and the OK check.
#pragma once
#include "designer/tools/query_builder/query_builder_engine.h"

namespace zefa {
class TILDataSet;
class TILLink;
class TZefaDatabase;
}  // namespace zefa

namespace zefa::designer {

class TOQBEngineWexo : public TOQBEngine {
  ZF_CLASS(TOQBEngineWexo)
 public:
  explicit TOQBEngineWexo(TComponent* AOwner);
  void beforeDestruction() override;

  TILDataSet* ResultSet = nullptr;
  TZefaDatabase* GetDatabase() const { return database_; }
  void SetDatabase(TZefaDatabase* Value);
  TILLink* Link = nullptr;
  // Whether the engine opened the database (and so closes it again).
  bool OpenedDatabase() const { return opened_; }

  void SetQuerySQL(const std::string& SQL, TStrings* Params) override;
  void ReadTableList() override;
  void ReadFieldList(const std::string& TableName) override;
  void CloseConnection() override;
  TILDataSet* ResultDataSet() override { return ResultSet; }
  void OpenResultQuery() override;
  void CloseResultQuery() override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void AcquireLink();
  void DropLink();
  TZefaDatabase* database_ = nullptr;
  bool opened_ = false;
};

}  // namespace zefa::designer
