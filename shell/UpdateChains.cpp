/*
 * Fetches form definitions, help topics and a news message from the update server, each as its own
 * chain of asynchronous requests. A start method sends the first request and returns; the state
 * handlers then read the answer, process it and, for forms and help, send the next request until
 * nothing is left. Each chain has its own running state, which its handlers check first, so a
 * state change that arrives after the end is ignored. Definitions still to be fetched are kept in
 * a table and survive an interrupted run, while the list of help topics is built again on each
 * check.
 */
#include "shell/UpdateChains.h"

#include <QLabel>
#include <QWidget>

#include "core/Globals.h"
#include "core/UpdateText.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/InetControl.h"
#include "platform/SettingsStore.h"
#include "shell/frmMessage.h"

using platform::AppError;
using platform::InetControl;

namespace {

// The paths begin with a slash because serverAddress strips the trailing ones from the base and
// joins the two as they are.
const QString kFormOverviewPath = QStringLiteral("/trawlix2000/formupdates/overview.txt");
const QString kHelpOverviewPath = QStringLiteral("/trawlix2000/help/helpoverview.txt");
const QString kMessagePath = QStringLiteral("/trawlix2000/message.txt");
const QString kGet = QStringLiteral("GET");
// These texts serve as flags in the tables (retrieved, hide) and in the help list (fetch). They
// are compared exactly, so another spelling would no longer match the rows already stored.
const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");

// Reads a completed response in chunks of 1024 characters, appending to `into`, until a chunk comes
// back empty. A response longer than the limit is not kept: `into` is emptied and false returned.
bool readResponse(InetControl& control, QString& into) {
  for (;;) {
    const QString chunk = control.GetChunkText(1024);
    if (chunk.isEmpty()) return true;
    // Tested before the chunk is added, so the buffer never grows past the limit: an answer of
    // exactly the limit is kept, one character more empties it.
    if (into.size() + chunk.size() > updatetext::kMaxResponseChars) {
      into.clear();
      return false;
    }
    into += chunk;
  }
}

// Builds the error without throwing it: the handlers throw the result, while processUpdate keeps
// it to report later.
AppError tooLarge(const char* source) {
  return AppError(platform::err::InvalidCall,
                  QStringLiteral("The update server's answer is longer than %1 characters and was not read")
                      .arg(updatetext::kMaxResponseChars),
                  QString::fromLatin1(source));
}

// The rows of one definition file, each form and field row as its block was cut, all in the one
// transaction of the update. A failure (a data base error, a counter that gives no id) ends the
// import at that row: the rows stored before it are committed and its error is returned, to be
// shown once the transaction has ended.
std::optional<AppError> importForms(const QList<updatetext::FormBlock>& forms) {
  std::optional<AppError> failure;
  try {
    platform::Transaction t(*gDb);
    try {
      for (const updatetext::FormBlock& form : forms) {
        // The form's id is taken first because every field row below carries it as form_id.
        const int formId = takeNextId(QStringLiteral("form_id"));
        gDb->execute(QStringLiteral("insert into form (id, name, description, form_type) values (?, ?, ?, ?)"),
                     {formId, form.name, form.description, form.formType});
        for (const updatetext::FieldBlock& f : form.fields) {
          const int fieldId = takeNextId(QStringLiteral("field_info_id"));
          gDb->execute(QStringLiteral("insert into field_info (id, form_id, name, logical_number, search_string, "
                                      "supplied_by_user, prompt, field_name, field_value) values (?, ?, ?, ?, ?, ?, ?, "
                                      "?, ?)"),
                       {fieldId, formId, f.name, f.logicalNumber, f.searchString, f.suppliedByUser, f.prompt,
                        f.fieldName, f.fieldValue});
        }
      }
    } catch (const AppError& e) {
      // Caught inside the transaction's scope so that the commit below still runs. If the third
      // field of the second form fails, the first form stays whole and the second keeps its row
      // and two fields.
      failure = e;
    }
    t.commit();
  } catch (const AppError& e) {
    // The commit (or the begin) failed: nothing of this file is stored; the first error is told.
    if (!failure) failure = e;
  }
  return failure;
}

void report(const AppError& e) { reportError(e.number(), e.description(), e.source(), QString()); }

// The message box of the procedures that show their own name with the error.
void namedError(const QString& procedure, const AppError& e) {
  platform::msgBox(procedure + QStringLiteral(" Error - ") + QString::number(e.number()) + QStringLiteral(" - ") +
                       e.description(),
                   platform::MsgButtons::OK);
}

}  // namespace

UpdateChains::UpdateChains(QWidget* pictUpdates_, QLabel* lblUpdates_, QWidget* pictHelpUpdates_,
                           QLabel* lblHelpUpdates_, QObject* parent)
    : QObject(parent),
      pictUpdates(pictUpdates_),
      lblUpdates(lblUpdates_),
      pictHelpUpdates(pictHelpUpdates_),
      lblHelpUpdates(lblHelpUpdates_) {
  // The strips show names that come from the server.
  lblUpdates->setTextFormat(Qt::PlainText);
  lblHelpUpdates->setTextFormat(Qt::PlainText);
  // The two arrays run in step: entry i of both belongs to the control named Inet followed by i +
  // 2, so 0 is Inet2 and 4 is Inet6. A change to one needs the same change to the other and to the
  // loop's count.
  InetControl** controls[] = {&Inet2, &Inet3, &Inet4, &Inet5, &Inet6};
  void (UpdateChains::*handlers[])(int) = {&UpdateChains::Inet2_StateChanged, &UpdateChains::Inet3_StateChanged,
                                           &UpdateChains::Inet4_StateChanged, &UpdateChains::Inet5_StateChanged,
                                           &UpdateChains::Inet6_StateChanged};
  for (int i = 0; i < 5; ++i) {
    InetControl* control = new InetControl(this);
    control->setObjectName(QStringLiteral("Inet%1").arg(i + 2));
    *controls[i] = control;
    const auto handler = handlers[i];
    // The lambda copies the member pointer, since the array of handlers is gone once the
    // constructor returns.
    connect(control, &InetControl::StateChanged, this,
            [this, handler](int state) { platform::guardEvent([&] { (this->*handler)(state); }); });
  }
}

UpdateChains::~UpdateChains() = default;

// Read from the settings on each call, so a changed server is used by the next chain that starts.
QString UpdateChains::updateServerBase() {
  return platform::getSetting(platform::appTitle(), QStringLiteral("Links"), QStringLiteral("UpdateServer"))
      .trimmed();
}

// A base of "srv//" and the path "/a.txt" give "srv/a.txt". A base that is empty or holds only
// slashes gives an empty address, on which the start methods return without a request.
QString UpdateChains::serverAddress(const QString& path) {
  QString base = updateServerBase();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  if (base.isEmpty()) return QString();
  return base + path;
}

// ---- form-definition update ----

void UpdateChains::getFormUpdates() {
  try {
    const QString address = serverAddress(kFormOverviewPath);
    if (address.isEmpty()) return;  // no update server set: nothing is asked of anyone
    pictUpdates->show();
    lblUpdates->setText(QStringLiteral("Checking for new Form Definitions"));
    // readResponse appends to its buffer, so the text of an earlier check has to go before the
    // request.
    mFormOverviewText.clear();
    // Set before Execute, since the handler drops any state change that finds another mode.
    mFormUpdateMode = FormUpdateMode::GetOverview;
    Inet2->Execute(address, kGet);
  } catch (const AppError& e) {
    endFormChain();
    report(e);
  }
}

void UpdateChains::Inet2_StateChanged(int State) {
  if (mFormUpdateMode != FormUpdateMode::GetOverview) return;
  if (State == InetControl::icError) {
    endFormChain();
    return;
  }
  // The states on the way to a complete answer need no action.
  if (State != InetControl::icResponseCompleted) return;
  try {
    if (!readResponse(*Inet2, mFormOverviewText)) throw tooLarge("Inet2_StateChanged");
    // An answer without the end marker is dropped whole, before any row of it is stored, and the
    // chain ends without a message.
    if (!updatetext::holdsEndMarker(mFormOverviewText)) {
      endFormChain();
      return;
    }
    lblUpdates->setText(QStringLiteral("Processing overview information"));
    // The order matters: parseOverview fills the list, storeNewUpdates copies its unknown names to
    // the table, and fetchNextUpdate then replaces the list with the table's rows that are not yet
    // retrieved.
    parseOverview();
    lblUpdates->setText(QStringLiteral("Processing update information"));
    storeNewUpdates();
    fetchNextUpdate();
  } catch (const AppError& e) {
    pictUpdates->hide();
    pictHelpUpdates->hide();
    endFormChain();
    report(e);
  }
}

void UpdateChains::parseOverview() {
  const updatetext::Parsed<updatetext::FormOverviewRow> parsed = updatetext::parseFormOverview(mFormOverviewText);
  for (const updatetext::FormOverviewRow& row : parsed.parts) lvwOverview.append({row.name, row.releaseDate, row.url});
  // A fault is reported but does not stop the chain; the rows that were returned with it stay in
  // the list.
  if (parsed.error) report(*parsed.error);
}

void UpdateChains::storeNewUpdates() {
  try {
    // The new rows of one overview are stored together.
    platform::Transaction t(*gDb);
    for (const OverviewRow& row : std::as_const(lvwOverview)) {
      auto rs = gDb->openRecordset(QStringLiteral("select count(*) as n from form_def_update where name = ?"),
                                   {row.name});
      // The name alone decides: a known name with another release date or url leaves its row as it
      // is. A name listed twice in one overview is stored once, because the count already sees the
      // row inserted earlier in this transaction.
      if (rs->number(QStringLiteral("n")) != 0) continue;
      gDb->execute(
          QStringLiteral("insert into form_def_update (name, release_date, retrieved, url) values (?, ?, ?, ?)"),
          {row.name, row.releaseDate, kNo, row.url});
    }
    t.commit();
  } catch (const AppError& e) {
    // The error ends here, so the caller still goes on to fetch the definitions left over from
    // earlier checks.
    report(e);
  }
}

void UpdateChains::fetchNextUpdate() {
  try {
    lvwOverview.clear();
    // The list is read anew before each download. A row drops out once markRetrieved has set its
    // flag to yes, and that is what brings the chain to its end.
    auto rs = gDb->openRecordset(
        QStringLiteral("select name, release_date, url from form_def_update where retrieved = ?"), {kNo});
    for (; !rs->eof(); rs->moveNext())
      lvwOverview.append({rs->text(QStringLiteral("name")), rs->text(QStringLiteral("release_date")),
                          rs->text(QStringLiteral("url"))});
    if (lvwOverview.isEmpty()) {
      endFormChain();
      return;
    }
    // From the end of the list towards its start.
    mCurrentUpdate = int(lvwOverview.size());
    mFormUpdateText.clear();
    mFormUpdateTooLarge = false;
    mFormUpdateMode = FormUpdateMode::GetUpdate;
    Inet3->Execute(lvwOverview.at(mCurrentUpdate - 1).url, kGet);
  } catch (const AppError& e) {
    endFormChain();
    report(e);
  }
}

void UpdateChains::Inet3_StateChanged(int State) {
  if (mFormUpdateMode != FormUpdateMode::GetUpdate) return;
  if (State == InetControl::icError) {
    endFormChain();  // the definition stays not retrieved and is asked for again next time
    return;
  }
  if (State != InetControl::icResponseCompleted) return;
  try {
    mFormUpdateTooLarge = !readResponse(*Inet3, mFormUpdateText);
  } catch (const AppError& e) {
    endFormChain();
    report(e);
    return;
  }
  // processUpdate reports its failures itself and returns nothing, so a definition that was too
  // long, faulty or only partly stored is marked as retrieved as well.
  processUpdate();
  // A definition that cannot be marked would be fetched again and again: the chain ends instead.
  if (!markRetrieved()) {
    endFormChain();
    return;
  }
  // This closes the loop: it sends the next request, whose completion leads back to this handler,
  // or ends the chain when no row is left.
  fetchNextUpdate();
}

void UpdateChains::processUpdate() {
  // Every form and field row cut before a fault of the file is stored; the fault, or the data
  // base error that ended the import earlier, is reported once.
  std::optional<AppError> failure;
  if (mFormUpdateTooLarge) {
    failure = tooLarge("processUpdate");
  } else {
    const updatetext::Parsed<updatetext::FormBlock> parsed = updatetext::parseFormDefinition(mFormUpdateText);
    failure = importForms(parsed.parts);
    if (!failure) failure = parsed.error;
  }
  mFormUpdateText.clear();
  if (failure) report(*failure);
}

bool UpdateChains::markRetrieved() {
  try {
    if (mCurrentUpdate < 1 || mCurrentUpdate > lvwOverview.size()) return false;
    gDb->execute(QStringLiteral("update form_def_update set retrieved = ? where name = ?"),
                 {kYes, lvwOverview.at(mCurrentUpdate - 1).name});
    // When no row was changed, the definition would still be listed as not retrieved, so this
    // counts as a failure too, though no error is reported.
    return gDb->changes() > 0;
  } catch (const AppError& e) {
    report(e);
    return false;
  }
}

void UpdateChains::endFormChain() {
  const bool wasRunning = mFormUpdateMode != FormUpdateMode::Idle;
  // Set to Idle before the signal, so that a slot which starts a new check does not have its mode
  // overwritten. The remembered state keeps a second call from emitting the signal again.
  mFormUpdateMode = FormUpdateMode::Idle;
  pictUpdates->hide();
  if (wasRunning) emit formUpdatesEnded();
}

// ---- help update ----

void UpdateChains::getHelp() {
  try {
    const QString address = serverAddress(kHelpOverviewPath);
    if (address.isEmpty()) return;
    pictHelpUpdates->show();
    lblHelpUpdates->setText(QStringLiteral("Checking the Help Server"));
    mHelpOverviewText.clear();
    lvwHelpOverview.clear();  // each listed topic at most once per check
    // The handlers of both help requests test this flag, so it has to be set before the first
    // Execute and stay set until endHelpChain.
    mHelpRunning = true;
    Inet5->Execute(address, kGet);
  } catch (const AppError& e) {
    endHelpChain();
    namedError(QStringLiteral("getHelp"), e);
  }
}

void UpdateChains::Inet5_StateChanged(int State) {
  if (!mHelpRunning) return;
  if (State == InetControl::icError) {
    endHelpChain();
    return;
  }
  if (State != InetControl::icResponseCompleted) return;
  try {
    if (!readResponse(*Inet5, mHelpOverviewText)) throw tooLarge("Inet5_StateChanged");
    if (!updatetext::holdsEndMarker(mHelpOverviewText)) {
      endHelpChain();
      return;
    }
    lblHelpUpdates->setText(QStringLiteral("Processing help overview information"));
    parseHelpOverview();
    lblHelpUpdates->setText(QStringLiteral("Processing help update information"));
    // parseHelpOverview enters each row as yes; here the topics already in help_info are turned to
    // no, before the first one is picked.
    markKnownHelp();
    fetchNextHelp();
  } catch (const AppError& e) {
    pictUpdates->hide();
    pictHelpUpdates->hide();
    endHelpChain();
    namedError(QStringLiteral("Inet5_StateChanged"), e);
  }
}

void UpdateChains::parseHelpOverview() {
  const updatetext::Parsed<updatetext::HelpOverviewRow> parsed = updatetext::parseHelpOverview(mHelpOverviewText);
  for (const updatetext::HelpOverviewRow& row : parsed.parts) lvwHelpOverview.append({row.id, row.url, kYes});
  if (parsed.error) report(*parsed.error);
}

void UpdateChains::markKnownHelp() {
  // Collected over the whole loop, so that several bad ids lead to one report.
  bool badId = false;
  try {
    for (HelpRow& row : lvwHelpOverview) {
      const std::optional<int> id = updatetext::topicId(row.id);
      if (!id) {
        // Not asked for: no topic file can be stored under it.
        row.fetch = kNo;
        badId = true;
        continue;
      }
      auto rs = gDb->openRecordset(QStringLiteral("select count(*) as n from help_info where id = ?"), {*id});
      row.fetch = rs->number(QStringLiteral("n")) != 0 ? kNo : kYes;
    }
  } catch (const AppError& e) {
    // A data base error ends the loop; the rows not yet looked at keep their yes and will be
    // fetched.
    report(e);
  }
  if (badId)
    report(AppError(platform::err::TypeMismatch,
                    QStringLiteral("Type mismatch: a topic id of the help overview is no whole number; "
                                   "that topic was skipped"),
                    QStringLiteral("markKnownHelp")));
}

void UpdateChains::fetchNextHelp() {
  try {
    // A position counted from 1, so 0 can mean that none was found. Rows flagged no, no, yes give
    // 3, and the url is then read from at(2).
    int found = 0;
    for (int i = 0; i < lvwHelpOverview.size() && !found; ++i)
      if (lvwHelpOverview.at(i).fetch == kYes) found = i + 1;
    if (!found) {
      endHelpChain();
      return;
    }
    mCurrentHelp = found;
    mHelpTopicText.clear();
    mHelpTopicTooLarge = false;
    Inet6->Execute(lvwHelpOverview.at(found - 1).url, kGet);
  } catch (const AppError& e) {
    endHelpChain();
    report(e);
  }
}

void UpdateChains::Inet6_StateChanged(int State) {
  if (!mHelpRunning) return;
  // One failed request ends the whole help chain. The topics not fetched are missing from
  // help_info, so the next check that lists them asks for them again.
  if (State == InetControl::icError) {
    endHelpChain();
    return;
  }
  if (State != InetControl::icResponseCompleted) return;
  try {
    mHelpTopicTooLarge = !readResponse(*Inet6, mHelpTopicText);
  } catch (const AppError& e) {
    endHelpChain();
    report(e);
    return;
  }
  addHelpTopic();
  // Done even when addHelpTopic reported an error: with the flag still at yes, fetchNextHelp would
  // pick the same row again without end.
  markHelpDone();
  fetchNextHelp();
}

void UpdateChains::addHelpTopic() {
  try {
    // Thrown within this method so that a topic that is too long, one that cannot be parsed and a
    // failed insert share one report, and the buffer is emptied in each case.
    if (mHelpTopicTooLarge) throw tooLarge("addHelpTopic");
    const updatetext::ParsedTopic parsed = updatetext::parseHelpTopic(mHelpTopicText);
    // Must come before the next line, which dereferences the topic without a test.
    if (parsed.error) throw *parsed.error;
    const updatetext::HelpTopic& topic = *parsed.topic;
    lblHelpUpdates->setText(QStringLiteral("Adding help for ") + topic.subject);
    lblHelpUpdates->setText(QStringLiteral("Adding help for ") + topic.subject + QStringLiteral(": ") + topic.title);
    // The row takes its id from the topic file, whereas markKnownHelp looks up the id given in the
    // overview; when the two agree, later checks skip the topic.
    gDb->execute(
        QStringLiteral("insert into help_info (id, subject, the_text, hide, the_topic) values (?, ?, ?, ?, ?)"),
        {topic.id, topic.subject, topic.text, kNo, topic.title});
  } catch (const AppError& e) {
    report(e);
  }
  mHelpTopicText.clear();
}

void UpdateChains::markHelpDone() {
  // Changes only the list in memory. Across checks, a row in help_info is what marks a topic as
  // known.
  if (mCurrentHelp >= 1 && mCurrentHelp <= lvwHelpOverview.size()) lvwHelpOverview[mCurrentHelp - 1].fetch = kNo;
}

void UpdateChains::endHelpChain() {
  const bool wasRunning = mHelpRunning;
  // As in endFormChain, the flag is cleared before the signal, and the signal is sent only if the
  // chain was running.
  mHelpRunning = false;
  pictHelpUpdates->hide();
  if (wasRunning) emit helpEnded();
}

// ---- news message ----

void UpdateChains::getMessage() {
  try {
    const QString address = serverAddress(kMessagePath);
    if (address.isEmpty()) return;
    mMessageText.clear();
    mMessageRunning = true;
    Inet4->Execute(address, kGet);
  } catch (const AppError& e) {
    mMessageRunning = false;
    namedError(QStringLiteral("getMessage"), e);
  }
}

void UpdateChains::Inet4_StateChanged(int State) {
  if (!mMessageRunning) return;
  if (State != InetControl::icResponseCompleted && State != InetControl::icError) return;
  // Cleared before the answer is processed, so a further state change that arrives while the
  // message is being handled is ignored.
  mMessageRunning = false;
  if (State == InetControl::icResponseCompleted) {
    try {
      if (readResponse(*Inet4, mMessageText)) parseMessage();  // a longer answer is no message
    } catch (const AppError& e) {
      namedError(QStringLiteral("Inet4_StateChanged"), e);
    }
  }
  mMessageText.clear();
  // Emitted after a failed request and after an answer that held no message as well, not only when
  // a window was shown.
  emit messageHandled();
}

void UpdateChains::parseMessage() {
  try {
    const std::optional<updatetext::NewsMessage> message = updatetext::parseNewsMessage(mMessageText);
    if (!message) return;  // not a message, or its id is no number: nothing is stored or shown
    const QString app = platform::appTitle();
    const QString section = QStringLiteral("TheSection");
    const QString key = QStringLiteral("LastMessageID");
    const std::optional<int> stored = updatetext::topicId(platform::getSetting(app, section, key, QStringLiteral("0")));
    // A stored value that is no number is left as it is, and no message is shown.
    if (!stored) return;
    if (*stored == 0) {
      // The first message ever fetched is only recorded.
      platform::saveSetting(app, section, key, QString::number(message->id));
      return;
    }
    // Ids have to rise: with 7 stored, message 7 or 5 is passed over, while 8 is recorded and
    // shown.
    if (message->id <= *stored) return;
    // Recorded before the window opens, so the same message is not offered again even if showing
    // it fails.
    platform::saveSetting(app, section, key, QString::number(message->id));
    frmMessage& window = windows::messageWindow();
    window.setMessage(message->body);
    window.setURL(message->link);
    window.showForm();
  } catch (const AppError& e) {
    namedError(QStringLiteral("parseMessage"), e);
  }
}
