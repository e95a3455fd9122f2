// A PDF 1.3 document: the numbered objects (catalog, outline root, page
// tree, pages with their content streams, procedure set, the fourteen
// standard fonts, JPEG images), each writing its own text, and the assembly
// of the file with its cross-reference table and trailer.
//
// The PDF renderer owns one TPKPDFDocument from DocBegin to DocEnd: it writes
// page operators into CurrentPage()->Content->Content (after each AddPage it
// points its output there). Once BeginFile has named the target, each page's
// content stream goes to it as the next page is added, so that a long job
// holds one page's operators (and one write buffer) at a time; WriteTo
// writes the rest at the end.
// Every line of the file ends with CR LF; numbers always use ".".
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"
#include "runtime/classes/object.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/render/pdf_fonts.h"

namespace zefa {

enum TPDFFontEncoding : uint8_t {
  feMacRomanEncoding, feMacExpertEncoding, feWinAnsiEncoding, fePDFDocEncoding, feStandardEncoding
};
// The name written after "/Encoding /".
const char* PDFFontEncodingName(TPDFFontEncoding Encoding);

// Compresses one page content: reads InStream from its position, writes the
// result to OutStream, and may change CompressMethod (preset "FlateDecode").
// It is called once per page, so a hook keeps what it needs from page to
// page: with zlib, one z_stream set up once (deflateInit) and made ready for
// the next page with deflateReset, and its input and output buffers kept.
// compress2 sets up and frees a stream of a quarter of a megabyte on every
// call, taking the heap up and down with each page; the bytes it writes are
// the same.
using TCompressEvent = std::function<void(TStream* InStream, TStream* OutStream, std::string& CompressMethod)>;

// "%.4f" with "." whatever the locale; a value that is not finite gives
// "0.0000" so that no "nan" ever reaches a file.
std::string PDFFloat(double Value);
// PDFFloat(Value) appended to Out.
void AppendPDFFloat(std::string& Out, double Value);
// The most bytes PDFFloatTo writes (a finite double in fixed notation).
constexpr std::size_t kMaxPDFFloat = 320;
// PDFFloat(Value) written at To, which has room for kMaxPDFFloat bytes;
// returns the end of what was written.
char* PDFFloatTo(char* To, double Value);
// Appends Text and CR LF to Stream.
void PDFPrintLn(TStream& Stream, std::string_view Text);

class TPKPDFDocument;

// A numbered object. Write fills Data with the object's whole text, from
// "N 0 obj" to the empty line after "endobj".
class TPKPDFObject : public TObject {
 public:
  explicit TPKPDFObject(TPKPDFDocument* ADocument) : Document(ADocument) {}
  virtual void Write() = 0;

  TPKPDFDocument* const Document;
  int32_t Number = 0;  // assigned just before the document is written
  TMemoryStream Data;

 protected:
  void PrintLn(std::string_view Text) { PDFPrintLn(Data, Text); }
  void BeginObject();
  void EndObject();
  // "stream", the bytes, then "endstream" straight after the last byte.
  void PrintStream(const uint8_t* Bytes, std::size_t Count);
};

class TPKPDFCatalog : public TPKPDFObject {
 public:
  using TPKPDFObject::TPKPDFObject;
  void Write() override;
};

// The outline root; nothing ever adds an entry.
class TPKPDFOutlines : public TPKPDFObject {
 public:
  using TPKPDFObject::TPKPDFObject;
  void Write() override;
};

class TPKPDFPages : public TPKPDFObject {
 public:
  using TPKPDFObject::TPKPDFObject;
  void Write() override;
};

class TPKPDFPageContent : public TPKPDFObject {
 public:
  // Starts the content stream with "2 J" (projecting square line caps).
  explicit TPKPDFPageContent(TPKPDFDocument* ADocument);
  void Write() override;
  // The object's text up to "stream" and its line end, with the compression
  // hook run where it is set; Body is pointed at the bytes that follow it:
  // Content, or what the hook made of it.
  std::string StreamHead(TMemoryStream*& Body);

  TMemoryStream Content;  // the page's content operators
};

class TPKPDFXObject;

class TPKPDFPage : public TPKPDFObject {
 public:
  explicit TPKPDFPage(TPKPDFDocument* ADocument);
  void Write() override;

  // The page size in inches; a size that is not a positive finite number
  // leaves the page as it is (8.5 by 11 at creation).
  void SetSize(double AWidth, double AHeight);

  TOwned<TPKPDFPageContent> Content;
  double Width = 8.5;
  double Height = 11.0;
  // The images this page draws, in order of first use.
  std::vector<TPKPDFXObject*> Images;

  // Drawing colours of the page (a new page takes them from the one before).
  TColor TextColor = clBlack;
  TColor StrokeColor = clBlack;
  TColor FillColor = clWhite;
  // What the content stream last set on this page; each Last value counts
  // only while its Written flag is true.
  TColor LastTextColor = clBlack;
  TColor LastStrokeColor = clBlack;
  TColor LastFillColor = clWhite;
  double LastLineWidth = 0;
  TPenStyle LastPenStyle = psSolid;
  bool TextColorWritten = false;
  bool StrokeColorWritten = false;
  bool FillColorWritten = false;
  bool LineWidthWritten = false;
  bool PenStyleWritten = false;
};

class TPKPDFProcSet : public TPKPDFObject {
 public:
  using TPKPDFObject::TPKPDFObject;
  void Write() override;
};

class TPKPDFFont : public TPKPDFObject {
 public:
  TPKPDFFont(TPKPDFDocument* ADocument, int Position, const TPDFStandardFont& Face);
  void Write() override;
  // Width in inches of Text (Windows-1252 bytes) at Size points.
  double TextWidth(std::string_view Cp1252Text, double Size) const;

  std::string Subtype = "Type1";
  std::string Name;  // "F1" to "F14"
  std::string Family;
  std::string BaseFont;
  const TPDFWidthTable* Widths;
  bool Courier;  // of the Courier family
};

// An image: its JPEG data (always 8-bit RGB) and pixel size.
class TPKPDFXObject : public TPKPDFObject {
 public:
  using TPKPDFObject::TPKPDFObject;
  void Write() override;

  std::string Name;  // "G1", "G2", …
  int32_t PixelWidth = 0;
  int32_t PixelHeight = 0;
  std::vector<uint8_t> Jpeg;
};

class TPKPDFDocument : public TObject {
 public:
  // Does what DocBegin does: the catalog, page tree, page 1 (current), the
  // outline root, the procedure set and the fourteen fonts; CurrentFont is
  // Times-Italic (F11) at 12 points.
  TPKPDFDocument();

  // Settings the renderer passes on.
  bool UseCompression = false;
  TCompressEvent OnCompress;
  int ImageQuality = 90;  // 1-100, used when an image is added
  TPDFFontEncoding FontEncoding = feWinAnsiEncoding;

  // Starts the file for Target with its header; from now on each page's
  // content stream goes to the file when the next page is added (object
  // 2k+3 for page k, whose number no later page changes), through a write
  // buffer that Target gets whole, and WriteTo empties at the end. The
  // document keeps Target until WriteTo; a failed write leaves the document
  // refusing every later one, so a file cut short never gets a
  // cross-reference table or trailer.
  void BeginFile(TStream& Target);
  // A new page (with its content object) that takes over the colours of the
  // current page and becomes current.
  TPKPDFPage* AddPage();
  // Encodes Picture as JPEG at ImageQuality into a new image object named
  // "G%d" and lists it on the current page. Returns false, adding nothing,
  // for a picture without pixels; raises EPrintwick when the encoder fails.
  bool AddImage(const TGraphic& Picture, std::string& Name);
  TPKPDFFont* FindFont(std::string_view Name, TFontStyles Style) const;

  // Writes what is not written yet to Target (BeginFile first if it was not
  // called): the last page's content stream, catalog, outline root, page
  // tree, page dictionaries, procedure set, fonts and images, then the
  // cross-reference table by object number and the trailer.
  void WriteTo(TStream& Target);

  TPKPDFPage* CurrentPage() const { return currentPage_; }
  const std::vector<TOwned<TPKPDFPage>>& Pages() const { return pages_; }
  const std::vector<TOwned<TPKPDFXObject>>& Images() const { return images_; }
  const std::vector<TOwned<TPKPDFFont>>& Fonts() const { return fonts_; }
  TPKPDFCatalog* Catalog() const { return catalog_.get(); }
  TPKPDFOutlines* Outlines() const { return outlines_.get(); }
  TPKPDFPages* PageTree() const { return pageTree_.get(); }
  TPKPDFProcSet* ProcSet() const { return procSet_.get(); }
  // Always empty: no outline entries are made.
  std::size_t OutlineItemCount() const { return 0; }

  TPKPDFFont* CurrentFont = nullptr;
  double FontSize = 12;  // points, to two decimals
  bool FirstPageOpen = true;

  // Filled by WriteTo: each object's offset in the file by object number
  // (ObjectOffsets[0] is object 1's), and the offset of the "xref" line.
  std::vector<int64_t> ObjectOffsets;
  int64_t XrefOffset = 0;

 private:
  // Adds the pieces of one object to the file. The bytes gather in out_ and
  // go to the target a whole buffer at a time: thousands of writes of a page
  // each cost the kernel several times what a few large ones do.
  void Emit(const void* Bytes, int64_t Count);
  void Emit(std::initializer_list<std::string_view> Pieces);
  // Marks the end of an object (or of the header, or of the cross-reference
  // table with the trailer): a file cut short by a failed write ends there.
  void ObjectDone();
  // Writes what out_ holds. When a write fails, the target is cut back to
  // the end of the last object that went through whole, the document
  // refuses every later write, and the error propagates.
  void Flush();
  // After a failed write of out_ of which the target took Took bytes (-1:
  // not known): the document broken, the target cut back.
  void CutBack(int64_t Took);
  // Writes the text of Object (filled by its Write) to the file.
  void AppendObject(TPKPDFObject& Object);
  // WriteTo's two parts: every object not written yet (numbered, with its
  // offset in ObjectOffsets), then the cross-reference table and trailer.
  void WriteObjects();
  void WriteTrailer();
  static constexpr std::size_t kWriteBuffer = 256 * 1024;
  // Writes the content stream of page Index (from 0) unless it is written,
  // and frees it.
  void FlushContent(std::size_t Index);

  TStream* target_ = nullptr;
  int64_t base_ = 0;     // where the file starts in the target
  int64_t written_ = 0;  // bytes of the file so far, out_ included
  int64_t flushed_ = 0;  // of these, the bytes the target has taken
  int64_t whole_ = 0;    // the end of the last object emitted whole
  int64_t safe_ = 0;     // the end of the last object the target has whole
  bool broken_ = false;  // a write failed
  std::string out_;      // bytes waiting for the target
  std::vector<int64_t> ends_;  // where the objects that end in out_ end
  std::vector<int64_t> contentOffsets_;  // by page, -1 while not written

  TOwned<TPKPDFCatalog> catalog_;
  TOwned<TPKPDFOutlines> outlines_;
  TOwned<TPKPDFPages> pageTree_;
  TOwned<TPKPDFProcSet> procSet_;
  std::vector<TOwned<TPKPDFPage>> pages_;
  std::vector<TOwned<TPKPDFXObject>> images_;
  std::vector<TOwned<TPKPDFFont>> fonts_;
  TPKPDFPage* currentPage_ = nullptr;
  // The most room a new page's content is given up front from the size of
  // the page before it.
  static constexpr int64_t kMaxContentReserve = int64_t{1} << 20;
  // What the compression hook gave for the page being written.
  TMemoryStream compressed_;
  friend class TPKPDFPageContent;
};

}  // namespace zefa
