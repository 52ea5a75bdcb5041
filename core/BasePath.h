#pragma once
// The base path of a page: the folder that the page's relative links are resolved against.

#include <QString>

namespace basepath {

// inBaseHref is the page's last non-empty "<base href=" value ("" when it has none) and wins when
// given, exactly as found. Otherwise the base is the folder that holds the page, as a browser takes
// it: the page address up to and including the last "/" of its path ("host" and "host/" give
// "host/", "host/dir/page.htm" gives "host/dir/", "host/a/b/" gives "host/a/b/"). A scheme, a user
// name and password typed into the address, and the query and fragment play no part in finding
// that "/". The result always ends with "/", so the alternate match path (which takes a last part
// ending ".htm", ".html" or ".shtml" off the base) has nothing left to cut; inSiteDomain and
// inAlternateMatchPath are taken for the site's setting and change nothing.
QString basePathOf(const QString& inBaseHref, const QString& inPageAddress, const QString& inSiteDomain,
                   bool inAlternateMatchPath);

}  // namespace basepath
