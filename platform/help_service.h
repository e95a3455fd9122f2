// Help files and their topics go through a replaceable service, so that
// tests see what was asked and nothing opens headless.
#pragma once
#include <memory>
#include <string>

namespace zefa::platform {

// The default shows nothing.
class HelpService {
 public:
  virtual ~HelpService() = default;
  virtual void ShowContents(const std::string& HelpFile) {}
  virtual void ShowTopic(const std::string& HelpFile, const std::string& Topic) {}
};

HelpService& Help();
// Installs s (owned) and returns the previous one; null puts the default back.
std::unique_ptr<HelpService> InstallHelpService(std::unique_ptr<HelpService> s);

}  // namespace zefa::platform
