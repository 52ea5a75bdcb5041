// The page scanner: where each search string's value is cut, what is left to search, the form
// block, and bad pages.

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include "core/SizeLimits.h"
#include "engine/clsPageScanner.h"
#include "tests/engine/ScannerReference.h"

namespace {

const QString kBase = QStringLiteral("host/dir/");

// Walks one page for one search string the way page processing does and returns the addresses.
QStringList walk(clsPageScanner& scanner, const QString& page, const QString& search, int* calls = nullptr) {
  QStringList links;
  scanner.setSearchString(search);
  PageText rest = page;
  int n = 0;
  while (scanner.LinkFound()) {
    if (++n > page.size() + 2) {
      ADD_FAILURE() << "the walk does not end: " << search.toStdString();
      break;
    }
    scanner.setHtml(rest);
    scanner.setBasePath(kBase);
    scanner.getLink();
    if (scanner.LinkFound() && !scanner.Link().isEmpty()) links << scanner.Link();
    rest = scanner.html();
  }
  if (calls) *calls = n;
  return links;
}

QStringList referenceWalk(const QString& page, const QString& search) {
  QStringList links;
  reference::Scanner scanner;
  scanner.searchString = search;
  QString rest = page;
  while (scanner.linkFound) {
    scanner.html = rest;
    scanner.basePath = kBase;
    scanner.getLink();
    if (scanner.linkFound && !scanner.link.isEmpty()) links << scanner.link;
    rest = scanner.html;
  }
  return links;
}

struct CutCase {
  const char* search;
  const char* page;
  bool found;
  const char* link;
  const char* rest;  // html after the call
};

TEST(PageScanner, CutsOneValuePerCall) {
  const CutCase cases[] = {
      // tag form: a quoted value ends before the character ahead of ">" and at its closing quote
      {"<base href=", R"(x<base href="http://host/a/">y)", true, "http://host/a/", R"("http://host/a/">y)"},
      {"<a href=", R"(<a href="page2.htm">Two</a>)", true, "host/dir/page2.htm", R"("page2.htm">Two</a>)"},
      {"<a href=", R"(<a href="/top.htm" target="_top">)", true, "/top.htm", R"("/top.htm" target="_top">)"},
      {"<a href=", R"(<a href="x.htm" class="c">)", true, "host/dir/x.htm", R"("x.htm" class="c">)"},
      {"<a href=", R"(<a href="">next</a>)", false, "", R"("">next</a>)"},
      {"<a href=", R"(<A HREF="x.htm">)", false, "", R"(<A HREF="x.htm">)"},
      {"<a href=", R"(<a href="x.htm)", true, "host/dir/x.htm", R"("x.htm)"},
      {"<a href=", "<a href=>", false, "", ">"},
      {"<a href=", "text <a href=", false, "", ""},
      // single quotes as double quotes; an unquoted value ends at a blank or ">" and keeps every character
      {"<a href=", "<a href='full/IMG_0120.JPG'>", true, "host/dir/full/IMG_0120.JPG", "'full/IMG_0120.JPG'>"},
      {"<a href=", R"(<a href='it"s.htm' class=c>)", true, R"(host/dir/it"s.htm)", R"('it"s.htm' class=c>)"},
      {"<a href=", "<a href=full/IMG_0130.JPG>", true, "host/dir/full/IMG_0130.JPG", "full/IMG_0130.JPG>"},
      {"<a href=", "<a href=x.htm class=c>", true, "host/dir/x.htm", "x.htm class=c>"},
      {"<a href=", "<a href=x.htm\n>", true, "host/dir/x.htm", "x.htm\n>"},
      // https (any letter case) and "//" are absolute
      {"<a href=", R"(<a href="https://host/x">)", true, "https://host/x", R"("https://host/x">)"},
      {"<a href=", "<a href=HTTPS://host/y.jpg>", true, "HTTPS://host/y.jpg", "HTTPS://host/y.jpg>"},
      {"<a href=", "<a href='//cdn/p.jpg'>", true, "//cdn/p.jpg", "'//cdn/p.jpg'>"},
      // attribute form: the value without its quotes; the rest resumes right after it
      {"href=", R"(<a href="pic.jpg" width="5">)", true, "host/dir/pic.jpg", R"( width="5">)"},
      {"src=", R"(<img src="../up.gif" alt="">)", true, "../up.gif", R"( alt="">)"},
      {"href=", R"(<a href="x.htm">Next page</a>)", true, "host/dir/x.htm", R"(>Next page</a>)"},
      {"href=", R"(href="https://host/x" y)", true, "https://host/x", " y"},
      {"href=", R"(href="//host/p/" y)", true, "//host/p/", " y"},
      {"href=", R"(href="mailto:me@host" y)", true, "mailto:me@host", " y"},
      {"href=", R"(href="./a.htm")", true, "./a.htm", ""},
      {"src=", R"(src="my pic.jpg" x)", true, "host/dir/my pic.jpg", " x"},
      {"src=", "<img src='a.jpg' width=5>", true, "host/dir/a.jpg", " width=5>"},
      {"src=", "<img src=a.jpg>", true, "host/dir/a.jpg", ">"},
      {"src=", "<img src=a.jpg\tb>", true, "host/dir/a.jpg", "\tb>"},
      {"href=", "href='x.htm>", true, "host/dir/x.htm", ">"},  // a quote that never closes
      {"href=", R"(href="" y)", false, "", " y"},
      {"href=", "href= b", false, "", " b"},
      {"href=", "at the very end href=", false, "", ""},
      {"href=", "nothing here", false, "", "nothing here"},
      // an empty search string is found at the start of the text
      {"", "ab cd", true, "host/dir/ab", " cd"},
      {"", "", false, "", ""},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(std::string(c.search) + " | " + c.page);
    clsPageScanner scanner;
    scanner.setSearchString(QString::fromUtf8(c.search));
    scanner.setHtml(QString::fromUtf8(c.page));
    scanner.setBasePath(kBase);
    scanner.getLink();
    EXPECT_EQ(scanner.LinkFound(), c.found);
    EXPECT_EQ(scanner.Link(), QString::fromUtf8(c.link));
    EXPECT_EQ(scanner.html().toString(), QString::fromUtf8(c.rest));
  }
}

TEST(PageScanner, WalksAPage) {
  struct WalkCase {
    const char* search;
    const char* page;
    QStringList links;
  };
  const WalkCase cases[] = {
      {"href=", R"(<a href="a.htm" x> <a href="/b.htm" y> <a href="http://o/c.jpg" z>)",
       {"host/dir/a.htm", "/b.htm", "http://o/c.jpg"}},
      // two occurrences close together: both
      {"src=", R"(src="a.gif"src="b.gif" q)", {"host/dir/a.gif", "host/dir/b.gif"}},
      {"src=", R"(<img src='a.gif'><img src=b.gif><img src="c.gif">)",
       {"host/dir/a.gif", "host/dir/b.gif", "host/dir/c.gif"}},
      // an empty value ends the walk although later links exist
      {"<a href=", R"(<a href="a.htm"><a href=""><a href="c.htm">)", {"host/dir/a.htm"}},
      {"<a href=", R"(<a href="a.htm"> <a href="b.htm"> <a href="c.htm">)",
       {"host/dir/a.htm", "host/dir/b.htm", "host/dir/c.htm"}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.page);
    clsPageScanner scanner;
    EXPECT_EQ(walk(scanner, QString::fromUtf8(c.page), QString::fromUtf8(c.search)), c.links);
  }
}

TEST(PageScanner, LinkFoundAndLinkBetweenCalls) {
  clsPageScanner scanner;
  EXPECT_TRUE(scanner.LinkFound());
  // A blank right where the value starts is an empty value: LinkFound false and Link empty, the
  // text consumed up to there.
  scanner.setSearchString(QStringLiteral("href="));
  scanner.setBasePath(kBase);
  scanner.setHtml(QStringLiteral(R"(href="a.htm" q href= b tail)"));
  scanner.getLink();
  ASSERT_TRUE(scanner.LinkFound());
  EXPECT_EQ(scanner.Link(), QStringLiteral("host/dir/a.htm"));
  scanner.getLink();
  EXPECT_FALSE(scanner.LinkFound());
  EXPECT_EQ(scanner.Link(), QString());
  EXPECT_EQ(scanner.html().toString(), QStringLiteral(" b tail"));
  // Writing the search string makes LinkFound true again; nothing more is found after that.
  scanner.setSearchString(QStringLiteral("href="));
  EXPECT_TRUE(scanner.LinkFound());
  scanner.getLink();
  EXPECT_FALSE(scanner.LinkFound());
  EXPECT_EQ(scanner.Link(), QString());
}

TEST(PageScanner, TheRestSharesThePage) {
  // A walk hands the rest back and forth without copying the page.
  const QString page = QStringLiteral(R"(<a href="a.htm" x> <a href="b.htm" y>)").repeated(1000);
  clsPageScanner scanner;
  scanner.setSearchString(QStringLiteral("href="));
  scanner.setHtml(page);
  scanner.getLink();
  PageText rest = scanner.html();
  EXPECT_EQ(rest.view().data(), page.constData() + 15);
  scanner.setHtml(rest);
  scanner.getLink();
  EXPECT_EQ(scanner.html().view().data(), page.constData() + 34);
}

TEST(PageScanner, GetFormCutsTheFirstBlockInLowerCase) {
  struct FormCase {
    const char* page;
    const char* form;
    const char* html;
  };
  const FormCase cases[] = {
      {R"(<P>Log in<FORM action="/in">A</Form><form>B</form>)", R"(<form action="/in">a</form>)",
       R"(<form action="/in">a</form>)"},
      {"<HTML><FORM action=x>no end", "", "<html><form action=x>no end"},
      {"</form><form>", "", "</form><form>"},
      {"", "", ""},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.page);
    clsPageScanner scanner;
    scanner.setForm(QStringLiteral("old"));
    scanner.setHtml(QString::fromUtf8(c.page));
    scanner.getForm();
    EXPECT_EQ(scanner.Form(), QString::fromUtf8(c.form));
    EXPECT_EQ(scanner.html().toString(), QString::fromUtf8(c.html));
  }
}

TEST(PageScanner, AgreesWithThePlainCutterOnRandomPages) {
  // Pages made of the characters that matter to the cutting rules, so every rule fires often.
  const QString alphabet = QStringLiteral("<a href=\" >/.x:'\t");
  const QStringList searches = {QStringLiteral("href="), QStringLiteral("<a href="), QStringLiteral("a"),
                                QStringLiteral("<"), QStringLiteral(""), QStringLiteral("=\"")};
  QRandomGenerator random(20240611);
  for (int round = 0; round < 400; ++round) {
    QString page;
    const int length = random.bounded(200);
    for (int i = 0; i < length; ++i) page += alphabet.at(random.bounded(alphabet.size()));
    for (const QString& search : searches) {
      clsPageScanner scanner;
      ASSERT_EQ(walk(scanner, page, search), referenceWalk(page, search)) << page.toStdString() << " | " << search.toStdString();
    }
  }
}

TEST(PageScanner, AgreesWithThePlainCutterAroundTheAddressBound) {
  // Relative and absolute addresses one short of, at and one past the longest stored address, in
  // both forms, each followed by a short link that the walk must still reach.
  constexpr qsizetype kMax = sizelimits::kMaxAddressLength;
  for (const QString prefix : {QString(), QStringLiteral("/"), QStringLiteral("http://")}) {
    const qsizetype room = kMax - (prefix.isEmpty() ? kBase.size() : 0) - prefix.size();
    for (const qsizetype length : {room - 1, room, room + 1, room + 5000}) {
      const QString address = prefix + QString(length, u'p');
      const QString pages[][2] = {
          {QStringLiteral("<a href=\"") + address + QStringLiteral("\"><a href=\"n\">"), QStringLiteral("<a href=")},
          {QStringLiteral("href=\"") + address + QStringLiteral("\" x href=\"n\" y"), QStringLiteral("href=")},
      };
      for (const auto& [page, search] : pages) {
        SCOPED_TRACE(search.toStdString() + " " + prefix.toStdString() + " " + std::to_string(length));
        clsPageScanner scanner;
        const QStringList links = walk(scanner, page, search);
        EXPECT_EQ(links, referenceWalk(page, search));
        ASSERT_FALSE(links.isEmpty());
        EXPECT_EQ(links.size(), length <= room ? 2 : 1);
        EXPECT_TRUE(links.back().endsWith(u'n'));
      }
    }
  }
}

TEST(PageScanner, BadPagesEndTheWalk) {
  // 10 MB without a match, an address of 100,000 characters, stray quotes and no ">" at all.
  clsPageScanner scanner;
  EXPECT_TRUE(walk(scanner, QString(10 * 1024 * 1024, u'x'), QStringLiteral("href=")).isEmpty());

  // An address longer than 2,048 characters (base path included) is no link; the walk goes on.
  const QString longAddress = QString(100000, u'p');
  const QStringList found = walk(scanner, QStringLiteral("<a href=\"") + longAddress + QStringLiteral("\"><a href=\"n\">"),
                                 QStringLiteral("<a href="));
  EXPECT_EQ(found, QStringList({kBase + QStringLiteral("n")}));
  const QString longest = QString(2048 - kBase.size(), u'q');
  EXPECT_EQ(walk(scanner, QStringLiteral("<a href=\"") + longest + QStringLiteral("\">"), QStringLiteral("<a href=")),
            QStringList({kBase + longest}));
  EXPECT_EQ(walk(scanner, QStringLiteral("<a href=\"") + longest + QStringLiteral("q\">"), QStringLiteral("<a href=")),
            QStringList());

  EXPECT_EQ(walk(scanner, QStringLiteral(R"(<a href="""""" <a href=")"), QStringLiteral("<a href=")), QStringList());
  EXPECT_EQ(walk(scanner, QStringLiteral("href=\"q\"href=\"r"), QStringLiteral("href=")),
            QStringList({QStringLiteral("host/dir/q"), QStringLiteral("host/dir/r")}));

  QRandomGenerator random(7);
  QString noise(20000, Qt::Uninitialized);
  for (QChar& c : noise) c = QChar(char16_t(random.bounded(0x10000)));
  for (const char* search : {"<a href=", "href=", "<", ""}) {
    clsPageScanner s;
    int calls = 0;
    walk(s, noise + QStringLiteral("href=\"z"), QString::fromUtf8(search), &calls);
    EXPECT_LE(calls, noise.size() + 9);
  }
}

}  // namespace
