#include "engine/LinkRules.h"

bool ruleMatches(const QString& inOperator, const QString& inValue, const QString& subject) {
  if (inOperator == u"Contains") {
    // Nothing occurs in an empty subject, not even an empty value.
    return !subject.isEmpty() && subject.contains(inValue);
  }
  if (inOperator == u"Equals") return subject == inValue;
  if (inOperator == u"Does Not Equal") return subject != inValue;
  if (inOperator == u"Begins With") return subject.startsWith(inValue);
  if (inOperator == u"Does Not Begin With") return !subject.startsWith(inValue);
  if (inOperator == u"Ends With") return subject.endsWith(inValue);
  if (inOperator == u"Does Not End With") return !subject.endsWith(inValue);
  return false;
}
