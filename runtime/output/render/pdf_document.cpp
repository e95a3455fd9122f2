#include "runtime/output/render/pdf_document.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/jpeg_codec.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"

namespace zefa {

namespace {

std::string Int(int64_t Value) { return std::to_string(Value); }

std::string Ref(int32_t Number) { return Int(Number) + " 0 R"; }

// "F1", "G2": built by appending (g++ 12 warns falsely on "F" + string).
std::string Numbered(char Prefix, int64_t Number) { return std::string(1, Prefix).append(Int(Number)); }

// "00" to "99".
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

const char* PDFFontEncodingName(TPDFFontEncoding Encoding) {
  switch (Encoding) {
    case feMacRomanEncoding: return "MacRomanEncoding";
    case feMacExpertEncoding: return "MacExpertEncoding";
    case fePDFDocEncoding: return "PDFDocEncoding";
    case feStandardEncoding: return "StandardEncoding";
    case feWinAnsiEncoding: break;
  }
  return "WinAnsiEncoding";
}

std::string PDFFloat(double Value) {
  std::string s;
  AppendPDFFloat(s, Value);
  return s;
}

void AppendPDFFloat(std::string& Out, double Value) {
  char buf[kMaxPDFFloat];
  Out.append(buf, PDFFloatTo(buf, Value));
}

char* PDFFloatTo(char* To, double Value) {
  // Every coordinate of every page goes through here, and the library's
  // precision formatting costs some 600 instructions a number. Below 2^47
  // (anything the page can hold) the value is exactly M / 2^Shift with
  // Shift at least 2, so M * 10000 / 2^Shift is M * 625 / 2^(Shift - 4):
  // M * 625 fits 64 bits, and the ten-thousandths are rounded exactly as
  // "%.4f" rounds them: to nearest, a tie to even.
  const uint64_t bits = std::bit_cast<uint64_t>(Value) & ~(uint64_t{1} << 63);
  const int biased = static_cast<int>(bits >> 52);
  if (biased >= 1070) {
    // Larger, infinite or not a number.
    if (!std::isfinite(Value)) {
      std::memcpy(To, "0.0000", 6);
      return To + 6;
    }
    // Fixed notation of a finite double needs at most 309 integer digits.
    return std::to_chars(To, To + kMaxPDFFloat, Value, std::chars_format::fixed, 4).ptr;
  }
  uint64_t q = 0;
  // A subnormal is far below half a ten-thousandth; so is anything shifted
  // by 64 bits or more (M * 625 is below 2^63).
  if (biased != 0 && 1071 - biased < 64) {
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int shift = 1071 - biased;
    const uint64_t scaled = m * 625u;
    // Half less one, plus one more when the quotient below is odd: a tie
    // then carries, and only then.
    const uint64_t half = uint64_t{1} << (shift - 1);
    q = (scaled + (half - 1) + ((scaled >> shift) & 1)) >> shift;
  }
  char* w = To;
  if (std::signbit(Value)) *w++ = '-';
  uint64_t whole = q / 10000;
  const auto fraction = static_cast<unsigned>(q % 10000);
  // Two digits at a time from a table; most coordinates have at most three
  // whole digits.
  if (whole < 10) {
    *w++ = static_cast<char>('0' + whole);
  } else if (whole < 100) {
    std::memcpy(w, kDigitPairs + 2 * whole, 2);
    w += 2;
  } else if (whole < 1000) {
    *w++ = static_cast<char>('0' + whole / 100);
    std::memcpy(w, kDigitPairs + 2 * (whole % 100), 2);
    w += 2;
  } else {
    char buf[24];
    char* const end = buf + sizeof buf;
    char* b = end;
    while (whole >= 100) {
      b -= 2;
      std::memcpy(b, kDigitPairs + 2 * (whole % 100), 2);
      whole /= 100;
    }
    if (whole >= 10) {
      b -= 2;
      std::memcpy(b, kDigitPairs + 2 * whole, 2);
    } else {
      *--b = static_cast<char>('0' + whole);
    }
    const auto n = static_cast<std::size_t>(end - b);
    std::memcpy(w, b, n);
    w += n;
  }
  *w++ = '.';
  std::memcpy(w, kDigitPairs + 2 * (fraction / 100), 2);
  std::memcpy(w + 2, kDigitPairs + 2 * (fraction % 100), 2);
  return w + 4;
}

void PDFPrintLn(TStream& Stream, std::string_view Text) {
  if (!Text.empty()) Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  Stream.WriteBuffer("\r\n", 2);
}

// ---- Objects ---------------------------------------------------------------

void TPKPDFObject::BeginObject() { PrintLn(Int(Number) + " 0 obj"); }

void TPKPDFObject::EndObject() {
  PrintLn("endobj");
  PrintLn("");
}

void TPKPDFObject::PrintStream(const uint8_t* Bytes, std::size_t Count) {
  PrintLn("stream");
  if (Count > 0) Data.WriteBuffer(Bytes, static_cast<int64_t>(Count));
  PrintLn("endstream");
}

void TPKPDFCatalog::Write() {
  BeginObject();
  PrintLn("<<");
  PrintLn("/Type /Catalog");
  PrintLn("/Outlines " + Ref(Document->Outlines()->Number));
  PrintLn("/Pages " + Ref(Document->PageTree()->Number));
  PrintLn(">>");
  EndObject();
}

void TPKPDFOutlines::Write() {
  BeginObject();
  PrintLn("<<");
  PrintLn("/Type /Outlines");
  PrintLn("/Count " + Int(static_cast<int64_t>(Document->OutlineItemCount())));
  PrintLn(">>");
  EndObject();
}

void TPKPDFPages::Write() {
  BeginObject();
  PrintLn("<<");
  PrintLn("/Type /Pages");
  PrintLn("/Count " + Int(static_cast<int64_t>(Document->Pages().size())));
  std::string kids;
  for (const auto& page : Document->Pages()) kids += Ref(page->Number) + " ";
  if (!kids.empty()) kids.pop_back();
  PrintLn("/Kids [ " + kids + " ] ");
  PrintLn(">>");
  EndObject();
}

TPKPDFPageContent::TPKPDFPageContent(TPKPDFDocument* ADocument) : TPKPDFObject(ADocument) {
  PDFPrintLn(Content, "2 J");
}

// What ends every content stream object.
constexpr std::string_view kStreamTail = "endstream\r\nendobj\r\n\r\n";

std::string TPKPDFPageContent::StreamHead(TMemoryStream*& Body) {
  std::string head = Int(Number) + " 0 obj\r\n";
  if (Document->UseCompression && Document->OnCompress) {
    std::string method = "FlateDecode";
    // The hook writes into the document's buffer, emptied for each page but
    // kept: a buffer of its own per page would take the heap up and down
    // with every page of a long job.
    TMemoryStream& result = Document->compressed_;
    result.SetSize(0);
    result.SetPosition(0);
    Content.SetPosition(0);
    Document->OnCompress(&Content, &result, method);
    head += "<<\r\n/Length " + Int(result.Size()) + "\r\n/Filter [/" + method + "]\r\n>>\r\n";
    Body = &result;
  } else {
    head += "<< /Length " + Int(Content.Size()) + " >>\r\n";
    Body = &Content;
  }
  head += "stream\r\n";
  return head;
}

void TPKPDFPageContent::Write() {
  TMemoryStream* body = nullptr;
  const std::string head = StreamHead(body);
  Data.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
  if (body->Size() > 0) Data.WriteBuffer(body->Memory(), body->Size());
  Data.WriteBuffer(kStreamTail.data(), static_cast<int64_t>(kStreamTail.size()));
}

TPKPDFPage::TPKPDFPage(TPKPDFDocument* ADocument)
    : TPKPDFObject(ADocument), Content(Create<TPKPDFPageContent>(ADocument)) {}

void TPKPDFPage::SetSize(double AWidth, double AHeight) {
  if (!std::isfinite(AWidth) || !std::isfinite(AHeight) || AWidth <= 0 || AHeight <= 0) return;
  Width = AWidth;
  Height = AHeight;
}

void TPKPDFPage::Write() {
  BeginObject();
  PrintLn("<<");
  PrintLn("/Type /Page");
  PrintLn("/Parent " + Ref(Document->PageTree()->Number));
  PrintLn("/Resources <<");
  PrintLn("/Font <<");
  for (const auto& font : Document->Fonts()) PrintLn("/" + font->Name + " " + Ref(font->Number) + " ");
  PrintLn(">>");
  // Only the images this page draws: listing every image of the document on
  // every page would grow the file with the square of the page count.
  if (!Images.empty()) {
    PrintLn("/XObject <<");
    for (const TPKPDFXObject* image : Images) PrintLn("/" + image->Name + " " + Ref(image->Number));
    PrintLn(">>");
  }
  PrintLn("/ProcSet " + Ref(Document->ProcSet()->Number));
  PrintLn(">>");
  PrintLn("/MediaBox [0 0 " + PDFFloat(Width * 72) + " " + PDFFloat(Height * 72) + "]");
  PrintLn("/Contents " + Ref(Number + 1));
  PrintLn(">>");
  EndObject();
}

void TPKPDFProcSet::Write() {
  BeginObject();
  PrintLn(Document->Images().empty() ? "[/PDF /Text]" : "[/PDF /Text /ImageB /ImageC /ImageI]");
  EndObject();
}

TPKPDFFont::TPKPDFFont(TPKPDFDocument* ADocument, int Position, const TPDFStandardFont& Face)
    : TPKPDFObject(ADocument),
      Name(Numbered('F', Position)),
      Family(Face.Family),
      BaseFont(Face.BaseFont),
      Widths(Face.Widths),
      Courier(SameText(Face.Family, "Courier")) {}

void TPKPDFFont::Write() {
  BeginObject();
  PrintLn("<<");
  PrintLn("/Type /Font");
  PrintLn("/Subtype /" + Subtype);
  PrintLn("/Name /" + Name);
  PrintLn("/BaseFont /" + BaseFont);
  PrintLn(std::string("/Encoding /") + PDFFontEncodingName(Document->FontEncoding));
  PrintLn(">>");
  EndObject();
}

double TPKPDFFont::TextWidth(std::string_view Cp1252Text, double Size) const {
  int64_t sum = 0;
  for (unsigned char c : Cp1252Text) sum += (*Widths)[c];
  return static_cast<double>(sum) / 1000.0 * Size / 72.0;
}

void TPKPDFXObject::Write() {
  BeginObject();
  PrintLn("<<");
  PrintLn("/Type /XObject");
  PrintLn("/Subtype /Image");
  PrintLn("/Name /" + Name);
  PrintLn("/Width " + Int(PixelWidth) + " /Height " + Int(PixelHeight) + " ");
  PrintLn("/BitsPerComponent 8");
  PrintLn("/ColorSpace /DeviceRGB /Length " + Int(static_cast<int64_t>(Jpeg.size())) + " /Filter [/DCTDecode ]");
  PrintLn(">>");
  PrintStream(Jpeg.data(), Jpeg.size());
  EndObject();
}

// ---- Document --------------------------------------------------------------

TPKPDFDocument::TPKPDFDocument()
    : catalog_(Create<TPKPDFCatalog>(this)), pageTree_(Create<TPKPDFPages>(this)) {
  pages_.push_back(MakeOwned<TPKPDFPage>(this));
  currentPage_ = pages_.back().get();
  currentPage_->Number = 4;
  currentPage_->Content->Number = 5;
  contentOffsets_.push_back(-1);
  outlines_.reset(Create<TPKPDFOutlines>(this));
  procSet_.reset(Create<TPKPDFProcSet>(this));
  fonts_.reserve(kPDFFontCount);
  for (int i = 0; i < kPDFFontCount; ++i) fonts_.push_back(MakeOwned<TPKPDFFont>(this, i + 1, PDFStandardFonts[i]));
  CurrentFont = FindFont("TimesRoman", fsItalic);
}

TPKPDFPage* TPKPDFDocument::AddPage() {
  // The next page is likely to need about as much room as this one: had it
  // to grow from nothing, every page would copy its operators over and over
  // while they are written.
  const int64_t room = std::min<int64_t>(currentPage_->Content->Content.Size(), kMaxContentReserve);
  if (target_) FlushContent(pages_.size() - 1);
  auto page = MakeOwned<TPKPDFPage>(this);
  page->Content->Content.Reserve(room);
  // Catalog, outlines and page tree are 1 to 3; page k and its content
  // stream are 2k+2 and 2k+3.
  page->Number = static_cast<int32_t>(2 * pages_.size() + 4);
  page->Content->Number = page->Number + 1;
  page->TextColor = currentPage_->TextColor;
  page->StrokeColor = currentPage_->StrokeColor;
  page->FillColor = currentPage_->FillColor;
  pages_.push_back(std::move(page));
  contentOffsets_.push_back(-1);
  currentPage_ = pages_.back().get();
  return currentPage_;
}

bool TPKPDFDocument::AddImage(const TGraphic& Picture, std::string& Name) {
  // A picture without pixels (or one that cannot be drawn here, such as a
  // metafile) never reaches the encoder: it would fail on a 0 by 0 image.
  if (Picture.Empty() || !Picture.Valid() || Picture.Width() <= 0 || Picture.Height() <= 0) return false;
  auto image = MakeOwned<TPKPDFXObject>(this);
  std::string error;
  if (!platform::EncodeJpeg(Picture, ImageQuality, image->Jpeg, error))
    throw EPrintwick(Trans("JPEG compression failed:") + " " + error);
  image->PixelWidth = Picture.Width();
  image->PixelHeight = Picture.Height();
  image->Name = Numbered('G', static_cast<int64_t>(images_.size()) + 1);
  Name = image->Name;
  currentPage_->Images.push_back(image.get());
  images_.push_back(std::move(image));
  return true;
}

TPKPDFFont* TPKPDFDocument::FindFont(std::string_view Name, TFontStyles Style) const {
  return fonts_[static_cast<std::size_t>(FindPDFFont(Name, Style))].get();
}

void TPKPDFDocument::Emit(const void* Bytes, int64_t Count) {
  Emit({std::string_view(static_cast<const char*>(Bytes), Count > 0 ? static_cast<std::size_t>(Count) : 0)});
}

void TPKPDFDocument::Emit(std::initializer_list<std::string_view> Pieces) {
  if (broken_) throw EWriteError(Trans("Stream write error"));
  for (std::string_view piece : Pieces) {
    // The buffer is filled to the brim before it goes, so that every write
    // but the last is a whole buffer at a multiple of its size in the file.
    while (!piece.empty()) {
      const std::size_t n = std::min(piece.size(), kWriteBuffer - out_.size());
      out_.append(piece.data(), n);
      piece.remove_prefix(n);
      written_ += static_cast<int64_t>(n);
      if (out_.size() == kWriteBuffer) Flush();
    }
  }
}

void TPKPDFDocument::ObjectDone() {
  whole_ = written_;
  if (out_.empty()) safe_ = whole_;
  else ends_.push_back(written_);
}

void TPKPDFDocument::Flush() {
  if (out_.empty()) return;
  if (broken_) throw EWriteError(Trans("Stream write error"));
  const auto size = static_cast<int64_t>(out_.size());
  int64_t took = -1;  // not known when the target raised its own error
  try {
    took = target_->Write(out_.data(), size);
  } catch (...) {
    CutBack(-1);
    throw;
  }
  if (took != size) {
    CutBack(took);
    throw EWriteError(Trans("Stream write error"));
  }
  flushed_ += size;
  out_.clear();
  ends_.clear();
  // A buffer that filled up mid-object leaves that object whole only once
  // the next one has gone; whole_ still ends at the one before it.
  safe_ = whole_;
}

void TPKPDFDocument::CutBack(int64_t Took) {
  broken_ = true;
  // The file ends with the last object that went through whole: what part
  // of a later one the target took goes again where it allows.
  int64_t end = safe_;
  if (Took > 0)
    for (const int64_t e : ends_)
      if (e <= flushed_ + Took) end = e;
  out_.clear();
  ends_.clear();
  try {
    target_->SetSize(base_ + end);
  } catch (...) {
  }
}

void TPKPDFDocument::AppendObject(TPKPDFObject& Object) {
  ObjectOffsets[static_cast<std::size_t>(Object.Number - 1)] = written_;
  Object.Data.Clear();
  Object.Write();
  Emit(Object.Data.Memory(), Object.Data.Size());
  ObjectDone();
  // The text is in the file or the buffer now; a big document should not
  // hold it twice.
  Object.Data.Clear();
}

void TPKPDFDocument::BeginFile(TStream& Target) {
  if (target_) return;
  target_ = &Target;
  base_ = Target.Position();
  written_ = flushed_ = whole_ = safe_ = 0;
  ends_.clear();
  out_.reserve(kWriteBuffer);
  static constexpr char kHeader[] =
      "%PDF-1.3\r\n"
      // A comment of four bytes above 127 marks the file as binary for
      // transfer programs.
      "%\xE2\xE3\xCF\xD3\r\n"
      "\r\n";
  Emit(kHeader, sizeof kHeader - 1);
  ObjectDone();
}

void TPKPDFDocument::FlushContent(std::size_t Index) {
  if (contentOffsets_[Index] >= 0) return;
  TPKPDFPageContent& content = *pages_[Index]->Content;
  const int64_t at = written_;
  // The operators go to the file from where they lie instead of being
  // copied into the object's text first.
  TMemoryStream* body = nullptr;
  const std::string head = content.StreamHead(body);
  Emit({head, std::string_view(reinterpret_cast<const char*>(body->Memory()), static_cast<std::size_t>(body->Size())),
        kStreamTail});
  ObjectDone();
  contentOffsets_[Index] = at;
  content.Content.Clear();
}

void TPKPDFDocument::WriteTo(TStream& Target) {
  BeginFile(Target);
  if (&Target != target_) throw EWriteError(Trans("Stream write error"));
  try {
    WriteObjects();
  } catch (...) {
    // The objects made before the failure (a compression hook's, say) still
    // reach the file; after a failed write the document is broken, and this
    // adds nothing.
    try {
      if (!broken_) Flush();
    } catch (...) {
    }
    throw;
  }
  WriteTrailer();
}

void TPKPDFDocument::WriteObjects() {
  // Pages made before the target was known are written now, in order.
  for (std::size_t k = 0; k < pages_.size(); ++k) FlushContent(k);
  int32_t next = static_cast<int32_t>(2 * pages_.size() + 4);
  catalog_->Number = 1;
  outlines_->Number = 2;
  pageTree_->Number = 3;
  procSet_->Number = next++;
  for (auto& font : fonts_) font->Number = next++;
  for (auto& image : images_) image->Number = next++;
  const int32_t count = next - 1;

  ObjectOffsets.assign(static_cast<std::size_t>(count), -1);
  for (std::size_t k = 0; k < pages_.size(); ++k)
    ObjectOffsets[static_cast<std::size_t>(pages_[k]->Content->Number - 1)] = contentOffsets_[k];
  AppendObject(*catalog_);
  AppendObject(*outlines_);
  AppendObject(*pageTree_);
  for (auto& page : pages_) AppendObject(*page);
  AppendObject(*procSet_);
  for (auto& font : fonts_) AppendObject(*font);
  for (auto& image : images_) AppendObject(*image);
}

void TPKPDFDocument::WriteTrailer() {
  const auto count = static_cast<int32_t>(ObjectOffsets.size());
  // The cross-reference table and the trailer count as one piece: a file
  // cut short ends with its last object, never with part of the table.
  XrefOffset = written_;
  auto line = [&](std::string_view s) { Emit({s, "\r\n"}); };
  line("xref");
  line("0 " + Int(count + 1));
  // Each entry is exactly 20 bytes with its CR LF.
  line("0000000000 65535 f");
  for (const int64_t offset : ObjectOffsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n", static_cast<long long>(offset));
    line(entry);
  }
  line("");
  line("trailer");
  line("<<");
  line("/Size " + Int(count + 1));
  line("/Root " + Ref(catalog_->Number));
  line(">>");
  line("");
  line("startxref");
  line(Int(XrefOffset));
  line("%%EOF");
  ObjectDone();
  Flush();
}

}  // namespace zefa
