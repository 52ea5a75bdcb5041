#pragma once
// The scheme of an address as the program stores and requests it. A stored address of a plain-http
// page carries no scheme ("host/dir/page.htm"); one of an https page keeps "https://" in lower
// case ("https://host/dir/page.htm"). A stored address without scheme is requested over http,
// one with "https://" over https.

#include <QString>
#include <QStringView>

namespace scheme {

// True when the address begins with "https://" in any letter case.
bool isHttps(QStringView inAddress);

// "https://" for an address that begins with it (any letter case), "" for any other: what a
// protocol-relative "//host/path" or a site-relative "/path" found on a page with this base path
// gets in front.
QString pagePrefix(QStringView inBasePath);

// The stored form of a resolved address: a leading "http://" (in exactly this form) removed, a
// leading "https://" in any letter case kept and written in lower case; anything else unchanged.
QString storedForm(const QString& inAddress);

// A stored address as the lists show it and the transfer requests it: "http://" in front of one
// without scheme, one with "http://" or "https://" (any letter case) as it is.
QString withScheme(const QString& inStored);

// The site's name from the address typed in the site editor: a leading "http://" in any letter
// case removed, a leading "https://" kept in lower case.
QString siteName(const QString& inTyped);

// The site's domain from its name: the part after any scheme up to the first "/" (the host with its
// port; a user name and password typed in front of the host stay, as for any site).
QString domainOf(const QString& inSiteName);

// The address of a page as its links are resolved from, after its request. inRequested is the
// address that was requested (with or without scheme, credentials allowed), inFinal the address
// that answered after any redirects (the transfer's final address, with its scheme) and
// inPageAddress the page's address as known before the request. When inFinal names the same
// resource as inRequested (scheme, host, port, path and query; the default port, an empty path
// and percent-encoding aside), or is empty, inPageAddress is returned as it is. Otherwise the page
// is where it was redirected to: inFinal in the stored form's scheme (none for http, "https://"
// for https), without its fragment; on the host and port of inPageAddress (whatever the scheme),
// that address's own host text, with any user name and password it holds, is kept.
QString pageAddressAt(const QString& inRequested, const QString& inFinal, const QString& inPageAddress);

}  // namespace scheme
