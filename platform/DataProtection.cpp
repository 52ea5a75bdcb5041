/*
 * Encrypts single texts with libsodium's secretbox under a per-user key and stores them as a
 * prefix plus the base64 of nonce, tag and ciphertext. Protecting and opening both fetch the key
 * through one cached state, which reads the key file on first use and makes the file when it is
 * missing. Choosing another key file drops that cache, so the next call loads again. Key file
 * trouble raises an AppError, while a text that does not decrypt is first reported as false, and
 * the caller decides whether that is an error.
 */
#include "platform/DataProtection.h"

#include <sodium.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kPrefix[] = "TXP1:";
// Leaves out the terminating zero: sizeof gives 6, so the prefix counts 5 characters.
constexpr int kPrefixLength = sizeof(kPrefix) - 1;
constexpr size_t kKeyBytes = crypto_secretbox_KEYBYTES;

// The key is valid only while loaded is true and loadedFrom equals the file now in use. The
// destructor wipes it from memory at program end.
struct KeyState {
  QString file;                        // chosen key file; empty for the default one
  QString loadedFrom;                  // the file the key below was read from
  std::array<unsigned char, kKeyBytes> key{};
  bool loaded = false;
  ~KeyState() { sodium_memzero(key.data(), key.size()); }
};

KeyState& state() {
  static KeyState s;
  return s;
}

[[noreturn]] void fail(const QString& description) {
  throw AppError(DataProtection::ErrorNumber, description, QStringLiteral("DataProtection"));
}

void initSodium() {
  // sodium_init returns 1 when the library was started already, so only a negative result is a
  // failure. The static keeps the first result for the whole process.
  static const bool ok = sodium_init() >= 0;
  if (!ok) fail(QStringLiteral("The data protection could not be started."));
}

QString defaultKeyFile() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Trawlix2000/datakey");
}

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Returns false only when the file does not exist, which tells currentKey to make one. Other
// faults throw, so an unreadable or damaged key is never replaced by a new one, which would make
// the stored values unreadable.
bool readKey(const QString& path, std::array<unsigned char, kKeyBytes>& key) {
  const QByteArray native = QFile::encodeName(path);
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    fail(QStringLiteral("The key file %1 cannot be read: %2").arg(path, sysError()));
  }
  struct stat st {};
  // Checks the open descriptor, not the path, so the file tested is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    fail(QStringLiteral("The key file %1 is not a plain file.").arg(path));
  }
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    fail(QStringLiteral("The key file %1 belongs to another user.").arg(path));
  }
  // Only the user may read the key: a file that others can read is closed to them again.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    ::close(fd);
    fail(QStringLiteral("The key file %1 is readable by others and cannot be made private: %2").arg(path, sysError()));
  }
  size_t got = 0;
  unsigned char extra = 0;
  // A read may return fewer bytes than asked for, so it repeats until the key is full or the file
  // ends.
  while (got < key.size()) {
    const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  // One more byte is tried: a 33-byte file fills the 32-byte key but is refused here, and a
  // 31-byte file fails the length test below.
  const bool tooLong = got == key.size() && ::read(fd, &extra, 1) > 0;
  ::close(fd);
  if (got != key.size() || tooLong) {
    sodium_memzero(key.data(), key.size());
    fail(QStringLiteral("The key file %1 is damaged (it must hold %2 bytes).").arg(path).arg(key.size()));
  }
  return true;
}

// Writes a new key into a private temporary file and links it into place, so that the key file
// appears whole or not at all, and a key that another process made meanwhile wins.
void createKey(const QString& path) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath()))
    fail(QStringLiteral("The folder of the key file %1 cannot be made.").arg(path));
  std::array<unsigned char, kKeyBytes> key{};
  randombytes_buf(key.data(), key.size());
  // The temporary file lies in the key's own folder because a hard link cannot cross file systems.
  QByteArray tmp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.datakey-XXXXXX"));
  const int fd = ::mkstemp(tmp.data());  // mode 0600
  if (fd < 0) {
    sodium_memzero(key.data(), key.size());
    fail(QStringLiteral("The key file %1 cannot be made: %2").arg(path, sysError()));
  }
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  size_t done = 0;
  while (ok && done < key.size()) {
    const ssize_t n = ::write(fd, key.data() + done, key.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, or the loop might never end.
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  // The bytes are flushed to disk before the file gets its final name.
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  sodium_memzero(key.data(), key.size());
  const QByteArray target = QFile::encodeName(path);
  // Unlike a rename, link never replaces an existing file. EEXIST therefore counts as success: the
  // other process's key stays and this one is dropped.
  if (ok && ::link(tmp.constData(), target.constData()) != 0 && errno != EEXIST) ok = false;
  const QString reason = sysError();
  ::unlink(tmp.constData());
  if (!ok) fail(QStringLiteral("The key file %1 cannot be made: %2").arg(path, reason));
}

// The reference points into the shared state, so a later setKeyFile zeroes the key behind it.
const std::array<unsigned char, kKeyBytes>& currentKey() {
  initSodium();
  KeyState& s = state();
  const QString path = DataProtection::keyFile();
  if (s.loaded && s.loadedFrom == path) return s.key;
  // Cleared before reading, so a throw below cannot leave a stale key marked as loaded.
  s.loaded = false;
  if (!readKey(path, s.key)) {
    createKey(path);
    // Reads the file back instead of keeping the generated bytes, since another process's key may
    // have won the link.
    if (!readKey(path, s.key)) fail(QStringLiteral("The key file %1 cannot be read.").arg(path));
  }
  s.loadedFrom = path;
  s.loaded = true;
  return s.key;
}

// Opens a protected value; false when the text is not of the protected form or the key does not fit.
bool open(const QString& stored, QString& clear) {
  const QByteArray raw = QByteArray::fromBase64(stored.mid(kPrefixLength).toLatin1(),
                                                QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  // Bad base64 decodes to an empty array and ends here too. The nonce takes 24 bytes and the tag
  // 16, so anything under 40 bytes is refused before the key file is touched.
  if (raw.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) return false;
  const auto& key = currentKey();
  const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
  const auto* cipher = nonce + crypto_secretbox_NONCEBYTES;
  const size_t cipherLength = size_t(raw.size()) - crypto_secretbox_NONCEBYTES;
  QByteArray plain(qsizetype(cipherLength - crypto_secretbox_MACBYTES), Qt::Uninitialized);
  // Fails when the tag does not match, through a changed value or another key; clear is then left
  // as it was.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), cipher, cipherLength, nonce,
                                 key.data()) != 0)
    return false;
  clear = QString::fromUtf8(plain);
  sodium_memzero(plain.data(), size_t(plain.size()));
  return true;
}

}  // namespace

// Does not look for the prefix: a text already protected is encrypted again and needs two
// unprotect calls. For example, "abc" gives 24 + 16 + 3 = 43 raw bytes, 60 base64 characters and
// 65 with the prefix.
QString DataProtection::protect(const QString& clear) {
  if (clear.isEmpty()) return QString(clear);
  const auto& key = currentKey();
  QByteArray plain = clear.toUtf8();
  QByteArray raw(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), Qt::Uninitialized);
  auto* nonce = reinterpret_cast<unsigned char*>(raw.data());
  // The nonce is not secret but must differ for each text under the same key; it is stored in
  // front so that open can find it.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                        size_t(plain.size()), nonce, key.data());
  sodium_memzero(plain.data(), size_t(plain.size()));
  return QLatin1String(kPrefix) + QString::fromLatin1(raw.toBase64());
}

QString DataProtection::unprotect(const QString& stored) {
  if (!hasProtectedForm(stored)) return stored;
  QString clear;
  if (!open(stored, clear))
    fail(QStringLiteral("A protected value cannot be read with this user's key (key file %1).").arg(keyFile()));
  return clear;
}

// Looks at the prefix alone, so "TXP1:" with nothing after it passes here and fails in open.
bool DataProtection::hasProtectedForm(const QString& stored) {
  return stored.startsWith(QLatin1String(kPrefix));
}

// A wrong key gives false, but a key file that cannot be read or made still throws.
bool DataProtection::isProtectedWithKey(const QString& stored) {
  QString clear;
  return hasProtectedForm(stored) && open(stored, clear);
}

// Touches no file: the new path is first read, or its key made, at the next use.
void DataProtection::setKeyFile(const QString& path) {
  KeyState& s = state();
  s.file = path;
  s.loaded = false;
  sodium_memzero(s.key.data(), s.key.size());
}

QString DataProtection::keyFile() {
  const QString& chosen = state().file;
  return chosen.isEmpty() ? defaultKeyFile() : chosen;
}

}  // namespace platform
