// The transfer control over https against the tests' own authority: a certificate it signed is
// accepted, one that does not verify fails with its reason, and the final address names the scheme.
#include "platform/InetControl.h"
#include "support/HttpServer.h"
#include "support/TestCa.h"

#include <gtest/gtest.h>

using platform::InetControl;
using testsupport::HttpServer;
using testsupport::testCa;
using testsupport::waitFor;

namespace {

int runToEnd(InetControl& ctl, const QString& url) {
  int last = 0;
  auto c = QObject::connect(&ctl, &InetControl::StateChanged, [&](int s) { last = s; });
  ctl.Execute(url, QStringLiteral("GET"));
  waitFor([&] { return last == InetControl::icError || last == InetControl::icResponseCompleted; }, 20000);
  QObject::disconnect(c);
  return last;
}

TEST(InetTlsTest, TrustedCertificateAnswersAndUntrustedFails) {
  testsupport::trustInThisProcess();
  struct Case {
    const char* name;
    QString cert, key;
    int state;
  } cases[] = {
      {"signed by the trusted authority", testCa().serverCertFile, testCa().serverKeyFile,
       InetControl::icResponseCompleted},
      {"self-signed", testCa().untrustedCertFile, testCa().untrustedKeyFile, InetControl::icError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpServer server;
    server.setTls(c.cert, c.key);
    server.page("/a.htm", "secure");
    server.start();
    InetControl ctl;
    EXPECT_EQ(runToEnd(ctl, server.httpsUrl("/a.htm")), c.state);
    if (c.state == InetControl::icResponseCompleted) {
      EXPECT_EQ(ctl.GetChunkText(), QStringLiteral("secure"));
      EXPECT_EQ(ctl.FinalAddress(), server.httpsUrl("/a.htm"));
    } else {
      EXPECT_FALSE(ctl.ResponseInfo().isEmpty());
      EXPECT_EQ(server.hits("/a.htm"), 0);
    }
  }
}

TEST(InetTlsTest, FinalAddressFollowsARedirectToHttps) {
  testsupport::trustInThisProcess();
  HttpServer tls;
  tls.setTls(testCa().serverCertFile, testCa().serverKeyFile);
  tls.page("/dir/page.htm", "moved here");
  tls.start();
  HttpServer plain;
  plain.redirect("/page.htm", tls.httpsUrl("/dir/page.htm"), 301);
  plain.start();
  InetControl ctl;
  ASSERT_EQ(runToEnd(ctl, plain.url("/page.htm")), InetControl::icResponseCompleted) << ctl.ResponseInfo().toStdString();
  EXPECT_EQ(ctl.FinalAddress(), tls.httpsUrl("/dir/page.htm"));
}

}  // namespace
