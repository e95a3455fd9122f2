// Database objects: a link type and its connection settings, handing out
// one connected link per thread to the SQL data views that need one; and
// the SQL data view, which serves the rows of a query through a link.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/data/data_view.h"

namespace zefa {

class TILDataSet;
class TILLink;

// The four connection settings of a link.
class TZefaDBAuth : public TPersistent {
  ZF_CLASS(TZefaDBAuth)
 public:
  const std::string& GetDatasource() const { return datasource_; }
  void SetDatasource(const std::string& V) { datasource_ = V; }
  const std::string& GetOptions() const { return options_; }
  void SetOptions(const std::string& V) { options_ = V; }
  const std::string& GetPassword() const { return password_; }
  void SetPassword(const std::string& V) { password_ = V; }
  const std::string& GetUsername() const { return username_; }
  void SetUsername(const std::string& V) { username_ = V; }
  void Setup(const std::string& Datasource, const std::string& Options, const std::string& Password,
             const std::string& Username);

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  std::string datasource_, options_, password_, username_;
};

struct TPreparedLink;
class TLinkPreparation;

struct TLinkInfo {
  TILLink* Link = nullptr;
  std::thread::id ThreadId;
  int32_t UseCount = 0;
};

class TZefaDatabase : public TZefaDataObject {
  ZF_CLASS(TZefaDatabase)
 public:
  explicit TZefaDatabase(TComponent* AOwner);
  void beforeDestruction() override;

  TZefaDBAuth* GetAuthDesign() const { return authDesign_; }
  void SetAuthDesign(TZefaDBAuth* Value);
  TZefaDBAuth* GetAuthRun() const { return authRun_; }
  void SetAuthRun(TZefaDBAuth* Value);
  int32_t GetLinkPoolSize() const { return linkPoolSize_; }
  void SetLinkPoolSize(int32_t Value) { linkPoolSize_ = Value; }
  const std::string& GetLinkType() const { return linkType_; }
  void SetLinkType(const std::string& Value) { linkType_ = Value; }

  // The calling thread's link, connected; every call counts one use.
  TILLink* GetLink();
  // Gives one use of Link back; the last frees it.
  void ReleaseLink(TILLink* Link);
  // A new connected link of LinkType with the design-time settings.
  TILLink* CreateLink();
  // Uses of the calling thread's link (0 when it has none).
  int32_t UseCount() const;

  // Connects a link for each of Databases on a thread of its own while the
  // caller goes on (a report run's start-up), for the caller's thread to
  // take at its first GetLink: that GetLink waits for the connect and then
  // returns the link or raises the connect's error, as connecting there
  // would have. Only link types that connect on any thread are prepared,
  // and none for a database the caller already holds a link of or whose
  // settings change before the link is taken. Ending the returned handle
  // waits for the connects and frees the links not taken (no error of theirs
  // is reported): nothing stays running.
  static std::shared_ptr<void> PrepareLinks(const std::vector<TZefaDatabase*>& Databases);

 private:
  friend class TLinkPreparation;
  TILLink* TakePrepared(const std::shared_ptr<TPreparedLink>& Prepared);
  void DropPrepared(const std::shared_ptr<TPreparedLink>& Prepared);
  TZefaDBAuth* authDesign_ = nullptr;
  TZefaDBAuth* authRun_ = nullptr;
  int32_t linkPoolSize_ = 0;
  std::string linkType_;
  mutable std::mutex lock_;
  std::vector<TLinkInfo> inUse_;
  std::shared_ptr<TPreparedLink> prepared_;  // under lock_
};

class TZefaSQLDataView : public TZefaBaseDataView {
  ZF_CLASS(TZefaSQLDataView)
 public:
  explicit TZefaSQLDataView(TComponent* AOwner);
  void beforeDestruction() override;

  TZefaDatabase* GetDatabase() const { return database_; }
  void SetDatabase(TZefaDatabase* Value);
  const std::string& GetSQL() const { return sql_; }
  void SetSQL(const std::string& Value) { sql_ = Value; }
  const std::string& GetQueryStruct() const { return queryStruct_; }
  void SetQueryStruct(const std::string& Value) { queryStruct_ = Value; }
  TStringList* GetParams() const { return params_; }
  void SetParams(TStringList* Value);

  void Open() override;
  void Close() override;
  void GetRow(int Command) override;
  void GetFields(TStringList* List) override;
  void SetFilter(TStringList* List) override;
  void SetSort(TStringList* List) override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;

  // The link in use while the query is open.
  TILLink* Link() const { return link_; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TZefaDatabase* database_ = nullptr;
  std::string sql_, queryStruct_;
  TStringList* params_ = nullptr;
  TZefaDataBuffer buffer_;
  TILDataSet* dataSet_ = nullptr;
  TILLink* link_ = nullptr;
  bool queryOpen_ = false;
  // Listing the columns: field components of another type are no error
  // then, since the list is what replaces them.
  bool listing_ = false;
  // Key = value pairs of a filter that no parameter line hands to the SQL,
  // applied to the rows as they are read; the column of each once open (a
  // key that is no column is an error, unless the view has parameter lines,
  // which may filter by it).
  std::vector<std::pair<std::string, std::string>> rowFilter_;
  std::vector<int> rowFilterColumns_;
  // The type each column's values are served as: the driver's, or for a
  // column typed by its values the field component's (the type its values
  // had when the fields were made).
  std::vector<TPKDataType> columnTypes_;
  bool RowMatches() const;
  void SkipUnmatchedRows();
};

// The value kind a data set column is served as.
TPKDataType MapFieldType(int FieldType);

// The type of a column whose back end declares none, from all of its values
// as text (nulls are left out): an integer when every value is an integer
// (dtInt64 when one is beyond 32 bits), a number when every value is one (a
// BCD when the back end says it is a decimal, Hint dtBCD, and every value is
// exact in ten-thousandths), else a string; without values, Hint (a decimal
// then a float).
class TTypeOfValues {
 public:
  void Add(std::string_view Text);
  TPKDataType Type(TPKDataType Hint) const;

 private:
  bool any_ = false, integers_ = true, int32_ = true, numbers_ = true, fixed_ = true;
};

void DefineDatabaseProps();
void DatabaseRegister();
void DefineSQLDataViewProps();
void SQLDataViewRegister();

// Loads every driver library in the folder WexoLinks beside the program;
// each one that fails is reported (the warning text and the error) and the
// scan goes on.
void LoadWexoLinks(void (*Report)(const std::string& Message, const std::string& Error));
// The same, when the link types are first asked for (a database opening a
// link, a list of link types); a run that uses no database loads no driver.
void DeferWexoLinks(void (*Report)(const std::string& Message, const std::string& Error));

}  // namespace zefa
