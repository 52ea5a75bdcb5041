#pragma once
// The status window of the data base compaction: a small window of its own, captioned
// "Trawlix Status", with a frame "Status" holding the label lblWorking. It has no code of its own;
// compactDatabase shows it, writes into its label and closes it.

#include "platform/Form.h"

class QGroupBox;
class QLabel;

class frmWorking : public platform::Form {
  Q_OBJECT
 public:
  frmWorking();
  void Form_Load() override;

  QGroupBox* fraStatus = nullptr;
  QLabel* lblWorking = nullptr;
};

namespace windows {
// The one shared instance, created on first use; IfLoaded never creates it.
frmWorking& working();
frmWorking* workingIfLoaded();
}  // namespace windows
