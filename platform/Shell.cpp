/*
 * Checks a web address and passes it to the default browser, or to the hook when one is set. The
 * checks come first either way, so the hook never sees a refused address.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

namespace platform {
namespace {
std::function<bool(const QString&)>& hook() {
  static std::function<bool(const QString&)> h;
  return h;
}
}  // namespace

bool openAddress(const QString& address) {
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) return false;
  static const QRegularExpression schemeRe(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  const QUrl url = schemeRe.match(trimmed).hasMatch()
                       ? QUrl(trimmed, QUrl::StrictMode)
                       : QUrl(QStringLiteral("http://") + trimmed, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      url.host().isEmpty())
    return false;
  if (hook()) return hook()(url.toString());
  return QDesktopServices::openUrl(url);
}

void setOpenAddressHook(std::function<bool(const QString&)> h) { hook() = std::move(h); }

}  // namespace platform
