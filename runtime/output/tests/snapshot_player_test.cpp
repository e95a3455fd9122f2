// The snapshot player on the fake print service: page selection and order,
// the header's printer settings, pages turned by record 87, raw data, font
// fitting, the no-printer and unopenable-file messages, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/translation.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/snapshot/snapshot_player.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "printer_fixture.h"
#include "snapshot_builder.h"

namespace zefa {
namespace {

using testing::CapturedMessages;
using testing::FakePrinters;
using Builder = testing::SnapshotBuilder;

// A list of just one printer, Alpha, for the FakePrinters fixture. Each call builds a new list, so
// a test that alters its printer does not touch the next.
std::vector<platform::FakePrinter> OnePrinter() { return {platform::FakePrintService::StandardPrinter("Alpha")}; }

// A player reading the given bytes from a stream of its own (mode smUser).
struct Player {
  // Raw pointers that the destructor frees, so a Player must not be copied: two copies would free
  // the same stream and printer.
  TMemoryStream* m = Create<TMemoryStream>();
  TFilePrinter* p = Create<TFilePrinter>(nullptr);
  explicit Player(const std::string& bytes) {
    // The write leaves the stream at its end and nothing rewinds it here; finding the header is
    // left to the player.
    m->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    p->SetStreamMode(smUser);
    p->SetStream(m);
  }
  ~Player() {
    // The player goes first because it still holds the stream; freeing the stream before it would
    // leave it with a dangling pointer.
    p->free();
    m->free();
  }
  TFilePrinter* operator->() { return p; }
};

// Joins the text of the page's TextOut calls in drawing order, without separators. Other drawing
// calls are passed over, so a test compares what is read on the page and not how it was drawn.
std::string Texts(const platform::FakePage& page) {
  std::string all;
  for (const auto& c : page.Calls)
    if (c.Op == TCanvasOp::TextOut) all += c.Text;
  return all;
}

std::vector<std::string> PageTexts(const platform::FakeDocument& doc) {
  std::vector<std::string> out;
  for (const auto& p : doc.Pages) out.push_back(Texts(p));
  return out;
}

// Each case plays the same four pages afresh. A non-empty list goes with the range 0, 0, and a
// range end beyond the last page stops at it: 3 to 9999 gives pages 3 and 4.
TEST(SnapshotPlayer, PlaysRangesListsAndReverseOrder) {
  FakePrinters printers(OnePrinter(), "Alpha");
  Builder b;
  b.Header(4);
  b.Pages(4);
  struct Case {
    std::string list;
    int32_t first, last;
    std::vector<std::string> pages;
  };
  const std::vector<Case> cases = {
      {"", 0, 0, {"page 1", "page 2", "page 3", "page 4"}},
      {"", 2, 3, {"page 2", "page 3"}},
      {"", 3, 9999, {"page 3", "page 4"}},
      {"A,R", 0, 0, {"page 4", "page 3", "page 2", "page 1"}},
      {"R", 0, 0, {}},  // the letter alone selects no page
      {"1-3,r", 0, 0, {"page 3", "page 2", "page 1"}},
      {"1,3-4", 0, 0, {"page 1", "page 3", "page 4"}},
      {"4", 0, 0, {"page 4"}},
  };
  for (const Case& c : cases) {
    // The service collects documents across jobs; without the clearing, index 0 below would still
    // be the first case's document.
    printers.service->Documents.clear();
    Player p(b.b);
    p->PageList = c.list;
    p->PrintRange(c.first, c.last, 0);
    // One document is expected even for the list "R", which selects no page: the job still begins
    // and ends, with an empty page list.
    ASSERT_EQ(printers.service->Documents.size(), 1u) << c.list;
    const auto& doc = printers.service->Documents[0];
    EXPECT_EQ(PageTexts(doc), c.pages) << "list '" << c.list << "' " << c.first << "-" << c.last;
    EXPECT_EQ(doc.Title, "Crafted");
    EXPECT_TRUE(doc.Ended);
    EXPECT_FALSE(p->Printing());
  }
}

// A snapshot file plays the same in every file mode as from a stream, also
// when the pages run backwards through a file larger than the read buffer.
TEST(SnapshotPlayer, FileModesPlayAsTheStreamDoes) {
  FakePrinters printers(OnePrinter(), "Alpha");
  Builder b;
  b.Header(3000);
  b.Pages(3000);
  // Guards the premise of the test. A page takes about 36 to 39 bytes here, so 3000 of them come
  // to well over 100,000; a smaller file could fit the buffer whole and never make the player read
  // backwards across it.
  ASSERT_GT(b.b.size(), 65536u);
  const std::string path = ::testing::TempDir() + "zf_player_modes.qdr";
  {
    // The inner scope frees the file stream before any player opens the path.
    TOwned<TFileStream> f(Create<TFileStream>(path, static_cast<uint16_t>(fmCreate)));
    f->WriteBuffer(b.b.data(), static_cast<int64_t>(b.b.size()));
  }
  // A guard and not a plain call at the end, because a failing ASSERT returns from the test at
  // once and would leave the file behind.
  TScopeGuard removeFile{[&] { std::remove(path.c_str()); }};
  const std::vector<std::string> lists = {"", "A,R", "2990-3000,1-3,r"};
  for (const std::string& list : lists) {
    printers.service->Documents.clear();
    {
      // The stream's playback comes first, so it is document 0 and serves as the reference for the
      // three file modes, which become documents 1 to 3.
      Player p(b.b);
      p->PageList = list;
      p->PrintRange(0, 0, 0);
    }
    for (TStreamMode mode : {smMemory, smFile, smTempFile}) {
      TOwned<TFilePrinter> p(Create<TFilePrinter>(nullptr));
      p->SetStreamMode(mode);
      p->FileName = path;
      p->PageList = list;
      p->PrintRange(0, 0, 0);
    }
    ASSERT_EQ(printers.service->Documents.size(), 4u) << list;
    const std::vector<std::string> expected = PageTexts(printers.service->Documents[0]);
    // The conditional covers the whole "or": the empty list and "A,R" play all 3000 pages, while
    // "2990-3000,1-3,r" plays 11 + 3 = 14.
    EXPECT_EQ(expected.size(), list.empty() || list == "A,R" ? 3000u : 14u) << list;
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(PageTexts(printers.service->Documents[i]), expected) << list << " " << i;
  }
}

// Every setting differs from the value the printer shows when its own are kept, so the two blocks
// cannot pass by coincidence: 3 copies against 1, lower bin against automatic, duplex against
// simplex.
TEST(SnapshotPlayer, HeaderPrinterSettingsUnlessKept) {
  FakePrinters printers(OnePrinter(), "Alpha");
  Builder::Settings s;
  s.Bin = platform::DMBIN_LOWER;
  s.Collate = 1;
  s.Duplex = 2;
  s.Copies = 3;
  s.Paper = 5;  // Legal
  s.Orientation = 0;
  Builder b;
  b.Header(1, s, 8.5f, 14.0f);
  b.Pages(1);
  {
    Player p(b.b);
    p->Start();
    const platform::DevMode& m = printers.service->Documents.at(0).Mode;
    EXPECT_EQ(m.DefaultSource, platform::DMBIN_LOWER);
    EXPECT_EQ(m.Collate, 1);
    EXPECT_EQ(m.Duplex, platform::DMDUP_HORIZONTAL);
    EXPECT_EQ(m.Copies, 3);
    EXPECT_EQ(m.PaperSize, 5);
  }
  // Both blocks print on the one global device. It is reset between them so that the values
  // checked next are the printer's own and not left over from the first play.
  GlobalDevice().Reset();
  {
    // Kept: the printer's own copies, bin, collation and duplex; the paper is
    // the snapshot's still. Copies given to the job win over both.
    Player p(b.b);
    p->KeepPrinterSettings = true;
    p->Start();
    // The documents are not cleared in this test, so the indexes go on counting: 0 is the play
    // above, 1 this one, 2 the PrintRange below.
    const platform::DevMode& m = printers.service->Documents.at(1).Mode;
    EXPECT_EQ(m.DefaultSource, platform::DMBIN_AUTO);
    EXPECT_EQ(m.Collate, 0);
    EXPECT_EQ(m.Duplex, platform::DMDUP_SIMPLEX);
    EXPECT_EQ(m.Copies, 1);
    EXPECT_EQ(m.PaperSize, 5);
    // The third argument is the number of copies. Here 2 overrides both the header's 3 and the
    // printer's 1; the other tests pass 0, which gives no count.
    p->PrintRange(0, 0, 2);
    EXPECT_EQ(printers.service->Documents.at(2).Mode.Copies, 2);
  }
}

TEST(SnapshotPlayer, TheRecordedOutputFileIsTakenOnlyFromTheJobsOwnSnapshot) {
  FakePrinters printers(OnePrinter(), "Alpha");
  Builder::Settings s;
  s.OutputFile = "/tmp/zf-not-to-be-written.pdf";
  Builder b;
  b.Header(1, s);
  b.Pages(1);
  // The false case runs first, so an empty name there cannot owe anything to a run that had taken
  // the recorded one.
  for (bool own : {false, true}) {
    printers.service->Documents.clear();
    Player p(b.b);
    p->SnapshotFromThisJob = own;
    p->Start();
    EXPECT_EQ(printers.service->Documents.at(0).OutputFile, own ? s.OutputFile : "") << own;
    p->SetOutputFile("");
  }
}

TEST(SnapshotPlayer, OrientationRecordTurnsTheFollowingPages) {
  FakePrinters printers(OnePrinter(), "Alpha");
  Builder b;
  Builder::Settings portrait;
  // Set explicitly because the builder's default is 1, the same value that record 87 carries below
  // for landscape; the job has to start in portrait for the turn to show.
  portrait.Orientation = 0;
  b.Header(3, portrait);
  const int32_t p1 = b.Page(1);
  b.LeftText(1, 1, "one");
  b.Byte(82);
  const int32_t p2 = b.Page(2, p1);
  // A page record is the code byte, the previous link at offset 1 and the next link at offset 5.
  // The next page's position is known only once that page is written, so the link is patched in
  // afterwards.
  b.PatchInt(p1 + 5, p2);
  b.LeftText(1, 1, "two");
  // The record stands inside page 2, before its end code 82, yet page 2 must stay portrait: the
  // turn takes effect when page 3 begins.
  b.Byte(87), b.Byte(1);  // landscape from the next page
  b.Byte(82);
  const int32_t p3 = b.Page(3, p2, 0, 11.0f, 8.5f);
  b.PatchInt(p2 + 5, p3);
  b.LeftText(1, 1, "three");
  b.Byte(82);
  Player p(b.b);
  p->Start();
  const auto& doc = printers.service->Documents.at(0);
  ASSERT_EQ(PageTexts(doc), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(doc.Pages[0].Mode.Orientation, platform::DMORIENT_PORTRAIT);
  EXPECT_EQ(doc.Pages[1].Mode.Orientation, platform::DMORIENT_PORTRAIT);
  EXPECT_EQ(doc.Pages[2].Mode.Orientation, platform::DMORIENT_LANDSCAPE);
}

// (A negative count is damage: the decoder refuses it with a read error.)
TEST(SnapshotPlayer, RawDataReachesTheDeviceACountOfZeroPassesNothingAndKind4IsSkipped) {
  FakePrinters printers(OnePrinter(), "Alpha");
  Builder b;
  b.Header(1);
  b.Page(1);
  // Raw data comes in two forms: record 30 holds a short string with a one-byte length, record 31
  // a 32-bit count followed by that many bytes.
  b.Byte(30), b.Str("AB");
  b.Byte(31), b.Int(0);
  b.Byte(31), b.Int(2), b.b += "xy";
  // The size 3 is exactly what Str("ab") writes, a length byte and two characters; two floats
  // follow. The skip has to pass over all of it, or the text record after it would be decoded from
  // the wrong byte.
  b.Byte(5), b.Byte(4), b.Int(3), b.Str("ab"), b.Float(1), b.Float(1);  // a graphic of another class
  b.LeftText(1, 1, "after");
  b.Byte(82);
  Player p(b.b);
  p->Start();
  const auto& doc = printers.service->Documents.at(0);
  // The device receives a 16-bit length, low byte first, and then the data. The explicit size 4
  // keeps the zero byte from ending the string, and the literals are split because A and B are hex
  // digits that \x00 would otherwise absorb. Two entries for three records show that the zero
  // count passed nothing.
  EXPECT_EQ(doc.PassThrough, (std::vector<std::string>{std::string("\x02\x00" "AB", 4), std::string("\x02\x00" "xy", 4)}));
  EXPECT_EQ(PageTexts(doc), std::vector<std::string>{"after"});
  for (const auto& c : doc.Pages.at(0).Calls) EXPECT_NE(c.Op, TCanvasOp::Draw);
}

// Plays a single "x" in 12-point Arial with the given sample width and returns the height of the
// font it was drawn in, so that only the sample width varies between the checks.
TEST(SnapshotPlayer, FontFittingNarrowsTheFontOnlyForAUsableSampleWidth) {
  FakePrinters printers(OnePrinter(), "Alpha");
  auto heightFor = [&](float sample) {
    Builder b;
    b.Header(1);
    b.Page(1);
    b.Byte(51), b.Str("Arial");
    // Record 54 carries the font size in inches, 12/72, and then the width the writer measured for
    // its sample text.
    b.Byte(54), b.Float(12.0f / 72), b.Float(sample);
    b.LeftText(1, 1, "x");
    b.Byte(82);
    printers.service->Documents.clear();
    Player p(b.b);
    p->Start();
    const auto& calls = printers.service->Documents.at(0).Pages.at(0).Calls;
    // The absolute value is taken because a font height may be negative, the Windows way of giving
    // the character height without internal leading.
    for (const auto& c : calls)
      if (c.Op == TCanvasOp::TextOut) return std::abs(c.Font.Height);
    // Stands for "no text was drawn". The check for 50 catches it at full size, and the lower
    // bound of 10 catches it for the narrowed font.
    return -1;
  };
  const int32_t full = heightFor(100);  // wider than any sample text at 12 points
  EXPECT_EQ(full, 50);                  // 12 points at 300 dpi
  EXPECT_LT(heightFor(3.0f), full);     // a narrower writer's font
  EXPECT_GT(heightFor(3.0f), 10);
  EXPECT_EQ(heightFor(0), full);
  EXPECT_EQ(heightFor(-1), full);
}

// Text lines of a page by baseline: the texts drawn on it in order, and
// the pixels from the start of the first to the end of the last.
struct TextLine {
  std::string text;
  // Starts as an empty span turned inside out, so the first text on the line sets both ends
  // through min and max.
  int32_t start = INT32_MAX, end = INT32_MIN;
};

// The baseline is the key of an ordered map, so two pages give their lines in the same order from
// top to bottom and can be compared pair by pair.
std::map<int32_t, TextLine> TextLines(const platform::FakePage& page) {
  std::map<int32_t, TextLine> lines;
  for (const auto& c : page.Calls) {
    if (c.Op != TCanvasOp::TextOut) continue;
    const uint32_t h = c.TextAlign & TA_HMASK;
    const int32_t x = c.Args[0], w = c.TextWidth;
    // The recorded x is the anchor of the alignment, not always the left edge. With x = 600 and a
    // width of 200, right-aligned text covers 400 to 600, centred text 500 to 700 and left-aligned
    // text 600 to 800.
    const int32_t start = h == TA_RIGHT ? x - w : (h == TA_CENTER ? x - w / 2 : x);
    TextLine& line = lines[c.Args[1]];
    line.text += c.Text;
    line.start = std::min(line.start, start);
    line.end = std::max(line.end, start + w);
  }
  return lines;
}

// Text recorded for exact positioning comes back as justified text, spread
// word by word over the width the writer measured. Played back, every line
// reads as it was printed (each blank drawn once) and covers the same pixels.
TEST(SnapshotPlayer, PositionedTextReplaysAsPrintedDirectly) {
  FakePrinters printers(OnePrinter(), "Alpha");
  // Takes the common base class, so the very same calls drive the direct printer and the snapshot
  // writer and a difference can only come from recording and playback.
  const auto body = [](TBaseReport& r) {
    r.SetFont("Arial", 12);
    r.NewLine();
    r.PrintLeft("Page 3", 1);
    r.NewLine();
    r.PrintLeft("two  blanks and  more", 1);
    r.NewLine();
    r.PrintCenter("a centred line", 4);
    r.NewLine();
    r.PrintRight("ends at six", 6);
  };
  auto* direct = Create<TPrintwick>(nullptr);
  direct->OnPrint = [&](TObject*) { body(*direct); };
  direct->Execute();
  direct->free();

  auto* m = Create<TMemoryStream>();
  auto* f = Create<TReportFiler>(nullptr);
  // Has to be set before Execute, as it decides how the text is recorded.
  f->AccuracyMethod = amPositioning;
  f->StreamMode = smUser;
  f->SetStream(m);
  f->OnPrint = [&](TObject*) { body(*f); };
  f->Execute();
  // The writer is freed before the player reads, but the stream belongs to the test and lives
  // until both are done with it.
  f->free();
  {
    auto* p = Create<TFilePrinter>(nullptr);
    p->SetStreamMode(smUser);
    p->SetStream(m);
    p->Execute();
    p->free();
  }
  m->free();

  const auto& docs = printers.service->Documents;
  ASSERT_EQ(docs.size(), 2u);
  ASSERT_EQ(docs[0].Pages.size(), 1u);
  ASSERT_EQ(docs[1].Pages.size(), 1u);
  const auto printed = TextLines(docs[0].Pages[0]), replayed = TextLines(docs[1].Pages[0]);
  ASSERT_EQ(printed.size(), 4u);
  // Must stop the test on a mismatch: the loop below moves two iterators together and checks only
  // the first for its end.
  ASSERT_EQ(replayed.size(), printed.size());
  for (auto a = printed.begin(), b = replayed.begin(); a != printed.end(); ++a, ++b) {
    EXPECT_EQ(b->first, a->first);
    EXPECT_EQ(b->second.text, a->second.text);
    // One pixel of tolerance, because the replayed line is placed word by word and its positions
    // are rounded to whole pixels; the baseline and the text have to match exactly.
    EXPECT_NEAR(b->second.start, a->second.start, 1) << a->second.text;
    EXPECT_NEAR(b->second.end, a->second.end, 1) << a->second.text;
  }
}

TEST(SnapshotPlayer, WithoutPrintersOneMessageAndTheJobEndsAborted) {
  FakePrinters printers({});
  CapturedMessages messages;
  Builder b;
  b.Header(1);
  b.Pages(1);
  Player p(b.b);
  EXPECT_NO_THROW(p->Execute());
  // Comparing the whole list also proves that the message is shown only once.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"No printers are defined, aborting print job."});
  EXPECT_TRUE(p->Aborted());
  EXPECT_FALSE(p->Printing());
}

TEST(SnapshotPlayer, UnopenableFileShowsTheMessageAndRaisesNothing) {
  FakePrinters printers(OnePrinter(), "Alpha");
  CapturedMessages messages;
  for (TStreamMode mode : {smMemory, smFile, smTempFile}) {
    auto* p = Create<TFilePrinter>(nullptr);
    p->SetStreamMode(mode);
    p->FileName = "/nonexistent/zf/report.qdr";
    EXPECT_NO_THROW(p->Execute());
    EXPECT_EQ(p->SnapshotTotalPages(), 0);
    p->free();
  }
  // Two messages for each of the three modes, from running the job and then asking for the page
  // count: neither call raises, and a failed open is not remembered as a success.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>(6, "Error initializing input stream \"/nonexistent/zf/report.qdr\". No such file or directory"));
  EXPECT_TRUE(printers.service->Documents.empty());
  auto* p = Create<TFilePrinter>(nullptr);
  // A missing stream in user mode is a mistake of the calling code, so unlike an unopenable file
  // it raises an exception.
  p->SetStreamMode(smUser);
  try {
    p->Execute();
    ADD_FAILURE() << "no error";
  } catch (const EPrintwick& e) {
    EXPECT_STREQ(e.what(), "StreamMode is smUser but Stream is nil");
  }
  p->free();
}

// The message is translated as a format and the file name put in after:
// the name never reaches the translation and is never read as a format.
TEST(SnapshotPlayer, UnopenableFileMessageTranslatesTheFormatNotTheName) {
  FakePrinters printers(OnePrinter(), "Alpha");
  // Static because the hook's lambda captures nothing and can reach only variables of static
  // storage. They outlive the test body, hence the clearing before use when the test is repeated.
  static std::vector<std::string> asked;
  static std::string translation;
  asked.clear();
  // Puts the previous hook back however the test ends; later tests would otherwise go on
  // translating through this one.
  TRestoreOnExit<TTransFunc> restoreHook(TransHook);
  TransHook = [](const std::string& s) {
    asked.push_back(s);
    return s == "Error initializing input stream \"%s\"" ? translation : s;
  };
  struct Case {
    std::string translation, shown;
  };
  // The name holds %d and %s on purpose: were it ever read as a format, the shown message would no
  // longer contain it unchanged.
  const std::string name = "/nonexistent/zf/100%d %s.qdr";
  const std::vector<Case> cases = {
      {"Eingabestrom \"%s\" nicht lesbar", "Eingabestrom \"" + name + "\" nicht lesbar. No such file or directory"},
      // A translation that cannot take the name: the original text.
      {"Eingabestrom %d", "Error initializing input stream \"" + name + "\". No such file or directory"},
  };
  for (const Case& c : cases) {
    translation = c.translation;
    CapturedMessages messages;
    auto* p = Create<TFilePrinter>(nullptr);
    p->SetStreamMode(smFile);
    p->FileName = name;
    EXPECT_NO_THROW(p->Execute());
    p->free();
    EXPECT_FALSE(messages.Texts().empty());
    for (const std::string& text : messages.Texts()) EXPECT_EQ(text, c.shown);
  }
  EXPECT_FALSE(asked.empty());
  for (const std::string& s : asked) EXPECT_EQ(s.find("/nonexistent/zf/"), std::string::npos) << s;
}

// A message pump whose first round is slow (the user reaching for Cancel)
// and whose second presses it: pumping is rate-limited, yet the Cancel
// reaches the job at the next round.
class CancellingServices : public platform::UiServices {
 public:
  TBaseReport* report = nullptr;
  int pumps = 0;
  void ProcessMessages() override {
    // Rounds before the report is set, or after it is cleared, are neither counted nor acted on.
    if (!report) return;
    // Sleeping a little longer than the interval makes the next call to ProcessMessages due for a
    // real round; without it the short job could end before a second one came.
    if (++pumps == 1) std::this_thread::sleep_for(TBaseReport::kPumpInterval + std::chrono::milliseconds(5));
    else if (pumps == 2) report->Abort();
  }
};

TEST(SnapshotPlayer, ACancelInTheMessagePumpAbortsTheJob) {
  FakePrinters printers(OnePrinter(), "Alpha");
  auto services = std::make_unique<CancellingServices>();
  // Taken before the move, since the installed services then own the object. The pointer is good
  // only until the previous services are put back at the end.
  CancellingServices* pump = services.get();
  auto previous = platform::InstallServices(std::move(services));
  Builder b;
  b.Header(3);
  b.Pages(3);
  {
    Player p(b.b);
    pump->report = p.p;
    p->Start();
    // The pump outlives the player in this test, so its pointer is cleared before the player is
    // freed.
    pump->report = nullptr;
    EXPECT_GE(pump->pumps, 2);
    const auto& doc = printers.service->Documents.at(0);
    // Three pages were there to print; the abort arrives in time to keep the second from
    // appearing.
    EXPECT_EQ(PageTexts(doc), std::vector<std::string>{"page 1"});
    EXPECT_TRUE(doc.Aborted);
    EXPECT_TRUE(p->Aborted());
  }
  platform::InstallServices(std::move(previous));
}

class CountingServices : public platform::UiServices {
 public:
  int pumps = 0;
  void ProcessMessages() override { ++pumps; }
};

TEST(SnapshotPlayer, MessagesArePumpedAtMostOnceEveryInterval) {
  auto services = std::make_unique<CountingServices>();
  CountingServices* counter = services.get();
  auto previous = platform::InstallServices(std::move(services));
  auto* report = Create<TFilePrinter>(nullptr);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20000; ++i) report->ProcessMessages();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(counter->pumps, 1);
  // The division of two durations gives a whole number, rounded down. A first round may come at
  // once and each later one a full interval after the last, so a loop lasting 3.5 intervals allows
  // at most 1 + 3 = 4.
  EXPECT_LE(counter->pumps, 1 + elapsed / TBaseReport::kPumpInterval);
  report->free();
  platform::InstallServices(std::move(previous));
}

// Damaged files end in a clear error, with the document ended and the
// player idle again; none hangs or allocates what the file claims.
TEST(SnapshotPlayer, DamagedSnapshotsRaiseClearErrors) {
  FakePrinters printers(OnePrinter(), "Alpha");
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  std::vector<Case> cases;
  {
    Builder b;  // two pages linked to each other both ways, five claimed
    // Claiming five pages keeps the page count from ending the walk early: only noticing the cycle
    // can stop it.
    b.Header(5);
    const int32_t p1 = b.Page(1);
    b.Byte(82);
    const int32_t p2 = b.Page(2, p1, p1);
    b.Byte(82);
    // Offset 1 is the previous link and offset 5 the next one, so page 1 now names page 2 in both
    // directions.
    b.PatchInt(p1 + 1, p2);
    b.PatchInt(p1 + 5, p2);
    cases.push_back({"cyclic links", b.b, TFilePrinter::kBrokenPages});
  }
  {
    Builder b;  // the second page links back to the first as its next
    b.Header(3);
    const int32_t p1 = b.Page(1);
    b.Byte(82);
    const int32_t p2 = b.Page(2, p1, p1);
    b.PatchInt(p1 + 5, p2);
    b.Byte(82);
    cases.push_back({"link backwards", b.b, TFilePrinter::kBrokenPages});
  }
  {
    Builder b;  // pages there, but the header counts none
    b.Header(0);
    b.Page(1);
    b.Byte(82);
    cases.push_back({"no pages", b.b, TFilePrinter::kBrokenPages});
  }
  {
    Builder b;
    b.Header(1);
    b.Page(1);
    // Claims 2,147,483,647 bytes with none behind them. The expected outcome is an ordinary read
    // error, not a failed allocation.
    b.Byte(31), b.Int(0x7FFFFFFF);
    cases.push_back({"2 GB count", b.b, "Stream read error"});
  }
  {
    Builder b;
    b.Header(1);
    b.Page(1);
    b.Byte(47);
    cases.push_back({"unknown code", b.b, "Unexpected code found in report file."});
  }
  {
    Builder b;
    b.Byte('A');
    cases.push_back({"header", b.b, "Unexpected header code found in report file."});
  }
  {
    Builder b;  // a value that refers to itself, on the second page
    b.Header(2);
    const int32_t p1 = b.Page(1);
    b.LeftText(1, 1, "first");
    b.Byte(82);
    const int32_t p2 = b.Page(2, p1);
    b.PatchInt(p1 + 5, p2);
    b.Byte(37), b.Str("Self");
    // The offset of the value's own first byte, taken before it is written. The position stored
    // after 254 leads back to it, so following the reference arrives where it began.
    const int32_t self = static_cast<int32_t>(b.b.size());
    b.Byte(4), b.Byte(254), b.Int(self);
    b.Byte(82);
    cases.push_back({"looping value", b.b, "Unexpected code found in report file."});
  }
  for (const Case& c : cases) {
    printers.service->Documents.clear();
    Player p(c.bytes);
    try {
      p->Execute();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.message) << c.what;
    }
    // The player is still alive here, outside the try block, so its state after the exception can
    // be checked along with that of the shared device.
    EXPECT_FALSE(p->Printing()) << c.what;
    EXPECT_FALSE(GlobalDevice().Printing) << c.what;
    for (const auto& d : printers.service->Documents) EXPECT_TRUE(d.Ended || d.Aborted) << c.what;
  }
}

TEST(SnapshotPlayer, AVariableWhoseValueNamesItselfEnds) {
  FakePrinters printers(OnePrinter(), "Alpha");
  Builder b;
  b.Header(1);
  b.Page(1);
  const std::string selfVar = std::string("\xFD$PKCV\xFC") + "Loop" + "\xFB";
  b.Byte(37), b.Str("Loop");
  // The token is 12 bytes long (6 for the lead, one delimiter, 4 for the name, one delimiter), so
  // with the leading "x" both length bytes are 13.
  b.Byte(static_cast<uint8_t>(selfVar.size() + 1)), b.Byte(static_cast<uint8_t>(selfVar.size() + 1));
  b.b += "x" + selfVar;
  b.LeftText(1, 2, "v=" + selfVar);
  b.Byte(82);
  Player p(b.b);
  p->Start();
  const auto& page = printers.service->Documents.at(0).Pages.at(0);
  std::vector<std::string> texts;
  for (const auto& c : page.Calls)
    if (c.Op == TCanvasOp::TextOut) texts.push_back(c.Text);
  ASSERT_EQ(texts.size(), 1u);
  // Each expansion puts one more "x" before the token: "v=" becomes "v=x", then "v=xx". Two of
  // them show that nested variables are expanded, and the size limit shows that the expansion
  // stops.
  EXPECT_EQ(texts[0].substr(0, 4), "v=xx");
  EXPECT_LT(texts[0].size(), 64u);
}

TEST(SnapshotPlayer, GotoPageRecordLandsOnTheNearestEnd) {
  FakePrinters printers(OnePrinter(), "Alpha");
  Builder b;
  b.Header(3);
  b.Pages(3);
  Player p(b.b);
  ASSERT_EQ(p->SnapshotTotalPages(), 3);
  ASSERT_TRUE(p->OpenStream());
  // Zero lands on the first page, while -1 and numbers past the end land on the last. The order of
  // the requests makes the player move both forwards and backwards through the links.
  for (auto [ask, lands] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {7, 3}, {2, 2}, {-1, 3}, {1, 1}}) {
    p->GotoPageRecord(ask);
    EXPECT_EQ(p->CurrentPage(), lands) << ask;
  }
}

}  // namespace
}  // namespace zefa
