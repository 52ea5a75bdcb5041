#include "core/CredentialAddress.h"

#include <QUrl>
#include <algorithm>

#include "core/SchemeAddress.h"

namespace credentials {

namespace {
QStringView withoutScheme(QStringView a) {
  if (a.startsWith(u"http://", Qt::CaseInsensitive)) return a.mid(7);
  if (a.startsWith(u"https://", Qt::CaseInsensitive)) return a.mid(8);
  return a;
}
}  // namespace

bool onSiteHost(const QString& inAddress, const QString& inSiteDomain) {
  QStringView domain = withoutScheme(inSiteDomain);
  if (domain.endsWith(u'/')) domain.chop(1);
  if (domain.isEmpty()) return false;
  const QStringView rest = withoutScheme(inAddress);
  const qsizetype slash = rest.indexOf(u'/');
  const QStringView host = slash < 0 ? rest : rest.left(slash);
  return host.compare(domain, Qt::CaseInsensitive) == 0;
}

namespace {
// "user:password@" with both parts percent-encoded, so that a "/", "?", "#", ":" or "@" in them
// stays part of them (the transfer control decodes them again).
QString userInfo(const QString& inFirst, const QString& inSecond) {
  return QString::fromLatin1(QUrl::toPercentEncoding(inFirst)) + QLatin1Char(':') +
         QString::fromLatin1(QUrl::toPercentEncoding(inSecond)) + QLatin1Char('@');
}
}  // namespace

QString requestAddress(const QString& inAddress, const QString& inUser, const QString& inPassword) {
  const QStringView rest = withoutScheme(inAddress);
  const QString prefix = scheme::isHttps(inAddress) ? QStringLiteral("https://") : QStringLiteral("http://");
  return prefix + userInfo(inUser, inPassword) + rest.toString();
}

QString formRequestAddress(const QString& inAddress, int inFormId, const QString& inUser, const QString& inPassword) {
  return inFormId == kPasswordUserForm ? requestAddress(inAddress, inPassword, inUser)
                                       : requestAddress(inAddress, inUser, inPassword);
}

QString withFormCredentials(const QString& inURL, const QString& inSiteDomain, int inFormId, const QString& inUser,
                            const QString& inPassword) {
  const qsizetype at = inURL.indexOf(inSiteDomain);
  const qsizetype slashes = inURL.indexOf(QLatin1String("//"));
  if ((at == 7 || at == 8) && slashes >= 0 && onSiteHost(inURL, inSiteDomain)) {
    if (inFormId != kUserPasswordForm && inFormId != kPasswordUserForm) return inURL;
    const QString info = inFormId == kUserPasswordForm ? userInfo(inUser, inPassword) : userInfo(inPassword, inUser);
    // An https address keeps its scheme; an http one is left without, as the program stores it.
    return (scheme::isHttps(inURL) ? QStringLiteral("https://") : QString()) + info + inURL.mid(slashes + 2);
  }
  return inURL;
}

QString withoutCredentials(const QString& inShown, const QString& inUser, const QString& inPassword) {
  QString shown = inShown;
  for (const QString& c : {inUser + QLatin1Char(':') + inPassword + QLatin1Char('@'),
                           inPassword + QLatin1Char(':') + inUser + QLatin1Char('@'), userInfo(inUser, inPassword),
                           userInfo(inPassword, inUser)}) {
    const qsizetype at = shown.indexOf(c);
    if (at >= 0 && c.size() > 2) shown.remove(at, c.size());
  }
  return shown;
}

QString siteUserInfo(const QString& inSiteAddress) {
  const qsizetype scheme = inSiteAddress.indexOf(QLatin1String("://"));
  const qsizetype start = scheme < 0 ? 0 : scheme + 3;
  const qsizetype at = inSiteAddress.lastIndexOf(QLatin1Char('@'));
  if (at < start) return {};
  const QString userInfo = inSiteAddress.mid(start, at - start);
  const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
  const QString user = colon < 0 ? userInfo : userInfo.left(colon);
  for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')})
    if (user.contains(stop)) return {};
  return userInfo + QLatin1Char('@');
}

QString siteRequestAddress(const QString& inSiteAddress) {
  const QString userInfo = siteUserInfo(inSiteAddress);
  if (userInfo.isEmpty()) return inSiteAddress;
  const qsizetype scheme = inSiteAddress.indexOf(QLatin1String("://"));
  const qsizetype start = scheme < 0 ? 0 : scheme + 3;
  const QString info = userInfo.chopped(1);
  const qsizetype colon = info.indexOf(QLatin1Char(':'));
  QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(colon < 0 ? info : info.left(colon)));
  if (colon >= 0) encoded += QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(info.mid(colon + 1)));
  return inSiteAddress.left(start) + encoded + QLatin1Char('@') + inSiteAddress.mid(start + userInfo.size());
}

QString withoutSiteCredentials(const QString& inText, const QString& inSiteAddress) {
  const QString userInfo = siteUserInfo(inSiteAddress);
  if (userInfo.size() <= 1) return inText;
  QString shown = inText;
  shown.remove(userInfo);
  // and as the request address carries it
  const QString request = siteRequestAddress(inSiteAddress);
  const qsizetype scheme = request.indexOf(QLatin1String("://"));
  const qsizetype start = scheme < 0 ? 0 : scheme + 3;
  const qsizetype at = request.indexOf(QLatin1Char('@'), start);
  if (at > start) shown.remove(request.mid(start, at + 1 - start));
  return shown;
}

QString shownSiteDomain(const QString& inDomain, const QString& inSiteAddress) {
  const QString userInfo = siteUserInfo(inSiteAddress);
  if (userInfo.size() <= 1) return inDomain;
  const qsizetype scheme = inSiteAddress.indexOf(QLatin1String("://"));
  const qsizetype start = scheme < 0 ? 0 : scheme + 3;
  if (inSiteAddress.startsWith(inDomain) && inDomain.size() < start + userInfo.size())
    return inDomain.left(std::min(start, inDomain.size()));
  return withoutSiteCredentials(inDomain, inSiteAddress);
}

QString hostOf(const QString& inAddress) {
  QStringView a = withoutScheme(QStringView(inAddress).trimmed());
  qsizetype end = a.size();
  for (QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
    const qsizetype at = a.indexOf(c);
    if (at >= 0 && at < end) end = at;
  }
  QStringView host = a.left(end);
  const qsizetype at = host.lastIndexOf(QLatin1Char('@'));
  if (at >= 0) host = host.mid(at + 1);
  return host.toString().toLower();
}

}  // namespace credentials
