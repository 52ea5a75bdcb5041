/*
 * Keeps cookies in one list per domain and picks from those lists what a request may carry. An
 * answer's cookies are parsed, checked and either replace a matching entry in place or go through
 * store, which evicts old ones to make room. Each entry carries a rising creation number that is
 * also a key in mAge, so the lists, mAge and mCount must change together; removals go through
 * removeAt for that reason. Building a request header also changes the store, because expired
 * cookies met on the way are dropped.
 */
#include "platform/CookieStore.h"

#include <QDateTime>
#include <QNetworkCookieJar>

#include <algorithm>

namespace platform {

namespace {

// Qt's own test of whether a server may set a cookie: the domain must hold the host that answered
// and must not be a public suffix (its list of them is built in).
class DomainRules : public QNetworkCookieJar {
 public:
  // validateCookie is protected in the Qt class, so this subclass exists to make it callable.
  bool accepts(const QNetworkCookie& cookie, const QUrl& url) const { return validateCookie(cookie, url); }
};

// A cookie path matches whole path segments: "/docs" covers "/docs" and "/docs/a" but not
// "/docsold".
bool pathMatches(const QString& requestPath, const QString& cookiePath) {
  if (cookiePath.isEmpty() || cookiePath == QLatin1String("/")) return true;
  if (!requestPath.startsWith(cookiePath)) return false;
  return requestPath.size() == cookiePath.size() || cookiePath.endsWith(QLatin1Char('/')) ||
         requestPath.at(cookiePath.size()) == QLatin1Char('/');
}

// A session cookie has no expiry date to compare, so it never counts as expired here.
bool expired(const QNetworkCookie& c, const QDateTime& now) {
  return !c.isSessionCookie() && c.expirationDate() <= now;
}

}  // namespace

CookieStore& CookieStore::shared() {
  static CookieStore store;
  return store;
}

void CookieStore::clear() {
  mByDomain.clear();
  mAge.clear();
  mCount = 0;
}

void CookieStore::take(const QUrl& url, const QByteArrayList& setCookieValues) {
  static const DomainRules rules;
  const QString host = url.host().toLower();
  if (host.isEmpty()) return;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  int taken = 0;
  for (const QByteArray& value : setCookieValues) {
    if (taken >= kPerAnswer) break;
    for (QNetworkCookie cookie : QNetworkCookie::parseCookies(value)) {
      if (taken >= kPerAnswer) break;
      if (cookie.name().isEmpty() || cookie.name().size() + cookie.value().size() > kCookieBytes) continue;
      cookie.normalize(url);
      if (!rules.accepts(cookie, url)) continue;
      // Refused cookies do not use up the answer's allowance, but an accepted one that has already
      // expired does.
      ++taken;
      QString domain = cookie.domain().toLower();
      // Only the key loses the dot. The cookie keeps its own, which headerFor needs to tell a
      // domain cookie from one for a single host.
      if (domain.startsWith(QLatin1Char('.'))) domain.remove(0, 1);
      cookie.setDomain(cookie.domain().toLower());
      // The same name, domain and path replaces the cookie (an expired one removes it).
      auto found = mByDomain.find(domain);
      if (found != mByDomain.end()) {
        std::vector<Entry>& list = found.value();
        for (size_t i = 0; i < list.size(); ++i) {
          if (!list[i].cookie.hasSameIdentifier(cookie)) continue;
          if (expired(cookie, now)) {
            removeAt(domain, i);
          } else {
            // The entry keeps its creation number, so an updated cookie keeps its age for eviction
            // and header order.
            list[i].cookie = cookie;
          }
          // The empty name marks the cookie as dealt with, so the test after the loop does not
          // store it again.
          cookie = QNetworkCookie();
          break;
        }
      }
      if (!cookie.name().isEmpty() && !expired(cookie, now)) store(domain, cookie);
    }
  }
}

void CookieStore::store(const QString& domain, const QNetworkCookie& cookie) {
  std::vector<Entry>& list = mByDomain[domain];
  if (int(list.size()) >= kPerDomain) removeAt(domain, 0);
  // Looked up again because removeAt erases a domain whose list becomes empty, which would leave
  // the first reference dangling.
  std::vector<Entry>& again = mByDomain[domain];
  const quint64 created = mNext++;
  again.push_back({cookie, created});
  mAge.emplace(created, domain);
  ++mCount;
  while (mCount > kTotal && !mAge.empty()) {
    // A copy, since removeAt erases the mAge entry that holds this string.
    const QString oldestDomain = mAge.begin()->second;  // its list starts with its oldest
    removeAt(oldestDomain, 0);
  }
}

void CookieStore::removeAt(const QString& domain, size_t index) {
  auto found = mByDomain.find(domain);
  if (found == mByDomain.end() || index >= found.value().size()) return;
  std::vector<Entry>& list = found.value();
  mAge.erase(list[index].created);
  list.erase(list.begin() + qsizetype(index));
  --mCount;
  if (list.empty()) mByDomain.erase(found);
}

QByteArray CookieStore::headerFor(const QUrl& url) {
  const QString host = url.host().toLower();
  if (host.isEmpty() || mCount == 0) return {};
  const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  struct Sent {
    const QNetworkCookie* cookie;
    quint64 created;
  };
  // The pointers stay valid during the walk: a later removal in the same list only shifts the
  // entries behind those already collected.
  std::vector<Sent> sent;
  // The host itself, then each domain above it ("a.b.example.com", "b.example.com", ...).
  QString domain = host;
  for (;;) {
    auto found = mByDomain.find(domain);
    if (found != mByDomain.end()) {
      std::vector<Entry>& list = found.value();
      for (size_t i = 0; i < list.size();) {
        const QNetworkCookie& c = list[i].cookie;
        if (expired(c, now)) {
          removeAt(domain, i);
          found = mByDomain.find(domain);
          if (found == mByDomain.end()) break;
          // The next entry has moved into position i, so i stays.
          continue;
        }
        const bool hostOnly = !c.domain().startsWith(QLatin1Char('.'));
        if ((!hostOnly || domain == host) && (secure || !c.isSecure()) && pathMatches(path, c.path()))
          sent.push_back({&c, list[i].created});
        ++i;
      }
    }
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    if (dot < 0 || dot + 1 >= domain.size()) break;
    domain = domain.mid(dot + 1);
  }
  std::stable_sort(sent.begin(), sent.end(), [](const Sent& a, const Sent& b) {
    if (a.cookie->path().size() != b.cookie->path().size()) return a.cookie->path().size() > b.cookie->path().size();
    return a.created < b.created;
  });
  QByteArray header;
  for (const Sent& s : sent) {
    const QByteArray pair = s.cookie->toRawForm(QNetworkCookie::NameAndValueOnly);
    // The 2 allows for the "; " separator. A pair that does not fit is skipped, and a shorter one
    // after it may still go in.
    if (header.size() + pair.size() + 2 > kHeaderBytes) continue;
    if (!header.isEmpty()) header += "; ";
    header += pair;
  }
  return header;
}

}  // namespace platform
