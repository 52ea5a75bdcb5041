#pragma once
// A certificate authority of the tests' own, made once per test process in a temporary folder with
// the openssl command: a server certificate it signed (for localhost, photos.test and the loopback
// addresses 127.0.0.1 to 127.0.0.20) and a self-signed one that nobody trusts.
//
// The authority is trusted only where a test says so: trustInThisProcess() points SSL_CERT_FILE of
// this process at it (the transfer control then trusts it instead of the system's store), and a
// program started by a test gets the same variable in its own environment. The system's store is
// never touched.

#include <QString>

namespace testsupport {

struct TestCa {
  QString caFile;             // the authority's certificate (PEM)
  QString serverCertFile;     // server certificate signed by the authority
  QString serverKeyFile;
  QString untrustedCertFile;  // self-signed, same names
  QString untrustedKeyFile;
};

// The authority of this process (made on first use); throws std::runtime_error when openssl fails.
const TestCa& testCa();

// Sets SSL_CERT_FILE of this process to testCa().caFile.
void trustInThisProcess();

}  // namespace testsupport
