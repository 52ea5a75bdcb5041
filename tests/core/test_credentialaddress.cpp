// The rules for the built-in log-in forms' credentials in request addresses.
#include <gtest/gtest.h>

#include "core/CredentialAddress.h"

namespace {

TEST(CredentialAddress, OnlyTheSitesOwnHostGetsTheLogIn) {
  struct Case {
    const char* address;
    const char* domain;
    bool own;
  };
  const Case cases[] = {
      {"host.com/a/b.htm", "host.com", true},
      {"http://host.com/a.htm", "host.com", true},
      {"https://HOST.com", "host.com", true},
      {"host.com/x", "http://host.com/", true},
      {"host.com.evil.net/a.htm", "host.com", false},   // a name that only begins with the domain
      {"http://host.com.evil.net/", "host.com", false},
      {"evil.net/host.com/a.htm", "host.com", false},   // the domain in the path
      {"host.com@evil.net/a.htm", "host.com", false},
      {"host.com:8080/a.htm", "host.com", false},       // another port, another server
      {"127.0.0.1:81/a.htm", "127.0.0.1:81", true},
      {"a.htm", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(credentials::onSiteHost(QString::fromLatin1(c.address), QString::fromLatin1(c.domain)), c.own)
        << c.address << " on " << c.domain;
}

TEST(CredentialAddress, FormCredentialsGoOnlyBeforeTheSitesOwnHost) {
  const QString user = QStringLiteral("joe"), password = QStringLiteral("pw");
  EXPECT_EQ(credentials::withFormCredentials("http://host.com/a.htm", "host.com", 20, user, password),
            "joe:pw@host.com/a.htm");
  EXPECT_EQ(credentials::withFormCredentials("https://host.com/a.htm", "host.com", 21, user, password),
            "https://pw:joe@host.com/a.htm");
  for (const char* foreign : {"http://host.com.evil.net/a.htm", "http://host.comx/"})
    EXPECT_EQ(credentials::withFormCredentials(QString::fromLatin1(foreign), "host.com", 20, user, password),
              QString::fromLatin1(foreign));
}

TEST(CredentialAddress, RequestAddressesKeepTheirSchemeAndTheFormsOrder) {
  struct Case {
    const char* address;
    int form;
    const char* request;
  };
  const Case cases[] = {
      {"host.com/a.htm", 20, "http://joe:pw@host.com/a.htm"},
      {"host.com/a.htm", 21, "http://pw:joe@host.com/a.htm"},  // "Address Login (password:user)"
      {"http://host.com/a.htm", 20, "http://joe:pw@host.com/a.htm"},
      {"https://host.com/a.htm", 20, "https://joe:pw@host.com/a.htm"},
      {"HTTPS://host.com/", 21, "https://pw:joe@host.com/"},
      {"https://host.com:8443", 0, "https://joe:pw@host.com:8443"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(credentials::formRequestAddress(QString::fromLatin1(c.address), c.form, QStringLiteral("joe"),
                                              QStringLiteral("pw")),
              QString::fromLatin1(c.request))
        << c.address << " form " << c.form;
}

}  // namespace
