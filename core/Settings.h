#pragma once
// Settings of the scan that live in the per-user settings store (platform::SettingsStore, application
// "Trawlix2000").

#include <QString>

// The scheme and host of the outside music site whose addresses are stored as music files
// (key "MusicSitePrefix"; empty, the rule off, when the key is not set).
QString musicSitePrefix();
inline constexpr const char* kDefaultMusicSitePrefix = "";
