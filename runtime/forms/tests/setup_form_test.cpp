// The setup form through its widgets: what OK writes into the job by
// destination and format, the enabling by the job's setups and by whether
// printers exist, the browse dialog's filter in step with the format list,
// the key filters, and the range mode's choices on a file printer.
#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <limits>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

#include "forms_fixture.h"
#include "runtime/forms/setup_form.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/snapshot/snapshot_player.h"
#include "runtime/output/testing/recording_render.h"

namespace zefa {
namespace {

using namespace zefa::testing;

// The lookup needs both the object name and the type W to match. A miss is recorded under the
// widget's name, but the test runs on and the null pointer goes back to the caller.
template <class W>
W* Find(TPKSetupForm* f, const char* name) {
  W* w = f->Dialog()->findChild<W*>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Radio buttons and check boxes take clicks on their box and text only.
void Click(QAbstractButton* b) {
  // Pending layout and show events run first, so the height used for the click point is the
  // laid-out one. Six pixels from the left edge at half height lands on the box itself.
  QCoreApplication::processEvents();
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
}

// Holds one setup form for the length of a scope. The tests declare the job before it, so the form
// is freed while its job still exists.
struct SetupForm {
  TPKSetupForm* f = Create<TPKSetupForm>(nullptr);
  explicit SetupForm(TFormJob* job, bool range = false, TFilePrinter* printer = nullptr) {
    // The three properties go in before FormShow, so the widgets that the tests read straight
    // after construction already reflect the job, the mode and the file printer.
    f->ReportSystem = job;
    f->RangeMode = range;
    f->FilePrinter = printer;
    f->FormShow();
    f->Dialog()->show();
  }
  // Frees the form only; the job and the file printer stay with the test, which reads them or
  // hands them to the next form.
  ~SetupForm() { f->free(); }
  // W cannot be deduced from the name, so callers have to spell out the call as
  // form.operator()<QLabel>("PrinterLabel").
  template <class W>
  W* operator()(const char* name) {
    return Find<W>(f, name);
  }
  // Selecting everything first makes the first accepted key replace the old text. Real key events
  // are sent instead of setText, so a filter on the edit's keys takes part in the result.
  void Type(const char* edit, const QString& text) {
    auto* e = Find<QLineEdit>(f, edit);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  void OK() { QTest::mouseClick(Find<QPushButton>(f, "bbtnOK"), Qt::LeftButton); }
  // A dialog's result code starts as Rejected, so this is true only after the form has accepted
  // its input.
  bool Accepted() { return f->Dialog()->result() == QDialog::Accepted; }
};

TEST(SetupForm, FileFormatsAndExtensionsReachTheJob) {
  FakePrinters printers({"Office"});
  RecordingRender* render = Create<RecordingRender>(nullptr);
  // The active renderer gives the format list its third entry, shown under this display name.
  render->SetDisplayName("Recorded Output (REC)");
  render->SetActive(true);
  // Each row gives the format's index, the typed name and what the job must hold afterwards.
  // Blanks around the name are trimmed before the extension is added. A dot anywhere in the path
  // stops the addition, so "out.dir/report" stays as typed, and the renderer's format adds no
  // extension at all.
  struct Case {
    int format;
    const char* typed;
    const char* name;
    bool native;
    bool renderer;
  } cases[] = {
      {0, "report", "report.qdr", false, false},
      {0, "out.dir/report", "out.dir/report", false, false},
      {0, "  spaced  ", "spaced.qdr", false, false},
      {1, "report", "report.prn", true, false},
      {1, "report.txt", "report.txt", true, false},
      {2, "report", "report", false, true},
  };
  // A new job and form per row keep one row's destination, name and renderer from showing up in
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PlainJob job;
    SetupForm form(&job);
    auto* formats = form.operator()<QComboBox>("cboxFormat");
    ASSERT_EQ(formats->count(), 3);
    EXPECT_EQ(formats->itemText(0).toStdString(), "Zefa Snapshot File (QDR)");
    EXPECT_EQ(formats->itemText(1).toStdString(), "Native Printer Output (PRN)");
    EXPECT_EQ(formats->itemText(2).toStdString(), "Recorded Output (REC)");
    Click(form.operator()<QRadioButton>("FileRB"));
    EXPECT_FALSE(form.operator()<QPushButton>("bbtnOK")->isEnabled()) << "no file name yet";
    formats->setCurrentIndex(c.format);
    form.Type("editFileName", QString::fromUtf8(c.typed));
    ASSERT_TRUE(form.operator()<QPushButton>("bbtnOK")->isEnabled());
    form.OK();
    EXPECT_TRUE(form.Accepted());
    EXPECT_EQ(job.Dest, rdFile);
    EXPECT_EQ(job.FileName, c.name);
    EXPECT_EQ(job.Native, c.native);
    // The job gets the renderer object itself for format 2 and null for the two built-in formats.
    EXPECT_EQ(job.Renderer, c.renderer ? render : nullptr);
  }
  // The renderer is freed last, after the forms that list it and the jobs that point to it are
  // gone.
  render->free();
}

TEST(SetupForm, UntouchedOKSetsCollateOffAndDuplexZeroAndCopiesFollowTheSetups) {
  FakePrinters printers({"Office"});
  {
    PlainJob job;
    // The job's default destination decides which radio button starts checked.
    job.Default = rdPrinter;
    job.CopiesValue = 2;
    SetupForm form(&job);
    EXPECT_TRUE(form.operator()<QRadioButton>("PrinterRB")->isChecked());
    EXPECT_EQ(form.operator()<QLineEdit>("CopiesED")->text(), "2");
    form.OK();
    EXPECT_EQ(job.Dest, rdPrinter);
    EXPECT_EQ(job.FileName, "");
    // The boxes were never clicked, and OK still writes both values: unchecked means collate off
    // and duplex 0.
    EXPECT_FALSE(job.CollateValue);
    EXPECT_EQ(job.DuplexValue, 0);
    EXPECT_EQ(job.CopiesValue, 2);
  }
  {
    // A duplex mode already chosen stays when the box is checked.
    PlainJob job;
    job.Default = rdPrinter;
    SetupForm form(&job);
    Click(form.operator()<QCheckBox>("DuplexCK"));
    Click(form.operator()<QCheckBox>("CollateCK"));
    form.Type("CopiesED", "4");
    form.OK();
    EXPECT_EQ(job.DuplexValue, 2);
    EXPECT_TRUE(job.CollateValue);
    EXPECT_EQ(job.CopiesValue, 4);
  }
  {
    // Without ssAllowCopies the edit is disabled and the copies stay.
    PlainJob job;
    job.Default = rdPrinter;
    // The setups are a bit set indexed by the enumerator, so this clears the copies bit and leaves
    // the others as they were.
    job.SetupBits &= ~(1u << ssAllowCopies);
    job.CopiesValue = 3;
    SetupForm form(&job);
    auto* copies = form.operator()<QLineEdit>("CopiesED");
    EXPECT_FALSE(copies->isEnabled());
    // setText works on a disabled edit too. It leaves a 7 in the edit that OK must ignore, which
    // shows that the job's setup counts and not just the text.
    copies->setText("7");
    form.OK();
    EXPECT_EQ(job.CopiesValue, 3);
  }
}

// Each destination button changes only its own controls: the file button
// leaves copies, collate and duplex as the last choice left them, the
// preview button leaves the Setup button, and the printer button brings
// back what the setups allow.
TEST(SetupForm, DestinationClicksEnableTheControlsTheyOwn) {
  FakePrinters printers({"Office"});
  // The nine low bits, one for each setup.
  const TSystemSetups all = 0x01FF;
  const TSystemSetups noCollateNoSetup = all & ~(1u << ssAllowCollate) & ~(1u << ssAllowPrinterSetup);
  // Enabled states as a string: copies edit, copies label, collate, duplex,
  // Setup button, file name edit ('1' enabled, '0' disabled).
  struct Case {
    // Take the row that starts at preview with clicks "fv". It begins at 010010; 'f' turns the
    // Setup button off and the file name on, giving 010001; 'v' turns the file name off but does
    // not bring the Setup button back, giving 010000. Only 'p' restores it, as "fvp" shows.
    TReportDest start;
    TSystemSetups setups;
    const char* clicks;  // 'p' printer, 'v' preview, 'f' file
    const char* enabled;
  } cases[] = {
      {rdPreview, all, "", "010010"},
      {rdPreview, all, "f", "010001"},
      {rdPreview, all, "fv", "010000"},
      {rdPreview, all, "fvp", "111110"},
      {rdPreview, all, "pf", "111101"},
      {rdPreview, all, "pv", "010010"},
      {rdPreview, all, "pfv", "010000"},
      {rdPrinter, all, "", "111110"},
      {rdPrinter, all, "f", "111101"},
      {rdPrinter, all, "fp", "111110"},
      {rdPrinter, noCollateNoSetup, "", "110100"},
      {rdPrinter, noCollateNoSetup, "vp", "110100"},
      {rdFile, all, "", "111101"},
      {rdFile, all, "v", "010000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("start ") + std::to_string(c.start) + ", clicks \"" + c.clicks + "\"");
    PlainJob job;
    job.Default = c.start;
    job.SetupBits = c.setups;
    SetupForm form(&job);
    // The clicks run from left to right on one form, since the outcome depends on the path taken
    // and not only on the last button.
    for (const char* k = c.clicks; *k; ++k)
      Click(form.operator()<QRadioButton>(*k == 'p' ? "PrinterRB" : *k == 'v' ? "PreviewRB" : "FileRB"));
    std::string got;
    // The order of these names is the order of the digits in the expected strings; the two have to
    // change together.
    for (const char* w : {"CopiesED", "CopiesLabel", "CollateCK", "DuplexCK", "SetupBB", "editFileName"})
      got += form.f->Dialog()->findChild<QWidget*>(QLatin1String(w))->isEnabled() ? '1' : '0';
    EXPECT_EQ(got, c.enabled);
  }
}

TEST(SetupForm, WithoutPrintersOnlyPreviewAndTheFileFormatsThatNeedNoPrinter) {
  FakePrinters none({});
  InstalledUi ui;
  PlainJob job;
  // The job asks for the printer, but with none installed the form has to fall back to preview.
  job.Default = rdPrinter;
  SetupForm form(&job);
  EXPECT_EQ(form.operator()<QLabel>("PrinterLabel")->text(), "No printers installed!");
  EXPECT_FALSE(form.operator()<QRadioButton>("PrinterRB")->isEnabled());
  EXPECT_TRUE(form.operator()<QRadioButton>("PreviewRB")->isChecked());
  EXPECT_TRUE(form.operator()<QRadioButton>("FileRB")->isEnabled());
  for (const char* w : {"CopiesED", "CopiesLabel", "CollateCK", "DuplexCK", "SetupBB"})
    EXPECT_FALSE(form.f->Dialog()->findChild<QWidget*>(QLatin1String(w))->isEnabled()) << w;
  Click(form.operator()<QRadioButton>("FileRB"));
  form.Type("editFileName", "report");
  form.operator()<QComboBox>("cboxFormat")->setCurrentIndex(1);
  EXPECT_FALSE(form.operator()<QPushButton>("bbtnOK")->isEnabled()) << "native output needs a printer";
  // Changing the format alone must update the OK button: the typed name is still there, and the
  // snapshot format needs no printer.
  form.operator()<QComboBox>("cboxFormat")->setCurrentIndex(0);
  ASSERT_TRUE(form.operator()<QPushButton>("bbtnOK")->isEnabled());
  form.OK();
  EXPECT_EQ(job.Dest, rdFile);
  EXPECT_EQ(job.FileName, "report.qdr");
}

TEST(SetupForm, PrinterLabelBrowseDialogAndKeyFilters) {
  FakePrinters printers({"Office", "Lab"});
  InstalledUi ui;
  PlainJob job;
  SetupForm form(&job);
  const std::string label = form.operator()<QLabel>("PrinterLabel")->text().toStdString();
  // A search instead of a comparison, so that the label may hold more than the printer's name.
  EXPECT_NE(label.find("Office"), std::string::npos) << label;

  Click(form.operator()<QRadioButton>("FileRB"));
  form.operator()<QComboBox>("cboxFormat")->setCurrentIndex(1);
  // The scripted answer is queued before the click, because the browse dialog is asked for during
  // it.
  ui->FileAnswers.push_back({true, "", "", 1, "", "/tmp/chosen"});
  QTest::mouseClick(form.operator()<QToolButton>("FileNameSB"), Qt::LeftButton);
  ASSERT_EQ(ui->FileAsked.size(), 1u);
  // Dialog filters count from 1 and list items from 0: item 1 opens the dialog at filter 2, and
  // the answer's filter 1 sets the list back to item 0.
  EXPECT_EQ(ui->FileAsked[0].FilterIndex, 2) << "the filter index follows the format list";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // further filters may follow.
  EXPECT_EQ(ui->FileAsked[0].Filter.rfind("Zefa Snapshot File (QDR)|*.QDR|Native Printer Output (PRN)|*.PRN", 0), 0u);
  EXPECT_EQ(form.operator()<QLineEdit>("editFileName")->text(), "/tmp/chosen");
  EXPECT_EQ(form.operator()<QComboBox>("cboxFormat")->currentIndex(), 0) << "and the list follows the dialog";

  // The Setup button: the print service's printer setup, then the label again.
  printers.service->SetupAnswersOk = true;
  printers.service->SetupPrinter = "Lab";
  // The file destination had turned the Setup button off; the printer button turns it on again.
  Click(form.operator()<QRadioButton>("PrinterRB"));
  ASSERT_TRUE(form.operator()<QPushButton>("SetupBB")->isEnabled());
  QTest::mouseClick(form.operator()<QPushButton>("SetupBB"), Qt::LeftButton);
  EXPECT_EQ(printers.service->SetupCalls, 1);
  EXPECT_NE(form.operator()<QLabel>("PrinterLabel")->text().toStdString().find("Lab"), std::string::npos);

  // The copies edit takes digits only, so the letter, the hyphen and the comma are dropped on the
  // way in.
  form.Type("CopiesED", "1a-2,");
  EXPECT_EQ(form.operator()<QLineEdit>("CopiesED")->text(), "12");
  SetupForm range(&job, true, nullptr);
  Click(range.operator()<QRadioButton>("SelectionRB"));
  // The selection edit also lets hyphens and commas through; the letters and the blank are
  // dropped.
  range.Type("SelectionED", "2-4,7x e");
  EXPECT_EQ(range.operator()<QLineEdit>("SelectionED")->text(), "2-4,7");
}

TEST(SetupForm, RangeModeSetsTheFilePrintersPages) {
  FakePrinters printers({"Office"});
  InstalledUi ui;
  TempDir dir;
  const std::string snap = dir.File("nine.qdr");
  // Nine pages, so that the form's proposals of 9 and 1-9 can only come from the snapshot.
  WriteSnapshot(snap, 9);
  TFilePrinter* fp = Create<TFilePrinter>(nullptr);
  fp->SetStreamMode(smFile);
  fp->FileName = snap;
  PlainJob job;
  {
    SetupForm form(&job, true, fp);
    EXPECT_EQ(form.operator()<QLineEdit>("ToED")->text(), "9");
    EXPECT_EQ(form.operator()<QLineEdit>("SelectionED")->text(), "1-9");
    EXPECT_FALSE(form.operator()<QLineEdit>("SelectionED")->isEnabled());
    form.OK();
    EXPECT_TRUE(form.Accepted());
    EXPECT_EQ(fp->FirstPage, 1);
    EXPECT_EQ(fp->LastPage, std::numeric_limits<int32_t>::max()) << "All is every page, however many";
    EXPECT_EQ(job.OutputCalls, 0) << "range mode leaves the destination alone";
  }
  {
    SetupForm form(&job, true, fp);
    // The selection edit starts disabled, so this click has to come before the typing.
    Click(form.operator()<QRadioButton>("SelectionRB"));
    form.Type("SelectionED", "2-4,7");
    form.OK();
    EXPECT_EQ(fp->PageList, "2-4,7");
  }
  {
    SetupForm form(&job, true, fp);
    Click(form.operator()<QRadioButton>("PagesRB"));
    // isVisibleTo asks whether the edit would show inside the dialog, whatever the state of the
    // window itself.
    EXPECT_TRUE(form.operator()<QLineEdit>("FromED")->isVisibleTo(form.f->Dialog()));
    EXPECT_FALSE(form.operator()<QLineEdit>("SelectionED")->isVisibleTo(form.f->Dialog()));
    form.Type("FromED", "3");
    form.Type("ToED", "5");
    form.OK();
    EXPECT_EQ(fp->FirstPage, 3);
    EXPECT_EQ(fp->LastPage, 5);
    // The same file printer still held "2-4,7" from the block before, so a page range has to clear
    // the list.
    EXPECT_EQ(fp->PageList, "");
  }
  {
    // An empty page number: a message, and the form stays open.
    SetupForm form(&job, true, fp);
    Click(form.operator()<QRadioButton>("PagesRB"));
    form.operator()<QLineEdit>("ToED")->clear();
    form.OK();
    EXPECT_FALSE(form.Accepted());
    // The scripted UI is shared by all four blocks, so a count of one also shows that the earlier
    // ones raised no message.
    EXPECT_EQ(ui->Messages.size(), 1u);
  }
  fp->free();
}

}  // namespace
}  // namespace zefa
