#pragma once
// Data base helpers for all tests: fresh files made from data/*.sql, a fixture that opens one into
// gDb, and a fast bulk fill of links.

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

namespace txtest {

// A new data base file `name` in `dir` made from data/schema.sql and data/shipped.sql; returns its
// path. An existing file of that name is replaced.
QString makeFreshDb(const QString& dir, const QString& name = QStringLiteral("trawlix2000.mdb"));
// The same for the older release: data/schema_old.sql, and the shipped rows without the
// "filename_id" counter.
QString makeOldDb(const QString& dir, const QString& name = QStringLiteral("trawlix2000.mdb"));

// Runs SQL text (one or more statements) on the file with a plain engine connection, outside the
// program's layer (no protection). Fails the test on an error.
void runSql(const QString& path, const QString& sql);
// The first column of the first row of `sql` read with a plain engine connection, outside the
// program's layer: what the file really holds. A null QVariant when there is no row.
QVariant rawValue(const QString& path, const QString& sql, const QVariantList& values = {});

// Stores `count` links of site `siteId` in one transaction with a plain prepared insert: ids follow
// the largest id already stored, urls "host<siteId>/page<id>.htm" (every 4th a ".jpg" file), status
// "False", and the "link_id" counter is moved past them.
void fillLinks(const QString& path, int siteId, int count);

// A fresh data base in a temporary folder, opened into gDb; the data protection's key file lives in
// the same folder. gDb is reset afterwards.
struct DbFixture : ::testing::Test {
  void SetUp() override;
  void TearDown() override;

  QTemporaryDir mDir;
  QString mDbPath;  // the open file
};

}  // namespace txtest
