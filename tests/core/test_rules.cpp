// The widget-free rule units: checked numbers, size limits, safe names, the base path of a page and
// the credentials of a request address.

#include <gtest/gtest.h>

#include "core/BasePath.h"
#include "core/SchemeAddress.h"
#include "core/CredentialAddress.h"
#include "core/Numbers.h"
#include "core/SafeName.h"
#include "core/SizeLimits.h"
#include "platform/AppError.h"

using platform::AppError;

namespace {

// The number a call returns, or the error number it raises as a negative value.
template <typename F>
qint64 outcome(F&& f) {
  try {
    return f();
  } catch (const AppError& e) {
    return -e.number();
  }
}
constexpr qint64 kOverflow = -platform::err::Overflow;
constexpr qint64 kMismatch = -platform::err::TypeMismatch;

}  // namespace

TEST(Numbers, ThirtyTwoBitBoundsAndTheTextFormsTheWindowsRead) {
  const QString src = QStringLiteral("test");
  struct Case {
    const char* what;
    std::function<qint64()> call;
    qint64 expected;
  };
  const std::vector<Case> cases = {
      {"largest", [&] { return numbers::toInt32(qint64(2147483647), src); }, 2147483647},
      {"one past", [&] { return numbers::toInt32(qint64(2147483648LL), src); }, kOverflow},
      {"smallest", [&] { return numbers::toInt32(qint64(-2147483648LL), src); }, -2147483648LL},
      {"one below", [&] { return numbers::toInt32(qint64(-2147483649LL), src); }, kOverflow},
      {"double rounds half to even", [&] { return numbers::toInt32(2.5, src); }, 2},
      {"double not a number", [&] { return numbers::toInt32(std::nan(""), src); }, kOverflow},
      {"cell with blanks", [&] { return numbers::cellNumber(QStringLiteral(" 42 "), src); }, 42},
      {"cell fraction", [&] { return numbers::cellNumber(QStringLiteral("7.6"), src); }, 8},
      {"cell text", [&] { return numbers::cellNumber(QStringLiteral("abc"), src); }, kMismatch},
      {"cell empty", [&] { return numbers::cellNumber(QString(), src); }, kMismatch},
      {"cell too big", [&] { return numbers::cellNumber(QStringLiteral("99999999999"), src); }, kOverflow},
      {"header plain", [&] { return numbers::leadingNumber64(QStringLiteral(" 1536 ")); }, 1536},
      {"header trailing text", [&] { return numbers::leadingNumber64(QStringLiteral("12abc")); }, 12},
      {"header none", [&] { return numbers::leadingNumber64(QStringLiteral("abc")); }, 0},
      {"header negative", [&] { return numbers::leadingNumber64(QStringLiteral("-3")); }, -3},
      {"header saturates", [&] { return numbers::leadingNumber64(QStringLiteral("99999999999999999999999")); },
       std::numeric_limits<qint64>::max()},
      {"line blanks inside", [&] { return numbers::leadingInt32(QStringLiteral(" 1 2\t3x"), src); }, 123},
      {"line too big", [&] { return numbers::leadingInt32(QStringLiteral("2147483648"), src); }, kOverflow},
      {"line smallest", [&] { return numbers::leadingInt32(QStringLiteral("-2147483648"), src); }, -2147483648LL},
      {"answer exponent d", [&] { return numbers::answerNumber(QStringLiteral(" 1d1 "), src); }, 10},
      {"answer decimal", [&] { return numbers::answerNumber(QStringLiteral("2.5"), src); }, 2},
      {"answer none", [&] { return numbers::answerNumber(QStringLiteral("many"), src); }, 0},
      {"answer too big", [&] { return numbers::answerNumber(QStringLiteral("1e12"), src); }, kOverflow},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.call), c.expected) << c.what;

  int value = -1;
  for (const char* bad : {"", " 3", "3 ", "1.0", "-1", "+1", "2147483648", "99999999999", "１"})
    EXPECT_FALSE(numbers::parseNonNegativeInt32(QString::fromUtf8(bad), value)) << bad;
  ASSERT_TRUE(numbers::parseNonNegativeInt32(QStringLiteral("2147483647"), value));
  EXPECT_EQ(value, 2147483647);
  ASSERT_TRUE(numbers::parseNonNegativeInt32(QStringLiteral("0"), value));
  EXPECT_EQ(value, 0);
}

TEST(Numbers, ExactQuotientAsAPlainDecimal) {
  struct Case {
    qint64 dividend, divisor;
    const char* text;
  };
  const Case cases[] = {
      {0, 1024000, "0"},
      {1024000, 1024000, "1"},
      {1536000, 1024000, "1.5"},
      {4096, 1024000, "0.004"},
      {1000, 1024000, "0.0009765625"},
      {1, 1024000, "0.0000009765625"},
      {12345678, 1024000, "12.056326171875"},
      {1024000LL * 1000000, 1024000, "1000000"},  // no grouping
      {1, 3, "0.33333333333333333333"},           // at most 20 digits after the point
  };
  for (const Case& c : cases) EXPECT_EQ(numbers::exactQuotientText(c.dividend, c.divisor), c.text) << c.dividend;
  EXPECT_EQ(numbers::exactQuotientText(1536000, 1024000, QStringLiteral(",")), "1,5");
}

TEST(SizeLimits, KilobyteArithmeticAndTheLargestFile) {
  const auto l = sizelimits::byteLimits(10, 5);
  EXPECT_EQ(l.lower, 10240);
  EXPECT_EQ(l.upper, 5242880);
  EXPECT_TRUE(l.refusal.isEmpty());
  EXPECT_EQ(sizelimits::compare(10239, l), sizelimits::Verdict::TooSmall);
  EXPECT_EQ(sizelimits::compare(10240, l), sizelimits::Verdict::InRange);
  EXPECT_EQ(sizelimits::compare(5242880, l), sizelimits::Verdict::InRange);
  EXPECT_EQ(sizelimits::compare(5242881, l), sizelimits::Verdict::TooBig);
  EXPECT_EQ(sizelimits::compare(0, l), sizelimits::Verdict::Unknown);

  // 2047 MB fits 32 bits; 2048 MB does not, and a lower limit of 2 TB does not either.
  EXPECT_TRUE(sizelimits::byteLimits(0, 2047).refusal.isEmpty());
  EXPECT_EQ(sizelimits::byteLimits(0, 2048).refusal, "the site's upper limit of 2048 MB is more than 2147483647 bytes");
  EXPECT_EQ(sizelimits::byteLimits(2097152, 1).refusal,
            "the site's lower limit of 2097152 KB is more than 2147483647 bytes");
  EXPECT_FALSE(sizelimits::beyondFileLength(2147483647));
  EXPECT_TRUE(sizelimits::beyondFileLength(2147483648LL));

  const std::pair<qint64, const char*> shown[] = {{0, "0"},        {1024, "1"},    {1536, "1.5"}, {10, "0.01"},
                                                  {5, "0"},        {1029, "1"},    {1030, "1.01"}, {-1536, "-1.5"},
                                                  {12288, "12"},   {1126, "1.1"}};
  for (const auto& [length, text] : shown) EXPECT_EQ(sizelimits::kilobytes(length), text) << length;
}

TEST(SafeName, NamesThatWouldLeaveTheFolderAreRefused) {
  for (const char* ok : {"a.jpg", "..a.jpg", "a..jpg", "name with blanks.png"})
    EXPECT_TRUE(safename::unsafeNameReason(QString::fromUtf8(ok)).isEmpty()) << ok;
  EXPECT_EQ(safename::unsafeNameReason(QString()), "the address gives no file name");
  EXPECT_EQ(safename::unsafeNameReason(QStringLiteral("..")), "the file name \"..\" would leave the save folder");
  for (const QString& bad : {QStringLiteral("a/b.jpg"), QStringLiteral("a\\b.jpg")})
    EXPECT_TRUE(safename::unsafeNameReason(bad).contains("holds a path separator")) << bad.toStdString();
  EXPECT_TRUE(safename::unsafeNameReason(QStringLiteral("a") + QChar(0)).contains("holds a NUL character"));
  EXPECT_EQ(safename::generatedName(QStringLiteral("NewFile"), 12, QStringLiteral("jpg")), "NewFile12.jpg");
}

TEST(BasePath, TheFolderThatHoldsThePage) {
  struct Case {
    const char *href, *page;
    bool alternate;
    const char* expected;
  };
  const Case cases[] = {
      {"", "host", false, "host/"},
      {"", "host", true, "host/"},
      {"", "host/", false, "host/"},
      {"", "host/dir/page.htm", false, "host/dir/"},
      {"", "host/dir/page.htm", true, "host/dir/"},
      {"", "host/a/b/", false, "host/a/b/"},  // a folder address is its own folder
      {"", "host/a/b/", true, "host/a/b/"},
      {"", "host/index.html", false, "host/"},  // a top-level page lies in the top folder
      {"", "host/index.html", true, "host/"},
      {"", "host/start/index.htm", false, "host/start/"},
      {"", "host/start/index.htm", true, "host/start/"},
      {"", "host/a/b.htm/c", true, "host/a/b.htm/"},  // the base ends with "/": nothing for the alternate rule
      {"", "host/a/b.shtml/", true, "host/a/b.shtml/"},
      {"", "host/list.php?from=a/b#x/y", false, "host/"},  // query and fragment hold no folder
      {"", "host/d/list.php?p=1", false, "host/d/"},
      {"", "host?x=/y", false, "host/"},
      {"", "http://host", false, "http://host/"},
      {"", "https://host/d/e.htm", false, "https://host/d/"},
      {"", "https://host", false, "https://host/"},
      {"", "https://host:8443/a/b/", true, "https://host:8443/a/b/"},
      {"", "https://joe:p/w@host/d/x.htm", false, "https://joe:p/w@host/d/"},
      {"https://cdn/base/", "https://host/d/e.htm", false, "https://cdn/base/"},
      {"", "joe:p/w@host", false, "joe:p/w@host/"},  // a "/" in a typed password is no folder
      {"", "joe:p/w@host/d/x.htm", false, "joe:p/w@host/d/"},
      {"", "host/mail@x/y.htm", false, "host/mail@x/"},
      {"http://other/base/", "host/dir/page.htm", false, "http://other/base/"},
      {"noslash", "host/dir/page.htm", false, "noslash"},  // a base given is taken as it is
  };
  for (const Case& c : cases)
    EXPECT_EQ(basepath::basePathOf(QString::fromUtf8(c.href), QString::fromUtf8(c.page), QStringLiteral("host"),
                                   c.alternate),
              QString::fromUtf8(c.expected))
        << c.page << " alternate " << c.alternate;
}

TEST(CredentialAddress, FormsPutTheirCredentialsInTheAddressAndTheDisplayDropsThem) {
  EXPECT_EQ(credentials::requestAddress(QStringLiteral("host/a.htm"), QStringLiteral("u"), QStringLiteral("p")),
            "http://u:p@host/a.htm");
  const QString user = QStringLiteral("me"), pass = QStringLiteral("p/?#@:w");
  EXPECT_EQ(credentials::withFormCredentials(QStringLiteral("http://host/x"), QStringLiteral("host"), 20, user, pass),
            "me:p%2F%3F%23%40%3Aw@host/x");
  EXPECT_EQ(credentials::withFormCredentials(QStringLiteral("https://host/x"), QStringLiteral("host"), 21, user, pass),
            "https://p%2F%3F%23%40%3Aw:me@host/x");
  EXPECT_EQ(credentials::withFormCredentials(QStringLiteral("http://other/x"), QStringLiteral("host"), 20, user, pass),
            "http://other/x");
  EXPECT_EQ(credentials::withFormCredentials(QStringLiteral("http://host/x"), QStringLiteral("host"), 5, user, pass),
            "http://host/x");
  for (const QString& shown : {credentials::requestAddress(QStringLiteral("host/a"), user, pass),
                               QStringLiteral("http://") + pass + QLatin1Char(':') + user + QStringLiteral("@host/a"),
                               QStringLiteral("http://") + credentials::withFormCredentials(
                                                               QStringLiteral("http://host/a"), QStringLiteral("host"),
                                                               21, user, pass)})
    EXPECT_EQ(credentials::withoutCredentials(shown, user, pass), "http://host/a");
  EXPECT_EQ(credentials::withoutCredentials(QStringLiteral("http://:@host/"), QString(), QString()), "http://:@host/");
  for (const auto& [address, host] : std::vector<std::pair<const char*, const char*>>{
           {"http://Host:81/a?b#c", "host:81"}, {"HTTPS://u:p@x.org/login.cgi", "x.org"},
           {"x.org?q=1", "x.org"}, {"  plain ", "plain"}, {"", ""}})
    EXPECT_EQ(credentials::hostOf(QString::fromUtf8(address)), QString::fromUtf8(host)) << address;
}

TEST(SchemeAddress, StoredAndTypedForms) {
  struct Case {
    const char* address;
    const char* stored;     // storedForm: what a link row holds
    const char* requested;  // withScheme: how the lists show it and the transfer asks for it
    const char* siteName;   // siteName: typed in the site editor
    const char* domain;     // domainOf(siteName)
  };
  const Case cases[] = {
      {"host/a.htm", "host/a.htm", "http://host/a.htm", "host/a.htm", "host"},
      {"http://host/a.htm", "host/a.htm", "http://host/a.htm", "host/a.htm", "host"},
      {"HTTP://host/a.htm", "HTTP://host/a.htm", "HTTP://host/a.htm", "host/a.htm", "host"},
      {"https://host/a.htm", "https://host/a.htm", "https://host/a.htm", "https://host/a.htm", "host"},
      {"HTTPS://Host:8443/", "https://Host:8443/", "HTTPS://Host:8443/", "https://Host:8443/", "Host:8443"},
      {"https://joe:pw@host", "https://joe:pw@host", "https://joe:pw@host", "https://joe:pw@host", "joe:pw@host"},
      {"https://", "https://", "https://", "https://", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const QString a = QString::fromUtf8(c.address);
    EXPECT_EQ(scheme::storedForm(a), QString::fromUtf8(c.stored));
    EXPECT_EQ(scheme::withScheme(a), QString::fromUtf8(c.requested));
    EXPECT_EQ(scheme::siteName(a), QString::fromUtf8(c.siteName));
    EXPECT_EQ(scheme::domainOf(scheme::siteName(a)), QString::fromUtf8(c.domain));
  }
}

TEST(SchemeAddress, APageIsWhereItsRedirectsEnd) {
  struct Case {
    const char* requested;
    const char* final;
    const char* page;  // the page address before the request
    const char* at;    // the page address its links resolve from
  };
  const Case cases[] = {
      // not redirected: the page address stays as it was
      {"host/a b.htm", "http://host/a%20b.htm", "host/a b.htm", "host/a b.htm"},
      {"host", "http://host/", "host", "host"},
      {"http://joe:pw@host:80/d/", "http://host/d/", "joe:pw@host/d/", "joe:pw@host/d/"},
      {"https://host/x?q=1", "https://host:443/x?q=1", "https://host/x?q=1", "https://host/x?q=1"},
      {"host/x", "", "host/x", "host/x"},
      // redirected on plain http: the final address without scheme
      {"host/old/post.htm", "http://host/2020/05/post.htm", "host/old/post.htm", "host/2020/05/post.htm"},
      {"host/p", "http://host/p/#top", "host/p", "host/p/"},
      // to https on the same host: https kept, the host as the page address writes it
      {"host", "https://host/", "host", "https://host/"},
      {"HOST/index.htm", "https://host/home/index.htm", "HOST/index.htm", "https://HOST/home/index.htm"},
      {"host:8080/", "https://host:8080/", "host:8080/", "https://host:8080/"},
      {"http://joe:pw@host/m/", "https://host/m/", "joe:p/w@host/m/", "https://joe:p/w@host/m/"},
      // to another host or port: that host
      {"host/", "https://www.host/", "host/", "https://www.host/"},
      {"127.0.0.1:81/", "https://127.0.0.1:8443/in/", "127.0.0.1:81/", "https://127.0.0.1:8443/in/"},
      {"host/", "http://other:81/x?y=1", "host/", "other:81/x?y=1"},
      // a log-in answered on the page that held the form
      {"host/login.cgi?user=a&pw=b", "http://host/login.cgi?user=a&pw=b", "host/members/", "host/members/"},
      {"host/login.cgi?user=a&pw=b", "http://host/members/welcome.htm", "host/members/", "host/members/welcome.htm"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scheme::pageAddressAt(QString::fromUtf8(c.requested), QString::fromUtf8(c.final),
                                    QString::fromUtf8(c.page)),
              QString::fromUtf8(c.at))
        << c.requested << " -> " << c.final;
}
