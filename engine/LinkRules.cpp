#include "engine/LinkRules.h"

namespace {
// An empty value begins and ends every subject, also the null file type of a page or folder
// (Qt's startsWith and endsWith of a null text are false even for an empty value).
bool beginsWith(const QString& subject, const QString& value) { return value.isEmpty() || subject.startsWith(value); }
bool endsWith(const QString& subject, const QString& value) { return value.isEmpty() || subject.endsWith(value); }
}  // namespace

bool ruleMatches(const QString& inOperator, const QString& inValue, const QString& subject) {
  if (inOperator == u"Contains") {
    // Nothing occurs in an empty subject, not even an empty value.
    return !subject.isEmpty() && subject.contains(inValue);
  }
  if (inOperator == u"Equals") return subject == inValue;
  if (inOperator == u"Does Not Equal") return subject != inValue;
  if (inOperator == u"Begins With") return beginsWith(subject, inValue);
  if (inOperator == u"Does Not Begin With") return !beginsWith(subject, inValue);
  if (inOperator == u"Ends With") return endsWith(subject, inValue);
  if (inOperator == u"Does Not End With") return !endsWith(subject, inValue);
  return false;
}
