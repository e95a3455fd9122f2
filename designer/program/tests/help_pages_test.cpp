// The help pages the build writes beside the program: the contents links
// every component class's page, and a class's page names its published
// properties with the descriptions the property panel shows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <string>

namespace {

QString Read(const QString& Path) {
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

TEST(HelpPages, TheBuildWritesTheContentsAndAPagePerClassWithItsProperties) {
  const QDir dir(ZF_HELP_FOLDER);
  const QString contents = Read(dir.filePath("index.html"));
  ASSERT_FALSE(contents.isEmpty()) << ZF_HELP_FOLDER;
  EXPECT_TRUE(contents.contains("href=\"Main_Screen.html\""));
  EXPECT_TRUE(QFile::exists(dir.filePath("Main_Screen.html")));
  // Every page the contents links exists.
  const QRegularExpression link("href=\"([^\"]+)\"");
  int classes = 0;
  for (auto it = link.globalMatch(contents); it.hasNext();) {
    const QString target = it.next().captured(1);
    classes += target.startsWith("Class_");
    EXPECT_TRUE(QFile::exists(dir.filePath(target))) << target.toStdString();
  }
  EXPECT_GT(classes, 20);

  const QString text = Read(dir.filePath("Class_TZefaText.html"));
  ASSERT_FALSE(text.isEmpty());
  // Its own property and an inherited one, with the panel's description.
  EXPECT_TRUE(text.contains("<code>Text</code>"));
  EXPECT_TRUE(text.contains("<code>Locked</code>"));
  EXPECT_TRUE(text.contains("Determines whether the properties and position of the component can be modified."));
  // Titled as the palette names the component, the class named in the text.
  EXPECT_TRUE(text.contains("<title>Text component</title>"));
  EXPECT_TRUE(text.contains("<h1>Text component</h1>"));
  EXPECT_TRUE(text.contains("Class <code>TZefaText</code>"));
  EXPECT_FALSE(text.contains("<h1>TZefaText"));
  EXPECT_TRUE(contents.contains(">Text component</a> (<code>TZefaText</code>)"));
  // The page of a property, for the help on the property being edited.
  EXPECT_TRUE(Read(dir.filePath("Locked.html")).contains("Class_TZefaText.html"));
}

TEST(HelpPages, TheMainScreenPageSaysWhichKeysMoveAndSizeTheSelection) {
  const QString page = Read(QDir(ZF_HELP_FOLDER).filePath("Main_Screen.html"));
  ASSERT_FALSE(page.isEmpty());
  // As the window's keys do: Ctrl+arrow moves, Shift+arrow sizes, a bare arrow does neither.
  EXPECT_TRUE(page.contains("<b>Ctrl+Left</b>, <b>Ctrl+Right</b>, <b>Ctrl+Up</b> and <b>Ctrl+Down</b> move the selection"));
  EXPECT_TRUE(page.contains("<b>Shift+Left</b> and <b>Shift+Right</b> make it narrower and wider"));
  EXPECT_TRUE(page.contains("The arrow keys alone do not move it."));
  EXPECT_FALSE(page.contains("The arrow keys move the selection"));
}

}  // namespace
