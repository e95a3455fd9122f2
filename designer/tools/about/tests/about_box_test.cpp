// The about box's facts, each from its text and against the system's own
// tools, and the web address request.
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <unistd.h>

#include "designer/tools/about/about_box.h"
#include "designer/tools/style_toolbars/tests/style_toolbars_fixture.h"
#include "runtime/classes/format.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/translation.h"

namespace zefa::designer {
namespace {

using testing::StyleToolbarTest;

// The readers take their texts as arguments, so these cases give the same result on any machine;
// the next test compares them with the running system.
TEST(AboutFacts, FromTheirTexts) {
  EXPECT_EQ(AboutOSText("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Linux", "6.1.0"),
            "  Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(AboutOSText("PRETTY_NAME=Plain\n", "Linux", "6.1.0"), "  Plain");
  EXPECT_EQ(AboutOSText("", "Linux", "6.1.0-13-amd64"), "  Linux 6.1.0-13-amd64");
  EXPECT_EQ(AboutOSText("PRETTY_NAME=\"\"\n", "", ""), "  ");  // trimmed, never a failure

  // The second number is padded to two digits and the third is cut to 16 bits: 4.9.70000 gives
  // "4.09" and 70000 - 65536 = 4464. Missing numbers count as 0, and a release without a leading
  // number gives an empty text.
  struct Release {
    const char* release;
    const char* text;
  } const releases[] = {
      {"6.1.0-13-amd64", "OS Version 6.01 Build 0"},
      {"5.15.133.1-microsoft-standard", "OS Version 5.15 Build 133"},
      {"4.9.70000", "OS Version 4.09 Build 4464"},  // low 16 bits
      {"6", "OS Version 6.00 Build 0"},
      {"", ""},
      {"x1.2", ""},
  };
  for (const Release& r : releases) EXPECT_EQ(AboutOSExtraText(r.release), r.text) << r.release;

  EXPECT_EQ(AboutCPUText(4, "processor\t: 0\nmodel name\t: Some CPU @ 2.00GHz\n", "x86_64"),
            "4 x Some CPU @ 2.00GHz");
  // Without a "model name" line the count is dropped as well, and the machine name takes its
  // place.
  EXPECT_EQ(AboutCPUText(4, "processor\t: 0\nHardware\t: board\n", "aarch64"), "Unknown processor - aarch64");
  // A count of -1 leads to the same fallback, even though the text does name a model.
  EXPECT_EQ(AboutCPUText(-1, "model name\t: Some CPU\n", "x86_64"), "Unknown processor - x86_64");

  EXPECT_EQ(MemTotalKb("MemTotal:       65536 kB\nMemFree: 1 kB\n"), 65536u);
  EXPECT_EQ(MemTotalKb("MemFree: 1 kB\n"), 0u);
  // A number too large for 64 bits reads like a missing one: 0, which AboutMemoryText turns into
  // an empty text.
  EXPECT_EQ(MemTotalKb("MemTotal: 99999999999999999999999 kB\n"), 0u);
  EXPECT_EQ(AboutMemoryText(65536), "Physical Memory Total: 65,536 Kb");
  EXPECT_EQ(AboutMemoryText(0), "");
  // The label is translated; the thousands separator is the user's.
  TRestoreOnExit keepTrans(TransHook);
  // The translation holds 0, #, . and , on purpose: these are format characters for a number, and
  // they must come through unchanged while 1234567 alone is grouped.
  TransHook = [](const std::string& T) { return T == "Physical Memory Total" ? std::string("Speicher 0#.,") : T; };
  // The hook and the format settings are shared by the whole program, so both are put back on
  // exit; otherwise later tests would see the German label and separator.
  TRestoreOnExit keepFormat(FormatSettings());
  FormatSettings().ThousandSeparator = '.';
  EXPECT_EQ(AboutMemoryText(1234567), "Speicher 0#.,: 1.234.567 Kb");
}

TEST(AboutFacts, MatchTheSystem) {
  const TAboutFacts facts = ReadAboutFacts();
  const std::string count = testing::Run("getconf _NPROCESSORS_ONLN");
  // The 3 stands for " x ": with a count of "8" the first four characters must be "8 x ".
  EXPECT_EQ(facts.CPU.substr(0, count.size() + 3), count + " x ") << facts.CPU;
  const std::string kb = testing::Run("awk '/^MemTotal:/ {print $2}' /proc/meminfo");
  ASSERT_FALSE(kb.empty());
  EXPECT_EQ(facts.Memory, "Physical Memory Total: " + FormatFloat("#,", std::stod(kb)) + " Kb");
  EXPECT_NE(facts.Memory.find(','), std::string::npos);  // grouped (en-US pinned)
  const std::string release = testing::Run("uname -r");
  // Only the major number is compared. rfind from position 0 is a prefix test, so release 6.1.0
  // asks for a text that starts with "OS Version 6.".
  EXPECT_EQ(facts.OSExtra.rfind("OS Version " + release.substr(0, release.find('.')) + ".", 0), 0u) << facts.OSExtra;
  EXPECT_EQ(facts.OS.rfind("  ", 0), 0u);
  // More than the two leading blanks, so some name was found.
  EXPECT_GT(facts.OS.size(), 2u);
}

TEST_F(StyleToolbarTest, WebAddressRestoresTheCursorHoweverTheRequestEnds) {
  EXPECT_TRUE(OpenWebAddress());
  EXPECT_EQ(ui->Urls, std::vector<std::string>{kZefaWebAddress});
  // The hourglass goes up first and the default cursor follows; the same pair is expected after a
  // refused and after a throwing request.
  EXPECT_EQ(ui->Cursors, (std::vector<int>{-11, 0}));
  ui->Cursors.clear();
  ui->UrlOpens = false;
  EXPECT_FALSE(OpenWebAddress());
  EXPECT_EQ(ui->Cursors, (std::vector<int>{-11, 0}));
  ui->Cursors.clear();
  ui->UrlThrows = true;
  // The exception still reaches the caller, so the cursor has to be put back while it passes
  // through.
  EXPECT_THROW(OpenWebAddress(), std::runtime_error);
  EXPECT_EQ(ui->Cursors, (std::vector<int>{-11, 0}));
}

TEST_F(StyleToolbarTest, FormShowsTheFacts) {
  TAboutZefaForm form;
  const TAboutFacts facts = ReadAboutFacts();
  EXPECT_EQ(form.windowTitle(), "About");
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.AboutOS->text().toStdString(), facts.OS);
  EXPECT_EQ(form.AboutCPU->text().toStdString(), facts.CPU);
  EXPECT_EQ(form.PhysicalMemTotal->text().toStdString(), facts.Memory);
  EXPECT_EQ(form.VersionLabel->text(), "Build 020321");
  EXPECT_EQ(form.WebAddress->text(), kZefaWebAddress);
  EXPECT_EQ(form.WebAddress->cursor().shape(), Qt::PointingHandCursor);
  form.show();
  QTest::mouseClick(form.WebAddress, Qt::LeftButton);
  // Exactly one request, so a press and its release must not each open the address.
  EXPECT_EQ(ui->Urls.size(), 1u);
  if (const char* shots = getenv("ZF_SCREENSHOT_DIR")) form.grab().save(QString(shots) + "/about_box.png");
}

}  // namespace
}  // namespace zefa::designer
