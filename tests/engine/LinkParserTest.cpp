// The link parser: resolution, classification, the file-type and filter tests, the domain hops and
// the row it stores, against a fresh data base made from the delivered schema and rows.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>

#include "core/Globals.h"
#include "engine/clsLinkParser.h"
#include "platform/SettingsStore.h"
#include "support/TestSites.h"
#include "support/Recorder.h"
#include "support/TestDb.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Resolution needs no data base.

TEST(LinkParserResolve, ResolvesAgainstDomainAndBasePath) {
  // ProcessLink writes to the parser as well as reading from it: a link that climbs out of a
  // folder shortens the base path too, so each row gives the path expected afterwards.
  struct Case {
    const char* link;
    const char* basePath;
    const char* url;
    const char* basePathAfter;
  };
  // In "../c/" on "host/dir/" the step up drops "dir/", which leaves "host/" as the base path and
  // gives "host/c/". On "host/" the same step takes the host itself, so the path ends empty and
  // the address is "/x". A base path with no slash at all, "nobase", is kept and joined with one.
  const Case cases[] = {
      {"host/dir/a.htm", "host/dir/", "host/dir/a.htm", "host/dir/"},
      {"/img/b.jpg", "host/dir/", "host/img/b.jpg", "host/dir/"},
      {"../c/", "host/dir/", "host/c/", "host/"},
      {"http://other/e.htm", "host/dir/", "http://other/e.htm", "host/dir/"},
      {"mailto:someone", "host/dir/", "mailto:someone", "host/dir/"},
      {"./../x.htm", "host/a/b/", "host/a/x.htm", "host/a/"},
      {"./..\\x.htm", "host/a/b/", "host/a/x.htm", "host/a/"},
      {"..\\x.htm", "host/a/b/", "..\\x.htm", "host/a/b/"},  // not resolved: the scanner prefixed such links
      {"../../x", "host/a/b/", "host/x", "host/"},
      {"../x", "host/", "/x", ""},
      {"../x", "host/a", "/x", ""},
      {"../x", "nobase", "nobase/x", "nobase"},
      {"./.hidden", "host/a/", "host/a/.hidden", "host/a/"},
      {"./x", "host/a", "host/a/x", "host/a"},
      // https: absolute as http; "//" and "/" take the page's scheme
      {"https://host/e.htm", "host/dir/", "https://host/e.htm", "host/dir/"},
      {"//cdn/p.jpg", "host/dir/", "cdn/p.jpg", "host/dir/"},
      {"//cdn/p.jpg", "https://host/dir/", "https://cdn/p.jpg", "https://host/dir/"},
      {"//cdn/p.jpg", "HTTPS://host/dir/", "https://cdn/p.jpg", "HTTPS://host/dir/"},
      {"/img/b.jpg", "https://host/dir/", "https://host/img/b.jpg", "https://host/dir/"},
      {"../c/", "https://host/a/b/", "https://host/a/c/", "https://host/a/"},
  };
  // A new parser for each row, so that a base path shortened by one link cannot reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    clsLinkParser parser;
    parser.setDomain(QStringLiteral("host"));
    parser.setBasePath(QString::fromUtf8(c.basePath));
    parser.setLink(QString::fromUtf8(c.link));
    parser.ProcessLink();
    EXPECT_EQ(parser.URL(), QString::fromUtf8(c.url));
    EXPECT_EQ(parser.BasePath(), QString::fromUtf8(c.basePathAfter));
  }
}

// The "./" steps leave the path alone and each "../" removes one folder: 30,000 folders less
// 29,999 steps leaves a single "d/", hence "host/d/x". One step too many or too few would show in
// the result.
TEST(LinkParserResolve, LongDotChainsResolve) {
  clsLinkParser parser;
  parser.setDomain(QStringLiteral("host"));
  parser.setBasePath(QStringLiteral("host/") + QStringLiteral("d/").repeated(30000));
  parser.setLink(QStringLiteral("./").repeated(30000) + QStringLiteral("../").repeated(29999) + QStringLiteral("x"));
  parser.ProcessLink();
  EXPECT_EQ(parser.URL(), QStringLiteral("host/d/x"));
}

// Calls ruleMatches directly, with no parser and no stored rules.
TEST(LinkRules, Operators) {
  struct Case {
    const char* op;
    const char* value;
    const char* subject;
    bool match;
  };
  // The comparison keeps case, for the operator's name too: "contains" is unknown, and an unknown
  // operator matches nothing. An empty value differs by operator: Contains needs a subject that is
  // not empty, while Begins With accepts even an empty one. A value longer than the subject is no
  // match, so "Does Not Begin With" is then true.
  const Case cases[] = {
      {"Contains", "banner", "host/banner/a.htm", true},   {"Contains", "banner", "host/BANNER.htm", false},
      {"Contains", "", "host/a.htm", true},                {"Contains", "", "", false},
      {"Equals", "gif", "gif", true},                      {"Equals", "gif", "GIF", false},
      {"Does Not Equal", "jpg", "", true},                 {"Does Not Equal", "jpg", "jpg", false},
      {"Begins With", "http://", "http://host/", true},    {"Begins With", "http://", "http:/", false},
      {"Begins With", "", "", true},                       {"Does Not Begin With", "host", "host/a", false},
      {"Does Not Begin With", "host/a/b", "host/a", true}, {"Ends With", ".jpg", "a.jpg", true},
      {"Ends With", "", "x", true},                        {"Ends With", "long.jpg", "jpg", false},
      {"Does Not End With", ".jpg", "a.gif", true},        {"Does Not End With", ".jpg", "a.jpg", false},
      {"contains", "a", "a", false},                       {"Matches", "a", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " '" + c.value + "' on '" + c.subject + "'");
    EXPECT_EQ(ruleMatches(QString::fromUtf8(c.op), QString::fromUtf8(c.value), QString::fromUtf8(c.subject)), c.match);
  }
}

// ---------------------------------------------------------------------------------------------
// Storage, filters and hops against a real data base.

struct StoredLink {
  // Stays false when no row has the address; the other members then keep their defaults and say
  // nothing about the table.
  bool exists = false;
  qint64 id = 0;
  qint64 siteId = 0;
  QString linkType, userName, password, status, fileType;
};

// The tests write sites, file types and filters with the helpers, make a parser, feed it addresses
// and read the link table back. Filters must be added before parser() is called, because it loads
// them; a site's download types may follow later, as the music site test does.
class LinkParserDb : public txtest::DbFixture {
 protected:
  void SetUp() override {
    txtest::DbFixture::SetUp();
    // The table name is joined into the text because a bound parameter can stand only for a value.
    // With these tables empty, linkCount() starts at zero and the only filters are those that a
    // test adds.
    for (const char* table : {"link", "filter", "rule", "filter_rule_xref", "site_filter_xref", "site_filetype_xref"})
      gDb->execute(QStringLiteral("delete from ") + QString::fromUtf8(table));
    // Site 1 ("host") downloads jpg and gif; site 2 ("other") exists too. jpg, gif, ram and mp3 are
    // known file types; htm, jpeg and php are not.
    for (const char* name : {"htm", "html", "jpeg", "php"})
      gDb->execute(QStringLiteral("delete from valid_filetypes where name = ?"), {QString::fromUtf8(name)});
    // png and webp are made known but are not given to site 1 below, which is what lets a test
    // tell a known type from a downloaded one.
    for (const char* name : {"jpg", "gif", "ram", "mp3", "png", "webp"}) ensureFileType(QString::fromUtf8(name));
    addSite(1, QStringLiteral("host"));
    addSite(2, QStringLiteral("other"));
    // Comes after the types exist: downloads() looks up the id by name and would otherwise store
    // 0.
    for (const char* name : {"jpg", "gif"}) downloads(1, QString::fromUtf8(name));
    // The music site's rule is off unless the user names the site.
    platform::saveSetting(QStringLiteral("Trawlix2000"), QString(), QStringLiteral("MusicSitePrefix"),
                          QStringLiteral("http://music.example"));
  }

  // Returns 0 for a name that is not in the table; ensureFileType takes that as its sign to
  // insert.
  int fileTypeId(const QString& name) {
    auto rs = gDb->openRecordset(QStringLiteral("select id from valid_filetypes where name = ?"), {name});
    return rs->eof() ? 0 : int(rs->number(QStringLiteral("id")));
  }
  void ensureFileType(const QString& name) {
    if (fileTypeId(name) == 0)
      gDb->execute(QStringLiteral("insert into valid_filetypes (name, description, can_delete, download_by_default) "
                                  "values (?, ?, ?, ?)"),
                   {name, name, QStringLiteral("yes"), QStringLiteral("no")});
  }
  // The hop count in the site's row is 0 throughout; a test that wants hops passes them to
  // parser(), which sets them on the parser itself.
  void addSite(int id, const QString& domain) {
    txtest::TestSite(id).name(domain).domain(domain).hops(0).store();
  }
  void downloads(int siteId, const QString& type) {
    gDb->execute(QStringLiteral("insert into site_filetype_xref (site_id, file_type_id) values (?, ?)"),
                 {siteId, fileTypeId(type)});
  }
  // The name must be in the table: unlike fileTypeId, this reads the row without testing for the
  // end first.
  int idOf(const QString& table, const QString& name) {
    auto rs = gDb->openRecordset(QStringLiteral("select id from ") + table + QStringLiteral(" where name = ?"), {name});
    return int(rs->number(QStringLiteral("id")));
  }
  // A filter of one rule; global, or assigned to `siteId`.
  void addFilter(bool global, int siteId, const QString& subject, const QString& op, const QString& value,
                 const QString& ruleType = QStringLiteral("Ignore")) {
    // One number serves the filter and its rule, and names both. Counting starts after 9000, so
    // the second filter of a test holds the rule "r9002".
    const int id = ++mLastCatalogueId;
    gDb->execute(QStringLiteral("insert into filter (id, name, global, description) values (?, ?, ?, ?)"),
                 {id, QStringLiteral("f%1").arg(id), global ? QStringLiteral("yes") : QStringLiteral("no"), QString()});
    // The rule refers to its type and its subject by id, so both names must match rows of
    // valid_rule and valid_field exactly.
    gDb->execute(QStringLiteral("insert into rule (id, valid_rule_type_id, valid_field_id, search_value, path, name, operator) "
                                "values (?, ?, ?, ?, ?, ?, ?)"),
                 {id, idOf(QStringLiteral("valid_rule"), ruleType), idOf(QStringLiteral("valid_field"), subject), value,
                  QString(), QStringLiteral("r%1").arg(id), op});
    gDb->execute(QStringLiteral("insert into filter_rule_xref (filter_id, rule_id) values (?, ?)"), {id, id});
    // A global filter gets no row here, and its siteId argument is ignored; the tests pass 0.
    if (!global)
      gDb->execute(QStringLiteral("insert into site_filter_xref (site_id, filter_id) values (?, ?)"), {siteId, id});
  }

  // A parser primed as a scan window primes it.
  std::unique_ptr<clsLinkParser> parser(int siteId = 1, int hops = 0) {
    // The order matters: BuildFilters needs the site id to pick the site's own rules, and the hop
    // count is set before InitializeDomainHopper prepares the slots.
    auto p = std::make_unique<clsLinkParser>();
    p->setSiteID(siteId);
    p->setDomainHops(hops);
    // A failure returned here is dropped. The test that wants to see one primes its parser by
    // hand.
    p->BuildFilters();
    p->InitializeDomainHopper();
    return p;
  }
  // Feeds one address as page processing does; returns Flag.
  bool feed(clsLinkParser& p, const QString& link, const QString& domain = QStringLiteral("host"),
            const QString& basePath = QStringLiteral("host/dir/")) {
    // The base path is set again for each address because ProcessLink may have shortened it: after
    // "../c/" it would be "host/" and no longer "host/dir/".
    p.setBasePath(basePath);
    p.setDomain(domain);
    p.setLink(link);
    p.setUserName(QString());
    p.setPassword(QString());
    // Resolving comes first; AddLinkToDatabase then works on the resolved address, applies the
    // refusals and stores the row.
    p.ProcessLink();
    p.AddLinkToDatabase();
    // True only when this call stored a row; a duplicate, a filtered and a foreign address all
    // give false.
    return p.Flag();
  }

  StoredLink stored(const QString& url) {
    StoredLink out;
    auto rs = gDb->openRecordset(
        QStringLiteral("select id, site_id, link_type, username, password, status, file_type from link where url = ?"), {url});
    if (rs->eof()) return out;
    out.exists = true;
    out.id = rs->number(QStringLiteral("id"));
    out.siteId = rs->number(QStringLiteral("site_id"));
    out.linkType = rs->text(QStringLiteral("link_type"));
    out.userName = rs->text(QStringLiteral("username"));
    // Arrives here in plain text although the table holds it protected; only a raw read shows the
    // stored form.
    out.password = rs->text(QStringLiteral("password"));
    out.status = rs->text(QStringLiteral("status"));
    out.fileType = rs->text(QStringLiteral("file_type"));
    return out;
  }
  // Counts the rows of all sites together.
  qint64 linkCount() {
    auto rs = gDb->openRecordset(QStringLiteral("select count(*) as outCount from link"));
    return rs->number(QStringLiteral("outCount"));
  }

  int mLastCatalogueId = 9000;
};

TEST_F(LinkParserDb, ClassifiesAndStores) {
  struct Case {
    QString link;
    bool stored;
    const char* linkType;  // LinkType after AddLinkToDatabase
    QString url;           // stored url
    // The row's type can differ from LinkType: "host/d.php" is a File to the parser, but php is
    // not a known file type, so its row says Document and the file type stays empty.
    const char* rowType;
    const char* fileType;
  };
  const QString music = clsLinkParser().musicSitePrefix();
  const Case cases[] = {
      {"host/dir/a.htm", true, "Document", "host/dir/a.htm", "Document", ""},
      {"/img/b.jpg", true, "File", "host/img/b.jpg", "File", "jpg"},
      {"../c/", true, "Directory", "host/c/", "Directory", ""},
      {"http://host/d.php", true, "File", "host/d.php", "Document", ""},
      {"http://other/e.htm", false, "Document", "other/e.htm", "", ""},
      {"mailto:someone", false, "Email Address", "mailto:someone", "", ""},
      {"host/INDEX.HTM", true, "File", "host/INDEX.HTM", "Document", ""},
      {"host/pic.jpeg", true, "File", "host/pic.jpeg", "Document", ""},
      {"host/page.php?id=12", true, "File", "host/page.php?id=12", "Document", ""},
      {"host/q.jpg\"", true, "File", "host/q.jpg&TX2Q", "File", "jpg"},
      {"host/w.webp\"", true, "File", "host/w.webp&TX2Q", "Document", ""},  // five characters after the dot
      {"host/g.GIF", true, "File", "host/g.GIF", "File", "GIF"},
      {"host/p.png", false, "File", "host/p.png", "", ""},  // known type the site does not download
      {"https://host/x.htm", true, "Document", "https://host/x.htm", "Document", ""},
      {"HTTPS://host/x2.jpg", true, "File", "https://host/x2.jpg", "File", "jpg"},  // the scheme stored in lower case
      {"https://host/dir/a.htm", true, "Document", "https://host/dir/a.htm", "Document", ""},  // not http's row
      {"https://other/x.htm", false, "Document", "https://other/x.htm", "", ""},  // foreign whatever the scheme
      {"//host/y2.htm", true, "Document", "host/y2.htm", "Document", ""},         // the page's scheme: http
      {"//other/y3.htm", false, "Document", "other/y3.htm", "", ""},
      {"HTTP://host/y.htm", false, "Document", "HTTP://host/y.htm", "", ""},
      {"host:8080/z.htm", false, "Document", "host:8080/z.htm", "", ""},
      {"host/it's|a\"b\r\n.htm", true, "Document", "host/it&TX1Qs&PIPEa&TX2Qb&CR&LF.htm", "Document", ""},
      {"host/dir/noext", true, "File", "host/dir/noext", "Document", ""},
      {"ab", false, "File", "ab", "", ""},  // a foreign host "ab"
      {music + "/song.ram", false, "File", music.mid(7) + "/song.ram", "", ""},  // foreign host, no hops
  };
  auto p = parser();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.toStdString());
    const qint64 before = linkCount();
    EXPECT_EQ(feed(*p, c.link), c.stored);
    // Checked for refused addresses too, since they are classified all the same.
    EXPECT_EQ(p->LinkType(), QString::fromUtf8(c.linkType));
    EXPECT_EQ(linkCount(), before + (c.stored ? 1 : 0));
    // For a refused address this looks for the form it would have been stored in, and must find
    // nothing.
    const StoredLink row = stored(c.url);
    EXPECT_EQ(row.exists, c.stored);
    if (!c.stored) continue;
    EXPECT_EQ(p->URL(), c.url);
    EXPECT_EQ(row.id, p->LinkID());
    EXPECT_EQ(row.siteId, 1);
    EXPECT_EQ(row.linkType, QString::fromUtf8(c.rowType));
    EXPECT_EQ(row.fileType, QString::fromUtf8(c.fileType));
    EXPECT_EQ(row.status, QStringLiteral("False"));
  }
}

TEST_F(LinkParserDb, MusicSiteAddresses) {
  const QString music = clsLinkParser().musicSitePrefix();
  ASSERT_TRUE(music.startsWith(QStringLiteral("http://")));
  const QString domain = music.mid(7);
  // The site must own this domain; for site 1 the same address is foreign and refused, whatever
  // its file type.
  addSite(3, domain);
  downloads(3, QStringLiteral("ram"));
  auto p = parser(3);
  EXPECT_TRUE(feed(*p, music + QStringLiteral("/song.ram"), domain));
  EXPECT_EQ(stored(domain + QStringLiteral("/song.ram")).fileType, QStringLiteral("ram"));
  EXPECT_FALSE(feed(*p, music + QStringLiteral("/list.htm"), domain)) << "an mp3, which the site does not download";
  EXPECT_FALSE(stored(domain + QStringLiteral("/list.htm")).exists);
  // Added while the parser is in use: the next address already follows the new type, with no
  // second priming.
  downloads(3, QStringLiteral("mp3"));
  // The address ends in ".htm", yet the rule makes it an mp3 file, which the row below confirms.
  EXPECT_TRUE(feed(*p, music + QStringLiteral("/track.htm"), domain));
  const StoredLink row = stored(domain + QStringLiteral("/track.htm"));
  EXPECT_EQ(row.linkType, QStringLiteral("File"));
  EXPECT_EQ(row.fileType, QStringLiteral("mp3"));

  // An empty prefix switches the rule off: such an address is a page like any other.
  platform::saveSetting(QStringLiteral("Trawlix2000"), QString(), QStringLiteral("MusicSitePrefix"), QString());
  // Made after the setting is saved, so that it starts with the empty prefix.
  auto off = parser(3);
  EXPECT_TRUE(off->musicSitePrefix().isEmpty());
  EXPECT_TRUE(feed(*off, music + QStringLiteral("/album.htm"), domain));
  EXPECT_EQ(stored(domain + QStringLiteral("/album.htm")).linkType, QStringLiteral("Document"));
}

TEST_F(LinkParserDb, StoresEachAddressOnceOverAllSites) {
  auto p1 = parser(1);
  auto p2 = parser(2);
  // Set by hand and not through feed(), which clears the user name and password. The name is set
  // before the link and still reaches the row.
  p1->setUserName(QStringLiteral("ann"));
  p1->setBasePath(QStringLiteral("host/"));
  p1->setDomain(QStringLiteral("host"));
  p1->setLink(QStringLiteral("host/a.htm"));
  p1->setPassword(QStringLiteral("s3cret"));
  p1->ProcessLink();
  p1->AddLinkToDatabase();
  ASSERT_TRUE(p1->Flag());
  const int firstId = p1->LinkID();
  const StoredLink row = stored(QStringLiteral("host/a.htm"));
  EXPECT_EQ(row.userName, QStringLiteral("ann"));
  EXPECT_EQ(row.password, QStringLiteral("s3cret"));
  // Reads the column's raw value, since stored() would return the password in plain text.
  EXPECT_NE(txtest::rawValue(mDbPath, QStringLiteral("select password from link where url = ?"), {QStringLiteral("host/a.htm")})
                .toString(),
            QStringLiteral("s3cret"))
      << "the password is stored protected";

  EXPECT_FALSE(feed(*p1, QStringLiteral("host/a.htm"), QStringLiteral("host"), QStringLiteral("host/")));
  // The domain is given as "HOST" so that the address counts as the site's own; what refuses it is
  // then the existing row and not the hop rule.
  EXPECT_FALSE(feed(*p1, QStringLiteral("http://HOST/A.HTM"), QStringLiteral("HOST"))) << "the data base ignores case";
  // The parser belongs to site 2 but is told it is on "host", so again only the row stored for
  // site 1 can refuse the address.
  EXPECT_FALSE(feed(*p2, QStringLiteral("http://host/a.htm"), QStringLiteral("host")));
  EXPECT_EQ(linkCount(), 1);
  EXPECT_EQ(p1->LinkID(), firstId) << "LinkID changes only when a row is stored";

  EXPECT_TRUE(feed(*p1, QStringLiteral("host/b.htm")));
  // Exactly one more: the three refused addresses before it used up no id.
  EXPECT_EQ(p1->LinkID(), firstId + 1);
}

TEST_F(LinkParserDb, LongAddresses) {
  auto p = parser(1);
  // Up to 2,048 characters an address is stored; a longer one never is.
  const QString address = QStringLiteral("host/") + QString(2048 - 9, u'a') + QStringLiteral(".htm");
  // "host/" has 5 characters and ".htm" has 4, so 2,039 letters between them make 2,048.
  ASSERT_EQ(address.size(), 2048);
  EXPECT_TRUE(feed(*p, address));
  EXPECT_TRUE(stored(address).exists);
  // The second attempt must find the first row, so the duplicate test works at the full length
  // too.
  EXPECT_FALSE(feed(*p, address));
  // One letter more: 5 + 2,040 + 4 = 2,049.
  const QString longer = QStringLiteral("host/") + QString(2048 - 8, u'a') + QStringLiteral(".htm");
  EXPECT_FALSE(feed(*p, longer));
  EXPECT_FALSE(stored(longer).exists);
  const QString huge = QStringLiteral("host/") + QString(100000, u'a') + QStringLiteral(".htm");
  EXPECT_FALSE(feed(*p, huge));
  EXPECT_FALSE(stored(huge).exists);
  // Here the host is the long part; it is foreign as well, and this parser has no hops.
  EXPECT_FALSE(feed(*p, QStringLiteral("http://") + QString(100000, u'b') + QStringLiteral("/x.htm")));
}

TEST_F(LinkParserDb, FiltersRejectAddresses) {
  struct Case {
    bool global;
    int siteId;
    const char* subject;
    const char* op;
    const char* value;
    const char* ruleType;
    std::vector<const char*> rejected;  // of the addresses below, as found on a page of site 1
  };
  // The mix separates the subjects: upper and lower case, an address written with its scheme, two
  // file types, and a folder.
  const std::vector<const char*> addresses = {"host/dir/banner.htm", "host/dir/BANNER.shtml", "http://host/abs.htm",
                                              "host/dir/pic.jpg", "host/dir/anim.gif", "host/dir/sub/"};
  const Case cases[] = {
      {true, 0, "Link", "Contains", "banner", "Ignore", {"host/dir/banner.htm"}},
      {true, 0, "Link", "Begins With", "http://", "Ignore", {"http://host/abs.htm"}},
      {true, 0, "Domain", "Equals", "host", "Ignore", addresses},
      {true, 0, "Domain", "Equals", "other", "Ignore", {}},
      {true, 0, "Filetype", "Equals", "gif", "Ignore", {"host/dir/anim.gif"}},
      {true, 0, "Filetype", "Does Not Equal", "jpg", "Save To",
       {"host/dir/banner.htm", "host/dir/BANNER.shtml", "http://host/abs.htm", "host/dir/anim.gif", "host/dir/sub/"}},
      {true, 0, "Link", "Ends With", "", "Ignore", addresses},
      // Pages and folders have no file type: an empty value begins and ends it as any other.
      {true, 0, "Filetype", "Begins With", "", "Ignore", addresses},
      {true, 0, "Filetype", "Does Not Begin With", "", "Ignore", {}},
      {true, 0, "Filetype", "Ends With", "", "Ignore", addresses},
      {true, 0, "Filetype", "Does Not End With", "", "Ignore", {}},
      {false, 1, "Link", "Ends With", "/", "Ignore", {"host/dir/sub/"}},
      {false, 2, "Link", "Ends With", "/", "Ignore", {}},  // another site's filter
      {true, 0, "Link", "Equals", "host/dir/pic.jpg", "Ignore", {"host/dir/pic.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.subject) + " " + c.op + " '" + c.value + "'");
    // Without this, every address stored in one case would be refused as a duplicate in the next.
    // Old rows may stay in the rule table: with their links to filters deleted they no longer
    // apply, and each new rule has a new id.
    gDb->execute(QStringLiteral("delete from link"));
    gDb->execute(QStringLiteral("delete from filter"));
    gDb->execute(QStringLiteral("delete from filter_rule_xref"));
    gDb->execute(QStringLiteral("delete from site_filter_xref"));
    addFilter(c.global, c.siteId, QString::fromUtf8(c.subject), QString::fromUtf8(c.op), QString::fromUtf8(c.value),
              QString::fromUtf8(c.ruleType));
    // Made after addFilter, because the rules are loaded once, while the parser is primed.
    auto p = parser(1);
    for (const char* address : addresses) {
      // Compares the texts, since == on two char pointers would compare addresses in memory.
      const bool wantRejected = std::find_if(c.rejected.begin(), c.rejected.end(), [&](const char* r) {
                                  return QString::fromUtf8(r) == QString::fromUtf8(address);
                                }) != c.rejected.end();
      EXPECT_EQ(feed(*p, QString::fromUtf8(address)), !wantRejected) << address;
    }
  }
}

TEST_F(LinkParserDb, BuildFiltersLoadsGlobalThenSiteRulesAndReportsFailures) {
  addFilter(true, 0, QStringLiteral("Link"), QStringLiteral("Contains"), QStringLiteral("ads"));
  addFilter(false, 1, QStringLiteral("Domain"), QStringLiteral("Equals"), QStringLiteral("x"), QStringLiteral("Save To"));
  // Belongs to site 2, so it must appear in neither list of a parser for site 1.
  addFilter(false, 2, QStringLiteral("Filetype"), QStringLiteral("Equals"), QStringLiteral("gif"));
  auto p = parser(1);
  ASSERT_EQ(p->globalRules().size(), 1u);
  EXPECT_EQ(p->globalRules()[0].SearchValue, QStringLiteral("ads"));
  EXPECT_EQ(p->globalRules()[0].Operator, QStringLiteral("Contains"));
  EXPECT_EQ(p->globalRules()[0].Subject, QStringLiteral("Link"));
  ASSERT_EQ(p->siteRules().size(), 1u);
  EXPECT_EQ(p->siteRules()[0].Subject, QStringLiteral("Domain"));
  EXPECT_EQ(p->siteRules()[0].RuleType, QStringLiteral("Save To"));
  EXPECT_EQ(p->siteRules()[0].RuleName, QStringLiteral("r9002"));

  // A missing table: the failure goes to the caller (the scan window shows it), no box of the
  // parser's own; the scan goes on.
  txtest::ScopedDialogRecorder recorder;
  gDb->execute(QStringLiteral("drop table valid_rule"));
  // Primed by hand because parser() would discard what BuildFilters returns.
  auto broken = std::make_unique<clsLinkParser>();
  broken->setSiteID(1);
  const auto failure = broken->BuildFilters();
  broken->InitializeDomainHopper();
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->number(), 0);
  EXPECT_FALSE(failure->description().isEmpty());
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_TRUE(broken->globalRules().empty());
  // The global rule on "ads" would reject this address; it is stored because no rule was loaded.
  EXPECT_TRUE(feed(*broken, QStringLiteral("host/ads.htm")));
}

TEST_F(LinkParserDb, DomainHops) {
  // One slot: the first foreign host that passes the filters takes it for the window's life.
  addFilter(true, 0, QStringLiteral("Link"), QStringLiteral("Contains"), QStringLiteral("skip"));
  // Hops 1 gives this parser a single slot for a foreign host.
  auto p = parser(1, 1);
  EXPECT_FALSE(feed(*p, QStringLiteral("http://first/skip.htm"))) << "rejected by a filter: takes no slot";
  EXPECT_TRUE(feed(*p, QStringLiteral("http://second/a.htm")));
  // No filter matches this address; it is refused because "second" already holds the slot.
  EXPECT_FALSE(feed(*p, QStringLiteral("http://first/b.htm")));
  // The slot is held by the host alone, so another scheme on the same host still passes.
  EXPECT_TRUE(feed(*p, QStringLiteral("https://second/c.htm")));
  EXPECT_TRUE(feed(*p, QStringLiteral("host/d.htm")));
  EXPECT_FALSE(feed(*p, QStringLiteral("mailto:me@host")));

  // The slot stays taken when its address was a duplicate.
  auto q = parser(1, 1);
  // The row stored through p makes this a duplicate, yet "second" takes q's slot, so "third" is
  // refused on the next line.
  EXPECT_FALSE(feed(*q, QStringLiteral("http://second/a.htm")));
  EXPECT_FALSE(feed(*q, QStringLiteral("http://third/a.htm")));

  // No hops: any other spelling of the host is foreign; fewer than none counts as none.
  for (int hops : {0, -3}) {
    auto r = parser(1, hops);
    EXPECT_FALSE(feed(*r, QStringLiteral("host:8080/x.htm")));
    EXPECT_FALSE(feed(*r, QStringLiteral("http://fourth/x.htm")));
    // The name depends on hops, giving "host/x10.htm" and "host/x7.htm", so the second round is
    // not refused as a duplicate.
    EXPECT_TRUE(feed(*r, QStringLiteral("host/x%1.htm").arg(hops + 10)));
  }

  // An empty host ("/x" after "../x" on a top-level base path) matches a free slot and takes none.
  auto s = parser(1, 1);
  // The step up from "host/" removes the host, so the address becomes "/e.htm" with nothing before
  // the slash.
  EXPECT_TRUE(feed(*s, QStringLiteral("../e.htm"), QStringLiteral("host"), QStringLiteral("host/")));
  EXPECT_TRUE(stored(QStringLiteral("/e.htm")).exists);
  // Passes only because the empty host left the slot free; this host now fills it.
  EXPECT_TRUE(feed(*s, QStringLiteral("http://fifth/a.htm")));
  // With the slot filled, the empty host has nothing to match, and the page's own domain does not
  // help it.
  EXPECT_FALSE(feed(*s, QStringLiteral("../f.htm"), QStringLiteral("host"), QStringLiteral("host/")));
}

TEST_F(LinkParserDb, NoRowWithoutAnId) {
  txtest::ScopedDialogRecorder recorder;
  // Link ids are drawn from this row; without it no id can be given and the address is not stored.
  gDb->execute(QStringLiteral("delete from valid_sid where sid_name = ?"), {QStringLiteral("link_id")});
  auto p = parser(1);
  EXPECT_FALSE(feed(*p, QStringLiteral("host/a.htm")));
  EXPECT_EQ(linkCount(), 0);
  // Unlike a failure in BuildFilters, this one reaches the user as a message, and just once.
  EXPECT_EQ(recorder.messages.size(), 1u);
}

TEST_F(LinkParserDb, YieldsOnceTheAddressIsDecided) {
  auto p = parser(1);
  // The same address twice: the first is stored, the second refused as a duplicate, and events
  // must run in both cases.
  for (const char* link : {"host/new.htm", "host/new.htm"}) {
    bool ran = false;
    // A queued call waits for the event loop. Nothing else here runs the loop, so ran can turn
    // true only if feeding the address processes pending events.
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    feed(*p, QString::fromUtf8(link));
    EXPECT_TRUE(ran) << link;
  }
}

}  // namespace
