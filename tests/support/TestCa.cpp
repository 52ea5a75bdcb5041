/*
 * Builds throwaway TLS certificates by running the openssl command in a temporary folder, then
 * hands out their paths. The first call to testCa() creates the folder and runs make(), which
 * writes an extension file and starts openssl four times in an order where later steps read
 * earlier output. Later calls return the same stored paths. A failed step throws, so a half-made
 * set is never returned.
 */
#include "support/TestCa.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

// Blocks until the command ends, for at most 60 seconds. Relative file names in args resolve
// against dir. A missing executable also throws, because waitForFinished returns false when
// nothing was started.
void openssl(const QStringList& args, const QString& dir) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(QStringLiteral("openssl"), args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error("openssl " + args.join(u' ').toStdString() + ": " +
                             p.readAllStandardError().toStdString());
}

void writeFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

TestCa make(const QString& dir) {
  QByteArray names = "subjectAltName=DNS:localhost,DNS:photos.test,DNS:*.photos.test";
  for (int i = 1; i <= 20; ++i) names += ",IP:127.0.0." + QByteArray::number(i);
  writeFile(dir + QStringLiteral("/server.ext"), names + "\nbasicConstraints=CA:FALSE\n");
  // -nodes leaves the keys unencrypted, so openssl never waits for a passphrase.
  const QStringList rsa = {QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes")};
  openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + rsa +
              QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                          QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("30"),
                          QStringLiteral("-subj"), QStringLiteral("/CN=Test Authority")},
          dir);
  openssl(QStringList{QStringLiteral("req")} + rsa +
              QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                          QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
          dir);
  // Needs ca.pem, ca.key, server.csr and server.ext from the steps above. The names come in
  // through -extfile, since the request itself carries none.
  openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
           QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
           QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
           QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
          dir);
  // Carries the same names as the server certificate, so a client that rejects it does so for its
  // issuer, not for a host mismatch.
  openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + rsa +
              QStringList{QStringLiteral("-keyout"), QStringLiteral("untrusted.key"), QStringLiteral("-out"),
                          QStringLiteral("untrusted.pem"), QStringLiteral("-days"), QStringLiteral("30"),
                          QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                          QString::fromLatin1(names)},
          dir);
  TestCa ca;
  ca.caFile = dir + QStringLiteral("/ca.pem");
  ca.serverCertFile = dir + QStringLiteral("/server.pem");
  ca.serverKeyFile = dir + QStringLiteral("/server.key");
  ca.untrustedCertFile = dir + QStringLiteral("/untrusted.pem");
  ca.untrustedKeyFile = dir + QStringLiteral("/untrusted.key");
  return ca;
}

}  // namespace

const TestCa& testCa() {
  static std::unique_ptr<QTemporaryDir> dir;
  static std::unique_ptr<TestCa> ca;
  // ca is set only after make() succeeds, so a call after a failure starts again in a new folder.
  // The static dir keeps the files until the process exits.
  if (!ca) {
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) throw std::runtime_error("no temporary folder for the test authority");
    ca = std::make_unique<TestCa>(make(dir->path()));
  }
  return *ca;
}

void trustInThisProcess() { qputenv("SSL_CERT_FILE", testCa().caFile.toLocal8Bit()); }

}  // namespace testsupport
