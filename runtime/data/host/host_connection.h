// The host library: what a host application needs to publish data
// connections. TZefaTableConnection adds to the serving contract of
// connect_manager.h the writers of column descriptions and row values (which
// fill the row directory and clear RowMatches when a value differs from the
// stored filter value); TZefaDataHost answers clients of other processes.
//
// Host contract (what clients rely on; see also connect_manager.h):
//  - one listing record per "ZEFACONNECT" signal, each connection listed once
//    per pulse of "ZEFADISCONNECT";
//  - a reply too large for the main block goes whole into an overflow block
//    "ZEFABUFFERALT" + n (n = 1 ... 255 in turn), whose number is set at
//    offset 4 of the main block; it stays until the next request, and a stale
//    block of the same number is replaced, not reused;
//  - the reply to command 11 goes to the connection's acknowledge event,
//    every other reply to "ZEFACOMPLETED"; a request that cannot be read or
//    served (a row before the columns, an unknown command) is answered with
//    an error reply: "ZEFAERROR" with offset 0 = -1 and a String message at
//    offset 8.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/classes/text_conversions.h"
#include "runtime/data/connect_manager.h"

namespace zefa {

class TZefaTableConnection : public TZefaHostConnection {
 public:
  using TZefaHostConnection::TZefaHostConnection;

  // ---- Column descriptions (from DoGetCols) ----
  void AddColumn(const std::string& ColumnName, TPKDataType Type, int32_t Width = 0,
                 const std::string& FullName = "", const std::string& Description = "");

  // ---- Row values (from DoGetRow), one per column in column order ----
  void AddNull();
  void AddString(const std::string& Value);
  void AddInteger(int32_t Value);
  void AddBoolean(bool Value);
  void AddFloat(long double Value);
  // Ten-thousandths (currency and BCD columns).
  void AddCurrency(int64_t Value);
  // Days since 30 December 1899 (date, time and date-time columns).
  void AddDateTime(double Value);
  void AddInt64(int64_t Value);
  void AddBlob(const void* Data, int32_t Length);

 private:
  // The descriptor of the next value, and its directory entry filled.
  const TZefaFieldDescriptor* NextValue();
  void Compare(const TZefaFieldDescriptor* D, const void* Value, int32_t Size);
};

}  // namespace zefa
