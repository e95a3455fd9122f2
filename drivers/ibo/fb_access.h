// A session layer over the Firebird client library (libfbclient, its ISC
// interface): attachments (a local path opens the embedded engine,
// "host:path" and "host/port:path" a server), transactions and statements
// whose rows are read as text.
#pragma once
#include <ibase.h>

#include <string>

#include "drivers/access/row_data_set.h"
#include "drivers/common/request_timer.h"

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

  // Runs a client call that waits for the server within the request time
  // limit; a server that does not answer in time loses the connection and
  // the call raises a message naming the database and Request.
  template <typename Call>
  auto Timed(const char* Request, Call call) {
    const int seconds = RequestTimeoutSeconds();
    bool expired, interrupted;
    decltype(call()) rc;
    {
      // A stop request of the process cancels the attachment's running call.
      TRequestTimer timer(sockets_, seconds, [this] {
        ISC_STATUS_ARRAY status;
        if (db_) fb_cancel_operation(status, &db_, fb_cancel_raise);
      });
      rc = call();
      expired = timer.Expired();
      interrupted = timer.Interrupted();
    }
    if (interrupted) throw EFirebirdError(StoppedMessage(name_, Request));
    if (expired) throw EFirebirdError(TimeoutMessage(name_, Request, seconds));
    return rc;
  }

 private:
  isc_db_handle db_ = 0;
  std::string name_;
  TConnectionSockets sockets_;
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
  TFbAttachment* att_ = nullptr;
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
