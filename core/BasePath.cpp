#include "core/BasePath.h"

#include "core/CredentialAddress.h"

namespace basepath {

QString basePathOf(const QString& inBaseHref, const QString& inPageAddress, const QString& inSiteDomain,
                   bool inAlternateMatchPath) {
  (void)inSiteDomain;
  (void)inAlternateMatchPath;
  if (!inBaseHref.isEmpty()) return inBaseHref;
  // Where the path may begin: after "scheme://" and after a "user:password@" part, whose password
  // may hold a "/".
  const qsizetype scheme = inPageAddress.indexOf(QLatin1String("://"));
  qsizetype start = scheme < 0 ? 0 : scheme + 3;
  start += credentials::siteUserInfo(inPageAddress).size();
  // The path ends where the query or the fragment begins.
  qsizetype end = inPageAddress.size();
  for (QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
    const qsizetype at = inPageAddress.indexOf(stop, start);
    if (at >= 0 && at < end) end = at;
  }
  const qsizetype slash = QStringView(inPageAddress).left(end).lastIndexOf(QLatin1Char('/'));
  if (slash >= start) return inPageAddress.left(slash + 1);
  return inPageAddress.left(end) + QLatin1Char('/');
}

}  // namespace basepath
