#pragma once
// The process manager: a list of the process windows open at the moment, every scan window
// ("Scan: " and the site name) and every download window ("Download: " and the site name), hidden
// ones too. Expand shows the window of the selected row; Delete closes it. A refill selects
// nothing, so a command after it acts on nothing until a row is clicked or moved to by key. One shared instance
// (windows::processManager()), captioned "Process Manager"; the web site list refreshes it after a
// start or a stop, and it refreshes itself whenever it is activated. Windows are found by caption
// only: it holds no reference to them.

#include <QString>

#include "core/Modes.h"
#include "platform/Form.h"

class QAction;
class QToolBar;

namespace platform {
class ListView;
}

class frmProcessManager : public platform::Form {
  Q_OBJECT
 public:
  frmProcessManager();

  // Public members.
  bool mUpdateList = false;  // of the list-window pattern; this window refreshes on activation instead
  void initWindow();
  // "init" refills the list from the loaded windows; other words change nothing.
  void buildWorkingLists(ListAction inAction);

  // Event procedures.
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Resize() override;
  void Form_Unload(bool& cancel) override;
  void lvwProcesses_Click();
  void lvwProcesses_ColumnClick(int column);
  void Toolbar1_ButtonClick(QAction* button);

  // Controls.
  QToolBar* Toolbar1 = nullptr;
  platform::ListView* lvwProcesses = nullptr;
  QAction* btnExpand = nullptr;  // "    Expand    "
  QAction* btnDelete = nullptr;  // "Delete"

  // The caption of the selected row, as of the last click, key move or command (empty if none).
  const QString& selectedCaption() const { return mSelectedCaption; }

 protected:
  void showEvent(QShowEvent* event) override;  // the window paints at a bounded rate

 private:
  void expandSelectedProcess();
  void deleteSelectedProcess();

  QString mSelectedCaption;
  bool mSortDescending = false;
};

namespace windows {
// The one shared instance, created on first use; IfLoaded never creates it.
frmProcessManager& processManager();
frmProcessManager* processManagerIfLoaded();
}  // namespace windows
