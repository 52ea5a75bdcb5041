#pragma once
// The per-user settings store: one text per application, section and key (QSettings under the
// organisation "Trawlix2000", one file per application).

#include <QString>

namespace platform {

QString getSetting(const QString& app, const QString& section, const QString& key,
                   const QString& defaultValue = QString());
void saveSetting(const QString& app, const QString& section, const QString& key, const QString& value);

// Keeps every setting in the one INI file `path` instead (tests); an empty path restores the
// user's store.
void setSettingsFile(const QString& path);

}  // namespace platform
