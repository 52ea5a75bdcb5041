/*
 * Sets up a child process to run a private copy of the program, with a changed environment and the
 * given folder as its working directory; starting it is left to the caller.
 */
#include "support/TestProgram.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace txtest {

QString programIn(const QString& folder) { return QDir(folder).filePath(QStringLiteral("trawlix2000")); }

bool prepareProgram(QProcess& program, const QString& folder) {
  // A copy already in the folder is reused, so a test can prepare several runs there.
  if (!QFile::exists(programIn(folder)) &&
      !QFile::copy(QStringLiteral(TX_BINARY_DIR "/trawlix2000"), programIn(folder)))
    return false;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("TRAWLIX_UNATTENDED"), QStringLiteral("1"));
  env.insert(QStringLiteral("HOME"), folder);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder).filePath(QStringLiteral("config")));
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(folder);
  return true;
}

}  // namespace txtest
