/*
 * Opens help pages in the desktop's browser: a topic name becomes a file path in the help folder,
 * and that path becomes a file URL. TopicPage picks the page, and ShowPage checks that it exists
 * before it hands the URL to the open function. A missing page and a browser that does not open
 * each end in a message box naming the page. The free functions at the end work out where the help
 * folder lies.
 */
#include "designer/core/help_pages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <cctype>

#include "platform/dynamic_library.h"
#include "platform/services.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"

namespace zefa::designer {

namespace {

QString Q(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

// Topics are class and property names; anything else has no page of its own.
bool PlainTopic(const std::string& Topic) {
  if (Topic.empty() || Topic.size() > 200) return false;
  // With no dot or slash let through, a topic cannot lead out of the folder: "../x" gets the
  // contents page. The unsigned type keeps bytes above 127 from reaching isalnum as negative
  // numbers.
  for (unsigned char c : Topic)
    if (!(std::isalnum(c) || c == '_')) return false;
  return true;
}

}  // namespace

TBrowserHelpService::TBrowserHelpService(std::string Folder, std::function<bool(const QUrl&)> Open)
    : folder_(std::move(Folder)), open_(std::move(Open)) {
  if (!open_) open_ = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
}

std::string TBrowserHelpService::TopicPage(const std::string& Topic) const {
  const QDir dir(Q(folder_));
  if (PlainTopic(Topic)) {
    const QString page = dir.filePath(Q(Topic) + ".html");
    if (QFileInfo(page).isFile()) return page.toStdString();
  }
  return dir.filePath("index.html").toStdString();
}

// The empty topic is no plain topic, so TopicPage answers index.html.
void TBrowserHelpService::ShowContents(const std::string&) { ShowPage(TopicPage("")); }

void TBrowserHelpService::ShowTopic(const std::string&, const std::string& Topic) { ShowPage(TopicPage(Topic)); }

void TBrowserHelpService::ShowPage(const std::string& Page) {
  if (!QFileInfo(Q(Page)).isFile()) {
    platform::Services().MessageBox(platform::MsgKind::Warning,
                                    Format(Trans("The help pages are not installed: %s was not found."), {Page}),
                                    platform::mbOK, platform::mrOk);
    return;
  }
  if (open_(QUrl::fromLocalFile(Q(Page)))) return;
  platform::Services().MessageBox(
      platform::MsgKind::Information,
      Format(Trans("No web browser could be opened. The help is in %s; open it in a browser."), {Page}),
      platform::mbOK, platform::mrOk);
}

std::string HelpFolderBesideProgram() {
  return QDir(QCoreApplication::applicationDirPath()).filePath("help").toStdString();
}

std::string HelpFolderBesideLibrary() {
  // The address of this function tells which loaded file holds the code.
  const std::string file = platform::LibraryFileOf(reinterpret_cast<const void*>(&HelpFolderBesideLibrary));
  if (file.empty()) return HelpFolderBesideProgram();
  return QFileInfo(Q(file)).absoluteDir().filePath("help").toStdString();
}

}  // namespace zefa::designer
