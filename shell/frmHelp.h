#pragma once
// The help window: the subjects of the help topics that the help update stored, the topics of the
// chosen subject, and the chosen topic's text. A new window per use (the Help menu's Open Help);
// it only reads the data base. Captioned "Help"; its frame is set at load and never stored. Texts
// from the server are shown as plain text.

#include <QString>

#include "platform/Form.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace platform {
class ListView;
}

// What buildWorkingLists fills: the subject list, the topics of mSubject, the text of mTopicId.
enum class HelpList { Init, Topics, Text };

class frmHelp : public platform::Form {
  Q_OBJECT
 public:
  frmHelp();

  void initWindow();
  void buildWorkingLists(HelpList inAction, int inNewSiteId = 0);

  // Event procedures.
  void Form_Load() override;
  void lvwSubjects_Click();
  void cmboTopics_Click();

  // Controls.
  QTabWidget* SSTab1 = nullptr;
  QLabel* lblSubjects = nullptr;
  platform::ListView* lvwSubjects = nullptr;
  QLabel* lblTopics = nullptr;
  QComboBox* cmboTopics = nullptr;
  QPlainTextEdit* txtHelp = nullptr;
  QLabel* lblNoOptions = nullptr;

  const QString& subject() const { return mSubject; }
  int topicId() const { return mTopicId; }

 private:
  void selectFirstTopic(HelpList inAction);

  QString mSubject;
  int mTopicId = 0;
};
