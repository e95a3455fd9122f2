// The memo: RTF recognised after blanks in any case, mail-merge tokens
// replaced with each row's value, the rest of a memo printed by the next
// print unless it is truncated, the band grown by what is left, the anchor
// stretched for a run, and memos measured afresh for every row of a trial.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "runtime/classes/owned.h"
#include "runtime/model/bands.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/memo_component.h"
#include "runtime/model/project_manager.h"
#include "platform/recording_canvas.h"
#include "runtime/model/tests/draw_log.h"
#include "runtime/model/tests/model_fakes.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/job/report_system.h"
#include "runtime/output/render/pdf_render.h"

using namespace zefa;

namespace {

// Logs the lines that print something.
struct TextLogFiler : TReportFiler {
  using TReportFiler::TReportFiler;
  std::vector<std::string> texts;
  void PrintLeftInch(const std::string& T, double X) override {
    if (!T.empty()) texts.push_back(T);
    TReportFiler::PrintLeftInch(T, X);
  }
  void PrintBlockInch(const std::string& T, double X, double W) override {
    if (!T.empty()) texts.push_back(T);
    TReportFiler::PrintBlockInch(T, X, W);
  }
};

// A band whose trial flag the test sets.
struct TrialBand : TZefaBand {
  using TZefaBand::TZefaBand;
  bool trial = false;
  bool IsSaving() const override { return trial; }
};

struct MemoTest : ::testing::Test {
  void SetUp() override {
    pm.reset(Create<TZefaProjectManager>(nullptr));
    page = dynamic_cast<TZefaPage*>(pm->NewReport()->Child(0));
    filer.reset(Create<TextLogFiler>(nullptr));
    filer->StreamMode = smUser;
    filer->SetStream(stream.get());
    pm->BaseReport = filer.get();
    ProcessDataStrProc = [this](TZefaComponent*, const std::string& expr, TZefaBaseDataView*) {
      return expr == "Customer" ? customer : "?";
    };
  }
  void TearDown() override { pm->BaseReport = nullptr; }
  TZefaMemo* Memo(const std::string& text, TZefaComponent* parent = nullptr) {
    auto* m = Create<TZefaMemo>(page);
    m->SetParent(parent ? parent : page);
    m->SetText(text);
    return m;
  }
  // Prints the memo Times times in one job; the texts of each print.
  std::vector<std::vector<std::string>> Print(TZefaMemo* m, int times) {
    std::vector<std::vector<std::string>> out;
    filer->OnPrint = [&](TObject*) {
      for (int i = 0; i < times; ++i) {
        filer->texts.clear();
        m->Print(filer.get());
        out.push_back(filer->texts);
      }
    };
    filer->Execute();
    return out;
  }
  TZefaHookScope hooks;
  TOwned<TZefaProjectManager> pm;
  TZefaPage* page = nullptr;
  TOwned<TMemoryStream> stream{Create<TMemoryStream>()};
  TOwned<TextLogFiler> filer;
  std::string customer = "Ann";
};

TEST_F(MemoTest, RtfIsRecognisedAfterBlanksInAnyCase) {
  struct Case {
    const char* text;
    bool rtf;
  } cases[] = {{"{\\rtf1 x}", true}, {" \r\n\t{\\RTF1\\ansi Hello}", true}, {"x{\\rtf1}", false}, {"{\\rt", false}};
  for (const Case& c : cases) {
    auto* m = Memo(c.text);
    EXPECT_EQ(m->IsRTF(c.text), c.rtf) << c.text;
    m->SetContainsRTF(true);
    EXPECT_TRUE(m->IsRTF(c.text));
    m->free();
  }
  auto* m = Memo("  {\\RTF1\\ansi Hello {\\b bold}\\par}");
  m->PrepareBuffer();
  ASSERT_NE(m->MemoBuf(), nullptr);
  EXPECT_NE(m->MemoBuf()->Text().find("Hello"), std::string::npos);
  EXPECT_EQ(m->MemoBuf()->Text().find("ansi"), std::string::npos);
}

TEST_F(MemoTest, MailMergeTokensTakeEachRowsValue) {
  auto* m = Memo("Dear <<NAME>>, your order, <<name>>.");
  auto* item = Create<TZefaMailMergeItem>();
  item->SetSearchToken("<<name>>");
  item->SetReplaceString("Customer");
  m->GetMailMergeItems()->Add(item);
  auto* empty = Create<TZefaMailMergeItem>();  // an empty token changes nothing
  empty->SetReplaceString("Customer");
  m->GetMailMergeItems()->Add(empty);
  m->PrepareBuffer();
  EXPECT_EQ(m->MemoBuf()->Text(), "Dear Ann, your order, Ann.");
  customer = "Bob";
  m->PrepareBuffer();  // prepared already: nothing happens
  EXPECT_EQ(m->MemoBuf()->Text(), "Dear Ann, your order, Ann.");
  m->BeforeReport();
  item->SetCaseMatters(true);
  m->PrepareBuffer();
  EXPECT_EQ(m->MemoBuf()->Text(), "Dear <<NAME>>, your order, Bob.");
  m->AfterReport();
}

TEST_F(MemoTest, TheRestPrintsNextUnlessTruncated) {
  const std::string text = "one\r\ntwo\r\nthree\r\nfour\r\nfive";
  auto* m = Memo(text);
  m->SetHeight(0.4);  // two lines of 10 points
  const auto prints = Print(m, 4);
  EXPECT_EQ(prints, (std::vector<std::vector<std::string>>{
                        {"one", "two"}, {"three", "four"}, {"five"}, {"one", "two"}}));
  auto* cut = Memo(text);
  cut->SetHeight(0.4);
  cut->SetTruncate(true);
  EXPECT_EQ(Print(cut, 2), (std::vector<std::vector<std::string>>{{"one", "two"}, {"one", "two"}}));
  EXPECT_TRUE(cut->IsFinished());
}

TEST_F(MemoTest, GrowsItsBandAndStretchesForTheRun) {
  auto* m = Memo("one\r\ntwo\r\nthree\r\nfour\r\nfive");
  m->SetHeight(0.4);
  m->SetAnchor(0x12);
  EXPECT_EQ(m->ChildrenBottom(), 0);  // nothing prepared
  m->BeforeReport();
  EXPECT_EQ(m->GetAnchor(), 0x32);  // stretches vertically, keeps its horizontal anchor
  m->SaveState();
  const double all = m->ChildrenBottom();
  EXPECT_GT(all, 0.8);
  EXPECT_FALSE(m->IsFinished());
  m->SetExpandParent(false);
  EXPECT_DOUBLE_EQ(m->ChildrenBottom(), m->AdjHeight());
  m->AfterReport();
  EXPECT_EQ(m->GetAnchor(), 0x12);
  // A run that was cancelled leaves a buffer; the next run starts afresh.
  m->BeforeReport();
  EXPECT_EQ(m->MemoBuf(), nullptr);
  EXPECT_TRUE(m->IsFinished());
}

TEST_F(MemoTest, TrialsMeasureEveryRowAndLeaveNothingBehind) {
  auto* band = Create<TrialBand>(page);
  auto* m = Memo("<<name>>", band);
  auto* item = Create<TZefaMailMergeItem>();
  item->SetSearchToken("<<name>>");
  item->SetReplaceString("Customer");
  m->GetMailMergeItems()->Add(item);
  m->BeforeReport();
  band->trial = true;
  customer = "short";
  m->SaveState();
  const double one = m->ChildrenBottom();
  customer = "a\r\nmuch\r\nlonger\r\ntext";
  m->SaveState();
  EXPECT_GT(m->ChildrenBottom(), 3 * one);
  // The real print of the first row measures its own text, not the trial's.
  band->trial = false;
  customer = "short";
  m->SaveState();
  EXPECT_DOUBLE_EQ(m->ChildrenBottom(), one);
  EXPECT_EQ(m->MemoBuf()->Text(), "short");
}

TEST_F(MemoTest, DesignShowsTheLinesOneBelowTheOther) {
  fakes::FakeDesigner designer;  // 100 pixels an inch
  CurrentDesigner = &designer;
  auto* m = Memo("first\r\nsecond");
  m->SetTop(1);
  RecordingCanvas canvas(100, 100);
  m->PaintDesignFront(canvas);
  const auto texts = canvas.CallsOf(TCanvasOp::TextOut);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].Text, "first");
  EXPECT_EQ(texts[1].Text, "second");
  EXPECT_NEAR(texts[1].Args[1] - texts[0].Args[1], 100 / 6.0, 1);  // 10 points: 1/6 inch
  CurrentDesigner = nullptr;
}

// A memo taller than its region: the band splits and the memo goes on
// where it stopped, page after page, every line once and in order.
TEST_F(MemoTest, ContinuesAcrossASplitBand) {
  auto* region = Create<TZefaRegion>(page);
  region->SetParent(page);
  region->SetHeight(0.75);  // four lines of 10 points
  auto* band = Create<TZefaBand>(page);
  band->SetParent(region);
  band->SetHeight(0.2);
  band->SetAllowSplit(true);
  std::string text;
  for (int i = 1; i <= 10; ++i) text += (i > 1 ? "\r\n" : "") + std::string("line ") + std::to_string(i);
  auto* m = Memo(text, band);
  m->SetHeight(0.2);
  std::vector<std::string> printed;
  int pages = 0;
  filer->OnPrint = [&](TObject*) {
    page->SaveDesigned();
    page->BeforeReport();
    for (pages = 1; pages <= 10; ++pages) {
      page->RestoreDesigned();
      page->SavePrinted();
      filer->texts.clear();
      region->PrintAll(filer.get());
      printed.insert(printed.end(), filer->texts.begin(), filer->texts.end());
      if (region->IsFinished()) break;
    }
    page->AfterReport();
  };
  filer->Execute();
  std::vector<std::string> want;
  for (int i = 1; i <= 10; ++i) want.push_back("line " + std::to_string(i));
  EXPECT_EQ(printed, want);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(m->GetAnchor(), 0);  // stretched for the run only
}

// Notes a word processor saved as RTF, printed to PDF by memos holding them
// and by data memos reading them from a field: poppler's text of the page
// has the words of the word processor's own plain-text export of each note.
// Both were made once from the committed HTML notes:
//   soffice --headless --infilter="HTML (StarWriter)" --convert-to rtf NOTE.html
//   soffice --headless --infilter="HTML (StarWriter)" --convert-to "txt:Text (encoded):UTF8" NOTE.html
TEST(MemoPdf, WordProcessorNotesReadBack) {
  namespace fs = std::filesystem;
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
    if (std::getenv("CI")) FAIL() << "pdftotext is missing";
    GTEST_SKIP() << "pdftotext is missing (poppler-utils)";
  }
  auto read = [](const std::string& name) {
    std::ifstream in(std::string(ZF_TEST_DATA) + "/notes/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  auto words = [](std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  };
  const char* notes[] = {"delivery", "accents", "terms"};
  std::vector<std::string> want;
  for (const char* n : notes) {
    const std::vector<std::string> w = words(read(std::string(n) + ".txt"));
    ASSERT_FALSE(w.empty()) << n;
    want.insert(want.end(), w.begin(), w.end());
  }
  TZefaHookScope hooks;
  CallRegisters("ZFCL");
  ProcessDataStrProc = [&](TZefaComponent*, const std::string& field, TZefaBaseDataView*) {
    return read(field + ".rtf");
  };
  const fs::path dir = fs::temp_directory_path() / ("zf_notes_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  for (bool fromField : {false, true}) {
    SCOPED_TRACE(fromField ? "data memos" : "memos");
    TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
    pm->SetName("ZefaProject");
    TZefaReport* report = pm->NewReport();
    auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
    double top = 0.5;
    for (const char* n : notes) {
      TZefaMemo* m = fromField ? Create<TZefaDataMemo>(page) : Create<TZefaMemo>(page);
      m->SetParent(page);
      m->SetName(std::string("Note_") + n);
      m->SetLeft(0.5);
      m->SetTop(top);
      m->SetWidth(6.5);
      m->SetHeight(2.5);
      if (fromField)
        static_cast<TZefaDataMemo*>(m)->SetDataField(n);
      else
        m->SetText(read(std::string(n) + ".rtf"));
      top += 3;
    }
    const std::string pdfFile = (dir / (fromField ? "fields.pdf" : "memos.pdf")).string();
    TOwned<TReportSystem> system(Create<TReportSystem>(nullptr));
    TOwned<TPKRenderPDF> pdf(Create<TPKRenderPDF>(nullptr));
    system->DefaultDest = rdFile;
    system->NativeOutput = false;
    system->SetRenderer(pdf.get());
    system->OutputFileName = pdfFile;
    report->Execute(system.get());
    ASSERT_TRUE(fs::exists(pdfFile));
    std::string text;
    if (FILE* p = popen(("pdftotext -enc UTF-8 '" + pdfFile + "' - 2>/dev/null").c_str(), "r")) {
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
      pclose(p);
    }
    EXPECT_EQ(words(text), want);
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
