#include "core/CredentialAddress.h"

namespace credentials {

QString requestAddress(const QString& inAddress, const QString& inUser, const QString& inPassword) {
  return QStringLiteral("http://") + inUser + QLatin1Char(':') + inPassword + QLatin1Char('@') + inAddress;
}

QString withFormCredentials(const QString& inURL, const QString& inSiteDomain, int inFormId, const QString& inUser,
                            const QString& inPassword) {
  const qsizetype at = inURL.indexOf(inSiteDomain);
  const qsizetype slashes = inURL.indexOf(QLatin1String("//"));
  if ((at == 7 || at == 8) && slashes >= 0) {
    const QString rest = inURL.mid(slashes + 2);
    if (inFormId == kUserPasswordForm) return inUser + QLatin1Char(':') + inPassword + QLatin1Char('@') + rest;
    if (inFormId == kPasswordUserForm) return inPassword + QLatin1Char(':') + inUser + QLatin1Char('@') + rest;
  }
  return inURL;
}

QString withoutCredentials(const QString& inShown, const QString& inUser, const QString& inPassword) {
  QString shown = inShown;
  for (const QString& c : {inUser + QLatin1Char(':') + inPassword + QLatin1Char('@'),
                           inPassword + QLatin1Char(':') + inUser + QLatin1Char('@')}) {
    const qsizetype at = shown.indexOf(c);
    if (at >= 0 && c.size() > 2) shown.remove(at, c.size());
  }
  return shown;
}

}  // namespace credentials
