// Shared by the tests of the colour, fill, font and line toolbars and the
// about box: a settings store in a throw-away folder, recording services,
// and a page with a few controls to select.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "designer/pages/property_panel.h"
#include "designer/pages/tests/page_fixture.h"
#include "platform/services.h"
#include "platform/settings_store.h"

namespace zefa::testing {

struct RecordingUi : platform::UiServices {
  std::vector<std::string> Messages;
  std::vector<int> Cursors;
  std::deque<uint32_t> ColorAnswers;  // empty: the colour dialog is cancelled
  std::vector<uint32_t> ColorAsked;
  std::vector<std::string> Urls;
  bool UrlThrows = false, UrlOpens = true;

  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
    Messages.push_back(Text);
    return Default;
  }
  bool ColorDialog(uint32_t& Color) override {
    ColorAsked.push_back(Color);
    if (ColorAnswers.empty()) return false;
    Color = ColorAnswers.front();
    ColorAnswers.pop_front();
    return true;
  }
  bool OpenUrl(const std::string& Url) override {
    Urls.push_back(Url);
    if (UrlThrows) throw std::runtime_error("no browser");
    return UrlOpens;
  }
  void SetScreenCursor(int16_t Cursor) override {
    Cursors.push_back(Cursor);
    cursor_ = Cursor;
  }
};

// What a shell command prints, without the last line break.
inline std::string Run(const std::string& Command) {
  std::string out;
  if (FILE* p = popen(Command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class StyleToolbarTest : public ::testing::Test {
 protected:
  std::string dir;
  std::unique_ptr<platform::SettingsStore> previousStore;
  std::unique_ptr<platform::UiServices> previousUi;
  RecordingUi* ui = nullptr;

  void SetUp() override {
    char tmpl[] = "/tmp/zf-style-toolbars-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    Reopen();
    auto u = std::make_unique<RecordingUi>();
    ui = u.get();
    previousUi = platform::InstallServices(std::move(u));
  }
  void TearDown() override {
    PropertyPanel().ClearSelection();
    platform::InstallSettingsStore(std::move(previousStore));
    platform::InstallServices(std::move(previousUi));
    std::filesystem::remove_all(dir);
  }
  std::string File() const { return dir + "/settings.ini"; }
  // A fresh store over the file, as a new process would see it.
  void Reopen() {
    auto old = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(File()));
    if (!previousStore) previousStore = std::move(old);
  }
  std::string Crudini(const std::string& Key, const std::string& Name) {
    return testing::Run("crudini --get '" + File() + "' 'Software\\Tolvane Designs\\Zefa4\\" + Key + "' '" + Name + "' 2>&1");
  }
};

}  // namespace zefa::testing
