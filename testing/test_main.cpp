// Main of every module test program: a headless GUI application (a widget
// application for the forms, built with ZF_TEST_WIDGETS) (fonts and
// painting need one), fixed en-US format settings, the units started in order.
#include <gtest/gtest.h>
#ifdef ZF_TEST_WIDGETS
#include <QtWidgets/QApplication>
using TestApplication = QApplication;
#else
#include <QtGui/QGuiApplication>
using TestApplication = QGuiApplication;
#endif
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/fake_print_service.h"
#include "runtime/classes/format_settings.h"
#include "runtime/units.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!getenv("XDG_RUNTIME_DIR")) {
    std::string dir = "/tmp/zf-runtime-" + std::to_string(getuid());
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  // The settings store lives under XDG_CONFIG_HOME: tests never touch the
  // user's own settings.
  char configDir[] = "/tmp/zf-config-XXXXXX";
  const bool ownConfig = mkdtemp(configDir) != nullptr;
  if (ownConfig) setenv("XDG_CONFIG_HOME", configDir, 1);
  // So does the data folder (data link files and the like).
  char dataDir[] = "/tmp/zf-data-XXXXXX";
  const bool ownData = mkdtemp(dataDir) != nullptr;
  if (ownData) setenv("XDG_DATA_HOME", dataDir, 1);
  // And the tests' scratch files (::testing::TempDir()): test programs of
  // two checkouts run side by side never meet in fixed names under /tmp.
  char tempDir[] = "/tmp/zf-test-XXXXXX";
  const bool ownTemp = !getenv("TEST_TMPDIR") && mkdtemp(tempDir) != nullptr;
  if (ownTemp) setenv("TEST_TMPDIR", (std::string(tempDir) + "/").c_str(), 1);
  TestApplication app(argc, argv);
  // Tests see a machine without printers unless they install printers of
  // their own (the CUPS tests install the CUPS service).
  zefa::platform::InstallPrintService(std::make_unique<zefa::platform::FakePrintService>());
  zefa::InitializeUnits();
  zefa::FormatSettings() = zefa::TFormatSettings::EnglishUS();
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  zefa::FinalizeUnits();
  if (ownConfig) std::filesystem::remove_all(configDir);
  if (ownData) std::filesystem::remove_all(dataDir);
  if (ownTemp) std::filesystem::remove_all(tempDir);
  return rc;
}
