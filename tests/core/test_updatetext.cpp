// The texts of the update server: the two overviews, definition and topic files, the news message.

#include <gtest/gtest.h>

#include <QStringList>

#include "core/UpdateText.h"

using namespace updatetext;

namespace {

// Feeds hand-built texts to the parsers of the update server's files and compares the parts they
// cut, and the error or problem they report, with expected values. The small builders here
// assemble form definitions from lists of lines, so that a test can drop, repeat or reorder a
// block by changing a list. Most tests walk a table of cases whose first member is printed when a
// check fails. The list parsers hand back their parts together with an optional error, so their
// tables check both: a fault must not lose what was cut before it. Texts are tried with CR LF and
// with LF alone, since both have to give the same result.
QString crlf(QStringList lines) { return lines.join(QStringLiteral("\r\n")); }

// A field block's lines; without a value the value line is left out.
QStringList fieldLines(const QString& name, const QString& number, const QString& prompt,
                       const QString* value = nullptr) {
  QStringList l{QStringLiteral("---START FIELD---"), name, number, QStringLiteral("name=\""),
                QStringLiteral("yes"), prompt, QStringLiteral("f_") + name};
  // The value is the only optional line, so a block has eight lines without it and nine with it,
  // both markers counted. The end marker standing right after the "f_" line is what shows that
  // there is no value.
  if (value) l << *value;
  l << QStringLiteral("---END FIELD---");
  return l;
}
QStringList formLines(const QString& name) {
  // The form's end marker comes before its fields: field blocks follow the form block and are not
  // nested in it.
  return {QStringLiteral("---START FORM---"), name, QStringLiteral("desc of ") + name, QStringLiteral("Authentication"),
          QStringLiteral("---END FORM---")};
}

// A definition file from blocks of lines, every line ended by CR LF.
QString file(const QList<QStringList>& blocks) {
  QStringList all;
  for (const auto& b : blocks) all << b;
  // The join puts line ends only between lines, so the last one is added here. It is the pair that
  // chopped(2) takes off again in the test of a text ending right at its marker.
  return crlf(all) + QStringLiteral("\r\n");
}

}  // namespace

TEST(FormOverview, RowsUpToTheEndLineWithValuesAsTheyStand) {
  const QList<FormOverviewRow> ab = {
      {QStringLiteral("A"), QStringLiteral("2001-05-01"), QStringLiteral("http://h/a.txt")},
      {QStringLiteral(" B "), QStringLiteral(" d "), QStringLiteral("http://h/b.txt?x=1,y=2 ")}};
  // The second line holds three commas, but only the first two separate values; the third belongs
  // to the address, which runs to the end of its line. The blanks around "B" and "d" and after the
  // address must survive too.
  const QString lines = QStringLiteral("A,2001-05-01,http://h/a.txt\r\n B , d ,http://h/b.txt?x=1,y=2 \r\n");
  struct Case {
    const char* what;
    QString text;
    QList<FormOverviewRow> rows;
    bool error;
  };
  // A complete line with fewer than two commas is an error and ends the list, so the good line
  // "D,e,f" after it gives no row. A last piece without a line end is dropped without an error,
  // even if it looks like a row. That is also why the binary text passes quietly; its length is
  // given because it holds a zero byte.
  const std::vector<Case> cases = {
      {"end line without line end", lines + QStringLiteral("---END---"), ab, false},
      {"end line with line end", lines + QStringLiteral("---END---\r\n"), ab, false},
      {"lines after the end line are not read", lines + QStringLiteral("---END---\r\nC,d,u\r\n"), ab, false},
      {"LF line ends", QString(lines).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + QStringLiteral("---END---"),
       ab, false},
      {"a rest without line end is not read", lines + QStringLiteral("C,d,u"), ab, false},
      {"line with one comma stops the list", lines + QStringLiteral("C,d\r\nD,e,f\r\n---END---"), ab, true},
      {"empty line stops the list", lines + QStringLiteral("\r\nD,e,f\r\n---END---"), ab, true},
      {"empty text", QString(), {}, false},
      {"only the end line", QStringLiteral("---END---"), {}, false},
      {"binary", QString::fromLatin1("\x01\xff\x00\x7f,,", 6), {}, false},
  };
  for (const Case& c : cases) {
    const Parsed<FormOverviewRow> p = parseFormOverview(c.text);
    EXPECT_EQ(p.parts, c.rows) << c.what;
    EXPECT_EQ(p.error.has_value(), c.error) << c.what;
  }
  // The marker is found in the middle of other text, but only in capitals.
  EXPECT_TRUE(holdsEndMarker(QStringLiteral("x---END---y")));
  EXPECT_FALSE(holdsEndMarker(QStringLiteral("---end---")));
}

TEST(FormDefinition, BlocksFieldsPromptsAndValues) {
  const QString v1 = QStringLiteral("secret value");
  const QString text = file({formLines(QStringLiteral("Login A")), fieldLines(QStringLiteral("user"), "1", "NO PROMPT"),
                             fieldLines(QStringLiteral("pass"), "2", "Your password", &v1),
                             formLines(QStringLiteral("Login B")), fieldLines(QStringLiteral("q"), "1", "Query")});
  const Parsed<FormBlock> p = parseFormDefinition(text);
  ASSERT_FALSE(p.error.has_value()) << p.error->description().toStdString();
  ASSERT_EQ(p.parts.size(), 2);
  const FormBlock& a = p.parts[0];
  EXPECT_EQ(a.name, QStringLiteral("Login A"));
  EXPECT_EQ(a.description, QStringLiteral("desc of Login A"));
  EXPECT_EQ(a.formType, QStringLiteral("Authentication"));
  ASSERT_EQ(a.fields.size(), 2);
  // The prompt line "NO PROMPT" comes back as an empty prompt, while "Your password" below is kept
  // as it stands. The last empty member is the value that this field's block leaves out.
  EXPECT_EQ(a.fields[0], (FieldBlock{QStringLiteral("user"), QStringLiteral("1"), QStringLiteral("name=\""),
                                     QStringLiteral("yes"), QString(), QStringLiteral("f_user"), QString()}));
  EXPECT_EQ(a.fields[1].prompt, QStringLiteral("Your password"));
  EXPECT_EQ(a.fields[1].fieldValue, v1);
  ASSERT_EQ(p.parts[1].fields.size(), 1);
  EXPECT_EQ(p.parts[1].fields[0].name, QStringLiteral("q"));

  // The same file with LF line ends, and without the line end after its last marker.
  EXPECT_EQ(parseFormDefinition(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))).parts, p.parts);
  // The last end marker counts even when the text stops right behind it; chopping two characters
  // removes just the closing CR LF.
  EXPECT_EQ(parseFormDefinition(text.chopped(2)).parts, p.parts);
  EXPECT_FALSE(parseFormDefinition(text.chopped(2)).error.has_value());
}

TEST(FormDefinition, AFormBlockFollowedByAnotherTakesTheNextFieldAndSkipsTheOther) {
  // The second form block stands where the first form's field is expected. It is passed over
  // without an error, so the field goes to "First" and "Second" appears nowhere in the result.
  const QString text = file({formLines(QStringLiteral("First")), formLines(QStringLiteral("Second")),
                             fieldLines(QStringLiteral("f"), "1", "P")});
  const Parsed<FormBlock> p = parseFormDefinition(text);
  EXPECT_FALSE(p.error.has_value());
  ASSERT_EQ(p.parts.size(), 1);
  EXPECT_EQ(p.parts[0].name, QStringLiteral("First"));
  ASSERT_EQ(p.parts[0].fields.size(), 1);
  EXPECT_EQ(p.parts[0].fields[0].name, QStringLiteral("f"));
}

TEST(FormDefinition, AFaultStopsTheParseAndKeepsWhatWasCutBeforeIt) {
  const QStringList good = formLines(QStringLiteral("Good")) + fieldLines(QStringLiteral("f"), "1", "P");
  QStringList noEndForm = formLines(QStringLiteral("Bad"));
  // The last line of a block is its end marker, so this leaves a block that is opened and not
  // closed.
  noEndForm.removeLast();
  QStringList noEndField = fieldLines(QStringLiteral("g"), "1", "P");
  noEndField.removeLast();
  struct Case {
    const char* what;
    QString text;
    QList<int> fields;  // per form cut before the fault, the number of its fields
    bool error;
  };
  // The counts show when a form enters the result: as soon as its own block is closed, before its
  // fields are read. A form without its end marker is therefore missing ({1}), while one whose
  // first field is absent or broken stays with no fields ({1, 0}). After the last field block even
  // one empty line is a fault, yet a wholly empty file is none.
  const std::vector<Case> cases = {
      {"empty file", QString(), {}, false},
      {"no form start marker", QStringLiteral("<html>Not Found</html>\r\n"), {}, true},
      {"no form end marker", file({good, noEndForm, fieldLines(QStringLiteral("g"), "1", "P")}), {1}, true},
      {"form without field", file({good, formLines(QStringLiteral("Bad"))}), {1, 0}, true},
      {"no field end marker", file({good, formLines(QStringLiteral("Bad")), noEndField}), {1, 0}, true},
      {"second field without end marker",
       file({good, formLines(QStringLiteral("Bad")), fieldLines(QStringLiteral("g"), "1", "P"), noEndField}), {1, 1},
       true},
      {"a value line without line end", crlf(good) + QStringLiteral("\r\n") + crlf(formLines("Bad")) +
                                            QStringLiteral("\r\n---START FIELD---\r\nname\r\n1"),
       {1, 0}, true},
      {"text after the last field block", file({good}) + QStringLiteral("\r\n"), {1}, true},
      {"two forms and an empty line at the end",
       file({good, formLines(QStringLiteral("Last")), fieldLines(QStringLiteral("a"), "1", "P"),
             fieldLines(QStringLiteral("b"), "2", "P")}) + QStringLiteral("\r\n"),
       {1, 2}, true},
      {"start marker with text after it", QStringLiteral("---START FORM---x\r\n"), {}, true},
      {"binary", QString::fromLatin1("---START FORM---\r\n\x00\x01\r\n\xff", 23), {}, true},
  };
  for (const Case& c : cases) {
    const Parsed<FormBlock> p = parseFormDefinition(c.text);
    QList<int> fields;
    for (const FormBlock& f : p.parts) fields << int(f.fields.size());
    EXPECT_EQ(fields, c.fields) << c.what;
    EXPECT_EQ(p.error.has_value(), c.error) << c.what;
    if (p.error) EXPECT_EQ(p.error->number(), 5) << c.what;
    // Cases that yield forms begin with the good block, so the first form must still be that one
    // whatever fails later; the others fail before a form is cut.
    if (!p.parts.isEmpty()) EXPECT_EQ(p.parts.first().name, QStringLiteral("Good")) << c.what;
  }
}

TEST(HelpOverview, IdAndAddressOfEachLine) {
  // One character after the comma is skipped, be it a blank or "_". The address then ends at the
  // first "--": "a-b.txt--x--y" gives "a-b.txt", its single dash kept and the rest dropped.
  const QString lines = QStringLiteral(
      "7, http://h/t7.txt--\r\n"
      "42, http://h/t42.txt-- Topic forty-two\r\n"
      "123,_http://h/a-b.txt--x--y\r\n");
  const QList<HelpOverviewRow> rows = {{QStringLiteral("7"), QStringLiteral("http://h/t7.txt")},
                                       {QStringLiteral("42"), QStringLiteral("http://h/t42.txt")},
                                       {QStringLiteral("123"), QStringLiteral("http://h/a-b.txt")}};
  struct Case {
    const char* what;
    QString text;
    int rows;
    bool error;
  };
  const std::vector<Case> cases = {
      {"CR LF", lines + QStringLiteral("---END---"), 3, false},
      {"LF only", QString(lines).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + QStringLiteral("---END---\n"), 3,
       false},
      {"line without comma", lines + QStringLiteral("9 http://h/t9.txt--\r\n---END---"), 3, true},
      {"line without dashes", lines + QStringLiteral("9, http://h/t9.txt\r\n---END---"), 3, true},
      {"dashes right after the comma", lines + QStringLiteral("9,--x\r\n---END---"), 3, true},
      {"line ends at the comma", lines + QStringLiteral("9,\r\n---END---"), 3, true},
  };
  for (const Case& c : cases) {
    const Parsed<HelpOverviewRow> p = parseHelpOverview(c.text);
    // The faulty line comes after the three good ones, so these rows must be there in the error
    // cases too.
    EXPECT_EQ(p.parts, rows.mid(0, c.rows)) << c.what;
    EXPECT_EQ(p.error.has_value(), c.error) << c.what;
  }
}

TEST(HelpTopic, LinesOfTheTopicFileAndStrictIds) {
  const ParsedTopic crlfTopic = parseHelpTopic(QStringLiteral("12\r\nScanning\r\nStarting a scan\r\nLine 1\r\nLine 2\r\n"));
  ASSERT_TRUE(crlfTopic.topic.has_value());
  EXPECT_EQ(*crlfTopic.topic, (HelpTopic{12, QStringLiteral("Scanning"), QStringLiteral("Starting a scan"),
                                         QStringLiteral("Line 1\r\nLine 2\r\n")}));
  const ParsedTopic lfTopic = parseHelpTopic(QStringLiteral("12\nScanning\nStarting a scan\nLine 1\nLine 2\n"));
  // Equal topics mean that the LF text's body comes back with CR LF line ends, as in the value
  // expected above.
  EXPECT_EQ(lfTopic.topic, crlfTopic.topic);
  const ParsedTopic noText = parseHelpTopic(QStringLiteral("3\r\nS\r\nT\r\n"));
  ASSERT_TRUE(noText.topic.has_value());
  EXPECT_EQ(noText.topic->text, QString());

  struct Bad {
    const char* text;
    int number;
  };
  // Fewer than three complete lines give 5, and three complete lines with a bad id give 13. The
  // one-line HTML page has both faults and must report 5, so the lines are checked before the id.
  // In "1\r\nS\r\nT" the third line lacks its line end and does not count.
  for (const Bad& b : {Bad{"", 5}, Bad{"1\r\nS\r\nT", 5}, Bad{"<html><body>Not Found</body></html>", 5},
                       Bad{"x1\r\nS\r\nT\r\n", 13}, Bad{"-1\r\nS\r\nT\r\n", 13}, Bad{"1.5\r\nS\r\nT\r\n", 13}}) {
    const ParsedTopic p = parseHelpTopic(QString::fromLatin1(b.text));
    EXPECT_FALSE(p.topic.has_value()) << b.text;
    ASSERT_TRUE(p.error.has_value()) << b.text;
    EXPECT_EQ(p.error->number(), b.number) << b.text;
  }

  struct Id {
    const char* text;
    std::optional<int> id;
  };
  // An id is made of digits alone, without sign, blanks or exponent, and must fit an int:
  // 2147483647 is the largest accepted, and one more gives no id.
  for (const Id& c : {Id{"0", 0}, Id{"6", 6}, Id{"2147483647", 2147483647}, Id{"2147483648", std::nullopt},
                      Id{" 6", std::nullopt}, Id{"6 ", std::nullopt}, Id{"+6", std::nullopt}, Id{"", std::nullopt},
                      Id{"6e1", std::nullopt}})
    EXPECT_EQ(topicId(QString::fromLatin1(c.text)), c.id) << c.text;
}

TEST(NewsMessage, IdLinkAndBodyWithEitherLineEnd) {
  struct Case {
    const char* what;
    QString text;
    std::optional<NewsMessage> message;
    MessageProblem problem;
  };
  const NewsMessage six{6, QStringLiteral("http://news/6"), QStringLiteral("Line one\r\nLine two\r\n")};
  // Three complete lines are the least a message can have, so a single body line without its line
  // end is refused. The error page has three lines and gets past that check, then fails at its
  // first line, which is no number. The LF case expects the same body as the CR LF one.
  const std::vector<Case> cases = {
      {"LF", QStringLiteral("6\nhttp://news/6\nLine one\nLine two\n"), six, MessageProblem::None},
      {"CR LF", QStringLiteral("6\r\nhttp://news/6\r\nLine one\r\nLine two\r\n"), six, MessageProblem::None},
      {"body without a line end of its own", QStringLiteral("6\nhttp://news/6\nLine one"), std::nullopt,
       MessageProblem::NotAMessage},
      {"two lines only", QStringLiteral("6\nhttp://news/6\n"), std::nullopt, MessageProblem::NotAMessage},
      {"empty", QString(), std::nullopt, MessageProblem::NotAMessage},
      {"error page", QStringLiteral("<html>\n<body>Not Found</body>\n</html>\n"), std::nullopt,
       MessageProblem::IdNotANumber},
  };
  for (const Case& c : cases) {
    MessageProblem problem = MessageProblem::None;
    EXPECT_EQ(parseNewsMessage(c.text, &problem), c.message) << c.what;
    EXPECT_EQ(problem, c.problem) << c.what;
  }
  // The body is kept up to its limit.
  const QString longBody = QString(kMaxMessageBody + 10, QLatin1Char('x')) + QLatin1Char('\n');
  const auto longOne = parseNewsMessage(QStringLiteral("7\nhttp://n\n") + longBody);
  ASSERT_TRUE(longOne.has_value());
  // Ten characters too many shorten the body and do not reject the message. The limit covers the
  // line end as well: the result is exactly that long, with no CR LF added behind it.
  EXPECT_EQ(longOne->body.size(), kMaxMessageBody);
}

TEST(NewsMessage, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* address;
    bool web;
  };
  for (const Case& c : {Case{"http://www.example.com/news", true}, Case{"HTTPS://example.com", true},
                        Case{"www.example.com", false}, Case{"javascript:alert(1)", false},
                        Case{"file:///etc/passwd", false}, Case{"mailto:a@b.c", false}, Case{"http://", false},
                        Case{"http:///x", false}, Case{"", false}, Case{" http://example.com", false}})
    EXPECT_EQ(isWebAddress(QString::fromLatin1(c.address)), c.web) << c.address;
}
