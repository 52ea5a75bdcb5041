/*
 * Cuts server texts into records by moving one position, pos, forward through the text. The small
 * take helpers consume a line or a marker and move pos only on success, so the parsers built on
 * them chain calls and pass the first error up. Both overviews share walkOverview and differ only
 * in the function that cuts a line; a definition file goes through parseForm, then parseField
 * until that reports the last field. These parsers and the topic parser normalise line ends first,
 * because their helpers look for CR LF only, while the news message is read by LF.
 */
#include "core/UpdateText.h"

#include "core/Numbers.h"

using platform::AppError;

namespace updatetext {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kStartForm = QStringLiteral("---START FORM---");
const QString kEndForm = QStringLiteral("---END FORM---");
const QString kStartField = QStringLiteral("---START FIELD---");
const QString kEndField = QStringLiteral("---END FIELD---");
const QString kNoPrompt = QStringLiteral("NO PROMPT");
const QString kEndLine = QStringLiteral("---END---");

AppError formatError(const QString& what, const char* source) {
  return AppError(platform::err::InvalidCall, what, QString::fromLatin1(source));
}

// Reads the line that starts at pos up to its CR LF and moves pos past the CR LF. False (pos
// unchanged) when no CR LF follows.
bool takeLine(const QString& text, qsizetype& pos, QString& outLine) {
  const qsizetype end = text.indexOf(kCrLf, pos);
  if (end < 0) return false;
  outLine = text.mid(pos, end - pos);
  pos = end + 2;
  return true;
}

// The walk of both overviews: each line up to the end line, the end of the text or a rest without
// a line end. cutLine adds the row of one data line or returns an error.
template <class Row, class Cut>
Parsed<Row> walkOverview(const QString& input, Cut cutLine) {
  const QString text = withCrLfLines(input);
  Parsed<Row> out;
  qsizetype pos = 0;
  int lineNumber = 0;
  // Catches an end line that closes the text without a CR LF; takeLine could not read it. An end
  // line with a CR LF is caught after takeLine instead.
  while (pos < text.size() && QStringView(text).mid(pos) != kEndLine) {
    QString line;
    // A last line without a line end is dropped without an error.
    if (!takeLine(text, pos, line)) break;
    ++lineNumber;
    if (line == kEndLine) break;
    Row row;
    if (std::optional<AppError> error = cutLine(line, lineNumber, row)) {
      out.error = error;
      break;
    }
    out.parts.append(std::move(row));
  }
  return out;
}

// After a block's end marker: its CR LF, or the end of the text.
bool takeMarkerEnd(const QString& text, qsizetype& pos) {
  if (pos == text.size()) return true;
  // Near the end of the text the view is shorter than two characters, so the comparison fails
  // rather than reading past the end.
  if (QStringView(text).mid(pos, 2) != QStringView(kCrLf)) return false;
  pos += 2;
  return true;
}

// The block from the first start marker at or after pos: the start marker line, then `count` value
// lines. pos moves past the last value line.
std::optional<AppError> takeBlockStart(const QString& text, qsizetype& pos, const QString& startMarker, int count,
                                       QStringList& outValues, const char* source) {
  const qsizetype start = text.indexOf(startMarker, pos);
  if (start < 0) return formatError(QStringLiteral("\"%1\" missing").arg(startMarker), source);
  // Works on a copy of the position, so a failure further down leaves pos where it was. outValues
  // may then hold the lines read so far.
  qsizetype at = start + startMarker.size();
  if (QStringView(text).mid(at, 2) != QStringView(kCrLf))
    return formatError(QStringLiteral("Line end missing after \"%1\"").arg(startMarker), source);
  at += 2;
  for (int i = 0; i < count; ++i) {
    QString value;
    if (!takeLine(text, at, value))
      return formatError(QStringLiteral("Line end missing in the block of \"%1\"").arg(startMarker), source);
    outValues << value;
  }
  pos = at;
  return std::nullopt;
}

// The end marker at or after pos, and the line end after it.
std::optional<AppError> takeBlockEnd(const QString& text, qsizetype& pos, const QString& endMarker,
                                     const char* source) {
  // Text between pos and the marker is skipped, so extra lines after the expected values do no
  // harm.
  const qsizetype end = text.indexOf(endMarker, pos);
  if (end < 0) return formatError(QStringLiteral("\"%1\" missing").arg(endMarker), source);
  qsizetype at = end + endMarker.size();
  if (!takeMarkerEnd(text, at))
    return formatError(QStringLiteral("Line end missing after \"%1\"").arg(endMarker), source);
  pos = at;
  return std::nullopt;
}

std::optional<AppError> parseForm(const QString& text, qsizetype& pos, FormBlock& out) {
  QStringList v;
  // Success means exactly three values were added, which makes v[0] to v[2] valid below.
  // parseField relies on the same rule with six.
  if (auto e = takeBlockStart(text, pos, kStartForm, 3, v, "parseForm")) return e;
  if (auto e = takeBlockEnd(text, pos, kEndForm, "parseForm")) return e;
  out.name = v[0];
  out.description = v[1];
  out.formType = v[2];
  return std::nullopt;
}

std::optional<AppError> parseField(const QString& text, qsizetype& pos, FieldBlock& out, bool& outLastField) {
  QStringList v;
  if (auto e = takeBlockStart(text, pos, kStartField, 6, v, "parseField")) return e;
  QString value;
  // The seventh line is optional. If the end marker stands directly at pos, value stays empty;
  // otherwise one line is taken as the value, even a blank one, and the marker is searched for
  // after it.
  if (!QStringView(text).mid(pos).startsWith(kEndField)) {
    // A value line, then the end marker.
    if (!takeLine(text, pos, value))
      return formatError(QStringLiteral("Line end missing in the block of \"%1\"").arg(kStartField), "parseField");
    if (auto e = takeBlockEnd(text, pos, kEndField, "parseField")) return e;
  } else if (auto e = takeBlockEnd(text, pos, kEndField, "parseField")) {
    return e;
  }
  out.name = v[0];
  out.logicalNumber = v[1];
  out.searchString = v[2];
  out.suppliedByUser = v[3];
  out.prompt = v[4] == kNoPrompt ? QString() : v[4];
  out.fieldName = v[5];
  out.fieldValue = value;
  // Looks only at the text directly at pos. With anything else there, even a blank line, the
  // caller goes on to search for another field block.
  outLastField = pos == text.size() || QStringView(text).mid(pos).startsWith(kStartForm);
  return std::nullopt;
}

// The line that starts at pos up to its LF (a CR before the LF belongs to the line end).
bool takeLfLine(const QString& text, qsizetype& pos, QString& outLine) {
  const qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
  if (end < 0) return false;
  outLine = text.mid(pos, end - pos);
  if (outLine.endsWith(QLatin1Char('\r'))) outLine.chop(1);
  pos = end + 1;
  return true;
}

}  // namespace

bool holdsEndMarker(QStringView text) { return text.contains(kEndLine); }

QString withCrLfLines(const QString& text) {
  // One CR LF anywhere leaves the text as it is. Without this test the replacement would turn each
  // CR LF into CR CR LF.
  if (text.contains(kCrLf)) return text;
  QString out = text;
  out.replace(QLatin1Char('\n'), kCrLf);
  return out;
}

Parsed<FormOverviewRow> parseFormOverview(const QString& text) {
  return walkOverview<FormOverviewRow>(
      text, [](const QString& line, int lineNumber, FormOverviewRow& row) -> std::optional<AppError> {
        const qsizetype first = line.indexOf(QLatin1Char(','));
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(','), first + 1);
        // Covers a line with no comma as well, since second is -1 then too. For "A,B,C,D" the
        // commas are at 1 and 3, so the address is "C,D".
        if (second < 0)
          return formatError(QStringLiteral("Line %1 of the overview has fewer than two commas").arg(lineNumber),
                             "parseOverview");
        row.name = line.left(first);
        row.releaseDate = line.mid(first + 1, second - first - 1);
        row.url = line.mid(second + 1);
        return std::nullopt;
      });
}

Parsed<FormBlock> parseFormDefinition(const QString& input) {
  const QString text = withCrLfLines(input);
  Parsed<FormBlock> out;
  qsizetype pos = 0;
  while (pos < text.size()) {
    FormBlock form;
    if (auto e = parseForm(text, pos, form)) {
      out.error = e;
      return out;
    }
    // Appended before its fields are read, so an error in a field block still leaves the form and
    // its earlier fields in the result.
    out.parts.append(std::move(form));
    bool lastField = false;
    // Runs at least once, so a form without any following field block ends in an error.
    while (!lastField) {
      FieldBlock field;
      if (auto e = parseField(text, pos, field, lastField)) {
        out.error = e;
        return out;
      }
      out.parts.last().fields.append(std::move(field));
    }
  }
  return out;
}

Parsed<HelpOverviewRow> parseHelpOverview(const QString& text) {
  return walkOverview<HelpOverviewRow>(
      text, [](const QString& line, int lineNumber, HelpOverviewRow& row) -> std::optional<AppError> {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma < 0)
          return formatError(QStringLiteral("Line %1 of the help overview has no comma").arg(lineNumber),
                             "parseHelpOverview");
        // The address starts after the one separating character that follows the comma.
        const qsizetype start = comma + 2;
        const qsizetype dashes = line.indexOf(QLatin1String("--"), comma + 1);
        // Also true when "--" is not found (-1) or begins right after the comma. For "12, abc--y"
        // the comma is at 2, start is 4 and dashes is 7, which cuts out "abc".
        if (dashes < start)
          return formatError(QStringLiteral("Line %1 of the help overview has no \"--\" after its address")
                                 .arg(lineNumber),
                             "parseHelpOverview");
        row.id = line.left(comma);
        row.url = line.mid(start, dashes - start);
        return std::nullopt;
      });
}

std::optional<int> topicId(const QString& text) {
  int value = 0;
  if (!numbers::parseNonNegativeInt32(text, value)) return std::nullopt;
  return value;
}

ParsedTopic parseHelpTopic(const QString& input) {
  const QString text = withCrLfLines(input);
  ParsedTopic out;
  qsizetype pos = 0;
  QString idLine, subject, title;
  // The order matters: each call starts where the one before it stopped, and the first failure
  // skips the rest.
  if (!takeLine(text, pos, idLine) || !takeLine(text, pos, subject) || !takeLine(text, pos, title)) {
    out.error = formatError(QStringLiteral("The topic file has fewer than three lines"), "addHelpTopic");
    return out;
  }
  const std::optional<int> id = topicId(idLine);
  if (!id) {
    out.error = AppError(platform::err::TypeMismatch, QStringLiteral("Type mismatch: the topic id is no whole number"),
                         QStringLiteral("addHelpTopic"));
    return out;
  }
  // The help text may be empty, when the file ends with the title's line end.
  out.topic = HelpTopic{*id, subject, title, text.mid(pos)};
  return out;
}

std::optional<NewsMessage> parseNewsMessage(const QString& text, MessageProblem* outProblem) {
  // Set up front so that the early returns below need not report it; later steps overwrite it. The
  // pointer may be null.
  if (outProblem) *outProblem = MessageProblem::NotAMessage;
  qsizetype pos = 0;
  QString idLine, link;
  if (!takeLfLine(text, pos, idLine) || !takeLfLine(text, pos, link)) return std::nullopt;
  // The body must hold a line end of its own.
  if (text.indexOf(QLatin1Char('\n'), pos) < 0) return std::nullopt;
  // The limit applies before the line ends are converted; each lone LF then adds one character to
  // the body.
  QString body = text.mid(pos, kMaxMessageBody);
  const std::optional<int> id = topicId(idLine);
  if (!id) {
    if (outProblem) *outProblem = MessageProblem::IdNotANumber;
    return std::nullopt;
  }
  // Reducing every line end to LF first keeps the next step from doubling a CR: "a\r\nb\nc"
  // becomes "a\nb\nc", then "a\r\nb\r\nc".
  body.replace(kCrLf, QStringLiteral("\n"));
  body.replace(QLatin1Char('\n'), kCrLf);
  if (outProblem) *outProblem = MessageProblem::None;
  return NewsMessage{*id, link, body};
}

bool isWebAddress(QStringView address) {
  for (QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
    if (address.startsWith(scheme, Qt::CaseInsensitive)) {
      const QStringView rest = address.mid(scheme.size());
      // Checks only the first character after the scheme: a bare scheme, or one followed by a
      // further slash or backslash, names no host.
      return !rest.isEmpty() && rest.front() != QLatin1Char('/') && rest.front() != QLatin1Char('\\');
    }
  }
  return false;
}

}  // namespace updatetext
