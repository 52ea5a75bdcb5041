// Test entry: one QApplication for the whole run (window tests run with QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/SettingsStore.h"
#include "support/Recorder.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The developer's own settings never reach a test: every setting lives in a file of this run.
  QTemporaryDir settingsDir;
  platform::setSettingsFile(settingsDir.filePath(QStringLiteral("settings.ini")));
  txtest::failOnPassageViolations();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
