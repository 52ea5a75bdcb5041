// Identifiers, quote tokens, the preferences copy, window frames and the paths beside the program.
#include "core/modCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "core/Globals.h"
#include "platform/AppError.h"

using platform::AppError;

namespace {
QString gProgramFolderOverride;
}

QString programFolder() {
  if (!gProgramFolderOverride.isEmpty()) return gProgramFolderOverride;
  return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

void setProgramFolder(const QString& folder) { gProgramFolderOverride = QDir::toNativeSeparators(folder); }

QString besideProgram(const QString& fileName) { return programFolder() + QDir::separator() + fileName; }

namespace {
// Reports an error in a box, except inside an all-or-nothing write, where no box may show (every
// other window's statements would join the write while it is up): there the error goes on to the
// write's owner, which shows it once the write has ended.
void reportOrPassOn(const AppError& e) {
  if (platform::Transaction::openCount() > 0) throw e;
  reportError(e.number(), e.description(), e.source(), QString());
}
}  // namespace

int takeNextId(const QString& inSidName) {
  // Moved and read inside one transaction: the move takes the data base's write lock first, so no
  // other connection can hand out the same id in between. (An update with a returning clause
  // would do it in one statement, but costs many times as much per id.)
  // Inside a transaction already open the two statements are in one anyway.
  std::optional<platform::Transaction> step;
  if (!gDb->inTransaction()) step.emplace(*gDb);
  gDb->execute(QStringLiteral("update valid_sid set next_value = next_value + 1 where sid_name = ? and next_value >= ? "
                              "and next_value < ?"),
               {inSidName, qint64(std::numeric_limits<int>::min()), qint64(std::numeric_limits<int>::max())});
  if (gDb->changes() == 0) {
    auto known = gDb->openRecordset(QStringLiteral("select count(*) as n from valid_sid where sid_name = ?"), {inSidName});
    if (known->number(QStringLiteral("n")) == 0)
      throw AppError(3021, QStringLiteral("No current record."), QStringLiteral("DAO.Recordset"));
    throw AppError(platform::err::Overflow, QStringLiteral("Overflow"), QStringLiteral("getNextId"));
  }
  auto rs = gDb->openRecordset(QStringLiteral("select next_value - 1 as handed_out from valid_sid where sid_name = ?"),
                               {inSidName});
  const int handedOut = int(rs->number(QStringLiteral("handed_out")));
  if (step) step->commit();
  return handedOut;
}

void getNextId(const QString& inSidName, int& outNextId) {
  try {
    outNextId = takeNextId(inSidName);
  } catch (const AppError& e) {
    reportOrPassOn(e);
  }
}

// The stored form of an address holds a token in place of each of five characters. A token's text
// that the address itself holds ("a=1&CROP=2") is kept apart by a "|" before its "&": a stored
// address never holds a "|" of its own (that is "&PIPE"), so rows stored before this escape existed
// read back exactly as they always did, and every address reads back exactly as it was found.
namespace {
const QChar kQuoteChars[] = {u'\'', u'"', u'\n', u'\r', u'|'};
const QLatin1String kQuoteTokens[] = {QLatin1String("&TX1Q"), QLatin1String("&TX2Q"), QLatin1String("&LF"),
                                      QLatin1String("&CR"), QLatin1String("&PIPE")};
constexpr QChar kLiteralMark = u'|';

// The index of the token that text holds at position at, or -1.
int tokenAt(const QString& text, qsizetype at) {
  if (text.at(at) != u'&') return -1;
  for (int i = 0; i < 5; ++i)
    if (QStringView(text).mid(at).startsWith(kQuoteTokens[i])) return i;
  return -1;
}
}  // namespace

void fixQuotes(const QString& inMode, QString& ioText) {
  // Only the five characters and a token's "&" (or the mark before it) change anything: a text
  // without them (nearly every address) stays as it is.
  const bool anyToChange = std::any_of(ioText.cbegin(), ioText.cend(), [](QChar c) {
    return c == u'&' || std::find(std::begin(kQuoteChars), std::end(kQuoteChars), c) != std::end(kQuoteChars);
  });
  if (!anyToChange) return;
  if (inMode == QLatin1String(kRemoveQuotes)) {
    QString out;
    out.reserve(ioText.size());
    for (qsizetype i = 0; i < ioText.size(); ++i) {
      const QChar c = ioText.at(i);
      const qsizetype special = std::find(std::begin(kQuoteChars), std::end(kQuoteChars), c) - std::begin(kQuoteChars);
      if (special < 5) {
        out += kQuoteTokens[special];
      } else if (tokenAt(ioText, i) >= 0) {
        out += kLiteralMark;  // the address's own "&CR": kept as text
        out += c;
      } else {
        out += c;
      }
    }
    ioText = out;
  } else if (inMode == QLatin1String(kRestoreQuotes)) {
    QString out;
    out.reserve(ioText.size());
    for (qsizetype i = 0; i < ioText.size(); ++i) {
      const QChar c = ioText.at(i);
      if (c == kLiteralMark && i + 1 < ioText.size() && tokenAt(ioText, i + 1) >= 0) {
        out += u'&';  // the token's text as the address held it
        ++i;
        continue;
      }
      const int token = tokenAt(ioText, i);
      if (token >= 0) {
        out += kQuoteChars[token];
        i += kQuoteTokens[token].size() - 1;
      } else {
        out += c;
      }
    }
    ioText = out;
  }
}

namespace {
// A stored number converted to a 16-bit integer, as the hours of the unattended run are kept.
qint16 toInt16(const QVariant& value) {
  if (value.isNull()) throw AppError(94, QStringLiteral("Invalid use of Null"), QStringLiteral("getPrefs"));
  bool ok = false;
  const double number = value.toString().trimmed().toDouble(&ok);
  if (!ok) throw AppError(platform::err::TypeMismatch, QStringLiteral("Type mismatch"), QStringLiteral("getPrefs"));
  const double rounded = std::nearbyint(number);
  if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
    throw AppError(platform::err::Overflow, QStringLiteral("Overflow"), QStringLiteral("getPrefs"));
  return qint16(rounded);
}
}  // namespace

void getPrefs() {
  try {
    auto rs = gDb->openRecordset(QStringLiteral(
        "select auto_scan, quit_time, hide_processes, auto_update, help_server, overwrite_existing from pref"));
    if (rs->eof()) throw AppError(3021, QStringLiteral("No current record."), QStringLiteral("DAO.Recordset"));
    gPrefAutoScan = rs->text(QStringLiteral("auto_scan"));
    gPrefQuitTime = toInt16(rs->field(QStringLiteral("quit_time")));
    gPrefHideProcesses = rs->text(QStringLiteral("hide_processes"));
    gPrefAutoUpdate = rs->text(QStringLiteral("auto_update"));
    gPrefHelpServer = rs->text(QStringLiteral("help_server"));
    gPrefOverwriteExisting = rs->text(QStringLiteral("overwrite_existing"));
  } catch (const AppError& e) {
    reportOrPassOn(e);
  }
}

void getWinPos(const QString& inWindowName, int& outTop, int& outLeft, int& outHeight, int& outWidth) {
  auto rs = gDb->openRecordset(QStringLiteral("select id, wtop, wleft, wwidth, wheight from win_pos where wname = ?"),
                               {inWindowName});
  if (rs->recordCount() > 0) {
    rs->moveFirst();
    outTop = int(rs->number(QStringLiteral("wtop")));
    outLeft = int(rs->number(QStringLiteral("wleft")));
    outHeight = int(rs->number(QStringLiteral("wheight")));
    outWidth = int(rs->number(QStringLiteral("wwidth")));
  }
}

void saveWinPos(const QString& inWindowName, int inTop, int inLeft, int inHeight, int inWidth) {
  auto rs = gDb->openRecordset(QStringLiteral("select id from win_pos where wname = ?"), {inWindowName});
  if (rs->recordCount() > 0) {
    gDb->execute(QStringLiteral("update win_pos set wtop=?, wleft=?, wwidth=?, wheight =? where wname=?"),
                 {inTop, inLeft, inWidth, inHeight, inWindowName});
  } else {
    gDb->execute(QStringLiteral("insert into win_pos (wname, wtop, wleft, wwidth, wheight) values (?,?,?,?,?)"),
                 {inWindowName, inTop, inLeft, inWidth, inHeight});
  }
}
