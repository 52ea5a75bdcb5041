#pragma once
// The one way tests store a site: a builder of the site row and its file types. Only the columns
// a test sets are written; the others keep the data base's defaults (null), so each test states
// exactly what its site holds.
//
//   txtest::TestSite(1).name("host/").domain("host").pagesToScan(50).fileTypes({1}).store();

#include <QList>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace txtest {

class TestSite {
 public:
  explicit TestSite(int id) : mId(id) {}
  TestSite& name(const QString& v) { return set("name", v); }
  TestSite& domain(const QString& v) { return set("domain", v); }
  TestSite& upperLimit(int mb) { return set("upper_limit", mb); }
  TestSite& lowerLimit(int kb) { return set("lower_limit", kb); }
  TestSite& pagesToScan(int v) { return set("pages_to_scan", v); }
  TestSite& filesToDownload(int v) { return set("files_to_download", v); }
  TestSite& downloadPath(const QString& v) { return set("download_path", v); }
  TestSite& autoScan(const QString& v) { return set("auto_scan", v); }
  TestSite& alternateMatchPath(const QString& v) { return set("alternate_matchpath", v); }
  TestSite& hops(int v) { return set("hops", v); }
  TestSite& uniqueNames(const QString& v) { return set("unique_names", v); }
  TestSite& baseName(const QString& v) { return set("base_name", v); }
  // The file types downloaded from the site (site_filetype_xref), by valid_filetypes id.
  TestSite& fileTypes(const QList<int>& ids) {
    mFileTypes = ids;
    return *this;
  }
  // Inserts the row (and its file type rows) through gDb.
  void store() const;

 private:
  TestSite& set(const char* column, const QVariant& value);
  int mId;
  std::vector<std::pair<QString, QVariant>> mColumns;
  QList<int> mFileTypes;
};

}  // namespace txtest
