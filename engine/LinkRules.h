#pragma once
// One rule of a filter as the link parser loads it, and the test of one rule against a subject.

#include <QString>

struct RuleRecord {
  QString RuleName;     // loaded, not used by the test
  QString SearchValue;  // the value compared with the subject
  QString Operator;     // "Contains", "Equals", "Does Not Equal", "Begins With", ...
  QString Subject;      // "Link", "Domain" or "Filetype"
  QString RuleType;     // "Ignore" or "Save To": both reject alike
};

// True when `subject` matches `inValue` under the operator word. Exact and case-sensitive; an
// unknown operator word never matches.
bool ruleMatches(const QString& inOperator, const QString& inValue, const QString& subject);
