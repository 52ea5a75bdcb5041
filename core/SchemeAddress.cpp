#include "core/SchemeAddress.h"

#include <QUrl>

#include "core/CredentialAddress.h"

namespace scheme {

namespace {

const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");

bool isHttp(QStringView a) { return a.startsWith(kHttp, Qt::CaseInsensitive); }

QUrl parsed(const QString& a) {
  return QUrl(isHttp(a) || isHttps(a) ? a : QStringLiteral("http://") + a, QUrl::TolerantMode);
}

int portOf(const QUrl& u) { return u.port(u.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80); }

QString pathOf(const QUrl& u) {
  const QString path = u.path(QUrl::FullyDecoded);
  return path.isEmpty() ? QStringLiteral("/") : path;
}

bool sameResource(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b) && pathOf(a) == pathOf(b) &&
         a.hasQuery() == b.hasQuery() && a.query(QUrl::FullyDecoded) == b.query(QUrl::FullyDecoded);
}

// Where the authority of an address that begins at `from` ends: its first "/", "?" or "#", or the
// end of the text.
qsizetype authorityEnd(const QString& a, qsizetype from) {
  for (qsizetype i = from; i < a.size(); ++i) {
    const QChar c = a.at(i);
    if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) return i;
  }
  return a.size();
}

// "host" or "host:port", lower-cased, without the port when it is the default one of the scheme.
QString hostKey(const QString& host, int port, bool https) {
  const int defaultPort = https ? 443 : 80;
  QString key = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host.toLower() + QLatin1Char(']') : host.toLower();
  if (port >= 0 && port != defaultPort) key += QLatin1Char(':') + QString::number(port);
  return key;
}

}  // namespace

bool isHttps(QStringView inAddress) { return inAddress.startsWith(kHttps, Qt::CaseInsensitive); }

QString pagePrefix(QStringView inBasePath) { return isHttps(inBasePath) ? kHttps : QString(); }

QString storedForm(const QString& inAddress) {
  if (inAddress.startsWith(kHttp)) return inAddress.mid(kHttp.size());
  if (isHttps(inAddress)) return kHttps + inAddress.mid(kHttps.size());
  return inAddress;
}

QString withScheme(const QString& inStored) {
  if (isHttp(inStored) || isHttps(inStored)) return inStored;
  return kHttp + inStored;
}

QString siteName(const QString& inTyped) {
  if (isHttp(inTyped)) return inTyped.mid(kHttp.size());
  if (isHttps(inTyped)) return kHttps + inTyped.mid(kHttps.size());
  return inTyped;
}

QString domainOf(const QString& inSiteName) {
  const QString rest = isHttps(inSiteName) ? inSiteName.mid(kHttps.size())
                       : isHttp(inSiteName) ? inSiteName.mid(kHttp.size())
                                            : inSiteName;
  const qsizetype slash = rest.indexOf(QLatin1Char('/'));
  return slash < 0 ? rest : rest.left(slash);
}

QString pageAddressAt(const QString& inRequested, const QString& inFinal, const QString& inPageAddress) {
  if (inFinal.isEmpty()) return inPageAddress;
  const QUrl final(inFinal, QUrl::StrictMode);
  if (!final.isValid() || final.host().isEmpty()) return inPageAddress;
  if (sameResource(parsed(inRequested), final)) return inPageAddress;

  const bool https = final.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
  // The path and query exactly as the final address writes them, without the fragment.
  QString rest = inFinal.mid(authorityEnd(inFinal, inFinal.indexOf(QLatin1String("://")) + 3));
  const qsizetype fragment = rest.indexOf(QLatin1Char('#'));
  if (fragment >= 0) rest.truncate(fragment);
  if (!rest.startsWith(QLatin1Char('/'))) rest.prepend(QLatin1Char('/'));

  // The host of the page address as it is written there, after its scheme and user info.
  const qsizetype pageScheme = inPageAddress.indexOf(QLatin1String("://"));
  const qsizetype afterScheme = pageScheme < 0 ? 0 : pageScheme + 3;
  const qsizetype hostStart = afterScheme + credentials::siteUserInfo(inPageAddress).size();
  const qsizetype hostEnd = authorityEnd(inPageAddress, hostStart);
  const QUrl page = parsed(QStringLiteral("http://") + inPageAddress.mid(hostStart, hostEnd - hostStart));
  const bool pageHttps = isHttps(inPageAddress);
  const QString pageHost = hostKey(page.host(), page.port(), pageHttps);
  const QString finalHost = hostKey(final.host(), final.port(), https);
  const QString host = !page.host().isEmpty() && pageHost == finalHost
                           ? inPageAddress.mid(afterScheme, hostEnd - afterScheme)
                           : finalHost;
  return (https ? kHttps : QString()) + host + rest;
}

}  // namespace scheme
