/*
 * Reads and writes settings through a QSettings object made anew for each call, either in the
 * user's store or in one INI file once a path is set. That path decides both the store and the
 * form of the key.
 */
#include "platform/SettingsStore.h"

#include <QSettings>
#include <memory>

namespace platform {

namespace {

QString& settingsFile() {
  static QString file;
  return file;
}

std::unique_ptr<QSettings> store(const QString& app) {
  if (!settingsFile().isEmpty()) return std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat);
  return std::make_unique<QSettings>(QStringLiteral("Trawlix2000"), app);
}

QString keyOf(const QString& app, const QString& section, const QString& key) {
  // In a redirected file all applications share the file: keep them apart by a group.
  const QString path = section + QLatin1Char('/') + key;
  // App A, section S and key K give "S/K", or "A/S/K" in a redirected file.
  return settingsFile().isEmpty() ? path : app + QLatin1Char('/') + path;
}

}  // namespace

QString getSetting(const QString& app, const QString& section, const QString& key, const QString& defaultValue) {
  const auto s = store(app);
  const QVariant v = s->value(keyOf(app, section, key));
  // The default replaces only a missing entry.
  return v.isValid() ? v.toString() : defaultValue;
}

void saveSetting(const QString& app, const QString& section, const QString& key, const QString& value) {
  const auto s = store(app);
  s->setValue(keyOf(app, section, key), value);
  s->sync();
}

void setSettingsFile(const QString& path) { settingsFile() = path; }

}  // namespace platform
