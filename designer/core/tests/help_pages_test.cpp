// The help service: a topic's own page or the contents, opened through the
// browser; a message saying where the help is when no browser opens it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "designer/core/help_pages.h"
#include "platform/services.h"

namespace zefa::designer {
namespace {

// Runs the help service over a temporary folder of stub pages, with a callback in place of the
// browser that records each address and answers whether it was opened. This struct stands in for
// the user interface and collects the message texts.
struct Boxes : platform::UiServices {
  std::vector<std::string>* Out;
  explicit Boxes(std::vector<std::string>* o) : Out(o) {}
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
    Out->push_back(Text);
    return Default;
  }
};

void Touch(const QDir& Dir, const QString& Name) {
  // Only the file's presence matters to the test. A failed assertion here leaves this helper, not
  // the calling test.
  QFile f(Dir.filePath(Name));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<html></html>");
}

TEST(HelpPages, ATopicOpensItsPageOrTheContentsAndWithoutABrowserSaysWhere) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  for (const char* page : {"index.html", "Main_Screen.html", "Class_TZefaText.html", "Font.html"}) Touch(dir, page);
  std::vector<std::string> boxes;
  auto previous = platform::InstallServices(std::make_unique<Boxes>(&boxes));
  std::vector<QUrl> opened;
  bool browser = true;
  // The callback holds browser by reference, so changing the flag later makes this same service
  // meet a failing browser.
  TBrowserHelpService help(tmp.path().toStdString(), [&](const QUrl& Url) {
    opened.push_back(Url);
    return browser;
  });
  // A topic is a bare page name. An unknown or empty one, one with a path, or one that already
  // carries .html leads to the contents page.
  const struct {
    const char* topic;
    const char* page;
  } cases[] = {
      {"Main_Screen", "Main_Screen.html"},   {"Class_TZefaText", "Class_TZefaText.html"},
      {"Font", "Font.html"},                 {"Class_TNoSuchThing", "index.html"},
      {"", "index.html"},                    {"../index", "index.html"},
      {"Class_TZefaText.html", "index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topic);
    opened.clear();
    help.ShowTopic("ZEFA.HLP", c.topic);
    // Exactly one page is opened, so falling back does not try the missing page first.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.filePath(c.page)));
  }
  opened.clear();
  help.ShowContents("ZEFA.HLP");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.filePath("index.html")));
  EXPECT_TRUE(boxes.empty());

  // No browser: the message names the page.
  browser = false;
  help.ShowTopic("ZEFA.HLP", "Font");
  // The callback's false answer is what brings up the message.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(dir.filePath("Font.html").toStdString()), std::string::npos) << boxes[0];

  // Pages not installed: said so, nothing opened.
  opened.clear();
  // This folder is never created. The callback would report success, so the message below cannot
  // come from a failed browser.
  TBrowserHelpService missing((tmp.path() + "/none").toStdString(), [&](const QUrl& Url) {
    opened.push_back(Url);
    return true;
  });
  missing.ShowContents("ZEFA.HLP");
  EXPECT_TRUE(opened.empty());
  // The list still holds the earlier message, so the new one is the second.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("index.html"), std::string::npos) << boxes[1];
  // The installed services point at the local list, so they are replaced before it goes out of
  // scope.
  platform::InstallServices(std::move(previous));
}

}  // namespace
}  // namespace zefa::designer
