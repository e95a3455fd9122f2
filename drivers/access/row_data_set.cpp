/*
 * Turns a column's text into typed values, drives the reading of a forward-only result, and brings
 * text of unsure encoding to UTF-8. Open has the derived class start its query and reads the first
 * row at once; Next reads one more, and First starts the query again once the reader has moved on.
 * Each read goes through Fetch, which sets the end flag and blanks the fields past the last row.
 * The conversions answer zero or false for a null or unreadable value.
 */
#include "drivers/access/row_data_set.h"

#include <cmath>
#include <cstdlib>

#include "drivers/odbc/odbc_values.h"
#include "platform/code_pages.h"

namespace zefa {

int32_t TTextField::AsInteger() const {
  // 2147483648 fits the 64-bit reading but not this one, and gives 0 rather than a wrapped value.
  const int64_t v = AsLargeInt();
  return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
}

bool TTextField::AsBoolean() const {
  if (Null || Value.empty()) return false;
  const char c = Value[0];
  return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

double TTextField::AsFloat() const {
  if (Null) return 0;
  char* end = nullptr;
  const double v = std::strtod(Value.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12.5 kg" gives 12.5; infinity and NaN
  // become 0.
  return std::isfinite(v) ? v : 0;
}

int64_t TTextField::AsCurrency() const {
  int64_t v = 0;
  return !Null && ParseFixed(Value, v) ? v : 0;
}

double TTextField::AsDateTime() const {
  double v = 0;
  if (Null) return 0;
  // Time zones and fractions past the millisecond are not part of the value.
  std::string s = Value;
  if (s.size() > 10 && s[10] == 'T') s[10] = ' ';
  // The zone is cut off, not applied: "2024-05-01T10:20:30+02" is read as 10:20:30 of that day.
  const size_t zone = s.find_first_of("+Z", 11);
  if (zone != std::string::npos && s.size() > 11) s.resize(zone);
  return ParseDateTime(s, Type == ftTime, v) ? v : 0;
}

int64_t TTextField::AsLargeInt() const {
  int64_t v = 0;
  return !Null && ParseInt64(Value, v) ? v : 0;
}

void TRowDataSet::Open() {
  if (active_) return;
  Start();
  // Set only after Start, so a failed start leaves the data set closed, but before Fetch, so Close
  // still stops a query whose first read fails.
  active_ = true;
  Fetch();
  bof_ = true;
}

void TRowDataSet::Close() {
  if (!active_) return;
  active_ = false;
  eof_ = bof_ = true;
  Stop();
}

// Derived destructors call this, because in the base destructor the virtual Stop would no longer
// reach their version.
void TRowDataSet::CloseOnDestroy() { Close(); }

void TRowDataSet::First() {
  if (!active_) {
    Open();
    return;
  }
  // On the first row or an empty result there is nothing to go back to, and the query is not run
  // twice.
  if (bof_) return;
  Stop();
  active_ = false;
  Open();
}

void TRowDataSet::Next() {
  if (!active_ || eof_) return;
  Fetch();
  bof_ = false;
}

void TRowDataSet::Fetch() {
  // A statement without columns is at its end at once, and FetchRow is not called.
  eof_ = fields_.empty() || !FetchRow();
  if (eof_)
    for (auto& f : fields_) {
      f->Null = true;
      f->Value.clear();
    }
}

TTextField& TRowDataSet::AddField(const std::string& Name, TFieldType Type, int32_t Size) {
  auto f = std::make_unique<TTextField>();
  f->Name = Name;
  f->Type = Type;
  f->Size = Size;
  fields_.push_back(std::move(f));
  return *fields_.back();
}

namespace {

bool ValidUtf8(const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Refuses overlong forms, surrogates and codes past 0x10FFFF: C0 80 decodes to 0, which two
    // bytes may not hold.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) out += static_cast<char>(cp);
  else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Three bytes are enough for the callers' codes, the highest being 0x2122; 0x20AC becomes E2
    // 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252's 0x80..0x9F; the five unassigned codes keep their C1 value.
const uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Cp1252ToUtf8(const char* Data, size_t Size) {
  std::string out;
  out.reserve(Size + Size / 4);
  for (size_t i = 0; i < Size; ++i) {
    const auto c = static_cast<unsigned char>(Data[i]);
    AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
  }
  return out;
}

}  // namespace

std::string TextAsUtf8(const char* Data, size_t Size) {
  if (ValidUtf8(reinterpret_cast<const unsigned char*>(Data), Size)) return std::string(Data, Size);
  return Cp1252ToUtf8(Data, Size);
}

std::string CodePageToUtf8(const std::string& CodePage, const std::string& Text) {
  bool ascii = true;
  for (char c : Text)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) return Text;
  if (CodePage.empty() || CodePage == "CP1252") return Cp1252ToUtf8(Text.data(), Text.size());
  std::string out;
  if (!platform::CodePageTextToUtf8(CodePage, Text, out)) return Cp1252ToUtf8(Text.data(), Text.size());
  return out;
}

}  // namespace zefa
