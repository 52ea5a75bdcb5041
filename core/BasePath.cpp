#include "core/BasePath.h"

namespace basepath {

QString basePathOf(const QString& inBaseHref, const QString& inPageAddress, const QString& inSiteDomain,
                   bool inAlternateMatchPath) {
  if (!inBaseHref.isEmpty()) return inBaseHref;
  QString a = inPageAddress;
  if (a.endsWith(QLatin1Char('/'))) a.chop(1);
  qsizetype slash = a.lastIndexOf(QLatin1Char('/'));
  if (slash >= 0) a.truncate(slash);
  QString base = a;
  if (base == inSiteDomain) base = inPageAddress;
  if (inAlternateMatchPath && (base.endsWith(QLatin1String(".htm")) || base.endsWith(QLatin1String(".html")) ||
                               base.endsWith(QLatin1String(".shtml")))) {
    slash = base.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) base.truncate(slash);
  }
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  return base;
}

}  // namespace basepath
