#pragma once
// The cookies that servers set during the run, shared by every transfer control of the program.
//
// Bounded as browsers bound theirs: at most kPerDomain cookies for one domain and kTotal in all
// (the oldest go first when a new one comes), at most kPerAnswer taken from one answer, a cookie
// of more than kCookieBytes (name and value) is refused, and the Cookie header a request carries
// holds at most kHeaderBytes (the cookies with the longest paths, then the oldest, first).
// A cookie for a domain is accepted only from a host inside that domain, never for a public
// suffix ("com", "co.uk"); a secure cookie goes only to https; an expired one is removed.
// Finding the cookies of a request looks only at the request's host and its parent domains.

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <map>
#include <vector>

namespace platform {

class CookieStore {
 public:
  static constexpr int kPerDomain = 150;
  static constexpr int kTotal = 3000;
  static constexpr int kPerAnswer = 50;
  static constexpr int kCookieBytes = 4096;
  static constexpr int kHeaderBytes = 8 * 1024;

  // The store of the program.
  static CookieStore& shared();

  // Takes the values of an answer's Set-Cookie headers, for the address that answered.
  void take(const QUrl& url, const QByteArrayList& setCookieValues);
  // The value of the Cookie header for a request to url (empty when none).
  QByteArray headerFor(const QUrl& url);

  int size() const { return mCount; }
  void clear();

 private:
  struct Entry {
    QNetworkCookie cookie;
    quint64 created = 0;
  };
  // Cookies by the domain they are for (lower case, without a leading dot), oldest first.
  QHash<QString, std::vector<Entry>> mByDomain;
  // Every cookie's creation number and its domain: the oldest of all comes first.
  std::map<quint64, QString> mAge;
  quint64 mNext = 1;
  int mCount = 0;

  void store(const QString& domain, const QNetworkCookie& cookie);
  void removeAt(const QString& domain, size_t index);
};

}  // namespace platform
