/*
 * Talks to Firebird through its C API: attaching, transactions, and data sets that turn each
 * fetched column into text. A data set prepares its statement inside a transaction, binds one
 * buffer per column, executes, and then FetchRow converts what the client library wrote into those
 * buffers. Most server calls pass through the attachment's Timed, and failures surface as
 * EFirebirdError. Transactions and data sets keep referring to their attachment, so it must
 * outlive them. Statements are freed before the data set's own transaction ends.
 */
#include "drivers/ibo/fb_access.h"

#include <cstdio>
#include <cstring>
#include <chrono>
#include <ctime>
#include <mutex>

namespace zefa {

namespace {

// Dialect 3 reads double quotes as identifiers, which FirebirdIdentifier relies on; in dialect 1
// they would delimit strings.
constexpr int kDialect = 3;

// A status vector reports an error when it starts with 1 followed by a non-zero code. Warnings
// alone do not throw.
void Check(const ISC_STATUS* status) {
  if (status[0] == 1 && status[1] != 0) throw EFirebirdError(FirebirdErrorText(status));
}

// The length is a single byte, so a longer value is cut to 255 bytes.
void AddParam(std::string& dpb, char tag, const std::string& value) {
  const size_t n = std::min<size_t>(value.size(), 255);
  dpb += tag;
  dpb += static_cast<char>(n);
  dpb.append(value, 0, n);
}

// Gives 1 for zero or less. The largest power that fits is 10 to the 18th, so n must not exceed
// 18.
int64_t Pow10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// An exact number with Scale decimals ("-0.05").
std::string Scaled(int64_t v, int scale) {
  // A scale of zero or more appends that many zeros: 12 with scale 2 becomes "1200".
  if (scale >= 0) return std::to_string(v) + std::string(static_cast<size_t>(scale), '0');
  const int decimals = -scale;
  const bool negative = v < 0;
  // Works on the unsigned magnitude: INT64_MIN has no positive twin.
  const uint64_t mag = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  const uint64_t p = static_cast<uint64_t>(Pow10(decimals));
  std::string frac = std::to_string(mag % p);
  // Restores the leading zeros of the fraction. For -5 with scale -2 the magnitude 5 gives "5",
  // padded to "05", and the result is "-0.05"; the sign is kept apart because the integer part 0
  // carries none.
  frac.insert(0, static_cast<size_t>(decimals) - frac.size(), '0');
  // Appended piece by piece: GCC 12 at -O3 warns falsely of an overlapping
  // copy in "literal" + string.
  std::string text = negative ? "-" : "";
  return text.append(std::to_string(mag / p)).append(".").append(frac);
}

std::string DateText(const ISC_DATE& d) {
  struct tm t {};
  isc_decode_sql_date(&d, &t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

// The value counts ten-thousandths of a second since midnight: 450305000 gives 12 hours, 30
// minutes, 30 seconds and 5000, so "12:30:30.5000".
std::string TimeText(const ISC_TIME& v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%04u", v / 36000000u, v / 600000u % 60, v / 10000u % 60,
                v % 10000u);
  return buf;
}

// The low bit of sqltype only says that the column may be null, so it is masked off before
// comparing. Exact numbers with up to four decimals become ftBCD and those with more ftFloat;
// FetchRow delivers the exact digits as text either way. For character columns the low byte of the
// subtype is the character set, where 1 means raw bytes.
TFieldType TypeOf(const XSQLVAR& v) {
  const int scale = v.sqlscale;
  switch (v.sqltype & ~1) {
    case SQL_TEXT: return (v.sqlsubtype & 0xff) == 1 ? ftBytes : ftFixedChar;
    case SQL_VARYING: return (v.sqlsubtype & 0xff) == 1 ? ftVarBytes : ftString;
    case SQL_SHORT: return scale < 0 ? (scale >= -4 ? ftBCD : ftFloat) : ftSmallint;
    case SQL_LONG: return scale < 0 ? (scale >= -4 ? ftBCD : ftFloat) : ftInteger;
    case SQL_INT64: return scale < 0 ? (scale >= -4 ? ftBCD : ftFloat) : ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return ftFloat;
    case SQL_TYPE_DATE: return ftDate;
    case SQL_TYPE_TIME: return ftTime;
    case SQL_TIMESTAMP: return ftDateTime;
    case SQL_BLOB: return v.sqlsubtype == 1 ? ftMemo : ftBlob;
    case SQL_BOOLEAN: return ftBoolean;
    default: return ftString;
  }
}

// The alias wins over the column's own name, which serves only when the alias is empty. Names come
// with a length, which is clamped at zero before the cast to an unsigned size.
std::string FieldName(const XSQLVAR& v) {
  std::string alias(v.aliasname, static_cast<size_t>(std::max<short>(0, v.aliasname_length)));
  if (alias.empty()) alias.assign(v.sqlname, static_cast<size_t>(std::max<short>(0, v.sqlname_length)));
  return TextAsUtf8(alias);
}

// sqln tells the client library how many columns there is room for. The block comes from calloc,
// so its owner must release it with std::free.
XSQLDA* NewSqlda(int n) {
  auto* da = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
  if (!da) throw std::bad_alloc();
  da->version = SQLDA_VERSION1;
  da->sqln = static_cast<ISC_SHORT>(n);
  return da;
}

}  // namespace

std::string FirebirdErrorText(const ISC_STATUS* Status) {
  std::string text;
  char buf[1024];
  const ISC_STATUS* p = Status;
  // Each call moves p on to the next message and returns 0 when none is left; Status itself stays
  // unchanged.
  while (fb_interpret(buf, sizeof buf, &p) > 0) {
    if (!text.empty()) text += '\n';
    text += buf;
  }
  return text.empty() ? std::string("Firebird call failed.") : TextAsUtf8(text);
}

TFbAttachment::~TFbAttachment() { Detach(); }

// Drops an existing attachment first, so one object can be attached repeatedly. After a failure
// the handle is zero and the sockets are forgotten.
void TFbAttachment::Attach(const std::string& Database, const std::string& User, const std::string& Password) {
  Detach();
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  if (!User.empty()) AddParam(dpb, isc_dpb_user_name, User);
  if (!Password.empty()) AddParam(dpb, isc_dpb_password, Password);
  AddParam(dpb, isc_dpb_lc_ctype, "UTF8");
  // A server that does not answer must not hold the caller for long.
  const int32_t timeout = LoginTimeoutSeconds();
  // Written by hand because AddParam takes text: the tag, the length 4, then the integer's four
  // bytes.
  dpb += static_cast<char>(isc_dpb_connect_timeout);
  dpb += static_cast<char>(4);
  dpb.append(reinterpret_cast<const char*>(&timeout), 4);
  ISC_STATUS_ARRAY status;
  bool expired;
  std::chrono::steady_clock::time_point start;
  {
    // The sockets that appear while attaching are this attachment's (none
    // for the embedded engine): one attach at a time in the driver.
    static std::mutex attaching;
    std::lock_guard<std::mutex> one(attaching);
    // Taken after the lock, so that waiting for another attach does not count towards the limit
    // checked below.
    start = std::chrono::steady_clock::now();
    sockets_.BeginConnect();
    {
      // The client's own limit covers the first exchange only.
      TRequestTimer timer(sockets_, timeout + 5);
      isc_attach_database(status, static_cast<short>(Database.size()), Database.c_str(), &db_,
                          static_cast<short>(dpb.size()), dpb.data());
      // Must be read while the timer exists. The timer is gone before the lock is released, so it
      // cannot cut sockets that a later attach opens.
      expired = timer.Expired();
    }
    sockets_.EndConnect();
  }
  name_ = Database;
  if (status[0] == 1 && status[1]) {
    db_ = 0;
    sockets_.Clear();
    // The outside cut is checked first. With a login limit of 20 seconds it comes at 25, while an
    // error after at least 20 is put down to the client's own limit; anything earlier is reported
    // as it stands.
    if (expired) throw EFirebirdError(TimeoutMessage(name_, "attaching", timeout + 5));
    // The client's own limit ran out: its text ("connection rejected by
    // remote interface") names neither the database nor the cause.
    if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(timeout))
      throw EFirebirdError(TimeoutMessage(name_, "attaching", timeout) + "\n" + FirebirdErrorText(status));
    Check(status);
  }
}

void TFbAttachment::Detach() {
  if (!db_) return;
  ISC_STATUS_ARRAY status;
  // The destructor calls this too, so an EFirebirdError from the timed call must not escape.
  try {
    Timed("detaching", [&] { return isc_detach_database(status, &db_); });
  } catch (const EFirebirdError&) {
  }
  // A broken connection cannot detach cleanly; the handle goes all the same.
  db_ = 0;
  sockets_.Clear();
}

isc_db_handle* TFbAttachment::Handle() {
  if (!db_) throw EFirebirdError("The link is not connected.");
  return &db_;
}

// One object holds one transaction at a time. A writing transaction waits on a lock conflict, a
// reading one fails at once; both read the latest committed record versions.
void TFbTransaction::Start(TFbAttachment& Attachment, TKind Kind) {
  if (tr_) throw EFirebirdError("A transaction is already active.");
  const char readWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                            isc_tpb_wait};
  const char readOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                           isc_tpb_nowait};
  const char* tpb = Kind == ReadOnly ? readOnly : readWrite;
  ISC_STATUS_ARRAY status;
  isc_db_handle* db = Attachment.Handle();
  // Both parameter blocks are five bytes long, which is why sizeof readWrite serves for either.
  // Blocks of different lengths would need their own sizes.
  Attachment.Timed("starting a transaction", [&] {
    return isc_start_transaction(status, &tr_, 1, db, static_cast<unsigned short>(sizeof readWrite), tpb);
  });
  att_ = &Attachment;
  if (status[0] == 1 && status[1]) {
    tr_ = 0;
    Check(status);
  }
}

// A transaction neither committed nor rolled back by now is rolled back, and errors are swallowed
// because a destructor must not throw.
TFbTransaction::~TFbTransaction() {
  if (!tr_) return;
  ISC_STATUS_ARRAY status;
  try {
    att_->Timed("rolling back", [&] { return isc_rollback_transaction(status, &tr_); });
  } catch (const EFirebirdError&) {
  }
  tr_ = 0;
}

void TFbTransaction::Commit() {
  ISC_STATUS_ARRAY status;
  if (att_) att_->Timed("committing", [&] { return isc_commit_transaction(status, &tr_); });
  else isc_commit_transaction(status, &tr_);
  // Throws before the handle is cleared, so after a failed commit the transaction still counts as
  // active and can be rolled back, by the destructor at the latest.
  Check(status);
  tr_ = 0;
}

void TFbTransaction::Rollback() {
  ISC_STATUS_ARRAY status;
  if (att_) att_->Timed("rolling back", [&] { return isc_rollback_transaction(status, &tr_); });
  else isc_rollback_transaction(status, &tr_);
  Check(status);
  tr_ = 0;
}

TFbDataSet::~TFbDataSet() {
  CloseOnDestroy();
  FreeStatement();
}

// Can be called repeatedly. Without a live attachment the server call is skipped and only the
// local state is reset.
void TFbDataSet::FreeStatement() {
  ISC_STATUS_ARRAY status;
  if (stmt_ && att_.Attached()) {
    try {
      att_.Timed("freeing a statement", [&] { return isc_dsql_free_statement(status, &stmt_, DSQL_drop); });
    } catch (const EFirebirdError&) {
    }
  }
  stmt_ = 0;
  std::free(out_);
  out_ = nullptr;
  cursorOpen_ = false;
}

void TFbDataSet::Prepare(TFbTransaction& Transaction) {
  FreeStatement();
  ISC_STATUS_ARRAY status;
  isc_dsql_allocate_statement(status, att_.Handle(), &stmt_);
  Check(status);
  // Sixteen columns are a first guess. For a query with 20, sqld comes back as 20 against sqln 16,
  // and the description is read again into a larger block.
  out_ = NewSqlda(16);
  att_.Timed("preparing the query", [&] {
    return isc_dsql_prepare(status, Transaction.Handle(), &stmt_, static_cast<unsigned short>(0), sql_.c_str(),
                            kDialect, out_);
  });
  Check(status);
  if (out_->sqld > out_->sqln) {
    const int n = out_->sqld;
    std::free(out_);
    out_ = NewSqlda(n);
    att_.Timed("describing the query", [&] { return isc_dsql_describe(status, &stmt_, kDialect, out_); });
    Check(status);
  }
  const int n = out_->sqld;
  // Both vectors get their final size before any pointer into them is taken; resizing them later
  // would leave sqldata and sqlind dangling.
  buffers_.assign(static_cast<size_t>(n), std::string());
  nulls_.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    XSQLVAR& v = out_->sqlvar[i];
    size_t size = static_cast<size_t>(v.sqllen);
    // A varying value starts with a two-byte length that sqllen leaves out: for sqllen 40 the size
    // is 42 and the buffer 50 bytes.
    if ((v.sqltype & ~1) == SQL_VARYING) size += 2;
    // Room enough for any type's value, aligned for it.
    buffers_[static_cast<size_t>(i)].assign(std::max<size_t>(size, 8) + 8, '\0');
    v.sqldata = buffers_[static_cast<size_t>(i)].data();
    v.sqlind = &nulls_[static_cast<size_t>(i)];
    // Sets the nullable bit for every column, so that a null is reported through sqlind.
    v.sqltype |= 1;
  }
}

// Returns the rows inserted, updated and deleted together; rows merely selected are not added. The
// statement is freed before returning.
int64_t TFbDataSet::Execute(TFbTransaction& Transaction) {
  Prepare(Transaction);
  ISC_STATUS_ARRAY status;
  att_.Timed("running the statement",
             [&] { return isc_dsql_execute(status, Transaction.Handle(), &stmt_, kDialect, nullptr); });
  Check(status);
  const char items[] = {isc_info_sql_records};
  char info[128];
  att_.Timed("counting the rows",
             [&] { return isc_dsql_sql_info(status, &stmt_, sizeof items, items, sizeof info, info); });
  Check(status);
  int64_t count = 0;
  if (info[0] == isc_info_sql_records) {
    // Skips the outer item byte and its two-byte length. What follows is a series of counters,
    // each an item byte, a two-byte length and the number: 3 updates and 1 delete add up to 4.
    const char* p = info + 3;
    while (*p != isc_info_end && p < info + sizeof info - 3) {
      const char item = *p++;
      const short len = static_cast<short>(isc_vax_integer(p, 2));
      p += 2;
      const int64_t v = isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(p), len);
      p += len;
      if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
          item == isc_info_req_delete_count)
        count += v;
    }
  }
  FreeStatement();
  return count;
}

// Joins the shared transaction while that is active, and otherwise opens a read-only one of its
// own, which Stop ends.
void TFbDataSet::Start() {
  TFbTransaction* tr = shared_;
  if (!tr || !tr->Active()) {
    own_ = std::make_unique<TFbTransaction>(att_, TFbTransaction::ReadOnly);
    tr = own_.get();
  }
  Prepare(*tr);
  ISC_STATUS_ARRAY status;
  att_.Timed("running the query", [&] { return isc_dsql_execute(status, tr->Handle(), &stmt_, kDialect, nullptr); });
  Check(status);
  // A statement without result columns opens no cursor, and FetchRow then reports the end at once.
  cursorOpen_ = out_->sqld > 0;
  // Existing fields are kept on reopening. FetchRow pairs fields and columns by position, so their
  // order must match the query's.
  if (!fields_.empty()) return;
  for (int i = 0; i < out_->sqld; ++i) {
    const XSQLVAR& v = out_->sqlvar[i];
    int32_t size = v.sqllen;
    if ((v.sqltype & ~1) == SQL_TEXT || (v.sqltype & ~1) == SQL_VARYING) {
      // UTF8 columns describe their length in bytes, four per character.
      if ((v.sqlsubtype & 0xff) == 4) size /= 4;
    }
    AddField(FieldName(v), TypeOf(v), size);
  }
}

std::string TFbDataSet::BlobText(ISC_QUAD* Id, TFbTransaction& Transaction) {
  ISC_STATUS_ARRAY status;
  isc_blob_handle blob = 0;
  isc_db_handle* db = att_.Handle();
  att_.Timed("reading a blob",
             [&] { return isc_open_blob2(status, db, Transaction.Handle(), &blob, Id, 0, nullptr); });
  Check(status);
  std::string out;
  char buf[32768];
  for (;;) {
    unsigned short got = 0;
    const ISC_STATUS rc =
        att_.Timed("reading a blob", [&] { return isc_get_segment(status, &blob, &got, sizeof buf, buf); });
    // isc_segment means the segment was larger than the buffer; the next call delivers its rest,
    // so both results are handled alike.
    if (rc == 0 || rc == isc_segment) {
      out.append(buf, got);
      continue;
    }
    if (rc == isc_segstr_eof) break;
    const std::string e = FirebirdErrorText(status);
    ISC_STATUS_ARRAY ignore;
    isc_close_blob(ignore, &blob);
    throw EFirebirdError(e);
  }
  isc_close_blob(status, &blob);
  return out;
}

bool TFbDataSet::FetchRow() {
  if (!cursorOpen_) return false;
  ISC_STATUS_ARRAY status;
  const ISC_STATUS rc = att_.Timed("fetching a row", [&] { return isc_dsql_fetch(status, &stmt_, kDialect, out_); });
  // 100 is the fetch call's code for the end of the rows, not an error.
  if (rc == 100) return false;
  Check(status);
  // The shared transaction may have ended since Start, and reading a blob below needs a live one.
  if (!own_ && !(shared_ && shared_->Active())) throw EFirebirdError("The data set's transaction has ended.");
  TFbTransaction& tr = own_ ? *own_ : *shared_;
  for (size_t i = 0; i < fields_.size(); ++i) {
    TTextField& f = *fields_[i];
    const XSQLVAR& v = out_->sqlvar[i];
    f.Null = *v.sqlind < 0;
    f.Value.clear();
    if (f.Null) continue;
    const char* d = v.sqldata;
    const int scale = v.sqlscale;
    switch (v.sqltype & ~1) {
      case SQL_TEXT: {
        std::string s(d, static_cast<size_t>(v.sqllen));
        // Raw bytes keep their full length, as a trailing 0x20 may be data; text loses the spaces
        // that pad a fixed-length column.
        if ((v.sqlsubtype & 0xff) == 1) f.Value = std::move(s);
        else {
          while (!s.empty() && s.back() == ' ') s.pop_back();
          f.Value = TextAsUtf8(s);
        }
        break;
      }
      case SQL_VARYING: {
        ISC_USHORT len;
        std::memcpy(&len, d, 2);
        // Keeps the length within the column's declared size, so the copy stays inside the buffer.
        len = std::min<ISC_USHORT>(len, static_cast<ISC_USHORT>(v.sqllen));
        f.Value = (v.sqlsubtype & 0xff) == 1 ? std::string(d + 2, len) : TextAsUtf8(d + 2, len);
        break;
      }
      case SQL_SHORT: {
        ISC_SHORT x;
        std::memcpy(&x, d, 2);
        f.Value = Scaled(x, scale);
        break;
      }
      case SQL_LONG: {
        ISC_LONG x;
        std::memcpy(&x, d, 4);
        f.Value = Scaled(x, scale);
        break;
      }
      case SQL_INT64: {
        ISC_INT64 x;
        std::memcpy(&x, d, 8);
        f.Value = Scaled(x, scale);
        break;
      }
      case SQL_FLOAT: {
        float x;
        std::memcpy(&x, d, 4);
        char buf[64];
        // Nine significant digits bring a float back exactly; a double below needs seventeen.
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(x));
        f.Value = buf;
        break;
      }
      case SQL_DOUBLE:
      case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, d, 8);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", x);
        f.Value = buf;
        break;
      }
      case SQL_TYPE_DATE: {
        ISC_DATE x;
        std::memcpy(&x, d, sizeof x);
        f.Value = DateText(x);
        break;
      }
      case SQL_TYPE_TIME: {
        ISC_TIME x;
        std::memcpy(&x, d, sizeof x);
        f.Value = TimeText(x);
        break;
      }
      case SQL_TIMESTAMP: {
        ISC_TIMESTAMP x;
        std::memcpy(&x, d, sizeof x);
        f.Value = DateText(x.timestamp_date) + " " + TimeText(x.timestamp_time);
        break;
      }
      case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, d, sizeof id);
        // The row holds only the blob's id; its contents are fetched by further calls in the same
        // transaction.
        f.Value = BlobText(&id, tr);
        if (v.sqlsubtype == 1) f.Value = TextAsUtf8(f.Value);
        break;
      }
      case SQL_BOOLEAN: f.Value = *d ? "TRUE" : "FALSE"; break;
      default: f.Null = true; break;
    }
  }
  return true;
}

void TFbDataSet::Stop() {
  // The statement goes first, while the transaction it ran in still exists. A shared transaction
  // is left running for its owner.
  FreeStatement();
  if (own_) {
    // Reading changed nothing: the end of the read-only transaction.
    if (own_->Active() && att_.Attached()) {
      try {
        own_->Commit();
      } catch (const EFirebirdError&) {
      }
    }
    // If the commit failed, destroying the transaction tries a rollback.
    own_.reset();
  }
}

// Unquoted names are folded to upper case by the server, so only names already in that form pass
// unchanged: ORDER_ID stays, while Order_Id is quoted. A quote inside a name is doubled, and an
// empty name gives a pair of quotes.
std::string FirebirdIdentifier(const std::string& Name) {
  bool plain = !Name.empty() && Name[0] >= 'A' && Name[0] <= 'Z';
  for (char c : Name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) plain = false;
  if (plain) return Name;
  std::string out = "\"";
  for (char c : Name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace zefa
