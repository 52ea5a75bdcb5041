/*
 * Shows stored help as a walk from subject to topic to text, read from the help_info table. A
 * click on a subject goes into mSubject and refills the topic combo; the chosen topic's id goes
 * into mTopicId, which selects the text. buildWorkingLists runs the query for each step from those
 * two fields, so a handler sets its field before asking for the list. Loading the form only sets
 * its size: the subject list stays empty until initWindow is called.
 */
#include "shell/frmHelp.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/Globals.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Database.h"
#include "platform/Events.h"
#include "platform/ListView.h"

using platform::AppError;

namespace {
// The division is done in floating point so that qRound goes to the nearest pixel instead of
// cutting the fraction off. With 15 twips to a pixel, 90 twips would give 6 pixels and 45 would
// give 3.
int px(int twips) { return qRound(double(twips) / platform::kTwipsPerPixel); }
}  // namespace

frmHelp::frmHelp() : platform::Form(QStringLiteral("frmHelp")) {
  setWindowTitle(QStringLiteral("Help"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));
  outer->addWidget(SSTab1);

  // "Help": the subjects on the left, the topic and its text on the right.
  auto* helpTab = new QWidget(SSTab1);
  auto* grid = new QGridLayout(helpTab);
  grid->setContentsMargins(px(90), px(45), px(90), px(90));
  grid->setHorizontalSpacing(px(30));
  grid->setVerticalSpacing(px(30));
  lblSubjects = new QLabel(QStringLiteral("Select a Subject"), helpTab);
  lblSubjects->setObjectName(QStringLiteral("lblSubjects"));
  lvwSubjects = new platform::ListView(helpTab);
  lvwSubjects->setObjectName(QStringLiteral("lvwSubjects"));
  lvwSubjects->addColumn(QStringLiteral("Subject"), 1900);
  lvwSubjects->setFixedWidth(px(1980));
  lblTopics = new QLabel(QStringLiteral("Then Select a Topic"), helpTab);
  lblTopics->setObjectName(QStringLiteral("lblTopics"));
  cmboTopics = new QComboBox(helpTab);
  cmboTopics->setObjectName(QStringLiteral("cmboTopics"));
  // With this policy the combo's width follows the minimum length set below and not its longest
  // topic, so refilling it does not push the layout wider.
  cmboTopics->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cmboTopics->setMinimumContentsLength(10);
  txtHelp = new QPlainTextEdit(helpTab);
  txtHelp->setObjectName(QStringLiteral("txtHelp"));
  txtHelp->setReadOnly(true);
  txtHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->addWidget(lblSubjects, 0, 0);
  grid->addWidget(lblTopics, 0, 1);
  // The list spans rows 1 and 2, beside both the combo and the text. The stretch factors below
  // hand extra space to the text.
  grid->addWidget(lvwSubjects, 1, 0, 2, 1);
  grid->addWidget(cmboTopics, 1, 1);
  grid->addWidget(txtHelp, 2, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);
  SSTab1->addTab(helpTab, QStringLiteral("Help"));

  auto* optionsTab = new QWidget(SSTab1);
  auto* optionsLayout = new QVBoxLayout(optionsTab);
  lblNoOptions = new QLabel(QStringLiteral("No options for this window."), optionsTab);
  lblNoOptions->setObjectName(QStringLiteral("lblNoOptions"));
  optionsLayout->addWidget(lblNoOptions);
  optionsLayout->addStretch(1);
  SSTab1->addTab(optionsTab, QStringLiteral("Options"));

  connect(lvwSubjects, &platform::ListView::rowClicked, this,
          [this](int) { platform::guardEvent([this] { lvwSubjects_Click(); }); });
  // activated is sent for a user's choice, not for setCurrentIndex, so code that selects a topic
  // has to call cmboTopics_Click itself, as selectFirstTopic does.
  connect(cmboTopics, &QComboBox::activated, this, [this](int) { platform::guardEvent([this] { cmboTopics_Click(); }); });
}

void frmHelp::Form_Load() {
  setHeight(4455);
  setWidth(6855);
}

void frmHelp::initWindow() { buildWorkingLists(HelpList::Init); }

// Refills one control per call. Topics and Text leave their control as it was when the query finds
// no row, while Init clears the subject list first. inNewSiteId has no effect.
void frmHelp::buildWorkingLists(HelpList inAction, int inNewSiteId) {
  (void)inNewSiteId;
  ensureLoaded();
  switch (inAction) {
    case HelpList::Init: {
      lvwSubjects->clear();
      auto rs = gDb->openRecordset(QStringLiteral("select distinct subject from help_info order by subject"));
      for (; !rs->eof(); rs->moveNext()) lvwSubjects->add(rs->text(QStringLiteral("subject")));
      break;
    }
    case HelpList::Topics: {
      auto rs = gDb->openRecordset(
          QStringLiteral("select id, the_topic from help_info where subject = ? order by the_topic"), {mSubject});
      if (rs->eof()) break;  // the combo keeps what it held
      // Filled without a selection and without signals: the user's choice is what counts.
      const QSignalBlocker block(cmboTopics);
      cmboTopics->clear();
      // The row's id travels as item data, so cmboTopics_Click finds the topic by id and two
      // topics with the same title stay distinct.
      for (; !rs->eof(); rs->moveNext())
        cmboTopics->addItem(rs->text(QStringLiteral("the_topic")), rs->field(QStringLiteral("id")));
      // Adding the first item to an empty combo makes it current, so the selection has to be taken
      // away again after the loop.
      cmboTopics->setCurrentIndex(-1);
      break;
    }
    case HelpList::Text: {
      auto rs = gDb->openRecordset(QStringLiteral("select the_text from help_info where id = ?"), {mTopicId});
      if (rs->eof()) break;
      txtHelp->clear();
      // setPlainText replaces the whole content, so if several rows came back the last one would
      // remain.
      for (; !rs->eof(); rs->moveNext()) {
        QString text = rs->text(QStringLiteral("the_text"));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        txtHelp->setPlainText(text);
      }
      break;
    }
  }
}

void frmHelp::lvwSubjects_Click() {
  try {
    const QList<int> rows = lvwSubjects->selectedRows();
    // An empty selection is raised as an error and caught below, so it takes the same reporting
    // path as a failed query, and mSubject keeps its former value.
    if (rows.isEmpty())
      throw AppError(91, QStringLiteral("Object variable or With block variable not set"),
                     QStringLiteral("lvwSubjects_Click"));
    mSubject = lvwSubjects->text(rows.first());
    buildWorkingLists(HelpList::Topics);
    selectFirstTopic(HelpList::Topics);
    txtHelp->clear();
  } catch (const AppError& e) {
    reportError(e.number(), e.description(), e.source(), QString());
  }
}

void frmHelp::selectFirstTopic(HelpList inAction) {
  if (inAction != HelpList::Topics) return;
  // With a single topic nothing is chosen for the user: choosing it shows its text.
  if (cmboTopics->count() > 1) {
    {
      const QSignalBlocker block(cmboTopics);
      cmboTopics->setCurrentIndex(0);
    }
    cmboTopics_Click();
  }
}

void frmHelp::cmboTopics_Click() {
  const int index = cmboTopics->currentIndex();
  // With nothing selected the index is -1 and mTopicId keeps its former value, so the query below
  // runs for the earlier topic again.
  if (index >= 0) mTopicId = cmboTopics->itemData(index).toInt();
  buildWorkingLists(HelpList::Text);
}
