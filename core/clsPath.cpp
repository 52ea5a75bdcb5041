/*
 * Keeps a site's folders in the data base and makes the folder in mPath on disk. mSiteID picks the
 * rows, so it must be set before any of the data base methods. GetPathForFileType leaves its
 * answer in mPath, which checkPath then works on; the two Add methods write rows and leave mPath
 * alone.
 */
#include "core/clsPath.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "core/Globals.h"
#include "platform/AppError.h"
#include "platform/Dialogs.h"

using platform::AppError;

QString clsPath::GetPathForFileType(int inFiletypeId) {
  auto rs = gDb->openRecordset(QStringLiteral("select path from site_paths where filetype_id = ? and site_id = ?"),
                               {inFiletypeId, mSiteID});
  // No row gives the word "none", which replaces mPath too, so an empty text is not the sign of a
  // missing folder.
  if (rs->recordCount() == 0) {
    mPath = QStringLiteral("none");
  } else {
    rs->moveFirst();
    mPath = rs->text(QStringLiteral("path"));
  }
  return mPath;
}

void clsPath::AddSitePath(const QString& inPath, int inFiletypeId) {
  // Replaced as one: the old row never goes without the new one.
  platform::Transaction t(*gDb);
  gDb->execute(QStringLiteral("delete from site_paths where site_id = ? and filetype_id = ?"), {mSiteID, inFiletypeId});
  gDb->execute(QStringLiteral("insert into site_paths (site_id, filetype_id, path) values (?, ?, ?)"),
               {mSiteID, inFiletypeId, inPath});
  // An error in either statement skips this line, so the delete is not committed alone.
  t.commit();
}

// Updates an existing site row; with no row for mSiteID nothing is stored and no error is raised.
void clsPath::AddDefaultPathForSite(const QString& inPath) {
  gDb->execute(QStringLiteral("update site set download_path = ? where id = ?"), {inPath, mSiteID});
}

namespace {

// What the file system said about a path, in the run time's numbers: 0 when something of that
// name exists.
int attributeError(const QString& path, QString& description) {
  // A null character would end the C string early, and stat would then look at a shorter path.
  if (path.isEmpty() || path.contains(QChar(0))) {
    description = QStringLiteral("Invalid procedure call or argument");
    return platform::err::InvalidCall;
  }
  struct stat st;
  const QByteArray native = QFile::encodeName(path);
  // Success means that something has this name, be it a folder or a plain file.
  if (::stat(native.constData(), &st) == 0) return 0;
  // Copied at once, since later calls may change errno.
  const int e = errno;
  switch (e) {
    // Also the answer when a parent is missing: "a/b" without "a" ends here, while "a" being a
    // plain file gives ENOTDIR.
    case ENOENT:
      description = QStringLiteral("File not found");
      return platform::err::FileNotFound;
    case ENOTDIR:
      description = QStringLiteral("Path not found");
      return platform::err::PathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
      description = QStringLiteral("Invalid procedure call or argument");
      return platform::err::InvalidCall;
    case EACCES:
    case EPERM:
      description = QStringLiteral("Path/File access error: ") + QString::fromLocal8Bit(std::strerror(e));
      return 75;
    default:
      description = QStringLiteral("Device I/O error: ") + QString::fromLocal8Bit(std::strerror(e));
      return 57;
  }
}

}  // namespace

void clsPath::checkPath() {
  QString description;
  const int number = attributeError(mPath, description);
  if (number == 0) return;
  // These three numbers lead to an attempt at mkdir, whose own error then decides what is raised.
  // Numbers 75 and 57 go to the box below.
  if (number == platform::err::InvalidCall || number == platform::err::FileNotFound ||
      number == platform::err::PathNotFound) {
    // One level only: the parent folder must exist.
    const QByteArray native = QFile::encodeName(mPath);
    // An empty path skips mkdir, so errno holds nothing of use and ENOENT stands in for it. The
    // process's umask narrows the mode 0777.
    if (mPath.isEmpty() || ::mkdir(native.constData(), 0777) != 0) {
      const int e = mPath.isEmpty() ? ENOENT : errno;
      if (e == ENOENT || e == ENOTDIR)
        throw AppError(platform::err::PathNotFound, QStringLiteral("Path not found: ") + mPath,
                       QStringLiteral("clsPath"));
      throw AppError(75, QStringLiteral("Path/File access error: ") + QString::fromLocal8Bit(std::strerror(e)) +
                             QStringLiteral(": ") + mPath,
                     QStringLiteral("clsPath"));
    }
    return;
  }
  const QString crlf = QStringLiteral("\r\n");
  platform::msgBox(QStringLiteral("createPath") + crlf + crlf + QString::number(number) + QStringLiteral(" - ") +
                       description,
                   platform::MsgButtons::OK);
}
