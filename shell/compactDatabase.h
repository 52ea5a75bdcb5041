#pragma once
// The data base compaction behind the preferences window's Compact Database button.
//
// The file is compacted in place on its open connection, so no file is replaced and every window
// (running scan and download windows too) goes on with the same live connection. The file holds
// either all of its old data or all of the compacted data whatever fails or ends the program;
// a file that another program holds is refused before anything changes. While it works the status
// window frmWorking shows its progress.
//
// inDbPath: the data base file; inWorkPath: the work file of older releases, deleted when it is
// found and the data base itself opens (otherwise kept, and named in the message); inPromptMode:
// any text but empty compacts without asking (the only way it is called). Returns true when the
// compaction completed; a failure has been shown to the user.

#include <QString>

bool compactDatabase(const QString& inDbPath, const QString& inWorkPath, const QString& inPromptMode);
