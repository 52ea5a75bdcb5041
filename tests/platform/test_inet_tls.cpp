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

int runToEnd(InetControl& ctl, const QString& url, const QString& op = QStringLiteral("GET")) {
  int last = 0;
  auto c = QObject::connect(&ctl, &InetControl::StateChanged, [&](int s) { last = s; });
  ctl.Execute(url, op);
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

// The address's log-in goes in answer to the server's challenge, never ahead of it: a plain-http
// address that redirects to the https site never sees it, and it does not follow the redirect to
// another port; the https site itself gets it when it asks, and at once after that.
TEST(InetTlsTest, ALogInAnswersTheChallengeAndNeverCrossesPlainHttp) {
  testsupport::trustInThisProcess();
  HttpServer tls;
  tls.setTls(testCa().serverCertFile, testCa().serverKeyFile);
  tls.protectedPage("/members/", "bob", "Pa55:w", "welcome");
  tls.protectedPage("/members/b.htm", "bob", "Pa55:w", "second");
  tls.start();
  HttpServer plain;
  plain.redirect("/members/", tls.httpsUrl("/members/"), 301);
  plain.start();
  InetControl ctl;

  EXPECT_EQ(runToEnd(ctl, "bob:Pa55:w@" + plain.url("/members/")), InetControl::icError);
  EXPECT_EQ(ctl.ResponseCode(), 401);
  ASSERT_TRUE(plain.lastRequest("/members/").has_value());
  EXPECT_FALSE(plain.lastRequest("/members/")->headers.contains("authorization"));
  ASSERT_TRUE(tls.lastRequest("/members/").has_value());
  EXPECT_FALSE(tls.lastRequest("/members/")->headers.contains("authorization"));  // another port: dropped
  EXPECT_EQ(ctl.FinalAddress(), tls.httpsUrl("/members/"));

  const int before = tls.hits("/members/");
  ASSERT_EQ(runToEnd(ctl, "https://bob:Pa55:w@" + tls.url("/members/")), InetControl::icResponseCompleted)
      << ctl.ResponseInfo().toStdString();
  EXPECT_EQ(ctl.GetChunkText(), QStringLiteral("welcome"));
  EXPECT_EQ(tls.hits("/members/") - before, 2);  // the challenge, then the answer with the log-in
  EXPECT_EQ(tls.lastRequest("/members/")->headers.value("authorization"), "Basic " + QByteArray("bob:Pa55:w").toBase64());
  EXPECT_EQ(ctl.FinalAddress(), tls.httpsUrl("/members/"));

  // The site has asked: its next request carries the log-in at once.
  for (const QString op : {"HEAD", "GET"}) {
    const int hits = tls.hits("/members/b.htm");
    ASSERT_EQ(runToEnd(ctl, "https://bob:Pa55:w@" + tls.url("/members/b.htm"), op), InetControl::icResponseCompleted);
    EXPECT_EQ(tls.hits("/members/b.htm") - hits, 1);
  }
  EXPECT_EQ(ctl.GetChunkText(), QStringLiteral("second"));
  EXPECT_EQ(plain.hits("/members/b.htm"), 0);
}

}  // namespace
