// The schema upgrade of an older data base file.
#include "core/Globals.h"
#include "core/modCommon.h"
#include "platform/AppError.h"

using platform::AppError;

namespace {

// The queue indexes of data/schema.sql, for a file made before them; nothing when it has them.
void addQueueIndexes() {
  gDb->execute(QStringLiteral(
      "create index if not exists link_pages_waiting on link (site_id) where status = 'False' collate binary "
      "and link_type <> 'File' and link_type <> 'Email Address'"));
  gDb->execute(QStringLiteral(
      "create index if not exists link_files_waiting on link (site_id, link_type) where status <> 'Done'"));
}

void addColumns();

}  // namespace

void upgradeDatabase() {
  addColumns();
  addQueueIndexes();
}

namespace {

void addColumns() {
  try {
    auto rs = gDb->openRecordset(QStringLiteral("select unique_names from site"));
    (void)rs->recordCount();
    return;
  } catch (const AppError& e) {
    if (e.number() != platform::err::UnknownColumn && e.number() != 3065) return;
  }
  // The six steps run as one transaction: a failure part-way leaves the file as it was, so the
  // next start upgrades it again instead of finding a half-upgraded file it takes for current.
  gDb->execute(QStringLiteral("begin"));
  try {
    gDb->execute(QStringLiteral("alter table [site] add column [unique_names] text(3)"));
    gDb->execute(QStringLiteral("alter table [site] add column [base_name] text(200)"));
    gDb->execute(QStringLiteral("insert into valid_sid (sid_name, next_value) values (?, ?)"),
                 {QStringLiteral("filename_id"), 1});
    gDb->execute(QStringLiteral("update site set unique_names = ?"), {QStringLiteral("no")});
    gDb->execute(QStringLiteral("update site set base_name = ?"), {QStringLiteral("NewFile")});
    gDb->execute(QStringLiteral("update site set alternate_matchpath = ? where alternate_matchpath <> ?"),
                 {QStringLiteral("no"), QStringLiteral("yes")});
    gDb->execute(QStringLiteral("commit"));
  } catch (...) {
    try {
      gDb->execute(QStringLiteral("rollback"));
    } catch (...) {
    }
    throw;
  }
}

}  // namespace
