/*
 * Builds the compaction's status window, a single word-wrapped label in a group box, and hands it
 * out through a shared pointer that is renewed once the window has been unloaded.
 */
#include "shell/frmWorking.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QPointer<frmWorking> gWorking;
}

namespace windows {
frmWorking& working() {
  // The reference is good only until the window is unloaded; ask again instead of keeping it.
  if (!gWorking || gWorking->isUnloaded()) gWorking = new frmWorking();
  return *gWorking;
}
frmWorking* workingIfLoaded() { return (gWorking && !gWorking->isUnloaded()) ? gWorking.data() : nullptr; }
}  // namespace windows

frmWorking::frmWorking() : platform::Form(QStringLiteral("frmWorking"), Kind::TopLevel) {
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  auto* outer = new QVBoxLayout(this);
  fraStatus = new QGroupBox(QStringLiteral("Status"), this);
  fraStatus->setObjectName(QStringLiteral("fraStatus"));
  auto* inner = new QVBoxLayout(fraStatus);
  lblWorking = new QLabel(QStringLiteral("Working..."), fraStatus);
  lblWorking->setObjectName(QStringLiteral("lblWorking"));
  // A long status text breaks into lines instead of widening the window.
  lblWorking->setWordWrap(true);
  inner->addWidget(lblWorking);
  outer->addWidget(fraStatus);
}

void frmWorking::Form_Load() {
  setCaption(QStringLiteral("Trawlix Status"));
  setFrame(2400, 3600, 1500, 4800);
}
