#include "core/Settings.h"

#include "platform/SettingsStore.h"

QString musicSitePrefix() {
  // A key of its own, outside any section.
  return platform::getSetting(QStringLiteral("Trawlix2000"), QString(), QStringLiteral("MusicSitePrefix"),
                              QString::fromLatin1(kDefaultMusicSitePrefix));
}
