#pragma once
// The base path of a page: the folder that the page's relative links are resolved against.

#include <QString>

namespace basepath {

// inBaseHref is the page's last non-empty "<base href=" value ("" when it has none) and wins when
// given. Otherwise the page address loses a trailing "/" and its last part; an address that leaves
// just the site's domain keeps the page address itself; with the alternate match path a remaining
// last part ending ".htm", ".html" or ".shtml" goes too. The result always ends with "/".
QString basePathOf(const QString& inBaseHref, const QString& inPageAddress, const QString& inSiteDomain,
                   bool inAlternateMatchPath);

}  // namespace basepath
