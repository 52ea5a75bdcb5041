#pragma once
// What the scan and download windows of a running site have in common: the stop request mClose,
// the dispatch timer and the pause timer, the transfer control array Inet2, the sorted queue list,
// and the closing rules. The close box only hides the window while the program runs; an unload that
// gUnloadOnPurpose or gAppClosing allows sets mClose, stops both timers and lets the window go, and
// any procedure that runs afterwards (a late state change, a loop resuming after a yield) sees
// mClose and does nothing more.

#include <QPointer>
#include <QString>
#include <vector>

#include "platform/Form.h"

class QTimer;

namespace platform {
class InetControl;
class ListView;
}  // namespace platform

class ProcessWindow : public platform::Form {
  Q_OBJECT
 public:
  bool mClose = false;  // stop request

  platform::ListView* lvwLinks = nullptr;
  QTimer* tmrOKToDownload = nullptr;   // the dispatcher's tick
  QTimer* tmrWaitForAWhile = nullptr;  // the pause after a failure, 60000 ms

  // Loads a new element 1 of the transfer control array, replacing one that is loaded.
  void getNewInet2Control();

  // Event procedures.
  virtual void tmrOKToDownload_Timer() = 0;
  void tmrWaitForAWhile_Timer();
  virtual void Inet2_StateChanged(int index, int state) = 0;
  // Header click: sorts by that column as text, ascending and descending in turn.
  void lvwLinks_ColumnClick(int column);
  void Form_Activate() override;
  void Form_QueryUnload(bool& cancel, platform::UnloadMode mode) override;

 protected:
  // Its window paints at a bounded rate (the labels, counters, bar and list change for every link).
  void showEvent(QShowEvent* event) override;

  // The timers and element 0 of the transfer control array; the tick every `tickMs`.
  ProcessWindow(const QString& name, int tickMs);

  // An unload request that, once mClose is set, the window has already granted.
  void closeSelf();
  // Stores the frame under the caption unless the window is minimized; a failure loses only the
  // frame.
  void saveFrame();

  // The dispatcher's walk for the next waiting row starts where the previous walk took one: the
  // rows above it have all been taken, as long as no row has changed place since (the list's order
  // mark). After a sort, a removal or a new queue the walk starts from the first row again.
  int walkStart() const;
  // The walk that began at order mark `mark` took the row at `row`.
  void walkTook(int row, quint64 mark);

  std::vector<QPointer<platform::InetControl>> mInet2;
  bool mSortDescending = false;

 private:
  void addInet2Control();

  bool mPaintSet = false;
  int mWalkRow = 1;
  quint64 mWalkMark = ~quint64(0);
};
