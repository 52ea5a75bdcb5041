/*
 * Runs the timers, transfer controls and closing rules shared by the process windows. Timer ticks
 * and control states arrive as events and go through guardEvent to the handlers, two of which the
 * derived window supplies. mClose is the shared stop flag: Form_QueryUnload sets it, and later
 * handlers that find it set close the window instead of working.
 */
#include "engine/ProcessWindow.h"

#include <QTimer>

#include "core/Globals.h"
#include "core/modCommon.h"
#include "platform/Events.h"
#include "platform/InetControl.h"
#include "platform/ListView.h"
#include "platform/PaintPacer.h"

ProcessWindow::ProcessWindow(const QString& name, int tickMs) : platform::Form(name) {
  tmrOKToDownload = new QTimer(this);
  tmrOKToDownload->setObjectName(QStringLiteral("tmrOKToDownload"));
  tmrOKToDownload->setInterval(tickMs);
  connect(tmrOKToDownload, &QTimer::timeout, this, [this] { platform::guardEvent([this] { tmrOKToDownload_Timer(); }); });
  tmrWaitForAWhile = new QTimer(this);
  tmrWaitForAWhile->setObjectName(QStringLiteral("tmrWaitForAWhile"));
  tmrWaitForAWhile->setInterval(60000);
  connect(tmrWaitForAWhile, &QTimer::timeout, this,
          [this] { platform::guardEvent([this] { tmrWaitForAWhile_Timer(); }); });
  addInet2Control();
}

void ProcessWindow::showEvent(QShowEvent* event) {
  platform::Form::showEvent(event);
  // A hidden window can be shown again, so the backgrounds are set up on the first show alone.
  if (!mPaintSet) {
    platform::paintOwnBackgrounds(this);
    mPaintSet = true;
  }
  platform::pacePainting(this);
}

// The new element's index is the vector's size before the push; the lambda keeps it to tell the
// handler which control reported.
void ProcessWindow::addInet2Control() {
  const int index = int(mInet2.size());
  auto* inet = new platform::InetControl(this);
  inet->setObjectName(QStringLiteral("Inet2_") + QString::number(index));
  inet->setRemotePort(80);
  inet->setRequestTimeout(60);
  connect(inet, &platform::InetControl::StateChanged, this,
          [this, index](int state) { platform::guardEvent([this, index, state] { Inet2_StateChanged(index, state); }); });
  mInet2.push_back(inet);
}

void ProcessWindow::getNewInet2Control() {
  if (mClose) return closeSelf();
  // Size 2 means element 1 is loaded. Removing it first makes the new control number 1 again, and
  // deleteLater lets a control still inside its own signal finish.
  if (mInet2.size() == 2) {
    if (mInet2[1]) mInet2[1]->deleteLater();
    mInet2.pop_back();
  }
  addInet2Control();
}

// If row 40 was taken at mark 7, the walk resumes at 40 while the list's mark is still 7, and at
// row 1 otherwise.
int ProcessWindow::walkStart() const {
  return lvwLinks && mWalkMark == lvwLinks->orderMark() ? mWalkRow : 1;
}

void ProcessWindow::walkTook(int row, quint64 mark) {
  mWalkRow = qMax(1, row);
  mWalkMark = mark;
}

void ProcessWindow::tmrWaitForAWhile_Timer() {
  // A QTimer repeats, so it is stopped by hand to make the pause happen once.
  tmrWaitForAWhile->stop();
  tmrOKToDownload->start();
}

void ProcessWindow::lvwLinks_ColumnClick(int column) {
  if (mClose) return closeSelf();
  lvwLinks->setSortKey(column);
  lvwLinks->setSortOrder(mSortDescending ? platform::ListView::SortOrder::Descending
                                         : platform::ListView::SortOrder::Ascending);
  lvwLinks->setSorted(true);
  // One flag serves all columns: a click on another column continues the alternation rather than
  // starting at ascending.
  mSortDescending = !mSortDescending;
}

void ProcessWindow::Form_Activate() {
  if (gAppClosing) closeSelf();
}

void ProcessWindow::Form_QueryUnload(bool& cancel, platform::UnloadMode) {
  if (gUnloadOnPurpose || gAppClosing) {
    mClose = true;
    tmrOKToDownload->stop();
    tmrWaitForAWhile->stop();
    return;
  }
  // The close box only hides a running site's window.
  hideForm();
  cancel = true;
}

void ProcessWindow::closeSelf() { unload(platform::UnloadMode::Code); }

// The caption is the row's key, so it must still be the one used at opening for the frame to be
// found again.
void ProcessWindow::saveFrame() {
  try {
    if (gDb && !isMinimized()) saveWinPos(caption(), top(), left(), height(), width());
  } catch (const std::exception&) {
    // The frame is not remembered; the window goes all the same.
  }
}
