// Direct printing to real CUPS queues (scripts/start-cups.sh sets them up):
// Q writes each job as a PDF through cups-pdf, Q2 has input slots and duplex.
// What was printed is read back with poppler's tools and ipptool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/print_service.h"
#include "runtime/classes/exceptions.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/print/canvas_report.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/job/report_system.h"
#include "runtime/output/snapshot/snapshot_player.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "runtime/classes/streams.h"
#include "snapshot_builder.h"
#include "runtime/output/tests/cups_queue.h"

namespace zefa {
namespace {

namespace fs = std::filesystem;

using zefa::testing::PdfDir;
using zefa::testing::Shell;

// The CUPS service with the test queues, or a skip with the reason.
class CupsTest : public ::testing::Test {
 protected:
  // The device is reset after the new service is in place, so the printer names are read and the
  // test begins with no settings chosen under the former service. The skip comes last on purpose:
  // gtest still runs TearDown after a skip in SetUp, and by then previous_ holds the service to
  // put back.
  void SetUp() override {
    previous_ = platform::InstallPrintService(platform::MakeCupsPrintService());
    GlobalDevice().Reset();
    const auto names = platform::PrintServices().Printers();
    auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    if (!has("Q") || !has("Q2"))
      GTEST_SKIP() << "CUPS is not running with the test queues Q and Q2 (run scripts/start-cups.sh as root)";
  }
  // Undoes SetUp in reverse: the device is reset while the CUPS service is still installed, then
  // the earlier service returns, then the device is reset again so that it starts afresh on that
  // one.
  void TearDown() override {
    GlobalDevice().Reset();
    platform::InstallPrintService(std::move(previous_));
    GlobalDevice().Reset();
  }

  // The process id and a counter that rises through the whole run keep names apart, both between
  // jobs and between test processes, for example zf_direct_4711_1 and then zf_replay_4711_2. The
  // tests also build the names of their temporary files from it.
  static std::string Title(const std::string& what) {
    static int n = 0;
    return "zf_" + what + "_" + std::to_string(getpid()) + "_" + std::to_string(++n);
  }

  // Waits until the job has completed and answers its PDF (empty on time-out).
  // cups-pdf names the file from the title and ends it with "-job_<id>".
  static std::string WaitForPdf(const std::string& queue, int job) {
    // The text before the number is part of the match, so job 2 looks for "-job_2.pdf" and does
    // not take "-job_12.pdf" for its own.
    const std::string suffix = "-job_" + std::to_string(job) + ".pdf";
    // 240 rounds with a pause of 250 ms make about 60 seconds, plus the time the ipptool calls
    // take. A job that ends in another state than "completed" uses up the whole wait.
    for (int i = 0; i < 240; ++i) {
      // An attribute that is absent reads as an empty string, so a failed or early query counts as
      // not yet completed. A completed job whose file is not there yet is polled again too.
      if (JobAttributes(queue, job)["job-state"] == "completed") {
        // With the error code, a folder that cannot be opened gives an empty loop instead of an
        // exception, and the next round tries again.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(PdfDir(), ec)) {
          const std::string name = e.path().filename().string();
          if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return e.path().string();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return {};
  }

  // Asks the scheduler through ipptool and keeps the output lines of the form "name (type) =
  // value": "copies (integer) = 2" becomes attrs["copies"] = "2". Other lines, error text
  // included, are dropped, so a failed query answers an empty map. If a name comes twice, the
  // later value stands.
  static std::map<std::string, std::string> JobAttributes(const std::string& queue, int job) {
    std::map<std::string, std::string> attrs;
    const std::string out = Shell("ipptool -tv -d job_id=" + std::to_string(job) + " ipp://localhost/printers/" + queue +
                                " '" ZF_TEST_DATA "/get-job-attributes.test' 2>&1");
    static const std::regex line(R"(^\s*([A-Za-z-]+) \([^)]*\) = (.*)$)");
    std::smatch m;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
      if (std::regex_match(l, m, line)) attrs[m[1]] = m[2];
    return attrs;
  }

 private:
  // Owns the service that was installed before the test, until TearDown hands it back.
  std::unique_ptr<platform::PrintService> previous_;
};

// A word and its box in PDF points, 72 to the inch. As pdftotext reports them, y grows downwards
// from the top of the page, so yMax is the lower edge.
struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// Reads the boxes of a single page, counted from 1, by giving it as both first and last page. If
// pdftotext fails, its message is discarded and the result is empty, which callers notice as
// missing words.
std::vector<Word> Words(const std::string& pdf, int page = 1) {
  std::vector<Word> words;
  const std::string out =
      Shell("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
  return words;
}

// Answers the first word whose text is exactly equal, or null. The pointer goes into the caller's
// vector, so that vector must be a named variable that outlives its use, not the temporary result
// of Words.
const Word* Find(const std::vector<Word>& words, const std::string& text) {
  for (const auto& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

// The report's words: left at 1 inch, right-aligned at 7.5, centred on
// 4.25, baselines at 2 and 3 inches (drawn one device pixel below YPos).
void PrintKnownWords(TBaseReport& r) {
  r.SetFont("Arial", 12);
  r.SetYPos(2);
  r.PrintLeft("LEFTWORD", 1);
  r.PrintRight("RIGHTWORD", 7.5);
  r.PrintCenter("MIDDLE", 4.25);
  r.SetYPos(3);
  r.PrintLeft("SECOND", 1);
}

// Descent is how far below the baseline the word boxes of the PDF end.
void ExpectKnownWords(const std::string& pdf, int dpi, double descent) {
  const std::vector<Word> words = Words(pdf);
  const Word* left = Find(words, "LEFTWORD");
  const Word* right = Find(words, "RIGHTWORD");
  const Word* middle = Find(words, "MIDDLE");
  const Word* second = Find(words, "SECOND");
  // A failed ASSERT leaves this helper but not the test that called it, so the caller still goes
  // on to remove its file.
  ASSERT_TRUE(left && right && middle && second) << Shell("pdftotext -bbox '" + pdf + "' -");
  // One device pixel in points: at 300 dpi it is 72 / 300 = 0.24. The baselines are expected lower
  // by this amount.
  const double px = 72.0 / dpi;
  // Expected places are inches times 72: 1 gives 72, 7.5 gives 540 and 4.25 gives 306. The
  // baselines at 2 and 3 inches give 144 and 216.
  EXPECT_NEAR(left->xMin, 72, 0.5);
  EXPECT_NEAR(right->xMax, 540, 0.5);
  EXPECT_NEAR((middle->xMin + middle->xMax) / 2, 306, 0.5);
  EXPECT_NEAR(second->xMin, 72, 0.5);
  // The lower edge of the box less the descent is the baseline, which is what SetYPos sets;
  // comparing the edge itself would make the result depend on the font in the PDF.
  EXPECT_NEAR(left->yMax - descent, 144 + px, 0.5);
  EXPECT_NEAR(right->yMax - descent, 144 + px, 0.5);
  EXPECT_NEAR(second->yMax - descent, 216 + px, 0.5);
}

TEST_F(CupsTest, DirectPrintPlacesTextWhereTheReportPutIt) {
  auto* report = Create<TPrintwick>(nullptr);
  ASSERT_TRUE(report->SelectPrinter("Q"));
  report->Title = Title("direct");
  report->OnPrint = [&](TObject*) { PrintKnownWords(*report); };
  report->Execute();
  report->free();
  // The id is read right after Execute, since a later job would replace it. It is the link from
  // the report to its PDF, whose name ends with it.
  const int job = platform::LastCupsJobId();
  ASSERT_GT(job, 0);
  const std::string pdf = WaitForPdf("Q", job);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << job << " in " << PdfDir();
  // The spooler's fonts carry no descent: the boxes end on the baselines.
  ExpectKnownWords(pdf, GlobalDevice().XDPI(), 0);
  fs::remove(pdf);
}

TEST_F(CupsTest, NativeOutputIntoAFile) {
  const fs::path out = fs::temp_directory_path() / (Title("native") + ".pdf");
  // Kept to show afterwards that the job went into the file: a job sent to the queue would change
  // the last id.
  const int before = platform::LastCupsJobId();
  auto* report = Create<TPrintwick>(nullptr);
  ASSERT_TRUE(report->SelectPrinter("Q"));
  report->SetOutputFile(out.string());
  report->OnPrint = [&](TObject*) { PrintKnownWords(*report); };
  report->Execute();
  report->free();
  // The report is already freed, so the file name is cleared at the shared device, where it could
  // otherwise send a later job into the file.
  GlobalDevice().SetOutputFile("");
  EXPECT_EQ(platform::LastCupsJobId(), before) << "a file job reached the queue";
  ASSERT_TRUE(fs::exists(out));
  // The embedded face (Liberation Sans) descends 434/2048 em below the baseline.
  ExpectKnownWords(out.string(), GlobalDevice().XDPI(), 12 * 434.0 / 2048);
  fs::remove(out);
}

// Page 2 of three is landscape: requested while page 1 prints, it applies
// from the next page.
void PrintTurnedSecondPage(TPrintwick& report) {
  // The return value says whether another page follows, so the job ends after page 3. Page 2 asks
  // for portrait again, which turns page 3 back, and page 3 leaves portrait set, so the same
  // report can run a second time from the same start.
  report.OnPrintPage = [&](TObject*, int& page) {
    report.PrintLeft("page" + std::to_string(page), 1);
    report.SetOrientation(page == 1 ? poLandScape : poPortrait);
    return page < 3;
  };
  report.Execute();
}

TEST_F(CupsTest, OrientationChangesFromTheNextPage) {
  // Into a file: the document's own pages.
  const fs::path out = fs::temp_directory_path() / (Title("orientation") + ".pdf");
  auto* report = Create<TPrintwick>(nullptr);
  ASSERT_TRUE(report->SelectPrinter("Q"));
  report->SetOutputFile(out.string());
  PrintTurnedSecondPage(*report);
  // Clearing the name sends the second run of the same report to the queue instead of the file.
  report->SetOutputFile("");
  const std::string info = Shell("pdfinfo -f 1 -l 3 '" + out.string() + "'");
  // A4 is 595 x 842 points when rounded. The four spaces belong to pdfinfo's output, which pads
  // the page number to four places.
  EXPECT_NE(info.find("Page    1 size:  595 x 842 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  842 x 595 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    3 size:  595 x 842 pts"), std::string::npos) << info;
  fs::remove(out);

  // Through the queue: the spooler turns the landscape page onto the
  // portrait sheet, so only page 2's text runs upwards (a box taller than wide).
  report->Title = Title("orientation");
  PrintTurnedSecondPage(*report);
  report->free();
  const std::string pdf = WaitForPdf("Q", platform::LastCupsJobId());
  ASSERT_FALSE(pdf.empty());
  for (int p = 1; p <= 3; ++p) {
    const auto words = Words(pdf, p);
    const Word* w = Find(words, "page" + std::to_string(p));
    ASSERT_TRUE(w) << "page " << p;
    // A word such as "page1" is wider than tall when it runs across the sheet, so a box that is
    // taller than wide shows turned text.
    const bool upright = (w->xMax - w->xMin) > (w->yMax - w->yMin);
    EXPECT_EQ(upright, p != 2) << "page " << p;
  }
  fs::remove(pdf);
}

TEST_F(CupsTest, JobAttributesCarryTheDeviceMode) {
  auto* report = Create<TPrintwick>(nullptr);
  ASSERT_TRUE(report->SelectPrinter("Q2"));
  TPKPrinterDevice& dev = GlobalDevice();
  // Duplex and two copies are required of the queue first, so a queue set up without them fails
  // here and not later in a puzzling attribute comparison.
  ASSERT_TRUE(dev.CanDuplex());
  ASSERT_GE(dev.MaxCopies(), 2);
  report->SetCopies(2);
  dev.SetCollate(true);
  dev.SetDuplex(1);
  dev.GetDevMode()->PrintQuality = platform::DMRES_LOW;  // IPP has no "low": draft
  ASSERT_TRUE(dev.SelectBin("Manual", false));
  ASSERT_TRUE(report->SetPaperSize(9, 0, 0));
  report->Title = Title("attributes");
  report->OnPrint = [&](TObject*) { report->PrintLeft("attributes", 1); };
  report->Execute();
  report->free();
  const int job = platform::LastCupsJobId();
  // Waiting for the PDF also means that the job has completed before its attributes are read. The
  // file itself is not examined.
  ASSERT_FALSE(WaitForPdf("Q2", job).empty());
  // Not const, because the lookup with [] may insert. An attribute the scheduler did not report
  // then reads as empty and fails its comparison.
  auto attrs = JobAttributes("Q2", job);
  EXPECT_EQ(attrs["copies"], "2");
  EXPECT_EQ(attrs["multiple-document-handling"], "separate-documents-collated-copies");
  EXPECT_EQ(attrs["sides"], "two-sided-long-edge");
  EXPECT_EQ(attrs["media"], "A4");
  EXPECT_EQ(attrs["InputSlot"], "Manual");
  EXPECT_EQ(attrs["print-quality"], "draft");
}

TEST_F(CupsTest, RawPrinterDataIsAClearError) {
  auto* report = Create<TPrintwick>(nullptr);
  ASSERT_TRUE(report->SelectPrinter("Q"));
  report->SetOutputFile((fs::temp_directory_path() / (Title("raw") + ".pdf")).string());
  // The literal is in two parts because E is a hexadecimal digit: written as one, the escape would
  // run on and take the E in.
  report->OnPrint = [&](TObject*) { report->PrintData("\x1b" "E"); };
  try {
    report->Execute();
    // A failure that does not end the test, so the clean-up below still runs.
    ADD_FAILURE() << "no error";
  } catch (const EPrintwick& e) {
    EXPECT_EQ(std::string(e.what()), "Raw printer data cannot be sent to this printer.");
  }
  // The error must also end the job on the shared device, or the next test would find it still
  // printing.
  EXPECT_FALSE(GlobalDevice().Printing);
  // The file is removed before the name is cleared, since the name is taken from the report. If no
  // file was written, the removal does nothing.
  fs::remove(report->OutputFile());
  report->SetOutputFile("");
  report->free();
}

// ---- Snapshots played to the queues ------------------------------------------------

// Records a job on the snapshot writer (for the selected printer) into memory.
TMemoryStream* Record(const std::string& title, const std::function<void(TReportFiler&)>& body) {
  // The writer is freed here, but the stream it was given lives on and passes to the caller, who
  // must free it. The body is held by reference, which is enough because Execute runs it before
  // this function returns.
  auto* f = Create<TReportFiler>(nullptr);
  auto* m = Create<TMemoryStream>();
  f->Title = title;
  f->StreamMode = smUser;
  f->SetStream(m);
  f->OnPrint = [&](TObject*) { body(*f); };
  f->Execute();
  f->free();
  // Writing leaves the position at the end; a reader has to find the first byte.
  m->SetPosition(0);
  return m;
}

// Makes a player that reads the caller's stream. The caller frees both, the player first, and may
// give the same stream to several players in turn.
TFilePrinter* PlayerOf(TStream* m) {
  auto* p = Create<TFilePrinter>(nullptr);
  p->SetStreamMode(smUser);
  p->SetStream(m);
  return p;
}

TEST_F(CupsTest, SnapshotReplayPrintsTheSamePagesAsDirectPrinting) {
  auto* report = Create<TPrintwick>(nullptr);
  ASSERT_TRUE(report->SelectPrinter("Q"));
  report->Title = Title("direct");
  report->OnPrint = [&](TObject*) { PrintKnownWords(*report); };
  report->Execute();
  report->free();
  const std::string direct = WaitForPdf("Q", platform::LastCupsJobId());
  ASSERT_FALSE(direct.empty());

  // The recording is made for Q, which the direct job above selected on the shared device, so both
  // ways use the same printer's measures.
  TMemoryStream* m = Record(Title("replay"), [](TReportFiler& f) { PrintKnownWords(f); });
  TFilePrinter* player = PlayerOf(m);
  player->Execute();
  player->free();
  m->free();
  const std::string replay = WaitForPdf("Q", platform::LastCupsJobId());
  ASSERT_FALSE(replay.empty());

  const auto a = Words(direct), b = Words(replay);
  ASSERT_EQ(a.size(), b.size()) << Shell("pdftotext -bbox '" + replay + "' -");
  // Without the exact count, two PDFs from which no words could be read would compare as equal.
  ASSERT_EQ(a.size(), 4u);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_NEAR(a[i].xMin, b[i].xMin, 0.5) << a[i].text;
    EXPECT_NEAR(a[i].xMax, b[i].xMax, 0.5) << a[i].text;
    EXPECT_NEAR(a[i].yMin, b[i].yMin, 0.5) << a[i].text;
    EXPECT_NEAR(a[i].yMax, b[i].yMax, 0.5) << a[i].text;
  }
  fs::remove(direct);
  fs::remove(replay);
}

TEST_F(CupsTest, SnapshotReplayOrderRangesAndTurnedPages) {
  ASSERT_TRUE(GlobalDevice().SelectPrinterByName("Q", true));
  // Page 2 of four turns to landscape (requested while page 1 is written).
  TMemoryStream* m = Record(Title("pages"), [](TReportFiler& f) {
    // The orientation is set after the page's text, so it is recorded on the page before the one
    // it turns: page 1 carries the request for page 2, and page 2 the one that turns page 3 back.
    for (int page = 1; page <= 4; ++page) {
      if (page > 1) f.NewPage();
      f.SetFont("Arial", 12);
      f.SetYPos(1);
      f.PrintLeft("page" + std::to_string(page), 1);
      f.SetOrientation(page == 1 ? poLandScape : poPortrait);
    }
  });
  struct Case {
    // A page list, or else a first and last page; an empty list with 0 and 0 plays the whole
    // snapshot. The expected pages stand in the order of the output.
    std::string list;
    int32_t first, last;
    std::vector<std::string> pages;
    std::vector<std::string> sizes;  // pdfinfo's page sizes, in order
  };
  // In the range 2 to 3, page 2 is expected in portrait, because the request to turn it stands on
  // page 1, which is outside the range. In the list "1,3-4,R" the R reverses the order: 1, 3, 4
  // comes out as 4, 3, 1.
  const std::vector<Case> cases = {
      {"", 0, 0, {"page1", "page2", "page3", "page4"}, {"595 x 842", "842 x 595", "595 x 842", "595 x 842"}},
      {"", 2, 3, {"page2", "page3"}, {"595 x 842", "595 x 842"}},
      {"1,3-4,R", 0, 0, {"page4", "page3", "page1"}, {"595 x 842", "595 x 842", "595 x 842"}},
  };
  for (const Case& c : cases) {
    const fs::path out = fs::temp_directory_path() / (Title("replay_pages") + ".pdf");
    // Each case gets a new player on the same stream, so no page list or output file carries over
    // from the case before.
    TFilePrinter* player = PlayerOf(m);
    player->PageList = c.list;
    player->SetOutputFile(out.string());
    player->PrintRange(c.first, c.last, 0);
    player->free();
    GlobalDevice().SetOutputFile("");
    ASSERT_TRUE(fs::exists(out)) << c.list;
    // The upper limit of 9 lies above the longest case, so surplus pages would show in the text
    // printed on failure.
    const std::string info = Shell("pdfinfo -f 1 -l 9 '" + out.string() + "'");
    for (size_t i = 0; i < c.pages.size(); ++i) {
      // Output pages count from 1 whatever their number in the snapshot: in the reversed case,
      // output page 1 holds "page4".
      const auto words = Words(out.string(), static_cast<int>(i + 1));
      EXPECT_TRUE(Find(words, c.pages[i])) << c.list << " page " << i + 1;
      const std::string want = "Page    " + std::to_string(i + 1) + " size:  " + c.sizes[i] + " pts";
      EXPECT_NE(info.find(want), std::string::npos) << c.list << ": " << want << "\n" << info;
    }
    // The loop above would accept extra pages at the end, so the total is checked as well. The
    // line end in the pattern keeps a count of 3 from matching 30.
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +" + std::to_string(c.pages.size()) + "\n"))) << info;
    fs::remove(out);
  }
  m->free();
}

TEST_F(CupsTest, SnapshotHeaderSettingsReachTheJob) {
  ASSERT_TRUE(GlobalDevice().SelectPrinterByName("Q2", true));
  // Selecting the slot by name is a way to learn its number on this queue. The reset that follows
  // drops the selection, so "Manual" in the finished job must come from the snapshot's header.
  ASSERT_TRUE(GlobalDevice().SelectBin("Manual", false));
  const int16_t manual = GlobalDevice().GetDevMode()->DefaultSource;
  GlobalDevice().Reset();
  testing::SnapshotSettings s;
  s.Bin = static_cast<uint16_t>(manual);
  s.Collate = 1;
  s.Duplex = 1;
  s.Copies = 2;
  s.Paper = 9;  // A4
  s.Orientation = 0;
  testing::SnapshotBuilder b;
  // Two pages on A4, given in inches: 210 mm / 25.4 is 8.27 and 297 mm / 25.4 is 11.69.
  b.Header(2, s, 8.27f, 11.69f);
  b.Pages(2);
  auto* m = Create<TMemoryStream>();
  // The stream is left at its end here, unlike in Record, so the replay relies on the player to go
  // to the start.
  m->WriteBuffer(b.b.data(), static_cast<int64_t>(b.b.size()));
  TFilePrinter* player = PlayerOf(m);
  ASSERT_TRUE(player->SelectPrinter("Q2"));
  // The snapshot has no print quality: the printer's stays through its settings.
  GlobalDevice().GetDevMode()->PrintQuality = platform::DMRES_HIGH;
  player->Execute();
  player->free();
  m->free();
  const int job = platform::LastCupsJobId();
  ASSERT_FALSE(WaitForPdf("Q2", job).empty());
  auto attrs = JobAttributes("Q2", job);
  EXPECT_EQ(attrs["copies"], "2");
  EXPECT_EQ(attrs["multiple-document-handling"], "separate-documents-collated-copies");
  EXPECT_EQ(attrs["sides"], "two-sided-long-edge");
  EXPECT_EQ(attrs["media"], "A4");
  EXPECT_EQ(attrs["InputSlot"], "Manual");
  // The one value here that was set on the printer and not in the header. It shows that applying
  // the header's settings leaves the rest of the device mode alone.
  EXPECT_EQ(attrs["print-quality"], "high");
}

TEST_F(CupsTest, RawDataInASnapshotIsAClearError) {
  // Raw data can stand in a snapshot in two forms, and both must be refused alike: record 30 holds
  // it as a string, record 31 as a length followed by the bytes, here 2 for the escape character
  // and E.
  for (uint8_t code : {30, 31}) {
    testing::SnapshotBuilder b;
    b.Header(1);
    b.Page(1);
    if (code == 30) b.Byte(30), b.Str("\x1b" "E");
    else b.Byte(31), b.Int(2), b.b += "\x1b" "E";
    b.Byte(82);
    auto* m = Create<TMemoryStream>();
    m->WriteBuffer(b.b.data(), static_cast<int64_t>(b.b.size()));
    TFilePrinter* player = PlayerOf(m);
    ASSERT_TRUE(player->SelectPrinter("Q"));
    const fs::path out = fs::temp_directory_path() / (Title("raw") + ".pdf");
    player->SetOutputFile(out.string());
    try {
      player->Execute();
      ADD_FAILURE() << "no error for record " << int(code);
    } catch (const EPrintwick& e) {
      EXPECT_STREQ(e.what(), "Raw printer data cannot be sent to this printer.");
    }
    // Player and device keep separate marks of a running job, and the error has to clear both.
    EXPECT_FALSE(player->Printing());
    EXPECT_FALSE(GlobalDevice().Printing);
    player->SetOutputFile("");
    player->free();
    m->free();
    fs::remove(out);
  }
}

// A whole job of the report system on the PDF queue, printed directly and
// through a snapshot played back: the text stands where the report put it.
TEST_F(CupsTest, ReportSystemJobPlacesTextWhereTheReportPutIt) {
  // The printer is chosen on the shared device, and both rounds of the loop print to it.
  ASSERT_TRUE(GlobalDevice().SelectPrinterByName("Q", true));
  for (bool throughSnapshot : {false, true}) {
    SCOPED_TRACE(throughSnapshot ? "snapshot" : "direct");
    auto* rs = Create<TReportSystem>(nullptr);
    rs->SystemSetups = 0;
    rs->DefaultDest = rdPrinter;
    // This option is what separates the two rounds: with it the report is written to a snapshot
    // first, which is then played to the printer.
    if (throughSnapshot) rs->SystemOptions |= SystemOptionBit(soUseFiler);
    rs->SystemFiler()->StreamMode = smTempFile;
    rs->SystemPrinter()->Title = Title(throughSnapshot ? "rs_snapshot" : "rs_direct");
    // The sender is the report that is being printed. Going through the common base lets one
    // handler serve both the direct printer and the snapshot writer; the cast is unchecked, so the
    // handler must be given a TBaseReport.
    rs->OnPrint = [](TObject* sender) { PrintKnownWords(*static_cast<TBaseReport*>(sender)); };
    const int before = platform::LastCupsJobId();
    rs->Execute();
    EXPECT_FALSE(rs->Aborted);
    rs->free();
    const int job = platform::LastCupsJobId();
    // The last id keeps its value when nothing is printed. Without this check, a second round that
    // sent no job would wait for the PDF of the first.
    ASSERT_GT(job, before);
    const std::string pdf = WaitForPdf("Q", job);
    ASSERT_FALSE(pdf.empty()) << "no PDF for job " << job << " in " << PdfDir();
    ExpectKnownWords(pdf, GlobalDevice().XDPI(), 0);
    fs::remove(pdf);
  }
}

}  // namespace
}  // namespace zefa
