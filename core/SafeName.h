#pragma once
// File names that the program saves under: a name taken from an address never leaves its save
// folder, and a generated name is the site's base name, a counter value and the file type.

#include <QString>

namespace safename {

// Why a file name taken from an address may not be used inside its save folder, or "".
QString unsafeNameReason(const QString& inName);

// The generated name: base name + number + "." + file type ("NewFile12.jpg").
QString generatedName(const QString& inBaseName, int inNumber, const QString& inFileType);

}  // namespace safename
