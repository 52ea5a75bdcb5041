#pragma once
// The texts of the update server, cut into their parts: the overview of form definitions and the
// definition files it lists, the help overview and the topic files it lists, and the news message.
// Pure functions of the text: the main window's update chains store what they return.
//
// Every step of a parser either consumes text or stops with an error, so any text (a page of
// binary data, an error page, a text without line ends) ends in time linear in its length. Markers
// and keywords are compared exactly, letter case included; values are taken as they stand.
//
// Line ends: the overviews and files are written with CR LF. A text that holds no CR LF at all is
// read with each LF as its line end, so a file saved with LF line ends reads the same. The news
// message is written with LF; a CR before an LF there belongs to the line end as well.

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

#include "platform/AppError.h"

namespace updatetext {

// The most characters of one response that the chains read; a longer response is refused whole.
inline constexpr qsizetype kMaxResponseChars = 4 * 1024 * 1024;
// The most characters of a news message's body that are kept.
inline constexpr qsizetype kMaxMessageBody = 999999;

// True when the response counts as an overview: it holds the end line's text somewhere.
bool holdsEndMarker(QStringView text);

// The text with LF line ends turned into CR LF when it holds no CR LF at all; otherwise unchanged.
QString withCrLfLines(const QString& text);

// What a parser found before it stopped: the complete parts, and the error that stopped it, if any
// (number 5, a description of what is missing, the parser's name as its source).
template <class Part>
struct Parsed {
  QList<Part> parts;
  std::optional<platform::AppError> error;
};

// ---- form definitions ----

// A line of the form-definition overview: "name,release date,address". The line is split at its
// first and second comma; the address is the whole rest. Nothing is trimmed.
struct FormOverviewRow {
  QString name;
  QString releaseDate;
  QString url;
  bool operator==(const FormOverviewRow&) const = default;
};

// The rows of an overview, in the order of its lines, up to the end line "---END---", the end of
// the text or a rest without a line end. A line with fewer than two commas stops the list with an
// error; the rows before it are kept.
Parsed<FormOverviewRow> parseFormOverview(const QString& text);

// A field block of a definition file: six or seven value lines between "---START FIELD---" and
// "---END FIELD---". A prompt "NO PROMPT" reads as an empty prompt; without a value line the value
// is empty.
struct FieldBlock {
  QString name;
  QString logicalNumber;
  QString searchString;
  QString suppliedByUser;
  QString prompt;
  QString fieldName;
  QString fieldValue;
  bool operator==(const FieldBlock&) const = default;
};

// A form block (name, description, form type between "---START FORM---" and "---END FORM---") with
// its field blocks: at least one, up to the end of the text or the next "---START FORM---". Text
// before a start marker is skipped, so a form block followed directly by another form block takes
// the next field block of the file as its own.
struct FormBlock {
  QString name;
  QString description;
  QString formType;
  QList<FieldBlock> fields;
  bool operator==(const FormBlock&) const = default;
};

// The form blocks of a definition file, in order, each with the field blocks cut after it. A
// missing marker or a missing line end stops the parse with an error; what was cut before it stays
// among the parts (the last form then holds the fields read before the fault, possibly none), and
// the block in which it happened is not. An empty text has no block and no error.
Parsed<FormBlock> parseFormDefinition(const QString& text);

// ---- help ----

// A line of the help overview: "id, address--anything". The id is the text before the first comma;
// the address runs from the second character after that comma up to the first "--" after it.
struct HelpOverviewRow {
  QString id;   // as the overview writes it
  QString url;
  bool operator==(const HelpOverviewRow&) const = default;
};

// The rows of a help overview, as for the form overview; a line without a comma or without "--"
// after the address's start stops the list with an error.
Parsed<HelpOverviewRow> parseHelpOverview(const QString& text);

// The topic id as the overview writes it, converted strictly: whole digits only, 0 to 2147483647.
std::optional<int> topicId(const QString& text);

// A topic file: the id line, the subject line, the title line, then the help text (everything after
// the title's line end, line ends included).
struct HelpTopic {
  int id = 0;
  QString subject;
  QString title;
  QString text;
  bool operator==(const HelpTopic&) const = default;
};

// The topic, or an error: fewer than three line ends (5), or an id line that is no whole number (13).
struct ParsedTopic {
  std::optional<HelpTopic> topic;
  std::optional<platform::AppError> error;
};
ParsedTopic parseHelpTopic(const QString& text);

// ---- news message ----

// The news message: id line, link line, then the body (at most kMaxMessageBody characters) with
// its line ends turned into CR LF.
struct NewsMessage {
  int id = 0;
  QString link;
  QString body;
  bool operator==(const NewsMessage&) const = default;
};

enum class MessageProblem { None, NotAMessage, IdNotANumber };

// The message, or why the text is none: fewer than three line ends (the body must hold one of its
// own), or an id line that is no whole number.
std::optional<NewsMessage> parseNewsMessage(const QString& text, MessageProblem* outProblem = nullptr);

// True for an address that a message's "Go" may open: one that begins with "http://" or "https://"
// (letter case ignored) and names a host.
bool isWebAddress(QStringView address);

}  // namespace updatetext
