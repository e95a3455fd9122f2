// The settings store: values survive a save whatever they hold, names ignore
// case, what the program does not write survives, concurrent savers lose
// nothing, and the file stays readable by an ordinary INI reader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/settings_store.h"

using zefa::platform::ReformatSettingsText;
using zefa::platform::SettingsStore;
namespace fs = std::filesystem;

namespace {

// Every test gets a fresh directory of its own, removed with everything in it afterwards. The
// zefa4 folder that holds path_ is not made by SetUp, so a test that saves without calling
// WriteFile first also checks that the store creates the missing folder.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/zf-settings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/zefa4/settings.ini";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode lets the tests compare exact bytes, line ends included. A missing file reads as an
  // empty string.
  std::string ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The stream is a temporary that closes at the end of its statement, so the text is in the file
  // before a store opens it.
  void WriteFile(const std::string& text) const {
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream(path_, std::ios::binary) << text;
  }

  std::string dir_, path_;
};

// The path has a backslash at both ends, while the section line expected in the file has neither.
const char* const kDialogs = "\\Software\\Tolvane Designs\\Zefa4\\Dialogs\\";

TEST_F(SettingsStoreTest, ValuesRoundTripWhateverTheyHold) {
  // The literals in Controls and Utf8 are split because a hex escape takes in every hex digit
  // after it: "\x01" followed directly by c would be read as one escape. The length 6 counts a,
  // tab, b, 0x01, c and 0x7F.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Plain", "600"},
      {"Empty", ""},
      {"Path", "C:\\Reports\\a b.zef"},
      {"Blanks", "  padded  "},
      {"Quoted", "\"starts with a quote"},
      {"Lines", "one\r\ntwo\nthree"},
      {"Controls", std::string("a\tb\x01" "c\x7f", 6)},
      {"Utf8", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC"},
      {"Equals=In=Name", "x=y"},
      {"", "default value"},
      {"[Bracket", ";semi"},
      {"#Hash", "#"},
      {" lead", "trail "},
  };
  {
    // This store ends with the block, so the one opened below can know the values only from the
    // file.
    SettingsStore s(path_);
    for (const auto& [n, v] : values) ASSERT_TRUE(s.WriteString(kDialogs, n, v));
    ASSERT_TRUE(s.Save()) << s.LastError();
    EXPECT_FALSE(s.Modified());
  }
  SettingsStore s(path_);
  for (const auto& [n, v] : values) {
    // The optional tells a missing value from an empty one: Empty has to come back as a present,
    // empty string.
    auto got = s.ReadString(kDialogs, n);
    ASSERT_TRUE(got.has_value()) << "name '" << n << "'";
    EXPECT_EQ(*got, v) << "name '" << n << "'";
  }
  std::vector<std::string> names;
  for (const auto& nv : values) names.push_back(nv.first);
  // Names come back in the order they were written, the empty name of the key's default value
  // among them.
  EXPECT_EQ(s.ValueNames(kDialogs), names);
  // The file is plain text: one section line, one line per value.
  EXPECT_EQ(ReadFile().find("[Software\\Tolvane Designs\\Zefa4\\Dialogs]\nPlain=600\nEmpty=\n"
                            "Path=C:\\Reports\\a b.zef\nBlanks=\"  padded  \"\n"),
            0u)
      << ReadFile();
}

TEST_F(SettingsStoreTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  SettingsStore s(path_);
  s.WriteString("Software\\Tolvane Designs\\Zefa4\\Designer", "GridSize", "8");
  // The three paths differ in case, in outer backslashes and in a doubled inner one, yet they mean
  // one key. This write therefore replaces the 8 under GridSize with 10, and the file keeps the
  // spelling of the first write.
  s.WriteString("\\SOFTWARE\\tolvane designs\\ZEFA4\\designer\\", "GRIDSIZE", "10");
  s.WriteString("software\\\\Tolvane Designs\\Zefa4\\Designer", "Snap", "1");
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(ReadFile(), "[Software\\Tolvane Designs\\Zefa4\\Designer]\nGridSize=10\nSnap=1\n");
  SettingsStore r(path_);
  EXPECT_EQ(r.ReadString("software\\tolvane designs\\zefa4\\designer", "gridsize"), "10");
  // A key exists when some key lies below it, even without a section of its own, and the root
  // given by the empty path exists too. Matching goes by whole path components, so
  // "Software\\Tolvane" is not found although it begins the stored name.
  EXPECT_TRUE(r.KeyExists("\\Software\\Tolvane Designs\\"));
  EXPECT_TRUE(r.KeyExists(""));
  EXPECT_FALSE(r.KeyExists("Software\\Tolvane"));
  EXPECT_FALSE(r.ValueExists("Software\\Tolvane Designs\\Zefa4\\Designer", "Grid"));
  EXPECT_EQ(r.SubKeyNames("SOFTWARE"), std::vector<std::string>{"Tolvane Designs"});
}

TEST_F(SettingsStoreTest, OrderCommentsEmptyKeysAndUnknownValuesSurviveASave) {
  // The input has CRLF line ends, blanks around an equals sign, a comment ahead of the first
  // section, an empty section and a line that is no value, so that one save has to deal with all
  // of them.
  WriteFile(
      "; written by hand\r\n"
      "[Software\\Tolvane Designs\\Zefa4\\Dialogs\\TPropForm]\r\n"
      "Left = 120\r\n"
      "Top=40\r\n"
      "Colour=Blue\r\n"
      "\r\n"
      "[Software\\Other\\Empty]\r\n"
      "\r\n"
      "[Software\\Other]\r\n"
      "# a comment\r\n"
      "not a value line\r\n"
      "Unknown=\"kept\\tescaped\"\r\n");
  SettingsStore s(path_);
  EXPECT_EQ(s.ReadString("Software\\Tolvane Designs\\Zefa4\\Dialogs\\TPropForm", "Left"), "120");
  // Written in lower case on purpose: the value changes to 41 in its place, and the file still
  // says Top.
  s.WriteString("Software\\Tolvane Designs\\Zefa4\\Dialogs\\TPropForm", "top", "41");
  s.WriteString("Software\\Tolvane Designs\\Zefa4\\Dialogs\\TPropForm", "Width", "300");
  s.DeleteValue("Software\\Tolvane Designs\\Zefa4\\Dialogs\\TPropForm", "Colour");
  s.CreateKey("Software\\New\\Empty");
  ASSERT_TRUE(s.Save());
  // The save normalises the layout: LF line ends, no blanks around the equals sign, one blank line
  // between sections. Width joins the end of its section, Colour is gone, and the new empty key
  // comes last.
  EXPECT_EQ(ReadFile(),
            "; written by hand\n"
            "\n"
            "[Software\\Tolvane Designs\\Zefa4\\Dialogs\\TPropForm]\n"
            "Left=120\n"
            "Top=41\n"
            "Width=300\n"
            "\n"
            "[Software\\Other\\Empty]\n"
            "\n"
            "[Software\\Other]\n"
            "# a comment\n"
            "not a value line\n"
            "Unknown=\"kept\\tescaped\"\n"
            "\n"
            "[Software\\New\\Empty]\n");
}

TEST_F(SettingsStoreTest, DeletingAKeyTakesTheKeysBelowIt) {
  SettingsStore s(path_);
  s.WriteString("A\\B", "x", "1");
  s.WriteString("A\\B\\C", "y", "2");
  s.WriteString("A\\BC", "z", "3");
  // The delete takes A\B and A\B\C but must leave A\BC, which shares only the leading text and is
  // not below the deleted key.
  EXPECT_TRUE(s.DeleteKey("a\\b"));
  EXPECT_FALSE(s.KeyExists("A\\B\\C"));
  EXPECT_TRUE(s.KeyExists("A\\BC"));
  EXPECT_FALSE(s.DeleteValue("A\\BC", "missing"));
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(ReadFile(), "[A\\BC]\nz=3\n");
}

TEST_F(SettingsStoreTest, ConcurrentStoresMergeOnSaveAndSeeEachOthersChanges) {
  // Both stores are created before the file exists, so each one has to notice later what the other
  // has saved.
  SettingsStore a(path_), b(path_);
  a.WriteString("K", "Old", "1");
  ASSERT_TRUE(a.Save());
  EXPECT_EQ(b.ReadString("K", "Old"), "1");  // b read the file before a's next save
  a.WriteString("K", "FromA", "a");
  b.WriteString("K", "FromB", "b");
  // From here b holds two pending changes, adding FromB and deleting Old, while the file still has
  // Old and is about to gain FromA.
  b.DeleteValue("K", "Old");
  ASSERT_TRUE(a.Save());
  EXPECT_EQ(b.ReadString("K", "FromA"), "a");      // b notices the replaced file
  EXPECT_FALSE(b.ValueExists("K", "Old"));         // and keeps its pending change
  ASSERT_TRUE(b.Save());
  SettingsStore c(path_);
  // The merge applies b's pending changes to what a saved: FromA stays, Old goes and FromB is
  // added. If b had written back its earlier picture of the file, FromA would be lost.
  EXPECT_EQ(c.ValueNames("K"), (std::vector<std::string>{"FromA", "FromB"}));
}

TEST_F(SettingsStoreTest, SavesFromManyProcessesLoseNothing) {
  // Six processes with 25 saves each make 150 competing saves. Each process writes to a key of its
  // own and to one shared key, so both separate sections and a common one have to merge.
  constexpr int kProcs = 6, kRounds = 25;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SettingsStore s(path_);
      bool ok = true;
      for (int r = 0; r < kRounds; ++r) {
        // The number names its writer and its round, for example 3007 for process 3 in round 7, so
        // a value that ends up under the wrong name shows.
        s.WriteString("Proc" + std::to_string(p), "V" + std::to_string(r), std::to_string(p * 1000 + r));
        s.WriteString("Shared", "Last" + std::to_string(p), std::to_string(r));
        // Once a save has failed, the short circuit skips the later ones and the child reports the
        // failure through its exit code.
        ok = ok && s.Save();
      }
      // _exit ends the child here. Returning instead would run the rest of the test and TearDown
      // in the child, which would delete the directory the other processes are still using.
      _exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  SettingsStore s(path_);
  // Appended rather than "Proc" + std::to_string(p): GCC 12 at -O2 takes that
  // sum for an overlapping copy of an impossible length (-Wrestrict).
  auto numbered = [](const char* prefix, int n) {
    std::string name(prefix);
    name += std::to_string(n);
    return name;
  };
  for (int p = 0; p < kProcs; ++p) {
    for (int r = 0; r < kRounds; ++r)
      EXPECT_EQ(s.ReadString(numbered("Proc", p), numbered("V", r)), std::to_string(p * 1000 + r));
    // Within one process the rounds run in order, so the last one, 24, has to be what remains in
    // the shared key.
    EXPECT_EQ(s.ReadString("Shared", numbered("Last", p)), std::to_string(kRounds - 1));
  }
  // No temporary file is left beside the store.
  int files = 0;
  for (auto& e : fs::directory_iterator(fs::path(path_).parent_path()))
    files += e.path().filename().string().rfind("settings.ini.", 0) == 0 &&
             e.path().filename() != "settings.ini.lock";
  EXPECT_EQ(files, 0);
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsNeverReplaced) {
  fs::create_directories(path_);  // a directory where the file should be
  SettingsStore s(path_);
  EXPECT_FALSE(s.Available());
  EXPECT_FALSE(s.KeyExists(kDialogs));
  // The write is taken in memory although the file is unavailable; it is the save that has to
  // refuse, keep the change pending and leave the directory in place.
  s.WriteString(kDialogs, "X", "1");
  EXPECT_FALSE(s.Save());
  EXPECT_FALSE(s.LastError().empty());
  EXPECT_TRUE(s.Modified());
  EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(SettingsStoreTest, AFailedSaveKeepsTheChangesPending) {
  WriteFile("");
  // path_ is a regular file here, so the folder that the store would need can neither be found nor
  // created.
  std::string blocked = path_ + "/inner.ini";  // its folder is a file
  SettingsStore s(blocked);
  s.WriteString("K", "V", "1");
  EXPECT_FALSE(s.Save());
  EXPECT_TRUE(s.Modified());
  EXPECT_EQ(s.ReadString("K", "V"), "1");
}

TEST_F(SettingsStoreTest, DefaultPathFollowsXdgConfigHome) {
  const char* old = getenv("XDG_CONFIG_HOME");
  // A copy is taken because setenv may invalidate the pointer from getenv. Afterwards old serves
  // only to tell whether the variable was set at all, since set but empty and unset are restored
  // differently.
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(SettingsStore::DefaultPath(), "/cfg/zefa4/settings.ini");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // ignored, as the XDG rules say
  // Needs HOME to be set, as a std::string cannot be built from a null pointer.
  EXPECT_EQ(SettingsStore::DefaultPath(), std::string(getenv("HOME")) + "/.config/zefa4/settings.ini");
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SettingsStoreTest, ReformattingIsStable) {
  // Malformed input on purpose: values before any section, unclosed quotes, unknown escapes, empty
  // section and value names, control bytes, a byte order mark and stray carriage returns. Only
  // stability is checked for these, that is, formatting the result again changes nothing.
  const std::vector<std::string> inputs = {
      "Orphan=before any section\n[A]\nx=1\n",
      "[A]\n\"unterminated=1\n\"ok\\x41\" = \"v\\q\"\n[a]\nX=2\n",
      "[]\n=no name\n[B\x01]\nv=1\n[\n]\n",
      "\xEF\xBB\xBF[A]\r\r\nv=\"a\"b\"\n",
  };
  for (const auto& in : inputs) {
    std::string once = ReformatSettingsText(in);
    EXPECT_EQ(ReformatSettingsText(once), once) << in;
  }
  // Sections whose names differ only in case are merged: x keeps its first spelling but takes the
  // later value 2, and y follows it.
  EXPECT_EQ(ReformatSettingsText("[A]\nx=1\n[a]\nX=2\ny=3\n"), "[A]\nx=2\ny=3\n");
}

TEST_F(SettingsStoreTest, PythonConfigParserReadsTheFile) {
  SettingsStore s(path_);
  s.WriteString(kDialogs, "DefaultsChange", "1");
  // The trailing backslash of kDialogs is what makes TZefaOptions a key below it.
  s.WriteString(std::string(kDialogs) + "TZefaOptions", "Left", "341");
  s.WriteString(std::string(kDialogs) + "TZefaOptions", "Caption", "Report: 50% done");
  s.WriteString("Software\\Tolvane Designs\\Zefa4\\DataConnection", "TimeoutFirst", "600");
  s.CreateKey("Software\\Tolvane Designs\\Zefa4\\Empty");
  ASSERT_TRUE(s.Save());
  std::string script = dir_ + "/read.py";
  // Interpolation is off because ConfigParser would otherwise treat the percent sign in "50% done"
  // as syntax, and optionxform is replaced because the default turns names into lower case.
  std::ofstream(script) << "import configparser, sys\n"
                           "c = configparser.ConfigParser(interpolation=None)\n"
                           "c.optionxform = str\n"
                           "c.read(sys.argv[1], encoding='utf-8')\n"
                           "for sec in c.sections():\n"
                           "    print('[' + sec + ']')\n"
                           "    for k, v in c.items(sec):\n"
                           "        print(k + '|' + v)\n";
  std::string cmd = "/usr/bin/python3 " + script + " " + path_;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  // The output has been read to its end before pclose waits for the script. A status other than 0
  // means that the interpreter did not start or the script failed.
  ASSERT_EQ(pclose(p), 0) << out;
  EXPECT_EQ(out,
            "[Software\\Tolvane Designs\\Zefa4\\Dialogs]\n"
            "DefaultsChange|1\n"
            "[Software\\Tolvane Designs\\Zefa4\\Dialogs\\TZefaOptions]\n"
            "Left|341\n"
            "Caption|Report: 50% done\n"
            "[Software\\Tolvane Designs\\Zefa4\\DataConnection]\n"
            "TimeoutFirst|600\n"
            "[Software\\Tolvane Designs\\Zefa4\\Empty]\n");
}

}  // namespace

namespace {

// stat follows links, so for a link this is the mode of the file it leads to. The mask drops the
// file type and keeps the permission bits.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

}  // namespace

// Whatever leads to the file, a save lands in the file itself: a link and
// a chain of links stay links, and the file keeps its mode.
TEST_F(SettingsStoreTest, SavesThroughLinksAndKeepsTheMode) {
  WriteFile("[Keep]\nOther=1\n");
  const std::string real = dir_ + "/real.ini";
  fs::rename(path_, real);
  // This is mode 0644, unlike the 0600 of a newly made settings file, so a save that put a fresh
  // file in place without carrying the mode over would show.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  const std::string hop = dir_ + "/hop.ini";
  fs::create_symlink(real, hop);
  struct Case {
    const char* what;
    std::string link;
  } cases[] = {{"a link", real}, {"a chain of links", hop}};
  int round = 0;
  for (const Case& c : cases) {
    // Removes the link of the previous round, not its target. In the first round nothing is there,
    // as the file was renamed away, and remove does not count that as an error.
    fs::remove(path_);
    fs::create_symlink(c.link, path_);
    SettingsStore s(path_);
    // The value differs per round, so the second case cannot pass on what the first one saved.
    ASSERT_TRUE(s.WriteString("K", "V", std::to_string(++round)));
    ASSERT_TRUE(s.Save()) << c.what << ": " << s.LastError();
    EXPECT_TRUE(fs::is_symlink(path_)) << c.what;
    EXPECT_EQ(ModeOf(real), 0644u) << c.what;
    SettingsStore again(real);
    EXPECT_EQ(again.ReadString("K", "V"), std::to_string(round)) << c.what;
    EXPECT_EQ(again.ReadString("Keep", "Other"), "1") << c.what;
  }
  // Nothing left beside the file but the lock.
  for (auto& e : fs::directory_iterator(dir_)) {
    // The lock is named after the file at the end of the links, real.ini, so stores that reach it
    // by different paths can share one lock.
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "zefa4" || name == "real.ini" || name == "hop.ini" || name == "real.ini.lock") << name;
  }
}

TEST_F(SettingsStoreTest, ANewFileIsPrivateAndAReadOnlyOneIsRefused) {
  {
    SettingsStore s(path_);
    s.WriteString("K", "V", "1");
    ASSERT_TRUE(s.Save()) << s.LastError();
    EXPECT_EQ(ModeOf(path_), 0600u);
  }
  // The store must refuse the save on account of the mode and say so in its error text, and the
  // old value 1 has to be still in the file.
  fs::permissions(path_, fs::perms::owner_read);
  SettingsStore s(path_);
  s.WriteString("K", "V", "2");
  EXPECT_FALSE(s.Save());
  EXPECT_NE(s.LastError().find("read only"), std::string::npos) << s.LastError();
  EXPECT_TRUE(s.Modified());
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(SettingsStore(path_).ReadString("K", "V"), "1");
}

// A save killed midway leaves its temporary; the next save in that folder
// removes it, whatever file it was for, but never one of a process that
// still runs nor a name of another pattern.
TEST_F(SettingsStoreTest, TheNextSaveRemovesTemporariesOfKilledSaves) {
  WriteFile("[K]\nV=0\n");
  const std::string folder = fs::path(path_).parent_path().string();
  // This child only waits for a signal, which gives the test a process id that is sure to be
  // running during the save.
  pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  // Reaping the child matters: until it is waited for, an ended process stays in the process table
  // and its id still counts as in use.
  waitpid(gone, nullptr, 0);
  const std::string g = std::to_string(gone);
  // A temporary's name is a dot, a name of at least one character, the process id in digits, and
  // six letters or digits, parted by dots. Each case that stays breaks one part of this, except
  // the one whose process is still running.
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {".settings.ini." + g + ".a1B2c3", true},
      {".other.ini." + g + ".Zz09aa", true},
      {".x." + g + ".abcdef", true},
      {".settings.ini." + std::to_string(child) + ".a1B2c3", false},  // its save still runs
      {".other.ini." + g + ".a1B2c", false},                          // five characters
      {".other.ini." + g + ".a1B-c3", false},
      {"other.ini." + g + ".a1B2c3", false},                          // no leading dot
      {"." + g + ".a1B2c3", false},                                   // no name
      {".other.ini.x" + g + ".a1B2c3", false},
  };
  for (const auto& c : cases) std::ofstream(folder + "/" + c.name) << "partial";
  // Its name fits the pattern and its process is gone, but it is a directory, so it has to stay.
  const std::string dir = folder + "/.dir.ini." + g + ".a1B2c3";
  fs::create_directory(dir);
  SettingsStore s(path_);
  s.WriteString("K", "V", "1");
  ASSERT_TRUE(s.Save()) << s.LastError();
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder + "/" + c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// A settings name that is no file reads as unavailable, at once.
TEST_F(SettingsStoreTest, ADeviceOrPipeIsNoSettingsFile) {
  fs::create_directories(fs::path(path_).parent_path());
  // Reading /dev/zero never ends, and opening a pipe for reading normally blocks until a writer
  // comes. A store that simply opened and read either would hang the test instead of failing it.
  for (const char* target : {"/dev/zero", "fifo"}) {
    fs::remove(path_);
    if (std::string(target) == "fifo") ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    else fs::create_symlink(target, path_);
    SettingsStore s(path_);
    EXPECT_FALSE(s.Available()) << target;
    s.WriteString("K", "V", "1");
    EXPECT_FALSE(s.Save()) << target;
  }
}
