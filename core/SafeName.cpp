/*
 * Checks a file name in a fixed order of tests, where the first that fails gives the reason, and
 * builds numbered names.
 */
#include "core/SafeName.h"

namespace safename {

QString unsafeNameReason(const QString& inName) {
  if (inName.isEmpty()) return QStringLiteral("the address gives no file name");
  // Only the whole name counts here: "..a" passes this test.
  if (inName == QLatin1String(".") || inName == QLatin1String(".."))
    return QStringLiteral("the file name \"") + inName + QStringLiteral("\" would leave the save folder");
  if (inName.contains(QChar(0))) {
    QString shown = inName;
    // Makes the character visible in the message: a NUL between a and b shows as a\0b.
    shown.replace(QChar(0), QLatin1String("\\0"));
    return QStringLiteral("the file name \"") + shown + QStringLiteral("\" holds a NUL character");
  }
  if (inName.contains(QLatin1Char('/')) || inName.contains(QLatin1Char('\\')))
    return QStringLiteral("the file name \"") + inName + QStringLiteral("\" holds a path separator");
  return QString();
}

QString generatedName(const QString& inBaseName, int inNumber, const QString& inFileType) {
  return inBaseName + QString::number(inNumber) + QLatin1Char('.') + inFileType;
}

}  // namespace safename
