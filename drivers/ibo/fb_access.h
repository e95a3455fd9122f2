// A session layer over the Firebird client library (libfbclient, its ISC
// interface): attachments (a local path opens the embedded engine,
// "host:path" and "host/port:path" a server), transactions and statements
// whose rows are read as text.
#pragma once
#include <ibase.h>

#include <string>

#include "drivers/access/row_data_set.h"

namespace zefa {

class EFirebirdError : public EAccessError {
 public:
  explicit EFirebirdError(const std::string& msg) : EAccessError(msg) {}
};

// The client's text for a status vector.
std::string FirebirdErrorText(const ISC_STATUS* Status);

class TFbAttachment {
 public:
  TFbAttachment() = default;
  ~TFbAttachment();
  TFbAttachment(const TFbAttachment&) = delete;
  TFbAttachment& operator=(const TFbAttachment&) = delete;

  // Character set UTF8.
  void Attach(const std::string& Database, const std::string& User, const std::string& Password);
  void Detach();
  bool Attached() const { return db_ != 0; }
  isc_db_handle* Handle();

 private:
  isc_db_handle db_ = 0;
};

class TFbTransaction {
 public:
  enum TKind { ReadWrite, ReadOnly };
  TFbTransaction() = default;
  TFbTransaction(TFbAttachment& Attachment, TKind Kind) { Start(Attachment, Kind); }
  void Start(TFbAttachment& Attachment, TKind Kind);
  // Rolls back when still active.
  ~TFbTransaction();
  TFbTransaction(const TFbTransaction&) = delete;
  TFbTransaction& operator=(const TFbTransaction&) = delete;
  void Commit();
  void Rollback();
  bool Active() const { return tr_ != 0; }
  isc_tr_handle* Handle() { return &tr_; }

 private:
  isc_tr_handle tr_ = 0;
};

// A statement's result. Without a transaction of the caller's (null) the
// data set reads in a read-only transaction of its own, ended when it
// closes.
class TFbDataSet : public TRowDataSet {
 public:
  TFbDataSet(TFbAttachment& Attachment, TFbTransaction* Transaction, std::string SQL)
      : att_(Attachment), shared_(Transaction), sql_(std::move(SQL)) {}
  ~TFbDataSet() override;
  // Runs the statement in Transaction; the rows it inserted, changed or
  // deleted.
  int64_t Execute(TFbTransaction& Transaction);

 protected:
  void Start() override;
  bool FetchRow() override;
  void Stop() override;

 private:
  void Prepare(TFbTransaction& Transaction);
  void FreeStatement();
  std::string BlobText(ISC_QUAD* Id, TFbTransaction& Transaction);
  TFbAttachment& att_;
  TFbTransaction* shared_;
  std::string sql_;
  std::unique_ptr<TFbTransaction> own_;
  isc_stmt_handle stmt_ = 0;
  XSQLDA* out_ = nullptr;
  std::vector<std::string> buffers_;
  std::vector<short> nulls_;
  bool cursorOpen_ = false;
};

// A name as Firebird writes an identifier: plain when it is upper case
// letters, digits, "_" and "$" after a letter, else in double quotes.
std::string FirebirdIdentifier(const std::string& Name);

}  // namespace zefa
