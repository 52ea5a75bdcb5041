#pragma once
// The main window's downloads from the update server: the form-definition update (overview on
// Inet2, definition files on Inet3), the help update (overview on Inet5, topic files on Inet6) and
// the news message (Inet4). Each runs in the state-change events of its transfer controls and
// returns to the caller at once. The two update chains show their progress in the main window's
// status strips and hide them when they end; they share nothing else.
//
// The server's base address is the setting Links/UpdateServer; without one nothing is requested.
// A transfer failure (state 11: refused, time-out) ends its chain: the strip hides, nothing is
// stored. A response longer than updatetext::kMaxResponseChars is not read.

#include <QList>
#include <QObject>
#include <QString>

class QLabel;
class QWidget;

namespace platform {
class InetControl;
}

class UpdateChains : public QObject {
  Q_OBJECT
 public:
  UpdateChains(QWidget* pictUpdates, QLabel* lblUpdates, QWidget* pictHelpUpdates, QLabel* lblHelpUpdates,
               QObject* parent);
  ~UpdateChains() override;

  // The update server's scheme and host (setting Links/UpdateServer, empty unless set).
  static QString updateServerBase();
  // The address of a path on the update server; empty without a server.
  static QString serverAddress(const QString& path);

  void getFormUpdates();
  void getHelp();
  void getMessage();

  // Event procedures of the transfer controls.
  void Inet2_StateChanged(int State);
  void Inet3_StateChanged(int State);
  void Inet4_StateChanged(int State);
  void Inet5_StateChanged(int State);
  void Inet6_StateChanged(int State);

  platform::InetControl* Inet2 = nullptr;
  platform::InetControl* Inet3 = nullptr;
  platform::InetControl* Inet4 = nullptr;
  platform::InetControl* Inet5 = nullptr;
  platform::InetControl* Inet6 = nullptr;

  // The work lists of the two chains (hidden lists of the design): rows in list order.
  struct OverviewRow {
    QString name;
    QString releaseDate;
    QString url;
  };
  struct HelpRow {
    QString id;
    QString url;
    QString fetch;  // "yes": still to fetch; "no": known or done
  };
  const QList<OverviewRow>& overviewRows() const { return lvwOverview; }
  const QList<HelpRow>& helpRows() const { return lvwHelpOverview; }

 signals:
  // A chain has ended (its strip is hidden), the message has been handled.
  void formUpdatesEnded();
  void helpEnded();
  void messageHandled();

 private:
  enum class FormUpdateMode { Idle, GetOverview, GetUpdate };

  void parseOverview();
  void storeNewUpdates();
  void fetchNextUpdate();
  void processUpdate();
  bool markRetrieved();
  void endFormChain();

  void parseHelpOverview();
  void markKnownHelp();
  void fetchNextHelp();
  void addHelpTopic();
  void markHelpDone();
  void endHelpChain();

  void parseMessage();

  QWidget* pictUpdates;
  QLabel* lblUpdates;
  QWidget* pictHelpUpdates;
  QLabel* lblHelpUpdates;

  FormUpdateMode mFormUpdateMode = FormUpdateMode::Idle;
  QString mFormOverviewText;
  QString mFormUpdateText;
  int mCurrentUpdate = 0;
  bool mFormUpdateTooLarge = false;
  QList<OverviewRow> lvwOverview;

  bool mHelpRunning = false;
  QString mHelpOverviewText;
  QString mHelpTopicText;
  int mCurrentHelp = 0;
  bool mHelpTopicTooLarge = false;
  QList<HelpRow> lvwHelpOverview;

  bool mMessageRunning = false;
  QString mMessageText;
};
