#include "shell/frmSplash.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "core/Globals.h"
#include "platform/Events.h"
#include "shell/frmDownloadManager.h"

using platform::kTwipsPerPixel;

namespace {
// A QPointer turns null by itself when the form is deleted, so both accessors can test it at any
// time.
QPointer<frmSplash> gSplash;
// Divides as double, so that a fraction of a pixel is rounded and not cut off.
int px(int twips) { return qRound(double(twips) / kTwipsPerPixel); }

const char* const kCredits =
    "Trawlix2000\n\n"
    "Visits your web sites,\nfollows their links page by page\nand brings home the pictures you want.\n\n"
    "Design and programming\nThe Trawlix2000 team\n\n"
    "Testing\nEveryone who sent us a report\n\n"
    "Thank you for using Trawlix2000!";
}  // namespace

namespace windows {
frmSplash& splash() {
  // A form that was unloaded but still exists as an object is not shown again: a new one takes its
  // place, with the credits back at their start.
  if (!gSplash || gSplash->isUnloaded()) gSplash = new frmSplash();
  return *gSplash;
}
frmSplash* splashIfLoaded() { return (gSplash && !gSplash->isUnloaded()) ? gSplash.data() : nullptr; }
}  // namespace windows

frmSplash::frmSplash() : platform::Form(QStringLiteral("frmSplash")) {
  setWindowTitle(QStringLiteral("Welcome"));
  lblVersion = new QLabel(this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  QFont big = font();
  big.setBold(true);
  big.setPointSize(10);
  lblVersion->setFont(big);
  lblBuild = new QLabel(this);
  lblBuild->setObjectName(QStringLiteral("lblBuild"));
  // White, because the gradient behind these two labels is dark at the top.
  for (QLabel* onPicture : {lblVersion, lblBuild}) {
    QPalette pal = onPicture->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    onPicture->setPalette(pal);
  }
  pictCredits = new QFrame(this);
  pictCredits->setObjectName(QStringLiteral("pictCredits"));
  pictCredits->setFrameShape(QFrame::StyledPanel);
  // Without its own background the box would let the gradient show through behind the credits.
  pictCredits->setAutoFillBackground(true);
  // A child of the box, so that the box clips it: the text is 4000 twips high, the box only 2000.
  lblCredits = new QLabel(QString::fromLatin1(kCredits), pictCredits);
  lblCredits->setObjectName(QStringLiteral("lblCredits"));
  lblCredits->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lblCredits->setTextFormat(Qt::PlainText);
  cmdClose = new QPushButton(QStringLiteral("Close"), this);
  cmdClose->setObjectName(QStringLiteral("cmdClose"));
  cmdClose->hide();
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(3000);
  timerCredits = new QTimer(this);
  timerCredits->setObjectName(QStringLiteral("timerCredits"));
  timerCredits->setInterval(40);
  connect(cmdClose, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { cmdClose_Click(); }); });
  connect(Timer1, &QTimer::timeout, this, [this] { platform::guardEvent([this] { Timer1_Timer(); }); });
  connect(timerCredits, &QTimer::timeout, this, [this] { platform::guardEvent([this] { timerCredits_Timer(); }); });
}

void frmSplash::Form_Load() {
  // No border: the caption is not displayed.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(frameWidget()); sub && sub != static_cast<QWidget*>(this))
    sub->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
  frmDownloadManager* main = windows::mainWindowIfLoaded();
  const int mainHeight = main ? main->height() : 0;
  const int mainWidth = main ? main->width() : 0;
  setHeight(3690);
  setTop(mainHeight / 3);
  setLeft(mainWidth / 3);
  setWidth(4920);

  // Fixed layout inside 4920 x 3690 twips.
  lblVersion->setText(QStringLiteral("Trawlix2000 ") + QStringLiteral("Version: ") + QStringLiteral(TX_VERSION));
  lblBuild->setText(QStringLiteral("Compiled March, 2002"));
  lblVersion->setGeometry(px(240), px(180), px(4440), px(330));
  lblBuild->setGeometry(px(240), px(510), px(4440), px(270));
  pictCredits->setGeometry(px(240), px(900), px(4440), px(2000));
  lblCredits->setGeometry(0, px(mCreditsTop), px(4440), px(4000));
  cmdClose->setGeometry(px(3600), px(3060), px(1080), px(390));

  if (!gStartupSplash) {
    cmdClose->setVisible(true);  // the About box
  } else {
    gStartupSplash = false;  // the start window: no Close button
  }
  Timer1->start();
  timerCredits->start();
}

// The order matters: Form_Load starts Timer1, so it can be stopped only after showForm. Otherwise
// the box would close after 3 s.
void frmSplash::showAsAbout() {
  showForm();
  Timer1->stop();
  cmdClose->setVisible(true);
  cmdClose->raise();
}

void frmSplash::Timer1_Timer() { unload(); }

void frmSplash::cmdClose_Click() { unload(); }

void frmSplash::timerCredits_Timer() { scrollCredits(); }

void frmSplash::scrollCredits() {
  // The top runs from 980 down to -4520 in steps of 20; the next tick finds it below -4500 and
  // starts over at 1000 - 20 = 980. That makes 276 ticks of 40 ms, about 11 s a round.
  if (mCreditsTop < -4500) mCreditsTop = 1000;
  mCreditsTop -= 20;
  lblCredits->move(0, px(mCreditsTop));
  lblCredits->repaint();
}

void frmSplash::paintEvent(QPaintEvent* event) {
  (void)event;
  // The window's picture: a plain gradient with a frame line.
  QPainter p(this);
  QLinearGradient g(0, 0, 0, QWidget::height());
  g.setColorAt(0, QColor(24, 58, 110));
  g.setColorAt(1, QColor(120, 170, 220));
  p.fillRect(rect(), g);
  p.setPen(QColor(10, 20, 40));
  // A pen of one pixel draws the right and bottom edges just outside the given rectangle, hence
  // the 1 less.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}
