// Replacing a file through a temporary of its own: the old content stays
// until the new one is whole, nothing is left behind, and a name planted in
// the folder is never written through.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_replace.h"

namespace zp = zefa::platform;

namespace {

class FileReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zf_replace_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Read(const std::string& name) {
    std::ifstream f(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_;
};

TEST_F(FileReplacementTest, TheTargetIsTheOldFileUntilTheNewOneIsCommitted) {
  Write("out.pdf", "old");
  {
    zp::FileReplacement r(dir_ + "/out.pdf");
    ASSERT_EQ(r.Error(), "");
    ASSERT_EQ(write(r.Fd(), "half", 4), 4);
    EXPECT_EQ(Read("out.pdf"), "old");
    // Abandoned (a failed or stopped run): the temporary goes, the old stays.
  }
  EXPECT_EQ(Read("out.pdf"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.pdf"});

  zp::FileReplacement r(dir_ + "/out.pdf");
  const int fd = r.DuplicateFd();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "new whole", 9), 9);
  close(fd);
  EXPECT_EQ(r.Commit(), "");
  EXPECT_EQ(Read("out.pdf"), "new whole");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.pdf"});
  EXPECT_NE(r.Commit(), "");  // once only
}

TEST_F(FileReplacementTest, TwoReplacementsOfOneFileNeverMix) {
  zp::FileReplacement a(dir_ + "/out.pdf"), b(dir_ + "/out.pdf");
  ASSERT_EQ(a.Error(), "");
  ASSERT_EQ(b.Error(), "");
  EXPECT_NE(a.TemporaryName(), b.TemporaryName());
  ASSERT_EQ(write(a.Fd(), "aaaaaaaa", 8), 8);
  ASSERT_EQ(write(b.Fd(), "bb", 2), 2);
  EXPECT_EQ(b.Commit(), "");
  EXPECT_EQ(a.Commit(), "");
  EXPECT_EQ(Read("out.pdf"), "aaaaaaaa");
}

TEST_F(FileReplacementTest, PlantedLinksAreNotWrittenThrough) {
  Write("victim", "keep me");
  // Under the names a fixed temporary would have, and under every name the
  // replacement could pick it cannot be (mkostemp makes its file anew).
  ASSERT_EQ(symlink((dir_ + "/victim").c_str(), (dir_ + "/out.pdf.part").c_str()), 0);
  zp::FileReplacement r(dir_ + "/out.pdf");
  ASSERT_EQ(r.Error(), "");
  struct stat st {};
  ASSERT_EQ(lstat(r.TemporaryName().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_nlink, 1u);
  ASSERT_EQ(write(r.Fd(), "pdf", 3), 3);
  EXPECT_EQ(r.Commit(), "");
  EXPECT_EQ(Read("victim"), "keep me");
  EXPECT_EQ(Read("out.pdf"), "pdf");
}

}  // namespace
