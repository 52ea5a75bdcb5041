#pragma once
// The link parser: turns one address found on a page into a row of the link table, or rejects it.
// It resolves the address against the page's base path and the site's domain, classifies it
// ("Document", "Directory", "Email Address", "File"), drops files the site does not want, applies
// the global and the site's filters and the domain-hop limit, and inserts the address unless any
// site has stored it before. The link table's rows are written here and nowhere else.
//
// Once per scan window: setSiteID, setDomainHops, BuildFilters, InitializeDomainHopper.
// Per address: setBasePath, setDomain, setLink, setUserName, setPassword, setSiteID; ProcessLink;
// read URL; AddLinkToDatabase; then Flag and, when it is true, LinkType, LinkID and URL (the
// stored form: quote tokens; no scheme for http, "https://" kept for https).
//
// "https://..." (any letter case) is an absolute address as "http://..." is, and its host is
// compared with the site's domain as an http address's is: a link to https on the site's own host
// is the site's own. "//host/path" and "/path" take the scheme of the base path ("https://" on an
// https page, none on an http one).
//
// Comparisons of addresses are exact and case-sensitive; the data base's lookups ignore case.
// Data base errors are raised as platform::AppError to the caller (BuildFilters reports its own).

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/AppError.h"

#include "engine/LinkRules.h"

class clsLinkParser {
 public:
  clsLinkParser();

  // Makes the hop slots for DomainHops foreign hosts, all free.
  void InitializeDomainHopper();
  // Loads the rules of all global filters and of the filters assigned to SiteID. A failure is
  // returned to the caller (who shows it); the lists keep what was loaded so far.
  std::optional<platform::AppError> BuildFilters();
  // Classifies URL, runs the file-type, filter and hop tests and inserts the new row.
  void AddLinkToDatabase();
  // Resolves Link against Domain and BasePath into URL; may change Link and BasePath.
  void ProcessLink();

  void setLink(const QString& v) { mLink = v; }
  const QString& Link() const { return mLink; }
  void setBasePath(const QString& v) { mBasePath = v; }
  const QString& BasePath() const { return mBasePath; }
  void setDomain(const QString& v) { mDomain = v; }
  const QString& Domain() const { return mDomain; }
  void setUserName(const QString& v) { mUserName = v; }
  const QString& UserName() const { return mUserName; }
  void setPassword(const QString& v) { mPassword = v; }
  const QString& Password() const { return mPassword; }
  void setSiteID(int v) { mSiteID = v; }
  int SiteID() const { return mSiteID; }
  void setLinkID(int v) { mLinkID = v; }
  int LinkID() const { return mLinkID; }
  void setURL(const QString& v) { mURL = v; }
  const QString& URL() const { return mURL; }
  void setLinkType(const QString& v) { mLinkType = v; }
  const QString& LinkType() const { return mLinkType; }
  void setFlag(bool v) { mFlag = v; }
  bool Flag() const { return mFlag; }
  void setDomainHops(int v) { mDomainHops = v; }
  int DomainHops() const { return mDomainHops; }

  // The music site's prefix this parser uses (read from the settings when it was created).
  const QString& musicSitePrefix() const { return mMusicSitePrefix; }
  // The rules loaded by BuildFilters, in their order of evaluation.
  const std::vector<RuleRecord>& globalRules() const { return mGlobalRules; }
  const std::vector<RuleRecord>& siteRules() const { return mSiteRules; }

 private:
  void getLinkHost();
  void checkDomainHops();
  void evaluateGlobalRules();
  void evaluateSiteRules();
  void evaluateRules(const std::vector<RuleRecord>& rules);
  void resolveDotSegments();

  QString mLink;
  QString mBasePath;
  QString mDomain;
  QString mUserName;
  QString mPassword;
  int mSiteID = 0;
  int mLinkID = 0;
  QString mURL;
  QString mLinkType;
  bool mFlag = false;
  int mDomainHops = 0;

  std::vector<RuleRecord> mGlobalRules;
  int mGlobalRuleCount = 0;
  std::vector<RuleRecord> mSiteRules;
  int mSiteRuleCount = 0;
  // The foreign hosts entered so far, in the order they took their slots; the slots not in the
  // list are free. mHopSlotCount is the number of slots InitializeDomainHopper made.
  QStringList mHopSlots;
  int mHopSlotCount = 0;
  QString mHost;
  QString mRuleFileType;
  QString mMusicSitePrefix;
};
