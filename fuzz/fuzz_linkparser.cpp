// Fuzz target for the link parser: any found address, base path and domain, with 0 to 3 hops and
// a global filter, into a copy of the delivered data base. ProcessLink and AddLinkToDatabase must
// not fail, and what they store must be in the stored form.
//
// The data base to copy is named by the environment variable TX_FUZZ_DB (scripts/fuzz-linkparser.sh
// sets it to the build's trawlix2000.mdb).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/Globals.h"
#include "engine/clsLinkParser.h"
#include "platform/Database.h"

namespace {

QCoreApplication* gApp = nullptr;
QTemporaryDir* gDir = nullptr;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_linkparser: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  gApp = new QCoreApplication(*argc, *argv);
  const QString source = qEnvironmentVariable("TX_FUZZ_DB");
  check(!source.isEmpty() && QFile::exists(source), "set TX_FUZZ_DB to a delivered trawlix2000.mdb");
  gDir = new QTemporaryDir();
  const QString path = gDir->filePath(QStringLiteral("trawlix2000.mdb"));
  check(QFile::copy(source, path), "cannot copy the data base");
  gDb = platform::Database::open(path);
  // A global filter with one rule per subject, so the evaluation runs on every address.
  gDb->execute(QStringLiteral("insert into filter (id, name, global, description) values (?, ?, ?, ?)"),
               {7001, QStringLiteral("fuzz"), QStringLiteral("yes"), QString()});
  int ruleId = 7001;
  for (const char* subject : {"Link", "Domain", "Filetype"}) {
    auto field = gDb->openRecordset(QStringLiteral("select id from valid_field where name = ?"), {QString::fromUtf8(subject)});
    auto type = gDb->openRecordset(QStringLiteral("select id from valid_rule where name = ?"), {QStringLiteral("Ignore")});
    if (field->eof() || type->eof()) continue;
    gDb->execute(QStringLiteral("insert into rule (id, valid_rule_type_id, valid_field_id, search_value, path, name, operator) "
                                "values (?, ?, ?, ?, ?, ?, ?)"),
                 {ruleId, type->number(QStringLiteral("id")), field->number(QStringLiteral("id")), QStringLiteral("zz"),
                  QString(), QStringLiteral("fuzz"), QStringLiteral("Contains")});
    gDb->execute(QStringLiteral("insert into filter_rule_xref (filter_id, rule_id) values (?, ?)"), {7001, ruleId});
    ++ruleId;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // First byte: the hops; then Link, BasePath and Domain, one per line.
  const int hops = data[0] % 4;
  const QStringList parts = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).split(u'\n');
  // One parser for the run, as one scan window keeps one; the hop slots start afresh per input.
  static clsLinkParser parser;
  static bool primed = false;
  parser.setSiteID(1);
  if (!primed) {
    parser.BuildFilters();
    primed = true;
  }
  parser.setDomainHops(hops);
  parser.InitializeDomainHopper();
  parser.setLink(parts.value(0));
  parser.setBasePath(parts.value(1));
  parser.setDomain(parts.size() > 2 ? parts.value(2) : QStringLiteral("host"));
  parser.setUserName(QStringLiteral("user"));
  parser.setPassword(QStringLiteral("pass"));
  try {
    parser.ProcessLink();
    parser.AddLinkToDatabase();
  } catch (const platform::AppError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    check(false, "AddLinkToDatabase raised an error");
  }
  if (parser.Flag()) {
    const QString& url = parser.URL();
    check(!url.contains(u'\'') && !url.contains(u'"') && !url.contains(u'\n') && !url.contains(u'\r') &&
              !url.contains(u'|') && !url.startsWith(QStringLiteral("http://")),
          "the stored address is not in the stored form");
    auto rs = gDb->openRecordset(QStringLiteral("select id, link_type from link where url = ?"), {url});
    check(!rs->eof() && rs->number(QStringLiteral("id")) == parser.LinkID(), "the stored row is not found by its address");
    const QString type = rs->text(QStringLiteral("link_type"));
    check(type == QStringLiteral("Document") || type == QStringLiteral("Directory") || type == QStringLiteral("File"),
          "a row of another type");
  }
  return 0;
}
