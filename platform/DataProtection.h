#pragma once
// The per-user data protection: a text protected with this user's key can be read back only with
// the same key. Protected texts carry the prefix "TXP1:"; a text without it is not in protected
// form and passes unprotect() unchanged.
//
// The key is 32 random bytes in a key file that only the user may read (mode 0600), by default
// ~/.config/Trawlix2000/datakey (the generic config folder); it is made on first use.
// Failures raise AppError number DataProtection::ErrorNumber (source "DataProtection"); the
// description never holds the value itself.

#include <QString>

#include "platform/AppError.h"

namespace platform {

class DataProtection {
 public:
  static constexpr int ErrorNumber = 31100;

  // The protected form of `clear` (a new random nonce each call). An empty text stays empty.
  static QString protect(const QString& clear);
  // The clear text of a protected value; a value without the prefix is returned unchanged.
  // A protected value that this key cannot open raises an AppError.
  static QString unprotect(const QString& stored);
  // True when `stored` carries the prefix of a protected value.
  static bool hasProtectedForm(const QString& stored);
  // True when `stored` is a protected value that this key opens.
  static bool isProtectedWithKey(const QString& stored);

  // Points the protection to another key file (tests); an empty path restores the default.
  static void setKeyFile(const QString& path);
  static QString keyFile();
};

}  // namespace platform
