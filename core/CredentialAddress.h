#pragma once
// The credentials of a site's built-in log-in forms in the address of a request
// ("http://user:password@host/path"), and their removal for anything shown or logged.

#include <QString>

namespace credentials {

// The built-in forms that put the user name and password into the address: form 20 as
// "user:password@", form 21 as "password:user@".
inline constexpr int kUserPasswordForm = 20;
inline constexpr int kPasswordUserForm = 21;

// True when inAddress (with or without "http://" or "https://") is on the site's own host: the
// part before its first "/" equals inSiteDomain (its scheme and a final "/" aside), letter case
// ignored. Only such addresses get the credentials of the built-in forms, in a request or on a
// stored link row; a foreign host reached by a hop never sees them.
bool onSiteHost(const QString& inAddress, const QString& inSiteDomain);

// inAddress with inUser + ":" + inPassword + "@" in front of its host, both percent-encoded, and its
// own scheme: "https://" for an https address, "http://" for one with "http://" or none
// ("host/a" gives "http://u:p@host/a", "https://host/a" gives "https://u:p@host/a").
QString requestAddress(const QString& inAddress, const QString& inUser, const QString& inPassword);

// requestAddress with the built-in form's order: "password:user@" for form 21, "user:password@"
// for any other.
QString formRequestAddress(const QString& inAddress, int inFormId, const QString& inUser, const QString& inPassword);

// An address that starts "http://" or "https://" directly followed by the site's domain gets the
// form's credentials in front of its host ("user:password@host/..." for form 20,
// "password:user@host/..." for form 21, both percent-encoded); an http address loses its scheme, an
// https one keeps it ("https://user:password@host/..."). Any other address (also one on another
// host whose name begins with the domain), or another form, is returned as it is.
QString withFormCredentials(const QString& inURL, const QString& inSiteDomain, int inFormId, const QString& inUser,
                            const QString& inPassword);

// inShown without the credentials that the program itself put into it (in either order, as typed
// or percent-encoded), whatever characters they hold; credentials of two characters or fewer (":@") are left alone.
QString withoutCredentials(const QString& inShown, const QString& inUser, const QString& inPassword);

// The "user:password@" part typed into a site's address, "@" included: its text (after any
// "scheme://") up to the last "@", when the user name (the part before the first ":") holds no
// "/", "?" or "#"; the password may hold any character. "" when the address holds none.
QString siteUserInfo(const QString& inSiteAddress);

// The site's address to request: its user info percent-encoded, so that a password holding "/",
// "?", "#" or "@" stays the password (the transfer control decodes it); otherwise as it is.
QString siteRequestAddress(const QString& inSiteAddress);

// inText without any copy of the user info typed into inSiteAddress (as typed or as
// siteRequestAddress encodes it): for captions, window-frame keys, labels and error records.
QString withoutSiteCredentials(const QString& inText, const QString& inSiteAddress);

// A site's domain as the windows show it, with no part of the user info typed into inSiteAddress:
// a domain cut from the front of the address that ends inside that part (a password holding "/")
// shows only what comes before it; any other domain loses the user info as withoutSiteCredentials
// takes it out.
QString shownSiteDomain(const QString& inDomain, const QString& inSiteAddress);

// The host of an address with or without scheme ("host:port"), lower-cased, without user name and
// password, path, query or fragment.
QString hostOf(const QString& inAddress);

}  // namespace credentials
