/*
 * Collects column and value pairs and writes them through gDb as one site row, followed by a row
 * per file type.
 */
#include "support/TestSites.h"

#include "core/Globals.h"

namespace txtest {

TestSite& TestSite::set(const char* column, const QVariant& value) {
  // Setting a column again replaces its value, so the insert names it once.
  for (auto& c : mColumns)
    if (c.first == QLatin1String(column)) {
      c.second = value;
      return *this;
    }
  mColumns.emplace_back(QString::fromLatin1(column), value);
  return *this;
}

void TestSite::store() const {
  QString columns = QStringLiteral("id");
  QString marks = QStringLiteral("?");
  QVariantList values{mId};
  for (const auto& c : mColumns) {
    columns += QStringLiteral(", ") + c.first;
    marks += QStringLiteral(", ?");
    values << c.second;
  }
  // Names go into the text and values are bound: name and hops give "insert into site (id, name,
  // hops) values (?, ?, ?)".
  gDb->execute(QStringLiteral("insert into site (") + columns + QStringLiteral(") values (") + marks + QStringLiteral(")"),
               values);
  for (int type : mFileTypes)
    gDb->execute(QStringLiteral("insert into site_filetype_xref (site_id, file_type_id) values (?, ?)"), {mId, type});
}

}  // namespace txtest
