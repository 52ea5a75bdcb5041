// Fuzz target for the files the overviews list (form-definition files, help topic files): any text
// ends, a definition's blocks each hold a field (all but one that a fault stopped), and what was
// read reads back the same when written out again in the file's own form.

#include <cstdlib>

#include "core/UpdateText.h"
#include "fuzz/FuzzText.h"

using namespace updatetext;

namespace {
QString line(const QString& s) { return s + QStringLiteral("\r\n"); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QString text = fuzztext::textOf(data, size);
  if (data[0] & 1) {
    Parsed<FormBlock> p = parseFormDefinition(text);
    // Only the form that a fault stopped may lack its fields; it is not written out again.
    if (p.error && !p.parts.isEmpty() && p.parts.last().fields.isEmpty()) p.parts.removeLast();
    QString again;
    for (const FormBlock& f : p.parts) {
      if (f.fields.isEmpty()) abort();
      again += line(QStringLiteral("---START FORM---")) + line(f.name) + line(f.description) + line(f.formType) +
               line(QStringLiteral("---END FORM---"));
      for (const FieldBlock& d : f.fields) {
        again += line(QStringLiteral("---START FIELD---")) + line(d.name) + line(d.logicalNumber) +
                 line(d.searchString) + line(d.suppliedByUser) +
                 line(d.prompt.isEmpty() ? QStringLiteral("NO PROMPT") : d.prompt) + line(d.fieldName);
        if (!d.fieldValue.isEmpty()) again += line(d.fieldValue);
        again += line(QStringLiteral("---END FIELD---"));
      }
    }
    const Parsed<FormBlock> q = parseFormDefinition(again);
    if (q.error || !(q.parts == p.parts)) abort();
  } else {
    const ParsedTopic p = parseHelpTopic(text);
    if (p.topic.has_value() == p.error.has_value()) abort();
    if (p.topic) {
      const HelpTopic& t = *p.topic;
      const ParsedTopic q =
          parseHelpTopic(line(QString::number(t.id)) + line(t.subject) + line(t.title) + t.text);
      if (!q.topic || !(*q.topic == t)) abort();
    }
  }
  return 0;
}
