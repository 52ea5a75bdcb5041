#pragma once
// Starting the real program (the built executable) in a folder of its own.

#include <QProcess>
#include <QString>

namespace txtest {

// Copies the built program into `folder` (false if that fails) and prepares `program` to run it
// there: offscreen and unattended, no display, HOME and the settings below the folder.
bool prepareProgram(QProcess& program, const QString& folder);
// The copied program's path in `folder`.
QString programIn(const QString& folder);

}  // namespace txtest
