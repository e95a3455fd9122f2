// The designer's help: HTML pages in a folder ("index.html" the contents,
// "<topic>.html" one per topic), opened in the desktop's browser.
#pragma once
#include <QUrl>
#include <functional>
#include <string>

#include "platform/help_service.h"

namespace zefa::designer {

class TBrowserHelpService : public platform::HelpService {
 public:
  // Folder holds the pages; Open shows a URL (QDesktopServices::openUrl
  // when unset) and says whether it could.
  explicit TBrowserHelpService(std::string Folder, std::function<bool(const QUrl&)> Open = {});
  // The help file's name is the designer's own; the pages are in Folder.
  void ShowContents(const std::string& HelpFile) override;
  void ShowTopic(const std::string& HelpFile, const std::string& Topic) override;
  // The page of a topic: its own when there is one, else the contents.
  std::string TopicPage(const std::string& Topic) const;

 private:
  void ShowPage(const std::string& Page);
  std::string folder_;
  std::function<bool(const QUrl&)> open_;
};

// The folder "help" beside the running program.
std::string HelpFolderBesideProgram();
// The folder "help" beside the designer library, for a host that loads it
// (the program holds the library's code itself: beside the program then).
std::string HelpFolderBesideLibrary();

}  // namespace zefa::designer
