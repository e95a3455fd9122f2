// The snapshot writer: a small job against bytes assembled independently by
// snapshot_fixture.py, the stream modes, positions in a caller's stream,
// dropped and aborted pages, limits, and a round trip through the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>

#include "platform/file_io.h"
#include "runtime/classes/exceptions.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/tests/rtf_fixtures.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/text/memo_buffer.h"
#include "runtime/output/snapshot/snapshot_reader.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "runtime/output/text/text_format.h"

namespace zefa {
namespace {

namespace fs = std::filesystem;

// A writer whose text line the tests place directly, so that expected bytes
// do not depend on font metrics.
class TestFiler : public TReportFiler {
 public:
  explicit TestFiler(TComponent* owner) : TReportFiler(owner) {}
  // Sets the line position directly, in inches, without going through line heights.
  void SetLine(double inches) { FYPos = inches; }
  // Skips ahead as if Count pages had been written.
  void SetPagesWritten(int32_t Count) { FPagesWritten = FPageNumber = Count; }
  // Moves the write position on as if the file already held that much.
  void SkipTo(int64_t Position) {
    // Buffered bytes belong to the old position and have to go out before it changes. Only the
    // counter moves afterwards; the stream itself does not grow, so a test can stand near 2 GB
    // without writing that much.
    FlushBuffer();
    FStreamPos = Position;
  }
};

// Runs body as the print handler of a job that writes to a memory stream, and returns a copy of
// the bytes. The stream lives only for this call, so callers use f afterwards just for its
// counters. An exception from the job passes through to the caller.
std::vector<uint8_t> RunUser(TestFiler* f, std::function<void(TestFiler*)> body) {
  auto m = MakeOwned<TMemoryStream>();
  f->StreamMode = smUser;
  f->SetStream(m.get());
  f->OnPrint = [f, body](TObject*) { body(f); };
  f->Execute();
  return m->Bytes();
}

TBitmap RedSquare() {
  QImage img(2, 2, QImage::Format_RGB32);
  img.fill(qRgb(255, 0, 0));
  return TBitmap(img);
}

// Reads in binary mode. A file that cannot be opened gives an empty vector, which then fails the
// comparison in the caller.
std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads from the reader's current position to the page end, so GotoPage or ReadPageHeader has to
// come first.
std::vector<TSnapshotRecord> PageRecords(TSnapshotReader& r) {
  std::vector<TSnapshotRecord> out;
  TSnapshotRecord rec;
  while (r.ReadRecord(rec)) out.push_back(rec);
  return out;
}

std::vector<uint8_t> Codes(const std::vector<TSnapshotRecord>& recs) {
  std::vector<uint8_t> c;
  for (const auto& r : recs) c.push_back(r.Code);
  return c;
}

// The expected file is assembled by a separate script, so a mistake shared by the writer and the
// decoder would still show here. Only the picture's bytes come from the program; the script gets
// them as a file.
TEST(SnapshotWriter, FixtureJobMatchesIndependentBytes) {
  auto f = MakeOwned<TestFiler>(nullptr);
  f->Title = "Fixture";
  const TBitmap pic = RedSquare();
  const std::vector<uint8_t> bytes = RunUser(f.get(), [&](TestFiler* r) {
    r->SetFont("Times New Roman", 12);
    r->SetBold(true);
    r->SetFontColor(clRed);
    r->SetLine(2);
    r->PrintLeftInch("Hello", 1);
    r->SetPen(clBlue, psDash, 3, pmCopy);
    r->Rectangle(1, 2, 3, 4);
    r->SetBrush(clYellow, bsSolid, nullptr);
    r->Ellipse(4, 1, 5, 2);
    r->PrintBitmapRect(1, 5, 2, 6, pic);
    r->RegisterGraphic(1, &pic);
    // PIVar returns the text that stands for a value still unknown at this point. The value is
    // supplied on the last page by SetPIVar.
    r->PrintLeftInch("Page 1 of " + r->PIVar("Total"), 1);
    r->NewPage();
    r->ReuseGraphic(1);
    r->Draw(3, 5, pic);
    r->SetFontRotation(-90);
    r->NewPage();
    r->Rectangle(1, 1, 2, 2);
    r->PrintBitmapRect(1, 1, 2, 2, pic);
    r->RegisterGraphic(2, &pic);
    r->PIVar("Other");
    r->AbortPage();
    r->NewPage();
    r->ReuseGraphic(2);  // the slot went with the dropped page
    r->FillRect(TRect{600, 600, 1200, 1200});
    r->SetPIVar("Total", "3");
  });
  // Three calls of NewPage begin four pages in all, and AbortPage drops the third.
  ASSERT_EQ(f->PagesWritten(), 3);

  // The process number in the name keeps test runs that go on at the same time apart.
  const fs::path dir = fs::temp_directory_path() / ("zf-snap-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::vector<uint8_t> bmp = pic.SaveToBytes();
  ASSERT_GT(bmp.size(), 14u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // The temporary stream closes at the end of the statement, so the picture is complete on disk
  // before the script reads it.
  std::ofstream(dir / "pic.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()),
                                                           static_cast<std::streamsize>(bmp.size()));
  const std::string cmd = std::string("/usr/bin/python3 ") + ZF_SOURCE_DIR +
                          "/runtime/output/tests/snapshot_fixture.py " + (dir / "pic.bmp").string() + " > " +
                          (dir / "expected.qdr").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "needs /usr/bin/python3 with python3-fonttools and fc-match";
  const std::vector<uint8_t> expected = ReadFile(dir / "expected.qdr");
  fs::remove_all(dir);
  // Compared first, so that the loop below cannot index past the end of the expected bytes.
  ASSERT_EQ(bytes.size(), expected.size());
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], expected[i]) << "first difference at byte " << i;
}

// Lengths up to 191 take one byte. Longer ones take two, high byte first, with the top two bits
// set: 192 is 00C0 and is stored as C0 C0, 16383 is 3FFF and is stored as FF FF. Fourteen bits
// hold no more than 16383, so longer titles are cut.
TEST(SnapshotWriter, StringLengthPrefixes) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  struct Case {
    std::string text;
    std::vector<uint8_t> prefix;
    size_t stored;
  } cases[] = {
      {"", {0x00}, 0},
      {std::string(191, 'a'), {0xBF}, 191},
      {std::string(192, 'a'), {0xC0, 0xC0}, 192},
      {std::string(16383, 'a'), {0xFF, 0xFF}, 16383},
      // 16384 bytes ending in a three-byte character: cut before it.
      {std::string(16381, 'a') + euro, {0xFF, 0xFD}, 16381},
  };
  for (const Case& c : cases) {
    auto f = MakeOwned<TestFiler>(nullptr);
    f->Title = c.text;
    const std::vector<uint8_t> b = RunUser(f.get(), [](TestFiler*) {});
    ASSERT_GE(b.size(), 3 + c.prefix.size());
    // The title is the first string of the file, behind the letter and the two version bytes,
    // hence offset 3.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 3, b.begin() + 3 + static_cast<long>(c.prefix.size())), c.prefix)
        << c.text.size();
    TMemoryStream* m = Create<TMemoryStream>();
    m->Write(b.data(), static_cast<int64_t>(b.size()));
    TSnapshotReader r(*m);
    EXPECT_EQ(r.ReadHeader().Title.size(), c.stored);
    // 16381 letters and the euro sign make 16384 bytes. A cut at 16383 would leave two of the
    // sign's three bytes, so the whole character goes.
    EXPECT_TRUE(IsValidUtf8Text(r.Header().Title));
    m->free();
  }
}

TEST(SnapshotWriter, RoundTripThroughTheDecoder) {
  auto f = MakeOwned<TestFiler>(nullptr);
  f->Title = "Round trip";
  const TBitmap pic = RedSquare();
  TBitmap pattern = RedSquare();
  const std::vector<uint8_t> bytes = RunUser(f.get(), [&](TestFiler* r) {
    r->SetLine(1.5);
    // Shifts inch coordinates only. The calls that take pixels, such as Polygon, are checked below
    // as unshifted.
    r->SetOriginX(0.5);
    r->Arc(1, 1, 2, 2, 1, 1, 2, 2);
    r->Chord(1, 1, 2, 2, 1, 1, 2, 2);
    r->Pie(1, 1, 2, 2, 1, 1, 2, 2);
    r->BrushCopy(TRect{0, 0, 600, 600}, pic, TRect{0, 0, 2, 2}, clWhite);
    r->DrawFocusRect(TRect{0, 0, 60, 60});
    r->FrameRect(TRect{0, 0, 60, 60});
    r->FloodFill(1, 1, clRed, fsBorder);
    r->NoLineMerge = true;
    r->MoveTo(1, 1);
    r->LineTo(2, 3);
    r->NoLineMerge = false;
    r->Polygon({{0, 0}, {600, 0}, {600, 600}});
    r->Polyline({{0, 0}, {1200, 600}});
    r->Polygon({});
    r->PrintBitmap(1, 1, 2.5, 3.5, pic);
    r->ShadeRect(1, 1, 2, 2);
    r->RoundRect(1, 1, 3, 3, 0.25, 0.5);
    r->StretchDraw(TRect{0, 0, 600, 600}, pic);
    r->TextRect(TRect{0, 0, 600, 600}, 0.5, 0.5, "clip");
    r->PrintCenterInch("centre", 4);
    r->PrintRightInch("right", 4);
    r->PrintBlockInch("a b c", 1, 3);
    r->SetTextBKMode(bkOpaque);
    r->SetBKColor(clAqua);
    r->SetFrameMode(2);
    // More than the 16383 bytes one string can hold, so it needs two records.
    r->PrintData(std::string(20000, 'x'));
    TMemoryStream* raw = Create<TMemoryStream>();
    raw->Write("0123456789", 10);
    raw->SetPosition(4);
    // A count of 0 takes the rest of the stream from where it stands, here the six bytes from 4 to
    // 9.
    r->PrintDataStream(*raw, 0);
    raw->free();
    TMemoryStream* img = Create<TMemoryStream>();
    img->Write("JPEGDATA", 8);
    // The stream stands at its end after the write, yet all eight bytes are expected in the
    // record: the image is taken whole, whatever the position.
    r->PrintImageRect(1, 1, 2, 2, img, "JPG");
    img->free();
    r->SetBrush(clGreen, bsCross, &pattern);
    r->SetBrush(clLime, bsCross, nullptr);
    r->AllowPreviewOnly();
    // Repeats the current filter, which must not add a second record 84.
    r->AllowPreviewOnly();
    r->AllowPrinterOnly();
    r->AllowAll();
    r->SetOrientation(poLandScape);
    r->SelectBin("Tray 2");
    r->SetItalic(true);
    r->SetSuperscript(true);
    r->SetFontRotation(45);
    r->SetPIVar("Name", "value");
    r->SetLineNum(3);
  });
  TMemoryStream* m = Create<TMemoryStream>();
  m->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  TSnapshotReader rd(*m);
  EXPECT_EQ(rd.ReadHeader().Title, "Round trip");
  EXPECT_EQ(rd.Header().TotalPages, 1);
  rd.GotoPage(1);
  EXPECT_EQ(rd.Page().PageNo, 1);
  EXPECT_EQ(rd.Page().PrevLink, 0);
  EXPECT_EQ(rd.Page().NextLink, 0);
  const auto recs = PageRecords(rd);
  // Returns the nth record with the code, counting from 0. The counter drops only on a match,
  // since the code is compared first. A miss reports a failure and returns an empty static record,
  // so the reference stays valid. A bare call, as for code 3, checks only that the record is
  // there.
  auto find = [&](uint8_t code, int nth = 0) -> const TSnapshotRecord& {
    for (const auto& r : recs)
      if (r.Code == code && nth-- == 0) return r;
    static TSnapshotRecord none;
    ADD_FAILURE() << "no record " << int(code);
    return none;
  };
  // Origin 0.5 moves every X by half an inch.
  EXPECT_EQ(find(1).Numbers, (std::vector<double>{1.5, 1, 2.5, 2, 1.5, 1, 2.5, 2}));
  find(3);
  find(13);
  EXPECT_EQ(find(2).Integers, std::vector<int32_t>{clWhite});
  EXPECT_TRUE(find(2).HasGraphic);
  EXPECT_EQ(find(2).Graphic.Bytes, pic.SaveToBytes());
  find(6);
  find(10);
  EXPECT_EQ(find(9).Integers, (std::vector<int32_t>{clRed, fsBorder}));
  EXPECT_EQ(find(12).Numbers, (std::vector<double>{1.5, 1}));
  EXPECT_EQ(find(11).Numbers, (std::vector<double>{2.5, 3}));
  // Three points are stored as 2, the number of points less one. The polyline below has two points
  // and stores 1.
  EXPECT_EQ(find(14).Integers, std::vector<int32_t>{2});
  // Device pixels are page positions: the origin is already in them.
  EXPECT_EQ(find(14).Numbers, (std::vector<double>{0, 0, 1, 0, 1, 1}));
  EXPECT_EQ(find(15).Integers, std::vector<int32_t>{1});
  EXPECT_EQ(find(1, 0).Code, 1);
  int polygons = 0;
  for (const auto& r : recs) polygons += r.Code == 14;
  EXPECT_EQ(polygons, 1) << "an empty polygon writes nothing";
  EXPECT_EQ(find(16).Numbers, (std::vector<double>{1.5, 1, 2.5, 3.5}));
  find(19);
  EXPECT_EQ(find(20).Numbers, (std::vector<double>{1.5, 1, 3.5, 3, 0.25, 0.5}));
  find(21);
  EXPECT_EQ(find(22).Text, "clip");
  EXPECT_EQ(find(23).Text, "centre");
  EXPECT_EQ(find(23).Numbers, (std::vector<double>{1.5, 4.5}));
  EXPECT_EQ(find(25).Text, "right");
  // Line position, left edge and width. The origin moves the edge from 1 to 1.5 but leaves the
  // width at 3.
  EXPECT_EQ(find(33).Numbers, (std::vector<double>{1.5, 1.5, 3}));
  // Index 1 takes the second record of this code, the one that belongs to the call above; the page
  // already holds an earlier one. The same goes for the other checks with index 1.
  EXPECT_EQ(find(26, 1).Integers, std::vector<int32_t>{bkOpaque});
  EXPECT_EQ(find(27, 1).Integers, std::vector<int32_t>{clAqua});
  EXPECT_EQ(find(35).Integers, std::vector<int32_t>{2});
  // Raw data is split, never cut.
  EXPECT_EQ(find(30, 0).Text.size() + find(30, 1).Text.size(), 20000u);
  EXPECT_EQ(find(31).Data, (std::vector<uint8_t>{'4', '5', '6', '7', '8', '9'}));
  EXPECT_EQ(find(36).Data, (std::vector<uint8_t>{'J', 'P', 'E', 'G', 'D', 'A', 'T', 'A'}));
  EXPECT_EQ(find(36).Text, "JPG");
  // The pattern goes with its brush change; clearing it writes 43 0.
  EXPECT_EQ(find(43, 1).Integers, std::vector<int32_t>{1});
  EXPECT_TRUE(find(43, 1).HasGraphic);
  // Filter records only on change.
  std::vector<uint8_t> filters;
  for (const auto& r : recs)
    if (r.Code >= 84 && r.Code <= 86) filters.push_back(r.Code);
  EXPECT_EQ(filters, (std::vector<uint8_t>{84, 85, 86}));
  EXPECT_EQ(find(87).Integers, std::vector<int32_t>{1});
  EXPECT_EQ(find(88).Text, "Tray 2");
  EXPECT_EQ(find(57, 1).Integers, std::vector<int32_t>{1});
  EXPECT_EQ(find(59, 1).Integers, std::vector<int32_t>{1});
  EXPECT_EQ(find(61, 1).Integers, std::vector<int32_t>{45});
  EXPECT_EQ(find(37).Text, "Name");
  EXPECT_EQ(find(37).Value, "value");
  EXPECT_EQ(find(83).Numbers.size(), 3u);
  m->free();
}

// With amPositioning a line of several words is stored as block text with its measured width,
// record 33. A single word, or text with format codes in it, stays a plain record 24.
TEST(SnapshotWriter, PositioningAccuracyRecordsJustifiedText) {
  auto f = MakeOwned<TestFiler>(nullptr);
  f->AccuracyMethod = amPositioning;
  double width = 0;
  const std::vector<uint8_t> bytes = RunUser(f.get(), [&](TestFiler* r) {
    r->SetScaleX(50);
    r->SetLine(1);
    // Measured inside the job, with the font and scale that the text is printed with.
    width = r->TextWidth("two words");
    r->PrintCenterInch("two words", 4);
    r->PrintLeftInch("single", 1);
    // The literal is split because B and 1 are hex digits and would otherwise be read as part of
    // the \x01 escape.
    r->PrintLeftInch(std::string("\x01" "B1\x04") + "with codes", 1);
  });
  TMemoryStream* m = Create<TMemoryStream>();
  m->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  TSnapshotReader rd(*m);
  rd.GotoPage(1);
  const auto recs = PageRecords(rd);
  std::vector<uint8_t> text;
  const TSnapshotRecord* block = nullptr;
  // Gathers the codes of the text and data records and leaves out 26 to 29, which lie in the same
  // range. block points into recs, which stays unchanged until the end of the test.
  for (const auto& r : recs)
    if (r.Code >= 23 && r.Code <= 33 && r.Code != 26 && r.Code != 27 && r.Code != 28 && r.Code != 29) {
      text.push_back(r.Code);
      if (r.Code == 33) block = &r;
    }
  EXPECT_EQ(text, (std::vector<uint8_t>{33, 24, 24}));
  ASSERT_TRUE(block);
  // W = TextWidth x 10000 / ScaleX^2 user units; stored x ScaleX / 100.
  const double w = width * 10000 / (50.0 * 50.0);
  // At scale 50 the factor 10000 / 2500 makes w four times the measured width. The stored edge is
  // then 2 - width and the stored width 2 * width. The file holds 32-bit floats, so the expected
  // values are narrowed before they are compared.
  EXPECT_FLOAT_EQ(block->Numbers[1], static_cast<float>((4 - w / 2) * 50 / 100));
  EXPECT_FLOAT_EQ(block->Numbers[2], static_cast<float>(w * 50 / 100));
  m->free();
}

// One job, a single rectangle, is run in each mode. The bytes from the default mode, saved under
// FileName, are the reference that the others have to match.
TEST(SnapshotWriter, StreamModes) {
  const fs::path dir = fs::temp_directory_path() / ("zf-modes-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto job = [](TReportFiler* r) {
    r->OnPrint = [r](TObject*) { r->Rectangle(1, 1, 2, 2); };
    r->Execute();
  };
  std::vector<uint8_t> reference;
  {
    auto f = MakeOwned<TestFiler>(nullptr);
    f->FileName = (dir / "memory.qdr").string();
    job(f.get());
    reference = ReadFile(dir / "memory.qdr");
    ASSERT_GT(reference.size(), 60u);
  }
  {
    auto f = MakeOwned<TestFiler>(nullptr);
    f->StreamMode = smFile;
    f->FileName = (dir / "file.qdr").string();
    job(f.get());
    EXPECT_EQ(ReadFile(dir / "file.qdr"), reference);
  }
  {
    const char* old = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string keep = old ? old : "";
    ::setenv("TMPDIR", dir.c_str(), 1);
    auto f = MakeOwned<TestFiler>(nullptr);
    f->StreamMode = smTempFile;
    job(f.get());
    if (old) ::setenv("TMPDIR", keep.c_str(), 1);
    else ::unsetenv("TMPDIR");
    // The job was given no name; the writer has put the path of its temporary file into FileName.
    const fs::path p(f->FileName);
    EXPECT_EQ(p.parent_path(), dir);
    EXPECT_EQ(p.filename().string().rfind("PK", 0), 0u);
    EXPECT_EQ(ReadFile(p), reference);
    // The temporary file may be read and written by its owner and by nobody else.
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  {
    // A caller's stream longer than the snapshot: positions are still the
    // write positions from 0, so links and references stay right.
    TMemoryStream* m = Create<TMemoryStream>();
    const std::vector<uint8_t> junk(5000, 0xEE);
    m->Write(junk.data(), 5000);
    auto f = MakeOwned<TestFiler>(nullptr);
    f->StreamMode = smUser;
    f->SetStream(m);
    job(f.get());
    // The caller's stream is not shortened: the snapshot replaces its beginning and the rest
    // stays.
    ASSERT_GE(m->Size(), 5000);
    EXPECT_EQ(std::vector<uint8_t>(m->Bytes().begin(), m->Bytes().begin() + static_cast<long>(reference.size())),
              reference);
    m->free();
  }
  {
    auto f = MakeOwned<TestFiler>(nullptr);
    f->StreamMode = smUser;
    try {
      job(f.get());
      ADD_FAILURE() << "no error";
    } catch (const EPrintwick& e) {
      EXPECT_STREQ(e.what(), "StreamMode is smUser but Stream is nil");
    }
    EXPECT_FALSE(f->Printing());
  }
  {
    // Saving fails at Finish: the error passes on after the job has ended.
    auto f = MakeOwned<TestFiler>(nullptr);
    // The directory is never created, so the save cannot succeed.
    f->FileName = (dir / "missing" / "x.qdr").string();
    bool after = false;
    f->OnAfterPrint = [&](TObject*) { after = true; };
    EXPECT_THROW(job(f.get()), EStreamError);
    EXPECT_TRUE(after);
    EXPECT_FALSE(f->Printing());
  }
  fs::remove_all(dir);
}

TEST(SnapshotWriter, PagesLinksSelectionAndAbort) {
  {
    auto f = MakeOwned<TestFiler>(nullptr);
    // The job has only two pages, so page 7 selects nothing.
    f->PageList = "7";
    const std::vector<uint8_t> b = RunUser(f.get(), [](TestFiler* r) {
      r->Rectangle(1, 1, 2, 2);
      r->NewPage();
      r->Rectangle(1, 1, 2, 2);
    });
    TMemoryStream* m = Create<TMemoryStream>();
    m->Write(b.data(), static_cast<int64_t>(b.size()));
    TSnapshotReader rd(*m);
    EXPECT_EQ(rd.ReadHeader().TotalPages, 0);
    // The header still names where a first page would start, and with none that is the end of the
    // file.
    EXPECT_EQ(rd.Header().FirstPagePosition, m->Size()) << "no page record";
    m->free();
  }
  {
    // Pages 1 and 3 of 4 selected: two records numbered 1 and 2, linked.
    auto f = MakeOwned<TestFiler>(nullptr);
    f->PageList = "1,3";
    const std::vector<uint8_t> b = RunUser(f.get(), [](TestFiler* r) {
      // Each round draws on a page and begins the next, so three rounds leave a fourth page that
      // is empty and not selected.
      for (int i = 0; i < 3; ++i) {
        r->Rectangle(1, 1, 2, 2);
        r->NewPage();
      }
    });
    TMemoryStream* m = Create<TMemoryStream>();
    m->Write(b.data(), static_cast<int64_t>(b.size()));
    TSnapshotReader rd(*m);
    EXPECT_EQ(rd.ReadHeader().TotalPages, 2);
    const auto pages = rd.PageIndex();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].PageNo, 1);
    EXPECT_EQ(pages[1].PageNo, 2);
    // Links hold the file position of the neighbouring page record, not a page number; 0 marks the
    // end of the chain.
    EXPECT_EQ(pages[0].NextLink, pages[1].Position);
    EXPECT_EQ(pages[1].PrevLink, pages[0].Position);
    EXPECT_EQ(pages[1].NextLink, 0);
    m->free();
  }
  {
    // An aborted job closes its last page.
    auto f = MakeOwned<TestFiler>(nullptr);
    const std::vector<uint8_t> b = RunUser(f.get(), [](TestFiler* r) {
      r->Rectangle(1, 1, 2, 2);
      r->NewPage();
      r->Rectangle(1, 1, 2, 2);
      r->Abort();
    });
    EXPECT_EQ(b.back(), 82);
    TMemoryStream* m = Create<TMemoryStream>();
    m->Write(b.data(), static_cast<int64_t>(b.size()));
    TSnapshotReader rd(*m);
    EXPECT_EQ(rd.ReadHeader().TotalPages, 2);
    rd.GotoPage(2);
    // The rectangle, code 18, is the last thing on the page: Abort adds nothing but the page end.
    EXPECT_EQ(Codes(PageRecords(rd)).back(), 18);
    m->free();
  }
}

// A page's link is set when the next page begins: in the writer's buffer
// when the page was short, in the stream when it was longer than the buffer.
// Either way each page links to the next one's record and the total is set.
TEST(SnapshotWriter, LinksOfShortAndLongPages) {
  // 3000 rectangles make 51000 bytes and 5000 make 85000, next to pages of 17 or 34 bytes. Short
  // and long pages follow each other in both orders, so a link is set both ways within one file.
  const std::vector<int> rectangles = {1, 3000, 2, 1, 5000, 1};  // 17 bytes each
  auto f = MakeOwned<TestFiler>(nullptr);
  const std::vector<uint8_t> b = RunUser(f.get(), [&](TestFiler* r) {
    for (size_t p = 0; p < rectangles.size(); ++p) {
      for (int i = 0; i < rectangles[p]; ++i) r->Rectangle(1, 1, 2, 2);
      if (p + 1 < rectangles.size()) r->NewPage();
    }
  });
  TMemoryStream* m = Create<TMemoryStream>();
  m->Write(b.data(), static_cast<int64_t>(b.size()));
  TSnapshotReader rd(*m);
  EXPECT_EQ(rd.ReadHeader().TotalPages, rectangles.size());
  rd.CheckPageChain();
  const auto pages = rd.PageIndex();
  ASSERT_EQ(pages.size(), rectangles.size());
  for (size_t p = 0; p < pages.size(); ++p) {
    EXPECT_EQ(pages[p].PageNo, p + 1);
    EXPECT_EQ(pages[p].NextLink, p + 1 < pages.size() ? pages[p + 1].Position : 0) << "page " << p + 1;
    // Goes straight to the page by its position, so the count of rectangles does not depend on
    // walking the links again.
    rd.ReadPageHeader(pages[p].Position);
    const std::vector<uint8_t> codes = Codes(PageRecords(rd));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 18), rectangles[p]) << "page " << p + 1;
  }
  m->free();
}

TEST(SnapshotWriter, ErrorsAndLimits) {
  auto f = MakeOwned<TestFiler>(nullptr);
  RunUser(f.get(), [](TestFiler* r) {
    // Pairs each call that takes a slot with its message. The indexes tried, 0 and 11, lie just
    // outside either end of 1 to 10.
    const std::vector<std::pair<std::function<void(int32_t)>, std::string>> slotCases = {
        {[r](int32_t i) { r->UnregisterGraphic(i); }, "UnregisterGraphic: Index must be between 1 and 10"},
        {[r](int32_t i) { r->RegisterGraphic(i, nullptr); }, "RegisterGraphic: Index must be between 1 and 10"},
        {[r](int32_t i) { r->ReuseGraphic(i); }, "ReuseGraphic: Index must be between 1 and 10"},
    };
    for (const auto& [call, text] : slotCases)
      for (int32_t i : {0, 11}) {
        try {
          call(i);
          ADD_FAILURE() << text;
        } catch (const EPrintwick& e) {
          EXPECT_EQ(e.what(), text);
        }
      }
    TCanvas* c = r->GetCanvas();
    try {
      r->CopyRect(TRect{}, *c, TRect{});
      ADD_FAILURE();
    } catch (const EPrintwick& e) {
      EXPECT_STREQ(e.what(), "CopyRect() not supported in file mode.");
    }
    // The count is stored less one in 16 bits, so 65536 points go in as 65535, the largest value
    // that fits. One point more would need 65536.
    EXPECT_NO_THROW(r->Polyline(std::vector<TPoint>(65536)));
    EXPECT_THROW(r->Polyline(std::vector<TPoint>(65537)), EPrintwick);
  });
}

TEST(SnapshotWriter, RotationIsStoredAsZeroTo359) {
  // Negative angles gain a turn, so -74 becomes 286 and -359 becomes 1, while 720 is two full
  // turns and becomes 0.
  for (const auto& [degrees, stored] : std::vector<std::pair<int, int>>{{-74, 286}, {-359, 1}, {359, 359}, {720, 0}}) {
    auto f = MakeOwned<TestFiler>(nullptr);
    const std::vector<uint8_t> b = RunUser(f.get(), [d = degrees](TestFiler* r) { r->SetFontRotation(d); });
    TMemoryStream* m = Create<TMemoryStream>();
    m->Write(b.data(), static_cast<int64_t>(b.size()));
    TSnapshotReader rd(*m);
    rd.GotoPage(1);
    // The page may hold an earlier record 61, so the last one counts. -1 stays if there is none,
    // and no stored angle can equal it.
    int last = -1;
    for (const auto& r : PageRecords(rd))
      if (r.Code == 61) last = r.Integers[0];
    EXPECT_EQ(last, stored) << degrees;
    m->free();
  }
}

TEST(SnapshotWriter, MoreThan65535PagesIsAnError) {
  auto f = MakeOwned<TestFiler>(nullptr);
  int pages = 0;
  try {
    RunUser(f.get(), [&](TestFiler* r) {
      // Starts close to the limit to keep the test short. Two calls of NewPage reach 65535 and the
      // third throws before the counter rises, so pages ends at 2.
      r->SetPagesWritten(65533);
      for (;;) {
        r->NewPage();
        ++pages;
      }
    });
    ADD_FAILURE() << "no error";
  } catch (const EPrintwick&) {
  }
  EXPECT_EQ(f->PagesWritten(), 65535);
  EXPECT_EQ(pages, 2);
}

// The default last page is no bound: every page of a long job is written, up
// to what the snapshot's 16-bit page numbers hold, and the page after that is
// an error rather than a silent end.
TEST(SnapshotWriter, TheDefaultLastPageWritesEveryPageUpToTheLimit) {
  auto f = MakeOwned<TestFiler>(nullptr);
  ASSERT_EQ(f->LastPage, 9999);
  // Starts at 1 because the first page begins without a call of NewPage. The call that throws is
  // not counted, so the total ends at 65535.
  int pages = 1;
  EXPECT_THROW(RunUser(f.get(),
                       [&](TestFiler* r) {
                         for (;;) {
                           r->NewPage();
                           ++pages;
                         }
                       }),
               EPrintwick);
  EXPECT_EQ(f->PagesWritten(), 65535);
  EXPECT_EQ(pages, 65535);
}

// Kind 1 marks a bitmap and kind 3 an icon. In both cases the stored bytes must equal what
// SaveToBytes gives for the same picture.
TEST(SnapshotWriter, PicturesAreStoredAsTheirFileImagesWithTheirKind) {
  QImage img(3, 2, QImage::Format_ARGB32);
  img.fill(qRgba(0, 128, 255, 255));
  const TBitmap bmp(img);
  const TIcon icon(img);
  ASSERT_FALSE(icon.Empty());
  auto f = MakeOwned<TestFiler>(nullptr);
  const std::vector<uint8_t> b = RunUser(f.get(), [&](TestFiler* r) {
    r->StretchDraw(TRect{0, 0, 600, 600}, bmp);
    r->Draw(1, 1, icon);
  });
  TMemoryStream* m = Create<TMemoryStream>();
  m->Write(b.data(), static_cast<int64_t>(b.size()));
  TSnapshotReader rd(*m);
  rd.GotoPage(1);
  // Holds copies of the graphics, so they can still be checked after the stream is freed.
  std::vector<TSnapshotGraphic> stored;
  for (const auto& r : PageRecords(rd))
    if (r.HasGraphic && (r.Code == 21 || r.Code == 5)) stored.push_back(r.Graphic);
  m->free();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Kind, 1);
  EXPECT_EQ(stored[0].Bytes, bmp.SaveToBytes());
  EXPECT_EQ(stored[1].Kind, 3);
  EXPECT_EQ(stored[1].Bytes, icon.SaveToBytes());
  // The opening bytes of an icon file: a reserved 0, then type 1, each in 16 bits with the low
  // byte first.
  EXPECT_EQ(std::vector<uint8_t>(stored[1].Bytes.begin(), stored[1].Bytes.begin() + 4),
            (std::vector<uint8_t>{0, 0, 1, 0}));
}

// A caller's image stream that says it holds more than a snapshot may.
class HugeStream : public TMemoryStream {
 public:
  // 3 GiB, worked out in 64 bits because the shift would overflow an int. The stream holds no
  // data, so the writer has to refuse it by its stated size.
  int64_t Size() override { return int64_t{3} << 30; }
};

TEST(SnapshotWriter, MoreThan2GiBIsAnError) {
  // The largest position a signed 32-bit link can hold.
  constexpr int64_t kLimit = 0x7FFFFFFF;
  const uint8_t bytes[4] = {1, 2, 3, 4};
  HugeStream* huge = Create<HugeStream>();
  struct Case {
    const char* what;
    std::function<void(TestFiler*)> body;
  } cases[] = {
      {"byte after the last", [&](TestFiler* r) {
         // Four bytes from here end exactly at the limit, which is still allowed; the single byte
         // after them is the first too many.
         r->SkipTo(kLimit - 4);
         EXPECT_NO_THROW(r->WriteBuffer(bytes, 4));  // up to the last position: allowed
         EXPECT_EQ(r->WritePosition(), kLimit);
         r->WriteBuffer(bytes, 1);
       }},
      {"record crossing the limit", [&](TestFiler* r) {
         // Eight bytes are left, but a rectangle record takes 17.
         r->SkipTo(kLimit - 8);
         r->Rectangle(1, 1, 2, 2);
       }},
      {"image stream too large", [&](TestFiler* r) { r->PrintImageRect(1, 1, 2, 2, huge, "BMP"); }},
  };
  for (const auto& c : cases) {
    auto f = MakeOwned<TestFiler>(nullptr);
    std::string message = "no error";
    try {
      RunUser(f.get(), [&](TestFiler* r) {
        // Caught inside the print handler, while the job is still running, because the checks need
        // the writer in its full state.
        try {
          c.body(r);
        } catch (const EPrintwick& e) {
          message = e.what();
          // Once full, the writer writes nothing more (no wrapped position).
          const int64_t at = r->WritePosition();
          r->PrintLeftInch("more", 1);
          r->NewPage();
          EXPECT_EQ(r->WritePosition(), at) << c.what;
          // Passed on so that the job ends as it would without the checks. The outer handler then
          // drops the exception, whose message has already been kept.
          throw;
        }
      });
    } catch (const EPrintwick&) {
    }
    EXPECT_EQ(message, "The snapshot file would exceed 2 GB.") << c.what;
  }
  huge->free();
}

using testing::Words;

// Prints an RTF document through a memo and reads it back. The visible words must match the plain
// text fixture, and marker words such as bold or red must carry the format they name.
TEST(SnapshotWriter, LibreOfficeDocumentAsAMemo) {
  auto f = MakeOwned<TestFiler>(nullptr);
  TMemoBuf* memo = Create<TMemoBuf>();
  memo->PrintStart = 1;
  memo->PrintEnd = 6;
  memo->SetRTF(testing::ReadRtfFixture("libreoffice_formatted.rtf"));
  const std::vector<uint8_t> bytes = RunUser(f.get(), [memo](TestFiler* r) {
    r->LineHeightMethod = lhmFont;
    memo->BaseReport = r;
    memo->PrintLines(0, false);
  });
  memo->free();
  TMemoryStream* m = Create<TMemoryStream>();
  m->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  TSnapshotReader rd(*m);
  rd.GotoPage(1);
  std::string visible;
  int lines = 0, centred = 0, right = 0, blocks = 0;
  for (const TSnapshotRecord& rec : PageRecords(rd)) {
    // Keeps the text records: centred 23, left 24, right 25 and block text. Records of other kinds
    // say nothing about the lines.
    if ((rec.Code < 23 || rec.Code > 25) && rec.Code != snapshot::kBlockText) continue;
    ++lines;
    // A fresh state for each record, so a line has to bring its own format codes. One that relied
    // on the line before it would fail the checks on its words.
    TPKTFState state;
    // Positions in the text count from 1, hence the loop runs while pos is at most the size.
    std::size_t pos = 1;
    std::string run, codes;
    bool first = true;
    while (pos <= rec.Text.size()) {
      NextPKTFRun(rec.Text, pos, run, codes);
      // Applied before the test for an empty run, because codes with no text behind them still
      // change the state for the next run.
      ParsePKTF(state, codes);
      if (run.empty()) continue;
      if (first) {
        // The record sits at the alignment of its paragraph; a justified
        // paragraph's lines are block records, its last line left.
        const uint8_t want = state.Justify == pjCenter ? 23 : state.Justify == pjRight ? 25 : 24;
        if (state.Justify == pjBlock) {
          // Both kinds are accepted because nothing here tells whether this is the last line of
          // its paragraph.
          EXPECT_TRUE(rec.Code == snapshot::kBlockText || rec.Code == 24) << run;
          blocks += rec.Code == snapshot::kBlockText;
        } else {
          EXPECT_EQ(rec.Code, want) << run;
        }
        centred += rec.Code == 23;
        right += rec.Code == 25;
        first = false;
      }
      visible += run;
      std::istringstream words(run);
      for (std::string w; words >> w;) {
        if (w == "bold") {
          EXPECT_TRUE(state.Bold);
        }
        if (w == "italic") {
          EXPECT_TRUE(state.Italic);
        }
        if (w == "underlined") {
          EXPECT_TRUE(state.Underline);
        }
        if (w == "red") {
          // Colours hold red in the lowest byte, so red is 0x0000FF and blue is 0xFF0000.
          EXPECT_EQ(state.Color, 0x0000FF);
        }
        if (w == "blue") {
          EXPECT_EQ(state.Color, 0xFF0000);
        }
        if (w == "Plain" || w == "then") {
          EXPECT_FALSE(state.Bold);
        }
      }
    }
    // Keeps the last word of one line apart from the first word of the next.
    visible += ' ';
  }
  // Makes sure that the checks in the loop have met lines of each alignment; without records they
  // would pass unused.
  EXPECT_GT(lines, 6);
  EXPECT_GT(centred, 0);
  EXPECT_GT(right, 0);
  EXPECT_GT(blocks, 0);
  EXPECT_EQ(Words(visible), Words(testing::ReadRtfFixture("libreoffice_formatted.txt")));
  m->free();
}

}  // namespace
}  // namespace zefa
