#include "engine/clsLinkParser.h"

#include "core/CredentialAddress.h"
#include "core/Globals.h"
#include "core/SchemeAddress.h"
#include "core/SizeLimits.h"
#include "core/modCommon.h"
#include "core/Settings.h"
#include "platform/Database.h"
#include "platform/Events.h"

using platform::AppError;

namespace {

const QString kFile = QStringLiteral("File");
const QString kDocument = QStringLiteral("Document");
const QString kDirectory = QStringLiteral("Directory");
const QString kEmail = QStringLiteral("Email Address");

const QString kGlobalFrom = QStringLiteral(
    "FROM filter AS f, filter_rule_xref AS frx, rule AS r, valid_field AS vf, valid_rule AS vr WHERE "
    "frx.rule_id=r.id AND frx.filter_id=f.id AND r.valid_field_id=vf.id AND r.valid_rule_type_id = vr.id and "
    "f.global=?");
const QString kSiteFrom = QStringLiteral(
    "FROM filter AS f, site_filter_xref AS sfx, filter_rule_xref AS frx, rule AS r, valid_field AS vf, valid_rule AS vr "
    "WHERE frx.rule_id=r.id AND frx.filter_id=f.id AND r.valid_field_id=vf.id AND r.valid_rule_type_id = vr.id and "
    "f.id = sfx.filter_id and sfx.site_id = ?");
// The engine names a selected column after the column alone ("name" three times here), so the
// three names that would clash carry their qualified names as aliases.
const QString kRuleColumns =
    QStringLiteral("SELECT r.name AS [r.name], r.search_value, r.operator, vf.name AS [vf.name], vr.name AS [vr.name] ");

// Fills `rules` with the rows of the select, as many as were counted; one more row than counted
// is an error, as the list has no room for it.
void loadRules(const QString& sql, const QVariantList& values, int count, std::vector<RuleRecord>& rules) {
  auto rs = gDb->openRecordset(sql, values);
  if (rs->recordCount() > 0) rs->moveFirst();
  while (!rs->eof()) {
    if (int(rules.size()) >= count)
      throw AppError(9, QStringLiteral("Subscript out of range"), QStringLiteral("BuildFilters"));
    RuleRecord rule;
    rule.RuleName = rs->text(QStringLiteral("r.name"));
    rule.SearchValue = rs->text(QStringLiteral("search_value"));
    rule.Operator = rs->text(QStringLiteral("Operator"));
    rule.Subject = rs->text(QStringLiteral("vf.name"));
    rule.RuleType = rs->text(QStringLiteral("vr.name"));
    rules.push_back(std::move(rule));
    rs->moveNext();
  }
}

qint64 countOf(const QString& sql, const QVariantList& values) {
  auto rs = gDb->openRecordset(sql, values);
  if (rs->recordCount() <= 0) return 0;
  rs->moveFirst();
  return rs->number(QStringLiteral("outCount"));
}

}  // namespace

clsLinkParser::clsLinkParser() : mMusicSitePrefix(::musicSitePrefix()) {}

void clsLinkParser::InitializeDomainHopper() {
  mHopSlots.clear();
  mHopSlotCount = qMax(mDomainHops, 0);
}

std::optional<AppError> clsLinkParser::BuildFilters() {
  mGlobalRules.clear();
  mGlobalRuleCount = 0;
  mSiteRules.clear();
  mSiteRuleCount = 0;
  try {
    const QVariantList yes{QStringLiteral("yes")};
    const qint64 globalCount = countOf(QStringLiteral("SELECT count(*)  as outCount ") + kGlobalFrom, yes);
    if (globalCount > 0) {
      mGlobalRuleCount = int(globalCount);
      mGlobalRules.reserve(size_t(globalCount));
      loadRules(kRuleColumns + kGlobalFrom, yes, mGlobalRuleCount, mGlobalRules);
    }
    const QVariantList site{mSiteID};
    const qint64 siteCount = countOf(QStringLiteral("SELECT count(*) as outCount ") + kSiteFrom, site);
    if (siteCount == 0) return std::nullopt;
    mSiteRuleCount = int(qMax<qint64>(siteCount, 0));
    mSiteRules.reserve(size_t(mSiteRuleCount));
    loadRules(kRuleColumns + kSiteFrom, site, mSiteRuleCount, mSiteRules);
  } catch (const AppError& e) {
    return e;
  }
  return std::nullopt;
}

void clsLinkParser::resolveDotSegments() {
  // Works with offsets: the front of Link and the end of BasePath move, nothing is copied per pass.
  QStringView link(mLink);
  qsizetype baseLength = mBasePath.size();
  bool baseCut = false;
  while (link.startsWith(u"./") || link.startsWith(u"..\\") || link.startsWith(u"../")) {
    if (link.startsWith(u"./")) link = link.mid(2);
    // A leading "..\" counts as "../"; both are removed the same way.
    if (link.startsWith(u"..\\") || link.startsWith(u"../")) {
      link = link.mid(3);
      const QStringView base = QStringView(mBasePath).left(baseLength);
      const qsizetype p = base.lastIndexOf(u'/');
      if (p >= 0) {
        const qsizetype q = base.left(p).lastIndexOf(u'/');
        baseLength = q + 1;
        baseCut = true;
      }
    }
  }
  mLink = link.toString();
  if (baseCut) mBasePath.truncate(baseLength);
}

void clsLinkParser::ProcessLink() {
  if (mLink.startsWith(u"//")) {
    // Another host (or the site's own) in the scheme of the page.
    mURL = scheme::pagePrefix(mBasePath) + mLink.mid(2);
  } else if (mLink.startsWith(u'/')) {
    mURL = scheme::pagePrefix(mBasePath) + mDomain + mLink;
  } else if (mLink.startsWith(u"./") || mLink.startsWith(u"../")) {
    resolveDotSegments();
    mURL = mBasePath.endsWith(u'/') ? mBasePath + mLink : mBasePath + u'/' + mLink;
  } else {
    mURL = mLink;
  }
}

void clsLinkParser::evaluateRules(const std::vector<RuleRecord>& rules) {
  mFlag = false;
  for (const RuleRecord& rule : rules) {
    const QString* subject = nullptr;
    if (rule.Subject == u"Link") subject = &mLink;
    else if (rule.Subject == u"Domain") subject = &mDomain;
    else if (rule.Subject == u"Filetype") subject = &mRuleFileType;
    else continue;
    if (ruleMatches(rule.Operator, rule.SearchValue, *subject)) mFlag = true;
  }
}

void clsLinkParser::evaluateGlobalRules() { evaluateRules(mGlobalRules); }
void clsLinkParser::evaluateSiteRules() { evaluateRules(mSiteRules); }

void clsLinkParser::getLinkHost() {
  QStringView t(mURL);
  if (t.startsWith(u"http://")) t = t.mid(7);
  else if (t.startsWith(u"https://", Qt::CaseInsensitive)) t = t.mid(8);
  // An address that is only a scheme is its own host.
  if (t.isEmpty()) t = QStringView(mURL);
  const qsizetype slash = t.indexOf(u'/');
  mHost = (slash >= 0 ? t.left(slash) : t).toString();
}

void clsLinkParser::checkDomainHops() {
  // The slotCount not yet taken hold "": an empty host matches a free one.
  const int slotCount = qMin(mDomainHops, mHopSlotCount);
  if (mHopSlots.contains(mHost) || (mHost.isEmpty() && mHopSlots.size() < slotCount)) {
    mFlag = false;
    return;
  }
  if (mDomainHops < 1) {
    mFlag = true;
    return;
  }
  if (mHopSlots.size() < slotCount) {
    mHopSlots.append(mHost);
    mFlag = false;
    return;
  }
  mFlag = true;
}

void clsLinkParser::AddLinkToDatabase() {
  if (mURL.size() > sizelimits::kMaxAddressLength) {
    mFlag = false;  // no address this long is stored
    return;
  }
  const QString u = mURL;
  QString type;
  QString extension;
  mRuleFileType.clear();

  if (u.endsWith(u"htm") || u.endsWith(u"html") || u.endsWith(u"shtml")) type = kDocument;
  if (u.endsWith(u'/')) type = kDirectory;
  if (u.startsWith(u"mailto:")) type = kEmail;
  if (type.isEmpty()) {
    type = kFile;
    const qsizetype dot = u.lastIndexOf(u'.');  // -1 when there is none: the whole address
    if (u.size() - (dot + 1) < 5) {
      extension = u.mid(dot + 1);
      if (extension.endsWith(u'"')) extension.chop(1);
    }
  }
  // An empty prefix names no music site.
  if (!mMusicSitePrefix.isEmpty() && u.startsWith(mMusicSitePrefix)) {
    type = kFile;
    extension = u.endsWith(u".ram") ? QStringLiteral("ram") : QStringLiteral("mp3");
  }
  mLinkType = type;

  if (type == kFile &&
      countOf(QStringLiteral("select count(*) as outCount from valid_filetypes where name = ?"), {extension}) == 0) {
    type = kDocument;
    extension.clear();
  }
  if (type == kFile) {
    auto rs = gDb->openRecordset(QStringLiteral("select id from valid_filetypes where name = ?"), {extension});
    if (rs->recordCount() > 0) {
      rs->moveFirst();
      const qint64 fileTypeId = rs->number(QStringLiteral("id"));
      if (countOf(QStringLiteral("select count(*) as outCount from site_filetype_xref where site_id = ? and file_type_id = ?"),
                  {mSiteID, fileTypeId}) == 0) {
        mFlag = false;
        return;
      }
    }
  }
  mRuleFileType = extension;

  evaluateGlobalRules();
  if (!mFlag) evaluateSiteRules();
  if (mFlag) {
    mFlag = false;
    return;
  }

  getLinkHost();
  if (!mHost.startsWith(u"mailto:", Qt::CaseInsensitive) && mDomainHops > 0 && mHost != mDomain) {
    checkDomainHops();
    if (mFlag) {
      mFlag = false;
      return;
    }
  }
  // Without hops (a count below 0 counts as none) the scan stays on the site's own host.
  if (mHost != mDomain && mDomainHops <= 0) {
    mFlag = false;
    return;
  }
  if (u.startsWith(u"mailto:")) {
    mFlag = false;
    return;
  }

  static const QString removeQuotes = QString::fromLatin1(kRemoveQuotes);
  fixQuotes(removeQuotes, mURL);
  mURL = scheme::storedForm(mURL);

  if (countOf(QStringLiteral("select count(*) as outCount from link where url = ?"), {mURL}) == 0) {
    mFlag = true;
    int nextId = 0;
    getNextId(QStringLiteral("link_id"), nextId);
    if (nextId <= 0) {
      // No id could be handed out (getNextId has reported why): the address is not stored.
      mFlag = false;
    } else {
      mLinkID = nextId;
      // A link row keeps the site's log-in only when it is on the site's own host.
      const bool ownHost = credentials::onSiteHost(mURL, mDomain);
      gDb->execute(QStringLiteral("insert into link (site_id,url,link_type,username,password,id,status,file_type) "
                                  "values (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {mSiteID, mURL, type, ownHost ? mUserName : QString(), ownHost ? mPassword : QString(), mLinkID,
                    QStringLiteral("False"), extension});
    }
  } else {
    mFlag = false;
  }
  // While a page's links are held for one commit, events run at a bounded rate (committed first).
  if (platform::HeldTransaction* held = platform::HeldTransaction::on(*gDb)) platform::yieldHeldRun(*held);
  else platform::yieldEvents();
}
