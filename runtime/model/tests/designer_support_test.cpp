// Menu merging, the optional dialog and tool-window placement against a
// throw-away settings store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "runtime/model/designer_support.h"

using namespace zefa;
namespace fs = std::filesystem;

namespace {

// Exercises the designer helpers through fakes whose plain fields a test sets beforehand and reads
// afterwards. The menu and message-wrapping tests call the helpers directly, while the dialog and
// tool-window tests run on a fixture that installs a settings store over a file in a temporary
// folder. What the helpers save is read back through a second store on the same file. The settings
// store and the dialog service are process-wide: installing one hands back the previous one, which
// must be installed again before the test ends.
struct FakeControl : IZefaEnableControl {
  bool enabled = true, windowed = false;
  std::vector<IZefaEnableControl*> kids;
  void SetEnabled(bool v) override { enabled = v; }
  bool IsWindowed() const override { return windowed; }
  std::vector<IZefaEnableControl*> ChildControls() const override { return kids; }
};

TEST(DesignerSupport, EnableControlsReachesChildrenOfWindowedControlsOnly) {
  FakeControl panel, inner, leaf, plain, plainChild;
  panel.windowed = inner.windowed = true;
  panel.kids = {&inner};
  inner.kids = {&leaf};
  plain.kids = {&plainChild};
  // The panel is windowed, so the call goes on to inner, and inner is windowed too, so it reaches
  // leaf. The plain control is switched off itself but its child is left alone. The null entry in
  // the list has to be skipped.
  EnableControls(false, {&panel, nullptr, &plain});
  EXPECT_FALSE(panel.enabled || inner.enabled || leaf.enabled || plain.enabled);
  EXPECT_TRUE(plainChild.enabled);
}

std::string Captions(const TZefaMenuItem& m) {
  std::string s;
  for (const auto& i : m.Items) {
    // Each item becomes its caption and group, with its children after a colon inside the same
    // brackets, so one string shows order, grouping and nesting: File in group 1 holding Open
    // gives "File(1:Open(0))".
    s += i->Caption + "(" + std::to_string(i->GroupIndex);
    // Appended, not "literal" + string: GCC 12 warns falsely on that at -O3.
    if (!i->Items.empty()) s.append(":").append(Captions(*i));
    s += ")";
  }
  return s;
}

TEST(DesignerSupport, MergeMainMenuByGroupIndex) {
  TZefaMenu main, tool;
  int mainImages = 0, toolImages = 0, ownImages = 0;
  main.Images = &mainImages;
  // The groups 1, 3 and 9 leave gaps, so the tool menu can bring a matching group, one that falls
  // between two others and one past the end.
  main.Items.Add("File", 1)->Add("Open", 0);
  main.Items.Add("Edit", 3);
  main.Items.Add("Help", 9);

  tool.Images = &toolImages;
  tool.Items.Add("Extra", 0);
  TZefaMenuItem* file = tool.Items.Add("File", 1);
  file->Add("Export", 0);
  file->SubMenuImages = &ownImages;
  tool.Items.Add("Data", 2);
  tool.Items.Add("Tools", 3)->Add("Align", 0);
  tool.Items.Add("Dump", 3);  // sorts before "Edit"
  tool.Items.Add("Zed", 9);   // same group as "Help" but sorts after it: no place
  tool.Items.Add("Lost", 10); // beyond every group of the main menu

  MergeMainMenu(main, tool);
  // File exists on both sides, so Export joins Open beneath it. Data (2) goes between groups 1 and
  // 3, and within group 3 the captions sort as Dump, Edit, Tools. Extra has group 0 and goes to
  // the very end instead of the front. Zed and Lost do not appear at all.
  EXPECT_EQ(Captions(main.Items),
            "File(1:Open(0)Export(0))Data(2)Dump(3)Edit(3)Tools(3:Align(0))Help(9)Extra(0)");
  // The tool menu is left empty, even of the items that found no place in the main menu.
  EXPECT_TRUE(tool.Items.Items.empty());
  // Export came from a File item with its own image list, yet after the move it refers to the list
  // of the tool menu as a whole. The next check finds the same on Data, a moved top-level item.
  EXPECT_EQ(main.Items.Items[0]->Items[1]->SubMenuImages, &toolImages);
  EXPECT_EQ(main.Items.Items[1]->SubMenuImages, &toolImages);
}

TEST(DesignerSupport, MessageWrappingBreaksAtBlanksAndMovesOnPastLongWords) {
  std::string words;
  // Ten words of 6 characters and thirty of 7, blanks included, make 270 characters, well past one
  // line of 80.
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
  std::string wrapped = WrapOptionalMessage(words);
  std::size_t start = 0, lines = 0;
  // The index runs one past the last character so that the final line, which has no break after
  // it, is measured and counted too.
  for (std::size_t i = 0; i <= wrapped.size(); ++i) {
    if (i == wrapped.size() || wrapped[i] == '\r') {
      EXPECT_LE(i - start, 80u);
      start = i + 1;
      ++lines;
    }
  }
  EXPECT_GE(lines, 3u);
  EXPECT_EQ(wrapped.find('\n'), std::string::npos);

  // 200 characters without a blank: left unbroken (the loop must end).
  const std::string longWord(200, 'x');
  EXPECT_EQ(WrapOptionalMessage(longWord), longWord);
  // A long word in the middle: the text around it still wraps.
  std::string mixed = "short words here " + std::string(150, 'y') + " and then some more words" +
                      std::string(80, ' ') + "end";
  std::string m = WrapOptionalMessage(mixed);
  EXPECT_NE(m.find('\r'), std::string::npos);
  EXPECT_NE(m.find(std::string(150, 'y')), std::string::npos);

  // Positions count characters, not bytes: 79 two-byte letters and a blank
  // fit one line.
  std::string umlauts;
  for (int i = 0; i < 79; ++i) umlauts += "\xC3\xA4";
  umlauts += " tail of the message that goes on";
  // The 79 letters take 158 bytes, so the blank after them sits at byte 158. The break is found at
  // that same offset, which means it takes the place of the blank.
  EXPECT_EQ(WrapOptionalMessage(umlauts).find('\r'), 158u);
}

// A store in a throw-away folder, installed as the process-wide one.
class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/zf-utils-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    previous_ = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir_ + "/settings.ini"));
  }
  void TearDown() override {
    // The temporary store is replaced before its folder is deleted, so the process-wide store
    // never points into a folder that is gone.
    platform::InstallSettingsStore(std::move(previous_));
    fs::remove_all(dir_);
  }
  std::string Stored(const std::string& key, const std::string& name) {
    // Reading through a second store checks the file itself and not what the installed store holds
    // in memory. The marker text tells an absent value from an empty one.
    platform::SettingsStore fresh(dir_ + "/settings.ini");
    return fresh.ReadString(key, name).value_or("<missing>");
  }
  std::string dir_;
  std::unique_ptr<platform::SettingsStore> previous_;
};

struct FakeDialogs : IOptionalDialogService {
  int shown = 0;
  bool uncheck = false;
  TOptionalDialog last;
  void ShowModal(void*, TOptionalDialog& d) override {
    ++shown;
    // Plays the user clearing the box. It comes before the copy, so last holds the state in which
    // the dialog was closed.
    if (uncheck) d.Checked = false;
    last = d;
  }
  // Six pixels a byte and 14 a line make the expected layout easy to work out by hand.
  int TextWidth(const std::string& line) override { return static_cast<int>(line.size()) * 6; }
  int TextHeight() override { return 14; }
};

using OptionalDialog = StoreFixture;

TEST_F(OptionalDialog, RemembersWhetherToShowTheMessage) {
  auto owned = std::make_unique<FakeDialogs>();
  // The plain pointer is taken before ownership moves to the service, and is good only until the
  // old service is installed again.
  FakeDialogs* fake = owned.get();
  auto old = InstallOptionalDialogService(std::move(owned));
  const std::string dialogs = "Software\\Tolvane Designs\\Zefa4\\Dialogs";

  EXPECT_TRUE(ShowOptionalDialog(nullptr, "Note", "Defaults changed.", "DefaultsChange"));
  EXPECT_EQ(fake->shown, 1);
  EXPECT_EQ(Stored(dialogs, "DefaultsChange"), "1");
  EXPECT_EQ(fake->last.FormCaption, "Note");
  EXPECT_EQ(fake->last.Width, 336);  // a short message keeps the form's size
  EXPECT_EQ(fake->last.ButtonLeft, 336 - 105);

  fake->uncheck = true;
  // The box is now cleared, so the answer turns false and "0" is stored, which keeps the next call
  // from showing anything.
  EXPECT_FALSE(ShowOptionalDialog(nullptr, "", "Defaults changed.", "DefaultsChange"));
  EXPECT_EQ(fake->last.FormCaption, "Message Dialog");
  // The name is looked up in lower case on purpose: case does not matter in the store.
  EXPECT_EQ(Stored(dialogs, "defaultschange"), "0");
  EXPECT_FALSE(ShowOptionalDialog(nullptr, "", "Defaults changed.", "DefaultsChange"));
  EXPECT_EQ(fake->shown, 2);  // turned off: not shown again

  // A long message widens the form and takes as many lines as it wraps to.
  fake->uncheck = false;
  // The first 131 characters exceed 80 and break at the blank. The run of break characters counts
  // as two, giving four lines: the a's, the b's, an empty one and "c".
  std::string text = std::string(60, 'a') + " " + std::string(70, 'b') + "\r\n\n\r" + "c";
  EXPECT_TRUE(ShowOptionalDialog(nullptr, "", text, "LanguageChange"));
  EXPECT_EQ(fake->last.LineCount, 4);  // one wrap, then a run counting two breaks
  EXPECT_EQ(fake->last.LongestLineWidth, 70 * 6);
  // The longest line is 420 wide, so the form becomes 336 + 420 - 314 = 442 and the button moves
  // to 337.
  EXPECT_EQ(fake->last.Width, 336 + 70 * 6 - 314);
  EXPECT_EQ(fake->last.ButtonLeft, fake->last.Width - 105);
  // Four lines need 56 + 121 - 64 = 113, which is less than 121, so the height stays at 121.
  EXPECT_EQ(fake->last.Height, std::max(121, 14 * 4 + 121 - 64));
  InstallOptionalDialogService(std::move(old));
}

TEST_F(OptionalDialog, AStoreThatCannotBeOpenedShowsNothing) {
  // The path names an existing folder, so it cannot be opened as a settings file.
  platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir_));  // a folder
  auto owned = std::make_unique<FakeDialogs>();
  FakeDialogs* fake = owned.get();
  auto old = InstallOptionalDialogService(std::move(owned));
  EXPECT_FALSE(ShowOptionalDialog(nullptr, "", "x", "DefaultsChange"));
  EXPECT_EQ(fake->shown, 0);
  InstallOptionalDialogService(std::move(old));
}

struct FakeForm : IZefaToolWindow {
  std::string name = "TZefaOptionsForm";
  TZefaFormBorderStyle border = TZefaFormBorderStyle::bsSizeable;
  TZefaFormPosition position = TZefaFormPosition::poDefault;
  int left = 10, top = 20, width = 300, height = 200;
  std::string Name() const override { return name; }
  TZefaFormBorderStyle BorderStyle() const override { return border; }
  void SetPosition(TZefaFormPosition v) override { position = v; }
  int Left() const override { return left; }
  int Top() const override { return top; }
  int Width() const override { return width; }
  int Height() const override { return height; }
  void SetLeft(int v) override { left = v; }
  void SetTop(int v) override { top = v; }
  void SetWidth(int v) override { width = v; }
  void SetHeight(int v) override { height = v; }
  int ScreenWidth() const override { return 1024; }
  int ScreenHeight() const override { return 768; }
};

using ToolWin = StoreFixture;

TEST_F(ToolWin, PlacementIsSavedClampedAndRestored) {
  const std::string key = "Software\\Tolvane Designs\\Zefa4\\Dialogs\\TZefaOptionsForm";
  FakeForm f;
  PrepareToolWin(f);
  EXPECT_EQ(f.position, TZefaFormPosition::poScreenCenter);
  f.left = 2000;
  f.top = -5;
  // Saving writes the position as it is, even off the screen. Only restoring moves it back.
  SaveToolWin(f);
  EXPECT_EQ(Stored(key, "Left"), "2000");
  EXPECT_EQ(Stored(key, "Top"), "-5");
  EXPECT_EQ(Stored(key, "Width"), "300");

  FakeForm g;
  PrepareToolWin(g);
  // With a placement stored, the form must no longer centre itself, or the restored position would
  // be lost.
  EXPECT_EQ(g.position, TZefaFormPosition::poDesigned);
  RestoreToolWin(g);
  // A left of 2000 is pulled back to 724, where the 300 wide form ends at the screen edge of 1024.
  EXPECT_EQ(g.left, 1024 - 300);  // whole on the screen
  EXPECT_EQ(g.top, 0);
  EXPECT_EQ(g.width, 300);

  FakeForm fixed;
  fixed.name = "TFixed";
  fixed.border = TZefaFormBorderStyle::bsDialog;
  SaveToolWin(fixed);
  // A form with a dialog border gets no stored width.
  EXPECT_EQ(Stored("Software\\Tolvane Designs\\Zefa4\\Dialogs\\TFixed", "Width"), "<missing>");
}

TEST_F(ToolWin, ValuesThatAreNotNumbersAreIgnored) {
  platform::SettingsStore& s = platform::Settings();
  const std::string key = std::string(kZefaDialogsKey) + "TZefaOptionsForm";
  // The values cover trailing letters, an empty text, an exponent, a hexadecimal form and
  // 2147483648, one more than a 32-bit int can hold.
  const char* bad[] = {"abc", "12px", "", "1e10", "2147483648", "nan", "0x20"};
  for (const char* v : bad) {
    s.WriteString(key, "Left", v);
    // A good value between two bad ones shows that each is judged on its own: Top still becomes
    // 33.
    s.WriteString(key, "Top", "33");
    s.WriteString(key, "Width", v);
    FakeForm f;
    EXPECT_NO_THROW(RestoreToolWin(f)) << v;
    EXPECT_EQ(f.left, 10) << v;
    EXPECT_EQ(f.width, 300) << v;
    EXPECT_EQ(f.top, 33) << v;
  }
  // Blanks around the number and a leading plus sign are accepted.
  s.WriteString(key, "Height", " +250 ");
  FakeForm f;
  RestoreToolWin(f);
  EXPECT_EQ(f.height, 250);
}

}  // namespace
