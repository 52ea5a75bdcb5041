// The shared error message box and the error log beside the program.
#include <QDateTime>
#include <QFile>
#include <QLocale>

#include "core/Registry.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Dialogs.h"

using platform::AppError;

void reportError(int inNumber, const QString& inDescription, const QString& inSource, const QString& inExtra) {
  if (inNumber == platform::err::ListSubItem && inSource == QLatin1String("ListSubItems")) return;
  emit registry::notices().hideStatusStrips();
  const QString crlf = QStringLiteral("\r\n");
  platform::msgBox(QStringLiteral("An error has occured") + crlf + QString::number(inNumber) + crlf + inDescription +
                       crlf + inSource + crlf + inExtra,
                   platform::MsgButtons::OK, platform::MsgIcon::None);
}

QString errorLogPath() { return besideProgram(QStringLiteral("TX2Errors.txt")); }

namespace {
// A field on one line: line breaks and other control characters shown escaped ("\r", "\n",
// "\x1b"), so no text from outside can start a record of its own.
QString oneLine(const QString& field) {
  QString out;
  out.reserve(field.size());
  for (const QChar c : field) {
    const char16_t u = c.unicode();
    if (u == u'\r') out += QLatin1String("\\r");
    else if (u == u'\n') out += QLatin1String("\\n");
    else if (u == u'\t') out += QLatin1String("\\t");
    else if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
      out += QStringLiteral("\\x%1").arg(uint(u), u > 0xff ? 4 : 2, 16, QLatin1Char('0'));
    else out += c;
  }
  return out;
}
}  // namespace

void appendToErrorLog(const QStringList& lines) {
  QFile file(errorLogPath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    throw AppError(75, QStringLiteral("Path/File access error: ") + file.errorString(),
                   QStringLiteral("TX2Errors.txt"));
  }
  QByteArray bytes;
  for (const QString& line : lines) bytes += oneLine(line).toUtf8() + "\r\n";
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    throw AppError(57, QStringLiteral("Device I/O error: ") + file.errorString(), QStringLiteral("TX2Errors.txt"));
  }
  file.close();
}

namespace {
// The locale's long time form without its time zone (the "t" fields outside quoted text):
// hours, minutes and seconds as the user's system writes them.
QString timeWithSeconds(const QLocale& locale) {
  const QString format = locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (const QChar c : format) {
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  return out.simplified();
}
}  // namespace

QString generalDateTime(const QDateTime& inWhen, const QLocale& inLocale) {
  return inLocale.toString(inWhen.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         inLocale.toString(inWhen.time(), timeWithSeconds(inLocale));
}

QString generalDateTime() { return generalDateTime(QDateTime::currentDateTime(), QLocale::system()); }

QString addressForDisplay(const QString& address) {
  const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
  const qsizetype hostStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
  qsizetype hostEnd = address.size();
  for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
    const qsizetype at = address.indexOf(stop, hostStart);
    if (at >= 0 && at < hostEnd) hostEnd = at;
  }
  if (hostEnd <= hostStart) return address;
  const qsizetype at = address.lastIndexOf(QLatin1Char('@'), hostEnd - 1);
  if (at < hostStart) return address;
  return address.left(hostStart) + address.mid(at + 1);
}
