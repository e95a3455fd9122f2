// The renderer list, the stream-writing renderer and the converter: real
// snapshots from the writer played into a renderer that records every call,
// crafted snapshots for what the writer never produces, and damaged ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "platform/canvas_fonts.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/render/render.h"
#include "runtime/output/render/render_converter.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "runtime/output/tests/snapshot_job.h"
#include "runtime/output/testing/recording_render.h"
#include "snapshot_builder.h"

namespace zefa {
namespace {

namespace fs = std::filesystem;

// ---- Snapshots ------------------------------------------------------------------

using testing::TestFiler;

// Runs a job on the snapshot writer and returns the snapshot.
TMemoryStream* Job(const testing::JobBody& body, const std::string& title = "Job") { return testing::RecordJob(body, title); }

// Owns the stream from either constructor and frees it when the test scope ends, also when an
// assertion returns early or an exception passes through.
struct Snapshot {
  TMemoryStream* m;
  explicit Snapshot(TMemoryStream* s) : m(s) {}
  explicit Snapshot(const std::string& bytes) : m(Create<TMemoryStream>()) {
    m->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing leaves the position at the end, so it goes back to 0 for the converter to read from
    // the start.
    m->SetPosition(0);
  }
  ~Snapshot() { m->free(); }
  TStream& operator*() { return *m; }
};

using Builder = testing::SnapshotBuilder;

// Keeps the order of the events and drops fonts, lines and positions, so a test can compare the
// wording of whole pages.
std::vector<std::string> Texts(const RecordingRender& r) {
  std::vector<std::string> out;
  for (const auto& e : r.Events)
    if (e.Name == "LeftText" || e.Name == "CenterText" || e.Name == "RightText") out.push_back(e.Text);
  return out;
}

// Page 0 converts every page, and total 0 shows the snapshot's own page count. Each call uses a
// new converter, so nothing carries over from one conversion to the next.
void Generate(TStream& s, TPKRender& r, int32_t page, int32_t total) {
  MakeOwned<TPKConverter>(s, r)->Generate(page, total);
}

// Three pages: "Page n of <total>" through the macro tokens and a variable
// filled in after the last page, a line pair and a box on each page.
TMemoryStream* ThreePages() {
  return Job([](TestFiler* r) {
    r->NoLineMerge = true;  // lines in the order drawn
    for (int page = 1; page <= 3; ++page) {
      // The job opens its first page itself; a NewPage there would give four pages.
      if (page > 1) r->NewPage();
      r->SetFont("Arial", 10);
      r->SetLine(1);
      // Token 11 becomes the current page number and token 10 the total, neither of which is known
      // as text when the line is recorded.
      r->PrintLeftInch("Page " + MacroToken(11) + " of " + MacroToken(10), 1);
      r->SetLine(2);
      r->PrintLeftInch("Total " + r->PIVar("Total"), 1);
      r->MoveTo(1, 3);
      r->LineTo(2, 3);
      r->LineTo(2, 4);
      r->Rectangle(1, 5, 3, 6);
    }
    // Set only after the last page, yet "Total 3" is expected on page 1 too. The converter
    // therefore has to know the final values of variables before it plays the first page.
    r->SetPIVar("Total", "3");
  });
}

// ---- Registry ---------------------------------------------------------------------

TEST(RenderRegistry, ListsActiveRenderersInOrderAndRenamesMoveToTheEnd) {
  // The list is shared by the whole process, so the counts below hold only if it is empty at the
  // start.
  const int before = RegisteredRenderCount();
  ASSERT_EQ(before, 0) << "another test left a renderer registered";
  // Construction alone puts a renderer on the list, and destruction takes it off; the test makes
  // no call for either.
  auto html = MakeOwned<RecordingRender>(nullptr);
  auto pdf = MakeOwned<RecordingRender>(nullptr);
  html->SetDisplayName("Web Page (HTML)");
  html->SetFileExtension("*.html;*.htm");
  pdf->SetDisplayName("Adobe Acrobat (PDF)");
  pdf->SetFileExtension("*.pdf");
  EXPECT_EQ(RegisteredRenderCount(), 2);

  std::string filter;
  GetRenderFilter(filter);
  // Each renderer gives its name and its patterns, all joined by bars, with no bar at the end.
  EXPECT_EQ(filter, "Web Page (HTML)|*.html;*.htm|Adobe Acrobat (PDF)|*.pdf");

  html->SetActive(false);
  GetRenderFilter(filter);
  EXPECT_EQ(filter, "Adobe Acrobat (PDF)|*.pdf");
  TStringList* list = Create<TStringList>();
  // The stale entry shows that GetRenderList empties the list it is given before filling it.
  list->Add("stale");
  GetRenderList(*list);
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Get(0), "Adobe Acrobat (PDF)");
  // The object slot holds the renderer itself, which is how a caller gets from a chosen name to
  // the renderer. The list does not own it.
  EXPECT_EQ(list->GetObject(0), pdf.get());

  html->SetActive(true);
  html->SetDisplayName("HTML again");  // moves behind the PDF renderer
  GetRenderList(*list);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Get(0), "Adobe Acrobat (PDF)");
  EXPECT_EQ(list->Get(1), "HTML again");
  EXPECT_EQ(RegisteredRenderCount(), 2);

  // Duplicates are kept; removal goes by object.
  RegisterRender("extra", pdf.get());
  GetRenderList(*list);
  EXPECT_EQ(list->Count(), 3);
  // The name plays no part and just one entry goes. One for html and two for pdf make three;
  // removing a single pdf entry leaves two.
  UnregisterRender("whatever", pdf.get());
  EXPECT_EQ(RegisteredRenderCount(), 2);

  html.reset();
  pdf->SetActive(false);
  GetRenderFilter(filter);
  EXPECT_EQ(filter, "");
  pdf.reset();
  EXPECT_EQ(RegisteredRenderCount(), 0);
  GetRenderList(*list);
  EXPECT_EQ(list->Count(), 0);
  list->free();
}

TEST(RenderRegistry, PublishedProperties) {
  const TClassInfo& ci = TPKRender::StaticClass();
  // Default is the value declared for the property and must agree with what a new renderer has: 1
  // here and Active() true below.
  const TPropInfo* active = ci.FindProp("Active");
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->Default, 1);
  ASSERT_NE(ci.FindProp("DisplayName"), nullptr);
  ASSERT_NE(ci.FindProp("FileExtension"), nullptr);
  auto r = MakeOwned<TPKRender>(nullptr);
  // A new renderer is named after its class without the leading T.
  EXPECT_EQ(r->DisplayName(), "PKRender");
  EXPECT_TRUE(r->Active());
  // Writing through the property table must have the same effect as calling SetDisplayName.
  SetStrProp(r.get(), *ci.FindProp("DisplayName"), "Renamed");
  EXPECT_EQ(r->DisplayName(), "Renamed");
}

TEST(RenderStream, PrintsToTheOutputStreamWithCrLf) {
  auto r = MakeOwned<TPKRenderStream>(nullptr);
  TMemoryStream* m = Create<TMemoryStream>();
  // The stream set here stays the caller's: the test reads its bytes afterwards and frees it while
  // the renderer lives on.
  r->SetStream(m);
  EXPECT_EQ(r->TargetStream, m);
  r->Print("");
  r->Print("a");
  r->PrintLn("");
  r->PrintLnF("%d-%s", {7, "x"});
  r->PrintF("%.2f", {1.5});
  // Only the PrintLn forms add a line end. The empty Print adds nothing, "a" is ended by the empty
  // PrintLn, and the last PrintF leaves 1.50 without one.
  EXPECT_EQ(std::string(m->Bytes().begin(), m->Bytes().end()), "a\r\n7-x\r\n1.50");
  m->free();

  // The process id keeps test runs at the same time from sharing a file.
  const fs::path file = fs::temp_directory_path() / ("zf-render-" + std::to_string(::getpid()) + ".txt");
  {
    // The temporary stream is closed at the end of the statement, before OpenFile. The old text is
    // longer than the new, so a file not truncated would show the rest of it.
    std::ofstream(file) << "old content that must go";
  }
  r->OpenFile(file.string());
  r->PrintLn("new");
  // The file is read back only after CloseFile, when everything has been written out and
  // OutputStream is null again.
  r->CloseFile();
  EXPECT_EQ(r->OutputStream, nullptr);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new\r\n");
  fs::remove(file);
  EXPECT_THROW(r->OpenFile("/nonexistent-dir/x.txt"), Exception);
}

// ---- Conversion of real snapshots ---------------------------------------------------------

TEST(Converter, AllPagesInOrderWithTheirEventsAndMacros) {
  Snapshot s(ThreePages());
  auto r = MakeOwned<RecordingRender>(nullptr);
  Generate(*s, *r, 0, 0);

  std::vector<std::string> frame;
  for (const auto& n : r->Names())
    if (n == "DocBegin" || n == "DocEnd" || n == "PageBegin" || n == "PageEnd") frame.push_back(n);
  EXPECT_EQ(frame, (std::vector<std::string>{"DocBegin", "PageBegin", "PageEnd", "PageBegin", "PageEnd",
                                             "PageBegin", "PageEnd", "DocEnd"}));
  EXPECT_EQ(Texts(*r), (std::vector<std::string>{"Page 1 of 3", "Total 3", "Page 2 of 3", "Total 3",
                                                 "Page 3 of 3", "Total 3"}));
  const auto texts = r->Of("LeftText");
  EXPECT_DOUBLE_EQ(texts[0].Numbers[0], 1.0);
  EXPECT_NEAR(texts[0].Numbers[1], 1.0, 1e-6);
  const auto pages = r->Of("PageBegin");
  EXPECT_NEAR(pages[0].Numbers[0], 8.5, 1e-6);
  EXPECT_NEAR(pages[0].Numbers[1], 11.0, 1e-6);

  // A line from the MoveTo point, the next from the first one's end.
  std::vector<std::vector<double>> path;
  for (const auto& e : r->Events) {
    // Stops at the end of page 1, since the same lines are repeated on the other pages.
    if (e.Name == "PageEnd") break;
    if (e.Name == "MoveTo" || e.Name == "LineTo") path.push_back(e.Numbers);
  }
  // Each line arrives as a MoveTo and LineTo pair, so the corner (2, 3) appears twice: as the end
  // of the first line and the start of the second.
  const std::vector<std::vector<double>> want = {{1, 3}, {2, 3}, {2, 3}, {2, 4}};
  ASSERT_EQ(path.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(path[i][0], want[i][0], 1e-5) << i;
    EXPECT_NEAR(path[i][1], want[i][1], 1e-5) << i;
  }
  const auto boxes = r->Of("Rectangle");
  ASSERT_EQ(boxes.size(), 3u);
  // The third box belongs to page 3; its right edge was drawn at 3 inches.
  EXPECT_NEAR(boxes[2].Numbers[2], 3.0, 1e-5);
  // The font is restated on every page before its text.
  const auto fonts = r->Of("FontChanged");
  ASSERT_FALSE(fonts.empty());
  EXPECT_EQ(fonts.back().Font.substr(0, 8), "Arial 10");
}

TEST(Converter, OnePageAloneAndTheTotalItShows) {
  struct Case {
    int32_t page, total;
    std::string text;
  };
  // Page numbers outside the snapshot are brought into range: 9 becomes 3 and -4 becomes 1. A
  // total above 0 replaces the count in the text, so 7 shows "of 7" although there are three
  // pages.
  for (const Case& c : {Case{2, 0, "Page 2 of 3"}, Case{2, 7, "Page 2 of 7"}, Case{9, 0, "Page 3 of 3"},
                        Case{1, 0, "Page 1 of 3"}, Case{-4, 0, "Page 1 of 3"}}) {
    Snapshot s(ThreePages());
    auto r = MakeOwned<RecordingRender>(nullptr);
    Generate(*s, *r, c.page, c.total);
    EXPECT_EQ(r->Of("PageBegin").size(), 1u) << c.page;
    ASSERT_FALSE(Texts(*r).empty());
    EXPECT_EQ(Texts(*r)[0], c.text) << c.page << "/" << c.total;
    EXPECT_EQ(r->Names().front(), "DocBegin");
    EXPECT_EQ(r->Names().back(), "DocEnd");
  }
}

TEST(Converter, CodedTextIsDrawnAsLeftSegmentsFromTheMeasuredStart) {
  // Byte 1 opens a group of codes and byte 4 closes it; B1 switches bold on. The pieces are joined
  // at run time because B is a hex digit and would be read as part of the escape before it.
  const std::string codes = std::string("\x01") + "B1" + "\x04";
  Snapshot s(Job([&](TestFiler* r) {
    r->SetFont("Arial", 12);
    r->SetLine(2);
    r->PrintCenterInch(codes + "Total", 4);
    r->SetLine(3);
    // Byte 2 separates two codes within one group: U1 underlines and Z20 sets 20 points. The r
    // group at the end restores the font, with no text after it.
    r->PrintRightInch(std::string("Sum") + "\x01" "U1" "\x02" "Z20" "\x04" "X" "\x01" "r\x04", 6);
  }));
  auto r = MakeOwned<RecordingRender>(nullptr);
  Generate(*s, *r, 0, 0);

  // Widths as the converter must measure them: the face at 1248 pixels per inch.
  auto width = [](const char* face, int size, bool bold, bool underline, const std::string& text) {
    TLogFont lf;
    lf.FaceName = face;
    // Twelve points are 12 * 1248 / 72 = 208 pixels and 20 points round to 347. Negative, the
    // height means the character height without internal leading.
    lf.Height = -static_cast<int32_t>(std::lrint(size * 1248.0 / 72.0));
    lf.Weight = bold ? 700 : 400;
    lf.Underline = underline;
    return TextExtentOf(lf, 1248, text).cx / 1248.0;
  };
  // With the other events left out, the entry before a text is the font change that applies to it.
  std::vector<RecordingRender::Event> seq;
  for (const auto& e : r->Events)
    if (e.Name == "LeftText" || e.Name == "FontChanged" || e.Name == "CenterText" || e.Name == "RightText")
      seq.push_back(e);
  // Find the "Total" segment and the event before it.
  size_t i = 0;
  while (i < seq.size() && seq[i].Text != "Total") ++i;
  ASSERT_LT(i, seq.size());
  ASSERT_GT(i, 0u);
  EXPECT_EQ(seq[i].Name, "LeftText");
  EXPECT_EQ(seq[i - 1].Name, "FontChanged");
  EXPECT_EQ(seq[i - 1].Font.substr(0, 10), "Arial 12 B");
  // The text was centred on 4 inches, so it starts half its width to the left, measured in bold. A
  // regular width would move it.
  EXPECT_NEAR(seq[i].Numbers[0], 4 - width("Arial", 12, true, false, "Total") / 2, 1e-9);
  EXPECT_NEAR(seq[i].Numbers[1], 2, 1e-5);

  // Right-aligned: "Sum" in Arial 12, "X" underlined at 20 points, then an
  // empty segment after the final reset group.
  std::vector<RecordingRender::Event> right;
  // Starts after "Total", so only the segments of the right-aligned line are collected.
  for (size_t k = i + 1; k < seq.size(); ++k)
    if (seq[k].Name == "LeftText") right.push_back(seq[k]);
  ASSERT_EQ(right.size(), 3u);
  EXPECT_EQ(right[0].Text, "Sum");
  EXPECT_EQ(right[1].Text, "X");
  EXPECT_EQ(right[2].Text, "");
  // Measured in plain Arial 12: the bold switched on in the line above must not carry over into
  // this one.
  const double wSum = width("Arial", 12, false, false, "Sum");
  const double wX = width("Arial", 20, false, true, "X");
  // The widths of all segments are needed before the first is placed. The line ends at 6 inches:
  // "X" starts one width before that, "Sum" a further width back, and the empty segment sits at 6
  // itself.
  EXPECT_NEAR(right[0].Numbers[0], 6 - wSum - wX, 1e-9);
  EXPECT_NEAR(right[1].Numbers[0], 6 - wX, 1e-9);
  EXPECT_NEAR(right[2].Numbers[0], 6, 1e-9);
  EXPECT_TRUE(r->Of("RightText").empty());
  EXPECT_TRUE(r->Of("CenterText").empty());
}

TEST(Converter, PicturesBrushesPensAndTheRestOfTheDrawingRecords) {
  // Width and height differ, so a swap of the two would show in the checks for 4 and 2.
  QImage img(4, 2, QImage::Format_RGB32);
  img.fill(qRgb(0, 128, 255));
  const TBitmap pic(img);
  const TIcon icon(img);
  Snapshot s(Job([&](TestFiler* r) {
    r->Draw(1, 1, pic);
    r->PrintBitmap(1, 2, 2, 3, pic);
    r->PrintBitmapRect(1, 3, 2, 4, pic);
    r->StretchDraw(TRect{0, 0, 600, 300}, pic);
    r->StretchDraw(TRect{0, 0, 600, 300}, icon);
    r->Ellipse(1, 1, 2, 2);
    r->RoundRect(1, 1, 3, 3, 0.5, 0.25);
    r->Arc(1, 1, 3, 3, 3, 2, 2, 1);
    r->Pie(1, 1, 3, 3, 3, 2, 2, 1);
    r->Chord(1, 1, 3, 3, 3, 2, 2, 1);
    // Polygon and FillRect take device units, unlike the inches of the shapes above. Both span 600
    // to 1200 across, which lets their results be compared further down.
    r->Polygon({TPoint{600, 600}, TPoint{1200, 600}, TPoint{900, 1200}});
    r->TextRect(TRect{600, 600, 1200, 900}, 1, 1.5, "clip");
    r->PrintData("raw bytes");
    r->FillRect(TRect{600, 600, 1200, 1200});
  }));
  auto r = MakeOwned<RecordingRender>(nullptr);
  Generate(*s, *r, 0, 0);
  const auto draw = r->Of("Draw");
  ASSERT_EQ(draw.size(), 1u);
  EXPECT_EQ(draw[0].Numbers[2], 4);
  EXPECT_EQ(draw[0].Numbers[3], 2);
  ASSERT_EQ(r->Of("PrintBitmap").size(), 1u);
  EXPECT_NEAR(r->Of("PrintBitmap")[0].Numbers[2], 2, 1e-6);
  ASSERT_EQ(r->Of("PrintBitmapRect").size(), 1u);
  // Each picture comes back as its own kind.
  const auto stretch = r->Of("StretchDraw");
  ASSERT_EQ(stretch.size(), 2u);
  EXPECT_EQ(stretch[0].Text, "Bitmap");
  EXPECT_EQ(stretch[1].Text, "Icon");
  EXPECT_EQ(stretch[1].Numbers[4], 4);
  EXPECT_EQ(stretch[1].Numbers[5], 2);
  for (const char* n : {"Ellipse", "RoundRect", "Arc", "Pie", "Chord", "Polygon", "TextRect", "FillRect"})
    EXPECT_EQ(r->Of(n).size(), 1u) << n;
  EXPECT_EQ(r->Of("RoundRect")[0].Numbers[4], 0.5);
  EXPECT_EQ(r->Of("TextRect")[0].Text, "clip");
  // The writer's device is what turns device units into inches; a polygon's
  // points reach the renderer in 1/1248 inch and FillRect in points.
  const auto poly = r->Of("Polygon")[0].Numbers;
  const auto fill = r->Of("FillRect")[0].Numbers;
  ASSERT_EQ(poly.size(), 6u);
  // Both sides are the same 600 device units in two scales: one inch would be 72 points in
  // FillRect and 1248 in the polygon. The tolerance of 1 covers rounding to whole units.
  EXPECT_NEAR(poly[2] - poly[0], (fill[2] - fill[0]) / 72.0 * 1248, 1.0);
  // The MoveTo that comes before a polygon is its first point, in inches.
  size_t at = 0;
  while (r->Events[at].Name != "Polygon") ++at;
  ASSERT_EQ(r->Events[at - 1].Name, "MoveTo");
  EXPECT_NEAR(r->Events[at - 1].Numbers[0] * 1248, poly[0], 0.5);
}

// ---- Crafted snapshots ---------------------------------------------------------------------

TEST(Converter, SkipsUnknownGraphicKindsRawDataAndReadsReferencedValues) {
  Builder b;
  b.Header(1);
  b.Page(1);
  // A graphic of another class (kind 4): the record is passed over.
  b.Byte(5), b.Byte(4), b.Int(3), b.Str("ab"), b.Float(1), b.Float(1);
  // Raw printer data, both forms.
  b.Byte(30), b.Str("\x1b" "E");
  // The count covers the string as stored, its length byte and two characters, hence 3. If it were
  // not honoured, the records that follow would be read from the wrong place.
  b.Byte(31), b.Int(3), b.Str("xy");
  // A variable stored by position: its value record comes first in a
  // variable of its own, the second refers to it (length byte 254).
  b.Byte(37), b.Str("A");
  // Taken after the code and the name, so it is the offset of the value record itself, which is
  // what a reference must hold.
  const int32_t aValue = static_cast<int32_t>(b.b.size());
  // A value starts with the size of its storage, then the length in use, then the whole storage.
  // Of the 8 bytes only "yes" counts and the five zeros are padding.
  b.Byte(8), b.Byte(3), b.b += std::string("yes\0\0\0\0\0", 8);
  b.Byte(37), b.Str("B");
  // The storage is 4 bytes, just enough for the offset, and 254 in place of a length marks it as a
  // reference.
  b.Byte(4), b.Byte(254), b.Int(aValue);
  // The token asks for "b" while the variable was stored as "B", so the lookup ignores case. The
  // literal is split because b is a hex digit and would extend the escape.
  b.LeftText(1, 1, "B=\xFD$PKCV\xFC" "b\xFB" ";");
  // An image of a stored type reaches PrintImageRect with its bytes at position 0.
  b.Byte(36), b.Int(5), b.b += "JFIFx", b.Str("JPG"), b.Float(1), b.Float(1), b.Float(2), b.Float(2);
  b.Byte(82);
  Snapshot s(b.b);
  auto r = MakeOwned<RecordingRender>(nullptr);
  Generate(*s, *r, 0, 0);
  EXPECT_TRUE(r->Of("Draw").empty());
  EXPECT_EQ(Texts(*r), std::vector<std::string>{"B=yes;"});
  const auto img = r->Of("PrintImageRect");
  ASSERT_EQ(img.size(), 1u);
  EXPECT_EQ(img[0].Text, "JPG");
  // Five bytes is the length of "JFIFx": the renderer gets a stream of the image alone, not of the
  // snapshot around it.
  EXPECT_EQ(img[0].Numbers[4], 5);
  EXPECT_EQ(img[0].Numbers[5], 0);
}

TEST(Converter, TokensThatNameThemselvesEnd) {
  const std::string selfVar = std::string("\xFD$PKCV\xFC") + "Loop" + "\xFB";
  Builder b;
  b.Header(1);
  b.Page(1);
  b.Byte(37), b.Str("Loop");
  // Storage size and used length are equal, as the value fills its storage: one byte for "x" and
  // the rest for the token naming the variable again.
  b.Byte(static_cast<uint8_t>(selfVar.size() + 1)), b.Byte(static_cast<uint8_t>(selfVar.size() + 1));
  b.b += "x" + selfVar;
  b.LeftText(1, 1, "v=" + selfVar);
  b.LeftText(1, 2, std::string("m=\xFD$PKCM16"));
  b.Byte(82);
  Snapshot s(b.b);
  auto r = MakeOwned<RecordingRender>(nullptr);
  // Macro 16 resolves to the first string of this list, and that string contains macro 16 again.
  r->MacroStrings().Add("y\xFD$PKCM16");
  Generate(*s, *r, 0, 0);
  const auto t = Texts(*r);
  ASSERT_EQ(t.size(), 2u);
  // Two x show that the token inside the value is expanded too. The length limit shows that this
  // stops, where unlimited replacement would add an x for each round without end.
  EXPECT_EQ(t[0].substr(0, 4), "v=xx");
  EXPECT_LT(t[0].size(), 64u);
  EXPECT_EQ(t[1].substr(0, 4), "m=yy");
  EXPECT_LT(t[1].size(), 64u);
}

TEST(Converter, FailuresRaiseWithDocEndAfterDocBegin) {
  {
    Builder b;
    b.Byte('A');
    Snapshot s(b.b);
    auto r = MakeOwned<RecordingRender>(nullptr);
    try {
      Generate(*s, *r, 0, 0);
      ADD_FAILURE() << "no error";
    } catch (const EPrintwick& e) {
      EXPECT_STREQ(e.what(), "Unexpected header code found in report file.");
    }
    // The header is checked before anything is sent, so a file that is no snapshot leaves the
    // renderer untouched.
    EXPECT_TRUE(r->Events.empty());
  }
  struct Case {
    const char* what;
    std::function<void(Builder&)> body;
    std::string message;
  };
  // Each body is added to a valid header and page, so the failure comes in the middle of a
  // document. The 2 GB count and the reference to offset 1048576 both point far beyond the data
  // and must end as read errors.
  const std::vector<Case> cases = {
      {"unknown code", [](Builder& b) { b.Byte(47); }, "Unexpected code found in report file."},
      {"truncated", [](Builder& b) { b.Byte(24), b.Float(1); }, "Stream read error"},
      {"2 GB count", [](Builder& b) { b.Byte(31), b.Int(0x7FFFFFFF); }, "Stream read error"},
      {"graphic reference forward", [](Builder& b) { b.Byte(5), b.Byte(0x81), b.Int(1 << 20), b.Float(0), b.Float(0); },
       "Stream read error"},
      {"looping value reference",
       [](Builder& b) {
         b.Byte(37), b.Str("Self");
         // The offset of the value about to be written, so the reference leads back to itself.
         // Following it must end in an error, not in a loop.
         const int32_t self = static_cast<int32_t>(b.b.size());
         b.Byte(4), b.Byte(254), b.Int(self);
       },
       "Unexpected code found in report file."},
  };
  for (const Case& c : cases) {
    Builder b;
    b.Header(1);
    b.Page(1);
    c.body(b);
    Snapshot s(b.b);
    auto r = MakeOwned<RecordingRender>(nullptr);
    try {
      Generate(*s, *r, 0, 0);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.message) << c.what;
    }
    ASSERT_FALSE(r->Events.empty()) << c.what;
    EXPECT_EQ(r->Names().front(), "DocBegin") << c.what;
    // A renderer that has seen DocBegin gets DocEnd even when the conversion fails, so it can
    // finish or close its output. The original error still reaches the caller.
    EXPECT_EQ(r->Names().back(), "DocEnd") << c.what;
  }
}

// A file whose pages printing and the preview refuse converts to nothing:
// the same check, the same words, before any document is begun.
TEST(Converter, RefusesPagesThePlayerRefuses) {
  struct Case {
    const char* what;
    std::function<void(Builder&)> build;
    const char* message;
  };
  const Case cases[] = {
      {"cyclic links, five claimed",
       [](Builder& b) {
         b.Header(5);
         const int32_t p1 = b.Page(1);
         b.Byte(82);
         const int32_t p2 = b.Page(2, p1, p1);
         b.Byte(82);
         // A page record holds its code byte, then the link to the previous page at offset 1 and
         // to the next at offset 5. Both are set to page 2, whose own links lead back to page 1,
         // so following them never reaches an end.
         b.PatchInt(static_cast<size_t>(p1) + 1, p2);
         b.PatchInt(static_cast<size_t>(p1) + 5, p2);
       },
       snapshot::kBrokenPages},
      {"next link into the middle of a record",
       [](Builder& b) {
         b.Header(2);
         const int32_t p1 = b.Page(1);
         const auto text = static_cast<int32_t>(b.b.size());
         b.LeftText(1, 1, "first");
         b.Byte(82);
         b.Page(2, p1);
         b.Byte(82);
         // Three bytes past the start of the text record lies inside it, so the link does not lead
         // to a page code.
         b.PatchInt(static_cast<size_t>(p1) + 5, text + 3);
       },
       snapshot::kUnexpectedCode},
      {"header with no pages", [](Builder& b) { b.Header(0), b.Page(1), b.Byte(82); }, snapshot::kBrokenPages},
      {"second page missing", [](Builder& b) { b.Header(2), b.Page(1), b.Byte(82), b.Byte(33); }, snapshot::kBrokenPages},
  };
  for (const Case& c : cases) {
    Builder b;
    c.build(b);
    // Asking for one page must not get round the check: page 1 alone is sound in some of these
    // files, yet they are refused just like a full conversion.
    for (int32_t page : {0, 1}) {
      Snapshot s(b.b);
      auto r = MakeOwned<RecordingRender>(nullptr);
      try {
        Generate(*s, *r, page, 0);
        ADD_FAILURE() << c.what << ": no error";
      } catch (const EPrintwick& e) {
        EXPECT_STREQ(e.what(), c.message) << c.what;
      }
      EXPECT_TRUE(r->Events.empty()) << c.what;
    }
  }
}

TEST(Converter, EveryCorpusSnapshotEndsWithDocEnd) {
  const fs::path dir = fs::path(ZF_SOURCE_DIR) / "runtime/output/fuzz/snapshot_converter_corpus";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // Every file is converted whole and then for a single page, as the two take different ways
    // through the links.
    for (int32_t page : {0, 2}) {
      Snapshot s(bytes);
      auto r = MakeOwned<RecordingRender>(nullptr);
      try {
        Generate(*s, *r, page, 0);
      } catch (const Exception&) {
      }
      // Errors are accepted, and a file refused before the document begins leaves no events. Only
      // when something was sent must it be framed by DocBegin and DocEnd.
      if (!r->Events.empty()) {
        EXPECT_EQ(r->Names().front(), "DocBegin") << entry.path();
        EXPECT_EQ(r->Names().back(), "DocEnd") << entry.path();
      }
    }
    ++files;
  }
  // Without this an empty directory would pass, as the loop would check nothing. At least four
  // files are needed.
  EXPECT_GT(files, 3);
}

}  // namespace
}  // namespace zefa
