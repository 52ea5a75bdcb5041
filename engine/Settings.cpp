/*
 * Reads the stored MusicSitePrefix on each call, with kDefaultMusicSitePrefix when none is stored.
 */
#include "engine/Settings.h"

#include <QSettings>

QString musicSitePrefix() {
  QSettings settings(QStringLiteral("Trawlix2000"), QStringLiteral("Trawlix2000"));
  return settings.value(QStringLiteral("MusicSitePrefix"), QString::fromLatin1(kDefaultMusicSitePrefix)).toString();
}
